#include "assetgen.hpp"

#include <png.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "shell/assets/brotli.hpp"
#include "shell/assets/digest.hpp"

namespace quorivo::assetgen {

namespace fs = std::filesystem;
namespace assets = quorivo::shell::assets;

std::expected<std::vector<InputFile>, std::string> read_folder(const fs::path& root) {
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    return std::unexpected("not a folder: " + root.string());
  }
  std::vector<InputFile> files;
  fs::recursive_directory_iterator it(root, fs::directory_options::follow_directory_symlink, ec);
  if (ec) return std::unexpected("cannot list " + root.string() + ": " + ec.message());
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) return std::unexpected("cannot list " + root.string() + ": " + ec.message());
    if (!it->is_regular_file(ec)) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.good() && !in.eof()) return std::unexpected("cannot read " + it->path().string());
    files.push_back({"/" + it->path().lexically_relative(root).generic_string(), std::move(bytes)});
  }
  if (ec) return std::unexpected("cannot list " + root.string() + ": " + ec.message());
  std::ranges::sort(files, {}, &InputFile::key);
  return files;
}

std::expected<Table, std::string> build_table(const std::vector<InputFile>& files, unsigned jobs) {
  Table table;
  table.entries.resize(files.size());
  std::vector<std::string> errors(files.size());
  std::atomic<std::size_t> next{0};
  const auto worker = [&] {
    for (std::size_t i = next++; i < files.size(); i = next++) {
      auto stream = assets::brotli_compress(files[i].bytes);
      if (stream) {
        table.entries[i] = {files[i].key, std::move(*stream)};
      } else {
        errors[i] = files[i].key + ": " + stream.error();
      }
    }
  };
  {
    std::vector<std::jthread> threads;
    const unsigned count = std::clamp<unsigned>(jobs, 1, std::max<unsigned>(1, files.size()));
    threads.reserve(count);
    for (unsigned t = 0; t < count; ++t) threads.emplace_back(worker);
  }
  for (const std::string& error : errors) {
    if (!error.empty()) return std::unexpected(error);
  }
  for (const InputFile& file : files) {
    if (file.key.ends_with(".js")) {
      table.global_digests.push_back(assets::csp_sha256_source(file.bytes));
    } else if (file.key.ends_with(".html")) {
      std::vector<std::string> digests;
      for (std::string_view script : assets::inline_scripts(file.bytes)) {
        digests.push_back(assets::csp_sha256_source(script));
      }
      if (!digests.empty()) table.page_digests.emplace(file.key, std::move(digests));
    }
  }
  return table;
}

std::expected<std::vector<unsigned char>, std::string> decode_png_rgba(const fs::path& file, unsigned width,
                                                                       unsigned height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, file.c_str()) == 0) {
    return std::unexpected("cannot read PNG " + file.string() + ": " + image.message);
  }
  if (image.width != width || image.height != height) {
    png_image_free(&image);
    return std::unexpected(file.string() + " is " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                           ", expected " + std::to_string(width) + "x" + std::to_string(height));
  }
  image.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
  // Positive row stride: the first row in memory is the top row.
  if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
    return std::unexpected("cannot decode PNG " + file.string() + ": " + image.message);
  }
  return pixels;
}

std::string cpp_string_literal(std::string_view bytes) {
  static constexpr std::size_t line_width = 100;
  std::string out = "\"";
  std::size_t column = 0;
  for (const char ch : bytes) {
    if (column >= line_width) {
      out += "\"\n    \"";
      column = 0;
    }
    const auto c = static_cast<unsigned char>(ch);
    // "?" is escaped so that no sequence can read as a trigraph; octal escapes are always three
    // digits, so a following digit never joins them.
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
      out += static_cast<char>(c);
      ++column;
    } else {
      out += '\\';
      out += static_cast<char>('0' + ((c >> 6) & 7));
      out += static_cast<char>('0' + ((c >> 3) & 7));
      out += static_cast<char>('0' + (c & 7));
      column += 4;
    }
  }
  out += '"';
  return out;
}

std::string emit_source(const Table& table, std::string_view ns,
                        const std::optional<std::vector<unsigned char>>& icon_rgba) {
  std::ostringstream out;
  out << "// Generated by tools/assetgen from the front end's build folder. Do not edit.\n";
  out << "#include <span>\n\n";
  if (ns == "quorivo::generated") {
    out << "#include \"shell/assets/embedded.hpp\"\n";
  } else {
    out << "#include \"shell/assets/asset_store.hpp\"\n";
  }
  out << "\nnamespace {\n\n";
  for (std::size_t i = 0; i < table.entries.size(); ++i) {
    const auto& [key, stream] = table.entries[i];
    out << "// " << cpp_string_literal(key) << ": " << stream.size() << " bytes\n";
    out << "constexpr char asset_" << i << "[] =\n    " << cpp_string_literal(stream) << ";\n\n";
  }
  out << "constexpr quorivo::shell::assets::CompressedAsset table[] = {\n";
  for (std::size_t i = 0; i < table.entries.size(); ++i) {
    out << "    {" << cpp_string_literal(table.entries[i].first) << ", {asset_" << i << ", sizeof asset_" << i
        << " - 1}},\n";
  }
  if (table.entries.empty()) out << "    {\"\", {}},\n";  // no zero-length arrays
  out << "};\n\n}  // namespace\n\nnamespace " << ns << " {\n\n";

  out << "quorivo::shell::assets::AssetStore embedded_asset_store() {\n";
  out << "  return quorivo::shell::assets::AssetStore(\n";
  out << "      std::span(table, " << table.entries.size() << "),\n      {";
  for (std::size_t i = 0; i < table.global_digests.size(); ++i) {
    out << (i == 0 ? "" : ", ") << cpp_string_literal(table.global_digests[i]);
  }
  out << "},\n      {";
  bool first_page = true;
  for (const auto& [page, digests] : table.page_digests) {
    out << (first_page ? "" : ",\n       ") << "{" << cpp_string_literal(page) << ", {";
    for (std::size_t i = 0; i < digests.size(); ++i) {
      out << (i == 0 ? "" : ", ") << cpp_string_literal(digests[i]);
    }
    out << "}}";
    first_page = false;
  }
  out << "});\n}\n";

  if (icon_rgba) {
    out << "\nstd::span<const unsigned char, " << icon_rgba->size() << "> window_icon_rgba() {\n";
    out << "  static constexpr unsigned char pixels[" << icon_rgba->size() << "] = {";
    for (std::size_t i = 0; i < icon_rgba->size(); ++i) {
      out << (i % 16 == 0 ? "\n      " : " ") << static_cast<unsigned>((*icon_rgba)[i]) << ",";
    }
    out << "\n  };\n  return std::span<const unsigned char, " << icon_rgba->size() << ">(pixels);\n}\n";
  }
  out << "\n}  // namespace " << ns << "\n";
  return out.str();
}

}  // namespace quorivo::assetgen
