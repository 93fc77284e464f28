// The HTTP client against a real HTTPS server on loopback whose CA exists only for the test.
#include "net/http_client.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <latch>
#include <memory>

#include "net/test_support/https_test_server.hpp"
#include "net/test_support/wait.hpp"

namespace quorivo::net {
namespace {

using testing::ClosedPort;
using testing::HttpsTestServer;
using testing::raw_reply;
using testing::ReceivedRequest;
using testing::TestCertificates;

// A guard against a hang, not a timing expectation.
constexpr auto kGuard = std::chrono::seconds(120);

// A request written with its URL as text, parsed when it is sent.
struct TestRequest {
  std::string method;
  std::string url;
  std::vector<HttpHeader> headers;
  std::optional<std::string> body;

  operator HttpRequest() const {  // NOLINT: implicit on purpose, for the tables below
    auto parsed = parse_url(url);
    if (!parsed) throw std::runtime_error("bad test URL " + url);
    return HttpRequest{method, *parsed, headers, body};
  }
};

HttpResult fetch(const TestRequest& request, HttpOptions options) {
  std::promise<HttpResult> promise;
  auto future = promise.get_future();
  HttpClient::instance().send(request, std::move(options),
                              [&promise](HttpResult r) { promise.set_value(std::move(r)); });
  if (future.wait_for(kGuard) != std::future_status::ready) {
    ADD_FAILURE() << "no answer";
    std::abort();
  }
  return future.get();
}

class HttpClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { certs_ = new TestCertificates(); }
  static void TearDownTestSuite() {
    delete certs_;
    certs_ = nullptr;
  }
  HttpOptions trusted() const { return HttpOptions{certs_->ca_file(), 0}; }
  static TestCertificates* certs_;
};

TestCertificates* HttpClientTest::certs_ = nullptr;

TEST_F(HttpClientTest, SendsOnlyTheHeadersItWasGivenPlusAccept) {
  HttpsTestServer server(*certs_, [](const ReceivedRequest&) { return raw_reply(200, {}, "ok"); });
  auto r =
      fetch({"GET", server.origin() + "/a/b?c=d", {{"X-Empty", ""}, {"x-blank", "  "}, {"x-one", "1"}}, {}}, trusted());
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "ok");
  auto got = server.received().at(0);
  EXPECT_EQ(got.method, "GET");
  EXPECT_EQ(got.target, "/a/b?c=d");
  EXPECT_EQ(got.values("accept"), std::vector<std::string>{"*/*"});
  EXPECT_EQ(got.values("x-empty"), std::vector<std::string>{""});
  EXPECT_EQ(got.values("x-blank"), std::vector<std::string>{""});
  EXPECT_EQ(got.values("x-one"), std::vector<std::string>{"1"});
  for (const char* absent : {"user-agent", "origin", "cookie", "accept-encoding", "authorization", "content-type",
                             "content-length", "expect"}) {
    EXPECT_FALSE(got.value(absent)) << absent;
  }
  EXPECT_EQ(got.value("host"), "localhost:" + std::to_string(server.port()));
}

TEST_F(HttpClientTest, KeepsTheCallersAcceptAndDuplicateLines) {
  HttpsTestServer server(*certs_, [](const ReceivedRequest&) { return raw_reply(200, {}, ""); });
  auto r = fetch(
      {"POST",
       server.origin() + "/",
       {{"Accept", "application/json"}, {"content-type", "application/json"}, {"content-type", "application/json"}},
       std::string(5000, 'x')},
      trusted());
  ASSERT_TRUE(r) << r.error().message;
  auto got = server.received().at(0);
  EXPECT_EQ(got.method, "POST");
  EXPECT_EQ(got.values("accept"), std::vector<std::string>{"application/json"});
  EXPECT_EQ(got.values("content-type"), (std::vector<std::string>{"application/json", "application/json"}));
  EXPECT_EQ(got.value("content-length"), "5000");
  EXPECT_EQ(got.body, std::string(5000, 'x'));
  EXPECT_FALSE(got.value("expect"));
}

