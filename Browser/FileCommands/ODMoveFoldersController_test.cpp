/*
 * Checks the shortcut table, the way from a key press to a delegate call, and the name rules of
 * the dialogs. The fixture joins a real controller to a recorder in place of the browser, folders
 * in a scratch directory and a scripted host that collects alerts. Tests set the operation type as
 * a preference, send a key event, then compare the recorded calls and alerts. The tests of pure
 * functions do without the fixture.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "Browser/FileCommands/CommandPreferences.h"
#include "Browser/FileCommands/ODMoveFoldersController.h"
#include "Browser/FileOperations/FileActionsTestSupport.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

// Writes each call as one line of text: the operation, the last component of the folder and "
// rename" when the flag is set. It answers true each time, so a false from the controller comes
// from its own checks.
struct MoveFolderRecorder : ODMoveFoldersControllerDelegate {
  std::vector<std::string> calls;
  bool moveSelectedItemsToPath(const std::string& f, bool r) override { return note("move", f, r); }
  bool copySelectedItemsToPath(const std::string& f, bool r) override { return note("copy", f, r); }
  bool makeAliasesToSelectedItemAtPath(const std::string& f, bool r) override { return note("alias", f, r); }
  bool note(const char* what, const std::string& f, bool r) {
    calls.push_back(std::string(what) + " " + fs::path(f).filename().string() + (r ? " rename" : ""));
    return true;
  }
};

struct MoveFolders : testsupport::CoreFixture {
  test::OwnUserFolders folders;
  test::ScratchFolder dir;
  test::ScriptedHost host;
  MoveFolderRecorder recorder;
  // Slots 2 and 22 lead to folders that SetUp creates, slot 5 to one that is never created, and
  // the rest are undefined. These are keys ⌘3, ⌥⌘3 and ⌘6, since the digit is one above the slot.
  ODMoveFoldersController controller{[this](int index) -> std::optional<std::string> {
    if (index == 2 || index == 22) return dir.file("slot" + std::to_string(index));
    if (index == 5) return dir.file("missing");
    return std::nullopt;
  }};

  void SetUp() override {
    testsupport::CoreFixture::SetUp();
    fs::create_directory(dir.file("slot2"));
    fs::create_directory(dir.file("slot22"));
    controller.setDelegate(&recorder);
  }
  void setType(long type) { commands::storePreference("browserShortcutOperationType", PropertyValue(std::int64_t(type))); }
  static KeyEvent key(unsigned flags, const char* digit) { return KeyEvent{flags, digit}; }
};

TEST(MoveFolderShortcuts, TableAndKeyTexts) {
  const auto& table = ODMoveFoldersController::shortcuts();
  EXPECT_EQ(table[0], "⌘1");
  EXPECT_EQ(table[9], "⌘0");
  EXPECT_EQ(table[12], "⌃⌘3");
  EXPECT_EQ(table[29], "⌥⌘0");
  EXPECT_EQ(ODMoveFoldersController::shortcutIndex("⌥⌘3"), 22);
  EXPECT_EQ(ODMoveFoldersController::shortcutIndex("⇧⌘3"), -1);
  EXPECT_EQ(ODMoveFoldersController::shortcutIndex("3"), -1);
  struct Case {
    int index;
    const char* text;
  };
  // 30 and -1 lie just outside the table on either side and must give an empty text, not a read
  // past the arrays.
  for (const Case& c : {Case{0, "Ctrl+1"}, Case{9, "Ctrl+0"}, Case{12, "Meta+Ctrl+3"}, Case{22, "Ctrl+Alt+3"},
                        Case{30, ""}, Case{-1, ""}})
    EXPECT_EQ(ODMoveFoldersController::shortcutKeyText(c.index), c.text) << c.index;
}

// The same digit is pressed in each case, so the recorded slot shows whether Option was part of
// the lookup: type 0 with Option moves to slot22, type 3 with Option copies to slot2.
TEST_F(MoveFolders, OperationTypesChooseTheSlotAndTheOperation) {
  constexpr unsigned cmd = kEventModifierFlagCommand, opt = kEventModifierFlagOption;
  struct Case {
    long type;
    unsigned flags;
    bool handled;
    const char* call;
  };
  for (const Case& c : {Case{0, cmd, true, "move slot2"}, Case{0, cmd | opt, true, "move slot22"},
                        Case{1, cmd, true, "copy slot2"}, Case{2, cmd, true, "alias slot2"},
                        Case{3, cmd, true, "move slot2"}, Case{3, cmd | opt, true, "copy slot2"},
                        Case{7, cmd, false, ""}, Case{0, kEventModifierFlagShift | cmd, false, ""}}) {
    setType(c.type);
    // Cleared for each case because the whole list is compared, which also catches a second call.
    recorder.calls.clear();
    EXPECT_EQ(controller.handleShortcut(key(c.flags, "3")), c.handled) << c.type << " " << c.flags;
    EXPECT_EQ(recorder.calls, c.handled ? std::vector<std::string>{c.call} : std::vector<std::string>{})
        << c.type << " " << c.flags;
  }
  // Type 7 is turned down after the folder check passed, and the Shift key before any lookup, so
  // neither shows an alert.
  EXPECT_TRUE(host.alerts.empty());
}

TEST_F(MoveFolders, AutoRenameFlagIsPassedOn) {
  setType(0);
  commands::storePreference("browserShortcutUseAutoRename", PropertyValue(std::int64_t(1)));
  EXPECT_TRUE(controller.handleShortcut(key(kEventModifierFlagCommand, "3")));
  EXPECT_EQ(recorder.calls, std::vector<std::string>{"move slot2 rename"});
}

TEST_F(MoveFolders, UndefinedMissingOrUnwritableFolderAlerts) {
  setType(0);
  fs::create_directory(dir.file("locked"));
  ::chmod(dir.file("locked").c_str(), 0555);
  // Root may write despite mode 0555, so the expectations about the locked folder are relaxed when
  // access says it is writable.
  const bool root = ::access(dir.file("locked").c_str(), W_OK) == 0;
  EXPECT_TRUE(controller.handleShortcut(key(kEventModifierFlagCommand, "7")) == false);  // never defined
  EXPECT_FALSE(controller.handleShortcut(key(kEventModifierFlagCommand, "6")));          // folder gone
  EXPECT_FALSE(controller.moveToFolderWithPath(dir.file("locked"), false) && !root);
  ::chmod(dir.file("locked").c_str(), 0755);
  EXPECT_TRUE(recorder.calls.empty() || root);
  // Keys 7 and 6 each raise one alert under any user; the locked folder adds a third only when it
  // really is unwritable.
  ASSERT_GE(host.alerts.size(), 2u);
  EXPECT_EQ(host.alerts.front().message, "The requested move folder target is undefined or invalid");
  EXPECT_EQ(host.alerts.front().informative, "To define move folders, go to Preferences > Browser > Move Folders.");
}

TEST_F(MoveFolders, NameRulesOfTheFolderAndFileExistsDialogs) {
  std::ofstream(dir.file("taken.jpg")) << "x";
  struct Case {
    const char* name;
    bool free;
  };
  // "../x" fails because of its slash, while "..x" passes: only the exact names "." and ".." are
  // refused.
  for (const Case& c : {Case{"new", true}, Case{"taken.jpg", false}, Case{"", false}, Case{".", false},
                        Case{"..", false}, Case{"../x", false}, Case{"a/b", false}, Case{"..x", true}}) {
    EXPECT_EQ(folderNameDialogOKEnabled(dir.path(), c.name), c.free) << c.name;
    EXPECT_EQ(fileexists::renameEnabled(dir.path(), c.name), c.free) << c.name;
  }
  // Without a base path there is nowhere to look for a taken name, so only the spelling decides.
  EXPECT_TRUE(folderNameDialogOKEnabled("", "anything"));
  EXPECT_FALSE(folderNameDialogOKEnabled("", "a/b"));
}

TEST(FileExistsAnswers, ApplyToAllTurnsSkipAndReplaceOnly) {
  using namespace fileexists;
  struct Case {
    int tag;
    bool all;
    int code;
  };
  // Stop and the two rename answers keep their codes, with kStop and kRenameTyped tried under
  // "apply to all" to prove it.
  for (const Case& c : {Case{kSkip, false, 1}, Case{kSkip, true, 5}, Case{kReplace, false, 3}, Case{kReplace, true, 4},
                        Case{kRenameTyped, true, 10}, Case{kRenameAll, false, 11}, Case{kStop, true, 2}})
    EXPECT_EQ(resultCode(c.tag, c.all), c.code) << c.tag << " " << c.all;
}

TEST(FileNames, CommonStartAndPreselection) {
  EXPECT_EQ(commonNameStart({"IMG_1001.jpg", "IMG_1002.jpg", "IMG_1100.jpg"}), "IMG_1");
  EXPECT_EQ(commonNameStart({"one"}), "one");
  EXPECT_EQ(commonNameStart({}), "");
  EXPECT_EQ(commonNameStart({"abc", "xyz"}), "");
  // "é" and "è" share their first byte: the start stops before the character.
  EXPECT_EQ(commonNameStart({"caf\xC3\xA9", "caf\xC3\xA8"}), "caf");
  EXPECT_EQ(nameWithoutExtension("holiday.photo.jpg"), "holiday.photo");
  EXPECT_EQ(nameWithoutExtension("README"), "README");
  // The only dot comes first, so cutting there would leave an empty name.
  EXPECT_EQ(nameWithoutExtension(".profile"), ".profile");
  EXPECT_EQ(utf16Length("caf\xC3\xA9"), 4u);
  // Four bytes for the picture character count as two units, and "x" adds one.
  EXPECT_EQ(utf16Length("\xF0\x9F\x93\xB7x"), 3u);
}

}  // namespace
}  // namespace od
