// Reply decoding: WHATWG labels map to ICU converters; single-byte encodings go through a table
// built once from ICU and corrected where the web's tables differ from ICU's.
#include "net/decode.hpp"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <mutex>

#include "net/encoding_labels.hpp"
#include "text/ascii.hpp"
#include "text/http_token.hpp"
#include "text/utf8.hpp"

namespace quorivo::net {

using text::append_utf8;
using text::is_token;
using text::is_valid_utf8;

namespace {

bool is_ascii_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Returns a view into s with the white space of is_ascii_ws cut from both ends; input that is all
// white space gives an empty view.
std::string_view trim_ws(std::string_view s) {
  while (!s.empty() && is_ascii_ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_ascii_ws(s.back())) s.remove_suffix(1);
  return s;
}

// Every malformed or unmapped sequence becomes one U+FFFD (ICU would write U+001A for some
// single-byte tables).
void substitute_fffd(const void*, UConverterToUnicodeArgs* args, const char*, int32_t, UConverterCallbackReason reason,
                     UErrorCode* err) {
  // ICU also calls back for reset, close and clone, which rank above UCNV_IRREGULAR; those must
  // write nothing.
  if (reason > UCNV_IRREGULAR) return;  // reset, close, clone
  static const UChar kFffd = 0xFFFD;
  *err = U_ZERO_ERROR;
  // Clearing err marks the error handled, so conversion goes on after the one substituted unit.
  ucnv_cbToUWriteUChars(args, &kFffd, 1, 0, err);
}

// Converts through UTF-16 with the named ICU converter, then re-encodes as UTF-8; a converter that
// fails to open yields an empty string.
std::string icu_decode(std::string_view bytes, const char* converter) {
  UErrorCode err = U_ZERO_ERROR;
  std::unique_ptr<UConverter, decltype(&ucnv_close)> cnv(ucnv_open(converter, &err), ucnv_close);
  if (U_FAILURE(err) || !cnv) return std::string();
  err = U_ZERO_ERROR;
  // This callback is what turns malformed input into U+FFFD instead of ending the conversion.
  ucnv_setToUCallBack(cnv.get(), substitute_fffd, nullptr, nullptr, nullptr, &err);
  std::u16string units;
  // Generous first guess; ICU asks for more when it needs it.
  units.resize(bytes.size() + 16);
  const char* src = bytes.data();
  const char* src_end = bytes.data() + bytes.size();
  std::size_t written = 0;
  // On overflow ICU has already advanced src and dst, so the buffer doubles and the next pass
  // resumes at written; any other status ends the loop.
  for (;;) {
    err = U_ZERO_ERROR;
    // Recomputed on each pass because resize may move the storage.
    UChar* dst = reinterpret_cast<UChar*>(units.data()) + written;
    UChar* dst_end = reinterpret_cast<UChar*>(units.data()) + units.size();
    // flush is true since the whole input is present, so a truncated sequence at the end is
    // replaced rather than held back.
    ucnv_toUnicode(cnv.get(), &dst, dst_end, &src, src_end, nullptr, true, &err);
    written = static_cast<std::size_t>(dst - reinterpret_cast<UChar*>(units.data()));
    if (err == U_BUFFER_OVERFLOW_ERROR) {
      units.resize(units.size() * 2);
      continue;
    }
    break;
  }
  units.resize(written);
  std::string out;
  out.reserve(units.size() * 3 / 2 + 8);
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t u = units[i];
    // A high surrogate followed by a low one combine: 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      u = 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      u = 0xFFFD;
    }
    append_utf8(out, u);
  }
  return out;
}

