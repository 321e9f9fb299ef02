/*
 * Runs the file commands against real files in a temporary folder and checks the disk, the alerts
 * and the selection afterwards. A fixture ties together a minimal selecting view, the commands
 * under test and a scripted host that records alerts and supplies their answers. Tests write
 * files, show the folder, select by index and call a command; because file work may finish after
 * the call returns, they wait before looking at the disk. User defaults, installed services and
 * the undo history are shared by the process, so tests reset the ones they rely on.
 */
#include "Browser/Views/ODBrowserViewFileCommands.h"

#include <gtest/gtest.h>

#include <QFileDialog>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "Bridge/BrowserBridge/ODBrowserBridge.h"
#include "Browser/FileOperations/ODBrowserAction.h"
#include "Browser/FileOperations/ODBrowserItemActions.h"
#include "Browser/FileSystemModel/BaseModel/ODFolderItem.h"
#include "Browser/Views/ODBrowserDisplayModeProvider.h"
#include "Browser/Views/ODBrowserDragDropTestSupport.h"
#include "Browser/Views/ODBrowserView.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

namespace fs = std::filesystem;

// Keeps each call as a list of its own, so a test can tell one call with three files from three
// calls with one.
struct OpeningDelegate : ODBrowserViewDelegate {
  void openFiles(const std::vector<ODItem::Ptr>& items, ODBrowserViewCore&) override { opened.push_back(items); }
  std::vector<std::vector<ODItem::Ptr>> opened;
};

// A view that selects as the concrete views do: alone, or added to the selection.
struct SelectingView : ODBrowserViewCore {
  void selectItem(const ODItem::Ptr& item, bool extend) override {
    // Deselecting comes before the null test, so a null item without extend clears the selection.
    if (!extend)
      for (const auto& other : allItems()) other->setSelected(false);
    if (item) item->setSelected(true);
  }
};

// The members are built in the order they are declared: commands takes view by reference and has
// to come after it.
class BrowserViewFileCommands : public test::BrowserFolderFixture {
 protected:
  // No map: the position search's worker would outlive the data sources made here.
  void SetUp() override {
    test::BrowserFolderFixture::SetUp();
    UserDefaults::standardUserDefaults().setBool(false, "ODMapKitEnabled");
  }
  void TearDown() override {
    // An immutable file cannot be deleted, even by the superuser, so the attribute goes before the
    // base class clears up. It is done here because a failed ASSERT leaves the test early but
    // still reaches TearDown().
    for (const std::string& path : immutable) test::setImmutable(path, false);
    // Puts the defaults back. The installed lambdas capture locals of the test by reference and
    // must not be called once it has ended.
    installBrowserViewFileCommandServices({});
    for (const char* key : {"ODBrowserAskDeletion", "ODMapKitEnabled"})
      UserDefaults::standardUserDefaults().removeObjectForKey(key);
    test::BrowserFolderFixture::TearDown();
  }
  // Shows the folder with these files in it.
  void show(const std::vector<std::string>& names) {
    // The files are written before the folder is shown, so the view's first listing holds them. An
    // empty list shows the folder as it is.
    for (const auto& name : names) test::writeText(file(name), "contents of " + name);
    showAgain();
  }
  // Used alone by tests that make their own files or change the folder's permissions first.
  void showAgain() { view.setDataSource(showFolder()); }
  std::string file(const std::string& name) const { return dir + "/" + name; }
  // Sets the flags on the items directly, without going through the view's selectItem(). The
  // indexes must lie in the list; {} clears the selection.
  void select(std::initializer_list<std::int64_t> indexes) {
    for (const auto& item : view.allItems()) item->setSelected(false);
    for (std::int64_t i : indexes) view.itemAtIndex(i)->setSelected(true);
  }
  // Goes through the list from the start, so the result is ascending whatever the order of
  // selecting.
  std::vector<std::int64_t> selectedIndexes() const {
    std::vector<std::int64_t> indexes;
    for (std::int64_t i = 0; i < view.numberOfItems(); ++i)
      if (view.itemAtIndex(i)->isSelected()) indexes.push_back(i);
    return indexes;
  }
  // Asserted after a command and before looking at the disk, since a command can return while its
  // file work is still going on.
  static bool idle() { return test::browserWorkIsDone(); }
  // Lists the Trash of the test's own user: gio finds it below XDG_DATA_HOME. The private session
  // bus keeps the call away from the desktop session of whoever runs the tests.
  std::string trashList() const {
    return test::captureCommand("XDG_DATA_HOME='" + users.data() + "' dbus-run-session -- gio trash --list");
  }

