// The request checks: their order, every failure text, the origin rule and the header rules.
#include "proxy/checks.hpp"

#include <gtest/gtest.h>

namespace quorivo::proxy {
namespace {

ProxyRequest get(std::string url, std::map<std::string, std::string> headers = {},
                 std::optional<std::string> body = std::nullopt) {
  return ProxyRequest{std::move(url), "GET", std::move(headers), std::move(body)};
}

std::string failure(const ProxyRequest& r, std::string_view base = "https://backend.example") {
  auto checked = check_request(r, base);
  return checked ? std::string("(passed)") : checked.error();
}

TEST(CheckRequest, BodySizeCountsUtf8BytesAndComesFirst) {
  const std::string base = "https://backend.example/";
  EXPECT_EQ(failure(get(base, {}, std::string(1'048'576, 'a'))), "(passed)");
  EXPECT_EQ(failure(get(base, {}, std::string(1'048'577, 'a'))),
            "Request body too large (1048577 bytes). Maximum is 1048576 bytes.");
  // 600,000 characters of two bytes each.
  std::string accented;
  for (int i = 0; i < 600'000; ++i) accented += "\xC3\xA9";
  EXPECT_EQ(failure(get(base, {}, accented)), "Request body too large (1200000 bytes). Maximum is 1048576 bytes.");
  // Before the URL, the base URL and the headers.
  EXPECT_EQ(failure(get("/posts", {{"bad name", "x"}}, std::string(1'048'577, 'a')), "not a url"),
            "Request body too large (1048577 bytes). Maximum is 1048576 bytes.");
}

TEST(CheckRequest, UrlFailuresQuoteTheUrlAsWritten) {
  const std::pair<const char*, const char*> cases[] = {
      {"/posts", "relative URL without a base"},
      {"", "relative URL without a base"},
      {"https://", "empty host"},
      {"https://backend.example:99999/", "invalid port number"},
      {"https://[::1/", "invalid IPv6 address"},
      {"https://1.2.3.256/", "invalid IPv4 address"},
      {"https://back end.example/", "invalid domain character"},
      {"https://xn--te\xC5\xA1la.example/", "invalid international domain name"},
  };
  for (const auto& [url, error] : cases) {
    EXPECT_EQ(failure(get(url)), "Invalid URL '" + std::string(url) + "': " + error) << url;
  }
}

TEST(CheckRequest, BadBackendBaseUrlComesAfterTheRequestUrl) {
  EXPECT_EQ(failure(get("https://backend.example/"), ""), "Invalid VITE_BACKEND_URL: relative URL without a base");
  EXPECT_EQ(failure(get("https://backend.example/"), "https://:1"), "Invalid VITE_BACKEND_URL: empty host");
  EXPECT_EQ(failure(get("/posts"), ""), "Invalid URL '/posts': relative URL without a base");
}

TEST(CheckRequest, OriginIsSchemeHostAndPort) {
  const struct {
    const char* base;
    const char* url;
    bool inside;
  } cases[] = {
      {"https://backend.example", "https://backend.example/posts?x=1#top", true},
      {"https://backend.example", "HTTPS://BACKEND.EXAMPLE:443/posts", true},
      {"HTTPS://Backend.Example:443", "https://backend.example/", true},
      {"https://backend.example", "https://user:secret@backend.example/admin", true},
      {"https://backend.example", "https://backend.example./", false},  // trailing dot: another host text
      {"https://backend.example.", "https://backend.example./", true},
      {"https://backend.example", "http://backend.example/", false},
      {"https://backend.example", "https://backend.example:8443/", false},
      {"https://backend.example", "https://backend.example:0/", false},
      {"https://backend.example", "https://backend.example.evil.test/", false},
      {"https://backend.example", "https://evil.test#@backend.example", false},
      {"https://backend.example", "https://backend.example@evil.test/", false},
      {"https://backend.example", "https://evil.test/?https://backend.example", false},
      {"https://backend.example", "wss://backend.example/", false},
      {"https://bücher.example", "https://xn--bcher-kva.example/", true},
      {"https://xn--bcher-kva.example", "https://BÜCHER.example/", true},
      {"https://bücher.example", "https://bucher.example/", false},
      {"https://127.0.0.1", "https://0x7f.1/", true},
      {"https://127.0.0.1", "https://127.1/", true},
      {"https://127.0.0.1", "https://2130706433/", true},
      {"https://127.0.0.1", "https://127.0.0.2/", false},
      {"https://127.0.0.1", "https://localhost/", false},
      {"https://[::1]", "https://[0:0::1]:443/", true},
      {"https://localhost:4433", "https://localhost:4433/api", true},
      {"https://localhost:4433", "https://localhost/api", false},
      {"https://localhost:4433", "https://localhost:4434/api", false},
      {"http://localhost", "http://localhost:80/", true},
  };
  for (const auto& c : cases) {
    const std::string got = failure(get(c.url), c.base);
    EXPECT_EQ(got, c.inside ? "(passed)" : "Request URL is outside the configured backend origin")
        << c.url << " against " << c.base;
  }
}

TEST(SameOrigin, HostlessAndPortlessUrls) {
  auto u = [](const char* s) { return *net::parse_url(s); };
  EXPECT_TRUE(same_origin(u("mailto:a@x.test"), u("mailto:b@y.test")));  // no host on either side
  EXPECT_FALSE(same_origin(u("foo://h/"), u("foo:/h")));                 // one with a host, one without
  EXPECT_TRUE(same_origin(u("foo://h/a"), u("foo://h/b")));              // no default port: neither has one
  EXPECT_FALSE(same_origin(u("foo://h:1/"), u("foo://h/")));             // one has a port
  EXPECT_TRUE(same_origin(u("ftp://h:21/"), u("ftp://h/")));
}

TEST(DropRoutingHeaders, DropsWholeNamesInAnyCase) {
  const std::map<std::string, std::string> given = {{"Host", "evil"},
                                                    {"ORIGIN", "x"},
                                                    {"X-Real-IP", "1"},
                                                    {"Forwarded", "for=1"},
                                                    {"x-forwarded-for", "1"},
                                                    {"X-Forwarded-Host", "h"},
                                                    {"x-FORWARDED-port", "1"},
                                                    {"X-Forwarded-Proto", "p"},
                                                    {"x-forwarded-prefix", "/"},
                                                    {"X-Forwarded-Server", "s"},
                                                    {"Content-Length", "0"},
                                                    {"transfer-ENCODING", "chunked"},
                                                    {"Connection", "close"},
                                                    {"Keep-Alive", "timeout=5"},
                                                    {"Upgrade", "h2c"},
                                                    {"TE", "trailers"},
                                                    {"Trailer", "X-Sum"},
                                                    {"Expect", "100-continue"},
                                                    {"Proxy-Authorization", "Basic eA=="},
                                                    {"Proxy-Other", "kept"},
                                                    {"X-Real-IP-Extra", "kept"},
                                                    {"Hosts", "kept"},
                                                    {"Accept", "application/json"},
                                                    {"Authorization", "Bearer t"}};
  const std::map<std::string, std::string> kept = {{"Proxy-Other", "kept"},
                                                   {"X-Real-IP-Extra", "kept"},
                                                   {"Hosts", "kept"},
                                                   {"Accept", "application/json"},
                                                   {"Authorization", "Bearer t"}};
  EXPECT_EQ(drop_routing_headers(given), kept);
}

TEST(BuildHeaderSet, ValidatesNamesAndValuesAndLowerCasesNames) {
  auto set = build_header_set(
      {{"Content-Type", "application/json"}, {"X-Name", "Ren\xC3\xA9\tA ~!"}, {"x-token!#$%&'*+-.^_`|~09", ""}});
  ASSERT_TRUE(set) << set.error();
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& h : *set) got.emplace_back(h.name, h.value);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{{"content-type", "application/json"},
                                                                   {"x-name", "Ren\xC3\xA9\tA ~!"},
                                                                   {"x-token!#$%&'*+-.^_`|~09", ""}}));

