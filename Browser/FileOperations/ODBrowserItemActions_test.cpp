/*
 * Runs the undoable file actions, the permanent delete and the photo export on real files in the
 * fixture's folders and reads the disk back. An action goes through controller->performAction(),
 * and undo and redo go through undoManager(). Work may finish later on the main queue, so the
 * tests pump until done() or call idle() before they look at the result. What the user would be
 * told collects in host.alerts, where an empty list means nothing was reported. Tests that replace
 * the trash function have to set it back to null themselves.
 */
#include "Browser/FileOperations/ODBrowserItemActions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Browser/FileOperations/FileActionsTestSupport.h"
#include "Browser/FileOperations/ODBrowserFileOperationAction.h"
#include "Browser/FileOperations/ODExportIPhotoFileOperation.h"
#include "Browser/FileSystemModel/BaseModel/ODFileItem.h"
#include "Browser/FileOperations/ODFileOperationKinds.h"
#include "Browser/FileSystemModel/ODFileTransfer.h"
#include "Platform/CarbonCore/MacErrors.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

namespace fs = std::filesystem;
using FileActions = test::FileActionsFixture;

// gio reads the Trash through the gvfs daemon, which needs a session bus of its own.
std::string gioTrashList(const std::string& dataHome) {
  // Pointing XDG_DATA_HOME at the fixture's data folder makes gio list that Trash and not the one
  // of whoever runs the tests. The path stands between single quotes in a shell command, so it
  // must not contain one.
  return test::captureCommand("XDG_DATA_HOME='" + dataHome + "' dbus-run-session -- gio trash --list");
}

TEST_F(FileActions, TrashedFilesComeBackOnUndoWithTheirTrashEntriesGone) {
  OD_REQUIRE_INSTALLED(test::haveTool("gio") && test::haveTool("dbus-run-session") &&
                           std::filesystem::exists("/usr/libexec/gvfsd-trash"),
                       "gio (libglib2.0-bin), dbus-run-session (dbus) and gvfs");
  // The name with a space matters: a trash entry stores the original path percent-encoded, and gio
  // prints it decoded, so the search for "b c.jpg" below succeeds only when the encoding was
  // right.
  const auto files = makeFiles("pics", {"a.jpg", "b c.jpg", "d.png"});
  auto action = ODBrowserTrashItemsAction::actionWithFiles(files);
  EXPECT_EQ(action->name(), "Move to Trash");
  ASSERT_TRUE(controller->performAction(action));
  ASSERT_TRUE(test::pumpUntil([&] { return action->done(); }));
  for (const auto& f : files) EXPECT_FALSE(fs::exists(f));
  // A separate program reads the Trash here, which checks that the entries follow the shared
  // desktop format and not just this program's own idea of it.
  const std::string listed = gioTrashList(folders.data());
  for (const auto& f : files) EXPECT_NE(listed.find(f), std::string::npos) << listed;

  ASSERT_TRUE(undoManager().undo());
  ASSERT_TRUE(idle());
  for (const auto& f : files) EXPECT_TRUE(fs::exists(f));
  // The listing and the info folder are both checked, because an info file left without its
  // trashed item need not show up in what gio lists.
  EXPECT_EQ(gioTrashList(folders.data()), "");
  EXPECT_TRUE(test::namesIn(folders.data() + "/Trash/info").empty());
  EXPECT_TRUE(undoManager().canRedo());
}

TEST_F(FileActions, MoreThan200FilesGoToTheTrashOneByOneAtOnce) {
  std::vector<std::string> names;
  // 201 names, f0.txt to f200.txt, are the smallest batch that counts as more than 200.
  for (int i = 0; i < 201; ++i) names.push_back("f" + std::to_string(i) + ".txt");
  const auto files = makeFiles("many", names);
  auto action = ODBrowserTrashItemsAction::actionWithFiles(files);
  ASSERT_TRUE(controller->performAction(action));
  // Nothing was pumped between performAction() and this line, so done() can be true only if the
  // whole batch was handled within the call.
  EXPECT_TRUE(action->done());  // no report to wait for
  // One destination is recorded per file, even on this direct path; the following check shows that
  // the source folder was emptied as well.
  EXPECT_EQ(action->dstFiles().size(), 201u);
  EXPECT_TRUE(test::namesIn(file("many")).empty());
  ASSERT_TRUE(idle());
}

