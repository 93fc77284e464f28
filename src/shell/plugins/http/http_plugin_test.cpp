#include "shell/plugins/http/http_plugin.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <thread>

#include "net/test_support/https_test_server.hpp"
#include "net/test_support/two_readings.hpp"
#include "net/test_support/wait.hpp"
#include "net/url.hpp"
#include "shell/app/authority.hpp"

namespace quorivo::shell {
namespace {

// Bounds every wait, so a lost answer fails instead of blocking.
constexpr auto guard = std::chrono::seconds(120);

using net::testing::HttpsTestServer;
using net::testing::raw_reply;
using net::testing::ReceivedRequest;
using net::testing::TestCertificates;

// The plugin with a way in at the moment a hop's transfer id is published and not yet sent.
class HookedPlugin final : public HttpPlugin {
 public:
  using HttpPlugin::HttpPlugin;
  // Runs inside submit: on the first hop from fetch_send's caller, and on later hops from within
  // on_reply.
  std::function<void(long long)> on_before_submit;

 protected:
  void before_submit(long long rid) override {
    if (on_before_submit) on_before_submit(rid);
  }
};

class HttpPluginTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Releases any handler parked on /hang before the server is destroyed, so its shutdown does
    // not wait on that handler.
    hang_.count_down();
    server_.reset();
  }

  void SetUp() override {
    server_ = std::make_unique<HttpsTestServer>(certs_, [this](const ReceivedRequest& r) { return answer(r); });
    base_ = "https://127.0.0.1:" + std::to_string(server_->port());
    scope_.allow.push_back(*UrlPattern::parse(base_ + "/**"));
    // Both spellings of the same server are allowed, so a redirect may use either of them.
    scope_.allow.push_back(*UrlPattern::parse(server_->origin() + "/**"));  // https://localhost:<port>
    // Built with the test CA file, so the server's certificate verifies through the constructor's
    // override.
    plugin_ = std::make_unique<HookedPlugin>(certs_.ca_file());
  }

  // The test server's replies, by path.
  std::string answer(const ReceivedRequest& r) {
    {
      // Handlers may run on server threads, so seen_ is guarded.
      std::lock_guard lock(mutex_);
      seen_.push_back(r);
    }
    // The Set-Cookie here lets a test check that a later request carries no cookie.
    if (r.target == "/hello") return raw_reply(200, {{"Content-Type", "text/plain"}, {"Set-Cookie", "a=b"}}, "hi");
    if (r.target == "/to-hello") return raw_reply(302, {{"Location", "/hello"}}, "");
    if (r.target == "/to-outside") return raw_reply(302, {{"Location", "https://example.org/x"}}, "");
    // The relative "hello" resolves against "/see-other" to "/hello".
    if (r.target == "/see-other") return raw_reply(303, {{"Location", "hello"}}, "");
    if (r.target == "/loop") return raw_reply(302, {{"Location", "/loop"}}, "");
    if (r.target == "/to-hang") return raw_reply(302, {{"Location", "/hang"}}, "");
    // Holds the reply until TearDown counts down hang_.
    if (r.target == "/hang") {
      hang_.wait();
      return raw_reply(200, {}, "late");
    }
    // The index after "/redirect/" (10 characters) must be all digits; it selects an entry of
    // redirect_targets_.
    if (r.target.starts_with("/redirect/") && r.target.size() > 10 &&
        r.target.find_first_not_of("0123456789", 10) == std::string::npos) {
      return raw_reply(302, {{"Location", redirect_targets_.at(std::stoul(r.target.substr(10)))}}, "");
    }
    if (r.target.starts_with("/hop/")) {
      const auto& [status, location] = hops_.at(std::stoul(r.target.substr(5)));
      return raw_reply(status, {{"Location", location}}, "");
    }
    // The 404 is how redirect tests recognise that a hop landed on this server.
    return raw_reply(404, {}, "missing");
  }

  // Bounded: a lost answer fails the test instead of hanging the run.
  CommandResult call(std::string command, nlohmann::json args) {
    // The promise is shared so the callback stays valid even if the wait times out and call
    // returns first.
    auto done = std::make_shared<std::promise<CommandResult>>();
    auto future = done->get_future();
    Invocation inv{std::move(command), std::move(args), CallerInfo{"main", "quorivo://localhost", ""}, &scope_};
    const bool handled = plugin_->handle(std::move(inv), [done](CommandResult r) { done->set_value(std::move(r)); });
    EXPECT_TRUE(handled);
    if (future.wait_for(guard) != std::future_status::ready) return std::unexpected(std::string("no answer in time"));
    return future.get();
  }

