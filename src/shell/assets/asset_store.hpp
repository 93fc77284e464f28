// The compiled-in table of front-end files: Brotli streams plus the script digests of the policy.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorivo::shell::assets {

// One table entry. Key: "/" + the file's path below the front end's build folder.
struct CompressedAsset {
  std::string_view key;
  std::string_view brotli;
};

using PageDigests = std::map<std::string, std::vector<std::string>, std::less<>>;

class AssetStore {
 public:
  // The table's bytes are not copied: they must outlive the store (static data in the executable).
  // A key listed twice keeps its first entry.
  AssetStore(std::span<const CompressedAsset> table, std::vector<std::string> global_digests, PageDigests page_digests);

  // The plain bytes of the entry, decompressed anew on every call; nothing when no entry has the
  // key or its stream does not decompress.
  std::optional<std::string> get(std::string_view key) const;

  // The global script digests, then those of the page (only HTML pages have their own).
  std::vector<std::string> digests(std::string_view key) const;

  bool contains(std::string_view key) const;
  // Every key, in byte order.
  std::vector<std::string_view> keys() const;
  // The stored (compressed) stream of the entry, for size reports.
  std::optional<std::string_view> compressed(std::string_view key) const;

 private:
  std::map<std::string_view, std::string_view, std::less<>> entries_;
  std::vector<std::string> global_digests_;
  PageDigests page_digests_;
};

}  // namespace quorivo::shell::assets
