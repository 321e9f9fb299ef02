// The repair and the uninstall over a home folder of the test's own: what goes to the
// Trash (with its .trashinfo), what stays, the questions and the messages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Maintenance/RepairKit/RepairKit.h"
#include "tests/ProgramSupport.h"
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
    places.cacheHome = folder.file(".cache");
    places.stateHome = folder.file(".local/state");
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
    h.make(".local/lib/ordalith/ordalith");
    h.make(".local/bin/ordalith");
    h.make(".local/bin/ordalith-action");
    h.make(".local/share/Ordalith/Rename/x");
    h.make(".local/share/dbus-1/services/com.quenbright.ordalith9.service");
    h.make(".local/bin/other");
    // What the install script and the program's first runs put there.
    h.make(".cache/Ordalith/cache.storedata");
    h.make(".local/state/Ordalith/Windows.plist");
    h.make(".local/share/dbus-1/services/com.quenbright.ordalith9.FileManagerMenu.service");
    h.make(".local/share/dbus-1/interfaces/com.quenbright.ordalith9.xml");
    h.make(".local/share/dbus-1/interfaces/com.quenbright.ordalith9.Window.xml");
    h.make(".local/share/kio/servicemenus/ordalith-batches.desktop");
    h.answers = {1, 0};
    Document d = h.document();
    d.uninstall();
    EXPECT_EQ(h.alerts[0].buttons, (std::vector<std::string>{"Cancel", "Uninstall"}));
    for (const char* name : {"com.quenbright.ordalith9.plist", "ordalith", "ordalith-action", "Ordalith",
                             "com.quenbright.ordalith9.service", "com.quenbright.ordalith9.FileManagerMenu.service",
                             "com.quenbright.ordalith9.xml", "com.quenbright.ordalith9.Window.xml",
                             "ordalith-batches.desktop"})
      EXPECT_TRUE(h.trashed(name)) << name;
    // The cache and state folders, each one item (its name taken, the next gets " 2").
    EXPECT_TRUE(h.trashed("Ordalith 2"));
    EXPECT_TRUE(h.trashed("Ordalith 3"));
    for (const char* gone : {".cache/Ordalith", ".local/state/Ordalith", ".local/share/dbus-1/interfaces/com.quenbright.ordalith9.xml"})
      EXPECT_FALSE(h.exists(gone)) << gone;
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
              "An installed Ordalith was not found in your home folder. So, only any existing supporting files have "
              "been moved to trash.");
  }
}

/// The files below the folder (symbolic links too), apart from those below skip.
std::vector<std::string> filesLeft(const std::string& folder, const std::string& skip) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (!entry.is_directory() && entry.path().string().rfind(skip, 0) != 0) files.push_back(entry.path().string());
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_directory() && fs::is_empty(entry.path()) && entry.path().string().rfind(skip, 0) != 0)
      files.push_back(entry.path().string() + "/");
  return files;
}

