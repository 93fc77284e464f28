// Fuzzes the request-path rules and the lookup over a small store.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/assets/brotli.hpp"
#include "shell/assets/protocol.hpp"
#include "text/utf8.hpp"

namespace {

using namespace quorivo::shell::assets;

// Wraps the shared UTF-8 check so the fuzz target can apply it to the asset name derived from each
// input.
bool valid_utf8(std::string_view s) { return quorivo::text::is_valid_utf8(s); }

// The store is built on the first call and reused for every later fuzz input. The strings and the
// table are static because the store keeps views into them, not copies. "/bad.js" holds plain text
// instead of a Brotli stream, so requests for it exercise the decompress-failure path.
const AssetStore& fixture_store() {
  static const std::string page = *brotli_compress("<script>x()</script>", 1);
  static const std::string script = *brotli_compress("x()", 1);
  static const CompressedAsset table[] = {{"/index.html", page}, {"/assets/a.js", script}, {"/bad.js", "not brotli"}};
  static const AssetStore store(table, {"'sha256-a'"}, {});
  return store;
}

}  // namespace

// Each input is used as a raw request URI. The target aborts, which the fuzzer reports as a crash,
// when the derived name is not valid UTF-8.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view uri(reinterpret_cast<const char*>(data), size);
  const std::string name = asset_name_from_uri(uri);
  if (!valid_utf8(name)) std::abort();

  AssetProtocol protocol;
  protocol.store = &fixture_store();
  protocol.origin = "app://main";
  protocol.policy = "default-src 'self'; script-src 'self';";
  // A fixed nonce makes the answer to a given input the same on every run.
  protocol.nonce = [] { return std::string("n"); };
  const auto response = protocol.answer(uri);
  // The start page exists, so every request is answered.
  if (!response || response->key.empty() || response->body.empty()) std::abort();
  return 0;
}