  test::ScriptedHost host;
  // Paths that TearDown() has to make changeable again.
  std::vector<std::string> immutable;
  SelectingView view;
  ODBrowserViewFileCommands commands{view};
};

// Locked files (no write permission for their owner, or the immutable attribute) are
// reported and stay; the others beside them go to the Trash.
TEST_F(BrowserViewFileCommands, LockedFilesAreReportedAndLeftTheOthersTrashed) {
  OD_REQUIRE_INSTALLED(test::haveTool("gio") && test::haveTool("dbus-run-session") &&
                           fs::exists("/usr/libexec/gvfsd-trash"),
                       "gio (libglib2.0-bin), dbus-run-session (dbus) and gvfs");
  show({"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
  // Mode 0444 takes the owner's write permission away. Linux would still let the owner delete the
  // file, as that depends on the folder, so it is the rule in the commands that keeps it.
  chmod(file("a.jpg").c_str(), 0444);
  // Setting the attribute can fail, for example without the needed privilege; the checks on d.jpg
  // run only when it worked.
  const bool attribute = test::setImmutable(file("d.jpg"), true);
  if (attribute) immutable.push_back(file("d.jpg"));

  select({0});
  // A single locked file leaves nothing to trash: the result is false and the report is the one
  // alert.
  EXPECT_FALSE(commands.trashFiles(commands.fileList()));
  ASSERT_EQ(host.alerts.size(), 1u);
  EXPECT_EQ(host.alerts[0].message, "Cannot delete item");
  EXPECT_NE(host.alerts[0].informative.find("\"a.jpg\""), std::string::npos) << host.alerts[0].informative;
  if (attribute) {
    select({3});
    EXPECT_FALSE(commands.trashFiles(commands.fileList()));
    ASSERT_EQ(host.alerts.size(), 2u);
    EXPECT_NE(host.alerts[1].informative.find("\"d.jpg\""), std::string::npos);
  }
  EXPECT_TRUE(fs::exists(file("a.jpg")));
  EXPECT_EQ(trashList(), "");

  // Emptied so that the next report is at index 0 again.
  host.alerts.clear();
  select({0, 1, 2});
  // One of three is locked: the title changes to "some items", and the result is true because
  // b.jpg and c.jpg were handed over.
  EXPECT_TRUE(commands.trashFiles(commands.fileList()));
  ASSERT_EQ(host.alerts.size(), 1u);
  EXPECT_EQ(host.alerts[0].message, "Cannot delete some items");
  // Trashing goes on after the call returns, so the test waits for both files to leave.
  ASSERT_TRUE(test::pumpUntil([&] { return !fs::exists(file("b.jpg")) && !fs::exists(file("c.jpg")); }));
  ASSERT_TRUE(idle());
  EXPECT_TRUE(fs::exists(file("a.jpg")));
  const std::string listed = trashList();
  // Leaving the folder is not enough: the files must be in the Trash, where the user can get them
  // back.
  EXPECT_NE(listed.find("b.jpg"), std::string::npos) << listed;
  EXPECT_NE(listed.find("c.jpg"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("a.jpg"), std::string::npos) << listed;
  chmod(file("a.jpg").c_str(), 0644);
}

// The question: a ticked box turns it off whichever button was pressed; "Cancel"
// changes nothing.
TEST_F(BrowserViewFileCommands, TheTrashQuestionAndItsSuppressionBox) {
  show({"a.jpg", "b.jpg"});
  auto& defaults = UserDefaults::standardUserDefaults();
  defaults.setBool(true, "ODBrowserAskDeletion");
  select({0});

  // The two scripted answers belong together: the state of the box, and the index of the button
  // pressed.
  host.checkboxAnswers = {false};
  host.alertAnswers = {1};  // Cancel, box not ticked
  EXPECT_FALSE(commands.trashFiles(commands.fileList()));
  // The setting stays on, so the next call asks again.
  EXPECT_TRUE(defaults.boolForKey("ODBrowserAskDeletion"));

  host.checkboxAnswers = {true};
  host.alertAnswers = {1};  // Cancel, box ticked
  EXPECT_FALSE(commands.trashFiles(commands.fileList()));
  ASSERT_EQ(host.alerts.size(), 2u);
  EXPECT_EQ(host.alerts[1].message, "Do you really want to trash the selected file(s)?");
  EXPECT_EQ(host.alerts[1].buttons, (std::vector<std::string>{"Trash", "Cancel"}));
  // The box switched the question off although Cancel was pressed, and a.jpg is still there.
  EXPECT_FALSE(defaults.boolForKey("ODBrowserAskDeletion"));
  ASSERT_TRUE(idle());
  EXPECT_TRUE(fs::exists(file("a.jpg")));

  // Not asked again: the file goes at once.
  EXPECT_TRUE(commands.trashFiles(commands.fileList()));
  // Still the two alerts from before: the third call asked nothing.
  EXPECT_EQ(host.alerts.size(), 2u);
  ASSERT_TRUE(test::pumpUntil([&] { return !fs::exists(file("a.jpg")); }));
}

// The selection moves on to the item that followed the last trashed one.
TEST_F(BrowserViewFileCommands, TrashingMovesTheSelectionOn) {
  std::vector<std::string> names;
  // One-digit names p0 to p9 make the number in a name equal to the item's index.
  for (int i = 0; i < 10; ++i) names.push_back("p" + std::to_string(i) + ".jpg");
  show(names);
  ASSERT_EQ(view.numberOfItems(), 10);
  // Kept to prove later that the same object, not a new one for the same file, is in the list.
  const ODItem::Ptr fifth = view.itemAtIndex(5);
  select({3, 4});
  commands.trashSelectedItems();
  // Checked before the list is read again: it still holds ten items, and the follower of index 4
  // is 5.
  EXPECT_EQ(selectedIndexes(), (std::vector<std::int64_t>{5}));
  ASSERT_TRUE(test::pumpUntil([&] { return !fs::exists(file("p3.jpg")) && !fs::exists(file("p4.jpg")); }));
  ASSERT_TRUE(idle());
  // The folder's own refresh, as its file watch runs it: the items that stay keep their
  // identity and their selection.
  std::dynamic_pointer_cast<ODFolderItem>(view.rootItem())->refresh();
  // The list is reloaded in each round until it shows the refresh: 10 items less 2 are 8.
  ASSERT_TRUE(test::pumpUntil([&] {
    view.reloadItems();
    return view.numberOfItems() == 8;
  }));
  // Two items before it are gone, so index 5 has become 3; the selection travelled with the item.
  EXPECT_EQ(selectedIndexes(), (std::vector<std::int64_t>{3}));
  EXPECT_EQ(view.itemAtIndex(3), fifth);

  // Nothing follows the last item: the selection stays as it was.
  select({7});
  commands.trashSelectedItems();
  EXPECT_EQ(selectedIndexes(), (std::vector<std::int64_t>{7}));
}

// In the widget the follower is selected as a click selects it: one notice.
TEST_F(BrowserViewFileCommands, TheWidgetAnnouncesTheSelectionThatMovedOn) {
  show({"a.jpg", "b.jpg", "c.jpg"});
  // The widget brings file commands of its own, so the fixture's view and commands take no part
  // here.
  ODBrowserView widget("ODIconView", &ODBrowserDisplayModeProvider::fileBrowserColor);
  widget.setDataSource(source);
  widget.reloadData();
  int notices = 0;
  // Set after the data is loaded, so notices from loading are not counted.
  widget.setSelectionDidChangeHandler([&] { ++notices; });
  widget.selectItemAtIndex(0, false, false);
  widget.fileCommands().trashSelectedItems();
  // One notice for selecting a.jpg and one for moving on to b.jpg; deselecting the trashed item
  // must not add a third.
  EXPECT_EQ(notices, 2);
  // The trashed item has not been taken out of the widget's list yet, so the follower is still at
  // index 1.
  EXPECT_EQ(widget.selectedItems(), (std::vector<ODItem::Ptr>{widget.itemAtIndex(1)}));
  ASSERT_TRUE(test::pumpUntil([&] { return !fs::exists(file("a.jpg")); }));
  ASSERT_TRUE(idle());
}

TEST_F(BrowserViewFileCommands, NewFolderTakesTheFirstFreeName) {
  show({});
  const std::string base = vacantFolderNameInParentFolder(dir);
  EXPECT_EQ(base, "untitled folder");
  fs::create_directory(file(base));
  // With a folder on the plain name and a file on number 2, the first free name is number 3.
  test::writeText(file(base + " 2"), "a file takes the name as well");
  EXPECT_EQ(commands.vacantFolderPath(), file("untitled folder 3"));
  // Asking for the vacant path beforehand has created nothing, so the new folder gets the very
  // path that was announced.
  EXPECT_EQ(commands.makeNewFolder(), file("untitled folder 3"));
  EXPECT_TRUE(fs::is_directory(file("untitled folder 3")));
  ASSERT_TRUE(idle());
}

// Duplicates and aliases land beside their files, in a folder that can be written.
TEST_F(BrowserViewFileCommands, DuplicatesAndAliasesInPlace) {
  show({"a.jpg", "b.jpg"});
  select({0});
  commands.duplicateSelectedItems();
  // The copy is finished before the alias is asked for, so the alias finds the copy's name already
  // taken.
  ASSERT_TRUE(idle());
  commands.makeAliasSelectedItems();
  ASSERT_TRUE(idle());
  const auto names = test::namesIn(dir);
  // Two originals, one copy and one link.
  ASSERT_EQ(names.size(), 4u) << ::testing::PrintToString(names);
  int copies = 0, links = 0;
  for (const auto& name : names) {
    if (name == "a.jpg" || name == "b.jpg") continue;
    // rfind() from position 0 tests for a prefix: the new names come from a.jpg, the selected
    // file.
    EXPECT_EQ(name.rfind("a", 0), 0u) << name;
    if (fs::is_symlink(file(name))) {
      ++links;
      // Resolving the link must lead to a.jpg itself.
      EXPECT_EQ(fs::canonical(file(name)), fs::canonical(file("a.jpg")));
    } else {
      ++copies;
      // The copy is a file of its own with the same bytes.
      EXPECT_EQ(test::readFileBytes(file(name)), test::readFileBytes(file("a.jpg")));
    }
  }
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(links, 1);
}

TEST_F(BrowserViewFileCommands, NothingIsDuplicatedInAReadOnlyFolder) {
  // Written while the folder still accepts new files.
  test::writeText(file("a.jpg"), "x");
  chmod(dir.c_str(), 0555);
  // The superuser writes anywhere but into an immutable folder.
  if (test::setImmutable(dir, true)) immutable.push_back(dir);
  // Shown after the change, so the items are made from the folder in its read-only state.
  showAgain();
  auto& undo = ODBrowserActionsController::sharedController()->undoManager();
  // The undo history is shared by all tests; emptied here, it can only hold what the two commands
  // below add.
  undo.removeAllActions();
  select({0});
  commands.duplicateSelectedItems();
  commands.makeAliasSelectedItems();
  ASSERT_TRUE(idle());
  EXPECT_EQ(test::namesIn(dir), (std::vector<std::string>{"a.jpg"}));
  EXPECT_FALSE(undo.canUndo());  // not even tried
  EXPECT_TRUE(host.alerts.empty());
  // The attribute goes first, because an immutable folder refuses a change of mode. The list is
  // then cleared, as TearDown() has nothing left to do for it.
  for (const std::string& path : immutable) test::setImmutable(path, false);
  immutable.clear();
  chmod(dir.c_str(), 0755);
}

// The folder panel asks for one folder, opening in the shown one; the user's choice gets
// the copies or the files themselves, a cancelled panel nothing.
TEST_F(BrowserViewFileCommands, CopyAndMoveToAFolderChosenInThePanel) {
  show({"a.jpg", "b c.jpg", "d.jpg"});
  // Lies outside the shown folder, so copies and moves can be told apart by what stays behind.
  const std::string target = users.home() + "/Target";
  fs::create_directories(target);
  std::vector<std::string> titles;
  bool confirm = false;
  ODBrowserViewFileCommandServices services;
  // Takes the place of the modal panel. It captures by reference, so changing confirm later also
  // works through the installed copy.
  services.runFolderPanel = [&](QFileDialog& panel) {
    titles.push_back(panel.windowTitle().toStdString());
    // Both sides are compared as real paths, in case the temporary folder is reached through a
    // link.
    EXPECT_EQ(fs::path(panel.directory().absolutePath().toStdString()), fs::canonical(fs::path(file("a.jpg")).parent_path()));
    EXPECT_EQ(panel.fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(panel.testOption(QFileDialog::ShowDirsOnly));
    EXPECT_FALSE(panel.testOption(QFileDialog::ReadOnly));  // new folders allowed
    // Nothing is selected in the panel, and in directory mode Qt then reports the current folder
    // as the choice, which makes this the answer.
    panel.setDirectory(QString::fromStdString(target));
    return confirm;
  };
  installBrowserViewFileCommandServices(services);

  select({0, 1});
  commands.copyMainAreaToIfSelected();
  ASSERT_TRUE(idle());
  // The runner returned false: the panel was shown, but nothing was copied.
  EXPECT_TRUE(test::namesIn(target).empty());
  confirm = true;
  commands.copyMainAreaToIfSelected();
  ASSERT_TRUE(idle());
  EXPECT_EQ(test::namesIn(target), (std::vector<std::string>{"a.jpg", "b c.jpg"}));
  EXPECT_TRUE(fs::exists(file("a.jpg")));

  // By now Target is the folder last chosen, yet the runner still expects the shown folder: a
  // given start folder goes before the remembered one.
  select({2});
  commands.moveMainAreaToIfSelected();
  ASSERT_TRUE(idle());
  EXPECT_EQ(test::namesIn(target), (std::vector<std::string>{"a.jpg", "b c.jpg", "d.jpg"}));
  EXPECT_FALSE(fs::exists(file("d.jpg")));
  EXPECT_EQ(titles, (std::vector<std::string>{"Copy selected Files to", "Copy selected Files to",
                                              "Move selected Files to"}));

  select({});
  commands.copyMainAreaToIfSelected();
  EXPECT_EQ(titles.size(), 3u);  // no panel without a selection
}

// A panel asked for with no start folder opens in the user's Pictures, then in the folder
// last chosen (never in the program's working folder).
TEST_F(BrowserViewFileCommands, AFolderPanelStartsInPicturesThenInTheLastChosenFolder) {
  const std::string pictures = users.home() + "/Pictures", chosen = users.home() + "/Chosen";
  fs::create_directories(pictures);
  fs::create_directories(chosen);
  // The tests above have left a chosen folder behind, which would win over Pictures.
  UserDefaults::standardUserDefaults().removeObjectForKey("ODFolderPanelLastChosenFolder");
  std::vector<std::string> opened;
  ODBrowserViewFileCommandServices services;
  services.runFolderPanel = [&](QFileDialog& panel) {
    // Noted before the runner changes the folder, so it is where the panel opened.
    opened.push_back(fs::weakly_canonical(panel.directory().absolutePath().toStdString()).string());
    panel.setDirectory(QString::fromStdString(chosen));
    panel.selectFile(QString::fromStdString(chosen));
    return true;
  };
  installBrowserViewFileCommandServices(services);
  EXPECT_EQ(chooseFolderInPanel("First"), chosen);
  EXPECT_EQ(chooseFolderInPanel("Second"), chosen);
  // The first panel had nothing remembered and opened in Pictures; its choice became the start of
  // the second.
  EXPECT_EQ(opened, (std::vector<std::string>{fs::canonical(pictures).string(), fs::canonical(chosen).string()}));
  // TearDown() does not remove this key, so the test does.
  UserDefaults::standardUserDefaults().removeObjectForKey("ODFolderPanelLastChosenFolder");
}

// Opening hands over the files only; "open with" starts the chosen program with each
// path as one argument, however the names look.
TEST_F(BrowserViewFileCommands, OpeningAndOpenWith) {
  OD_REQUIRE_INSTALLED(test::haveTool("gio"), "gio (libglib2.0-bin)");
  // Made before show(), so the listing has a folder beside the three files.
  fs::create_directories(file("sub"));
  show({"plain.jpg", "two words.jpg", "semi;colon.jpg"});
  auto delegate = std::make_shared<OpeningDelegate>();
  view.setDelegate(delegate);
  ASSERT_EQ(view.numberOfItems(), 4);
  std::vector<std::int64_t> files;
  ODItem::Ptr folder;
  // Sorts the items by kind, so the test does not depend on where the folder stands in the list.
  for (std::int64_t i = 0; i < 4; ++i) {
    if (view.itemAtIndex(i)->isFolder())
      folder = view.itemAtIndex(i);
    else
      files.push_back(i);
  }
  ASSERT_TRUE(folder);
  ASSERT_EQ(files.size(), 3u);

  commands.openFiles({folder});
  EXPECT_TRUE(delegate->opened.empty());  // only a folder
  commands.openFiles(view.allItems());
  // One call for the whole list, with the folder left out.
  ASSERT_EQ(delegate->opened.size(), 1u);
  EXPECT_EQ(delegate->opened[0].size(), 3u);
  for (const auto& item : delegate->opened[0]) EXPECT_TRUE(item->isFile());

  select({files[0], files[1], files[2]});
  commands.openWithOpenWithApp();  // no application chosen: nothing starts

  const std::string record = users.home() + "/argv.txt";
  // The space in the name checks that the program's own path stays in one piece too.
  const std::string program = users.home() + "/record args";
  // The script writes one argument per line to a side file and renames it when complete. The test
  // waits for the record to exist, so it can never read half of it.
  test::writeText(program, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.part\"\nmv \"$0.part\" '" +
                               record + "'\n");
  chmod(program.c_str(), 0755);
  // The same program chosen as a desktop entry.
  const std::string entry = users.home() + "/recorder.desktop";
  // %F accepts several files at once, so one start gets all three. The quotes hold the program's
  // path together in spite of its space.
  test::writeText(entry, "[Desktop Entry]\nType=Application\nName=Recorder\nExec=\"" + program + "\" %F\n");
  std::vector<std::string> expected;
  for (std::int64_t i : files) expected.push_back(view.itemAtIndex(i)->resolvedPath());
  for (const std::string& application : {program, entry}) {
    SCOPED_TRACE(application);
    // Removed for each round; otherwise the second would find the first one's record and pass
    // without a start.
    fs::remove(record);
    ODBrowserViewFileCommandServices services;
    services.openWithApplicationPath = [&] { return application; };
    installBrowserViewFileCommandServices(services);
    commands.openWithOpenWithApp();
    // Twenty seconds, as the program is started detached and there is no process to wait for.
    ASSERT_TRUE(test::pumpUntil([&] { return fs::exists(record); }, std::chrono::milliseconds(20000)));
    std::ifstream in(record);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Equal lists mean that "two words.jpg" and "semi;colon.jpg" each arrived as one argument, in
    // view order.
    EXPECT_EQ(lines, expected);
  }
}

TEST_F(BrowserViewFileCommands, EnclosingFolderAndRefresh) {
  show({"a.jpg"});
  EXPECT_EQ(view.numberOfItems(), 1);
  // Written behind the view's back: the refresh has to find it.
  test::writeText(file("b.jpg"), "new");
  commands.refreshList();
  view.reloadItems();
  EXPECT_EQ(view.numberOfItems(), 2);

  commands.moveToEnclosingFolder();
  view.reloadItems();
  ASSERT_TRUE(view.rootItem());
  // The test folder lies directly in the home folder, so one step up ends there.
  EXPECT_EQ(view.rootItem()->path(), users.home());
}

// Labels and ratings reach every selected file; without a selection nothing is done.
TEST_F(BrowserViewFileCommands, LabelsAndRatingsOfTheSelection) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  // Real pictures this time, not the text files that show() writes.
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
    ASSERT_TRUE(test::runCommand("convert -size 24x16 xc:teal '" + file(name) + "'"));
  showAgain();
  auto& undo = ODBrowserActionsController::sharedController()->undoManager();

  // b.jpg is left out to show that an unselected file keeps rating 0 and label 0.
  select({0, 2});
  commands.setRatingForSelectedItems(4);
  ASSERT_TRUE(idle());
  // The name of the newest undo step shows that the change ran as an undoable action.
  EXPECT_EQ(undo.undoActionName(), "Rating");
  commands.setLabelForSelectedItems(6);
  ASSERT_TRUE(idle());
  EXPECT_EQ(undo.undoActionName(), "Label");
  const struct {
    const char* name;
    long rating, label;
  } cases[] = {{"a.jpg", 4, 6}, {"b.jpg", 0, 0}, {"c.jpg", 4, 6}};
  for (const auto& c : cases) {
    EXPECT_EQ(ODBrowserBridge::ratingAtPath(file(c.name)), c.rating) << c.name;
    // A new item is made from the path, so the label does not come from the item in the view.
    EXPECT_EQ(ODItem::itemWithPath(file(c.name), nullptr)->labelColor(), c.label) << c.name;
  }

  select({});
  commands.setRatingForSelectedItems(1);
  commands.setLabelForSelectedItems(2);
  ASSERT_TRUE(idle());
  EXPECT_EQ(undo.undoActionName(), "Label");  // no new step
  // The rating is still 4, not the 1 asked for without a selection.
  EXPECT_EQ(ODBrowserBridge::ratingAtPath(file("a.jpg")), 4);
}

}  // namespace
}  // namespace od
