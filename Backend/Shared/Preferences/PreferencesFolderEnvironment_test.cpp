// Every test of this folder runs with its own preferences folder: HOME and
// XDG_CONFIG_HOME point into a temporary folder for the whole process, so that the
// standard user defaults (written at exit) never touch the user's own preferences.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

class PreferencesFolderEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "od-prefs-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    setenv("HOME", root_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
  }
  void TearDown() override {
    // Nothing is left to write at exit, and the folder goes; the variables keep
    // pointing into it so that no later write can reach the user's preferences.
    UserDefaults::standardUserDefaults().synchronize();
    std::filesystem::remove_all(root_);
  }

 private:
  std::string root_;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new PreferencesFolderEnvironment);

}  // namespace
}  // namespace od
