/*
 * Serves lookups from a compiled-in table of Brotli streams, indexed by key. The constructor
 * copies only the pairs of views into a map, so the table's bytes must outlive the store. get
 * decompresses on every call, while compressed, contains and keys read the map directly. digests
 * joins the global digest list with any per-page list stored under the same key.
 */
#include "shell/assets/asset_store.hpp"

#include "shell/assets/brotli.hpp"

namespace quorivo::shell::assets {

AssetStore::AssetStore(std::span<const CompressedAsset> table, std::vector<std::string> global_digests,
                       PageDigests page_digests)
    : global_digests_(std::move(global_digests)), page_digests_(std::move(page_digests)) {
  // emplace leaves an existing key untouched, which is why the first of two duplicate entries is
  // the one kept.
  for (const CompressedAsset& asset : table) entries_.emplace(asset.key, asset.brotli);
}

std::optional<std::string> AssetStore::get(std::string_view key) const {
  const auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  // A missing key and a stream that fails to decode both give nullopt, so callers cannot tell the
  // two cases apart.
  return brotli_decompress(it->second);
}

std::vector<std::string> AssetStore::digests(std::string_view key) const {
  // The result starts from a copy, so the stored global list is never changed. A key with no page
  // entry gets only the globals.
  std::vector<std::string> out = global_digests_;
  if (const auto it = page_digests_.find(key); it != page_digests_.end()) {
    out.insert(out.end(), it->second.begin(), it->second.end());
  }
  return out;
}

bool AssetStore::contains(std::string_view key) const { return entries_.contains(key); }

std::vector<std::string_view> AssetStore::keys() const {
  std::vector<std::string_view> out;
  out.reserve(entries_.size());
  for (const auto& [key, stream] : entries_) out.push_back(key);
  return out;
}

std::optional<std::string_view> AssetStore::compressed(std::string_view key) const {
  const auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

}  // namespace quorivo::shell::assets
