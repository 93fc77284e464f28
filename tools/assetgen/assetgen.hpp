// Turns the front end's build folder into the compiled-in asset table (a generated C++ source).
#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorivo::assetgen {

struct InputFile {
  std::string key;  // "/" + path below the folder, forward slashes
  std::string bytes;
};

// Every regular file below the folder, recursively, sorted by key.
std::expected<std::vector<InputFile>, std::string> read_folder(const std::filesystem::path& root);

struct Table {
  std::vector<std::pair<std::string, std::string>> entries;      // key, Brotli stream; sorted by key
  std::vector<std::string> global_digests;                       // one per *.js file, in key order
  std::map<std::string, std::vector<std::string>> page_digests;  // HTML key -> its inline scripts
};

// Compresses every file (each on its own, on up to `jobs` threads) and computes the digests.
std::expected<Table, std::string> build_table(const std::vector<InputFile>& files, unsigned jobs);

// A PNG file as RGBA bytes, rows top to bottom; fails unless it is exactly width x height.
std::expected<std::vector<unsigned char>, std::string> decode_png_rgba(const std::filesystem::path& file,
                                                                       unsigned width, unsigned height);

// A C++ string literal (split over lines) holding exactly these bytes.
std::string cpp_string_literal(std::string_view bytes);

// The generated source: `<ns>::embedded_asset_store()` and, with an icon,
// `<ns>::window_icon_rgba()`.
std::string emit_source(const Table& table, std::string_view ns,
                        const std::optional<std::vector<unsigned char>>& icon_rgba);

}  // namespace quorivo::assetgen
