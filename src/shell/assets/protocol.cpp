/*
 * Serves the application's own assets to the webview. A request URL is reduced to an asset name,
 * the name expands into an ordered list of store keys, and the first key the store can decompress
 * answers. For .html keys, answer runs the page through apply_content_security_policy with the
 * store's digests for that key and the nonce source, so each page response carries a policy
 * header. Each miss is logged at debug level and falls through to the next key. Only when the last
 * key, the start page, also fails does answer return an error.
 */
#include "shell/assets/protocol.hpp"

#include <array>

#include "text/ascii.hpp"
#include "text/percent.hpp"
#include "text/utf8.hpp"

namespace quorivo::shell::assets {

namespace {

bool is_scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The path of an absolute "scheme://authority/path" URL; any other text is taken as a path.
std::string_view path_of(std::string_view url) {
  const std::size_t sep = url.find("://");
  if (sep == std::string_view::npos || sep == 0) return url;
  const char first = url[0];
  if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'))) return url;
  for (std::size_t i = 1; i < sep; ++i) {
    if (!is_scheme_char(url[i])) return url;
  }
  const std::size_t path = url.find('/', sep + 3);
  return path == std::string_view::npos ? std::string_view{} : url.substr(path);
}

}  // namespace

std::string asset_name_from_uri(std::string_view uri) {
  // Cutting before decoding means only a literal "?" or "#" ends the path; escaped %3F and %23
  // stay in the name. When neither is present, find_first_of returns npos and the whole text is
  // kept.
  uri = uri.substr(0, uri.find_first_of("?#"));
  std::string_view path = path_of(uri);
  // Only one slash goes, and it goes before decoding: "/x//" gives "x/", and "/%2F" keeps its
  // decoded "/".
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string name = text::utf8_lossy(text::percent_decode(path));
  // Emptiness is checked before the leading slash is dropped, so "//" returns an empty name rather
  // than index.html. Its lookups then fall through to the start page.
  if (name.empty()) return "index.html";
  if (name.front() == '/') name.erase(0, 1);
  return name;
}

std::vector<std::string> lookup_keys(std::string_view name) {
  const std::string key = "/" + std::string(name);
  // The last key is always the start page. For "docs" the keys are /docs, /docs.html,
  // /docs/index.html and /index.html.
  return {key, key + ".html", key + "/index.html", "/index.html"};
}

std::string_view content_type_for(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 19> types = {{
      {"html", "text/html"},        {"htm", "text/html"},         {"css", "text/css"},     {"js", "text/javascript"},
      {"mjs", "text/javascript"},   {"wasm", "application/wasm"}, {"png", "image/png"},    {"svg", "image/svg+xml"},
      {"json", "application/json"}, {"map", "application/json"},  {"jpg", "image/jpeg"},   {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},         {"webp", "image/webp"},       {"ico", "image/x-icon"}, {"woff2", "font/woff2"},
      {"woff", "font/woff"},        {"ttf", "font/ttf"},          {"txt", "text/plain"},
  }};
  // Only the last path segment is searched for a dot, so "/v1.2/readme" has no extension and gets
  // the default type.
  const std::size_t slash = key.rfind('/');
  const std::string_view file = slash == std::string_view::npos ? key : key.substr(slash + 1);
  const std::size_t dot = file.rfind('.');
  if (dot != std::string_view::npos) {
    std::string ext(file.substr(dot + 1));
    // Lowered so that "/IMAGES/ICON.PNG" still matches png.
    ext = text::ascii_lower(ext);
    for (const auto& [extension, type] : types) {
      if (ext == extension) return type;
    }
  }
  return "application/octet-stream";
}

std::expected<AssetResponse, std::string> AssetProtocol::answer(std::string_view uri) const {
  const auto log_line = [this](AssetLogLevel level, const std::string& message) {
    if (log) log(level, message);
  };
  // Without a store nothing can be served, not even the start page.
  if (store == nullptr) return std::unexpected("no asset store");
  for (const std::string& key : lookup_keys(asset_name_from_uri(uri))) {
    std::optional<std::string> plain = store->get(key);
    if (!plain) {
      // get returns nothing both for a missing key and for a stream that fails to decompress.
      // contains tells the two apart, for the log message only; either way the next key is tried.
      log_line(AssetLogLevel::Debug,
               store->contains(key) ? "asset " + key + " could not be decompressed" : "asset " + key + " not found");
      continue;
    }
    AssetResponse response;
    response.key = key;
    response.content_type = std::string(content_type_for(key));
    // The headers are sent in a fixed order: origin, content type, then the policy for pages.
    response.headers.emplace_back("Access-Control-Allow-Origin", origin);
    response.headers.emplace_back("Content-Type", response.content_type);
    if (key.ends_with(".html")) {
      // A page is decoded as UTF-8 with invalid bytes replaced before the policy step; the nonce
      // source is called once for each such response. Other assets are returned byte for byte.
      const std::vector<std::string> digests = store->digests(key);
      PolicedPage page = apply_content_security_policy(text::utf8_lossy(*plain), policy, digests, {}, nonce);
      response.body = std::move(page.html);
      response.headers.emplace_back("Content-Security-Policy", std::move(page.policy));
    } else {
      response.body = std::move(*plain);
    }
    return response;
  }
  const std::string message = "asset not found: " + std::string(uri) + " (not even the start page index.html exists)";
  log_line(AssetLogLevel::Error, message);
  return std::unexpected(message);
}

}  // namespace quorivo::shell::assets
