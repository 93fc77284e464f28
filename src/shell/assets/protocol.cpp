#include "shell/assets/protocol.hpp"

#include <array>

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

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes "%XX" escapes; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  // The decoder of the Encoding Standard: one U+FFFD per maximal invalid subpart.
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    std::size_t needed = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    if (b >= 0xC2 && b <= 0xDF) {
      needed = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      needed = 2;
      if (b == 0xE0) lower = 0xA0;
      if (b == 0xED) upper = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      needed = 3;
      if (b == 0xF0) lower = 0x90;
      if (b == 0xF4) upper = 0x8F;
    } else {
      out += replacement_character;
      ++i;
      continue;
    }
    std::size_t seen = 0;
    while (seen < needed && i + 1 + seen < bytes.size()) {
      const auto c = static_cast<unsigned char>(bytes[i + 1 + seen]);
      if (c < lower || c > upper) break;
      lower = 0x80;
      upper = 0xBF;
      ++seen;
    }
    if (seen == needed) {
      out.append(bytes.substr(i, needed + 1));
    } else {
      out += replacement_character;  // the offending byte is looked at again on its own
    }
    i += seen + 1;
  }
  return out;
}

std::string asset_name_from_uri(std::string_view uri) {
  uri = uri.substr(0, uri.find_first_of("?#"));
  std::string_view path = path_of(uri);
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string name = utf8_lossy(percent_decode(path));
  if (name.empty()) return "index.html";
  if (name.front() == '/') name.erase(0, 1);
  return name;
}

std::vector<std::string> lookup_keys(std::string_view name) {
  const std::string key = "/" + std::string(name);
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
  const std::size_t slash = key.rfind('/');
  const std::string_view file = slash == std::string_view::npos ? key : key.substr(slash + 1);
  const std::size_t dot = file.rfind('.');
  if (dot != std::string_view::npos) {
    std::string ext(file.substr(dot + 1));
    for (char& c : ext) c = ascii_lower(c);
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
  if (store == nullptr) return std::unexpected("no asset store");
  for (const std::string& key : lookup_keys(asset_name_from_uri(uri))) {
    std::optional<std::string> plain = store->get(key);
    if (!plain) {
      log_line(AssetLogLevel::Debug,
               store->contains(key) ? "asset " + key + " could not be decompressed" : "asset " + key + " not found");
      continue;
    }
    AssetResponse response;
    response.key = key;
    response.content_type = std::string(content_type_for(key));
    response.headers.emplace_back("Access-Control-Allow-Origin", origin);
    response.headers.emplace_back("Content-Type", response.content_type);
    if (key.ends_with(".html")) {
      const std::vector<std::string> digests = store->digests(key);
      PolicedPage page = apply_content_security_policy(utf8_lossy(*plain), policy, digests, {}, nonce);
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
