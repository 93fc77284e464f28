// The content-security policy: the configured text, and its per-response rewrite for HTML pages.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorivo::shell::assets {

// Written into a page where a fresh nonce must go, e.g. <script nonce="{{QUORIVO_SCRIPT_NONCE}}">.
// Every occurrence gets its own nonce, and each nonce is admitted by script-src (style-src).
inline constexpr std::string_view script_nonce_placeholder = "{{QUORIVO_SCRIPT_NONCE}}";
inline constexpr std::string_view style_nonce_placeholder = "{{QUORIVO_STYLE_NONCE}}";

struct CspDirective {
  std::string name;
  std::vector<std::string> sources;

  bool operator==(const CspDirective&) const = default;
};

class ContentSecurityPolicy {
 public:
  // Splits at ";" and ASCII whitespace; empty directives are dropped. Directive names are kept as
  // written; a repeated directive stays (the webview honours the first), and additions go to the
  // first of them.
  static ContentSecurityPolicy parse(std::string_view text);

  // "name src src; name src;" style: each directive followed by ";", separated by one space.
  std::string to_string() const;

  // Appends the sources to the directive (name compared without case), creating it at the end
  // when it is missing. Nothing happens when there is nothing to add.
  void add_sources(std::string_view directive, std::span<const std::string> sources);

  const std::vector<CspDirective>& directives() const { return directives_; }
  const CspDirective* find(std::string_view directive) const;

 private:
  CspDirective* find_mutable(std::string_view directive);

  std::vector<CspDirective> directives_;
};

// The outside hosts that the policy admits ("https://" + host, no path).
struct CspHosts {
  std::string auth_script;
  std::string auth_custom_frontend;
  std::string bot_challenge;
  std::string auth_api;
  std::string auth_dev_instances;
  std::string auth_images;
  std::string font_styles;
  std::string font_files;
  std::string backend;
};

// The seven directives in their fixed order, with the shell's IPC sources in connect-src.
std::string build_content_security_policy(const CspHosts& hosts);
// The hosts of the build settings' profile.
CspHosts configured_csp_hosts();
// The policy of this build: build_content_security_policy(configured_csp_hosts()).
std::string configured_content_security_policy();

// Gives a fresh nonce value per call. Tests inject a deterministic one.
using NonceSource = std::function<std::string()>;
// 16 random bytes from the system's cryptographic generator, standard base64.
std::string random_nonce();

struct PolicedPage {
  std::string html;    // the page with every placeholder replaced
  std::string policy;  // the Content-Security-Policy header value
};

// Replaces the nonce placeholders of the page and adds, to script-src, one "'nonce-...'" per
// script placeholder and then the script digests (in the order given); to style-src the same with
// the style placeholders and style digests.
PolicedPage apply_content_security_policy(std::string_view html, std::string_view policy,
                                          std::span<const std::string> script_digests,
                                          std::span<const std::string> style_digests, const NonceSource& nonce);

}  // namespace quorivo::shell::assets
