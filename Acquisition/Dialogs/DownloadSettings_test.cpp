// The camera download settings dialog over the real preferences, rename settings files
// and IPTC folder, and the import bar's commands.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QPushButton>
#include <deque>

#include <filesystem>
#include <fstream>

#include "Acquisition/Dialogs/ODDownloadImagesFromCameraDialog.h"
#include "Acquisition/Dialogs/ODImportController.h"
#include "Backend/Shared/Batch/RenameSettingsFiles.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Controllers/App/AppTestSupport.h"
#include "Controllers/AppCore/ODFolderAccessController.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

namespace fs = std::filesystem;

// Every test works on the process's standard defaults and on the real settings folders, so state
// written by one would be seen by the next. Clearing it before each test lets a body assume no
// rename files, no IPTC sets and none of the listed keys.
class DownloadSettings : public apptest::AppFixture {
 protected:
  void SetUp() override {
    apptest::AppFixture::SetUp();
    reset();
  }
  // Runs from SetUp and again for each row of the rename table, whose cases share one test body
  // and must not inherit files or keys from the row before.
  static void reset() {
    for (const char* key : {"ODImageCaptureApplyRename", "ODDownloadApplyRename", "ODImageCaptureApplyIPTC",
                            "ODDownloadApplyIPTC", "ODImageCaptureDownloadKind", "kODColorSyncProfilesDefaultFolder",
                            "ODCreateNewRoll"})
      d().removeObjectForKey(key);
    // With an error code passed, a folder that cannot be opened yields an end iterator, so the
    // loop body is skipped instead of an exception ending the test.
    std::error_code ec;
    // The second folder is the one makeIPTCSet writes to, so both kinds of made files are removed
    // here.
    for (const std::string& folder : {renameSettingsFolder(), getSupportFolderURL(18)})
      for (const auto& entry : fs::directory_iterator(folder, ec)) fs::remove_all(entry.path(), ec);
  }
  void TearDown() override {
    // The chooser belongs to the class, not to one dialog, and the lambda a test installs refers
    // to that test's locals. It must be dropped before another test can open a chooser.
    ODDownloadImagesFromCameraDialog::setFileChooser(nullptr);
    apptest::AppFixture::TearDown();
  }
  static UserDefaults& d() { return UserDefaults::standardUserDefaults(); }
  // A failed ASSERT returns from this helper only: the failure is recorded, but the calling test
  // goes on.
  static void makeRenameSettings(const std::string& name) {
    ASSERT_TRUE(saveRenameSettingsFile(ODBContextManager::sharedInstance(), name));
  }
  // The temporary stream closes at the end of the statement, so the file is complete on disk when
  // the helper returns. The content is only a filler; the tests look at the names.
  static void makeIPTCSet(const std::string& name) { std::ofstream(getSupportFolderURL(18) + "/" + name) << "set"; }
};

// The rename flag and name load only while a rename settings file exists, and OK writes
// the name back only while the flag is on (otherwise the key goes).
TEST_F(DownloadSettings, RenameFlagAndNameFollowTheSettingsFiles) {
  struct Case {
    const char* file;  // a rename settings file made first, or none
    bool storedFlag;
    const char* storedName;
    // Expected both right after loading and in the stored flag after OK. In the first row the
    // stored flag is true, but without a settings file it loads as false, and OK then stores that
    // false.
    bool loadedFlag;
    std::vector<std::string> actions;
    const char* storedAfterOk;  // "ODDownloadApplyRename" after OK
  } cases[] = {
      {nullptr, true, "Trip", false, {"None"}, ""},
      {"Trip", true, "Trip", true, {"Trip"}, "Trip"},
      {"Trip", true, "Gone", true, {"Trip"}, "Trip"},  // a name that no longer exists: the first entry
      {"Trip", false, "Trip", false, {"None"}, ""},
  };
  for (const Case& c : cases) {
    reset();
    if (c.file) makeRenameSettings(c.file);
    d().setBool(c.storedFlag, "ODImageCaptureApplyRename");
    d().setObject(PropertyValue(std::string(c.storedName)), "ODDownloadApplyRename");
    // Created only after the files and defaults are in place, because the dialog takes its
    // starting values from them.
    auto dialog = ODDownloadImagesFromCameraDialog::downloadImagesFromCameraDialog();
    EXPECT_EQ(dialog->shouldApplyRenameAction(), c.loadedFlag) << c.storedName;
    EXPECT_EQ(dialog->renameActions(), c.actions) << c.storedName;
    dialog->performOk();
    // The fallback makes a removed key and an empty string compare alike, so the rows with an
    // empty expectation accept either.
    EXPECT_EQ(d().stringForKey("ODDownloadApplyRename").value_or(""), c.storedAfterOk) << c.storedName;
    EXPECT_EQ(d().boolForKey("ODImageCaptureApplyRename"), c.loadedFlag);
  }
}

