// One running copy of the application per data folder. Two copies on one folder would each keep
// their own image of the database and write over each other's, so a later launch hands over to
// the copy already running (which brings its window to the front) and ends.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quorivo::shell {

// The D-Bus application id that stands for one data folder. The user's default folder keeps the
// plain identifier (what the desktop knows the application by); any other folder gets the
// identifier plus a digest of its resolved path, so copies with different folders (tests run many
// side by side on one session bus) never hand over to each other, and two spellings of one folder
// always meet.
std::string instance_application_id(std::string_view identifier, const std::filesystem::path& data_dir,
                                    const std::filesystem::path& default_data_dir);

// The data folder with no XDG_DATA_HOME set: ~/.local/share/<identifier>.
std::filesystem::path user_default_data_dir(std::string_view identifier);

// An exclusive lock on the data folder, held while the object lives (and never by a child process).
class DataFolderLock {
 public:
  // A failure text names the folder; another process (or another lock object) holding it is one.
  static std::expected<DataFolderLock, std::string> take(const std::filesystem::path& data_dir);
  DataFolderLock(DataFolderLock&& other) noexcept;
  DataFolderLock& operator=(DataFolderLock&&) = delete;
  ~DataFolderLock();

 private:
  explicit DataFolderLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

inline constexpr std::string_view data_folder_lock_name = "instance.lock";

class SingleInstance {
 public:
  enum class Role {
    First,       // this process runs the application
    HandedOver,  // a running copy took this launch over; end with success
  };

  // Registers on the session bus under `application_id`; when a copy already holds that id it is
  // asked to come to the front. Otherwise (the first copy, or no session bus at all) the data
  // folder's lock is taken before anything opens the folder's data. An error text when the folder
  // is held by a copy that could not be reached.
  static std::expected<std::unique_ptr<SingleInstance>, std::string> claim(const std::string& application_id,
                                                                           const std::filesystem::path& data_dir);
  ~SingleInstance();

  Role role() const { return role_; }
  // The first copy: runs on the main loop each time a later launch hands over.
  void on_handover(std::function<void()> fn) { on_handover_ = std::move(fn); }

  struct Impl;

 private:
  SingleInstance() = default;
  Role role_ = Role::First;
  std::function<void()> on_handover_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quorivo::shell
