/*
 * A table-driven check of `decode_publishable_key`: each case gives a key and either the host it
 * should yield or the failure text it should produce.
 */
#include "shell/plugins/auth/publishable_key.hpp"

#include <gtest/gtest.h>

namespace quorivo::shell::auth {
namespace {

TEST(PublishableKey, ReadsTheFrontendApiHostOrFailsWithTheServiceTexts) {
  // The expected failure texts are taken from the header's constants, so the cases follow any
  // change to them.
  const std::string invalid(key_not_valid_text);
  const std::string undecodable(decode_failed_text);
  struct Case {
    const char* key;
    std::string expected;  // the host, or the failure text
    bool ok;
  };
  // The prefix is matched exactly, with no trimming and no case folding, and a bad prefix fails
  // before any decoding. After a good prefix, input that is not strict standard base64 fails with
  // the decode text, as does decoded text that is not UTF-8 or lacks a dot or a single final "$".
  // The base64 is accepted both with and without padding.
  const Case cases[] = {
      {"pk_test_MTI3LjAuMC4xOjQ0MzEk", "127.0.0.1:4431", true},  // "127.0.0.1:4431$"
      {"pk_live_Y2xlcmsudmVza2EtY2VudHJlLnF1b3Jpdm8uYXBwJA", "clerk.veska-centre.quorivo.app", true},    // unpadded
      {"pk_live_Y2xlcmsudmVza2EtY2VudHJlLnF1b3Jpdm8uYXBwJA==", "clerk.veska-centre.quorivo.app", true},  // padded
      {"pk_test_ZXhhbXBsZS5jb20k", "example.com", true},
      {"pk_test_w6kuZXhhbXBsZSQ", "\xc3\xa9.example", true},  // UTF-8 "é.example$"
      {"", invalid, false},
      {"pk_test", invalid, false},
      {"pk_prod_MTI3LjAuMC4xOjQ0MzEk", invalid, false},
      {"sk_test_MTI3LjAuMC4xOjQ0MzEk", invalid, false},
      {" pk_test_MTI3LjAuMC4xOjQ0MzEk", invalid, false},  // untrimmed value from the environment
      {"PK_TEST_MTI3LjAuMC4xOjQ0MzEk", invalid, false},
      {"pk_test_", undecodable, false},                        // decodes to nothing
      {"pk_test_MTI3LjAuMC4xOjQ0MzEk!", undecodable, false},   // not base64
      {"pk_test_MTI3LjAuMC4xOjQ0MzE", undecodable, false},     // "127.0.0.1:4431": no "$"
      {"pk_test_MTI3LjAuMC4xOjQ0MzEkJA", undecodable, false},  // "127.0.0.1:4431$$"
      {"pk_test_YSQuYiQ", undecodable, false},                 // "a$.b$": a "$" inside
      {"pk_test_bm9kb3Qk", undecodable, false},                // "nodot$"
      {"pk_test_JA", undecodable, false},                      // "$" alone
      {"pk_test_Zi5n/yQ", undecodable, false},                 // "f.g\xff$": not UTF-8
      {"pk_test_ZXhhbXBsZS5jb20k=", undecodable, false},       // padding where none belongs
      {"pk_test_ZXhhbXBsZS5jb20kQ", undecodable, false},       // impossible length
      {"pk_test_ZXhhbXBsZS5jb20_", undecodable, false},        // base64url alphabet
      {"pk_test_ZXhh bXBsZS5jb20k", undecodable, false},
  };
  for (const auto& c : cases) {
    const auto got = decode_publishable_key(c.key);
    // The ASSERT stops at the first wrong outcome, so `*got` is only read when it holds a value.
    ASSERT_EQ(got.has_value(), c.ok) << "key: " << c.key;
    EXPECT_EQ(c.ok ? *got : got.error(), c.expected) << "key: " << c.key;
  }
}

}  // namespace
}  // namespace quorivo::shell::auth
