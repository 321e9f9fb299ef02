/*
 * Drives the preferences dialog through scripted modal runs and checks what each way of closing it
 * leaves behind. The fixture hands a script and an OK or Cancel answer to a runner, the dialog
 * runs modally with it, and the script picks panes by class name and changes their widgets.
 * Results are then read from the preferences file on disk, from the shared defaults bridge and
 * from the save types collection. Inside a script, widgets are looked up in the view of the
 * current pane, so a pane has to be selected before its controls are touched.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "Backend/Formats/Save/ODSaveTypesCollection.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Controllers/Preferences/ODPreferencesContainer.h"
#include "Controllers/Preferences/ODPreferencesDialog.h"
#include "Controllers/Preferences/ODPreferencesTestSupport.h"
#include "Controllers/Preferences/ODPreferencesListPanes.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/CoreContextSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace saving_panes {
namespace {

using PaneScript = test::ScriptedPreferencesRunner;

// Returns the first match in the current pane's view, or null when there is none. Buttons also
// match by their visible text, so "Check Now" or a check box title works without an accessible
// name. Look the widget up again after changing panes, because the search covers only the view
// showing at that moment.
template <typename W>
W* widgetCalled(ODPreferencesDialog& d, const QString& name) {
  for (W* w : d.containerView()->findChildren<W*>()) {
    if (w->accessibleName() == name) return w;
    // The test has to be made at compile time: QComboBox has no text() at all, and the text() of a
    // QLineEdit is what was typed, not its title.
    if constexpr (std::is_base_of_v<QAbstractButton, W>)
      if (w->text() == name) return w;
  }
  return nullptr;
}

// A failed ASSERT here returns from this helper only, so the calling script goes on with its next
// step. Setting a box to the state it already has emits no toggled signal, so such a call changes
// nothing.
void check(ODPreferencesDialog& d, const char* title, bool on = true) {
  QCheckBox* box = widgetCalled<QCheckBox>(d, title);
  ASSERT_NE(box, nullptr) << title;
  box->setChecked(on);
}

// The index counts from zero. Choosing the index that is already current emits no change signal.
void choose(ODPreferencesDialog& d, const char* title, int index) {
  QComboBox* popUp = widgetCalled<QComboBox>(d, title);
  ASSERT_NE(popUp, nullptr) << title;
  popUp->setCurrentIndex(index);
}

void enter(ODPreferencesDialog& d, const char* title, const QString& text) {
  QLineEdit* field = widgetCalled<QLineEdit>(d, title);
  ASSERT_NE(field, nullptr) << title;
  // setText clears the modified flag and does not emit editingFinished. The flag is therefore set
  // afterwards, and the signal sent by hand, to imitate a user who typed and left the field.
  field->setText(text);
  field->setModified(true);
  emit field->editingFinished();
}

// Binary mode keeps the bytes as they are for the exact comparison. A file that cannot be opened
// gives an empty vector.
std::vector<std::uint8_t> bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads the file itself rather than the defaults in memory, so a value counts only once it has
// been written. An unreadable file, a root that is no dictionary and a missing key all give a null
// value. The result is a copy, since the parsed list ends with this function.
PropertyValue storedValue(const std::string& key) {
  const auto plist = propertyListFromData(bytesOf(UserDefaults::standardUserDefaults().persistentDomainPath()));
  if (!plist || !plist->asDictionary()) return PropertyValue();
  const PropertyValue* v = plist->asDictionary()->objectForKey(key);
  return v ? *v : PropertyValue();
}

std::string writeEntry(const std::filesystem::path& folder, const std::string& name, const std::string& body) {
  std::filesystem::create_directories(folder);
  const std::filesystem::path path = folder / (name + ".desktop");
  // The temporary stream closes at the end of this statement, so the entry is complete on disk
  // before its path is handed out. An existing entry of the same name is overwritten, which lets
  // the edits be repeated.
  std::ofstream(path) << body;
  return path.string();
}

class SavingPanesWindow : public ::testing::Test {
 protected:
  // One set of user folders serves the whole suite, so files written by one test are still there
  // for the next.
  static void SetUpTestSuite() { folders_ = new test::OwnUserFolders; }
  static void TearDownTestSuite() {
    delete folders_;
    folders_ = nullptr;
  }
  void SetUp() override {
    // Comes first because Qt needs its application object before any widget is built.
    ensureTestApplication();
    test::startCoreAsInstalled();
    runner_ = std::make_shared<PaneScript>();
    ODWindowController::setModalRunner(runner_);
    entries_ = std::filesystem::path(folders_->home()) / "entries";
  }
  void TearDown() override { ODWindowController::setModalRunner(nullptr); }
  // The answer and the script must be in the runner before the dialog starts, since the modal call
  // returns only when the run is over. False means either that the dialog was not accepted or that
  // the working copy of the defaults could not be made, in which case the script never ran.
  bool run(ODPreferencesDialog& dialog, bool ok, std::function<void(ODPreferencesDialog&)> script) {
    runner_->pressOk = ok;
    runner_->script = std::move(script);
    if (!ODUserDefaults::makeCopyUserDefaults()) return false;
    return dialog.runModalForHostWindow(nullptr);
  }

  // One change on each of the fifteen panes.
  void editFifteenPanes(ODPreferencesDialog& d) {
    const auto show = [&d](const char* className) {
      EXPECT_TRUE(d.selectItemForContainerName(className)) << className;
    };
    show("ODPreferencesGeneralMiscContainer");
    check(d, "Metric lengths (centimetres)");
    show("ODPreferencesGeneralExternalEdititorsContainer");
    auto* editors = dynamic_cast<ODExternalEditorsPane*>(d.currentContainer());
    ASSERT_NE(editors, nullptr);
    // Without this a refused entry would open a message box and hold up the script.
    editors->quiet = true;
    EXPECT_TRUE(editors->addEditorPath(writeEntry(entries_, "paint", "[Desktop Entry]\nName=Paint\nExec=paint %f\n")));
    show("ODPreferencesGeneralUpdateContainer");
    choose(d, "Check:", 0);
    show("ODPreferencesGeneralMapContainer");
    check(d, "Show my location on maps");
    show("ODPreferencesConvertGeneralContainer");
    check(d, "Skip files whose destination exists");
    // Deliberately above the range: 150 is expected to be stored as 99.
    enter(d, "Subfolder depth:", "150");
    show("ODPreferencesConvertFileContainer");
    check(d, "Keep the dates of the source");
    show("ODPreferencesConvertFormatsContainer");
    check(d, "Raw images with white balance");
    show("ODPreferencesConvertTextIPTCContainer");
    choose(d, "Text files written:", 2);
    show("ODPreferencesSaveFormatsContainer");
    auto* formats = dynamic_cast<ODSaveFormatsPane*>(d.currentContainer());
    ASSERT_NE(formats, nullptr);
    formats->selectMostUsed();
    show("ODPreferencesSaveGeneralContainer");
    check(d, "Move the original to the Trash after saving as another file");
    show("ODPreferencesSaveResourceForkContainer");
    check(d, "Write a resource fork");
    show("ODPreferencesOpenGeneralContainer");
    enter(d, "Extensions whose type and creator stay:", "");
    show("ODPreferencesOpenCorrectAndChangeContainer");
    check(d, "Remove the transparency");
    show("ODPreferencesOpenToolsContainer");
    // Also above its range: 9000 is expected back as 5000.
    enter(d, "ImageMagick resolution (dpi):", "9000");
    show("ODPreferencesOpenMetadataContainer");
    check(d, "Look for IPTC in the resource fork");
    show("ODPreferencesGeneralMemoryContainer");  // the last pane is left too
  }

  static test::OwnUserFolders* folders_;
  // Shared with the window controller, so run() can change the answer and script between runs
  // without installing the runner again.
  std::shared_ptr<PaneScript> runner_;
  std::filesystem::path entries_;
};
test::OwnUserFolders* SavingPanesWindow::folders_ = nullptr;

TEST_F(SavingPanesWindow, CancelKeepsTheFileByteForByteAndOkStoresEachPanesKeys) {
  ODPreferencesDialog dialog;
  // Ends on the pane the edits end on, so the kept last pane is the same.
  ASSERT_TRUE(run(dialog, true, [](ODPreferencesDialog& d) {
    d.selectItemForContainerName("ODPreferencesGeneralMemoryContainer");
  }));
  // A first pass over the panes lets the window's kept frame grow to the largest pane.
  run(dialog, false, [this](ODPreferencesDialog& d) { editFifteenPanes(d); });
  const std::string path = UserDefaults::standardUserDefaults().persistentDomainPath();
  const std::vector<std::uint8_t> before = bytesOf(path);
  const auto formatsBefore = ODSaveTypesCollection::sharedCollection().dictionaryRepresentation();
  EXPECT_FALSE(run(dialog, false, [this](ODPreferencesDialog& d) { editFifteenPanes(d); }));
  EXPECT_TRUE(*ODSaveTypesCollection::sharedCollection().dictionaryRepresentation() == *formatsBefore);
  // The bytes decide, and the loop only helps to find the culprit. It walks the keys of the new
  // file, so it names added and changed keys but not removed ones; the failure after it is
  // reported in every case.
  if (bytesOf(path) != before) {
    const auto now = propertyListFromData(bytesOf(path));
    const auto was = propertyListFromData(before);
    ASSERT_TRUE(now && was && now->asDictionary() && was->asDictionary());
    for (const std::string& key : now->asDictionary()->allKeys()) {
      const PropertyValue* old = was->asDictionary()->objectForKey(key);
      EXPECT_TRUE(old && *old == *now->asDictionary()->objectForKey(key)) << "changed by Cancel: " << key;
    }
    ADD_FAILURE() << "Cancel rewrote the preferences file";
  }

  // The same edits as in the cancelled run, now accepted, so the two runs differ only in how the
  // dialog is closed.
  ASSERT_TRUE(run(dialog, true, [this](ODPreferencesDialog& d) { editFifteenPanes(d); }));
  const PropertyValue yes(true);
  // These values follow from the edits: entry 0 of "Check:" becomes 3600.0, entry 2 of "Text files
  // written:" becomes 2, and the depth typed as 150 becomes 99.
  const std::pair<const char*, PropertyValue> expected[] = {
      {"ODUseMetricUnits", yes},
      {"ODUpdateScheduledCheckInterval", PropertyValue(3600.0)},
      {"ODMapShowLocation", PropertyValue(std::int64_t(1))},
      {"kODConvertAndModifyIgnoreIfDestExist", yes},
      {"ODConvertAndModifyFoldersDepth", PropertyValue(std::int64_t(99))},
      {"ODConvertAndModifyKeepDate", yes},
      {"ODConvertAndModifyDestTextKind", PropertyValue(std::int64_t(2))},
      {"ODShouldDeleteOriginalAfterSave", yes},
      {"ODSaveOptionAddResourceFork", yes},
      {"ODCopyIgnoreExtensionStr", PropertyValue("")},
      {"ODShouldRemoveTransparency", yes},
      {"ODCheckAnpaResource", PropertyValue(std::int64_t(1))},
  };
  for (const auto& [key, value] : expected) EXPECT_EQ(storedValue(key), value) << key;
  EXPECT_FALSE(storedValue("ODExtenralEditors").isNull());
  ODUserDefaultsBridge* shared = ODUserDefaultsBridge::sharedUserDefaults();
  EXPECT_EQ(shared->integerForKey("imageMagicResolution"), 5000);
  EXPECT_EQ(shared->integerForKey("convertAndModifyRAWWithWhiteCorrection"), 1);
  // The save panel offers the ten most used formats (and nothing else).
  std::vector<std::int32_t> active;
  for (std::int32_t type : ODSaveTypesCollection::sharedCollection().formatTypes())
    if (ODSaveTypesCollection::sharedCollection().isSaveFileTypeActive(type)) active.push_back(type);
  EXPECT_EQ(active.size(), 10u);
}

TEST_F(SavingPanesWindow, CreatorCodeIsKeptFourUpperCaseCharactersAsItIsTyped) {
  ODPreferencesDialog dialog;
  ASSERT_TRUE(run(dialog, true, [](ODPreferencesDialog& d) {
    ASSERT_TRUE(d.selectItemForContainerName("ODPreferencesSaveResourceForkContainer"));
    check(d, "Set the creator of saved files");
    choose(d, "Creator:", 2);
    QLineEdit* field = widgetCalled<QLineEdit>(d, "Custom creator code:");
    ASSERT_NE(field, nullptr);
    field->setText("ab");
    field->setCursorPosition(2);
    // setText does not emit textEdited, so the signal is sent by hand. "ab" becomes "AB" and two
    // spaces, and the cursor must stay at 2, after the typed letters, instead of jumping behind
    // the padding.
    emit field->textEdited("ab");
    EXPECT_EQ(field->text(), "AB  ");
    EXPECT_EQ(field->cursorPosition(), 2);
    field->setText("ABCDE");
    field->setCursorPosition(5);
    // Five characters are cut to four, and the cursor moves from 5 to 4 with the new end.
    emit field->textEdited("ABCDE");
    EXPECT_EQ(field->text(), "ABCD");
    EXPECT_EQ(field->cursorPosition(), 4);
    // The last edit before OK is the one that must be stored, again in its padded form.
    field->setText("ab");
    emit field->textEdited("ab");
  }));
  EXPECT_EQ(ODUserDefaultsBridge::sharedUserDefaults()->valueForKey("saveCreatorString"), PropertyValue("AB  "));
  EXPECT_EQ(ODUserDefaultsBridge::sharedUserDefaults()->integerForKey("saveCreatorKind"), 2);
}

TEST_F(SavingPanesWindow, ExternalEditorsListKeepsTenAndRefusesEntriesWithoutAProgram) {
  ODPreferencesDialog dialog;
  run(dialog, false, [this](ODPreferencesDialog& d) {
    ASSERT_TRUE(d.selectItemForContainerName("ODPreferencesGeneralExternalEdititorsContainer"));
    auto* pane = dynamic_cast<ODExternalEditorsPane*>(d.currentContainer());
    ASSERT_NE(pane, nullptr);
    pane->quiet = true;
    EXPECT_FALSE(pane->addEditorPath(writeEntry(entries_, "noexec", "[Desktop Entry]\nName=Nothing\n")));
    EXPECT_NE(pane->lastError().find("names no program"), std::string::npos);
    // The loop is bounded by the list's size, not by i, so it also works when the list already
    // holds entries. A refused entry ends the script through the ASSERT, so the loop cannot run
    // forever.
    for (int i = 0; pane->paths().size() < 10; ++i)
      ASSERT_TRUE(pane->addEditorPath(writeEntry(entries_, "e" + std::to_string(i),
                                                 "[Desktop Entry]\nName=E" + std::to_string(i) + "\nExec=e %f\n")));
    EXPECT_FALSE(pane->canAdd());
    EXPECT_FALSE(pane->addEditorPath(pane->paths().front()));
    EXPECT_TRUE(pane->canRemove());  // the added row is selected
    pane->removeSelectedEditor();
    EXPECT_TRUE(pane->canAdd());
    EXPECT_EQ(pane->paths().size(), 9u);
    const std::vector<std::string> before = pane->paths();
    // With nine rows the drop row is 9, one past the last. The first and last entries must change
    // places; a plain move would have put the second entry in front.
    pane->dropEditor(0, before.size());
    EXPECT_EQ(pane->paths().front(), before.back());
    EXPECT_EQ(pane->paths().back(), before.front());
    // The factory values leave the list alone.
    d.restoreToDefaults();
    EXPECT_EQ(pane->paths().size(), 9u);
  });
}

TEST_F(SavingPanesWindow, UpdateCheckNeedsAnHttpsFeedAndAutosaveTellsOfTheNextStart) {
  ODPreferencesDialog dialog;
  run(dialog, false, [](ODPreferencesDialog& d) {
    // Labels are found by object name here, unlike the widgets found by accessible name or text.
    const auto label = [&d](const char* name) { return d.containerView()->findChild<QLabel*>(name); };
    ASSERT_TRUE(d.selectItemForContainerName("ODPreferencesGeneralUpdateContainer"));
    QPushButton* checkNow = widgetCalled<QPushButton>(d, "Check Now");
    ASSERT_NE(checkNow, nullptr);
    EXPECT_FALSE(checkNow->isEnabled());  // no feed: updates come with the system's packages
    ASSERT_NE(label("updateNotice"), nullptr);
    EXPECT_TRUE(label("updateNotice")->text().contains("package manager"));
    EXPECT_EQ(label("lastCheck")->text(), "never");
    // A plain-http feed is not asked either.
    d.standardUserDefaults().setObject(PropertyValue("http://127.0.0.1:9/version"), "ODUpdateFeedURL");
    // Leaving the pane and coming back makes it take up the feed address that was just set.
    ASSERT_TRUE(d.selectItemForContainerName("ODPreferencesGeneralMapContainer"));
    ASSERT_TRUE(d.selectItemForContainerName("ODPreferencesGeneralUpdateContainer"));
    checkNow = widgetCalled<QPushButton>(d, "Check Now");
    EXPECT_FALSE(checkNow->isEnabled());
    EXPECT_EQ(checkNow->accessibleDescription(), "Set an https update feed first");
    EXPECT_TRUE(label("updateNotice")->text().contains("https"));

    ASSERT_TRUE(d.selectItemForContainerName("ODPreferencesSaveGeneralContainer"));
    QLabel* notice = label("autosaveNotice");
    ASSERT_NE(notice, nullptr);
    // isHidden reports the label's own hidden state, so the check does not depend on the window
    // being on screen.
    EXPECT_TRUE(notice->isHidden());
    check(d, "Save documents automatically", true);
    EXPECT_FALSE(notice->isHidden());
    check(d, "Save documents automatically", false);
    EXPECT_TRUE(notice->isHidden());

    // Without an optimiser on the path its check box stays off through each refresh, saying why.
    const QByteArray path = qgetenv("PATH");
    // PATH belongs to the whole process, so the saved value is put back further down.
    qputenv("PATH", "/od-no-such-folder");
    ASSERT_TRUE(d.selectItemForContainerName("ODPreferencesGeneralUpdateContainer"));
    ASSERT_TRUE(d.selectItemForContainerName("ODPreferencesSaveGeneralContainer"));
    check(d, "Save documents automatically", true);
    QCheckBox* optimiser = widgetCalled<QCheckBox>(d, "Post-process with an image optimiser");
    ASSERT_NE(optimiser, nullptr);
    EXPECT_FALSE(optimiser->isEnabled());
    EXPECT_TRUE(optimiser->accessibleDescription().contains("Install jpegoptim"));
    qputenv("PATH", path);
    // Toggling the autosave box makes the pane look for the tools again. The box can come back
    // only if the machine's real PATH holds an optimiser the pane accepts.
    check(d, "Save documents automatically", false);
    EXPECT_TRUE(optimiser->isEnabled()) << "the tools are back";
    EXPECT_EQ(optimiser->accessibleDescription(), "");
  });
}

}  // namespace
}  // namespace saving_panes
}  // namespace od