  // fetch + fetch_send; the answer of fetch_send, or the first failure.
  CommandResult fetch(const std::string& url, nlohmann::json headers = nlohmann::json::array(),
                      std::string method = "GET", nlohmann::json data = nullptr) {
    auto rid =
        call("fetch", {{"clientConfig", {{"method", method}, {"url", url}, {"headers", headers}, {"data", data}}}});
    // A failed "fetch" is returned as is, and nothing is sent.
    if (!rid) return rid;
    return call("fetch_send", {{"rid", *rid}});
  }

  std::vector<ReceivedRequest> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

  TestCertificates certs_;
  std::unique_ptr<HttpsTestServer> server_;
  std::string base_;
  CommandScope scope_;
  std::unique_ptr<HookedPlugin> plugin_;
  std::vector<std::string> redirect_targets_;      // set before the requests that use them
  std::vector<std::pair<int, std::string>> hops_;  // /hop/N: status and Location, set likewise
  std::latch hang_{1};
  std::mutex mutex_;
  std::vector<ReceivedRequest> seen_;
};

// The body arrives as the numbers of 'h' and 'i'.
TEST_F(HttpPluginTest, FetchesInsideTheScopeAndReadsTheBody) {
  auto sent = fetch(base_ + "/hello");
  ASSERT_TRUE(sent) << sent.error();
  EXPECT_EQ((*sent)["status"], 200);
  EXPECT_EQ((*sent)["url"], base_ + "/hello");
  auto body = call("fetch_read_body", {{"rid", (*sent)["rid"]}});
  ASSERT_TRUE(body) << body.error();
  EXPECT_EQ(*body, nlohmann::ordered_json::array({'h', 'i'}));
}

TEST_F(HttpPluginTest, RefusesUrlsOutsideTheScope) {
  // The three URLs differ from the scope in host, in scheme and in port.
  const std::vector<std::string> urls = {"https://example.org/x",
                                         "http://127.0.0.1:" + std::to_string(server_->port()) + "/hello",
                                         "https://127.0.0.1:1/hello"};
  for (const auto& url : urls) {
    auto r = call("fetch", {{"clientConfig", {{"method", "GET"}, {"url", url}, {"headers", nlohmann::json::array()}}}});
    ASSERT_FALSE(r) << url;
    EXPECT_EQ(r.error(), "url not allowed on the configured scope: " + url);
  }
  // Refused URLs never reach the server.
  EXPECT_TRUE(seen().empty());
}

TEST_F(HttpPluginTest, SendsExactlyTheCallersHeadersAndKeepsNoCookies) {
  const auto headers = nlohmann::json::array({{"Origin", ""}, {"authorization", "token-1"}, {"X-Custom", "v"}});
  ASSERT_TRUE(fetch(base_ + "/hello", headers));
  // The second request checks that the cookie set by the first reply is not sent back, and that
  // the first call's headers are not reused.
  ASSERT_TRUE(fetch(base_ + "/hello"));  // the first reply set a cookie
  const auto requests = seen();
  ASSERT_EQ(requests.size(), 2u);
  // An empty header value is still sent.
  EXPECT_EQ(requests[0].values("origin"), std::vector<std::string>{""});
  EXPECT_EQ(requests[0].value("authorization"), "token-1");
  EXPECT_EQ(requests[0].value("x-custom"), "v");
  EXPECT_TRUE(requests[1].values("origin").empty());
  EXPECT_TRUE(requests[1].values("cookie").empty());
}

