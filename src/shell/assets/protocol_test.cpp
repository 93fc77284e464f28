/*
 * Tests the URL-to-name rules, the lookup order and the media types as plain functions, then
 * drives AssetProtocol::answer against an in-memory store. The fixture compresses pages and files
 * into the CompressedAsset table that AssetStore reads, and adds one stream that cannot be
 * decompressed. It wires a protocol with a fixed origin, a fixed policy, a constant nonce and a
 * log that records every message. The tests then check which key answers, the body, the headers in
 * order, the policy text and the log lines.
 */
#include "shell/assets/protocol.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "shell/assets/brotli.hpp"

namespace {

using namespace quorivo::shell::assets;

constexpr std::string_view start_page = "<!doctype html><script>guard()</script><div id=\"root\"></div>";
// Built with explicit lengths so the embedded zero bytes are kept, which lets the tests check that
// non-page assets come back byte for byte.
std::string wasm_bytes() { return std::string("\0asm\1\0\0\0", 8) + std::string(5000, '\x7f'); }

// A small table in the shape of the real one, plus pages that exercise the fallbacks.
class AssetProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    add("/index.html", start_page);
    add("/assets/index-abc.js", "console.log(1)");
    add("/assets/index-abc.css", "body{}");
    add("/sql-wasm.wasm", wasm_bytes());
    add("/images/icon.png", "\x89PNG fake");
    add("/about.html", "<p>about</p>");
    add("/docs/index.html", "<p>docs</p>");
    add("/nonce.html", "<script nonce=\"{{QUORIVO_SCRIPT_NONCE}}\">x()</script>");
    add("/caf\xC3\xA9 menu.txt", "menu");
    // Stored raw instead of compressed, so the store's get fails for this key and the protocol
    // logs a decompression miss.
    streams_.emplace_back("/broken.js", "definitely not brotli");
    for (const auto& [key, stream] : streams_) table_.push_back({key, stream});
    // Gives one global digest for every page and a page digest for /index.html only. The tests
    // expect both, global first, in the start page policy, and only the global one elsewhere.
    store_.emplace(table_, std::vector<std::string>{"'sha256-GLOBAL'"},
                   PageDigests{{"/index.html", {"'sha256-INLINE'"}}});
    // store_ is an optional so the store can be built here, after the table. The protocol keeps
    // only a pointer, so store_ must outlive every answer call.
    protocol_.store = &*store_;
    protocol_.origin = "app://main";
    protocol_.policy = "default-src 'self'; script-src 'self'; worker-src 'self' blob:;";
    // A constant nonce keeps the expected policy text fixed; the nonce test swaps in a counter.
    protocol_.nonce = [] { return std::string("NONCE"); };
    protocol_.log = [this](AssetLogLevel level, std::string_view message) {
      log_.emplace_back(level, std::string(message));
    };
  }

  void add(std::string key, std::string_view plain) {
    // Each ordinary asset is stored compressed at level 1, so answer goes through the same
    // decompression as any entry.
    streams_.emplace_back(std::move(key), *brotli_compress(plain, 1));
  }

  // Returns the value of the first header with exactly this name (case-sensitive), or nothing.
  std::optional<std::string> header(const AssetResponse& r, std::string_view name) {
    for (const auto& [n, v] : r.headers) {
      if (n == name) return v;
    }
    return std::nullopt;
  }

  std::vector<std::pair<std::string, std::string>> streams_;
  std::vector<CompressedAsset> table_;
  std::optional<AssetStore> store_;
  AssetProtocol protocol_;
  std::vector<std::pair<AssetLogLevel, std::string>> log_;
};