// The upper half of ISO-8859-16, which ICU's data does not carry.
constexpr std::array<char16_t, 128> kIso8859_16 = {
    0x0080, 0x0081, 0x0082, 0x0083, 0x0084, 0x0085, 0x0086, 0x0087, 0x0088, 0x0089, 0x008A, 0x008B, 0x008C,
    0x008D, 0x008E, 0x008F, 0x0090, 0x0091, 0x0092, 0x0093, 0x0094, 0x0095, 0x0096, 0x0097, 0x0098, 0x0099,
    0x009A, 0x009B, 0x009C, 0x009D, 0x009E, 0x009F, 0x00A0, 0x0104, 0x0105, 0x0141, 0x20AC, 0x201E, 0x0160,
    0x00A7, 0x0161, 0x00A9, 0x0218, 0x00AB, 0x0179, 0x00AD, 0x017A, 0x017B, 0x00B0, 0x00B1, 0x010C, 0x0142,
    0x017D, 0x201D, 0x00B6, 0x00B7, 0x017E, 0x010D, 0x0219, 0x00BB, 0x0152, 0x0153, 0x0178, 0x017C, 0x00C0,
    0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0106, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD,
    0x00CE, 0x00CF, 0x0110, 0x0143, 0x00D2, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x015A, 0x0170, 0x00D9, 0x00DA,
    0x00DB, 0x00DC, 0x0118, 0x021A, 0x00DF, 0x00E0, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x0107, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x0111, 0x0144, 0x00F2, 0x00F3, 0x00F4,
    0x0151, 0x00F6, 0x015B, 0x0171, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0119, 0x021B, 0x00FF};

using HighHalf = std::array<char16_t, 128>;  // U+FFFD marks a byte the encoding does not map

