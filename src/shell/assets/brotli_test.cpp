/*
 * Tests the encoder and decoder against each other. It covers round trips of empty, one-byte,
 * compressible and random input, the header bits and size gain of the default settings, and
 * rejection of damaged streams.
 */
#include "shell/assets/brotli.hpp"

#include <gtest/gtest.h>

#include <random>

namespace {

using quorivo::shell::assets::brotli_compress;
using quorivo::shell::assets::brotli_decompress;

// The fixed seed gives the same bytes on every run. Compressible samples draw from nine
// characters, the others from all 256 byte values.
std::string sample_bytes(std::size_t size, bool compressible) {
  std::mt19937 gen(7);
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    out[i] = compressible ? "abcab ,;\n"[gen() % 9] : static_cast<char>(gen() & 0xFF);
  }
  return out;
}

TEST(Brotli, RoundTripsTextBinaryAndEmpty) {
  // Larger than the decoder's first output guess, so the buffer has to grow.
  for (const std::string& plain :
       {std::string(), std::string("x"), sample_bytes(3'000'000, true), sample_bytes(200'000, false)}) {
    const auto stream = brotli_compress(plain, 5);
    ASSERT_TRUE(stream);
    const auto back = brotli_decompress(*stream);
    ASSERT_TRUE(back) << plain.size();
    EXPECT_EQ(*back, plain);
  }
}

TEST(Brotli, DefaultsAreBestQualityWith22BitWindow) {
  const std::string plain = sample_bytes(50'000, true);
  const auto stream = brotli_compress(plain);
  ASSERT_TRUE(stream);
  EXPECT_EQ(static_cast<unsigned char>((*stream)[0]) & 0x0F, 0x0B);  // WBITS = 17 + 5
  // On the same compressible input, the default quality 11 must produce a smaller stream than
  // quality 1.
  EXPECT_LT(stream->size(), brotli_compress(plain, 1)->size());
}

TEST(Brotli, CorruptTruncatedOrTrailingStreamsGiveNothing) {
  const std::string plain = sample_bytes(100'000, true);
  const std::string stream = *brotli_compress(plain);
  // Half a stream leaves the decoder wanting input, and one extra byte trips the trailing-bytes
  // check. A run of 0xFF bytes is rejected, and so is empty input, for which the decoder asks for
  // more input.
  EXPECT_FALSE(brotli_decompress(stream.substr(0, stream.size() / 2)));
  EXPECT_FALSE(brotli_decompress(stream + "x"));
  EXPECT_FALSE(brotli_decompress(std::string(64, '\xff')));
  EXPECT_FALSE(brotli_decompress(""));
}

}  // namespace