// Stands in for the real trash function: it moves nothing, leaves the output string unset and
// returns the error that the alerts below word as a volume without a Trash.
OSErr refuseTrash(const std::string&, std::string*) { return dirNFErr; }

// No answer is queued for the alert, and the file must then survive: removal for good needs an
// explicit choice. With one file the alert is a question, with several it is a notice.
TEST_F(FileActions, ASingleFileTheTrashRefusesIsKeptWhenNobodyAnswers) {
  const auto files = makeFiles("pics", {"a.jpg"});
  setTrashItemFunctionForTesting(refuseTrash);
  auto action = ODBrowserTrashItemsAction::actionWithFiles(files);
  ASSERT_TRUE(controller->performAction(action));
  ASSERT_TRUE(test::pumpUntil([&] { return action->done(); }));
  // The hook is reset before the assertions that follow, since a failing ASSERT returns from the
  // test at once and would skip a later reset.
  setTrashItemFunctionForTesting(nullptr);
  ASSERT_EQ(host.alerts.size(), 1u);
  EXPECT_EQ(host.alerts[0].message,
            "Couldn't move item \"a.jpg\" to the trash. Do you want to remove it permanently?");
  EXPECT_EQ(host.alerts[0].buttons, (std::vector<std::string>{"Remove", "Don't Remove"}));
  EXPECT_TRUE(fs::exists(files[0]));
  // The step with nothing to undo may be withdrawn after done() turns true, so the test pumps for
  // it and does not read the count straight away.
  ASSERT_TRUE(test::pumpUntil([&] { return undoManager().undoCount() == 0; }));
  EXPECT_FALSE(undoManager().canUndo());

  // With several files the error is only shown, and the step stays.
  const auto two = makeFiles("more", {"b.jpg", "c.jpg"});
  setTrashItemFunctionForTesting(refuseTrash);
  auto several = ODBrowserTrashItemsAction::actionWithFiles(two);
  ASSERT_TRUE(controller->performAction(several));
  ASSERT_TRUE(test::pumpUntil([&] { return several->done(); }));
  setTrashItemFunctionForTesting(nullptr);
  ASSERT_EQ(host.alerts.size(), 2u);
  // At most one button means there is nothing to choose, unlike the Remove / Don't Remove question
  // for a single file.
  EXPECT_LE(host.alerts[1].buttons.size(), 1u);
  // One notice names each file that stayed, and why.
  EXPECT_EQ(host.alerts[1].message,
            "The file b.jpg was not moved to the Trash: its volume has no Trash.\n"
            "The file c.jpg was not moved to the Trash: its volume has no Trash.");
  EXPECT_EQ(host.alerts[1].informative, "0 of 2 items were moved to the Trash.");
  // The condition is never true, so this simply runs the queue for 20 ms. That gives a late
  // withdrawal of the step time to happen before the count is read; the false result is expected
  // and ignored.
  test::pumpUntil([] { return false; }, std::chrono::milliseconds(20));
  // The first action's step was withdrawn above, so the one that is left belongs to the second
  // action, although none of its files moved.
  EXPECT_EQ(undoManager().undoCount(), 1u);
  for (const auto& f : two) EXPECT_TRUE(fs::exists(f));
}

TEST_F(FileActions, RenameInOtherLetterCaseAndItsUndo) {
  const auto files = makeFiles("pics", {"a.jpg"});
  auto action = ODBrowserRenameItemAction::actionWithOldLocation(files[0], file("pics/A.jpg"));
  ASSERT_TRUE(controller->performAction(action));
  // The folder's own listing is compared because fs::exists() would accept either spelling on a
  // volume that ignores letter case.
  EXPECT_EQ(test::namesIn(file("pics")), std::vector<std::string>{"A.jpg"});
  ASSERT_TRUE(undoManager().undo());
  ASSERT_TRUE(idle());
  EXPECT_EQ(test::namesIn(file("pics")), std::vector<std::string>{"a.jpg"});

  // A rename onto an existing item fails and leaves nothing to undo.
  makeFiles("pics", {"b.jpg"});
  // The source is named a.jpg again thanks to the undo above. The target b.jpg is a different
  // file, so this is a real clash and not a change of letter case.
  auto clash = ODBrowserRenameFolderAction::actionWithOldLocation(file("pics/a.jpg"), file("pics/b.jpg"));
  EXPECT_FALSE(controller->performAction(clash));
  ASSERT_TRUE(test::pumpUntil([&] { return undoManager().undoCount() == 0; }));
  EXPECT_EQ(test::namesIn(file("pics")), (std::vector<std::string>{"a.jpg", "b.jpg"}));
}