TEST_F(HttpPluginTest, FollowsRedirectsOnlyWhileTheyStayInScope) {
  auto followed = fetch(base_ + "/to-hello");
  ASSERT_TRUE(followed) << followed.error();
  EXPECT_EQ((*followed)["status"], 200);
  EXPECT_EQ((*followed)["url"], base_ + "/hello");

  // A POST with a body meets a 303, so the follow-up must be a body-less GET.
  auto see_other = fetch(base_ + "/see-other", nlohmann::json::array({{"Content-Type", "text/plain"}}), "POST", "body");
  ASSERT_TRUE(see_other) << see_other.error();
  const auto requests = seen();
  EXPECT_EQ(requests.back().method, "GET");
  EXPECT_EQ(requests.back().target, "/hello");

  auto outside = fetch(base_ + "/to-outside");
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error(), "url not allowed on the configured scope: https://example.org/x");

  const auto before = seen().size();
  auto loop = fetch(base_ + "/loop");
  ASSERT_FALSE(loop);
  EXPECT_NE(loop.error().find("too many redirects"), std::string::npos);
  // The first request plus 10 redirect hops gives 11 requests.
  EXPECT_EQ(seen().size() - before, static_cast<std::size_t>(HttpPlugin::max_redirects) + 1);
}

TEST_F(HttpPluginTest, BodyBytesMustBeBytes) {
  const std::vector<nlohmann::json> bad = {
      nlohmann::json::array({"x"}),      nlohmann::json::array({256}),
      nlohmann::json::array({-1}),       nlohmann::json::array({1.5}),
      nlohmann::json::array({1e300}),    nlohmann::json::array({nullptr}),
      nlohmann::json::array({true}),     nlohmann::json::array({{1, 2}}),
      nlohmann::json::array({104, "i"}), nlohmann::json::parse("[18446744073709551615]"),
  };
  for (const auto& data : bad) {
    auto r = call("fetch", {{"clientConfig", {{"method", "POST"}, {"url", base_ + "/hello"}, {"data", data}}}});
    ASSERT_FALSE(r) << data.dump();
    EXPECT_NE(r.error().find("clientConfig.data"), std::string::npos) << r.error();
  }
  // Bytes 0 and 255 must go out as raw bytes, including the NUL.
  ASSERT_TRUE(fetch(base_ + "/hello", nlohmann::json::array(), "POST", nlohmann::json::array({0, 104, 255})));
  const auto requests = seen();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body, std::string("\x00h\xff", 3));
}

TEST_F(HttpPluginTest, RefusesMethodsAndHeadersThatWouldWriteTheirOwnRequestLines) {
  struct Case {
    std::string method;
    nlohmann::json headers;
  };
  const std::vector<Case> bad = {
      {"GET", nlohmann::json::array({{"X-A", "v\r\nX-Injected: 1"}})},
      {"GET", nlohmann::json::array({{"X-A", "v\nX-Injected: 1"}})},
      {"GET", nlohmann::json::array({{"X-A", std::string("v\0w", 3)}})},
      {"GET", nlohmann::json::array({{"X-Injected: 1\r\nX-A", "v"}})},
      {"GET", nlohmann::json::array({{"X A", "v"}})},
      {"GET", nlohmann::json::array({{"", "v"}})},
      {"GET /other HTTP/1.1\r\nX-Injected: 1\r\n\r\nGET", nlohmann::json::array()},
      {"", nlohmann::json::array()},
  };
  for (const auto& c : bad) {
    auto r =
        call("fetch", {{"clientConfig", {{"method", c.method}, {"url", base_ + "/hello"}, {"headers", c.headers}}}});
    ASSERT_FALSE(r) << c.method << " " << c.headers.dump();
  }
  EXPECT_TRUE(seen().empty());
  // Values may hold any other text, including tabs and non-ASCII; names any token.
  auto ok = fetch(base_ + "/hello", nlohmann::json::array({{"X-Ok_1!", "a\tb \u00e9"}}), "patch");
  ASSERT_TRUE(ok) << ok.error();
  const auto requests = seen();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "PATCH");
  EXPECT_EQ(requests[0].value("x-ok_1!"), "a\tb \u00e9");
}

TEST_F(HttpPluginTest, UnknownRequestIdsFailCleanly) {
  auto send = call("fetch_send", {{"rid", 4242}});
  EXPECT_FALSE(send);
  auto read = call("fetch_read_body", {{"rid", 4242}});
  EXPECT_FALSE(read);
  // Cancelling an unknown rid still succeeds with null.
  EXPECT_TRUE(call("fetch_cancel", {{"rid", 4242}}));
}

