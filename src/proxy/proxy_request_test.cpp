// The whole command over loopback: a local HTTPS server stands in for the backend, with a CA
// made for the test and trusted only through the client options.
#include "proxy/proxy_request.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <mutex>

#include "build_settings.hpp"
#include "net/test_support/https_test_server.hpp"
#include "net/test_support/two_readings.hpp"
#include "net/test_support/wait.hpp"
#include "net/url.hpp"
#include "proxy/records.hpp"
#include "text/ascii.hpp"

namespace quorivo::proxy {
namespace {

using json = nlohmann::json;
using net::testing::ClosedPort;
using net::testing::HttpsTestServer;
using net::testing::raw_reply;
using net::testing::ReceivedRequest;
using net::testing::server_on_address;
using net::testing::TestCertificates;

// A guard against a hang, not a timing expectation.
constexpr auto kGuard = std::chrono::seconds(120);

using Answer = std::expected<std::string, std::string>;

json args_for(const std::string& url, const std::string& method, json headers = json::object(),
              std::optional<std::string> body = std::nullopt) {
  json request = {{"url", url}, {"method", method}, {"headers", std::move(headers)}};
  if (body) request["body"] = *body;
  return json{{"request", request}};
}

class ProxyRequestTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { certs_ = new TestCertificates(); }
  static void TearDownTestSuite() {
    delete certs_;
    certs_ = nullptr;
  }

  std::future<Answer> start(json args, const std::string& base) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    run_proxy_request(std::move(args), base, net::HttpOptions{certs_->ca_file(), 0},
                      [promise](Answer a) { promise->set_value(std::move(a)); });
    return future;
  }

  Answer run(json args, const std::string& base) {
    auto future = start(std::move(args), base);
    if (future.wait_for(kGuard) != std::future_status::ready) {
      ADD_FAILURE() << "no answer";
      std::abort();
    }
    return future.get();
  }

  // The answer parsed; fails the test when the command failed.
  json run_ok(json args, const std::string& base) {
    auto a = run(std::move(args), base);
    if (!a) {
      ADD_FAILURE() << a.error();
      return json();
    }
    return json::parse(a.value());
  }

  static TestCertificates* certs_;
};

TestCertificates* ProxyRequestTest::certs_ = nullptr;

TEST_F(ProxyRequestTest, RequestsGoOnlyToTheOriginThatWasChecked) {
  std::atomic<int> inside_hits{0};
  std::atomic<int> outside_hits{0};
  HttpsTestServer inside(*certs_, [&](const ReceivedRequest& req) {
    ++inside_hits;
    return raw_reply(200, {}, req.target);
  });
  HttpsTestServer outside(*certs_, [&](const ReceivedRequest&) {
    ++outside_hits;
    return raw_reply(200, {}, "outside");
  });
  for (const auto& c : net::testing::two_readings_urls(inside.port(), outside.port())) {
    const int before = inside_hits.load();
    auto answer = run(args_for(c.url, "GET"), inside.origin());
    EXPECT_EQ(static_cast<bool>(answer), c.inside) << c.url << (answer ? "" : " " + answer.error());
    EXPECT_EQ(inside_hits.load() - before, c.inside ? 1 : 0) << c.url;
    if (answer) {
      // The path the server saw is the parsed URL's, not a piece of the raw text.
      const auto parsed = net::parse_url(c.url);
      ASSERT_TRUE(parsed);
      EXPECT_EQ(json::parse(*answer)["body"], parsed->pathname() + parsed->search()) << c.url;
    }
  }
  EXPECT_EQ(outside_hits.load(), 0);
  EXPECT_EQ(outside.connection_count(), 0u);
}

