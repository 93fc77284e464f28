/*
 * Tests the policy code through its public functions. It checks the exact text of the built
 * policy, the configured policy's directive order and backend origin, and how parse and to_string
 * normalise text. It also covers where apply_content_security_policy puts nonces and digests, and
 * the shape and freshness of random_nonce.
 */
#include "shell/assets/csp.hpp"

#include <gtest/gtest.h>

#include <set>

#include "build_settings.hpp"

namespace {

using namespace quorivo::shell::assets;

// Calls to the returned source yield n1, n2, and so on in call order. The counter lives inside the
// lambda, so each call to counting_nonces starts again at n1.
NonceSource counting_nonces() {
  return [n = 0]() mutable { return "n" + std::to_string(++n); };
}

TEST(Csp, PolicyHasTheSevenDirectivesInOrderWithEachHostWhereItBelongs) {
  const CspHosts hosts{.auth_script = "https://script.example",
                       .auth_custom_frontend = "https://fapi.example",
                       .bot_challenge = "https://bots.example",
                       .auth_api = "https://api.example",
                       .auth_dev_instances = "https://*.dev.example",
                       .auth_images = "https://img.example",
                       .font_styles = "https://styles.example",
                       .font_files = "https://fonts.example",
                       .backend = "https://backend.example"};
  // The expected string fixes both the directive order and the position of every host within its
  // directive. A host shared by several directives, such as the custom front end, must appear in
  // each.
  EXPECT_EQ(build_content_security_policy(hosts),
            "default-src 'self'; "
            "script-src 'self' 'wasm-unsafe-eval' https://script.example https://fapi.example "
            "https://bots.example; "
            "style-src 'self' https://styles.example; "
            "font-src 'self' https://fonts.example; "
            "connect-src 'self' ipc: http://ipc.localhost https://api.example "
            "https://*.dev.example https://fapi.example https://backend.example; "
            "img-src 'self' https://img.example https://fapi.example data:; "
            "worker-src 'self' blob:;");
}

TEST(Csp, ConfiguredPolicyUsesTheBuildSettingsAndTheBackendOrigin) {
  const auto policy = ContentSecurityPolicy::parse(configured_content_security_policy());
  std::vector<std::string> names;
  for (const auto& d : policy.directives()) names.push_back(d.name);
  EXPECT_EQ(names, (std::vector<std::string>{"default-src", "script-src", "style-src", "font-src", "connect-src",
                                             "img-src", "worker-src"}));
  const auto& connect = policy.find("connect-src")->sources;
  EXPECT_EQ(connect.back(), configured_csp_hosts().backend);
  // The origin must be a prefix of the configured URL, so scheme, host and any port are carried
  // over unchanged.
  EXPECT_TRUE(std::string(quorivo::build_settings::backend_url).starts_with(connect.back()));
  EXPECT_EQ(connect.back().find('/', 8), std::string::npos);  // an origin, no path
  EXPECT_EQ(policy.find("font-src")->sources.back(), quorivo::build_settings::host_font_files);
}

TEST(Csp, ParseAndWriteNormaliseSpacingAndDropEmptyDirectives) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"default-src 'self'", "default-src 'self';"},
      {"  default-src\t 'self' ;; script-src a  b ; ", "default-src 'self'; script-src a b;"},
      {"upgrade-insecure-requests; img-src data:", "upgrade-insecure-requests; img-src data:;"},
      {"", ""},
      {" ; ; ", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ContentSecurityPolicy::parse(c.in).to_string(), c.out) << c.in;
  }
}

TEST(Csp, DigestsGoToScriptSrcGlobalFirstAndNothingElseChanges) {
  const std::string policy =
      "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; "
      "style-src 'self'; worker-src 'self' blob:;";
  const std::vector<std::string> digests = {"'sha256-global'", "'sha256-page'"};
  // The page has no placeholders, so the html comes back unchanged and only the digests are added.
  const PolicedPage page = apply_content_security_policy("<p>hi</p>", policy, digests, {}, counting_nonces());
  EXPECT_EQ(page.html, "<p>hi</p>");
  EXPECT_EQ(page.policy,
            "default-src 'self'; script-src 'self' 'wasm-unsafe-eval' 'sha256-global' "
            "'sha256-page'; style-src 'self'; worker-src 'self' blob:;");
}

TEST(Csp, EachPlaceholderGetsItsOwnNonceAdmittedBeforeTheDigests) {
  const std::string html =
      "<script nonce=\"{{QUORIVO_SCRIPT_NONCE}}\">a()</script>"
      "<style nonce=\"{{QUORIVO_STYLE_NONCE}}\">p{}</style>"
      "<script nonce=\"{{QUORIVO_SCRIPT_NONCE}}\">b()</script>";
  const std::vector<std::string> script_digests = {"'sha256-s'"};
  const std::vector<std::string> style_digests = {"'sha256-t'"};
  const PolicedPage page = apply_content_security_policy(html, "script-src 'self'; style-src 'self';", script_digests,
                                                         style_digests, counting_nonces());
  // The style placeholder comes second in the page but gets n3, because all script placeholders
  // are filled first.
  EXPECT_EQ(page.html,
            "<script nonce=\"n1\">a()</script><style nonce=\"n3\">p{}</style>"
            "<script nonce=\"n2\">b()</script>");
  EXPECT_EQ(page.policy,
            "script-src 'self' 'nonce-n1' 'nonce-n2' 'sha256-s'; "
            "style-src 'self' 'nonce-n3' 'sha256-t';");
}

TEST(Csp, MissingDirectiveIsCreatedOnlyWhenSomethingMustBeAdded) {
  const std::vector<std::string> digests = {"'sha256-x'"};
  // The page is empty, so script-src is created only because a digest has to go in.
  EXPECT_EQ(apply_content_security_policy("", "default-src 'self'", digests, {}, counting_nonces()).policy,
            "default-src 'self'; script-src 'sha256-x';");
  EXPECT_EQ(
      apply_content_security_policy("{{QUORIVO_STYLE_NONCE}}", "default-src 'self'", {}, {}, counting_nonces()).policy,
      "default-src 'self'; style-src 'nonce-n1';");
  // With nothing to add, no directive is created and the input only gains its closing ";".
  EXPECT_EQ(apply_content_security_policy("", "default-src 'self'", {}, {}, counting_nonces()).policy,
            "default-src 'self';");
  // Directive names match without case; the first of a repeated directive takes the sources.
  EXPECT_EQ(apply_content_security_policy("", "SCRIPT-SRC a; script-src b", digests, {}, counting_nonces()).policy,
            "SCRIPT-SRC a 'sha256-x'; script-src b;");
}

TEST(Csp, RandomNoncesAreFreshBase64Of16Bytes) {
  std::set<std::string> seen;
  // The test requires 100 draws with no repeat. 16 bytes encode to 22 base64 characters plus "=="
  // padding, 24 in all.
  for (int i = 0; i < 100; ++i) {
    const std::string nonce = random_nonce();
    EXPECT_EQ(nonce.size(), 24U);
    EXPECT_TRUE(nonce.ends_with("=="));
    EXPECT_EQ(nonce.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    seen.insert(nonce);
  }
  EXPECT_EQ(seen.size(), 100U);
}

}  // namespace
