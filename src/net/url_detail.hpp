// Internals shared by the URL parser, the host parser and IDNA: UTF-8, percent-encoding, host parsing.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace quorivo::net::detail {

inline constexpr char32_t kReplacement = 0xFFFD;

// Decodes UTF-8 the way a browser's decoder does: each maximal invalid subsequence becomes U+FFFD.
std::u32string utf8_decode(std::string_view bytes);
std::string utf8_encode(std::u32string_view cps);
// Re-encodes bytes as valid UTF-8 (invalid sequences replaced by U+FFFD).
std::string utf8_sanitize(std::string_view bytes);

enum class EncodeSet : std::uint8_t { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

bool in_encode_set(char32_t cp, EncodeSet set);
// Appends cp, UTF-8 encoded, percent-encoding every byte of it that lies in set.
void percent_encode_append(std::string& out, char32_t cp, EncodeSet set);
std::string percent_decode(std::string_view input);

bool is_forbidden_host_code_point(char32_t cp);
bool is_forbidden_domain_code_point(char32_t cp);

// The host parser: bracketed IPv6, opaque host (is_opaque), or domain / IPv4. Input is UTF-8 and may
// still hold percent-encoded bytes. Returns the serialized host.
std::expected<std::string, std::string> parse_host(std::string_view input, bool is_opaque);

}  // namespace quorivo::net::detail