TEST_F(ProxyRequestTest, UserinfoGoesAsBasicAuthorizationDecodedOnce) {
  HttpsTestServer server(*certs_, [](const ReceivedRequest& req) {
    return raw_reply(200, {}, req.value("authorization").value_or("none"));
  });
  const std::string port = std::to_string(server.port());
  // base64("a@b:p%41ss:") - the user name's "%40" is decoded once, "%2541" stays "%41".
  auto answer = run(args_for("https://a%40b:p%2541ss%3A@localhost:" + port + "/", "GET"), server.origin());
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(json::parse(*answer)["body"], "Basic YUBiOnAlNDFzczo=");
}

TEST_F(ProxyRequestTest, StatusPassesThroughAndOnlySixHeadersAreKept) {
  HttpsTestServer server(*certs_, [](const ReceivedRequest& req) {
    const std::vector<std::pair<std::string, std::string>> common = {{"Date", "Tue, 01 Apr 2025 10:00:00 GMT"},
                                                                     {"ETag", "\"v1\""},
                                                                     {"Last-Modified", "Mon, 31 Mar 2025 10:00:00 GMT"},
                                                                     {"Set-Cookie", "a=b"},
                                                                     {"X-Other", "dropped"},
                                                                     {"Content-Type", "application/json"}};
    if (req.target == "/204") return raw_reply(204, common, "", false);
    auto headers = common;
    if (req.target == "/301") headers.emplace_back("Location", "https://elsewhere.example/");
    return raw_reply(std::stoi(req.target.substr(1)), headers, "{\"at\":\"" + req.target + "\"}");
  });
  const struct {
    int status;
    std::string body;
  } cases[] = {{204, ""},
               {301, "{\"at\":\"/301\"}"},
               {404, "{\"at\":\"/404\"}"},
               {500, "{\"at\":\"/500\"}"},
               {200, "{\"at\":\"/200\"}"}};
  for (const auto& c : cases) {
    auto answer = run(args_for(server.origin() + "/" + std::to_string(c.status), "GET"), server.origin());
    ASSERT_TRUE(answer) << answer.error();
    auto got = json::parse(*answer);
    EXPECT_EQ(got["status"], c.status);
    EXPECT_EQ(got["body"], c.body);
    json expected_headers = {{"date", "Tue, 01 Apr 2025 10:00:00 GMT"},
                             {"etag", "\"v1\""},
                             {"last-modified", "Mon, 31 Mar 2025 10:00:00 GMT"},
                             {"content-type", "application/json"}};
    if (c.status != 204) expected_headers["content-length"] = std::to_string(c.body.size());
    EXPECT_EQ(got["headers"], expected_headers) << c.status;
    // Compact, keys in the order status, headers, body.
    EXPECT_TRUE(answer->starts_with("{\"status\":" + std::to_string(c.status) + ",\"headers\":{")) << *answer;
    EXPECT_NE(answer->find("},\"body\":"), std::string::npos);
    EXPECT_EQ(answer->find(' ', answer->find("\"body\"")), std::string::npos);
  }
}

TEST_F(ProxyRequestTest, LaterHeaderLineWinsAndNonAsciiValuesBecomeEmpty) {
  HttpsTestServer server(*certs_, [](const ReceivedRequest&) {
    return raw_reply(200,
                     {{"Cache-Control", "no-cache"},
                      {"cache-control", "max-age=60"},
                      {"ETag", "\"caf\xC3\xA9\""},
                      {"Date", "tab\tok"},
                      {"Content-Type", "text/plain"},
                      {"Content-Type", "text/plain; charset=\x80"}},
                     "x");
  });
  auto got = run_ok(args_for(server.origin() + "/", "GET"), server.origin());
  EXPECT_EQ(got["headers"]["cache-control"], "max-age=60");
  EXPECT_EQ(got["headers"]["etag"], "");
  EXPECT_EQ(got["headers"]["date"], "tab\tok");
  EXPECT_EQ(got["headers"]["content-type"], "");
}