// A command that renamed and sorted files on its own (names exchanged among the files,
// one file into new nested folders): the placement taken before finds every move by the
// files' identity, and the step's undo and redo walk them back and forth.
TEST_F(FileActions, MovesACommandMadeAreUndoneAsOneStep) {
  // stays.jpg is left alone by the command, so it must not be counted among the moves.
  makeFiles("shot", {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "stays.jpg"});
  fs::create_directories(file("shot/old"));
  // This has to be taken while the old names are still in place, as changesSince() compares the
  // later state with it.
  const auto before = ODItemsPlacement::ofFolders({file("shot")}, 3);
  // Comparing contents shows which file sits under a name; after b and c have changed places a
  // list of names would look the same. A file that cannot be opened reads as an empty string.
  const auto contentsOf = [&](const std::string& name) {
    std::ifstream in(file("shot/" + name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string a = contentsOf("a.jpg"), b = contentsOf("b.jpg"), c = contentsOf("c.jpg"), d = contentsOf("d.jpg");
  // The command: a → x, b ↔ c, d → 2014/03/d.jpg (both folders new).
  fs::rename(file("shot/a.jpg"), file("shot/x.jpg"));
  // The swap goes through the spare name t, because a direct rename of b onto c would replace c
  // and lose its contents.
  fs::rename(file("shot/b.jpg"), file("shot/t"));
  fs::rename(file("shot/c.jpg"), file("shot/b.jpg"));
  fs::rename(file("shot/t"), file("shot/c.jpg"));
  fs::create_directories(file("shot/2014/03"));
  // This new folder receives no moved file, so it is missing from madeFolders below and the undo
  // leaves it where it is.
  fs::create_directories(file("shot/empty"));
  fs::rename(file("shot/d.jpg"), file("shot/2014/03/d.jpg"));

  ODItemsPlacement::Changes changes = before.changesSince();
  // Only the end points count: a to x, b to c, c to b and d to 2014/03/d.jpg make four, and the
  // stop at t is not a move of its own.
  EXPECT_EQ(changes.moves.size(), 4u);
  // The outer folder comes before the inner one, and both are listed although a single
  // create_directories() call made them.
  EXPECT_EQ(changes.madeFolders, (std::vector<std::string>{file("shot/2014"), file("shot/2014/03")}));
  // The moves are already on disk when the action is built, so performing it only has to register
  // the undo step under the given name.
  auto action = std::make_shared<ODBrowserMoveItemsAction>(changes.moves, changes.madeFolders, "Rename 4 Files");
  ASSERT_TRUE(controller->performAction(action));
  ASSERT_TRUE(idle());
  EXPECT_EQ(undoManager().undoActionName(), "Rename 4 Files");
  EXPECT_EQ(controller->actionToUndo(), action);
  // The action reports the folder the files started from, not the new 2014/03 that one of them
  // went into.
  EXPECT_EQ(action->folders(), std::vector<std::string>{file("shot")});
  EXPECT_EQ(contentsOf("x.jpg"), a) << "performing the step moves nothing again";

  ASSERT_TRUE(undoManager().undo());
  ASSERT_TRUE(idle());
  // 2014 and 2014/03 are gone because the step recorded them as made, while old was there before
  // and empty was never recorded.
  EXPECT_EQ(test::namesIn(file("shot")),
            (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg", "d.jpg", "empty", "old", "stays.jpg"}));
  EXPECT_EQ(contentsOf("a.jpg"), a);
  EXPECT_EQ(contentsOf("b.jpg"), b);
  EXPECT_EQ(contentsOf("c.jpg"), c);
  EXPECT_EQ(contentsOf("d.jpg"), d);

  ASSERT_TRUE(undoManager().redo());
  ASSERT_TRUE(idle());
  EXPECT_EQ(contentsOf("x.jpg"), a);
  // After the redo b.jpg holds what c.jpg held at first, so the exchange was repeated and not just
  // the names restored.
  EXPECT_EQ(contentsOf("b.jpg"), c);
  EXPECT_EQ(contentsOf("2014/03/d.jpg"), d);
  EXPECT_TRUE(host.alerts.empty());

  // A former name another file took meanwhile is never put over: that file stays where
  // it is, the user is told, and the others go back.
  test::writeText(file("shot/a.jpg"), "newer");
  ASSERT_TRUE(undoManager().undo());
  ASSERT_TRUE(idle());
  EXPECT_EQ(contentsOf("a.jpg"), "newer");
  // a.jpg is taken by the newer file, so the move back from x.jpg is the one that cannot be made;
  // d.jpg returns and its emptied folders go.
  EXPECT_EQ(contentsOf("x.jpg"), a);
  EXPECT_EQ(contentsOf("d.jpg"), d);
  EXPECT_FALSE(fs::exists(file("shot/2014")));
  ASSERT_EQ(host.alerts.size(), 1u);
  // The alert has to mention the single item that stayed; the rest of its wording is left open.
  EXPECT_NE(host.alerts[0].message.find('1'), std::string::npos) << host.alerts[0].message;
  // Undoing an exchange of names needs an interim name somewhere. A name beginning with a dot in
  // this folder would be one that was left behind, even though one of the moves was refused.
  for (const std::string& name : test::namesIn(file("shot"))) EXPECT_NE(name[0], '.') << name;
}

TEST_F(FileActions, NewFoldersTakeVacantNamesAndStayWhenFilledBeforeTheirUndo) {
  fs::create_directories(file("p/untitled folder"));
  fs::create_directories(file("p/untitled folder 2"));
  // The plain name and the one numbered 2 are taken, so the first free name is the one numbered 3.
  EXPECT_EQ(vacantFolderNameInParentFolder(file("p")), "untitled folder 3");
  auto action = ODBrowserNewFolderAction::actionWithLocation(file("p"));
  ASSERT_TRUE(controller->performAction(action));
  EXPECT_TRUE(fs::is_directory(file("p/untitled folder 3")));
  ASSERT_TRUE(undoManager().undo());
  ASSERT_TRUE(idle());
  EXPECT_FALSE(fs::exists(file("p/untitled folder 3")));
  ASSERT_TRUE(undoManager().redo());
  ASSERT_TRUE(idle());
  EXPECT_TRUE(fs::is_directory(file("p/untitled folder 3")));

  // The folder is now no longer empty, so removing it on undo would take the user's file along.
  // The undo still reports success but leaves folder and file alone.
  test::writeText(file("p/untitled folder 3/moved in.jpg"), "kept");
  ASSERT_TRUE(undoManager().undo());
  ASSERT_TRUE(idle());
  EXPECT_TRUE(fs::exists(file("p/untitled folder 3/moved in.jpg")));
}

TEST_F(FileActions, AliasesAreLinksToWhatTheTargetResolvesTo) {
  // The alias operation is created from parameters by the factory registered here; repeated calls
  // in one process do nothing.
  installFileOperationKinds();
  const auto files = makeFiles("src", {"a.jpg", "b.jpg"});
  fs::create_directories(file("links"));
  auto action = ODBrowserFileOperationAction::actionMakeAliasesForFiles(files, file("links"), false);
  ASSERT_TRUE(controller->performAction(action));
  ASSERT_TRUE(idle());
  ASSERT_TRUE(action->revertParameters());
  const auto& items = action->revertParameters()->revertItems;
  ASSERT_EQ(items.size(), 2u);
  // The revert item has the link as source and the original as destination. It carries no date, so
  // undo recognises the alias by its target and not by its age.
  EXPECT_EQ(items[0].source, file("links/a.jpg"));
  EXPECT_EQ(items[0].destination, files[0]);
  EXPECT_FALSE(items[0].date);

  // An alias of the alias, in the alias's own folder, takes the " alias" suffix and
  // points where readlink -f says the first one does.
  auto second = ODBrowserFileOperationAction::actionMakeAliasesForFiles({file("links/a.jpg")}, file("links"), false);
  ASSERT_TRUE(controller->performAction(second));
  ASSERT_TRUE(idle());
  // links/a.jpg is already taken by the first alias, so the suffix goes in front of the extension:
  // "a alias.jpg".
  ASSERT_TRUE(fs::is_symlink(file("links/a alias.jpg")));
  const std::string resolved = test::captureCommand("readlink -f -- '" + file("links/a.jpg") + "'");
  // The text stored in the link is compared, not the file it leads to: a link to links/a.jpg would
  // open the same photo but break once the first alias is undone. readlink ends its output with a
  // newline, hence the one added here.
  EXPECT_EQ(fs::read_symlink(file("links/a alias.jpg")).string() + "\n", resolved);

  // The newer alias is undone first, while links/a.jpg still exists. The check before its removal
  // resolves that recorded path to recognise the link.
  ASSERT_TRUE(undoManager().undo());
  ASSERT_TRUE(idle());
  EXPECT_FALSE(fs::exists(file("links/a alias.jpg")));
  ASSERT_TRUE(undoManager().undo());
  ASSERT_TRUE(idle());
  EXPECT_TRUE(test::namesIn(file("links")).empty());
  for (const auto& f : files) EXPECT_TRUE(fs::exists(f));
}

TEST_F(FileActions, PermanentDeleteKeepsWhatALinkInsideTheFolderPointsTo) {
  const auto outside = makeFiles("outside", {"precious.jpg"});
  makeFiles("doomed/sub", {"x.jpg"});
  fs::create_symlink(file("outside"), file("doomed/sub/link to folder"));
  fs::create_symlink(outside[0], file("doomed/link to file"));
  // The second path does not exist, and the empty alert list below shows that deleting an absent
  // item is not reported as an error.
  auto op = ODFileDeleteOperation::operationDeleteFiles({file("doomed"), file("missing")});
  EXPECT_EQ(op->title(), "Delete files permanently");
  ASSERT_TRUE(test::runToEnd(op));
  EXPECT_FALSE(fs::exists(file("doomed")));
  EXPECT_TRUE(fs::exists(outside[0]));
  // Without revert parameters there is nothing an undo step could be built from: a permanent
  // delete is final.
  EXPECT_FALSE(op->revertOperationParameters());
  EXPECT_TRUE(host.alerts.empty());
}

// An item that cannot be removed (the kernel's own files refuse even the superuser)
// shows the error; "Proceed" goes on with the next path, "Stop" ends the run.
TEST_F(FileActions, AFailedPermanentDeleteAsksWhetherToGoOn) {
  for (const int answer : {0, 1}) {
    // The files are made anew in each round, because the round answered with "Proceed" deletes
    // next.jpg.
    const auto files = makeFiles("doomed", {"next.jpg"});
    host.alerts.clear();
    host.alertAnswers = {answer};
    // The path that must fail comes first, so the answer decides about a file that has not been
    // touched yet.
    auto op = ODFileDeleteOperation::operationDeleteFiles({"/proc/self/status", files[0]});
    ASSERT_TRUE(test::runToEnd(op));
    ASSERT_EQ(host.alerts.size(), 1u);
    EXPECT_EQ(host.alerts[0].buttons, (std::vector<std::string>{"Proceed", "Stop"}));
    // Answer 0 picks "Proceed": next.jpg is deleted and the run is not canceled. Answer 1 picks
    // "Stop": next.jpg stays and canceled() is true.
    EXPECT_EQ(fs::exists(files[0]), answer == 1) << answer;
    EXPECT_EQ(op->canceled(), answer == 1);
    EXPECT_TRUE(fs::exists("/proc/self/status"));
  }
}

// Without photo-library sources no item is a library, category or album: photos given
// on their own have no export folder to go to, and the run still ends.
TEST_F(FileActions, PhotoLibraryExportWithoutALibraryItemWritesNothing) {
  const auto files = makeFiles("photos", {"a.jpg", "b.jpg"});
  fs::create_directories(file("export"));
  std::vector<ODItem::Ptr> items;
  for (const auto& f : files) items.push_back(ODFileItem::make(f, ODItem::Ptr()));
  // The copying and the aliasing kind share the steps that choose a folder, so both must leave the
  // same export folder empty.
  for (auto op : {ODExportIPhotoFileOperation::operationExportIPhotoItemsByCopy(items, file("export")),
                  ODExportIPhotoFileOperation::operationExportIPhotoItemsByAlias(items, file("export"))}) {
    ASSERT_TRUE(test::runToEnd(op));
    // The count is of items handled, not of photos written, so it reaches 2 although the folder
    // stays empty.
    EXPECT_EQ(op->proceedObjects(), 2);
    EXPECT_TRUE(test::namesIn(file("export")).empty());
  }
  EXPECT_EQ(ODExportIPhotoFileOperation::operationExportIPhotoItemsByCopy(items, file("export"))->title(),
            "Make Copy of iPhoto Library Content");
  EXPECT_EQ(ODExportIPhotoFileOperation::operationExportIPhotoItemsByAlias(items, file("export"))->title(),
            "Create Aliases to iPhoto Library Content");
}

}  // namespace
}  // namespace od
