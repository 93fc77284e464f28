// Test helper: an empty folder of the test's own under the system's temporary folder, removed with
// everything in it when the object goes.
#pragma once

#include <filesystem>
#include <string_view>

namespace quorivo::shell::test {

class TempFolder {
 public:
  // Named quorivo-<tag>-<process id>-<suite>.<test>: tests running side by side never share one.
  explicit TempFolder(std::string_view tag);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace quorivo::shell::test