TEST(AssetPath, RulesTable) {
  struct Case {
    const char* uri;
    const char* name;
  };
  // The cases cover absolute and bare URLs, cutting at a query or fragment, the single trailing
  // slash, and percent escapes, where invalid escapes stay literal and bad UTF-8 becomes
  // replacement characters as the inline comments count them.
  const Case cases[] = {
      {"app://main/", "index.html"},
      {"app://main", "index.html"},
      {"app://main?x=1", "index.html"},
      {"/", "index.html"},
      {"", "index.html"},
      {"/progress", "progress"},
      {"app://main/progress?tab=2#top", "progress"},
      {"/progress#a?b", "progress"},
      {"/assets/unknown.js", "assets/unknown.js"},
      {"/assets/", "assets"},
      {"/x//", "x/"},  // only one trailing slash goes
      {"//", ""},
      {"/a%20b.txt", "a b.txt"},
      {"/%E2%82%ac", "\xE2\x82\xAC"},
      {"/%3Fq%23f", "?q#f"},  // escaped "?" and "#" do not cut
      {"/%2F", "/"},          // the trailing-slash rule runs before decoding
      {"/bad%zz%4", "bad%zz%4"},
      {"/%FF", "\xEF\xBF\xBD"},
      {"/a%C3", "a\xEF\xBF\xBD"},
      {"/%E2%82x", "\xEF\xBF\xBDx"},                           // a truncated sequence is one U+FFFD
      {"/%C0%AF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                 // an overlong form is two
      {"/%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate is three
      {"/%F0%9F%98%80", "\xF0\x9F\x98\x80"},
      {"images/icon.png", "images/icon.png"},
      {"http://ipc.localhost/images/icon.png?v=1", "images/icon.png"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(asset_name_from_uri(c.uri), c.name) << c.uri;
  }
}

TEST(AssetPath, LookupOrder) {
  EXPECT_EQ(lookup_keys("docs"), (std::vector<std::string>{"/docs", "/docs.html", "/docs/index.html", "/index.html"}));
}

TEST(AssetPath, ContentTypes) {
  struct Case {
    const char* key;
    const char* type;
  };
  // Extensions match without regard to case, and a dot in a folder name does not count as an
  // extension.
  const Case cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-abc.css", "text/css"},
      {"/assets/index-abc.js", "text/javascript"},
      {"/sql-wasm.wasm", "application/wasm"},
      {"/images/icon.png", "image/png"},
      {"/IMAGES/ICON.PNG", "image/png"},
      {"/logo.svg", "image/svg+xml"},
      {"/data.json", "application/json"},
      {"/font.woff2", "font/woff2"},
      {"/LICENSE", "application/octet-stream"},
      {"/v1.2/readme", "application/octet-stream"},
  };
  for (const Case& c : cases) EXPECT_EQ(content_type_for(c.key), c.type) << c.key;
}

TEST_F(AssetProtocolTest, StartPageComesWithThePolicyAndDigestsInOrder) {
  // Every spelling of the root must reach /index.html, including an absolute URL with a query and
  // a fragment.
  for (const char* uri : {"app://main/", "app://main", "/", "/index.html", "app://main/?x#y"}) {
    const auto r = protocol_.answer(uri);
    ASSERT_TRUE(r) << uri;
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->key, "/index.html");
    EXPECT_EQ(r->content_type, "text/html");
    EXPECT_EQ(r->body, start_page);
    // The configured directives are kept, and script-src alone gains the global digest followed by
    // the page digest.
    EXPECT_EQ(r->headers, (std::vector<std::pair<std::string, std::string>>{
                              {"Access-Control-Allow-Origin", "app://main"},
                              {"Content-Type", "text/html"},
                              {"Content-Security-Policy",
                               "default-src 'self'; script-src 'self' 'sha256-GLOBAL' 'sha256-INLINE'; "
                               "worker-src 'self' blob:;"}}))
        << uri;
  }
}

TEST_F(AssetProtocolTest, UnknownPathsAnswerTheStartPage) {
  // "/Index.html" misses because store keys match case-sensitively. "//" reduces to an empty name
  // and falls through to the start page.
  for (const char* uri : {"/progress", "/assets/missing.js", "/assets/", "/Index.html", "//"}) {
    const auto r = protocol_.answer(uri);
    ASSERT_TRUE(r) << uri;
    EXPECT_EQ(r->key, "/index.html") << uri;
    EXPECT_EQ(r->content_type, "text/html") << uri;
    EXPECT_TRUE(header(*r, "Content-Security-Policy")) << uri;
  }
  // Each miss is reported at debug level, in lookup order.
  log_.clear();
  ASSERT_TRUE(protocol_.answer("/progress"));
  EXPECT_EQ(log_, (std::vector<std::pair<AssetLogLevel, std::string>>{
                      {AssetLogLevel::Debug, "asset /progress not found"},
                      {AssetLogLevel::Debug, "asset /progress.html not found"},
                      {AssetLogLevel::Debug, "asset /progress/index.html not found"}}));
}

TEST_F(AssetProtocolTest, HtmlAndFolderFallbacks) {
  // /about is found at the second key and /docs at the third, and /docs/ loses its trailing slash
  // before the lookup.
  EXPECT_EQ(protocol_.answer("/about")->key, "/about.html");
  EXPECT_EQ(protocol_.answer("/docs")->key, "/docs/index.html");
  EXPECT_EQ(protocol_.answer("/docs/")->body, "<p>docs</p>");
  // The escaped name decodes to the UTF-8 key added in SetUp, space included.
  EXPECT_EQ(protocol_.answer("/caf%C3%A9%20menu.txt")->body, "menu");
  // Other pages get the global digests only.
  EXPECT_EQ(header(*protocol_.answer("/about"), "Content-Security-Policy"),
            "default-src 'self'; script-src 'self' 'sha256-GLOBAL'; worker-src 'self' blob:;");
}

TEST_F(AssetProtocolTest, OtherFilesAreServedByteForByteWithoutPolicy) {
  // A non-page asset gets only the origin and content-type headers, and exactly the stored bytes,
  // zero bytes included.
  const auto wasm = protocol_.answer("app://main/sql-wasm.wasm");
  ASSERT_TRUE(wasm);
  EXPECT_EQ(wasm->content_type, "application/wasm");
  EXPECT_EQ(wasm->body, wasm_bytes());
  EXPECT_EQ(header(*wasm, "Content-Type"), "application/wasm");
  EXPECT_EQ(header(*wasm, "Access-Control-Allow-Origin"), "app://main");
  for (const char* uri : {"/assets/index-abc.css", "/images/icon.png", "/assets/index-abc.js"}) {
    const auto r = protocol_.answer(uri);
    ASSERT_TRUE(r) << uri;
    EXPECT_FALSE(header(*r, "Content-Security-Policy")) << uri;
  }
  EXPECT_EQ(protocol_.answer("/assets/index-abc.js")->content_type, "text/javascript");
}

TEST_F(AssetProtocolTest, NoncePlaceholdersAreFilledPerResponse) {
  int calls = 0;
  // Counting the calls shows that each response draws a nonce of its own. That value fills the
  // page placeholder and is also added to the policy as a nonce source, before the digests.
  protocol_.nonce = [&calls] { return "r" + std::to_string(++calls); };
  // /nonce reaches /nonce.html through the second key. That page has no page digest, so only the
  // global one follows the nonce.
  const auto first = protocol_.answer("/nonce");
  const auto second = protocol_.answer("/nonce");
  EXPECT_EQ(first->body, "<script nonce=\"r1\">x()</script>");
  EXPECT_EQ(second->body, "<script nonce=\"r2\">x()</script>");
  EXPECT_EQ(header(*second, "Content-Security-Policy"),
            "default-src 'self'; script-src 'self' 'nonce-r2' 'sha256-GLOBAL'; "
            "worker-src 'self' blob:;");
}

TEST_F(AssetProtocolTest, AStreamThatDoesNotDecompressIsAMiss) {
  // The entry exists but does not decompress, so answer moves on and ends at the start page. The
  // first log line reports the decompression failure rather than a plain miss.
  const auto r = protocol_.answer("/broken.js");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->key, "/index.html");
  ASSERT_FALSE(log_.empty());
  EXPECT_EQ(log_.front(),
            std::make_pair(AssetLogLevel::Debug, std::string("asset /broken.js could not be decompressed")));
}

TEST_F(AssetProtocolTest, FailsOnlyWithoutAStartPage) {
  // Builds a store without the start page. Named pages still answer, but a name with no match runs
  // out of keys.
  std::vector<CompressedAsset> table;
  for (const auto& asset : table_) {
    if (asset.key != "/index.html") table.push_back(asset);
  }
  const AssetStore no_start(table, {}, {});
  protocol_.store = &no_start;
  EXPECT_TRUE(protocol_.answer("/about"));
  const auto r = protocol_.answer("/progress");
  ASSERT_FALSE(r);
  // The error names the start page and is logged at error level.
  EXPECT_NE(r.error().find("index.html"), std::string::npos);
  ASSERT_FALSE(log_.empty());
  EXPECT_EQ(log_.back().first, AssetLogLevel::Error);
}

}  // namespace
