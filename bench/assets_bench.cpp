// Per-request cost of serving the embedded assets (decompressing every time) against the floor
// of handing out the same plain bytes: copying them from memory, and reading them from a file.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "shell/assets/csp.hpp"
#include "shell/assets/embedded.hpp"
#include "shell/assets/protocol.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace assets = quorivo::shell::assets;

// Per-request timings of one measured case, in microseconds: the middle sample and the fastest
// one.
struct Figures {
  double median_us;
  double min_us;
};

// Makes one untimed warm-up call, then times `iterations` calls one by one. It sorts the samples
// and returns the element at index size/2 as the median (with the default 50 samples that is index
// 25, the upper of the two middle values) and the first element as the minimum. `iterations` must
// be at least 1, or `samples` stays empty and is indexed anyway; main clamps it to 1.
Figures measure(int iterations, const std::function<std::size_t()>& request) {
  std::vector<double> samples;
  std::size_t sink = request();  // warm-up
  for (int i = 0; i < iterations; ++i) {
    const auto start = Clock::now();
    sink += request();
    samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  // Every returned size is summed and the sum is checked, so each answer's result is actually
  // used.
  if (sink == 0) std::puts("(empty answers)");
  std::ranges::sort(samples);
  return {samples[samples.size() / 2], samples.front()};
}

// Bytes divided by median microseconds equals MB/s, since 1e6 bytes per 1e6 µs cancel. For
// example, 1,000,000 B with a 2000 µs median prints 500.0 MB/s.
void row(const char* what, std::size_t bytes, const Figures& f) {
  std::printf("  %-44s %10zu B  median %10.1f us  min %10.1f us  %8.1f MB/s\n", what, bytes, f.median_us, f.min_us,
              static_cast<double>(bytes) / f.median_us);
}

// Sizes the buffer from the file's reported size, then trims it to what was actually read, so a
// short read leaves no trailing zero bytes.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(std::filesystem::file_size(path), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  // With no argument the default is 50 requests. A non-numeric or non-positive argument becomes 0
  // or less through atoi and is raised to 1.
  const int iterations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  const assets::AssetStore store = quorivo::generated::embedded_asset_store();

  std::string largest_key;
  std::size_t largest_size = 0;
  std::size_t plain_total = 0;
  std::size_t stored_total = 0;
  // Totals the plain and stored sizes over every key and keeps the largest plain asset. Because
  // the comparison is strict, the first key wins a tie.
  for (std::string_view key : store.keys()) {
    const std::size_t size = store.get(key)->size();
    plain_total += size;
    stored_total += store.compressed(key)->size();
    if (size > largest_size) {
      largest_size = size;
      largest_key = key;
    }
  }
  // The percentage is stored over plain, so 300,000 bytes stored of 1,200,000 plain prints 25%.
  std::printf("asset table: %zu entries, %zu bytes stored of %zu plain (%.0f%%)\n", store.keys().size(), stored_total,
              plain_total, 100.0 * static_cast<double>(stored_total) / static_cast<double>(plain_total));

  // Configures the protocol as a served request would, so answer() times lookup, decompression and
  // the policy headers together.
  assets::AssetProtocol protocol;
  protocol.store = &store;
  protocol.origin = "app://main";
  protocol.policy = assets::configured_content_security_policy();

  // The directory name includes the process id, so concurrent runs do not share a file.
  const std::filesystem::path temp =
      std::filesystem::temp_directory_path() / ("quorivo-assets-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(temp);

  // Measures the largest asset and "/index.html". If the largest asset is "/index.html", it is
  // measured twice.
  for (const std::string& key : {largest_key, std::string("/index.html")}) {
    const std::string plain = *store.get(key);
    // The same file is overwritten on each pass with the current asset's plain bytes.
    const std::filesystem::path file = temp / "plain";
    std::ofstream(file, std::ios::binary).write(plain.data(), static_cast<std::streamsize>(plain.size()));

    std::printf("\n%s (%zu bytes plain, %zu stored), %d requests:\n", key.c_str(), plain.size(),
                store.compressed(key)->size(), iterations);
    row("answer: lookup + decompress (+ policy)", plain.size(),
        measure(iterations, [&] { return protocol.answer(key)->body.size(); }));
    row("store get: decompress only", plain.size(), measure(iterations, [&] { return store.get(key)->size(); }));
    row("floor: copy plain bytes from memory", plain.size(),
        measure(iterations, [&] { return std::string(plain).size(); }));
    row("floor: read plain file (page cache)", plain.size(),
        measure(iterations, [&] { return read_file(file).size(); }));
  }
  // Removes the temporary directory and the file it holds.
  std::filesystem::remove_all(temp);
  return 0;
}
