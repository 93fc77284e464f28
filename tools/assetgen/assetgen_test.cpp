// The tool run at build time over testdata/dist (and over the real front end for the host): the
// generated store must give back every file with the digests of its scripts.
#include "assetgen.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>

#include "shell/assets/asset_store.hpp"
#include "shell/assets/digest.hpp"
#include "shell/assets/embedded.hpp"

namespace quorivo::assetgen_fixture {
shell::assets::AssetStore embedded_asset_store();
std::span<const unsigned char, 4096> window_icon_rgba();
}  // namespace quorivo::assetgen_fixture

namespace {

using quorivo::assetgen::read_folder;
namespace fs = std::filesystem;

fs::path fixture_dir() { return fs::path(QUORIVO_SOURCE_DIR) / "tools/assetgen/testdata/dist"; }

// Known answers: openssl dgst -sha256 -binary <file> | base64.
constexpr const char* app_js_digest = "'sha256-18U8yEFQKUffcICA8Z072AZj7xbX+xvH8ZhXsxBbdqU='";
constexpr const char* util_js_digest = "'sha256-pKpb8arcbVpMCvLYTecMQ6UBfN78g7dY3CYfXJaLdSU='";
// printf 'window.first = 1;' | openssl dgst -sha256 -binary | base64, and so on.
constexpr const char* first_inline_digest = "'sha256-zNRG+3FNcAc3J2NLImWFqTeU7m72PetsptJqkxWCv0A='";
constexpr const char* second_inline_digest = "'sha256-LLhrrck8rRjNXzY1Zj/3eo5HT36lApJFqdraMPjK4dY='";
constexpr const char* deep_inline_digest = "'sha256-Zyw/WnSIyC+l6zSsq7ICDksAV3ZlMfbLsiNZ4yZXfPg='";

TEST(AssetgenFixture, EveryFileComesBackByteForByteUnderItsKey) {
  const auto files = read_folder(fixture_dir());
  ASSERT_TRUE(files) << files.error();
  const auto store = quorivo::assetgen_fixture::embedded_asset_store();

  std::vector<std::string_view> expected_keys;
  for (const auto& file : *files) {
    expected_keys.push_back(file.key);
    const auto plain = store.get(file.key);
    ASSERT_TRUE(plain) << file.key;
    EXPECT_EQ(*plain, file.bytes) << file.key;
  }
  EXPECT_EQ(store.keys(), expected_keys);
  // Nested folders, spaces, binary bytes (NUL, quotes, "??=") and an empty file are all there.
  for (const char* key :
       {"/nested/deep/index.html", "/with space.txt", "/binary.bin", "/empty.txt", "/assets/style.css"}) {
    EXPECT_TRUE(store.contains(key)) << key;
  }
  EXPECT_EQ(store.get("/empty.txt"), std::string());
  EXPECT_EQ(store.get("/binary.bin")->size(), 17U);
  EXPECT_FALSE(store.get("/missing.txt"));
  EXPECT_FALSE(store.get("/Index.html"));  // keys are compared exactly
}

TEST(AssetgenFixture, StreamsUseA22BitWindow) {
  const auto store = quorivo::assetgen_fixture::embedded_asset_store();
  for (std::string_view key : store.keys()) {
    const auto stream = store.compressed(key);
    ASSERT_TRUE(stream && !stream->empty()) << key;
    // Stream header: bit 0 set, then 3 bits n with WBITS = 17 + n; 22 gives 0b1011.
    EXPECT_EQ(static_cast<unsigned char>((*stream)[0]) & 0x0F, 0x0B) << key;
  }
}

TEST(AssetgenFixture, ScriptFilesAreGlobalDigestsAndInlineScriptsPageDigests) {
  const auto store = quorivo::assetgen_fixture::embedded_asset_store();
  // The start page: every script file (key order), then its two inline scripts in document
  // order; the commented-out script and the two external ones are not digested.
  EXPECT_EQ(store.digests("/index.html"),
            (std::vector<std::string>{app_js_digest, util_js_digest, first_inline_digest, second_inline_digest}));
  EXPECT_EQ(store.digests("/nested/deep/index.html"),
            (std::vector<std::string>{app_js_digest, util_js_digest, deep_inline_digest}));
  EXPECT_EQ(store.digests("/about.html"), (std::vector<std::string>{app_js_digest, util_js_digest}));
  EXPECT_EQ(store.digests("/assets/app.js"), (std::vector<std::string>{app_js_digest, util_js_digest}));
}

TEST(AssetgenFixture, WindowIconIsDecodedAsRgbaRowsTopToBottom) {
  const auto icon = quorivo::assetgen_fixture::window_icon_rgba();
  const auto pixel = [&](std::size_t x, std::size_t y) {
    const auto p = icon.subspan(4 * (y * 32 + x), 4);
    return std::vector<unsigned>(p.begin(), p.end());
  };
  // The fixture: one green pixel at the top left, red top half, half-transparent blue bottom half.
  EXPECT_EQ(pixel(0, 0), (std::vector<unsigned>{0, 255, 0, 255}));
  EXPECT_EQ(pixel(1, 0), (std::vector<unsigned>{255, 0, 0, 255}));
  EXPECT_EQ(pixel(31, 15), (std::vector<unsigned>{255, 0, 0, 255}));
  EXPECT_EQ(pixel(0, 16), (std::vector<unsigned>{0, 0, 255, 127}));
  EXPECT_EQ(pixel(31, 31), (std::vector<unsigned>{0, 0, 255, 127}));
}

TEST(Assetgen, IconOfTheWrongSizeIsRefused) {
  const auto pixels =
      quorivo::assetgen::decode_png_rgba(fs::path(QUORIVO_SOURCE_DIR) / "tools/assetgen/testdata/icon32.png", 16, 16);
  ASSERT_FALSE(pixels);
  EXPECT_NE(pixels.error().find("expected 16x16"), std::string::npos) << pixels.error();
  EXPECT_FALSE(quorivo::assetgen::decode_png_rgba(fixture_dir() / "index.html", 32, 32));
}

TEST(Assetgen, MissingFolderFails) {
  const auto files = read_folder(fixture_dir() / "no-such-folder");
  ASSERT_FALSE(files);
  EXPECT_NE(files.error().find("not a folder"), std::string::npos);
}

TEST(Assetgen, StringLiteralEscapesEverythingAmbiguous) {
  using quorivo::assetgen::cpp_string_literal;
  EXPECT_EQ(cpp_string_literal(std::string_view("a\0"
                                                "1?\"\\\xff",
                                                7)),
            "\"a\\0001\\077\\042\\134\\377\"");
  // Long data is split into adjacent literals, never inside an escape.
  const std::string long_literal = cpp_string_literal(std::string(300, '\0'));
  EXPECT_NE(long_literal.find("\"\n    \"\\000"), std::string::npos);
  EXPECT_EQ(std::ranges::count(long_literal, '\\'), 300);
}

}  // namespace

