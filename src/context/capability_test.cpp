/*
 * Tests that make_authority grants exactly 101 names, all prefixed "plugin:" and none from the
 * store plugin. It checks resolution by command, window label and origin, and that only the HTTP
 * plugin's commands carry a URL scope. It also checks the scope against URLs built from the build
 * settings, and tests UrlPattern parsing and matching of wildcards and ports directly.
 */
#include "context/capability.hpp"

#include <gtest/gtest.h>

#include "build_settings.hpp"

namespace quorivo::context {
namespace {

using shell::Origin;

// 101 is the capability table's 96 commands plus the five fetch commands.
TEST(Capability, GrantsExactlyTheResolvedCommandSet) {
  const auto authority = make_authority();
  EXPECT_EQ(authority.size(), 101u);
  for (const auto& name : authority.names()) {
    EXPECT_TRUE(name.starts_with("plugin:")) << name;
    EXPECT_EQ(name.find("plugin:store|"), std::string::npos) << name;
  }
}

struct AuthorityCase {
  const char* command;
  const char* window;
  Origin origin;
  bool granted;
};

// The cases show a window label must match exactly, so "Main" is refused. A Remote origin is
// refused even for a granted command. An ungranted command of a granted plugin is refused, and
// "proxy_request" has no grant at all.
TEST(Capability, ResolvesByCommandWindowAndOrigin) {
  const auto authority = make_authority();
  const AuthorityCase cases[] = {
      {"plugin:log|log", "main", Origin::Local, true},
      {"plugin:clerk|initialize", "main", Origin::Local, true},
      {"plugin:clerk|set_client_authorization_header", "main", Origin::Local, true},
      {"plugin:http|fetch", "main", Origin::Local, true},
      {"plugin:event|listen", "main", Origin::Local, true},
      {"plugin:window|title", "main", Origin::Local, true},
      {"plugin:app|version", "main", Origin::Local, true},
      {"plugin:window|set_title", "main", Origin::Local, false},
      {"plugin:window|close", "main", Origin::Local, false},
      {"plugin:store|get", "main", Origin::Local, false},
      {"plugin:store|set", "main", Origin::Local, false},
      {"plugin:log|log", "other", Origin::Local, false},
      {"plugin:log|log", "Main", Origin::Local, false},
      {"plugin:log|log", "main", Origin::Remote, false},
      {"plugin:http|fetch", "main", Origin::Remote, false},
      {"proxy_request", "main", Origin::Local, false},
  };
  for (const auto& c : cases) {
    // The same label is passed for both label arguments of resolve.
    EXPECT_EQ(authority.resolve(c.command, c.window, c.window, c.origin) != nullptr, c.granted)
        << c.command << " from " << c.window;
  }
}

// Every granted name must resolve for "main" from a local origin, and it carries a scope exactly
// when it starts with "plugin:http|".
TEST(Capability, OnlyFetchCommandsCarryTheScope) {
  const auto authority = make_authority();
  for (const auto& name : authority.names()) {
    const auto* r = authority.resolve(name, "main", "main", Origin::Local);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->scope.has_value(), name.starts_with("plugin:http|")) << name;
  }
}

TEST(Capability, UrlScopeAllowsTheFourHostsOverHttpsOnAnyPath) {
  const auto authority = make_authority();
  const auto* fetch = authority.resolve("plugin:http|fetch", "main", "main", Origin::Local);
  ASSERT_NE(fetch, nullptr);
  ASSERT_TRUE(fetch->scope.has_value());
  const auto& scope = *fetch->scope;

  const std::string api(build_settings::host_auth_api);
  const std::string custom(build_settings::host_auth_custom_frontend);
  const std::string backend(build_settings::backend_url);
  // The dev setting must hold a "*." wildcard; find and replace assume it is there.
  std::string dev(build_settings::host_auth_dev_instances);  // "https://*.domain"
  // Replacing "*." with a concrete label gives one real subdomain to test.
  const std::string dev_host = dev.replace(dev.find("*."), 2, "happy-otter-12.");

  struct Case {
    std::string url;
    bool allowed;
  };
  const Case cases[] = {
      {api + "/v1/users?limit=1", true},
      {api + "/", true},
      {custom + "/v1/client?_is_native=1", true},
      {backend + "/posts", true},
      {dev_host + "/v1/environment", true},
      {"http://" + api.substr(8) + "/v1", false},
      {"http://" + custom.substr(8) + "/v1/client", false},
      {"https://evil.example/v1", false},
      {"https://" + api.substr(8) + ".evil.example/", false},
      {"https://" + dev.substr(dev.find("happy-otter-12.") + 15) + "/v1", false},  // the bare domain is no subdomain
      {"not a url", false},
  };
  for (const auto& c : cases) EXPECT_EQ(scope.allows(c.url), c.allowed) << c.url;
}

// Parsing lowercases the host. The wildcard needs at least one label before the domain and allows
// several. An explicit 443 matches the https default while 8443 does not, and "aexample.com" fails
// because the wildcard needs a dot boundary.
TEST(UrlPattern, WildcardAndPorts) {
  auto p = shell::UrlPattern::parse("https://*.Example.COM/**");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->host, "*.example.com");
  shell::CommandScope scope{{*p}, {}};
  EXPECT_TRUE(scope.allows("https://a.example.com/x"));
  EXPECT_TRUE(scope.allows("https://a.b.example.com:443/x"));
  EXPECT_FALSE(scope.allows("https://a.example.com:8443/x"));
  EXPECT_FALSE(scope.allows("https://example.com/x"));
  EXPECT_FALSE(scope.allows("https://aexample.com/x"));

  // With an explicit port, only that port matches; a URL with no port, which defaults to 443, is
  // refused.
  auto with_port = shell::UrlPattern::parse("https://127.0.0.1:4431/**");
  ASSERT_TRUE(with_port);
  shell::CommandScope port_scope{{*with_port}, {}};
  EXPECT_TRUE(port_scope.allows("https://127.0.0.1:4431/v1/client"));
  EXPECT_FALSE(port_scope.allows("https://127.0.0.1/v1/client"));
  EXPECT_FALSE(port_scope.allows("https://127.0.0.1:4432/v1/client"));
}

}  // namespace
}  // namespace quorivo::context
