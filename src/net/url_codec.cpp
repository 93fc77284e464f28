// Percent-encoding for the URL parser.
#include "net/url_detail.hpp"
#include "text/utf8.hpp"

namespace quorivo::net::detail {

bool in_encode_set(char32_t cp, EncodeSet set) {
  // Code points outside printable ASCII belong to every set, so controls and non-ASCII are always
  // encoded; each list adds printable ones.
  if (cp < 0x20 || cp > 0x7E) return true;
  const auto in = [cp](std::u32string_view chars) { return chars.find(cp) != std::u32string_view::npos; };
  switch (set) {
    case EncodeSet::C0Control:
      return false;
    case EncodeSet::Fragment:
      return in(U" \"<>`");
    case EncodeSet::Query:
      return in(U" \"#<>");
    case EncodeSet::SpecialQuery:
      return in(U" \"#<>'");
    case EncodeSet::Path:
      return in(U" \"#<>?^`{}");
    case EncodeSet::Userinfo:
      return in(U" \"#<>?^`{}/:;=@[\\]|");
  }
  return true;
}

// Example: U+00E9 gives "%C3%A9", one uppercase triplet per UTF-8 byte; a code point outside the
// set is pushed as its single ASCII byte.
void percent_encode_append(std::string& out, char32_t cp, EncodeSet set) {
  if (!in_encode_set(cp, set)) {
    out.push_back(static_cast<char>(cp));
    return;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string bytes;
  append_utf8(bytes, cp);
  for (unsigned char b : bytes) {
    out.push_back('%');
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0x0F]);
  }
}

bool is_forbidden_host_code_point(char32_t cp) {
  switch (cp) {
    case 0x00:
    case 0x09:
    case 0x0A:
    case 0x0D:
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// Domains also reject C0 controls, '%' and DEL on top of the host list.
bool is_forbidden_domain_code_point(char32_t cp) {
  return is_forbidden_host_code_point(cp) || cp <= 0x1F || cp == '%' || cp == 0x7F;
}

}  // namespace quorivo::net::detail