TEST_F(ProxyRequestTest, BodyIsDecodedByCharsetAndBom) {
  HttpsTestServer server(*certs_, [](const ReceivedRequest& req) {
    if (req.target == "/latin1") return raw_reply(200, {{"Content-Type", "text/plain; charset=iso-8859-1"}}, "caf\xE9");
    if (req.target == "/utf16") {
      return raw_reply(200, {{"Content-Type", "text/plain; charset=utf-8"}},
                       std::string("\xFF\xFE"
                                   "A\0\xE9\0",
                                   6));
    }
    if (req.target == "/utf16be")
      return raw_reply(200, {{"Content-Type", "application/json"}}, std::string("\xFE\xFF\0\xE9", 4));
    return raw_reply(200, {}, "bad \xFF utf-8");
  });
  auto latin1 = run_ok(args_for(server.origin() + "/latin1", "GET"), server.origin());
  EXPECT_EQ(latin1["body"], "caf\xC3\xA9");
  EXPECT_EQ(latin1["headers"]["content-length"], "4");  // passed on unchanged, not the text's length
  EXPECT_EQ(run_ok(args_for(server.origin() + "/utf16", "GET"), server.origin())["body"], "A\xC3\xA9");
  EXPECT_EQ(run_ok(args_for(server.origin() + "/utf16be", "GET"), server.origin())["body"], "\xC3\xA9");
  EXPECT_EQ(run_ok(args_for(server.origin() + "/bad", "GET"), server.origin())["body"], "bad \xEF\xBF\xBD utf-8");
}

TEST_F(ProxyRequestTest, RequestCarriesCheckedHeadersAndTheBody) {
  HttpsTestServer server(*certs_, [](const ReceivedRequest&) { return raw_reply(201, {}, "{}"); });
  json headers = {{"Accept", "application/json"},    {"Content-Type", "application/json"},
                  {"Authorization", "Bearer token"}, {"X-Forwarded-For", "10.0.0.1"},
                  {"HOST", "evil.example"},          {"Origin", "https://evil.example"},
                  {"X-Name", "Ren\xC3\xA9"},         {"X-Empty", ""}};
  auto got = run_ok(args_for(server.origin() + "/posts?draft=1", "post", headers, "{\"a\":1}"), server.origin());
  EXPECT_EQ(got["status"], 201);
  auto req = server.received().at(0);
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.target, "/posts?draft=1");
  EXPECT_EQ(req.body, "{\"a\":1}");
  EXPECT_EQ(req.values("content-type"), (std::vector<std::string>{"application/json", "application/json"}));
  EXPECT_EQ(req.values("content-length"), std::vector<std::string>{"7"});
  EXPECT_EQ(req.values("accept"), std::vector<std::string>{"application/json"});
  EXPECT_EQ(req.values("authorization"), std::vector<std::string>{"Bearer token"});
  EXPECT_EQ(req.values("x-name"), std::vector<std::string>{"Ren\xC3\xA9"});
  EXPECT_EQ(req.values("x-empty"), std::vector<std::string>{""});
  EXPECT_EQ(req.values("host"), std::vector<std::string>{"localhost:" + std::to_string(server.port())});
  for (const char* absent : {"x-forwarded-for", "origin", "user-agent", "cookie"})
    EXPECT_FALSE(req.value(absent)) << absent;
  // Names go out in lower case.
  for (const auto& [name, value] : req.headers) {
    if (name == "Host" || name == "Content-Length") continue;  // written by the client itself
    EXPECT_EQ(name, text::ascii_lower(name));
  }
}

TEST_F(ProxyRequestTest, WithoutBodyNothingIsAddedAndAcceptDefaults) {
  HttpsTestServer server(*certs_, [](const ReceivedRequest&) { return raw_reply(200, {}, ""); });
  run_ok(args_for(server.origin() + "/x", "Delete"), server.origin());
  auto req = server.received().at(0);
  EXPECT_EQ(req.method, "DELETE");
  EXPECT_FALSE(req.value("content-type"));
  EXPECT_FALSE(req.value("content-length"));
  EXPECT_EQ(req.values("accept"), std::vector<std::string>{"*/*"});
}