TEST_F(HttpClientTest, BodyWithoutContentTypeGetsNone) {
  HttpsTestServer server(*certs_, [](const ReceivedRequest&) { return raw_reply(200, {}, ""); });
  auto r = fetch({"PATCH", server.origin() + "/", {}, std::string()}, trusted());
  ASSERT_TRUE(r) << r.error().message;
  auto got = server.received().at(0);
  EXPECT_EQ(got.method, "PATCH");
  EXPECT_FALSE(got.value("content-type"));
  EXPECT_EQ(got.value("content-length"), "0");
}

TEST_F(HttpClientTest, UserinfoBecomesBasicUnlessAuthorizationIsGiven) {
  HttpsTestServer server(*certs_, [](const ReceivedRequest&) { return raw_reply(200, {}, ""); });
  const std::string url = "https://al%40ice:p%3Ass@localhost:" + std::to_string(server.port()) + "/x";
  ASSERT_TRUE(fetch({"GET", url, {}, {}}, trusted()));
  ASSERT_TRUE(fetch({"GET", url, {{"Authorization", "Bearer t"}}, {}}, trusted()));
  auto got = server.received();
  ASSERT_EQ(got.size(), 2u);
  // base64("al@ice:p:ss")
  EXPECT_EQ(got[0].values("authorization"), std::vector<std::string>{"Basic YWxAaWNlOnA6c3M="});
  EXPECT_EQ(got[0].target, "/x");
  EXPECT_EQ(got[1].values("authorization"), std::vector<std::string>{"Bearer t"});
}

TEST_F(HttpClientTest, ReplyHeadersArriveRawInOrderWithDuplicates) {
  HttpsTestServer server(*certs_, [](const ReceivedRequest&) {
    return "HTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n" +
           raw_reply(200, {{"Cache-Control", "no-cache"}, {"X-Latin", "caf\xC3\xA9"}, {"cache-control", "max-age=5  "}},
                     "b");
  });
  auto r = fetch({"GET", server.origin() + "/", {}, {}}, trusted());
  ASSERT_TRUE(r) << r.error().message;
  std::vector<std::pair<std::string, std::string>> headers;
  for (const auto& h : r->headers) headers.emplace_back(h.name, h.value);
  EXPECT_EQ(headers, (std::vector<std::pair<std::string, std::string>>{{"Cache-Control", "no-cache"},
                                                                       {"X-Latin", "caf\xC3\xA9"},
                                                                       {"cache-control", "max-age=5"},
                                                                       {"Content-Length", "1"},
                                                                       {"Connection", "close"}}));
}

TEST_F(HttpClientTest, RedirectsAreAnsweredNotFollowed) {
  HttpsTestServer server(*certs_,
                         [](const ReceivedRequest&) { return raw_reply(302, {{"Location", "/elsewhere"}}, ""); });
  auto r = fetch({"GET", server.origin() + "/", {}, {}}, trusted());
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->status, 302);
  EXPECT_EQ(server.received().size(), 1u);
}

TEST_F(HttpClientTest, HeadReadsNoBody) {
  HttpsTestServer server(*certs_, [](const ReceivedRequest&) {
    return std::string("HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\n");
  });
  auto r = fetch({"HEAD", server.origin() + "/", {}, {}}, trusted());
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(server.received().at(0).method, "HEAD");
  EXPECT_EQ(r->body, "");
}

TEST_F(HttpClientTest, EveryRequestHasItsOwnConnection) {
  HttpsTestServer server(*certs_, [](const ReceivedRequest&) { return raw_reply(200, {}, "x"); });
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(fetch({"GET", server.origin() + "/", {}, {}}, trusted()));
  EXPECT_EQ(server.connection_count(), 3u);
}

TEST_F(HttpClientTest, ServerOutsideTheTrustedStoresFailsTls) {
  HttpsTestServer server(*certs_, [](const ReceivedRequest&) { return raw_reply(200, {}, ""); });
  auto r = fetch({"GET", server.origin() + "/", {}, {}}, HttpOptions{});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, HttpError::Kind::Tls) << r.error().message;
  EXPECT_TRUE(server.received().empty());
}

