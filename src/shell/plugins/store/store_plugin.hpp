// Key-value stores kept as JSON files in the application's data folder. Not callable from the page:
// the capability grants none of its commands; other plugins open stores through it.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "shell/app/plugin.hpp"

namespace quorivo::shell {

class Store {
 public:
  explicit Store(std::filesystem::path file);

  std::optional<nlohmann::json> get(const std::string& key) const;
  void set(const std::string& key, nlohmann::json value);
  void remove(const std::string& key);
  // Writes the whole store atomically (temporary file, then rename).
  std::expected<void, std::string> save() const;
  const std::filesystem::path& path() const { return file_; }

 private:
  std::filesystem::path file_;
  mutable std::mutex mutex_;
  nlohmann::json data_ = nlohmann::json::object();
};

class StorePlugin : public Plugin {
 public:
  std::string_view id() const override { return "store"; }
  std::expected<void, std::string> initialize(App& app) override;
  bool handle(Invocation invocation, Responder respond) override;

  // Opens (or returns the already open) store of that name; names are plain file names.
  std::expected<std::shared_ptr<Store>, std::string> open(std::string_view name);

 private:
  std::filesystem::path folder_;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Store>, std::less<>> open_;
};

}  // namespace quorivo::shell
