/*
 * Checks the digest format against fixed expected values, and the inline-script scanner against a
 * table of pages, each with the script texts expected in document order.
 */
#include "shell/assets/digest.hpp"

#include <gtest/gtest.h>

namespace {

using quorivo::shell::assets::csp_sha256_source;
using quorivo::shell::assets::inline_scripts;

TEST(Digest, KnownScriptGivesTheOpensslDigest) {
  // printf 'alert(1);' | openssl dgst -sha256 -binary | base64
  EXPECT_EQ(csp_sha256_source("alert(1);"), "'sha256-5jFwrAK0UV47oFbVg/iCCBbxD8X1w+QvoOUepu4C2YA='");
  // The empty script: printf '' | openssl dgst -sha256 -binary | base64
  EXPECT_EQ(csp_sha256_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  // Any input gives 53 characters: 8 for the prefix, 44 base64 characters for the 32-byte digest,
  // and 1 for the closing quote.
  EXPECT_EQ(csp_sha256_source("x").size(), 53U);
}

TEST(Digest, InlineScriptsAreTheTextsOfScriptsWithoutSrc) {
  struct Case {
    const char* html;
    std::vector<std::string_view> scripts;
  };
  // The cases cover tag and attribute case, '>' inside quoted values, lookalike names (data-src,
  // <scripts), comments, a split closing-tag string inside code, an empty body and an unterminated
  // script.
  const Case cases[] = {
      {"<script>a()</script>", {"a()"}},
      {"<script src=\"/x.js\"></script><script>b()</script>", {"b()"}},
      {"<SCRIPT SRC=/x.js></SCRIPT><Script type=module>c()</sCrIpT >", {"c()"}},
      {"<script data-x=\"1>2\" data-y='>'>d()</script>", {"d()"}},
      {"<script data-src=\"y\">e()</script>", {"e()"}},  // data-src is not src
      {"<!-- <script>no()</script> --><script>\n f()\n</script>", {"\n f()\n"}},
      {"<script>var s = \"</scr\" + \"ipt\";</script>", {"var s = \"</scr\" + \"ipt\";"}},
      {"<scripts>no()</scripts><script></script>", {""}},
      {"<script>unterminated()", {}},
      {"<script type=\"module\" crossorigin src=\"/a.js\"></script>", {}},
  };
  for (const Case& c : cases) {
    // The HTML is streamed on failure so the broken case can be identified.
    EXPECT_EQ(inline_scripts(c.html), c.scripts) << c.html;
  }
}

}  // namespace