TEST_F(DownloadSettings, IPTCSetsAreTheVisibleFilesAndTurningTheFlagOffRemovesTheName) {
  auto none = ODDownloadImagesFromCameraDialog::downloadImagesFromCameraDialog();
  EXPECT_FALSE(none->isIPTCsAvailable());
  EXPECT_EQ(none->IPTCs(), std::vector<std::string>{"None"});
  makeIPTCSet("Beach");
  makeIPTCSet("Alps");
  // Beach is made before Alps, yet the list below expects Alps first and this dotted name left
  // out: the sets come in name order, without hidden files.
  makeIPTCSet(".hidden");
  d().setBool(true, "ODImageCaptureApplyIPTC");
  d().setObject(PropertyValue(std::string("Beach")), "ODDownloadApplyIPTC");
  // A second dialog is needed, as the first one was created before the sets and the stored choice
  // existed.
  auto dialog = ODDownloadImagesFromCameraDialog::downloadImagesFromCameraDialog();
  EXPECT_EQ(ODDownloadImagesFromCameraDialog::storedIPTCs(), (std::vector<std::string>{"Alps", "Beach"}));
  EXPECT_TRUE(dialog->shouldApplyStoredIPTC());
  EXPECT_EQ(dialog->IPTC().value_or(""), "Beach");
  dialog->setShouldApplyStoredIPTC(false);
  // The files are still in the folder; turning the flag off alone reduces the choices to None.
  EXPECT_EQ(dialog->IPTCs(), std::vector<std::string>{"None"});
  dialog->performOk();
  // The fallback differs from the expected value on purpose: a missing value would read as \"?\"
  // and fail, so the key has to read back as an empty string.
  EXPECT_EQ(d().stringForKey("ODDownloadApplyIPTC").value_or("?"), "");
}

TEST_F(DownloadSettings, SettersAnnounceTheirDependentKeysOnlyOnAChange) {
  auto dialog = ODDownloadImagesFromCameraDialog::downloadImagesFromCameraDialog();
  // The key was cleared, so the dialog starts at 0 and this call is a real change; the same call
  // two lines on is not and must add nothing.
  dialog->setDownloadDestination(3);
  EXPECT_TRUE(dialog->isNamedByDateSubfoldersDestination());
  dialog->setDownloadDestination(3);
  dialog->setProfilePath("/profiles/a.icc");
  dialog->setProfilePath("/profiles/a.icc");
  dialog->setAppleScriptPath("/bin/true");
  makeIPTCSet("Beach");
  dialog->setShouldApplyStoredIPTC(true);
  dialog->setShouldApplyRenameAction(true);
  // Seven setter calls give six entries: the repeated destination and the repeated profile path
  // add none, while the first destination change adds two, the subfolder state and the sample
  // folder name. The order is that of the calls.
  EXPECT_EQ(dialog->announcements(),
            (std::vector<std::string>{"namedByDateSubfoldersDestination", "dateFolderName", "profileName",
                                      "appleScriptName", "IPTCs", "renameActions"}));
  EXPECT_EQ(dialog->profileName(), "a.icc");
  EXPECT_EQ(dialog->appleScriptName(), "true");
  const std::string sample = ODDownloadImagesFromCameraDialog::dateFolderName();
  // Six is the length of the expected ending. The sample must be at least that long, or the
  // unsigned subtraction wraps and substr throws.
  EXPECT_EQ(sample.substr(sample.size() - 6), ", Roll");
  // Without a slash the sample can serve as one folder name rather than a nested path.
  EXPECT_EQ(sample.find('/'), std::string::npos);
}

TEST_F(DownloadSettings, EveryKeyIsStoredOnOkAndNothingOnCancel) {
  auto dialog = ODDownloadImagesFromCameraDialog::downloadImagesFromCameraDialog();
  EXPECT_EQ(dialog->downloadDestination(), 0);
  EXPECT_TRUE(dialog->isLeadingSpaces());
  EXPECT_TRUE(dialog->shouldAddMonthNames());
  EXPECT_TRUE(dialog->shouldRotateUponEXIF());
  EXPECT_FALSE(dialog->shouldDeleteImages());
  dialog->setDownloadDestination(2);
  dialog->setShouldDeleteImages(true);
  dialog->setShouldRotateUponEXIF(false);
  // Cancel writes nothing but also leaves the dialog's own values alone. Destination 2, set before
  // it, is not set again, and the OK further down stores it.
  dialog->performCancel();
  EXPECT_EQ(d().integerForKey("ODImageCaptureDownloadKind"), 0);
  dialog->setLeadingZeroes(true);
  dialog->setShouldAddFileIcon(true);
  dialog->setShouldEmbedProfile(true);
  dialog->setShouldEnterIPTC(true);
  dialog->setShouldProcessWithAppleScript(true);
  dialog->setProfilePath("/profiles/b.icm");
  dialog->setAppleScriptPath("/bin/true");
  dialog->performOk();
  EXPECT_EQ(d().integerForKey("ODImageCaptureDownloadKind"), 2);
  EXPECT_TRUE(d().boolForKey("ODImageCaptureDeleteAfterDownload"));
  EXPECT_FALSE(d().boolForKey("ODImageCaptureRotateAfterDownload"));
  EXPECT_TRUE(d().boolForKey("ODImageCaptureLeadingZeros"));
  EXPECT_TRUE(d().boolForKey("ODImageCaptureAddIcon"));
  EXPECT_TRUE(d().boolForKey("ODImageCaptureAddICC"));
  EXPECT_TRUE(d().boolForKey("ODImageCaptureAskIPTC"));
  EXPECT_TRUE(d().boolForKey("ODImportCameraApplyAppleScript"));
  // The two chosen paths are checked through the folder access controller, while the flags above
  // are read straight from the defaults.
  auto& folders = ODFolderAccessController::sharedFolderAccessController();
  EXPECT_EQ(folders.importICCProfileURL(), "/profiles/b.icm");
  EXPECT_EQ(folders.importCameraApplyAppleScriptURL(), "/bin/true");
  // Read anew by the next dialog.
  auto again = ODDownloadImagesFromCameraDialog::downloadImagesFromCameraDialog();
  EXPECT_EQ(again->downloadDestination(), 2);
  EXPECT_EQ(again->profilePath(), "/profiles/b.icm");
}

