// Script digests in the content-security policy's hash-source form.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorivo::shell::assets {

// "'sha256-" + standard base64 of the SHA-256 of the bytes + "'" (53 characters).
std::string csp_sha256_source(std::string_view bytes);

// The text of each inline script of an HTML page (script elements without a src attribute), in
// document order: exactly the bytes between the opening tag's ">" and "</script". Scripts inside
// comments and unterminated scripts are skipped.
std::vector<std::string_view> inline_scripts(std::string_view html);

}  // namespace quorivo::shell::assets