TEST_F(HttpPluginTest, ARequestOfAPageThatIsGoneIsForgotten) {
  // This rid is never sent, while the second fetch is sent and left with its body unread.
  auto rid =
      call("fetch",
           {{"clientConfig", {{"method", "GET"}, {"url", base_ + "/hello"}, {"headers", nlohmann::json::array()}}}});
  ASSERT_TRUE(rid) << rid.error();
  auto sent = fetch(base_ + "/hello");
  ASSERT_TRUE(sent) << sent.error();
  // Both kinds of entry must be gone after the page loads.
  plugin_->page_loading("main");
  EXPECT_FALSE(call("fetch_send", {{"rid", *rid}}));
  EXPECT_FALSE(call("fetch_read_body", {{"rid", (*sent)["rid"]}}));
  // Only the sent request reached the server.
  EXPECT_EQ(seen().size(), 1u);
}

TEST_F(HttpPluginTest, EveryRequestAndRedirectGoesWhereTheScopeLooked) {
  std::atomic<int> outside_hits{0};
  HttpsTestServer outside(certs_, [&](const ReceivedRequest&) {
    ++outside_hits;
    return raw_reply(200, {}, "outside");
  });
  const auto cases = net::testing::two_readings_urls(server_->port(), outside.port());
  // Each case URL is also served as a redirect target, at /redirect/ followed by its index.
  for (const auto& c : cases) redirect_targets_.push_back(c.url);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    const auto before = seen().size();
    auto direct = fetch(c.url);
    EXPECT_EQ(static_cast<bool>(direct), c.inside) << c.url << (direct ? "" : " " + direct.error());
    if (!c.inside) {
      ASSERT_FALSE(direct);
      EXPECT_EQ(direct.error(), "url not allowed on the configured scope: " + c.url);
    }
    // An in-scope URL costs exactly one request, and an out-of-scope one costs none.
    EXPECT_EQ(seen().size() - before, c.inside ? 1u : 0u) << c.url;
    // The same text as a redirect's Location; a header cannot carry line breaks.
    if (c.url.find('\n') != std::string::npos) continue;
    auto redirected = fetch(base_ + "/redirect/" + std::to_string(i));
    EXPECT_EQ(static_cast<bool>(redirected), c.inside) << c.url << (redirected ? "" : " " + redirected.error());
    if (redirected) {
      EXPECT_EQ((*redirected)["status"], 404) << c.url;  // the in-scope server's answer for an unknown path
      auto parsed = net::parse_url((*redirected)["url"].get<std::string>());
      ASSERT_TRUE(parsed);
      // A followed redirect must end on the in-scope server's port.
      EXPECT_EQ(parsed->port, server_->port()) << c.url;
    }
  }
  EXPECT_EQ(outside_hits.load(), 0);
  // The outside server must not even see a connection.
  EXPECT_EQ(outside.connection_count(), 0u);
}

TEST_F(HttpPluginTest, RefusesHeadersThatFrameOrRouteTheRequest) {
  for (const char* name : {"Host", "content-length", "Transfer-Encoding", "CONNECTION", "Keep-Alive", "Upgrade", "TE",
                           "Trailer", "Expect", "Proxy-Authorization", "proxy-connection"}) {
    auto r = call("fetch", {{"clientConfig",
                             {{"method", "POST"},
                              {"url", base_ + "/hello"},
                              {"headers", nlohmann::json::array({{name, "chunked"}})},
                              {"data", "x"}}}});
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error(), "invalid args `clientConfig.headers` for command `fetch`: the header '" + std::string(name) +
                             "' cannot be set by the page");
  }
  // Each value holds a control character other than tab.
  for (const std::string& value : std::vector<std::string>{"a\x01", "a\x1b[0m", "a\x7f", std::string("a\0b", 3)}) {
    auto r =
        call("fetch",
             {{"clientConfig",
               {{"method", "GET"}, {"url", base_ + "/hello"}, {"headers", nlohmann::json::array({{"X-A", value}})}}}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(),
              "invalid args `clientConfig.headers` for command `fetch`: the value of the header 'X-A' holds a control "
              "character");
  }
  EXPECT_TRUE(seen().empty());
  // Names that only resemble them, and Origin, go out as the page set them.
  auto ok = fetch(
      base_ + "/hello",
      nlohmann::json::array({{"Origin", "quorivo://localhost"}, {"Hosts", "h"}, {"X-Proxy-A", "p"}, {"TEA", "t"}}));
  ASSERT_TRUE(ok) << ok.error();
  const auto requests = seen();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].values("origin"), std::vector<std::string>{"quorivo://localhost"});
  EXPECT_EQ(requests[0].value("hosts"), "h");
  EXPECT_EQ(requests[0].value("x-proxy-a"), "p");
  EXPECT_EQ(requests[0].value("tea"), "t");
}

