/*
 * Opens the preferences window under a scripted modal runner, which plays the user's edits and
 * then presses OK or Cancel. A test goes through the fixture's run, which sets the answer and the
 * script, makes the working copy of the defaults and starts the modal session; the script then
 * selects pages and edits their controls. Afterwards the tests compare the preferences file, the
 * standard defaults and the shared record with what they held before. These stores outlive a
 * single test, so tests that change settings remove or restore them at the end.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Controllers/DocumentModel/ODInterfaceServices.h"
#include "Controllers/Preferences/ODPreferencesContainer.h"
#include "Controllers/Preferences/ODPreferencesDialog.h"
#include "Controllers/Preferences/ODPreferencesListPanes.h"
#include "Controllers/Preferences/ODPreferencesTestSupport.h"
#include "Controllers/Preferences/Rules/ODTemporaryUserDefaults.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/CoreContextSupport.h"
#include "tests/MenuReasonsSupport.h"

namespace od {
namespace {

using ScriptedRunner = test::ScriptedPreferencesRunner;

// Searches below the container view, so the page that holds the field has to be selected first.
// Null means no field has that accessible name.
QLineEdit* fieldNamed(ODPreferencesDialog& d, const QString& name) {
  for (QLineEdit* e : d.containerView()->findChildren<QLineEdit*>())
    if (e->accessibleName() == name) return e;
  return nullptr;
}

// Matches the visible label exactly, case included, and gives null when no box on the page has it.
QCheckBox* boxNamed(ODPreferencesDialog& d, const QString& name) {
  for (QCheckBox* b : d.containerView()->findChildren<QCheckBox*>())
    if (b->text() == name) return b;
  return nullptr;
}

// Plays a user's entry. QLineEdit::setText clears the modified flag and does not emit
// editingFinished, so the flag is set after the text and the signal is sent by hand. The assertion
// for a null field leaves this helper but not its caller.
void type(QLineEdit* field, const QString& text) {
  ASSERT_NE(field, nullptr);
  field->setText(text);
  field->setModified(true);
  emit field->editingFinished();
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The keys of the preferences file with their values, the last page and the window's
// kept frame left out.
std::map<std::string, std::string> storedKeys() {
  std::map<std::string, std::string> keys;
  const auto plist = propertyListFromData(fileBytes(UserDefaults::standardUserDefaults().persistentDomainPath()));
  // An unreadable file, or one whose root is not a dictionary, counts as having no keys.
  if (!plist || !plist->asDictionary()) return keys;
  const ODOrderedDictionary& d = *plist->asDictionary();
  // Calling rfind with position 0 matches only at the start of the key, so it works as a prefix
  // test. Values are kept as their description text, which lets two snapshots be compared with ==.
  for (std::size_t i = 0; i < d.count(); ++i)
    if (*d.keyAtIndex(i) != "ODPreferencesLastPage" && d.keyAtIndex(i)->rfind("NSWindow Frame", 0) != 0) keys[*d.keyAtIndex(i)] = d.valueAtIndex(i)->description();
  return keys;
}

// Fixture that puts the scripted runner in place of the real modal session and takes it out again
// after the test.
class PreferencesWindow : public ::testing::Test {
 protected:
  // The application object has to exist before any widget is made, so it comes first. The runner
  // is shared with the window controller, and the fixture keeps its own pointer to change the
  // script between sessions.
  void SetUp() override {
    ensureTestApplication();
    test::startCoreAsInstalled();
    runner_ = std::make_shared<ScriptedRunner>();
    ODWindowController::setModalRunner(runner_);
  }
  // The runner is set on the controller class, not on one window, so it would stay in force for
  // later tests if it were not cleared here.
  void TearDown() override { ODWindowController::setModalRunner(nullptr); }

  // Answer and script are stored before the session starts, because the runner uses them while the
  // window is open. False means either that the window was cancelled or that no working copy could
  // be made; a test that needs to tell these apart has to check more than the result. A null
  // script opens and closes the window without edits.
  bool run(ODPreferencesDialog& dialog, bool ok, std::function<void(ODPreferencesDialog&)> script) {
    runner_->pressOk = ok;
    runner_->script = std::move(script);
    if (!ODUserDefaults::makeCopyUserDefaults()) return false;
    return dialog.runModalForHostWindow(nullptr);
  }
  // Edits on four pages: the undo steps, a margin, a selection flag and a shared flag.
  static void editFourPages(ODPreferencesDialog& d) {
    // Each edit follows the selection of its page, since the helpers find only controls of the
    // page on show. A failed assertion ends this function alone, and the dialog session goes on to
    // its OK or Cancel.
    ASSERT_TRUE(d.selectItemForContainerName("ODPreferencesGeneralMemoryContainer"));
    type(fieldNamed(d, "Maximum undo steps:"), "200");
    ASSERT_TRUE(d.selectItemForContainerName("ODPreferencesPrintGeneralContainer"));
    type(fieldNamed(d, "Left margin:"), "1.5");
    ASSERT_TRUE(d.selectItemForContainerName("ODPreferencesGeneralSelectionContainer"));
    boxNamed(d, "Large handles")->setChecked(false);
    ASSERT_TRUE(d.selectItemForContainerName("ODPreferencesGeneralDisplayWindowsContainer"));
    QCheckBox* rulers = boxNamed(d, "Show rulers");
    // The flag is inverted rather than set to a fixed value, so that the edit is a real change
    // whatever the record held.
    rulers->setChecked(!rulers->isChecked());
    // Back to the first: a new pane object shows what was entered.
    ASSERT_TRUE(d.selectItemForContainerName("ODPreferencesGeneralMemoryContainer"));
    // 200 was typed but 100 comes back, so the entry was limited on its way into the store. The OK
    // test finds the same 100 in the defaults.
    EXPECT_EQ(fieldNamed(d, "Maximum undo steps:")->text(), "100");
  }
  std::shared_ptr<ScriptedRunner> runner_;
};

// Makes the same edits as the OK test but cancels, so any difference in the file or the record
// would be an edit that leaked out of the working copy.
TEST_F(PreferencesWindow, CancelLeavesTheFileAndTheRecordAsTheyWere) {
  ODPreferencesDialog dialog;
  ASSERT_TRUE(run(dialog, true, nullptr));  // a first OK writes the record's keys
  // Taken after the first OK, because that save can add keys of its own, which would otherwise
  // look like changes made by the cancelled session.
  const auto before = storedKeys();
  const PropertyValue rulers = ODUserDefaultsBridge::sharedUserDefaults()->valueForKey("showRulers");
  EXPECT_FALSE(run(dialog, false, editFourPages));
  EXPECT_EQ(storedKeys(), before);
  EXPECT_EQ(ODUserDefaultsBridge::sharedUserDefaults()->valueForKey("showRulers"), rulers);
  // The last page is kept even on Cancel. storedKeys leaves this key out, so the comparison above
  // does not cover it. The memory page is expected because editFourPages ends there.
  EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey("ODPreferencesLastPage"),
            std::optional<std::string>("ODPreferencesGeneralMemoryContainer"));
  // The settings store lasts only as long as the session, and a closed dialog must no longer hold
  // it.
  EXPECT_FALSE(dialog.hasSettingsStore());
}

// Compares the file before and after an OK, so a key written by accident fails the test as surely
// as an edit that was lost.
TEST_F(PreferencesWindow, OkChangesExactlyTheEditedKeys) {
  // A value left from an earlier run, such as 100 undo steps, would equal the new one and not be
  // counted as changed. Removing the keys makes sure the edits differ from what is stored.
  for (const char* key : {"ODMaximumUndoSteps", "ODPrintLeftMarginInInch", "ODUseLargeHandles"})
    UserDefaults::standardUserDefaults().removeObjectForKey(key);
  ODPreferencesDialog dialog;
  // An OK without edits writes what the window saves anyway, so the snapshot below differs from
  // the next one by the edits alone.
  ASSERT_TRUE(run(dialog, true, nullptr));
  const auto before = storedKeys();
  const PropertyValue rulers = ODUserDefaultsBridge::sharedUserDefaults()->valueForKey("showRulers");
  ASSERT_TRUE(run(dialog, true, editFourPages));
  auto after = storedKeys();
  UserDefaults& d = UserDefaults::standardUserDefaults();
  EXPECT_EQ(d.integerForKey("ODMaximumUndoSteps"), 100);
  EXPECT_DOUBLE_EQ(d.doubleForKey("ODPrintLeftMarginInInch"), 1.5);
  EXPECT_FALSE(d.boolForKey("ODUseLargeHandles"));
  EXPECT_FALSE(ODUserDefaultsBridge::sharedUserDefaults()->valueForKey("showRulers") == rulers);
  std::vector<std::string> changed;
  // The first loop collects keys that were added or altered, the second those that vanished. With
  // before {a=1, b=2} and after {a=3, c=4} the list is a, c, b.
  for (const auto& [key, value] : after)
    if (!before.count(key) || before.at(key) != value) changed.push_back(key);
  for (const auto& [key, value] : before)
    if (!after.count(key)) changed.push_back(key);
  // The three keyed settings and the one record entry that holds the rulers' flag.
  EXPECT_EQ(changed.size(), 4u) << ::testing::PrintToString(changed);
  EXPECT_NE(std::find(changed.begin(), changed.end(), "ODMaximumUndoSteps"), changed.end());
  // Put everything back for the other tests.
  ODUserDefaultsBridge::sharedUserDefaults()->setValueForKey(rulers, "showRulers");
  for (const char* key : {"ODMaximumUndoSteps", "ODPrintLeftMarginInInch", "ODUseLargeHandles"}) d.removeObjectForKey(key);
  d.synchronize();
}

// Covers the two ways to reach a page besides selecting it by name: the page remembered from the
// last session and a path picked from the search.
TEST_F(PreferencesWindow, OpensOnTheLastPaneAndFollowsSearchPaths) {
  ODPreferencesDialog dialog;
  // Has to be stored before the window opens, as the remembered page is the one shown at the start
  // of the session.
  UserDefaults::standardUserDefaults().setObject(PropertyValue("ODPreferencesPrintGeneralContainer"), "ODPreferencesLastPage");
  // The session is cancelled, so run gives false by design and its result is not checked. An
  // assertion that fails inside the script ends the script only.
  run(dialog, false, [](ODPreferencesDialog& d) {
    ASSERT_NE(d.currentContainer(), nullptr);
    EXPECT_EQ(d.currentContainer()->className(), "ODPreferencesPrintGeneralContainer");
    EXPECT_EQ(d.window()->windowTitle(), "Print");
    // The search text is in capitals while the label reads "Maximum undo steps:", so a match shows
    // that case does not matter. The paths found start with the page's title, here "General".
    const auto found = d.completionsForText("UNDO");
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front().rfind("General", 0), 0u);
    // Choosing a path switches both the page and the pane within it, so the window title changes
    // from "Print" along with the container.
    d.completionDidSelect(found.back());
    EXPECT_EQ(d.window()->windowTitle(), "General");
    EXPECT_EQ(d.currentContainer()->className(), "ODPreferencesGeneralMemoryContainer");
    // A group's path opens its first entry.
    d.completionDidSelect(std::string("General") + kPreferencesPathSeparator + "Display");
    EXPECT_EQ(d.currentContainer()->className(), "ODPreferencesGeneralDisplayContentContainer");
    // The zoom percentage is hidden in the index unless its kind is chosen.
    for (const std::string& p : d.searchIndex()) EXPECT_EQ(p.find("Zoom percentage:"), std::string::npos) << p;
  });
}

// Stored settings and page trees can hold anything, and the window must still open and close with
// them.
TEST_F(PreferencesWindow, HostileValuesAndTreesStillOpenAndClose) {
  UserDefaults& d = UserDefaults::standardUserDefaults();
  // Text and an array stand where other kinds of value belong, and 2147483648 is one more than the
  // largest signed 32-bit integer.
  d.setObject(PropertyValue("many"), "ODMaximumUndoSteps");
  d.setObject(PropertyValue(PropertyValue::Array{PropertyValue(1.0)}), "ODGradientFrom");
  d.setObject(PropertyValue(std::int64_t(2147483648LL)), "ODDefaultEditorUserZoom");
  d.setObject(PropertyValue("ODPreferencesGeneralMemoryContainer"), "ODPreferencesLastPage");
  ODPreferencesDialog dialog;
  run(dialog, false, [](ODPreferencesDialog& dlg) {
    // The text "many" gives no number, and the field falls back to 5.
    EXPECT_EQ(fieldNamed(dlg, "Maximum undo steps:")->text(), "5");
  });
  // A tree naming unknown classes, and no tree at all.
  ODPreferencesDialog unknown;
  // The entries are filled by position: the fifth value is the controller and the last one the
  // list of subtabs. The page itself has no controller, and its one row names a class for which no
  // pane exists.
  ODPreferencesEntry pageEntry{"P", "Page", "", "", "", {ODPreferencesEntry{"", "Row", "", "", "NoSuchPane", {}}}};
  unknown.setPreferencesTree({pageEntry});
  // With no pane to show, the current container is null, yet OK still closes the window with a
  // true result.
  EXPECT_TRUE(run(unknown, true, [](ODPreferencesDialog& dlg) { EXPECT_EQ(dlg.currentContainer(), nullptr); }));
  ODPreferencesDialog empty;
  empty.setPreferencesTree({});
  EXPECT_TRUE(run(empty, true, nullptr));
  d.removeObjectForKey("ODMaximumUndoSteps");
  d.removeObjectForKey("ODGradientFrom");
  d.removeObjectForKey("ODDefaultEditorUserZoom");
}

// Covers two failures around the session: no working copy at the start, and a file that cannot be
// written at the end.
TEST_F(PreferencesWindow, RefusesWithoutAWorkingCopyAndReportsAFailedSave) {
  // A working copy that cannot be made (one exists already): the window stays shut.
  ASSERT_TRUE(ODUserDefaults::makeCopyUserDefaults());
  bool scripted = false;
  runner_->script = [&scripted](ODPreferencesDialog&) { scripted = true; };
  EXPECT_FALSE(ODPreferencesDialog::showPreferencesDialog());
  // The script runs only inside a modal session, so the untouched flag shows that none was
  // started.
  EXPECT_FALSE(scripted);
  // Gives the working copy up again; without this, run would fail to make its own further down and
  // return false before opening the window.
  ODUserDefaults::restoreUserDefault();

  // The preferences file cannot be replaced: OK says so, with the file's path, and the
  // place is left as it was.
  UserDefaults& d = UserDefaults::standardUserDefaults();
  const std::string path = d.persistentDomainPath();
  const std::string kept = path + ".kept";
  std::error_code ec;
  // The file is moved aside and a directory is made under its name, which a save cannot replace
  // with a file. The error code is kept to tell later whether there was a file to move.
  std::filesystem::rename(path, kept, ec);
  std::filesystem::create_directory(path);
  std::vector<ODAlertRequest> alerts;
  ODInterfaceServices services;
  // Records the alerts instead of showing them and answers 1 at once, so the test does not wait
  // for a user.
  services.alert = [&alerts](const ODAlertRequest& r) {
    alerts.push_back(r);
    return 1;
  };
  installInterfaceServices(services);
  ODPreferencesDialog dialog;
  // OK gives true although the save fails; the failure is reported only through the alert.
  EXPECT_TRUE(run(dialog, true, [](ODPreferencesDialog& dlg) {
    ASSERT_TRUE(dlg.selectItemForContainerName("ODPreferencesGeneralMemoryContainer"));
    type(fieldNamed(dlg, "Maximum undo steps:"), "42");
  }));
  // The installed closure holds a reference to the local list of alerts, so it is removed before
  // the list goes out of scope.
  installInterfaceServices(ODInterfaceServices());
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].message, "The preferences could not be saved.");
  EXPECT_EQ(alerts[0].informative, path);
  EXPECT_TRUE(std::filesystem::is_directory(path));
  // The directory is empty and can be removed, which frees the name for the file. The file is
  // moved back only if the first rename succeeded.
  std::filesystem::remove(path);
  if (!ec) std::filesystem::rename(kept, path);
  // The 42 entered above is cleared from the defaults too, and the file is then written again at
  // its restored place.
  d.removeObjectForKey("ODMaximumUndoSteps");
  d.synchronize();
}

// Every pane of the page tree, as it opens: each control it shows works or says which state
// enables it.
TEST_F(PreferencesWindow, EveryPaneSaysWhyAControlIsDisabled) {
  // With no handler installed the movie button is disabled, so the walk meets at least one control
  // that has to give a reason.
  setMovieBehaviourHandler(nullptr);
  ODPreferencesDialog dialog;
  std::size_t panes = 0, disabled = 0;
  run(dialog, false, [&](ODPreferencesDialog& d) {
    // A std::function is used because the lambda calls itself for the subtabs. Entries without a
    // controller only group others and are passed over after their subtabs have been visited.
    std::function<void(const ODPreferencesEntry&)> visit = [&](const ODPreferencesEntry& entry) {
      for (const ODPreferencesEntry& sub : entry.subtabs) visit(sub);
      if (entry.controller.empty()) return;
      ASSERT_TRUE(d.selectItemForContainerName(entry.controller)) << entry.controller;
      test::MenuWalk walk;
      test::walkControls(d.containerView(), QString::fromStdString(entry.controller), walk);
      test::expectEveryReason(entry.controller, walk, false);
      ++panes;
      disabled += walk.disabled;
    };
    for (const ODPreferencesEntry& page : d.preferencesTree()) visit(page);
  });
  // The checks run inside the walk, so an empty tree would pass them all unnoticed. The two totals
  // make sure that panes were opened and disabled controls were met.
  EXPECT_GT(panes, 20u) << "the page tree was not read";
  EXPECT_GT(disabled, 0u) << "some pane starts with a control disabled";
}

// The conversion pane's movie button asks the question the application installed, over
// the preferences window; without one it is disabled.
TEST_F(PreferencesWindow, MovieBehaviourButtonAsksTheInstalledQuestion) {
  // Opens the pane and looks for the button by its label, whose last character is the single
  // ellipsis U+2026 and not three dots. The return type is written out because nullptr and a
  // button pointer would otherwise be deduced as different types.
  const auto button = [](ODPreferencesDialog& d) -> QPushButton* {
    if (!d.selectItemForContainerName("ODPreferencesConvertFormatsContainer")) return nullptr;
    for (QPushButton* b : d.containerView()->findChildren<QPushButton*>())
      if (b->text() == QString::fromUtf8("Movie Behaviour\u2026")) return b;
    return nullptr;
  };
  setMovieBehaviourHandler(nullptr);
  // Both start with the value that fails the checks below, so a script that did not run cannot
  // pass for a good result.
  bool shown = false, enabled = true;
  ODPreferencesDialog bare;
  run(bare, false, [&](ODPreferencesDialog& d) {
    QPushButton* b = button(d);
    shown = b != nullptr;
    enabled = b && b->isEnabled();
  });
  EXPECT_TRUE(shown);
  EXPECT_FALSE(enabled);

  int asked = 0;
  QWidget* host = nullptr;
  // The handler writes to locals of this test through references, which is why it is taken out
  // again right after the session.
  setMovieBehaviourHandler([&](QWidget* over) {
    ++asked;
    host = over;
  });
  QWidget* window = nullptr;
  ODPreferencesDialog dialog;
  run(dialog, false, [&](ODPreferencesDialog& d) {
    QPushButton* b = button(d);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isEnabled());
    // Noted inside the session, while the button belongs to the open window, to compare it later
    // with the widget the handler received.
    window = b->window();
    b->click();
  });
  setMovieBehaviourHandler(nullptr);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(host, window);
}

}  // namespace
}  // namespace od
