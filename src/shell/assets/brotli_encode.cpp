/*
 * Encodes a buffer as one Brotli stream using the library's streaming encoder, whose state a
 * unique_ptr frees on every return. Quality, window size and a size hint are set first, and any
 * rejected parameter yields an error message instead of a stream. The loop then asks the encoder
 * to finish and takes the output it buffered internally. It repeats until the encoder reports the
 * stream complete.
 */
#include <brotli/encode.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "shell/assets/brotli.hpp"

namespace quorivo::shell::assets {

std::expected<std::string, std::string> brotli_compress(std::string_view plain, int quality, int window_bits) {
  // The streaming encoder, so that every stream (an empty file's too) carries the same window.
  std::unique_ptr<BrotliEncoderState, decltype(&BrotliEncoderDestroyInstance)> state(
      BrotliEncoderCreateInstance(nullptr, nullptr, nullptr), &BrotliEncoderDestroyInstance);
  if (!state || !BrotliEncoderSetParameter(state.get(), BROTLI_PARAM_QUALITY, static_cast<std::uint32_t>(quality)) ||
      !BrotliEncoderSetParameter(state.get(), BROTLI_PARAM_LGWIN, static_cast<std::uint32_t>(window_bits)) ||
      !BrotliEncoderSetParameter(state.get(), BROTLI_PARAM_SIZE_HINT,
                                 static_cast<std::uint32_t>(std::min<std::size_t>(plain.size(), UINT32_MAX)))) {
    return std::unexpected("Brotli encoder set-up failed");
  }
  std::string out;
  std::size_t available_in = plain.size();
  const auto* next_in = reinterpret_cast<const std::uint8_t*>(plain.data());
  while (true) {
    // No output buffer is passed (zero space, null pointer), so the encoder keeps its output
    // internally. BrotliEncoderTakeOutput then hands over each chunk, which may be empty.
    std::size_t available_out = 0;
    if (!BrotliEncoderCompressStream(state.get(), BROTLI_OPERATION_FINISH, &available_in, &next_in, &available_out,
                                     nullptr, nullptr)) {
      return std::unexpected("Brotli compression failed");
    }
    std::size_t size = 0;
    const std::uint8_t* chunk = BrotliEncoderTakeOutput(state.get(), &size);
    out.append(reinterpret_cast<const char*>(chunk), size);
    if (BrotliEncoderIsFinished(state.get())) return out;
  }
}

}  // namespace quorivo::shell::assets
