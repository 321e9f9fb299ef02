// The user's folders of one test or suite: HOME and the XDG configuration, data and cache
// folders point into a temporary folder of its own, at first empty, and are put back as
// they were afterwards, so that no test depends on what another one (or the machine's
// user) left in them, nor on the order the tests run in.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Backend/Utils/Files/TestFolder.h"

namespace od::test {

class OwnUserFolders {
 public:
  OwnUserFolders() {
    for (const auto& [name, sub] : kFolders) {
      const char* old = std::getenv(name);
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      std::filesystem::create_directories(root.at(sub));
      setenv(name, root.at(sub).c_str(), 1);
    }
  }
  ~OwnUserFolders() {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name, value->c_str(), 1);
      else unsetenv(name);
    }
  }
  OwnUserFolders(const OwnUserFolders&) = delete;
  OwnUserFolders& operator=(const OwnUserFolders&) = delete;

  std::string home() const { return root.at("home"); }
  std::string config() const { return root.at("config"); }
  std::string data() const { return root.at("data"); }
  std::string cache() const { return root.at("cache"); }
  std::string state() const { return root.at("state"); }

  TestFolder root;

 private:
  static constexpr std::pair<const char*, const char*> kFolders[] = {
      {"HOME", "home"}, {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"}, {"XDG_CACHE_HOME", "cache"},
      {"XDG_STATE_HOME", "state"}};
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

}  // namespace od::test
