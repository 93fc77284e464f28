/*
 * Decodes one complete Brotli stream into a new string using the library's streaming decoder. A
 * unique_ptr frees the decoder state on every return path. The whole input is handed over at once,
 * and the output buffer grows until the decoder reports success or failure.
 */
#include <brotli/decode.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "shell/assets/brotli.hpp"

namespace quorivo::shell::assets {

std::optional<std::string> brotli_decompress(std::string_view stream) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return std::nullopt;
  // Text assets shrink about threefold; start near there and double as needed.
  std::string out;
  // A 1,000-byte stream starts with the 64 KiB floor. A 100,000-byte stream starts with 400,000
  // bytes.
  out.resize(std::max<std::size_t>(stream.size() * 4, 64 * 1024));
  std::size_t available_in = stream.size();
  const auto* next_in = reinterpret_cast<const std::uint8_t*>(stream.data());
  std::size_t produced = 0;
  for (;;) {
    std::size_t available_out = out.size() - produced;
    auto* next_out = reinterpret_cast<std::uint8_t*>(out.data()) + produced;
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // The decoder advances next_out and shrinks available_out. The bytes written so far are
    // therefore the buffer size minus what is left, and this is read before any resize.
    produced = out.size() - available_out;
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Success with input still left means bytes follow the end of the stream, and such input
        // is rejected.
        if (available_in != 0) return std::nullopt;
        out.resize(produced);
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        // Doubling keeps the bytes already produced. The next pass recomputes next_out because the
        // resize may move the buffer.
        out.resize(out.size() * 2);
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // the whole stream was given: it is truncated
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

}  // namespace quorivo::shell::assets