TEST_F(HttpClientTest, ExtraCaStaysWithTheRequestsThatAskForIt) {
  HttpsTestServer server(*certs_, [](const ReceivedRequest&) { return raw_reply(200, {}, ""); });
  const TestRequest get{"GET", server.origin() + "/", {}, {}};
  for (int round = 0; round < 2; ++round) {
    EXPECT_TRUE(fetch(get, trusted()));
    auto untrusted = fetch(get, HttpOptions{});
    ASSERT_FALSE(untrusted);
    EXPECT_EQ(untrusted.error().kind, HttpError::Kind::Tls);
  }
}

TEST_F(HttpClientTest, HostNameMustMatchTheCertificate) {
  // 127.0.0.2 is loopback too but not named by the certificate.
  std::unique_ptr<HttpsTestServer> server_owner;
  try {
    server_owner = std::make_unique<HttpsTestServer>(
        *certs_, [](const ReceivedRequest&) { return raw_reply(200, {}, ""); }, "127.0.0.2");
  } catch (const std::runtime_error&) {
    GTEST_SKIP() << "127.0.0.2 is not a loopback address here";
  }
  HttpsTestServer& server = *server_owner;
  auto r = fetch({"GET", "https://127.0.0.2:" + std::to_string(server.port()) + "/", {}, {}}, trusted());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, HttpError::Kind::Tls) << r.error().message;
  EXPECT_TRUE(server.received().empty());
  EXPECT_EQ(server.connection_count(), 1u);
}

TEST_F(HttpClientTest, MissingExtraCaFileFailsTls) {
  HttpsTestServer server(*certs_, [](const ReceivedRequest&) { return raw_reply(200, {}, ""); });
  auto r = fetch({"GET", server.origin() + "/", {}, {}}, HttpOptions{"/nonexistent/ca.pem", 0});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, HttpError::Kind::Tls) << r.error().message;
}

TEST_F(HttpClientTest, RefusedConnectionIsAConnectError) {
  ClosedPort closed;
  auto r = fetch({"GET", "https://127.0.0.1:" + std::to_string(closed.port()) + "/", {}, {}}, trusted());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, HttpError::Kind::Connect) << r.error().message;
}

TEST_F(HttpClientTest, BodyCutShortIsABodyError) {
  HttpsTestServer server(*certs_, [](const ReceivedRequest&) {
    return std::string("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nonly ten..");
  });
  auto r = fetch({"GET", server.origin() + "/", {}, {}}, trusted());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, HttpError::Kind::Body) << r.error().message;
}

TEST_F(HttpClientTest, BodyLimitStopsReadingPastIt) {
  HttpsTestServer server(*certs_, [](const ReceivedRequest& req) {
    return raw_reply(200, {}, std::string(req.target == "/at" ? 1000 : 1001, 'a'));
  });
  auto at = fetch({"GET", server.origin() + "/at", {}, {}}, HttpOptions{certs_->ca_file(), 1000});
  ASSERT_TRUE(at) << at.error().message;
  EXPECT_EQ(at->body.size(), 1000u);
  auto over = fetch({"GET", server.origin() + "/over", {}, {}}, HttpOptions{certs_->ca_file(), 1000});
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().kind, HttpError::Kind::TooLarge);
}

TEST_F(HttpClientTest, CancelEndsARequestInFlight) {
  std::latch release(1);
  HttpsTestServer server(*certs_, [&](const ReceivedRequest&) {
    release.wait();
    return raw_reply(200, {}, "late");
  });
  std::promise<HttpResult> promise;
  auto future = promise.get_future();
  auto id = HttpClient::instance().send(TestRequest{"GET", server.origin() + "/", {}, {}}, trusted(),
                                        [&](HttpResult r) { promise.set_value(std::move(r)); });
  // Cancel only once the server holds the request, so the cancel meets a transfer in flight.
  ASSERT_TRUE(test::spin_until([&] { return !server.received().empty(); })) << "the request never arrived";
  HttpClient::instance().cancel(id);
  ASSERT_EQ(future.wait_for(kGuard), std::future_status::ready);
  auto r = future.get();
  release.count_down();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, HttpError::Kind::Cancelled);
}

