/*
 * Gives other plugins named JSON key-value stores backed by files in the app's data folder.
 * StorePlugin learns the folder in initialize, then open checks the name and hands out one shared
 * Store per name, so every caller sees the same data. A Store loads its file once at construction,
 * keeps edits in memory under its mutex, and writes them to disk only when save is called.
 */
#include "shell/plugins/store/store_plugin.hpp"

#include <fstream>
#include <sstream>

#include "shell/app/app.hpp"

namespace quorivo::shell {

namespace {

bool valid_store_name(std::string_view name) {
  // Names are single file names: letters, digits, '-', '_' and '.', no leading dot, at most 128
  // bytes; "../escape" fails on its leading dot and "a/b" on the slash.
  if (name.empty() || name.size() > 128 || name.front() == '.') return false;
  for (char c : name) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

Store::Store(std::filesystem::path file) : file_(std::move(file)) {
  std::ifstream in(file_, std::ios::binary);
  if (!in) return;
  std::stringstream buffer;
  buffer << in.rdbuf();
  // A damaged store file starts empty rather than failing the plugin that opened it.
  auto parsed = nlohmann::json::parse(buffer.str(), nullptr, false);
  // Valid JSON that is not an object, such as an array, is dropped too, keeping data_ an object.
  if (parsed.is_object()) data_ = std::move(parsed);
}

std::optional<nlohmann::json> Store::get(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = data_.find(key);
  if (it == data_.end()) return std::nullopt;
  return *it;
}

void Store::set(const std::string& key, nlohmann::json value) {
  std::lock_guard lock(mutex_);
  data_[key] = std::move(value);
}

void Store::remove(const std::string& key) {
  std::lock_guard lock(mutex_);
  data_.erase(key);
}

std::expected<void, std::string> Store::save() const {
  std::string text;
  {
    std::lock_guard lock(mutex_);
    // Only the dump is taken under the lock; the file work runs unlocked, so edits made during the
    // write land in the next save.
    text = data_.dump();
  }
  std::error_code ec;
  std::filesystem::create_directories(file_.parent_path(), ec);
  auto tmp = file_;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return std::unexpected("unable to write store " + file_.string());
    out << text;
    if (!out.flush()) return std::unexpected("unable to write store " + file_.string());
  }
  // Writing to a .tmp sibling first and renaming it over the target means a failed write leaves
  // the existing store file untouched.
  std::filesystem::rename(tmp, file_, ec);
  if (ec) return std::unexpected("unable to write store " + file_.string() + ": " + ec.message());
  return {};
}

std::expected<void, std::string> StorePlugin::initialize(App& app) {
  folder_ = app.data_dir();
  return {};
}

bool StorePlugin::handle(Invocation, Responder) {
  // Nothing of this plugin is reachable from the page; the authority refuses its commands first.
  return false;
}

std::expected<std::shared_ptr<Store>, std::string> StorePlugin::open(std::string_view name) {
  // folder_ stays empty until initialize runs, which is how an uninitialised plugin is detected.
  if (folder_.empty()) return std::unexpected("store plugin is not initialised");
  if (!valid_store_name(name)) return std::unexpected("invalid store name: " + std::string(name));
  std::lock_guard lock(mutex_);
  // The std::less<> comparator lets the string_view be looked up without building a string.
  if (auto it = open_.find(name); it != open_.end()) return it->second;
  auto store = std::make_shared<Store>(folder_ / std::string(name));
  open_.emplace(std::string(name), store);
  return store;
}

}  // namespace quorivo::shell