  const std::pair<std::map<std::string, std::string>, std::string> failures[] = {
      {{{"Bad Name", "v"}}, "Invalid header name 'Bad Name': invalid HTTP header name"},
      {{{"", "v"}}, "Invalid header name '': invalid HTTP header name"},
      {{{"x:y", "v"}}, "Invalid header name 'x:y': invalid HTTP header name"},
      {{{"caf\xC3\xA9", "v"}}, "Invalid header name 'caf\xC3\xA9': invalid HTTP header name"},
      {{{"x-a", "line\nfeed"}}, "Invalid header value 'line\nfeed': failed to parse header value"},
      {{{"x-a", "cr\r"}}, "Invalid header value 'cr\r': failed to parse header value"},
      {{{"x-a", std::string("nul\0", 4)}},
       "Invalid header value '" + std::string("nul\0", 4) + "': failed to parse header value"},
      {{{"x-a", "del\x7F"}}, "Invalid header value 'del\x7F': failed to parse header value"},
      {{{"x-a", "\x1F"}}, "Invalid header value '\x1F': failed to parse header value"},
  };
  for (const auto& [headers, error] : failures) {
    auto r = build_header_set(headers);
    ASSERT_FALSE(r) << error;
    EXPECT_EQ(r.error(), error);
  }
}

TEST(BuildHeaderSet, NamesDifferingInCaseLeaveOneLine) {
  auto set = build_header_set({{"X-Key", "a"}, {"x-key", "b"}});
  ASSERT_TRUE(set);
  ASSERT_EQ(set->size(), 1u);
  EXPECT_EQ((*set)[0].name, "x-key");
  EXPECT_TRUE((*set)[0].value == "a" || (*set)[0].value == "b");
}

TEST(CheckRequest, HeadersAreCheckedAfterTheOriginAndDroppedOnesAreNotValidated) {
  // A dropped header is not validated, even with a bad value.
  auto ok = check_request(get("https://backend.example/", {{"Host", "bad\nvalue"}, {"Accept", "*/*"}}),
                          "https://backend.example");
  ASSERT_TRUE(ok) << ok.error();
  ASSERT_EQ(ok->headers.size(), 1u);
  EXPECT_EQ(ok->headers[0].name, "accept");
  EXPECT_EQ(ok->url.href(), "https://backend.example/");
  EXPECT_EQ(failure(get("https://elsewhere.example/", {{"bad name", "x"}})),
            "Request URL is outside the configured backend origin");
  EXPECT_EQ(failure(get("https://backend.example/", {{"a b", "x"}, {"c", "\n"}})),
            "Invalid header name 'a b': invalid HTTP header name");
}

}  // namespace
}  // namespace quorivo::proxy
