// Internals shared by the URL parser, the host parser and IDNA: UTF-8, percent-encoding, host parsing.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "text/percent.hpp"
#include "text/utf8.hpp"

namespace quorivo::net::detail {

using text::append_utf8;
using text::hex_value;
using text::percent_decode;
using text::utf8_decode;
using text::utf8_encode;
inline constexpr char32_t kReplacement = text::kReplacementCharacter;

enum class EncodeSet : std::uint8_t { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

bool in_encode_set(char32_t cp, EncodeSet set);
// Appends cp, UTF-8 encoded, percent-encoding every byte of it that lies in set.
void percent_encode_append(std::string& out, char32_t cp, EncodeSet set);

bool is_forbidden_host_code_point(char32_t cp);
bool is_forbidden_domain_code_point(char32_t cp);

// The host parser: bracketed IPv6, opaque host (is_opaque), or domain / IPv4. Input is UTF-8 and may
// still hold percent-encoded bytes. Returns the serialized host.
std::expected<std::string, std::string> parse_host(std::string_view input, bool is_opaque);

}  // namespace quorivo::net::detail