TEST_F(HttpClientTest, ManyRequestsInFlightAtOnce) {
  constexpr int kCount = 50;
  std::latch all_arrived(kCount);
  HttpsTestServer server(*certs_, [&](const ReceivedRequest& req) {
    // No reply leaves before every request has reached the server: all are in flight together.
    all_arrived.count_down();
    all_arrived.wait();
    return raw_reply(200, {}, req.target);
  });
  std::vector<std::promise<HttpResult>> promises(kCount);
  for (int i = 0; i < kCount; ++i) {
    HttpClient::instance().send(TestRequest{"GET", server.origin().append("/").append(std::to_string(i)), {}, {}},
                                trusted(), [&promises, i](HttpResult r) { promises[i].set_value(std::move(r)); });
  }
  for (int i = 0; i < kCount; ++i) {
    auto f = promises[i].get_future();
    ASSERT_EQ(f.wait_for(kGuard), std::future_status::ready);
    auto r = f.get();
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->body, std::string("/").append(std::to_string(i)));
  }
}

TEST_F(HttpClientTest, ACancelOfAReservedIdEndsTheRequestBeforeItConnects) {
  HttpsTestServer server(*certs_, [](const ReceivedRequest&) { return raw_reply(200, {}, "x"); });
  HttpClient& client = HttpClient::instance();
  const auto id = client.reserve();
  client.cancel(id);
  std::promise<HttpResult> promise;
  auto future = promise.get_future();
  client.send(id, TestRequest{"GET", server.origin() + "/", {}, {}}, trusted(),
              [&](HttpResult r) { promise.set_value(std::move(r)); });
  ASSERT_EQ(future.wait_for(kGuard), std::future_status::ready);
  auto r = future.get();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, HttpError::Kind::Cancelled);
  // A later request on the same server does connect: the first one never did.
  ASSERT_TRUE(fetch({"GET", server.origin() + "/", {}, {}}, trusted()));
  EXPECT_EQ(server.connection_count(), 1u);
}

TEST_F(HttpClientTest, SendsTheParsedPathQueryAndIpv6HostAsTheyStand) {
  std::unique_ptr<HttpsTestServer> server_owner;
  try {
    server_owner = std::make_unique<HttpsTestServer>(
        *certs_, [](const ReceivedRequest&) { return raw_reply(200, {}, ""); }, "::1");
  } catch (const std::runtime_error&) {
    GTEST_SKIP() << "no IPv6 loopback here";
  }
  HttpsTestServer& server = *server_owner;
  // Dot segments written as escapes are resolved by the parser; what remains goes out unchanged
  // (no second resolution, no decoding); the fragment stays home.
  auto r =
      fetch({"GET",
             "https://[0:0::1]:" + std::to_string(server.port()) + "/a/%2e%2E/b/%2Fc/.%2e/d|e%7B?q=\\|^`{}&%41#frag",
             {},
             {}},
            trusted());
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(server.received().at(0).target, "/b/d|e%7B?q=\\|^`{}&%41");
  EXPECT_EQ(server.received().at(0).value("host"), "[::1]:" + std::to_string(server.port()));
}

TEST_F(HttpClientTest, OnlyHttpAndHttpsWithAHostAreSent) {
  for (const char* url : {"ftp://localhost/x", "wss://localhost/x", "data:text/plain,x", "file:///etc/passwd"}) {
    auto r = fetch({"GET", url, {}, {}}, trusted());
    ASSERT_FALSE(r) << url;
    EXPECT_EQ(r.error().kind, HttpError::Kind::Other) << url;
  }
}

TEST(UrlWithoutCredentials, RemovesOnlyTheUserinfo) {
  auto bare = [](const char* url) { return url_without_credentials(*parse_url(url)); };
  EXPECT_EQ(bare("https://u:p@h.test:1/p?q@x#f@y"), "https://h.test:1/p?q@x#f@y");
  EXPECT_EQ(bare("https://h.test/p@x"), "https://h.test/p@x");
  EXPECT_EQ(bare("https://a@b@h.test/"), "https://h.test/");
  EXPECT_EQ(bare("https://h.test\\@evil.test/"), "https://h.test/@evil.test/");
}

}  // namespace
}  // namespace quorivo::net
