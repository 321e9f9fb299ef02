/*
 * Exercises file operation actions through a controller, with real files in a scratch folder. A
 * typical test performs an action, pumps the main queue until the controller and its undo manager
 * are idle, and then compares the folder contents with the undo and redo state. Checks placed
 * before the pump look at a run still under way. The last test builds actions without performing
 * them and checks their types, names and undoability.
 */
#include "Browser/FileOperations/ODBrowserFileOperationAction.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "Browser/FileOperations/FileActionsTestSupport.h"
#include "Browser/FileOperations/ODBrowserItemActions.h"
#include "Browser/FileOperations/ODFileOperationsPalette.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

namespace fs = std::filesystem;
using FileActions = test::FileActionsFixture;

// Compares by pointer, so it finds this very operation and not one with equal parameters. A null
// operation answers false, which is why the tests ask while the run is still held by the action.
bool inPalette(const ODFileOperation::Ptr& operation) {
  const auto& listed = ODFileOperationsPalette::sharedInstance().fileOperations();
  return operation && std::find(listed.begin(), listed.end(), operation) != listed.end();
}

TEST_F(FileActions, CopyUndoneWithoutThePaletteAndRedoneFromTheSameParameters) {
  const auto files = makeFiles("src", {"a.jpg", "b.jpg", "c.jpg"});
  fs::create_directories(file("dst"));
  std::vector<std::string> digests;
  // Taken before the copy, so the redone files are measured against the sources as they first
  // were. The names and lengths differ (a.jpg has 4100 x characters, b.jpg 4200), so mixed-up
  // contents would show.
  for (const auto& f : files) digests.push_back(test::sha256Of(f));

  auto action = ODBrowserFileOperationAction::actionCopyFiles(files, file("dst"), false);
  EXPECT_EQ(action->name(), "Copy Files");
  ASSERT_TRUE(controller->performAction(action));
  EXPECT_TRUE(inPalette(action->fileOperation()));
  EXPECT_FALSE(action->doAction());  // a second do while the run lasts is refused
  ASSERT_TRUE(idle());
  EXPECT_TRUE(action->done());
  EXPECT_FALSE(action->doAction());  // and once it is done
  EXPECT_EQ(test::namesIn(file("dst")), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
  ASSERT_TRUE(action->revertParameters());
  // The finished copy recorded one item for each of the three files.
  EXPECT_EQ(action->revertParameters()->revertItems.size(), 3u);
  EXPECT_EQ(undoManager().undoActionName(), "Copy Files");

  ASSERT_TRUE(undoManager().canUndo());
  ASSERT_TRUE(undoManager().undo());
  // With nothing else queued the revert starts inside undo(), so its operation is there before any
  // pumping.
  ASSERT_TRUE(action->fileOperation());
  EXPECT_FALSE(inPalette(action->fileOperation()));
  ASSERT_TRUE(idle());
  EXPECT_FALSE(action->done());
  EXPECT_TRUE(test::namesIn(file("dst")).empty());
  // The finished revert drops the parameters it used; the redo has to record new ones.
  EXPECT_FALSE(action->revertParameters());

  ASSERT_TRUE(undoManager().canRedo());
  ASSERT_TRUE(undoManager().redo());
  // A redo goes through doAction like the first run and is listed again, unlike the revert.
  EXPECT_TRUE(inPalette(action->fileOperation()));
  ASSERT_TRUE(idle());
  for (std::size_t i = 0; i < files.size(); ++i)
    EXPECT_EQ(test::sha256Of(file("dst/" + lastPathComponent(files[i]))), digests[i]);
  // The redo registered a fresh undo entry while the manager was redoing.
  EXPECT_TRUE(undoManager().canUndo());
}

TEST_F(FileActions, CopyCancelledAfterOneFileLeavesNothingToUndoOrRedo) {
  const auto files = makeFiles("src", {"a.jpg", "b.jpg", "c.jpg"});
  // The file in the way makes the copy ask at its second item, after a.jpg has been copied.
  test::writeText(file("dst/b.jpg"), "in the way");
  host.existsAnswers.push_back({2, ""});  // "Stop" at the second file
  auto action = ODBrowserFileOperationAction::actionCopyFiles(files, file("dst"), false);
  ASSERT_TRUE(controller->performAction(action));
  ASSERT_TRUE(idle());
  // The entry registered before the run is gone again, because the finish found the operation
  // cancelled.
  EXPECT_TRUE(test::pumpUntil([&] { return undoManager().undoCount() == 0; }));
  EXPECT_TRUE(fs::exists(file("dst/a.jpg")));  // the files stay as far as the run came
  // The stop at b.jpg ended the run before the third file was reached.
  EXPECT_FALSE(fs::exists(file("dst/c.jpg")));
  EXPECT_FALSE(undoManager().canUndo());
  EXPECT_FALSE(undoManager().canRedo());
}

TEST_F(FileActions, UndoAndRedoAreOffWhileAnUndoableCopyRuns) {
  fs::create_directories(file("src"));
  fs::create_directories(file("dst"));
  {
    std::FILE* f = std::fopen(file("src/big.raw").c_str(), "wb");
    ASSERT_TRUE(f);
    // Sets the length to 200 * 1024 * 1024 = 209,715,200 bytes without writing the contents.
    ASSERT_EQ(ftruncate(fileno(f), 200L * 1024 * 1024), 0);
    std::fclose(f);
  }
  // A finished step makes canUndo true before the copy, so the false below comes from the running
  // count and not from an empty stack.
  auto first = ODBrowserNewFolderAction::actionWithLocation(file("dst"), std::string("kept"), false);
  ASSERT_TRUE(controller->performAction(first));
  ASSERT_TRUE(idle());
  ASSERT_TRUE(undoManager().canUndo());
  auto copy = ODBrowserFileOperationAction::actionCopyFiles({file("src/big.raw")}, file("dst"), false);
  ASSERT_TRUE(controller->performAction(copy));
  // The count rose from 0 to 1 as the copy started; while it is not 0 both canUndo and canRedo
  // answer false.
  EXPECT_EQ(undoManager().actionsCount(), 1);
  EXPECT_FALSE(undoManager().canUndo());
  EXPECT_FALSE(undoManager().canRedo());
  ASSERT_TRUE(idle());
  EXPECT_EQ(fs::file_size(file("dst/big.raw")), 200u * 1024 * 1024);
  // The new folder and the copy are separate steps, as no grouping was open around them.
  EXPECT_EQ(undoManager().undoCount(), 2u);
  EXPECT_TRUE(undoManager().canUndo());
}

TEST_F(FileActions, OneStepOfTwoActionsIsUndoneInReverseOrderEachAfterThePreviousFinish) {
  const auto files = makeFiles("src", {"a.jpg"});
  std::vector<std::string> events;
  // Each finish records the state of the disk and the queue length at that moment. The notice
  // comes before the controller removes the finished entry, so the running action is still
  // counted.
  const auto token = ODNotificationCenter::defaultCenter().addObserver(
      kODActionFinishedNotification, [&](const std::string&, ODNotificationCenter::Sender) {
        events.push_back(std::string(fs::exists(file("src/box")) ? "box" : "no box") + "," +
                         (fs::exists(file("src/a.jpg")) ? "a back" : "a moved") + "," +
                         std::to_string(controller->queuedActions()));
      });
  // The grouping joins both registrations into one step, so a single undo() reaches both actions.
  undoManager().beginUndoGrouping();
  auto folder = ODBrowserNewFolderAction::actionWithLocation(file("src"), std::string("box"), false);
  ASSERT_TRUE(controller->performAction(folder));
  auto move = ODBrowserFileOperationAction::actionMoveFiles(files, file("src/box"), false);
  ASSERT_TRUE(controller->performAction(move));
  undoManager().endUndoGrouping();
  ASSERT_TRUE(idle());
  ASSERT_TRUE(fs::exists(file("src/box/a.jpg")));
  // Drops the events of the forward runs, which are not what the comparison is about.
  events.clear();

  ASSERT_TRUE(undoManager().undo());
  EXPECT_EQ(controller->queuedActions(), 2u);  // both wait; the move runs first
  ASSERT_TRUE(idle());
  // The move went back first (the folder still there, the queue still holding both),
  // then the empty folder went.
  EXPECT_EQ(events, (std::vector<std::string>{"box,a back,2", "no box,a back,1"}));
  // Both redo entries were registered within one undo, so they form one step as well.
  EXPECT_EQ(undoManager().redoCount(), 1u);

  events.clear();
  ASSERT_TRUE(undoManager().redo());
  // The folder's entry stays queued until the main queue runs, so the move waits behind it; by the
  // time the move finishes that entry is gone, and the count is 1 again.
  ASSERT_TRUE(idle());
  // The folder is made again first (it finishes inside its own do, before the move's
  // redo is queued), then the file moves into it.
  EXPECT_EQ(events, (std::vector<std::string>{"box,a back,1", "box,a moved,1"}));
  // The handler refers to locals of this test, so it must not outlive them.
  ODNotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(FileActions, MaximumUndoStepsKeepsThatManyStepsAtOnce) {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  // The preference is shared with other tests, so its stored value is kept and put back at the
  // end.
  const PropertyValue kept = defaults.persistentObjectForKey("ODMaximumUndoSteps");
  defaults.setInteger(3, "ODMaximumUndoSteps");
  auto limited = ODBrowserActionsController::initPrivate();
  for (const char* name : {"one", "two", "three", "four"})
    ASSERT_TRUE(limited->performAction(ODBrowserNewFolderAction::actionWithLocation(dir.path(), std::string(name), false)));
  // Four steps against a limit of 3: the oldest, for "one", has been dropped.
  EXPECT_EQ(limited->undoManager().undoCount(), 3u);
  defaults.setInteger(0, "ODMaximumUndoSteps");
  ASSERT_TRUE(limited->performAction(ODBrowserNewFolderAction::actionWithLocation(dir.path(), std::string("five"), false)));
  // With 0 no step is dropped, so the count goes from 3 to 4; the step lost earlier does not come
  // back. The same manager follows the changed preference.
  EXPECT_EQ(limited->undoManager().undoCount(), 4u);
  defaults.setObject(kept, "ODMaximumUndoSteps");
  ASSERT_TRUE(test::pumpUntil([&] { return limited->queuedActions() == 0; }));
}

TEST_F(FileActions, EntriesGoWithAChangeOfControllerAndActionsThatCannotBeUndoneAddNone) {
  auto action = ODBrowserNewFolderAction::actionWithLocation(dir.path(), std::string("first"), false);
  ASSERT_TRUE(controller->performAction(action));
  undoManager().setActionName("Kept name");
  auto other = ODBrowserActionsController::initPrivate();
  // Changing the controller only takes the entries out of the old manager; the new one gets none,
  // since registering is the work of performAction.
  action->setController(other);
  EXPECT_EQ(undoManager().undoCount(), 0u);

  auto plain = ODBrowserNewFolderAction::actionWithLocation(dir.path(), std::string("second"), false);
  ASSERT_TRUE(controller->performAction(ODBrowserNewFolderAction::actionWithLocation(dir.path(), std::string("third"), false)));
  // Set before the action is performed, because performAction reads it when it decides whether to
  // register.
  plain->setCanBeUndone(false);
  ASSERT_TRUE(controller->performAction(plain));
  // The one entry belongs to "third"; "second" was performed without adding a step or renaming the
  // one on top.
  EXPECT_EQ(undoManager().undoCount(), 1u);
  EXPECT_EQ(undoManager().undoActionName(), "New Folder");
  EXPECT_TRUE(fs::exists(file("second")));
  ASSERT_TRUE(idle());
}

// A run that changed nothing recorded nothing: its undo touches no file, clears done and
// lets the queue go on at once.
TEST_F(FileActions, UndoOfARunThatRecordedNothingFinishesAtOnce) {
  const auto files = makeFiles("src", {"a.jpg", "b.jpg"});
  ODFileOperationParameters command;
  command.type = 8;
  command.files = files;
  command.description = "Set Rating";
  // The worker answers false for each file, meaning nothing changed, so the run records nothing to
  // revert.
  command.action = std::make_shared<ODWorkerInvocation>([](auto&, auto&) { return false; });
  // Its presence makes the command undoable; being called would fail the test.
  command.revertAction = std::make_shared<ODRevertInvocation>([](auto&, auto&) { ADD_FAILURE() << "nothing to put back"; });
  auto action = ODBrowserFileOperationAction::actionWithFileOperationParameters(command);
  ASSERT_TRUE(controller->performAction(action));
  EXPECT_TRUE(inPalette(action->fileOperation()));
  ASSERT_TRUE(idle());
  EXPECT_FALSE(action->revertParameters());
  // A type 8 command takes its name from the description.
  EXPECT_EQ(undoManager().undoActionName(), "Set Rating");
  ASSERT_TRUE(undoManager().undo());
  // With no revert parameters revertAction clears done and posts its notice inside undo(), so both
  // checks hold before any pumping.
  EXPECT_FALSE(action->fileOperation());
  EXPECT_FALSE(action->done());
  ASSERT_TRUE(idle());
  // The redo entry was registered before the revert began, so a revert without work leaves it in
  // place.
  EXPECT_TRUE(undoManager().canRedo());
}

// An undo that comes while the copy still runs (its key enabled from before the run)
// waits for the run's end and takes the whole copy back; redo makes it again after.
TEST_F(FileActions, UndoAskedDuringTheCopyTakesItBackOnceItEnds) {
  const auto files = makeFiles("src", {"a.jpg", "b.jpg"});
  fs::create_directories(file("dst"));
  auto copy = ODBrowserFileOperationAction::actionCopyFiles(files, file("dst"), false);
  ASSERT_TRUE(controller->performAction(copy));
  ASSERT_TRUE(copy->running());
  // undo() is called without asking canUndo, which answers false while the copy counts. The entry
  // reaches the front of the queue, finds its action running and only observes it.
  ASSERT_TRUE(undoManager().undo());
  // Two finishes pass here: the copy's own starts the waiting entry, and the revert's then removes
  // it.
  ASSERT_TRUE(idle());
  EXPECT_TRUE(test::namesIn(file("dst")).empty());
  EXPECT_FALSE(copy->done());
  // The entry dates from the undo call made during the copy and stays, since neither run was
  // cancelled.
  ASSERT_TRUE(undoManager().canRedo());
  ASSERT_TRUE(undoManager().redo());
  ASSERT_TRUE(idle());
  EXPECT_EQ(test::namesIn(file("dst")), (std::vector<std::string>{"a.jpg", "b.jpg"}));
}

// No action is performed here, so the paths need not exist and no controller is involved.
TEST(FileOperationActions, FactoriesSwapTheMoveTypesAndNameTheSteps) {
  struct Case {
    ODBrowserFileOperationAction::Ptr action;
    long type;
    const char* name;
  } cases[] = {
      {ODBrowserFileOperationAction::actionMoveFiles({"/x/a"}, "/y", true), 3, "Move Files"},
      {ODBrowserFileOperationAction::actionMoveFilesWithXMP({"/x/a"}, "/y", false), 2, "Move Files"},
      {ODBrowserFileOperationAction::actionCopyFiles({"/x/a"}, "/y", false), 4, "Copy Files"},
      {ODBrowserFileOperationAction::actionCopyFilesWithXMP({"/x/a"}, "/y", false), 5, "Copy Files"},
      {ODBrowserFileOperationAction::actionCopyFilesWithIndex({"/x/a"}, "/y", false), 6, "Copy Files"},
      {ODBrowserFileOperationAction::actionCopyFilesMixed({"/x/a"}, "/y"), 9, "Copy Files mixed"},
      {ODBrowserFileOperationAction::actionMakeAliasesForFiles({"/x/a"}, "/y", false), 7, "Make Alias"},
  };
  // The name depends on the type, but not one to one: 2 and 3 share a name, and so do 4, 5 and 6.
  for (const Case& c : cases) {
    EXPECT_EQ(c.action->parameters().type, c.type);
    EXPECT_EQ(c.action->name(), c.name);
    EXPECT_TRUE(c.action->canBeUndone());
  }
  // The first case alone passes true for rename, which shows that the flag reaches the parameters.
  EXPECT_EQ(cases[0].action->parameters().shouldRename, true);
  ODFileOperationParameters command;
  command.type = 8;
  command.description = "Set Rating";
  command.action = std::make_shared<ODWorkerInvocation>([](auto&, auto&) { return true; });
  // Undoability is settled in the constructor, so a new action is built for each check: without a
  // revertAction it is off, and with one it stays on.
  EXPECT_FALSE(ODBrowserFileOperationAction::actionWithFileOperationParameters(command)->canBeUndone());
  command.revertAction = std::make_shared<ODRevertInvocation>([](auto&, auto&) {});
  EXPECT_TRUE(ODBrowserFileOperationAction::actionWithFileOperationParameters(command)->canBeUndone());
}

}  // namespace
}  // namespace od
