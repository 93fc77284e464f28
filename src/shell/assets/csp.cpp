/*
 * Parses, edits and writes content-security-policy text, builds the shell's base policy from
 * configured hosts, and rewrites the policy for each HTML page. ContentSecurityPolicy keeps its
 * directives in written order. parse and to_string convert to and from text, and add_sources is
 * the only editor. build_content_security_policy feeds a fixed directive list through add_sources.
 * apply_content_security_policy replaces the page's nonce placeholders, then adds the nonce
 * sources and the given digests to the parsed policy before writing it back.
 */
#include "shell/assets/csp.hpp"

#include <openssl/rand.h>

#include <array>
#include <random>

#include "build_settings.hpp"
#include "net/url.hpp"
#include "shell/assets/digest.hpp"
#include "text/ascii.hpp"
#include "text/base64.hpp"

namespace quorivo::shell::assets {

namespace {

// Only these five characters separate tokens. Any other byte, including other Unicode or control
// whitespace, belongs to a token.
bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// The origin of the backend's base URL as the URL parser reads it.
std::string backend_origin(std::string_view url) {
  // When the URL does not parse, the raw text goes into the policy unchanged.
  auto parsed = net::parse_url(url);
  return parsed ? parsed->origin() : std::string(url);
}

// Replaces each occurrence of the placeholder by a fresh nonce; returns the nonce sources.
std::vector<std::string> fill_placeholders(std::string& html, std::string_view placeholder, const NonceSource& nonce) {
  std::vector<std::string> sources;
  std::size_t pos = 0;
  while ((pos = html.find(placeholder, pos)) != std::string::npos) {
    const std::string value = nonce();
    html.replace(pos, placeholder.size(), value);
    // Scanning resumes after the inserted value, so text inside a nonce is never searched for the
    // placeholder.
    pos += value.size();
    sources.push_back("'nonce-" + value + "'");
  }
  return sources;
}

}  // namespace

ContentSecurityPolicy ContentSecurityPolicy::parse(std::string_view text) {
  ContentSecurityPolicy policy;
  std::size_t start = 0;
  // The <= also visits the part after the last ";", even when it is empty. Then start becomes
  // text.size() + 1 and the loop ends. For "a;" the parts are "a" and the empty part starting at
  // index 2.
  while (start <= text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view part = text.substr(start, end - start);
    CspDirective directive;
    std::size_t pos = 0;
    while (pos < part.size()) {
      while (pos < part.size() && is_ascii_space(part[pos])) ++pos;
      const std::size_t token = pos;
      while (pos < part.size() && !is_ascii_space(part[pos])) ++pos;
      // A part made only of whitespace yields no token, so the directive stays nameless and is not
      // added.
      if (pos == token) break;
      // The first token of a part is the directive name, and every later token is a source.
      if (directive.name.empty()) {
        directive.name.assign(part.substr(token, pos - token));
      } else {
        directive.sources.emplace_back(part.substr(token, pos - token));
      }
    }
    if (!directive.name.empty()) policy.directives_.push_back(std::move(directive));
    start = end + 1;
  }
  return policy;
}

std::string ContentSecurityPolicy::to_string() const {
  std::string out;
  for (const CspDirective& directive : directives_) {
    if (!out.empty()) out += ' ';
    out += directive.name;
    for (const std::string& source : directive.sources) {
      out += ' ';
      out += source;
    }
    out += ';';
  }
  return out;
}

// Returns the first match, which is the same directive that add_sources extends. The pointer stays
// valid only until directives_ next grows.
const CspDirective* ContentSecurityPolicy::find(std::string_view directive) const {
  for (const CspDirective& d : directives_) {
    if (text::iequals(d.name, directive)) return &d;
  }
  return nullptr;
}

CspDirective* ContentSecurityPolicy::find_mutable(std::string_view directive) {
  for (CspDirective& d : directives_) {
    if (text::iequals(d.name, directive)) return &d;
  }
  return nullptr;
}

void ContentSecurityPolicy::add_sources(std::string_view directive, std::span<const std::string> sources) {
  if (sources.empty()) return;
  CspDirective* target = find_mutable(directive);
  if (target == nullptr) {
    // The pointer is taken after push_back because the push may reallocate the vector.
    directives_.push_back(CspDirective{std::string(directive), {}});
    target = &directives_.back();
  }
  target->sources.insert(target->sources.end(), sources.begin(), sources.end());
}

// Passing each entry through add_sources merges any repeated name into its first occurrence and
// keeps the list's order.
std::string build_content_security_policy(const CspHosts& h) {
  const std::vector<CspDirective> directives = {
      {"default-src", {"'self'"}},
      {"script-src", {"'self'", "'wasm-unsafe-eval'", h.auth_script, h.auth_custom_frontend, h.bot_challenge}},
      {"style-src", {"'self'", h.font_styles}},
      {"font-src", {"'self'", h.font_files}},
      // "ipc:" and its plain-http form are the shell's IPC addresses on webviews that fetch the bridge;
      // WebKitGTK's bridge is a script message handler, so no request goes to them here.
      {"connect-src",
       {"'self'", "ipc:", "http://ipc.localhost", h.auth_api, h.auth_dev_instances, h.auth_custom_frontend, h.backend}},
      {"img-src", {"'self'", h.auth_images, h.auth_custom_frontend, "data:"}},
      {"worker-src", {"'self'", "blob:"}},
  };
  ContentSecurityPolicy policy;
  for (const CspDirective& d : directives) policy.add_sources(d.name, d.sources);
  return policy.to_string();
}

CspHosts configured_csp_hosts() {
  namespace bs = quorivo::build_settings;
  return CspHosts{
      .auth_script = std::string(bs::host_auth_script),
      .auth_custom_frontend = std::string(bs::host_auth_custom_frontend),
      .bot_challenge = std::string(bs::host_bot_challenge),
      .auth_api = std::string(bs::host_auth_api),
      .auth_dev_instances = std::string(bs::host_auth_dev_instances),
      .auth_images = std::string(bs::host_auth_images),
      .font_styles = std::string(bs::host_font_styles),
      .font_files = std::string(bs::host_font_files),
      .backend = backend_origin(bs::backend_url),
  };
}

std::string configured_content_security_policy() { return build_content_security_policy(configured_csp_hosts()); }

// Falls back to std::random_device only when RAND_bytes reports failure. 16 bytes encode to 24
// base64 characters.
std::string random_nonce() {
  std::array<unsigned char, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    std::random_device device;  // the kernel's generator: never a predictable nonce
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(device());
  }
  return text::base64_encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

PolicedPage apply_content_security_policy(std::string_view html, std::string_view policy,
                                          std::span<const std::string> script_digests,
                                          std::span<const std::string> style_digests, const NonceSource& nonce) {
  PolicedPage out{std::string(html), {}};
  // Script placeholders are filled before style placeholders. With a counting nonce source, every
  // script nonce therefore gets a lower number than any style nonce.
  std::vector<std::string> script_sources = fill_placeholders(out.html, script_nonce_placeholder, nonce);
  std::vector<std::string> style_sources = fill_placeholders(out.html, style_nonce_placeholder, nonce);
  // Within each directive, the nonce sources come before the digests.
  script_sources.insert(script_sources.end(), script_digests.begin(), script_digests.end());
  style_sources.insert(style_sources.end(), style_digests.begin(), style_digests.end());

  ContentSecurityPolicy parsed = ContentSecurityPolicy::parse(policy);
  // add_sources does nothing for an empty list. With no placeholders and no digests, the policy is
  // only re-spaced and gains its closing ";".
  parsed.add_sources("script-src", script_sources);
  parsed.add_sources("style-src", style_sources);
  out.policy = parsed.to_string();
  return out;
}

}  // namespace quorivo::shell::assets