// The README's install into a home folder of the test's own, then Uninstall: everything
// the install put there goes to the Trash (the program's folder, the commands, both
// Dolphin menus, the Nautilus extension and its bus service, the list itself), the
// folders it made go, and the window lists each.
TEST(RepairKit, UninstallRemovesEverythingTheInstallPutInPlace) {
  const std::string program = test::ordalithProgram();
  ASSERT_FALSE(program.empty());
  const std::string tree = fs::path(program).parent_path().parent_path().string();
  Home h;
  const std::string prefix = h.places.home + "/.local";
  ASSERT_TRUE(test::runCommand("cmake --install '" + tree + "' --prefix '" + prefix + "' >/dev/null"));
  for (const char* installed :
       {"lib/ordalith/ordalith", "lib/ordalith/install_manifest.txt", "bin/ordalith", "bin/ordalith-action",
        "bin/repairkit", "share/kio/servicemenus/ordalith.desktop", "share/kio/servicemenus/ordalith-services.desktop",
        "share/nautilus-python/extensions/ordalith_nautilus.py",
        "share/dbus-1/services/com.quenbright.ordalith9.FileManagerMenu.service"})
    ASSERT_TRUE(fs::exists(fs::symlink_status(prefix + "/" + installed))) << installed;
  h.places.manifests = {"/nonexistent/install_manifest.txt", prefix + "/lib/ordalith/install_manifest.txt"};
  h.answers = {1, 0};
  Document d = h.document();
  d.uninstall();
  EXPECT_EQ(filesLeft(prefix, h.places.dataHome + "/Trash"), std::vector<std::string>{}) << d.informationText();
  ASSERT_EQ(h.alerts.size(), 2u);
  EXPECT_EQ(h.alerts[1].message, "Ordalith and it's supporting files have been moved to trash successfully.");
  EXPECT_EQ(h.alerts[1].informativeText, "");
  for (const std::string& line : {"Trashed file/folder: " + prefix + "/lib/ordalith\n",
                                 "Trashed file/folder: " + prefix + "/bin/repairkit\n",
                                 "Trashed file/folder: " + prefix + "/share/nautilus-python/extensions/ordalith_nautilus.py\n",
                                 "Removed empty folder: " + prefix + "/bin\n"})
    EXPECT_NE(d.informationText().find(line), std::string::npos) << line << d.informationText();
  EXPECT_TRUE(h.trashed("ordalith"));
}

// What the uninstall does not take is named with its reason: a file the user put into
// the program's folder (the folder then stays whole, none of its files strewn into the
// Trash), and a system-wide install.
TEST(RepairKit, UninstallSaysWhatItLeftAndWhy) {
  Home h;
  const std::string prefix = h.places.home + "/.local";
  h.make(".local/lib/ordalith/ordalith");
  h.make(".local/lib/ordalith/mine.txt");
  h.make(".local/bin/ordalith");
  const std::string list = prefix + "/lib/ordalith/install_manifest.txt";
  std::ofstream(list) << prefix << "/lib/ordalith/ordalith\n"
                      << prefix << "/bin/ordalith\n"
                      << list << "\n"
                      << "/usr/lib/ordalith/ordalith\n";
  h.places.manifests = {list};
  h.answers = {1, 0};
  Document d = h.document();
  d.uninstall();
  EXPECT_TRUE(h.exists(".local/lib/ordalith/ordalith"));
  EXPECT_TRUE(h.exists(".local/lib/ordalith/install_manifest.txt"));
  EXPECT_FALSE(h.exists(".local/bin/ordalith"));
  EXPECT_TRUE(h.exists(".local/lib/ordalith/mine.txt"));
  // The Trash holds the command alone: nothing of the folder's.
  std::vector<std::string> inTrash;
  for (const auto& entry : fs::directory_iterator(h.places.dataHome + "/Trash/files"))
    inTrash.push_back(entry.path().filename().string());
  EXPECT_EQ(inTrash, std::vector<std::string>{"ordalith"});
  ASSERT_EQ(h.alerts.size(), 2u);
  EXPECT_EQ(h.alerts[1].message,
            "Ordalith and its supporting files have been moved to the Trash, except what is left in place.");
  const std::string why = prefix + "/lib/ordalith (left whole: it holds 1 file the install did not put there)";
  EXPECT_EQ(h.alerts[1].informativeText, "Left in place: " + why);
  EXPECT_NE(d.informationText().find("Left: " + why + "\n"), std::string::npos) << d.informationText();
  // A listed file outside the home folder that exists is the package manager's.
  Home s;
  s.make(".local/lib/ordalith/ordalith");
  const std::string systemList = s.places.home + "/.local/lib/ordalith/install_manifest.txt";
  std::ofstream(systemList) << s.places.home << "/.local/lib/ordalith/ordalith\n" << systemList << "\n/usr/bin/env\n";
  s.places.manifests = {systemList};
  s.answers = {1, 0};
  Document system = s.document();
  system.uninstall();
  EXPECT_TRUE(fs::exists("/usr/bin/env"));
  ASSERT_EQ(s.alerts.size(), 2u);
  EXPECT_EQ(s.alerts[1].informativeText,
            "Left in place: /usr/bin/env (a system-wide install: the package manager's to remove)");
}

}  // namespace
}  // namespace od
