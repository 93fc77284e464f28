/*
 * Pins down the edge cases of the text helpers: case changes that leave bytes from 0x80 up alone,
 * escapes decoded only when whole, the token and header-value character sets, base64 round trips
 * and malformed input, and UTF-8 replacement counts.
 */
#include <gtest/gtest.h>

#include "text/ascii.hpp"
#include "text/base64.hpp"
#include "text/http_token.hpp"
#include "text/percent.hpp"
#include "text/utf8.hpp"

namespace quorivo::text {
namespace {

TEST(Ascii, ChangesOnlyAsciiLetters) {
  EXPECT_EQ(ascii_lower("Content-TYPE \xC3\x89 \xC4\xB0"), "content-type \xC3\x89 \xC4\xB0");
  EXPECT_EQ(ascii_upper("patch \xC3\xA9"), "PATCH \xC3\xA9");
  EXPECT_TRUE(iequals("X-Forwarded-For", "x-forwarded-for"));
  EXPECT_FALSE(iequals("host", "hos"));
  EXPECT_FALSE(iequals("\xC3\x89", "\xC3\xA9"));
  EXPECT_TRUE(istarts_with("Proxy-Authorization", "proxy-"));
  EXPECT_FALSE(istarts_with("Prox", "proxy-"));
}

TEST(Percent, DecodesOnlyWholeEscapes) {
  EXPECT_EQ(percent_decode("a%40b%2fc%2F"), "a@b/c/");
  EXPECT_EQ(percent_decode("%00"), std::string(1, '\0'));
  EXPECT_EQ(percent_decode("100%"), "100%");
  EXPECT_EQ(percent_decode("%4"), "%4");
  EXPECT_EQ(percent_decode("%zz%41"), "%zzA");
  EXPECT_EQ(percent_decode("%2541"), "%41");  // decoded once, not twice
  EXPECT_EQ(hex_value('f'), 15);
  EXPECT_EQ(hex_value('G'), -1);
}

TEST(HttpToken, TokensAndHeaderValues) {
  EXPECT_TRUE(is_token("X-Ok_1!#$%&'*+.^`|~"));
  for (std::string_view bad : {"", "a b", "a:b", "a\r\nb", "(a)", "a\"", "\xC3\xA9"}) {
    EXPECT_FALSE(is_token(bad)) << bad;
  }
  EXPECT_TRUE(is_header_value("a\tb \xC3\xA9 ~"));
  EXPECT_TRUE(is_header_value(""));
  for (char c : {'\0', '\x08', '\n', '\r', '\x1F', '\x7F'}) {
    EXPECT_FALSE(is_header_value(std::string("x") + c + "y")) << int(c);
  }
}

TEST(Base64, RoundTripsEveryLengthAndRefusesMalformedText) {
  std::string bytes;
  // Lengths 0 to 19 cover every remainder modulo 3, so both padding forms and no padding are all
  // exercised. The check runs before each push, so the empty string is included.
  for (int i = 0; i < 20; ++i) {
    auto back = base64_decode(base64_encode(bytes));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, bytes);
    // The value wraps modulo 256 when cast, so bytes both below and above 0x80 appear: 200, 237,
    // then 18.
    bytes.push_back(static_cast<char>(i * 37 + 200));
  }
  EXPECT_EQ(base64_encode("Ma"), "TWE=");
  EXPECT_EQ(base64_encode("user:p\xC3\xA4ss"), "dXNlcjpww6Rzcw==");
  EXPECT_EQ(base64_decode("TWE"), "Ma");
  // '-' and '_' are not in the table. "TWE=\n" and "=" fail on length, since each leaves remainder
  // 1.
  for (std::string_view bad : {"T", "TW=E", "TWE=\n", "TW-_", "=", "TWFu="}) {
    EXPECT_FALSE(base64_decode(bad)) << bad;
  }
}

TEST(Base64, DecodesEveryRemainderLength) {
  EXPECT_EQ(base64_decode("").value(), "");
  EXPECT_EQ(base64_decode("YQ").value(), "a");
  EXPECT_EQ(base64_decode("YQ==").value(), "a");
  EXPECT_EQ(base64_decode("YWI").value(), "ab");
  EXPECT_EQ(base64_decode("YWI=").value(), "ab");
  EXPECT_EQ(base64_decode("YWJj").value(), "abc");
  EXPECT_EQ(base64_decode("+/8=").value(), "\xfb\xff");
  EXPECT_FALSE(base64_decode("Y"));
  // Stripping "==" leaves "Y=", and that '=' has no table value.
  EXPECT_FALSE(base64_decode("Y==="));
  EXPECT_FALSE(base64_decode("YQ=a"));
}

TEST(Utf8, EachMaximalInvalidSubpartIsOneReplacement) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in;
    std::string lossy;
  };
  // For the F4 lead, only 80-8F may follow, so the 90 ends the first replacement and each later
  // continuation byte becomes its own.
  const std::vector<Case> cases = {
      {"plain \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "plain \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"\x80x", r + "x"},
      {"\xF4\x90\x80\x80", r + r + r + r},  // past U+10FFFF
      {"\xE2\x82", r},                      // cut short: one replacement
      {"\xE2\x82x", r + "x"},
      {"\xED\xA0\x80", r + r + r},  // a surrogate
      {"\xC0\xAF", r + r},          // overlong
      {r, r},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_lossy(c.in), c.lossy) << c.in;
    // Each invalid subpart decodes to U+FFFD, which encodes back to the three bytes that lossy
    // inserts, so both paths agree.
    EXPECT_EQ(utf8_encode(utf8_decode(c.in)), c.lossy) << c.in;
    // A literal U+FFFD counts as valid, as the last case shows.
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.lossy) << c.in;
  }
  EXPECT_EQ(utf8_decode("\xC3\xA9\xF0\x9F\x98\x80"), std::u32string(U"\u00e9\U0001F600"));
}

}  // namespace
}  // namespace quorivo::text