TEST_F(ProxyRequestTest, UserinfoIsSentAsBasicUnlessAuthorizationIsGiven) {
  HttpsTestServer server(*certs_, [](const ReceivedRequest&) { return raw_reply(200, {}, ""); });
  const std::string url = "https://ann:pw@localhost:" + std::to_string(server.port()) + "/x";
  run_ok(args_for(url, "GET"), server.origin());
  run_ok(args_for(url, "GET", {{"authorization", "Bearer t"}}), server.origin());
  auto got = server.received();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].values("authorization"), std::vector<std::string>{"Basic YW5uOnB3"});
  EXPECT_EQ(got[1].values("authorization"), std::vector<std::string>{"Bearer t"});
}

TEST_F(ProxyRequestTest, MethodsOutsideTheFiveAreRefusedBeforeSending) {
  HttpsTestServer server(*certs_, [](const ReceivedRequest&) { return raw_reply(200, {}, ""); });
  for (const char* method : {"HEAD", "OPTIONS", "head", "CONNECT", "TRACE", "", "G ET"}) {
    auto a = run(args_for(server.origin() + "/", method), server.origin());
    ASSERT_FALSE(a) << method;
    EXPECT_EQ(a.error(), std::string("Unsupported method: ") + method);
  }
  for (const char* method : {"get", "Put", "pAtCh"}) {
    ASSERT_TRUE(run(args_for(server.origin() + "/", method), server.origin())) << method;
  }
  EXPECT_EQ(server.connection_count(), 3u);
  auto got = server.received();
  EXPECT_EQ(got.at(0).method, "GET");
  EXPECT_EQ(got.at(1).method, "PUT");
  EXPECT_EQ(got.at(2).method, "PATCH");
}

TEST_F(ProxyRequestTest, RequestBodyLimitAtTheExactBoundary) {
  HttpsTestServer server(
      *certs_, [](const ReceivedRequest& req) { return raw_reply(200, {}, std::to_string(req.body.size())); });
  auto at =
      run_ok(args_for(server.origin() + "/", "PUT", json::object(), std::string(1'048'576, 'b')), server.origin());
  EXPECT_EQ(at["body"], "1048576");
  auto over = run(args_for(server.origin() + "/", "PUT", json::object(), std::string(1'048'577, 'b')), server.origin());
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "Request body too large (1048577 bytes). Maximum is 1048576 bytes.");
  EXPECT_EQ(server.connection_count(), 1u);  // the refused one never reached the network
}

TEST_F(ProxyRequestTest, ReplySizeLimitCountsDecodedBytesAfterReading) {
  HttpsTestServer server(*certs_, [](const ReceivedRequest& req) {
    if (req.target == "/at") return raw_reply(200, {}, std::string(10'485'760, 'r'));
    if (req.target == "/over") return raw_reply(200, {}, std::string(10'485'761, 'r'));
    // 5,242,881 bytes that each decode to two UTF-8 bytes.
    return raw_reply(200, {{"Content-Type", "text/plain; charset=latin1"}}, std::string(5'242'881, '\xE9'));
  });
  auto at = run_ok(args_for(server.origin() + "/at", "GET"), server.origin());
  EXPECT_EQ(at["body"].get<std::string>().size(), 10'485'760u);
  auto over = run(args_for(server.origin() + "/over", "GET"), server.origin());
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "Response body too large (10485761 bytes). Maximum is 10485760 bytes.");
  auto decoded = run(args_for(server.origin() + "/latin1", "GET"), server.origin());
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error(), "Response body too large (10485762 bytes). Maximum is 10485760 bytes.");
}