// The table compiled into the host: whatever the front-end build produced, its digests must be
// those of its own scripts and its icon the committed 32-pixel picture.
namespace {

TEST(EmbeddedTable, DigestsAreThoseOfItsOwnScripts) {
  using namespace quorivo::shell::assets;
  const AssetStore store = quorivo::generated::embedded_asset_store();
  const auto page = store.get("/index.html");
  ASSERT_TRUE(page);
  std::vector<std::string> expected;
  for (std::string_view key : store.keys()) {
    if (key.ends_with(".js")) expected.push_back(csp_sha256_source(*store.get(key)));
  }
  ASSERT_FALSE(expected.empty());
  const auto inline_texts = inline_scripts(*page);
  ASSERT_FALSE(inline_texts.empty());
  for (std::string_view script : inline_texts) expected.push_back(csp_sha256_source(script));
  EXPECT_EQ(store.digests("/index.html"), expected);
  for (std::string_view key : store.keys()) {
    EXPECT_EQ(static_cast<unsigned char>((*store.compressed(key))[0]) & 0x0F, 0x0B) << key;
  }
}

TEST(EmbeddedTable, WindowIconIsTheCommitted32PixelPicture) {
  const auto expected = quorivo::assetgen::decode_png_rgba(fs::path(QUORIVO_SOURCE_DIR) / "icons/32x32.png", 32, 32);
  ASSERT_TRUE(expected) << expected.error();
  const auto icon = quorivo::generated::window_icon_rgba();
  EXPECT_TRUE(std::ranges::equal(icon, *expected));
  // Not blank: the tile's corners are transparent and its middle is opaque.
  EXPECT_EQ(icon[3], 0);
  EXPECT_EQ(icon[4 * (16 * 32 + 16) + 3], 255);
}

}  // namespace