TEST_F(HttpPluginTest, ACancelWhileARedirectHopIsSubmittedEndsTheTransfer) {
  auto rid = call("fetch", {{"clientConfig", {{"method", "GET"}, {"url", base_ + "/to-hello"}}}});
  ASSERT_TRUE(rid) << rid.error();
  int hops = 0;
  plugin_->on_before_submit = [&](long long r) {
    // The second call is the hop to /hello: its id is published but not yet sent.
    if (++hops == 2) {
      EXPECT_TRUE(call("fetch_cancel", {{"rid", r}}));  // the hop to /hello
    }
  };
  auto sent = call("fetch_send", {{"rid", *rid}});
  ASSERT_FALSE(sent);
  // The cancel lands after the id is published, so the client's callback reports the cancellation.
  EXPECT_EQ(sent.error(), "Request cancelled");
  EXPECT_EQ(hops, 2);
  const auto requests = seen();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/to-hello");
  // The hop to /hello never opened a second connection.
  EXPECT_EQ(server_->connection_count(), 1u);
  // The cancelled entry is gone, so there is no body to read.
  EXPECT_FALSE(call("fetch_read_body", {{"rid", *rid}}));
}

TEST_F(HttpPluginTest, ACancelEndsARedirectHopInFlight) {
  auto rid = call("fetch", {{"clientConfig", {{"method", "GET"}, {"url", base_ + "/to-hang"}}}});
  ASSERT_TRUE(rid) << rid.error();
  auto done = std::make_shared<std::promise<CommandResult>>();
  auto future = done->get_future();
  Invocation inv{"fetch_send", {{"rid", *rid}}, CallerInfo{"main", "quorivo://localhost", ""}, &scope_};
  plugin_->handle(std::move(inv), [done](CommandResult r) { done->set_value(std::move(r)); });
  // Cancel once the server holds the second hop, which answers only when the test ends.
  ASSERT_TRUE(net::test::spin_until([&] { return seen().size() >= 2; })) << "the second hop never arrived";
  EXPECT_TRUE(call("fetch_cancel", {{"rid", *rid}}));
  // The server still holds the hop, so the answer can come only from the cancel.
  ASSERT_EQ(future.wait_for(guard), std::future_status::ready);
  auto sent = future.get();
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error(), "Request cancelled");
}

TEST_F(HttpPluginTest, CredentialsOfThePageStayWithTheirOrigin) {
  std::mutex other_mutex;
  std::vector<ReceivedRequest> at_other;
  HttpsTestServer other(certs_, [&](const ReceivedRequest& r) {
    {
      std::lock_guard lock(other_mutex);
      at_other.push_back(r);
    }
    if (r.target == "/back") return raw_reply(302, {{"Location", base_ + "/hello"}}, "");
    return raw_reply(200, {}, "other");
  });
  // The same host on another port is another origin.
  const std::string other_base = "https://127.0.0.1:" + std::to_string(other.port());
  scope_.allow.push_back(*UrlPattern::parse(other_base + "/**"));
  const auto headers =
      nlohmann::json::array({{"Authorization", "Bearer secret"}, {"Cookie", "session=1"}, {"X-Custom", "kept"}});
  const struct {
    int status;
    std::string method;
    std::string location;
    bool crosses;
  } cases[] = {
      {302, "GET", base_ + "/hello", false},
      {308, "POST", "/hello", false},
      {302, "GET", other_base + "/x", true},
      {307, "POST", other_base + "/x", true},
      {308, "PUT", other_base + "/x", true},
      {302, "GET", other_base + "/back", true},  // and back again: once dropped, they stay dropped
  };
  for (const auto& c : cases) {
    hops_.emplace_back(c.status, c.location);
    // Each case gets its own /hop/N entry, N being its index in hops_.
    const std::string url = base_ + "/hop/" + std::to_string(hops_.size() - 1);
    const bool with_body = c.method != "GET";
    auto sent = fetch(url, headers, c.method, with_body ? nlohmann::json("payload") : nlohmann::json(nullptr));
    ASSERT_TRUE(sent) << url << " " << sent.error();
    const ReceivedRequest last = [&] {
      std::lock_guard lock(other_mutex);
      // Crossing rows end at the other server's /x, except the /back row, which ends at base_'s
      // /hello.
      return c.crosses && !c.location.ends_with("/back") ? at_other.back() : seen().back();
    }();
    EXPECT_EQ(last.target, c.crosses && !c.location.ends_with("/back") ? "/x" : "/hello") << c.location;
    // Authorization and Cookie arrive only on rows that never crossed, while X-Custom survives
    // every row.
    EXPECT_EQ(last.value("authorization").has_value(), !c.crosses) << c.location;
    EXPECT_EQ(last.value("cookie").has_value(), !c.crosses) << c.location;
    EXPECT_EQ(last.value("x-custom"), "kept") << c.location;
    // 307 and 308 keep the method and the body, wherever they lead.
    EXPECT_EQ(last.method, c.method) << c.location;
    EXPECT_EQ(last.body, with_body ? "payload" : "") << c.location;
  }
}

