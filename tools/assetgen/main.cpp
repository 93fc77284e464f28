// quorivo-assetgen --dist DIR --out FILE.cpp [--icon 32x32.png] [--namespace NS] [--jobs N]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "assetgen.hpp"

namespace {

// Prints the message to stderr with an "assetgen:" prefix and returns 1, so each error path can
// use it directly as the exit status.
int fail(const std::string& message) {
  std::fprintf(stderr, "assetgen: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dist;
  std::string out;
  std::string icon;
  std::string ns = "quorivo::generated";
  unsigned jobs = 4;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Every option takes a value, so an option given as the last argument fails here rather than
    // reading past argv.
    if (i + 1 >= argc) return fail("missing value after " + arg);
    const std::string value = argv[++i];
    if (arg == "--dist") {
      dist = value;
    } else if (arg == "--out") {
      out = value;
    } else if (arg == "--icon") {
      icon = value;
    } else if (arg == "--namespace") {
      ns = value;
    } else if (arg == "--jobs") {
      // strtoul stops at the first non-digit, so text with no leading digits gives 0 jobs.
      jobs = static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10));
    } else {
      return fail("unknown option " + arg);
    }
  }
  if (dist.empty() || out.empty()) {
    return fail("usage: assetgen --dist DIR --out FILE.cpp [--icon PNG] [--namespace NS]");
  }

  auto files = quorivo::assetgen::read_folder(dist);
  if (!files) return fail(files.error());
  // The front end's start page must be among the read files under the key "/index.html"; otherwise
  // nothing is generated.
  const bool has_start_page =
      std::ranges::any_of(*files, [](const quorivo::assetgen::InputFile& f) { return f.key == "/index.html"; });
  if (!has_start_page) {
    return fail("no index.html in " + dist + ": build the front end first (npx vite build)");
  }
  auto table = quorivo::assetgen::build_table(*files, jobs);
  if (!table) return fail(table.error());

  std::optional<std::vector<unsigned char>> icon_rgba;
  if (!icon.empty()) {
    // The icon must decode to 32 by 32 RGBA pixels, or its error ends the run.
    auto pixels = quorivo::assetgen::decode_png_rgba(icon, 32, 32);
    if (!pixels) return fail(pixels.error());
    icon_rgba = std::move(*pixels);
  }

  // Written beside the target and renamed, so a failed run never leaves half a source.
  const std::string temp = out + ".tmp";
  {
    std::ofstream file(temp, std::ios::binary | std::ios::trunc);
    file << quorivo::assetgen::emit_source(*table, ns, icon_rgba);
    // The stream state is checked before the block closes the file, so a failed write is reported
    // and the rename never runs.
    if (!file.good()) return fail("cannot write " + temp);
  }
  if (std::rename(temp.c_str(), out.c_str()) != 0) return fail("cannot write " + out);
  std::size_t plain = 0;
  std::size_t stored = 0;
  for (const auto& f : *files) plain += f.bytes.size();
  // The stored total sums the second member of every table entry, and the plain total sums the
  // input file bytes, so the summary compares the two sizes.
  for (const auto& e : table->entries) stored += e.second.size();
  std::printf("assetgen: %zu files, %zu bytes stored of %zu plain\n", files->size(), stored, plain);
  return 0;
}
