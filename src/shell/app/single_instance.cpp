// GLib's application uniqueness (what GtkApplication rests on) without GtkApplication itself, which
// would initialise GTK while registering and take over the window's life; the host keeps its own
// loop and only needs the bus name and the "activate" call a later launch sends.
#include "shell/app/single_instance.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace quorivo::shell {

namespace {

// One spelling per folder: links and dot segments resolved, no trailing separator.
std::filesystem::path resolved(const std::filesystem::path& p) {
  std::error_code ec;
  auto r = std::filesystem::weakly_canonical(p, ec);
  r = (ec ? p : r).lexically_normal();
  if (!r.has_filename() && r != r.root_path()) r = r.parent_path();
  return r;
}

}  // namespace

std::filesystem::path user_default_data_dir(std::string_view identifier) {
  const char* home = std::getenv("HOME");
  const std::filesystem::path base = home && *home ? std::filesystem::path(home) : std::filesystem::path("/");
  return base / ".local" / "share" / std::string(identifier);
}

std::string instance_application_id(std::string_view identifier, const std::filesystem::path& data_dir,
                                    const std::filesystem::path& default_data_dir) {
  const std::filesystem::path folder = resolved(data_dir);
  if (folder == resolved(default_data_dir)) return std::string(identifier);
  gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, folder.c_str(), -1);
  // An id element may not begin with a digit; 128 bits tell folders apart.
  std::string id = std::string(identifier) + ".folder_" + std::string(digest, 32);
  g_free(digest);
  return id;
}

std::expected<DataFolderLock, std::string> DataFolderLock::take(const std::filesystem::path& data_dir) {
  std::error_code ec;
  std::filesystem::create_directories(data_dir, ec);
  const std::filesystem::path file = data_dir / std::string(data_folder_lock_name);
  // Close-on-exec: a webview helper process must never keep the lock after the application ends.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    // Without a lock file nothing can be written there either; the application reports that itself.
    return DataFolderLock(-1);
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK)
      return std::unexpected("another copy of Quorivo VESKA is running with the data folder " + data_dir.string() +
                             "; close it first");
    return DataFolderLock(-1);
  }
  return DataFolderLock(fd);
}

DataFolderLock::DataFolderLock(DataFolderLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

DataFolderLock::~DataFolderLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the only descriptor releases the lock
}

struct SingleInstance::Impl {
  GApplication* app = nullptr;
  std::optional<DataFolderLock> lock;

  ~Impl() {
    if (!app) return;
    // Gives up the bus name now rather than when the process ends, so a launch from here on
    // becomes the first copy instead of handing over to one that is going away.
    GDBusConnection* bus = g_application_get_dbus_connection(app);
    if (bus) g_object_ref(bus);
    g_object_unref(app);
    if (bus) {
      g_dbus_connection_flush_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
  }
};

std::expected<std::unique_ptr<SingleInstance>, std::string> SingleInstance::claim(
    const std::string& application_id, const std::filesystem::path& data_dir) {
  std::unique_ptr<SingleInstance> self(new SingleInstance());
  self->impl_ = std::make_unique<Impl>();
  if (g_application_id_is_valid(application_id.c_str())) {
    GApplication* app = g_application_new(application_id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
    GError* error = nullptr;
    // With no session bus this registers as a lone copy and succeeds; the lock below then decides.
    if (g_application_register(app, nullptr, &error)) {
      if (g_application_get_is_remote(app)) {
        g_application_activate(app);
        if (GDBusConnection* bus = g_application_get_dbus_connection(app)) {
          g_dbus_connection_flush_sync(bus, nullptr, nullptr);
        }
        g_object_unref(app);
        self->role_ = Role::HandedOver;
        return self;
      }
      g_signal_connect(app, "activate", G_CALLBACK(+[](GApplication*, gpointer data) {
                         auto* instance = static_cast<SingleInstance*>(data);
                         if (instance->on_handover_) instance->on_handover_();
                       }),
                       self.get());
      self->impl_->app = app;
    } else {
      // The bus refused the name: the lock still keeps a second copy out.
      g_clear_error(&error);
      g_object_unref(app);
    }
  }
  auto lock = DataFolderLock::take(data_dir);
  if (!lock) return std::unexpected(lock.error());
  self->impl_->lock.emplace(std::move(*lock));
  return self;
}

SingleInstance::~SingleInstance() = default;

}  // namespace quorivo::shell