// The profile chooser opens where the last profile came from and takes only profiles;
// the program chooser takes only an executable file.
TEST_F(DownloadSettings, ChoosersTakeProfilesAndExecutablePrograms) {
  test::ScratchFolder files;
  // The profile gets a subfolder of its own, so that the folder opened by the second chooser can
  // only have come from the chosen profile's path.
  fs::create_directories(files.file("elsewhere"));
  const std::string profile = files.file("elsewhere/sRGB.icc");
  std::ofstream(profile) << "profile";
  const std::string text = files.file("notes.txt");
  std::ofstream(text) << "text";
  const std::string program = files.file("tool.sh");
  std::ofstream(program) << "#!/bin/sh\nexit 0\n";
  ::chmod(program.c_str(), 0755);
  // One answer for each select call below, in the same order. The text file comes twice: once as
  // something that is no profile, once as something that cannot be executed. A further select call
  // needs a further entry, since front() on an empty deque is undefined.
  std::deque<std::string> answers{profile, text, text, program};
  std::vector<std::string> openedIn;
  ODDownloadImagesFromCameraDialog::setFileChooser(
      [&](const std::string&, const std::string& folder, const std::vector<std::string>&) -> std::optional<std::string> {
        openedIn.push_back(folder);
        const std::string answer = answers.front();
        answers.pop_front();
        return answer;
      });
  auto dialog = ODDownloadImagesFromCameraDialog::downloadImagesFromCameraDialog();
  dialog->selectProfile();
  EXPECT_EQ(dialog->profilePath(), profile);
  dialog->selectProfile();  // a text file is no profile
  EXPECT_EQ(dialog->profilePath(), profile);
  // Checked before the program choosers run, because they append their folders to the same list.
  // The first call opened the system profile folder, the second the folder of the profile just
  // taken.
  EXPECT_EQ(openedIn, (std::vector<std::string>{"/usr/share/color/icc", files.file("elsewhere")}));
  dialog->selectAppleScript();  // not executable: refused with a message
  // Compared with the stored path rather than with an empty string, so the check holds whatever
  // path the preferences contain.
  EXPECT_EQ(dialog->appleScriptPath(), ODFolderAccessController::sharedFolderAccessController().importCameraApplyAppleScriptURL());
  dialog->selectAppleScript();
  EXPECT_EQ(dialog->appleScriptPath(), program);
  // The scripts folder follows the accepted program: it is now the folder that holds tool.sh.
  EXPECT_EQ(dialog->appleScriptsFolder(), files.path());
}

TEST_F(DownloadSettings, TheImportBarStartsANewRollThenSendsItsCommand) {
  ODImportController bar;
  std::vector<std::string> sent;
  // The flag is read while the action runs, so \"import+roll\" proves that import() had set it
  // before sending the command, not afterwards.
  bar.setImportAction([&](ODImportController&) { sent.push_back(d().boolForKey("ODCreateNewRoll") ? "import+roll" : "import"); });
  bar.setImportAllAction([&](ODImportController&) { sent.push_back("importAll"); });
  EXPECT_EQ(ODImportController::nibName(), "ODImportView");
  bar.import();
  // Cleared by hand, as import() has just set it; otherwise the check after importAll() would pass
  // without importAll() doing anything.
  d().setBool(false, "ODCreateNewRoll");
  bar.importAll();
  EXPECT_TRUE(d().boolForKey("ODCreateNewRoll"));
  EXPECT_EQ(sent, (std::vector<std::string>{"import+roll", "importAll"}));
  bar.setImportEnabled(true);
  bar.setOptionsHidden(true);
  EXPECT_TRUE(bar.importButton()->isEnabled());
  // Enabling import must not spill over to the import-all button, which stays off.
  EXPECT_FALSE(bar.importAllButton()->isEnabled());
  EXPECT_TRUE(bar.optionsButton()->isHidden());
}

}  // namespace
}  // namespace od