TEST_F(ProxyRequestTest, ReplyReadingStopsOnceTheTextIsCertainToPassTheLimit) {
  std::latch release(1);
  HttpsTestServer server(*certs_, [&](const ReceivedRequest& req, const HttpsTestServer::Write& write) {
    if (req.target == "/endless") {
      // No length, and bytes for as long as the client reads them.
      if (!write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n")) return;
      const std::string piece(65'536, 'e');
      while (write(piece)) {
      }
      return;
    }
    if (req.target == "/announced") {
      // Announces a body past the limit, sends its first bytes and holds the rest back.
      write("HTTP/1.1 200 OK\r\nContent-Length: 10485764\r\nConnection: close\r\n\r\n{\"a\":");
    } else if (req.target == "/announced-twice-over") {
      // More than any encoding could shrink below the limit: refused on the headers alone.
      write(
          "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-16le\r\nContent-Length: 20971525\r\n"
          "Connection: close\r\n\r\n");
    } else {
      // UTF-16: 12,000,002 bytes that decode to 6,000,000, inside the limit.
      std::string body = "\xFF\xFE";
      for (int i = 0; i < 6'000'000; ++i) body.append("A\0", 2);
      write(raw_reply(200, {{"Content-Type", "text/plain"}}, body));
      return;
    }
    release.wait();
  });
  net::test::OpensOnExit opens{release};
  const struct {
    std::string path;
    std::string error;
  } refused[] = {
      {"/endless", "Response body too large (more than 10485760 bytes). Maximum is 10485760 bytes."},
      {"/announced", "Response body too large (10485764 bytes). Maximum is 10485760 bytes."},
      {"/announced-twice-over", "Response body too large (20971525 bytes). Maximum is 10485760 bytes."},
  };
  for (const auto& c : refused) {
    auto a = run(args_for(server.origin() + c.path, "GET"), server.origin());
    ASSERT_FALSE(a) << c.path;
    EXPECT_EQ(a.error(), c.error) << c.path;
  }
  auto shrinking = run_ok(args_for(server.origin() + "/utf16", "GET"), server.origin());
  EXPECT_EQ(shrinking["body"], std::string(6'000'000, 'A'));
}

TEST_F(ProxyRequestTest, TheCallerCannotFrameTheRequest) {
  HttpsTestServer server(*certs_, [](const ReceivedRequest&) { return raw_reply(200, {}, "{}"); });
  server.read_until_client_closes();
  // A body that, read after a zero Content-Length, would be a second request on the connection.
  const std::string smuggled = "GET /smuggled HTTP/1.1\r\nHost: internal.admin\r\nContent-Length: 0\r\n\r\n";
  const json header_sets[] = {
      {{"Content-Length", "0"}, {"X-Kept", "1"}},
      {{"Content-Length", "0"},
       {"Transfer-Encoding", "chunked"},
       {"Connection", "keep-alive, Upgrade"},
       {"Upgrade", "websocket"},
       {"Expect", "100-continue"},
       {"TE", "trailers"},
       {"Trailer", "X-Checksum"},
       {"Keep-Alive", "timeout=600"},
       {"Proxy-Authorization", "Basic cHJveHk6cHc="},
       {"X-Kept", "1"}},
  };
  std::size_t n = 0;
  for (const auto& headers : header_sets) {
    ++n;
    auto got = run_ok(args_for(server.origin() + "/posts", "POST", headers, smuggled), server.origin());
    EXPECT_EQ(got["status"], 200);
    ASSERT_TRUE(net::test::spin_until([&] { return server.raw_connections().size() == n; }));
    // Everything the connection carried is one head and exactly the body it announces.
    const std::string raw = server.raw_connections().back();
    const auto req = server.received().back();
    const auto head_end = raw.find("\r\n\r\n");
    ASSERT_NE(head_end, std::string::npos);
    EXPECT_EQ(raw.substr(head_end + 4), smuggled) << headers.dump();
    EXPECT_EQ(req.target, "/posts");
    EXPECT_EQ(req.values("content-length"), std::vector<std::string>{std::to_string(smuggled.size())});
    EXPECT_EQ(req.values("host"), std::vector<std::string>{"localhost:" + std::to_string(server.port())});
    EXPECT_EQ(req.value("x-kept"), "1");
    for (const char* absent : {"transfer-encoding", "connection", "upgrade", "expect", "te", "trailer", "keep-alive",
                               "proxy-authorization"}) {
      EXPECT_FALSE(req.value(absent)) << absent;
    }
  }
  EXPECT_EQ(server.connection_count(), n);
}

TEST_F(ProxyRequestTest, ConcurrentRequestsAnsweredInReverseOrderReachTheirOwnCallers) {
  std::latch second_answered(1);
  HttpsTestServer server(*certs_, [&](const ReceivedRequest& req) {
    // The first request's reply waits until the caller of the second has its answer.
    if (req.target == "/first") second_answered.wait();
    return raw_reply(200, {}, "reply to " + req.target);
  });
  std::mutex order_mutex;
  std::vector<std::string> order;
  std::promise<Answer> first_promise;
  std::promise<Answer> second_promise;
  run_proxy_request(args_for(server.origin() + "/first", "GET"), server.origin(),
                    net::HttpOptions{certs_->ca_file(), 0}, [&](Answer a) {
                      {
                        std::lock_guard lock(order_mutex);
                        order.push_back("first");
                      }
                      first_promise.set_value(std::move(a));
                    });
  // The second starts only once the first is held by the server: both are in flight together.
  ASSERT_TRUE(net::test::spin_until([&] { return !server.received().empty(); })) << "the request never arrived";
  run_proxy_request(args_for(server.origin() + "/second", "GET"), server.origin(),
                    net::HttpOptions{certs_->ca_file(), 0}, [&](Answer a) {
                      {
                        std::lock_guard lock(order_mutex);
                        order.push_back("second");
                      }
                      second_promise.set_value(std::move(a));
                      second_answered.count_down();
                    });
  auto second = second_promise.get_future();
  auto first = first_promise.get_future();
  ASSERT_EQ(second.wait_for(kGuard), std::future_status::ready);
  ASSERT_EQ(first.wait_for(kGuard), std::future_status::ready);
  auto s = second.get();
  auto f = first.get();
  ASSERT_TRUE(s && f);
  EXPECT_EQ(json::parse(*s)["body"], "reply to /second");
  EXPECT_EQ(json::parse(*f)["body"], "reply to /first");
  EXPECT_EQ(order, (std::vector<std::string>{"second", "first"}));
}

TEST_F(ProxyRequestTest, UnreachableBackendFailsTheSend) {
  ClosedPort closed;
  const std::string base = "https://127.0.0.1:" + std::to_string(closed.port());
  const std::string url = base + "/posts?page=2";
  auto a = run(args_for(url, "GET"), base);
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error(), "Request failed: error sending request for url (" + url + ")");
  // The text names the URL in its parsed form and never with its password.
  auto b = run(args_for("https://ann:secret@127.0.0.1:" + std::to_string(closed.port()) + "/x", "get"), base);
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error(), "Request failed: error sending request for url (" + base + "/x)");
}

