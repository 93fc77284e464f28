// Reply decoding after the Encoding Standard: labels, charset parameters, BOMs, U+FFFD.
#include "net/decode.hpp"

#include <gtest/gtest.h>

#include <set>

#include "net/encoding_labels.hpp"

namespace quorivo::net {
namespace {

using namespace std::string_literals;

// Labels are trimmed and case-folded before lookup, and many labels name one encoding; the unknown
// ones include near misses such as an inner space or a trailing character.
TEST(EncodingForLabel, FollowsTheStandardsTable) {
  const std::pair<const char*, const char*> cases[] = {
      {"utf-8", "UTF-8"},
      {"  UTF8\t", "UTF-8"},
      {"unicode-1-1-utf-8", "UTF-8"},
      {"latin1", "windows-1252"},
      {"ISO-8859-1", "windows-1252"},
      {"us-ascii", "windows-1252"},
      {"iso-8859-15", "ISO-8859-15"},
      {"utf-16", "UTF-16LE"},
      {"unicodefffe", "UTF-16BE"},
      {"x-sjis", "Shift_JIS"},
      {"gb2312", "GBK"},
      {"iso-2022-kr", "replacement"},
      {"x-mac-ukrainian", "x-mac-cyrillic"},
      {"logical", "ISO-8859-8-I"},
      {"x-user-defined", "x-user-defined"},
  };
  // ASSERT stops at the first unknown label, so got is never dereferenced while empty.
  for (const auto& [label, encoding] : cases) {
    auto got = encoding_for_label(label);
    ASSERT_TRUE(got) << label;
    EXPECT_EQ(*got, encoding) << label;
  }
  for (const char* unknown : {"", "utf-7", "latin-1", "utf 8", "iso-8859-1x"}) {
    EXPECT_FALSE(encoding_for_label(unknown)) << unknown;
  }
}

// Checks the invariants encoding_for_label's binary search relies on: strictly increasing labels
// with no upper-case letter.
TEST(EncodingLabels, EveryLabelIsLowerCaseSortedAndDecodable) {
  auto labels = encoding_labels();
  std::set<std::string_view> encodings;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i > 0) {
      EXPECT_LT(labels[i - 1].label, labels[i].label);
    }
    for (char c : labels[i].label) {
      EXPECT_FALSE(c >= 'A' && c <= 'Z') << labels[i].label;
    }
    encodings.insert(labels[i].encoding);
  }
  EXPECT_EQ(encodings.size(), 40u);  // every encoding of the standard
  for (std::string_view e : encodings) {
    // Skipped because UTF-16 reads the five bytes as code units and replacement turns any input
    // into one U+FFFD.
    if (e == "replacement" || e.starts_with("UTF-16")) continue;
    // ASCII letters decode to themselves in every ASCII-compatible encoding.
    EXPECT_EQ(decode_with_encoding("Abc09", e), "Abc09") << e;
  }
}

// Parameter names ignore case, white space around '=' and values is trimmed, and quotes are
// removed. A charset inside another parameter's quoted value is not seen, and an essence that is
// not type/subtype gives nothing.
TEST(CharsetParameter, ReadsMimeParameters) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"text/plain; charset=iso-8859-1", "iso-8859-1"},
      {"text/plain;CHARSET=\"UTF-16\"", "UTF-16"},
      {"application/json; a=b; charset = koi8-r ; c=d", "koi8-r"},
      {"text/plain; x=\"a;charset=latin1\"; charset=utf-8", "utf-8"},
      {"text/plain", std::nullopt},
      {"charset=latin1", std::nullopt},
      {"text/; charset=latin1", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [ct, expected] : cases) EXPECT_EQ(charset_parameter(ct), expected) << ct;
}

