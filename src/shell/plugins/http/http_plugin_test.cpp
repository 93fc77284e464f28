#include "shell/plugins/http/http_plugin.hpp"

#include <gtest/gtest.h>

#include <future>

#include "net/test_support/https_test_server.hpp"
#include "shell/app/authority.hpp"

namespace quorivo::shell {
namespace {

using net::testing::HttpsTestServer;
using net::testing::raw_reply;
using net::testing::ReceivedRequest;
using net::testing::TestCertificates;

class HttpPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<HttpsTestServer>(certs_, [this](const ReceivedRequest& r) { return answer(r); });
    base_ = "https://127.0.0.1:" + std::to_string(server_->port());
    scope_.allow.push_back(*UrlPattern::parse(base_ + "/**"));
    plugin_ = std::make_unique<HttpPlugin>(certs_.ca_file());
  }

  // The test server's replies, by path.
  std::string answer(const ReceivedRequest& r) {
    {
      std::lock_guard lock(mutex_);
      seen_.push_back(r);
    }
    if (r.target == "/hello") return raw_reply(200, {{"Content-Type", "text/plain"}, {"Set-Cookie", "a=b"}}, "hi");
    if (r.target == "/to-hello") return raw_reply(302, {{"Location", "/hello"}}, "");
    if (r.target == "/to-outside") return raw_reply(302, {{"Location", "https://example.org/x"}}, "");
    if (r.target == "/see-other") return raw_reply(303, {{"Location", "hello"}}, "");
    if (r.target == "/loop") return raw_reply(302, {{"Location", "/loop"}}, "");
    return raw_reply(404, {}, "missing");
  }

  CommandResult call(std::string command, nlohmann::json args) {
    std::promise<CommandResult> done;
    auto future = done.get_future();
    Invocation inv{std::move(command), std::move(args), CallerInfo{"main", "quorivo://localhost", ""}, &scope_};
    const bool handled = plugin_->handle(std::move(inv), [&done](CommandResult r) { done.set_value(std::move(r)); });
    EXPECT_TRUE(handled);
    return future.get();
  }

  // fetch + fetch_send; the answer of fetch_send, or the first failure.
  CommandResult fetch(const std::string& url, nlohmann::json headers = nlohmann::json::array(),
                      std::string method = "GET", nlohmann::json data = nullptr) {
    auto rid =
        call("fetch", {{"clientConfig", {{"method", method}, {"url", url}, {"headers", headers}, {"data", data}}}});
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
  std::unique_ptr<HttpPlugin> plugin_;
  std::mutex mutex_;
  std::vector<ReceivedRequest> seen_;
};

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
  const std::vector<std::string> urls = {"https://example.org/x",
                                         "http://127.0.0.1:" + std::to_string(server_->port()) + "/hello",
                                         "https://127.0.0.1:1/hello"};
  for (const auto& url : urls) {
    auto r = call("fetch", {{"clientConfig", {{"method", "GET"}, {"url", url}, {"headers", nlohmann::json::array()}}}});
    ASSERT_FALSE(r) << url;
    EXPECT_EQ(r.error(), "url not allowed on the configured scope: " + url);
  }
  EXPECT_TRUE(seen().empty());
}

TEST_F(HttpPluginTest, SendsExactlyTheCallersHeadersAndKeepsNoCookies) {
  const auto headers = nlohmann::json::array({{"Origin", ""}, {"authorization", "token-1"}, {"X-Custom", "v"}});
  ASSERT_TRUE(fetch(base_ + "/hello", headers));
  ASSERT_TRUE(fetch(base_ + "/hello"));  // the first reply set a cookie
  const auto requests = seen();
  ASSERT_EQ(requests.size(), 2u);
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
  EXPECT_TRUE(call("fetch_cancel", {{"rid", 4242}}));
}

TEST_F(HttpPluginTest, ARequestOfAPageThatIsGoneIsForgotten) {
  auto rid =
      call("fetch",
           {{"clientConfig", {{"method", "GET"}, {"url", base_ + "/hello"}, {"headers", nlohmann::json::array()}}}});
  ASSERT_TRUE(rid) << rid.error();
  auto sent = fetch(base_ + "/hello");
  ASSERT_TRUE(sent) << sent.error();
  plugin_->page_loading("main");
  EXPECT_FALSE(call("fetch_send", {{"rid", *rid}}));
  EXPECT_FALSE(call("fetch_read_body", {{"rid", (*sent)["rid"]}}));
  EXPECT_EQ(seen().size(), 1u);
}

TEST(ResolveLocation, AbsoluteOriginAndPathRelative) {
  EXPECT_EQ(resolve_location("https://a.example/x/y?q", "https://b.example/z"), "https://b.example/z");
  EXPECT_EQ(resolve_location("https://a.example/x/y?q", "/z"), "https://a.example/z");
  EXPECT_EQ(resolve_location("https://a.example/x/y?q", "z"), "https://a.example/x/z");
  EXPECT_EQ(resolve_location("https://a.example:8443/x", "//b.example/z"), "https://b.example/z");
}

}  // namespace
}  // namespace quorivo::shell
