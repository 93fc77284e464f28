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
using testing::server_on_address;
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
  auto server_owner =
      server_on_address(*certs_, [](const ReceivedRequest&) { return raw_reply(200, {}, ""); }, "127.0.0.2");
  if (!server_owner) GTEST_SKIP() << "127.0.0.2 is not a loopback address here";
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

TEST_F(HttpClientTest, BodyLimitStopsReadingOnceItIsPassed) {
  std::latch release(1);
  HttpsTestServer server(*certs_, [&](const ReceivedRequest& req, const HttpsTestServer::Write& write) {
    if (req.target == "/endless") {
      write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
      while (write(std::string(4096, 'e'))) {
      }
    } else if (req.target == "/announced") {
      // The head alone; the body never comes while the request is open.
      write("HTTP/1.1 200 OK\r\nContent-Length: 1001\r\nConnection: close\r\n\r\n");
      release.wait();
    } else {
      // HEAD and 204 announce a length but carry no body.
      const std::size_t size = req.target == "/at" ? 1000 : req.target == "/over" ? 1001 : 0;
      const int status = req.target == "/empty" ? 204 : 200;
      write(raw_reply(status, {{"Content-Length", size == 0 ? "5000" : std::to_string(size)}}, std::string(size, 'a')));
    }
  });
  test::OpensOnExit opens{release};
  const struct {
    std::string method;
    std::string path;
    std::size_t body;  // bytes read, when it passes
    std::optional<HttpError::Kind> error;
    std::optional<std::uint64_t> declared;
  } cases[] = {
      {"GET", "/at", 1000, std::nullopt, std::nullopt},
      {"HEAD", "/head", 0, std::nullopt, std::nullopt},
      {"GET", "/empty", 0, std::nullopt, std::nullopt},
      {"GET", "/over", 0, HttpError::Kind::TooLarge, 1001},
      {"GET", "/announced", 0, HttpError::Kind::TooLarge, 1001},
      {"GET", "/endless", 0, HttpError::Kind::TooLarge, std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = fetch({c.method, server.origin() + c.path, {}, {}}, HttpOptions{certs_->ca_file(), 1000});
    if (!c.error) {
      ASSERT_TRUE(r) << c.path << " " << r.error().message;
      EXPECT_EQ(r->body.size(), c.body) << c.path;
      continue;
    }
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(r.error().kind, *c.error) << c.path;
    EXPECT_EQ(r.error().declared_length, c.declared) << c.path;
  }
}

TEST_F(HttpClientTest, BodyLimitMayFollowTheReplySoFar) {
  HttpsTestServer server(*certs_, [](const ReceivedRequest& req) {
    return raw_reply(200, {{"X-Limit", req.target.substr(1)}}, std::string(100, 'b'));
  });
  HttpOptions options = trusted();
  options.body_limit = [](const HttpResponse& so_far) -> std::size_t {
    for (const auto& h : so_far.headers) {
      if (h.name == "X-Limit" && h.value == "throw") throw std::runtime_error("no limit for this reply");
      if (h.name == "X-Limit") return std::stoul(h.value);
    }
    return 1;
  };
  EXPECT_TRUE(fetch({"GET", server.origin() + "/100", {}, {}}, options));
  auto over = fetch({"GET", server.origin() + "/99", {}, {}}, options);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().kind, HttpError::Kind::TooLarge);
  auto thrown = fetch({"GET", server.origin() + "/throw", {}, {}}, options);
  ASSERT_FALSE(thrown);
  EXPECT_EQ(thrown.error().kind, HttpError::Kind::Other);
}

TEST_F(HttpClientTest, FramingHeadersAreTheClientsOwn) {
  HttpsTestServer server(*certs_, [](const ReceivedRequest&) { return raw_reply(200, {}, ""); });
  for (const char* name : {"Content-Length", "transfer-encoding", "EXPECT"}) {
    auto r = fetch({"POST", server.origin() + "/", {{name, "0"}}, std::string("body")}, trusted());
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error().kind, HttpError::Kind::Other) << name;
  }
  EXPECT_EQ(server.connection_count(), 0u);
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

// The client is process-wide and its shutdown final, so this runs in a child process of its own.
int shutdown_scenario(const TestCertificates& certs) {
  std::latch release(1);
  HttpsTestServer server(certs, [&](const ReceivedRequest&) {
    release.wait();
    return raw_reply(200, {}, "late");
  });
  std::promise<HttpResult> in_flight;
  auto answer = in_flight.get_future();
  const HttpOptions trusting{certs.ca_file(), 0};
  HttpClient::instance().send(TestRequest{"GET", server.origin() + "/", {}, {}}, trusting,
                              [&](HttpResult r) { in_flight.set_value(std::move(r)); });
  if (!test::spin_until([&] { return !server.received().empty(); })) return 10;
  HttpClient::shutdown();
  // Answered before shutdown returned: the I/O thread ended the transfer, then itself.
  if (answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return 11;
  auto r = answer.get();
  if (r || r.error().kind != HttpError::Kind::Cancelled) return 12;
  // From now on a request is answered at once, here, without a thread.
  std::optional<HttpResult> later;
  HttpClient::instance().send(TestRequest{"GET", server.origin() + "/", {}, {}}, trusting,
                              [&](HttpResult r2) { later = std::move(r2); });
  if (!later || *later || later->error().kind != HttpError::Kind::Cancelled) return 13;
  release.count_down();
  return 0;
}

TEST_F(HttpClientTest, ShutdownCancelsWhatIsInFlightAndJoinsTheThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // NOLINTNEXTLINE(concurrency-mt-unsafe): the death test's child ends here, alone
  EXPECT_EXIT(std::exit(shutdown_scenario(*certs_)), ::testing::ExitedWithCode(0), "");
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
  auto server_owner = server_on_address(*certs_, [](const ReceivedRequest&) { return raw_reply(200, {}, ""); }, "::1");
  if (!server_owner) GTEST_SKIP() << "no IPv6 loopback here";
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