// The upper half of a single-byte encoding, read from ICU one byte at a time.
HighHalf build_high_half(std::string_view encoding, const char* converter) {
  // Entry i holds byte 0x80 + i, so entry 0 is byte 0x80 and entry 127 is byte 0xFF.
  HighHalf table{};
  // The ISO-8859-16 row has a null converter, so its table comes from the constant without ICU.
  if (encoding == "ISO-8859-16") return kIso8859_16;
  for (int b = 0x80; b <= 0xFF; ++b) {
    UErrorCode err = U_ZERO_ERROR;
    // A fresh converter for each byte keeps any state from one byte out of the next.
    std::unique_ptr<UConverter, decltype(&ucnv_close)> cnv(ucnv_open(converter, &err), ucnv_close);
    char16_t mapped = 0xFFFD;
    if (cnv && U_SUCCESS(err)) {
      err = U_ZERO_ERROR;
      // With STOP an unmapped byte fails the call, so mapped keeps U+FFFD rather than ICU's own
      // substitute; only a single-unit result is taken.
      ucnv_setToUCallBack(cnv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
      char byte = static_cast<char>(b);
      UChar out[4];
      err = U_ZERO_ERROR;
      int32_t n = ucnv_toUChars(cnv.get(), out, 4, &byte, 1, &err);
      if (U_SUCCESS(err) && n == 1) mapped = out[0];
    }
    // The web's windows-* tables give the bytes Windows leaves undefined in 0x80-0x9F the C1
    // control of the same number.
    if (mapped == 0xFFFD && b < 0xA0 && encoding.starts_with("windows-")) {
      mapped = static_cast<char16_t>(b);
    }
    table[b - 0x80] = mapped;
  }
  if (encoding == "KOI8-U") {
    // The web's KOI8-U carries the two Belarusian letters of KOI8-RU.
    table[0xAE - 0x80] = 0x045E;
    table[0xBE - 0x80] = 0x040E;
  }
  return table;
}

// single_byte sends decoding through a cached high-half table; the other rows go to ICU or to a
// branch in decode_with_encoding.
struct EncodingInfo {
  std::string_view name;
  const char* converter;  // ICU converter name; null for those done here
  bool single_byte;
};

// find_encoding compares names exactly, so a name the label table yields but this array lacks is
// decoded as UTF-8.
constexpr std::array<EncodingInfo, 40> kEncodings{{
    {"UTF-8", "UTF-8", false},
    {"IBM866", "IBM866", true},
    {"ISO-8859-2", "ISO-8859-2", true},
    {"ISO-8859-3", "ISO-8859-3", true},
    {"ISO-8859-4", "ISO-8859-4", true},
    {"ISO-8859-5", "ISO-8859-5", true},
    {"ISO-8859-6", "ISO-8859-6", true},
    {"ISO-8859-7", "ISO-8859-7", true},
    {"ISO-8859-8", "ISO-8859-8", true},
    {"ISO-8859-8-I", "ISO-8859-8", true},
    {"ISO-8859-10", "ISO-8859-10", true},
    {"ISO-8859-13", "ISO-8859-13", true},
    {"ISO-8859-14", "ISO-8859-14", true},
    {"ISO-8859-15", "ISO-8859-15", true},
    {"ISO-8859-16", nullptr, true},
    {"KOI8-R", "KOI8-R", true},
    {"KOI8-U", "KOI8-U", true},
    {"macintosh", "macintosh", true},
    {"windows-874", "windows-874", true},
    {"windows-1250", "windows-1250", true},
    {"windows-1251", "windows-1251", true},
    {"windows-1252", "windows-1252", true},
    {"windows-1253", "windows-1253", true},
    {"windows-1254", "windows-1254", true},
    {"windows-1255", "windows-1255", true},
    {"windows-1256", "windows-1256", true},
    {"windows-1257", "windows-1257", true},
    {"windows-1258", "windows-1258", true},
    {"x-mac-cyrillic", "x-mac-cyrillic", true},
    {"GBK", "gb18030", false},
    {"gb18030", "gb18030", false},
    {"Big5", "Big5-HKSCS", false},
    {"EUC-JP", "EUC-JP", false},
    {"ISO-2022-JP", "ISO-2022-JP", false},
    {"Shift_JIS", "windows-31j", false},
    {"EUC-KR", "windows-949", false},
    {"replacement", nullptr, false},
    {"UTF-16BE", "UTF-16BE", false},
    {"UTF-16LE", "UTF-16LE", false},
    {"x-user-defined", nullptr, false},
}};

const EncodingInfo* find_encoding(std::string_view name) {
  for (const auto& e : kEncodings) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

// Builds each table on first use and keeps it for the life of the process; the mutex makes
// concurrent first uses build it once.
const HighHalf& high_half(const EncodingInfo& info) {
  static std::mutex mutex;
  // Keys view kEncodings' static names, so they stay valid, and a returned reference outlives the
  // lock because map nodes never move.
  static std::map<std::string_view, HighHalf> tables;
  std::lock_guard lock(mutex);
  auto it = tables.find(info.name);
  if (it == tables.end()) {
    it = tables.emplace(info.name, build_high_half(info.name, info.converter)).first;
  }
  return it->second;
}

// ASCII bytes are copied; a high byte is looked up and written as 2 or 3 UTF-8 bytes, U+FFFD
// included.
std::string decode_single_byte(std::string_view bytes, const EncodingInfo& info) {
  const HighHalf& table = high_half(info);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out.push_back(c);
    } else {
      append_utf8(out, table[b - 0x80]);
    }
  }
  return out;
}

}  // namespace

// For "  UTF8\t" the key is "utf8"; the binary search needs the table sorted and in lower case.
std::optional<std::string_view> encoding_for_label(std::string_view label) {
  label = trim_ws(label);
  const std::string key = text::ascii_lower(label);
  auto labels = encoding_labels();
  auto it = std::lower_bound(labels.begin(), labels.end(), key,
                             [](const EncodingLabel& l, const std::string& k) { return l.label < k; });
  // lower_bound gives the first label not less than key; only an exact match counts.
  if (it == labels.end() || it->label != key) return std::nullopt;
  return it->encoding;
}

