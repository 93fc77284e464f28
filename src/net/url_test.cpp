// URL parser tests against the URL Standard's own vectors (testdata/url/) plus our failure texts.
#include "net/url.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

namespace quorivo::net {
namespace {

nlohmann::json load_vectors(const std::string& name) {
  const std::string path = std::string(QUORIVO_SOURCE_DIR) + "/testdata/url/" + name;
  std::ifstream file(path);
  if (!file) {
    ADD_FAILURE() << "cannot open " << path;
    return nlohmann::json::array();
  }
  return nlohmann::json::parse(file);
}

// Host vectors we knowingly do not meet. ICU 72 (Debian 12) carries the Unicode 15.0 IDNA mapping
// table; these inputs rely on mappings that changed in UTS #46 15.1 (newly ignored, or mapped rather than
// disallowed, or U+1E9E mapped to U+00DF instead of "ss"). They pass once ICU moves to Unicode 15.1.
const std::set<std::string>& excluded_hosts() {
  static const std::set<std::string> excluded = {
      "look\u180Eout.net",  // U+180E now ignored
      "look\u206Bout.net",  // U+206B now ignored
      "\u04C0.com",         // now mapped to U+04CF
      "\U0002F868.com",     // now mapped to U+36FC
      "\u2183.com",         // now mapped to U+2184
      "\u1E9E.com",         // now mapped to U+00DF
      "\u1E9E.foo.com",
  };
  return excluded;
}

TEST(UrlStandardVectors, AbsoluteUrlsMatchEveryComponent) {
  const auto vectors = load_vectors("urltestdata.json");
  ASSERT_TRUE(vectors.is_array());
  int checked = 0;
  int skipped = 0;
  for (const auto& entry : vectors) {
    if (!entry.is_object()) continue;  // strings are comments
    // Entries with a base URL (including the two based on "about:blank") test relative resolution,
    // which this parser does not do: it only ever parses absolute URLs.
    if (!entry["base"].is_null()) {
      ++skipped;
      continue;
    }
    const std::string input = entry["input"].get<std::string>();
    ++checked;
    SCOPED_TRACE("input: " + input);
    const auto parsed = parse_url(input);
    if (entry.value("failure", false)) {
      EXPECT_FALSE(parsed.has_value()) << "parsed as " << parsed->href();
      continue;
    }
    if (!parsed) {
      ADD_FAILURE() << parsed.error();
      continue;
    }
    const Url& url = *parsed;
    EXPECT_EQ(url.href(), entry["href"].get<std::string>());
    if (entry.contains("origin")) {
      EXPECT_EQ(url.origin(), entry["origin"].get<std::string>());
    }
    EXPECT_EQ(url.protocol(), entry["protocol"].get<std::string>());
    EXPECT_EQ(url.username, entry["username"].get<std::string>());
    EXPECT_EQ(url.password, entry["password"].get<std::string>());
    EXPECT_EQ(url.host_with_port(), entry["host"].get<std::string>());
    EXPECT_EQ(url.hostname(), entry["hostname"].get<std::string>());
    EXPECT_EQ(url.port_string(), entry["port"].get<std::string>());
    EXPECT_EQ(url.pathname(), entry["pathname"].get<std::string>());
    EXPECT_EQ(url.search(), entry["search"].get<std::string>());
    EXPECT_EQ(url.hash(), entry["hash"].get<std::string>());
    // Serialising and parsing again must be stable.
    const auto again = parse_url(url.href());
    EXPECT_EQ(again.value_or(Url{}).href(), url.href()) << (again ? "" : again.error());
  }
  std::cout << "[ urltestdata ] checked " << checked << ", skipped " << skipped << " (relative, need a base)\n";
  EXPECT_GT(checked, 500);
}

TEST(UrlStandardVectors, HostsToAscii) {
  const auto vectors = load_vectors("toascii.json");
  ASSERT_TRUE(vectors.is_array());
  int checked = 0;
  int excluded = 0;
  for (const auto& entry : vectors) {
    if (!entry.is_object()) continue;
    const std::string input = entry["input"].get<std::string>();
    if (excluded_hosts().contains(input)) {
      ++excluded;
      continue;
    }
    SCOPED_TRACE("host: " + input);
    ++checked;
    const auto parsed = parse_url("https://" + input + "/x");
    if (entry["output"].is_null()) {
      EXPECT_FALSE(parsed.has_value()) << "parsed as " << parsed->href();
      continue;
    }
    const std::string output = entry["output"].get<std::string>();
    if (!parsed) {
      ADD_FAILURE() << parsed.error();
      continue;
    }
    EXPECT_EQ(parsed->hostname(), output);
    EXPECT_EQ(parsed->host_with_port(), output);
    EXPECT_EQ(parsed->pathname(), "/x");
    EXPECT_EQ(parsed->href(), "https://" + output + "/x");
  }
  std::cout << "[ toascii ] checked " << checked << ", excluded " << excluded << " (newer IDNA table)\n";
  EXPECT_EQ(excluded, static_cast<int>(excluded_hosts().size())) << "an excluded host is no longer in the vectors";
  EXPECT_GT(checked, 75);
}

struct ErrorCase {
  std::string input;
  std::string_view error;
};

TEST(UrlErrors, EachFailureHasItsText) {
  const ErrorCase cases[] = {
      {"/posts", url_error::kRelativeWithoutBase},
      {"", url_error::kRelativeWithoutBase},
      {"example.com/path", url_error::kRelativeWithoutBase},
      {"1http://example.com/", url_error::kRelativeWithoutBase},
      {"http://", url_error::kEmptyHost},
      {"https://user:pass@/x", url_error::kEmptyHost},
      {"http://:80/", url_error::kEmptyHost},
      {"https://example.com:65536/", url_error::kInvalidPort},
      {"https://example.com:44a/", url_error::kInvalidPort},
      {"https://example.com:-1/", url_error::kInvalidPort},
      {"http://1.2.3.256/", url_error::kInvalidIpv4},
      {"http://1.2.3.4.5/", url_error::kInvalidIpv4},
      {"http://example.09/", url_error::kInvalidIpv4},
      {"http://0x100000000/", url_error::kInvalidIpv4},
      {"http://[::1/", url_error::kInvalidIpv6},
      {"http://[1:2:3]/", url_error::kInvalidIpv6},
      {"http://[::1]x/", url_error::kInvalidIpv6},
      {"http://exa mple.com/", url_error::kInvalidDomainChar},
      {"http://a%25b/", url_error::kInvalidDomainChar},
      {"http://a<b/", url_error::kInvalidDomainChar},
      {"sc://a b/", url_error::kInvalidDomainChar},
      {"http://xn--te\xc5\xa1la/", url_error::kInvalidIdn},
      {"http://\xe2\x80\x8d.example/", url_error::kInvalidIdn},
      {"http://%ef%bf%bd/", url_error::kInvalidIdn},
      {"http://\xff/", url_error::kInvalidIdn},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_url(c.input);
    ASSERT_FALSE(parsed.has_value()) << c.input << " parsed as " << parsed->href();
    EXPECT_EQ(parsed.error(), c.error) << c.input;
  }
}

TEST(UrlAccessors, NormalisesSchemeHostAndDefaultPort) {
  const auto url = parse_url("HTTPS://User:Pw@LocalHost:443/a/./b/../c?q=1#top");
  ASSERT_TRUE(url.has_value()) << url.error();
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->host, "localhost");
  EXPECT_FALSE(url->port.has_value());
  EXPECT_EQ(url->port_or_default(), 443);
  EXPECT_EQ(url->port_string(), "");
  EXPECT_TRUE(url->is_special());
  EXPECT_EQ(url->origin(), "https://localhost");
  EXPECT_EQ(url->href(), "https://User:Pw@localhost/a/c?q=1#top");
  EXPECT_EQ(url->query, "q=1");
  EXPECT_EQ(url->fragment, "top");
}

TEST(UrlAccessors, PortOrDefaultPerScheme) {
  const std::pair<std::string, std::uint16_t> cases[] = {
      {"http://h/", 80},         {"https://h/", 443}, {"ws://h/", 80}, {"wss://h/", 443}, {"ftp://h/", 21},
      {"https://h:8443/", 8443}, {"file:///x", 0},    {"sc://h/", 0},  {"sc://h:7/", 7},  {"http://h:0/", 0},
  };
  for (const auto& [input, port] : cases) {
    const auto url = parse_url(input);
    ASSERT_TRUE(url.has_value()) << input;
    EXPECT_EQ(url->port_or_default(), port) << input;
  }
  // An explicit port 0 is a port, not "no port".
  EXPECT_EQ(parse_url("http://h:0/")->port, std::uint16_t{0});
}

TEST(UrlAccessors, OriginIsNullOutsideTupleSchemes) {
  EXPECT_EQ(parse_url("file:///etc/hosts")->origin(), "null");
  EXPECT_EQ(parse_url("sc://host:1/")->origin(), "null");
  EXPECT_EQ(parse_url("data:text/plain,x")->origin(), "null");
  EXPECT_EQ(parse_url("wss://h:444/")->origin(), "wss://h:444");
  EXPECT_EQ(parse_url("blob:https://a.example:8443/id")->origin(), "https://a.example:8443");
}

TEST(PageOrigin, TakenFromTheParsedUrl) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"quorivo://localhost/index.html", "quorivo://localhost"},
      {"quorivo://localhost", "quorivo://localhost"},
      {"QUORIVO://localhost/#/x?y", "quorivo://localhost"},
      {"quorivo://localhost:99/a", "quorivo://localhost:99"},
      {"quorivo://evil.example\\@localhost/", "quorivo://localhost"},  // user information, not a host
      {"quorivo://u:p@localhost/", "quorivo://localhost"},
      {"quorivo://localhost.evil.example/", "quorivo://localhost.evil.example"},
      {"http://LOCALHOST:5173/app?x#y", "http://localhost:5173"},
      {"https://localhost:443/", "https://localhost"},
      {"https://a.example\\@localhost:5173/", "https://a.example"},
      {"http://localhost:5173@evil.example/", "http://evil.example"},
      {"blob:http://localhost:5173/1234", "http://localhost:5173"},
      {"blob:quorivo://localhost/1234", "null"},
      {"about:blank", "null"},
      {"data:text/html,x", "null"},
      {"file:///etc/passwd", "null"},
      {"quorivo:localhost", "null"},
      {"", "null"},
      {"not a url", "null"},
  };
  for (const auto& [url, origin] : cases) EXPECT_EQ(page_origin(url), origin) << url;
}

TEST(DomainToAscii, DirectCalls) {
  EXPECT_EQ(domain_to_ascii("B\xc3\xbc"
                            "cher.DE"),
            "xn--bcher-kva.de");
  EXPECT_EQ(domain_to_ascii("Example.COM"), "example.com");
  EXPECT_EQ(domain_to_ascii("xn--zca"), "xn--zca");
  EXPECT_EQ(domain_to_ascii("a:b").error(), url_error::kInvalidDomainChar);
  EXPECT_EQ(domain_to_ascii("xn--te\xc5\xa1la").error(), url_error::kInvalidIdn);
  EXPECT_EQ(domain_to_ascii("\xc2\xad").error(), url_error::kEmptyHost);
}

}  // namespace
}  // namespace quorivo::net
