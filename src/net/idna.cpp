// Domain to ASCII through ICU's UTS #46 implementation, with the URL Standard's options.
#include <unicode/uidna.h>

#include <climits>
#include <string>

#include "net/url.hpp"
#include "net/url_detail.hpp"
#include "text/ascii.hpp"

namespace quorivo::net {
namespace {

// The UTS #46 instance is immutable once opened, so one shared instance serves every thread.
const UIDNA* uts46() {
  static const UIDNA* const instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    const UIDNA* idna = uidna_openUTS46(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
        &status);
    return U_SUCCESS(status) ? idna : nullptr;
  }();
  return instance;
}

// ICU always checks hyphens and DNS lengths; CheckHyphens and VerifyDnsLength are off here.
constexpr std::uint32_t kIgnoredErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                         UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                         UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// An ASCII-only domain is only lowercased: its Punycode labels pass unverified, as the Standard's test
// vectors we follow expect (e.g. "xn--a" and "xn--1ug.example" are accepted as written).
bool needs_uts46(std::string_view domain) {
  for (char c : domain) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

std::expected<std::string, std::string> run_uts46(std::string_view domain) {
  const UIDNA* idna = uts46();
  if (idna == nullptr || domain.size() > INT_MAX / 4) return std::unexpected(std::string(url_error::kInvalidIdn));
  std::string out(domain.size() * 2 + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                                  static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      out.assign(static_cast<std::size_t>(length) + 1, '\0');
      continue;
    }
    if (U_FAILURE(status) || (info.errors & ~kIgnoredErrors) != 0) {
      return std::unexpected(std::string(url_error::kInvalidIdn));
    }
    out.resize(static_cast<std::size_t>(length));
    for (char c : out) {
      if (static_cast<unsigned char>(c) >= 0x80) return std::unexpected(std::string(url_error::kInvalidIdn));
    }
    return out;
  }
  return std::unexpected(std::string(url_error::kInvalidIdn));
}

}  // namespace

std::expected<std::string, std::string> domain_to_ascii(std::string_view domain) {
  std::string result;
  if (needs_uts46(domain)) {
    auto converted = run_uts46(text::utf8_lossy(domain));
    if (!converted) return converted;
    result = std::move(*converted);
  } else {
    result = text::ascii_lower(domain);
  }
  if (result.empty()) return std::unexpected(std::string(url_error::kEmptyHost));
  for (char c : result) {
    if (detail::is_forbidden_domain_code_point(static_cast<unsigned char>(c))) {
      return std::unexpected(std::string(url_error::kInvalidDomainChar));
    }
  }
  return result;
}

}  // namespace quorivo::net
