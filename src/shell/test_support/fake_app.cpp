/*
 * Looks up plugins registered by add, by id; an unregistered id gives nullptr, and adding a second
 * plugin with the same id replaces the first.
 */
#include "shell/test_support/fake_app.hpp"

#include <utility>

namespace quorivo::shell::test {

FakeApp::FakeApp(std::filesystem::path data_dir) : data_dir_(std::move(data_dir)) {}

Plugin* FakeApp::initialized_plugin(std::string_view id) const {
  auto it = plugins_.find(id);
  return it == plugins_.end() ? nullptr : it->second;
}

void FakeApp::add(Plugin& plugin) { plugins_[std::string(plugin.id())] = &plugin; }

}  // namespace quorivo::shell::test