TEST_F(ProxyRequestTest, UntrustedCertificateFailsTheSend) {
  HttpsTestServer server(*certs_, [](const ReceivedRequest&) { return raw_reply(200, {}, ""); });
  std::promise<Answer> promise;
  run_proxy_request(args_for(server.origin() + "/", "GET"), server.origin(), net::HttpOptions{},
                    [&](Answer a) { promise.set_value(std::move(a)); });
  auto future = promise.get_future();
  ASSERT_EQ(future.wait_for(kGuard), std::future_status::ready);
  auto a = future.get();
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error(), "Request failed: error sending request for url (" + server.origin() + "/)");
  EXPECT_TRUE(server.received().empty());
}

TEST_F(ProxyRequestTest, BodyCutShortFailsTheRead) {
  HttpsTestServer server(*certs_, [](const ReceivedRequest&) {
    return std::string("HTTP/1.1 200 OK\r\nContent-Length: 50\r\nConnection: close\r\n\r\nshort");
  });
  auto a = run(args_for(server.origin() + "/", "GET"), server.origin());
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error(),
            "Failed to read response body: request or response body error for url (" + server.origin() + "/)");
}

TEST_F(ProxyRequestTest, RefusalsComeBeforeTheNetworkInOrder) {
  HttpsTestServer server(*certs_, [](const ReceivedRequest&) { return raw_reply(200, {}, ""); });
  const std::string o = server.origin();
  const std::pair<json, std::string> cases[] = {
      {json{{"request", {{"method", "GET"}}}},
       "invalid args `request` for command `proxy_request`: missing field `url`"},
      {args_for("/posts", "GET"), "Invalid URL '/posts': relative URL without a base"},
      {args_for("https://localhost:1/", "GET"), "Request URL is outside the configured backend origin"},
      {args_for(o + "/", "GET", {{"bad name", "1"}}), "Invalid header name 'bad name': invalid HTTP header name"},
      {args_for(o + "/", "GET", {{"x", "a\nb"}}), "Invalid header value 'a\nb': failed to parse header value"},
      {args_for(o + "/", "HEAD", {{"x", "a\nb"}}), "Invalid header value 'a\nb': failed to parse header value"},
  };
  for (const auto& [args, error] : cases) {
    auto a = run(args, o);
    ASSERT_FALSE(a) << error;
    EXPECT_EQ(a.error(), error);
  }
  auto bad_base = run(args_for(o + "/", "GET"), "https://");
  ASSERT_FALSE(bad_base);
  EXPECT_EQ(bad_base.error(), "Invalid VITE_BACKEND_URL: empty host");
  EXPECT_EQ(server.connection_count(), 0u);
}

