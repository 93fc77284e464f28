// Brotli streams of the embedded assets: decoded at run time, encoded by the build-time tool.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace quorivo::shell::assets {

// The asset table's settings: best compression, 4 MiB window.
inline constexpr int brotli_quality = 11;
inline constexpr int brotli_window_bits = 22;

// Decodes one whole stream into a new buffer; nothing when the stream is corrupt, truncated or
// followed by stray bytes.
std::optional<std::string> brotli_decompress(std::string_view stream);

// Encodes the bytes as one independent stream.
std::expected<std::string, std::string> brotli_compress(std::string_view plain, int quality = brotli_quality,
                                                        int window_bits = brotli_window_bits);

}  // namespace quorivo::shell::assets
