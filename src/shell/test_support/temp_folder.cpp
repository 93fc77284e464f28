#include "shell/test_support/temp_folder.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <system_error>

namespace quorivo::shell::test {

TempFolder::TempFolder(std::string_view tag) {
  std::string name = "quorivo-" + std::string(tag) + "-" + std::to_string(::getpid());
  if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info()) {
    name += "-" + std::string(info->test_suite_name()) + "." + info->name();
  }
  // Parameterised tests are named "Suite/Name/0": one folder, not a tree.
  std::ranges::replace(name, '/', '_');
  path_ = std::filesystem::temp_directory_path() / name;
  // Whatever an earlier run of the same process id left behind is not this test's.
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace quorivo::shell::test