// Returns the value of the first parameter named charset; a segment with no '=' before its ';' is
// skipped.
std::optional<std::string> charset_parameter(std::string_view content_type) {
  std::string_view rest = trim_ws(content_type);
  auto semi = rest.find(';');
  std::string_view essence = trim_ws(rest.substr(0, semi));
  auto slash = essence.find('/');
  // The essence must be token/token, with white space around the subtype allowed; "text/" fails
  // because its empty subtype is not a token.
  if (slash == std::string_view::npos || !is_token(essence.substr(0, slash)) ||
      !is_token(trim_ws(essence.substr(slash + 1)))) {
    return std::nullopt;
  }
  if (semi == std::string_view::npos) return std::nullopt;
  rest.remove_prefix(semi + 1);
  while (!rest.empty()) {
    rest = trim_ws(rest);
    auto eq = rest.find_first_of("=;");
    if (eq == std::string_view::npos) return std::nullopt;
    if (rest[eq] == ';') {
      rest.remove_prefix(eq + 1);
      continue;
    }
    const std::string name = text::ascii_lower(trim_ws(rest.substr(0, eq)));
    rest.remove_prefix(eq + 1);
    std::string value;
    // Within quotes a backslash takes the next byte literally and ';' does not end the value; an
    // unclosed quote takes the rest of the input.
    if (!rest.empty() && rest.front() == '"') {
      std::size_t i = 1;
      for (; i < rest.size() && rest[i] != '"'; ++i) {
        if (rest[i] == '\\' && i + 1 < rest.size()) ++i;
        value.push_back(rest[i]);
      }
      rest.remove_prefix(std::min(rest.size(), i + 1));
      // Text between the closing quote and the next ';' is dropped.
      auto next = rest.find(';');
      rest.remove_prefix(next == std::string_view::npos ? rest.size() : next + 1);
    } else {
      auto next = rest.find(';');
      // An unquoted value runs to the next ';' and is trimmed, so "charset = koi8-r ;" gives
      // "koi8-r".
      value = std::string(trim_ws(rest.substr(0, next)));
      rest.remove_prefix(next == std::string_view::npos ? rest.size() : next + 1);
    }
    if (name == "charset") return value;
  }
  return std::nullopt;
}

// The mark is checked before the label, so a UTF-16 mark overrides even a UTF-8 charset; only the
// first mark is removed.
std::string decode_with_encoding(std::string_view bytes, std::string_view encoding) {
  // A byte-order mark wins over the label.
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    encoding = "UTF-8";
    bytes.remove_prefix(3);
  } else if (bytes.starts_with("\xFE\xFF")) {
    encoding = "UTF-16BE";
    bytes.remove_prefix(2);
  } else if (bytes.starts_with("\xFF\xFE")) {
    encoding = "UTF-16LE";
    bytes.remove_prefix(2);
  }
  const EncodingInfo* info = find_encoding(encoding);
  // A name missing from kEncodings is read as UTF-8.
  if (!info) info = find_encoding("UTF-8");
  // Valid UTF-8 is returned as it is; invalid input goes through ICU's UTF-8 converter, so bad
  // sequences become U+FFFD.
  if (info->name == "UTF-8" && is_valid_utf8(bytes)) return std::string(bytes);
  // Non-empty input becomes one U+FFFD whatever its length.
  if (info->name == "replacement") return bytes.empty() ? std::string() : std::string("\uFFFD");
  if (info->name == "x-user-defined") {
    std::string out;
    for (char c : bytes) {
      auto b = static_cast<unsigned char>(c);
      // High bytes map to 0xF780 + b - 0x80: 0x80 gives U+F780 and 0xFF gives U+F7FF.
      append_utf8(out, b < 0x80 ? char32_t(b) : char32_t(0xF780 + b - 0x80));
    }
    return out;
  }
  if (info->single_byte) return decode_single_byte(bytes, *info);
  return icu_decode(bytes, info->converter);
}

// Each step that fails (no header, no charset, an unknown label) falls through to UTF-8.
std::string_view body_encoding(std::optional<std::string_view> content_type) {
  if (content_type) {
    if (auto charset = charset_parameter(*content_type)) {
      if (auto known = encoding_for_label(*charset)) return *known;
    }
  }
  return "UTF-8";
}

bool decodes_without_shrinking(std::string_view encoding) {
  const EncodingInfo* info = find_encoding(encoding);
  return info && (info->single_byte || info->name == "UTF-8" || info->name == "x-user-defined");
}

std::string decode_body(std::string_view bytes, std::optional<std::string_view> content_type) {
  return decode_with_encoding(bytes, body_encoding(content_type));
}

}  // namespace quorivo::net