TEST_F(HttpPluginTest, RepliesPastTheBodyLimitFailNamingIt) {
  std::latch release(1);
  HttpsTestServer streaming(certs_, [&](const ReceivedRequest& r, const HttpsTestServer::Write& write) {
    if (r.target == "/endless") {
      write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
      const std::string piece(65'536, 'e');
      // Writes until the client stops reading.
      while (write(piece)) {
      }
    } else if (r.target == "/announced") {
      // Announces a length one byte over the limit, then sends nothing and waits.
      write("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(HttpPlugin::max_body_bytes + 1) +
            "\r\nConnection: close\r\n\r\n");
      release.wait();
    } else {
      // A body of exactly the limit must still be accepted.
      write(raw_reply(200, {}, std::string(HttpPlugin::max_body_bytes, 'a')));
    }
  });
  net::test::OpensOnExit opens{release};
  const std::string origin = "https://127.0.0.1:" + std::to_string(streaming.port());
  scope_.allow.push_back(*UrlPattern::parse(origin + "/**"));
  for (const char* path : {"/endless", "/announced"}) {
    auto sent = fetch(origin + path);
    ASSERT_FALSE(sent) << path;
    EXPECT_EQ(sent.error(), "error reading response body for url (" + origin + path +
                                "): the body is larger than the HTTP plugin's limit of 16777216 bytes");
  }
  auto at = fetch(origin + "/at");
  ASSERT_TRUE(at) << at.error();
  EXPECT_EQ((*at)["status"], 200);
  // Drops the stored 16 MiB response without reading it.
  EXPECT_TRUE(call("fetch_cancel", {{"rid", (*at)["rid"]}}));
}

TEST(ResolveLocation, ReadsLocationsAsTheUrlStandardDoes) {
  // The base carries credentials, a query and a fragment. None of the expected results carry
  // credentials.
  const auto base = *net::parse_url("https://u:p@a.example:8443/x/y?q#f");
  struct Case {
    const char* location;
    const char* resolved;
  };
  const std::vector<Case> cases = {
      {"https://b.example/z", "https://b.example/z"},
      {"/z", "https://a.example:8443/z"},
      {"z", "https://a.example:8443/x/z"},
      {"../z", "https://a.example:8443/z"},
      {"?r", "https://a.example:8443/x/y?r"},
      {"#g", "https://a.example:8443/x/y?q#g"},
      {"//b.example/z", "https://b.example/z"},
      {"\\\\b.example/z", "https://b.example/z"},
      {"\\z", "https://a.example:8443/z"},
      {" /z\t", "https://a.example:8443/z"},
      {"/a\tb", "https://a.example:8443/ab"},
      {"\\\\evil.example\\@a.example/", "https://evil.example/@a.example/"},
      {"https:z", "https://a.example:8443/x/z"},
      {"HTTPS:\\\\b.example\\z", "https://b.example/z"},
      {"http:z", "http://z/"},
  };
  for (const auto& c : cases) {
    auto r = resolve_location(base, c.location);
    ASSERT_TRUE(r) << c.location;
    EXPECT_EQ(r->href(), c.resolved) << c.location;
  }
  // "//" names no host, so resolution fails.
  EXPECT_FALSE(resolve_location(base, "//"));
  // A port that is not a number must not parse.
  EXPECT_FALSE(resolve_location(base, "https://a.example:1%40b.example/"));
}

}  // namespace
}  // namespace quorivo::shell
