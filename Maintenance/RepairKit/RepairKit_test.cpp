// The repair and the uninstall over a home folder of the test's own: what goes to the
// Trash (with its .trashinfo), what stays, the questions and the messages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Maintenance/RepairKit/RepairKit.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

struct Home {
  test::ScratchFolder folder;
  RepairKitPlaces places;
  std::vector<RepairKitAlert> alerts;
  std::vector<int> answers;
  bool running = false;
  std::string keptDataHome;

  Home() {
    places.home = folder.path();
    places.configHome = folder.file(".config");
    places.dataHome = folder.file(".local/share");
    fs::create_directories(places.configHome + "/Ordalith");
    fs::create_directories(places.dataHome);
    // The Trash the items go to is the one of the data home.
    if (const char* d = std::getenv("XDG_DATA_HOME")) keptDataHome = d;
    setenv("XDG_DATA_HOME", places.dataHome.c_str(), 1);
  }
  ~Home() {
    if (keptDataHome.empty())
      unsetenv("XDG_DATA_HOME");
    else
      setenv("XDG_DATA_HOME", keptDataHome.c_str(), 1);
  }
  void make(const std::string& relative) {
    const fs::path p = fs::path(folder.path()) / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
  }
  bool exists(const std::string& relative) const { return fs::exists(fs::path(folder.path()) / relative); }
  bool trashed(const std::string& name) const {
    return fs::exists(places.dataHome + "/Trash/files/" + name) &&
           fs::exists(places.dataHome + "/Trash/info/" + name + ".trashinfo");
  }
  Document document() {
    RepairKitHost host;
    host.alert = [this](const RepairKitAlert& a) {
      alerts.push_back(a);
      if (answers.empty()) return 0;
      const int answer = answers.front();
      answers.erase(answers.begin());
      return answer;
    };
    host.programRunning = [this] { return running; };
    return Document(std::move(host), places);
  }
};

TEST(RepairKit, RepairTrashesThePreferenceItemsAndSaysHowMany) {
  Home h;
  h.make(".config/Ordalith/com.quenbright.ordalith9.plist");
  h.make(".config/Ordalith/FileManagerIntegration.plist");
  h.make(".config/com.quenbright.ordalith9.extra/state");
  h.make(".config/.com.quenbright.ordalith.hidden");
  h.make(".config/other.plist");
  h.answers = {1, 0};  // Trash, then OK
  Document d = h.document();
  d.repair();
  EXPECT_TRUE(h.trashed("com.quenbright.ordalith9.plist"));
  EXPECT_TRUE(h.trashed("com.quenbright.ordalith9.extra"));
  // Items that do not name the program, and hidden ones, stay.
  EXPECT_TRUE(h.exists(".config/Ordalith/FileManagerIntegration.plist"));
  EXPECT_TRUE(h.exists(".config/.com.quenbright.ordalith.hidden"));
  EXPECT_TRUE(h.exists(".config/other.plist"));
  ASSERT_EQ(h.alerts.size(), 2u);
  EXPECT_EQ(h.alerts[0].message, "Should the Ordalith preferences be trashed?");
  EXPECT_EQ(h.alerts[0].buttons, (std::vector<std::string>{"Cancel", "Trash"}));
  EXPECT_EQ(h.alerts[1].message, "2 preferences files was moves to the trash.");
  EXPECT_NE(d.informationText().find("Trashed file/folder: " + h.places.configHome +
                                     "/Ordalith/com.quenbright.ordalith9.plist\n"),
            std::string::npos)
      << d.informationText();
  EXPECT_NE(d.informationText().find("defaults delete com.quenbright.ordalith9: \n"), std::string::npos);

  // Nothing left: the domains are still deleted, and the message says so.
  h.alerts.clear();
  h.answers = {1, 0};
  Document again = h.document();
  again.repair();
  ASSERT_EQ(h.alerts.size(), 2u);
  EXPECT_EQ(h.alerts[1].message, "No Ordalith preferences file did exist. So, nothing was moved to the trash.");
  EXPECT_EQ(again.informationText(),
            "defaults delete com.quenbright.ordalith: \ndefaults delete com.quenbright.ordalith9: \n");
}

TEST(RepairKit, CancelOrARunningProgramChangesNothing) {
  for (bool running : {false, true}) {
    SCOPED_TRACE(running ? "running" : "cancelled");
    Home h;
    h.make(".config/Ordalith/com.quenbright.ordalith9.plist");
    h.make(".local/bin/ordalith");
    h.running = running;
    for (void (Document::*action)() : {&Document::repair, &Document::uninstall}) {
      h.alerts.clear();
      h.answers = {running ? 1 : 0, 0};
      Document d = h.document();
      (d.*action)();
      EXPECT_TRUE(h.exists(".config/Ordalith/com.quenbright.ordalith9.plist"));
      EXPECT_TRUE(h.exists(".local/bin/ordalith"));
      EXPECT_EQ(d.informationText(), "");
      ASSERT_EQ(h.alerts.size(), running ? 2u : 1u);
      if (running) {
        EXPECT_EQ(h.alerts[1].message, "Ordalith is still running. Please quit the app first.");
      }
    }
  }
}

TEST(RepairKit, UninstallTrashesTheProgramAndItsSupportingFiles) {
  {
    Home h;
    h.make(".config/com.quenbright.ordalith9.plist");
    h.make(".local/bin/ordalith");
    h.make(".local/bin/ordalith-action");
    h.make(".local/share/Ordalith/Rename/x");
    h.make(".local/share/dbus-1/services/com.quenbright.ordalith9.service");
    h.make(".local/bin/other");
    h.answers = {1, 0};
    Document d = h.document();
    d.uninstall();
    EXPECT_EQ(h.alerts[0].buttons, (std::vector<std::string>{"Cancel", "Uninstall"}));
    for (const char* name : {"com.quenbright.ordalith9.plist", "ordalith", "ordalith-action", "Ordalith",
                             "com.quenbright.ordalith9.service"})
      EXPECT_TRUE(h.trashed(name)) << name;
    EXPECT_TRUE(h.exists(".local/bin/other"));
    ASSERT_EQ(h.alerts.size(), 2u);
    EXPECT_EQ(h.alerts[1].message, "Ordalith and it's supporting files have been moved to trash successfully.");
  }
  {
    // No program of the user's own: the supporting files go, and the message says so.
    Home h;
    h.make(".local/share/Ordalith/Scripts/s");
    h.answers = {1, 0};
    Document d = h.document();
    d.uninstall();
    EXPECT_TRUE(h.trashed("Ordalith"));
    ASSERT_EQ(h.alerts.size(), 2u);
    EXPECT_EQ(h.alerts[1].message,
              "An installed Ordalith was not found in the Applications folder. So, only any existing supporting files "
              "have been moved to trash.");
  }
}

}  // namespace
}  // namespace od
