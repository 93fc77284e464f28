// Text decoding of reply bodies as the WHATWG Encoding Standard's "decode" does it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorivo::net {

// The encoding a label names (ASCII white space around it ignored, letter case ignored), as the
// standard writes its name ("UTF-8", "windows-1252", ...), or nothing for an unknown label.
std::optional<std::string_view> encoding_for_label(std::string_view label);

// The charset parameter of a Content-Type value, unquoted; nothing when the value is not a
// well-formed MIME type or has no charset parameter.
std::optional<std::string> charset_parameter(std::string_view content_type);

// Decodes bytes to UTF-8 text: a byte-order mark selects UTF-8, UTF-16LE or UTF-16BE and is
// removed; otherwise `encoding` (a name returned by encoding_for_label) is used. Malformed
// bytes become U+FFFD.
std::string decode_with_encoding(std::string_view bytes, std::string_view encoding);

// Decodes a reply body with the encoding named by the Content-Type's charset; UTF-8 when the
// header, the parameter or a known label is missing.
std::string decode_body(std::string_view bytes, std::optional<std::string_view> content_type);

// The encoding decode_body reads a body with, before any byte-order mark is looked at.
std::string_view body_encoding(std::optional<std::string_view> content_type);

// True when the encoding turns every byte it reads into at least one byte of text (UTF-8, the
// single-byte encodings, x-user-defined), so n bytes never decode to fewer than n - 3 (a UTF-8
// byte-order mark). The others may shrink: UTF-16 to half, ISO-2022-JP and "replacement" further.
bool decodes_without_shrinking(std::string_view encoding);

}  // namespace quorivo::net