TEST_F(ProxyRequestTest, Ipv4LiteralOriginReachesTheServer) {
  HttpsTestServer v4(*certs_, [](const ReceivedRequest&) { return raw_reply(200, {}, "v4"); });
  const std::string port4 = std::to_string(v4.port());
  // 0x7f.1 is 127.0.0.1 once parsed; the base names it plainly.
  EXPECT_EQ(run_ok(args_for("https://0x7f.1:" + port4 + "/", "GET"), "https://127.0.0.1:" + port4)["body"], "v4");
}

TEST_F(ProxyRequestTest, Ipv6LiteralOriginReachesTheServer) {
  auto v6 = server_on_address(*certs_, [](const ReceivedRequest&) { return raw_reply(200, {}, "v6"); }, "::1");
  if (!v6) GTEST_SKIP() << "no IPv6 loopback on this machine";
  const std::string port6 = std::to_string(v6->port());
  EXPECT_EQ(run_ok(args_for("https://[0::1]:" + port6 + "/", "GET"), "https://[::1]:" + port6)["body"], "v6");
}

TEST(ProxyRequestCommand, UsesTheBuiltInBackendOrigin) {
  // The command itself: a URL outside the built-in backend origin is refused before any network.
  std::promise<Answer> promise;
  proxy_request(
      json{{"request", {{"url", "https://outside.invalid/"}, {"method", "GET"}, {"headers", json::object()}}}},
      [&](Answer a) { promise.set_value(std::move(a)); });
  auto future = promise.get_future();
  ASSERT_EQ(future.wait_for(kGuard), std::future_status::ready);
  auto a = future.get();
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error(), "Request URL is outside the configured backend origin");

  std::promise<Answer> bad;
  proxy_request(json{{"request", nullptr}}, [&](Answer r) { bad.set_value(std::move(r)); });
  auto bad_future = bad.get_future();
  ASSERT_EQ(bad_future.wait_for(kGuard), std::future_status::ready);
  EXPECT_EQ(bad_future.get().error(),
            "invalid args `request` for command `proxy_request`: invalid type: null, expected struct ProxyRequest");
}

}  // namespace
}  // namespace quorivo::proxy