// Each case goes from label to encoding to decoder. An unknown label or a malformed Content-Type
// falls back to UTF-8, so a lone high byte becomes U+FFFD. The known labels exercise the
// single-byte tables, ICU's multibyte converters, UTF-16 and the branches handled in the decoder
// itself.
TEST(DecodeBody, UsesTheCharsetElseUtf8) {
  const struct {
    std::string bytes;
    std::optional<std::string_view> content_type;
    std::string text;
  } cases[] = {
      {"caf\xE9", "text/plain; charset=iso-8859-1", "caf\xC3\xA9"},
      {"caf\xC3\xA9", "application/json", "caf\xC3\xA9"},
      {"caf\xC3\xA9", std::nullopt, "caf\xC3\xA9"},
      {"caf\xE9", "text/plain; charset=no-such-label", "caf\xEF\xBF\xBD"},
      {"caf\xE9", "not a mime type; charset=latin1", "caf\xEF\xBF\xBD"},
      {"\x80\x81", "text/plain; charset=windows-1252", "\xE2\x82\xAC\xC2\x81"},
      {"\xC1", "text/plain; charset=koi8-r", "\xD0\xB0"},
      {"\xAE\xBE", "text/plain; charset=koi8-u", "\xD1\x9E\xD0\x8E"},
      {"\xAA\xBA", "text/plain; charset=iso-8859-16", "\xC8\x98\xC8\x99"},
      {"\x82\xA0", "text/plain; charset=shift_jis", "\xE3\x81\x82"},
      {"\xC4\xE3", "text/plain; charset=gbk", "\xE4\xBD\xA0"},
      {"\xC7\xD1", "text/plain; charset=euc-kr", "\xED\x95\x9C"},
      {"\xA4\xA4", "text/plain; charset=big5", "\xE4\xB8\xAD"},
      {"\xA4\xA2", "text/plain; charset=euc-jp", "\xE3\x81\x82"},
      {"\x1B$B$\"\x1B(B", "text/plain; charset=iso-2022-jp", "\xE3\x81\x82"},
      {"\x41\x00\xE9\x00"s, "text/plain; charset=utf-16le", "A\xC3\xA9"},
      {"\x00\x41\xD8\x3D\xDE\x00"s, "text/plain; charset=utf-16be", "A\xF0\x9F\x98\x80"},
      {"anything", "text/plain; charset=iso-2022-kr", "\xEF\xBF\xBD"},
      {"", "text/plain; charset=iso-2022-kr", ""},
      {"a\x80\xFF", "text/plain; charset=x-user-defined", "a\xEF\x9E\x80\xEF\x9F\xBF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_body(c.bytes, c.content_type), c.text) << c.bytes << " as " << c.content_type.value_or("(none)");
  }
}

// The mark decides the encoding whatever the charset says; once the first mark is removed, a
// second one is ordinary UTF-16 text.
TEST(DecodeBody, ByteOrderMarkWinsAndIsRemoved) {
  const struct {
    std::string bytes;
    std::string_view content_type;
    std::string text;
  } cases[] = {
      {"\xEF\xBB\xBF\xC3\xA9", "text/plain; charset=iso-8859-1", "\xC3\xA9"},
      {"\xFF\xFE\xE9\x00"s, "text/plain; charset=utf-8", "\xC3\xA9"},
      {"\xFE\xFF\x00\xE9"s, "text/plain", "\xC3\xA9"},
      {"\xFE\xFF\xFE\xFF", "text/plain", "\xEF\xBB\xBF"},  // only the first mark is removed
      {"\xFF\xFE", "text/plain", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_body(c.bytes, c.content_type), c.text);
}

// A truncated sequence at the end yields one U+FFFD, while an encoded surrogate, an overlong form
// and a code point above U+10FFFF yield one per byte.
TEST(DecodeBody, MalformedBytesBecomeReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  const std::pair<std::string, std::string> utf8_cases[] = {
      {"\xF0\x9F\x98", fffd},                // truncated sequence: one
      {"\xED\xA0\x80", fffd + fffd + fffd},  // encoded surrogate: one per byte
      {"a\xC0\xAF"
       "b",
       "a" + fffd + fffd + "b"},  // overlong
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
      {"\xE2\x82\xAC\xFF", "\xE2\x82\xAC" + fffd},
  };
  // With no Content-Type each case is read as UTF-8 and, being invalid, goes through icu_decode.
  for (const auto& [bytes, text] : utf8_cases) EXPECT_EQ(decode_body(bytes, std::nullopt), text);
  // A lone surrogate in UTF-16.
  EXPECT_EQ(decode_body(std::string("\x00\xD8\x41\x00", 4), "text/plain; charset=utf-16le"), fffd + "A");
  // An odd trailing byte.
  EXPECT_EQ(decode_body(std::string("\x41\x00\x42", 3), "text/plain; charset=utf-16le"), "A" + fffd);
}

}  // namespace
}  // namespace quorivo::net
