// The convert-and-modify window's rules headless: a host that records what the window
// asks and answers as the user would, an engine that records its calls, real data
// sources over the test's folders, and runs through the real engine on Pillow's files.
#include "Batch/ConvertModify/ODConvertModifyState.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>
#include <unistd.h>
#include <cstring>
#include <cerrno>

#include "Backend/Formats/Save/ODSaveTypesCollection.h"
#include "Backend/Formats/SaveRoutine/WriterDispatch.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Shared/Batch/ListedFileConversion.h"
#include "Backend/Utils/RowBands.h"
#include "Batch/ODBatchController.h"
#include "Batch/ODConvertAndModifyBridge.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Batch/ODScaleBatchControllers.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;
// These tests drive the window's state object headless through two fixtures. ConvertModifyWindow
// puts it between a recording host and a recording engine, so a command's effect is read back from
// their vectors; ConvertModifyRuns swaps in the bridge engine and compares the files written from
// generated pictures. Both hosts run background work inside the call, so results can be checked as
// soon as convertAndModify returns. Settings and alert handling are shared by the whole process,
// which is why the fixtures install and clear them around a test. Folders are set first, then
// awakeFromNib, containerDidMoveToSuperContainer and the command under test.
UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }

// Stands in for an icon or list view: the items come from the data source it was built over, and a
// test selects by writing indexes into `selection`. Nothing is told of such a change, so a test
// that needs the captions refreshed calls the state's update methods itself.
struct FakeView : ODBrowserItemView {
  explicit FakeView(ODItemDataSource::Ptr s) : source(std::move(s)) {}
  void reloadData() override { ++reloads; }
  void setViewVisible(bool v) override { visible = v; }
  std::string previewQueueIdentifier() const override { return "fake"; }
  long numberOfItems() const override { return source->numberOfItemsInBrowserView(); }
  // Indexes are looked up on each call, not when they were selected. An index the source has no
  // item for is dropped, so a selection left over from a longer listing yields fewer items and no
  // null pointers.
  std::vector<ODItem::Ptr> selectedItems() const override {
    std::vector<ODItem::Ptr> items;
    for (long i : selection)
      if (ODItem::Ptr item = source->browserViewObjectAtIndex(i)) items.push_back(item);
    return items;
  }
  // Shared, not owned alone: the fixture builds two views over the same source for each side.
  ODItemDataSource::Ptr source;
  std::vector<long> selection;
  int reloads = 0;
  // Starts false, so a true value proves that the state showed this view.
  bool visible = false;
};

// Replaces the converting side. It keeps the stored batch list in memory, answers file loads from
// a map and records runs without reading a picture.
struct FakeEngine : ODConvertModifyEngine {
  BatchList batches() override { return engineList; }
  // Keeps the raw dictionaries in `pushed` and rebuilds `engineList` as new batch objects from
  // them. A window that later asks batches() therefore gets the functions stored last, as it would
  // between two showings.
  void setBatches(const std::vector<ODOrderedDictionary>& list) override {
    pushed.push_back(list);
    engineList.clear();
    for (const ODOrderedDictionary& d : list) {
      auto b = ODOldFashionedBatch::create();
      b->setProperties(d);
      engineList.push_back(b);
    }
  }
  // Two answers must stay apart here: a path that is not in `files` gives nullopt, which the
  // window reports as unreadable, while a path mapped to an empty list is a valid file without
  // functions.
  std::optional<BatchList> loadBatchesFromFile(const std::string& path) override {
    auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return it->second;
  }
  // Only the path and the number of functions are kept. The empty string returned stands for
  // success: after it the window takes the file's name as the batch name.
  std::string saveBatchesToFile(const std::vector<ODOrderedDictionary>& list, const std::string& path) override {
    saved.emplace_back(path, list.size());
    return {};
  }
  // Returns true for a non-empty path list even with `writes` off. The "every file failed" case
  // relies on this: the window must withhold its success notice although the engine did not report
  // failure.
  bool convertAndModifyImagesAtPaths(const std::vector<std::string>& paths, const std::string& from,
                                     const std::string& to, const std::vector<ODOrderedDictionary>& batches,
                                     std::int32_t action, const ODOrderedDictionary& parameters, ProgressCallback,
                                     void*) override {
    runs.push_back({paths, from, to, batches.size(), action, parameters});
    // The number is taken after the push, so the first run writes out1.jpg. Clearing `runs` starts
    // the count again, and the next run into the same folder rewrites out1.jpg.
    if (writes) std::ofstream(to + "/out" + std::to_string(runs.size()) + ".jpg") << "x";
    return !paths.empty();
  }
  // One action, 39, is refused so that the action popup has a disabled item to check.
  bool isActionRunnable(std::int32_t action) override { return action != 39; }

  // One call of the engine. Only the number of batches is kept, which is enough to tell a run with
  // the functions (2) from a run without them (0).
  struct Run {
    std::vector<std::string> paths;
    std::string from, to;
    std::size_t batches;
    std::int32_t action;
    ODOrderedDictionary parameters;
  };
  BatchList engineList;
  // One entry for each setBatches call: back() is the list stored last, and an unchanged size
  // proves that a command stored nothing.
  std::vector<std::vector<ODOrderedDictionary>> pushed;
  std::map<std::string, BatchList> files;
  std::vector<std::pair<std::string, std::size_t>> saved;
  std::vector<Run> runs;
  bool writes = true;
};

// Plays the user. A test sets the answers as fields before the command; an empty optional means
// that the panel was cancelled. What the window asked is left in counters and vectors.
struct FakeHost : ODConvertModifyHost {
  std::optional<std::string> chooseFolder(const std::string&) override { return folderAnswer; }
  std::optional<std::string> chooseBatchFileToOpen(const std::string&) override { return openAnswer; }
  // Records the suggested name before answering, so it can be checked even if the answer is a
  // cancelled panel.
  std::optional<std::string> chooseBatchFileToSave(const std::string&, const std::string& proposed) override {
    proposedName = proposed;
    return saveAnswer;
  }
  std::optional<std::vector<Function>> runAddBatchFunctionDialog() override { return added; }
  // Counts the opening of the dialog, not its result, so a test can prove that the dialog did not
  // come up at all.
  std::optional<Function> runEditBatchFunctionDialog(const ODOrderedDictionary&) override {
    ++edits;
    return edited;
  }
  // Goes into the same `events` vector as the alert texts, which lets a test check the order of an
  // alert and a dialog.
  bool runPDFOptions() override {
    events.push_back("PDF options");
    return true;
  }
  bool runScaleFactor() override {
    events.push_back("scale factor");
    return scaleFactorAnswer;
  }
  bool scaleFactorAnswer = true;
  // The return value is the "show again" tick: false makes the window store that help is off.
  bool runHelpDialog() override {
    ++helps;
    return showHelpAgain;
  }
  bool runActionOptions(std::int32_t, const std::vector<std::string>&, std::int32_t) override { return true; }
  bool batchTableHasFocus() override { return tableFocus; }
  long clickedRow() override { return row; }
  long clickedColumn() override { return column; }
  std::vector<long> selectedRows() override { return rows; }
  // Writes the vector that selectedRows() reads, so the selection a drop or a removal leaves
  // behind is what the next command works on.
  void selectRows(const std::vector<long>& r) override { rows = r; }
  // The three parts are joined with bars so that a single comparison covers title, subtitle and
  // text.
  void deliverNotification(const std::string& title, const std::string& subtitle, const std::string& text) override {
    notices.push_back(title + "|" + subtitle + "|" + text);
  }
  void noteFileSystemChanged(const std::string& path) override { changed.push_back(path); }
  // Runs the job on the calling thread and then ends it, so nothing is pending when the command
  // returns. The job gets no progress callback and no context; `stop` alone decides whether the
  // run counts as stopped.
  void runInBackground(Job job, DidEnd didEnd) override {
    job(nullptr, nullptr);
    didEnd(stop);
  }

  // One answer for each panel. They stay set until changed, so a test that opens twice gets the
  // same file twice.
  std::optional<std::string> folderAnswer, openAnswer, saveAnswer;
  std::string proposedName;
  std::optional<std::vector<Function>> added;
  std::optional<Function> edited;
  std::vector<std::string> events, notices, changed;
  int edits = 0, helps = 0;
  bool showHelpAgain = true, tableFocus = false, stop = false;
  // -1 means that no cell was clicked, the state in which editing must do nothing.
  long row = -1, column = -1;
  std::vector<long> rows;
};

// Builds what the add and edit dialogs return. The same text becomes the stored name and the
// description shown in the table, so function(2, "b") is found as "b" both by names() and in the
// batchDescription column.
ODConvertModifyHost::Function function(std::int64_t action, const std::string& description) {
  auto d = std::make_shared<ODOrderedDictionary>();
  d->setObject(PropertyValue(action), "action");
  d->setObject(PropertyValue(std::int64_t(1)), "active");
  d->setObject(PropertyValue(description), "name");
  return {d, ODBatchDescription(description)};
}

// Fixture for the rules that need no real conversion. It owns one window state with its host,
// engine and four views; tests about two windows build the second one themselves over the same
// engine.
class ConvertModifyWindow : public ::testing::Test {
 protected:
  // The core is started first because the state and the preferences depend on it. The help offer
  // is remembered for the whole process, so it is reset here or an earlier test would decide
  // whether help shows.
  void SetUp() override {
    test::startCoreAsInstalled();
    ODConvertModifyState::resetHelpOffered();
    HostServices services;
    // Alerts reach the tests through the process-wide services, not through the host passed to the
    // state. Each one is recorded in this fixture's `host`, even if a second window with another
    // host raised it, and is answered with the button index in `alertAnswer`.
    services.alert = [this](const HostAlert& a) {
      host.events.push_back(a.message);
      return alertAnswer;
    };
    installHostServices(services);
    left = ODItemDataSource::make();
    right = ODItemDataSource::make();
    // The order is left icons, left list, right icons, right list. Tests rely on it: index 0 or 1
    // is a left view, and the right one beside it is two further on.
    views = {std::make_shared<FakeView>(left), std::make_shared<FakeView>(left), std::make_shared<FakeView>(right),
             std::make_shared<FakeView>(right)};
    state = std::make_unique<ODConvertModifyState>(host, engine, left, right);
    state->setViews(views[0], views[1], views[2], views[3]);
  }
  // The state goes first, while the host, the stored settings and the services it works with still
  // exist. The alert handler holds a pointer to this fixture, so the services must be reset before
  // the fixture is gone.
  void TearDown() override {
    state.reset();
    // These settings live in the shared defaults; left behind, a stored format or a ticked alert
    // would change the start values of the next test.
    for (const char* key : {"ODConvertAndModifyZoom", "ODBrowserZoom", "ODConvertAndModifyDestinationFormat",
                            "ODShowHelpDialog", "ODConvertAndModifyCurrentTab", "ODConvertAndModifyLastBatchName",
                            "ODConvertAndModifyAlertBeforeConversionToSameFolder",
                            "ODConvertAndModifyDeleteFileAfterConversion", "ODConvertAndModifyAlertBeforeDelete"})
      defaults().removeObjectForKey(key);
    resetHostServices();
  }
  // Numbering starts at 10 so that names keep two digits and sort in the order they were made:
  // folder("A", 3) holds f10.jpg, f11.jpg and f12.jpg, and index 1 is f11.jpg. The content is one
  // letter, enough because the fake engine reads no picture.
  std::string folder(const std::string& name, int files = 0) {
    const std::string path = users.home() + "/" + name;
    fs::create_directories(path);
    for (int i = 0; i < files; ++i) std::ofstream(path + "/f" + std::to_string(10 + i) + ".jpg") << "x";
    return path;
  }
  // Writes the preference through the bridge instead of the state's own setter, as a change made
  // outside the window would.
  void setAction(std::int64_t action) { ODUserDefaultsBridge::sharedUserDefaults()->setValueForKey(PropertyValue(action), "convertAndModifyAction"); }
  void setUseBatch(bool on) { state->setConvertAndModifyUseBatch(on); }
  // The order a window goes through when it opens: folders first, then the stored settings, then
  // the appearance on screen, which takes over the engine's batch list.
  void awake(const std::string& from, const std::string& to) {
    state->setLeftCurrentPath(from);
    state->setRightCurrentPath(to);
    state->awakeFromNib();
    state->containerDidMoveToSuperContainer();
  }
  // A batch without a name is listed as an empty string, so the number of names still equals the
  // number of functions.
  std::vector<std::string> names() const {
    std::vector<std::string> n;
    for (const auto& b : state->batchArray()) n.push_back(b->name().value_or(""));
    return n;
  }

  // Declared first, so the private home folder exists before the members below are built and
  // outlives them.
  test::OwnUserFolders users;
  FakeHost host;
  // Shared so that a second window can be given the same engine, and with it the same stored batch
  // list.
  std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
  // The button index for every alert. In the questions about unsaved changes 0 is Save, 1 Don't
  // Save and 2 Cancel; in the questions before a conversion 0 goes on and 1 cancels.
  int alertAnswer = 0;
  ODItemDataSource::Ptr left, right;
  std::array<std::shared_ptr<FakeView>, 4> views;
  // Declared last and therefore destroyed first should TearDown not have done it: the state works
  // with the host, sources and views above.
  std::unique_ptr<ODConvertModifyState> state;
};

TEST_F(ConvertModifyWindow, ZoomTabAndStartValues) {
  struct Case {
    std::optional<double> stored, browser;
    double shown;
  } starts[] = {// The window's own zoom is registered: the browser's does not reach it.
                {std::nullopt, std::nullopt, 1}, {std::nullopt, 2.5, 1}, {2.5, 3, 2.5}, {0.2, 3, 0.5}, {6, std::nullopt, 4}};
  // Both keys are removed at the start of a round, because a case without a value must find none
  // stored. The last two cases show the limits on reading: 0.2 is raised to 0.5 and 6 is lowered
  // to 4.
  for (const Case& c : starts) {
    defaults().removeObjectForKey("ODConvertAndModifyZoom");
    defaults().removeObjectForKey("ODBrowserZoom");
    if (c.stored) defaults().setDouble(*c.stored, "ODConvertAndModifyZoom");
    if (c.browser) defaults().setDouble(*c.browser, "ODBrowserZoom");
    state->awakeFromNib();
    EXPECT_EQ(state->zoom(), c.shown);
  }
  // The limit applies before storing, so the preference holds 0.5 and not the 0.2 that was asked
  // for.
  state->setZoom(0.2);
  EXPECT_EQ(defaults().doubleForKey("ODConvertAndModifyZoom"), 0.5);
  state->zoomMax();
  EXPECT_EQ(state->zoom(), 4);

  // Tab 1 shows the list views, 0 the icon views, anything else keeps them.
  struct Tab {
    long tab;
    // Index of the left view expected on screen, 0 for icons and 1 for the list; the right view is
    // at 2 plus this.
    int leftShown;
  } tabs[] = {{1, 1}, {7, 1}, {0, 0}, {-1, 0}};
  // The order of the cases matters: 7 comes after 1 and must keep the list, -1 comes after 0 and
  // must keep the icons. Either one tried on its own could not tell "kept" from "set".
  for (const Tab& t : tabs) {
    state->setCurrentTab(t.tab);
    EXPECT_EQ(state->currentLeftView(), views[std::size_t(t.leftShown)]) << t.tab;
    EXPECT_EQ(state->currentRightView(), views[std::size_t(2 + t.leftShown)]) << t.tab;
    EXPECT_TRUE(views[std::size_t(t.leftShown)]->visible);
    EXPECT_FALSE(views[std::size_t(1 - t.leftShown)]->visible);
    // The data source has to follow the switch too, since it keeps its own notion of the current
    // view.
    EXPECT_EQ(left->currentView(), views[std::size_t(t.leftShown)]);
  }
  // The divider stops at 250 from the left; positions beyond that pass unchanged.
  EXPECT_EQ(ODConvertModifyState::constrainFirstDivider(100), 250);
  EXPECT_EQ(ODConvertModifyState::constrainFirstDivider(400), 400);
}

TEST_F(ConvertModifyWindow, FormatPopupListsTheActiveFormatsAndTheCurrentOne) {
  const ODSaveTypesCollection& table = ODSaveTypesCollection::sharedCollection();
  // An inactive stored format still has its item.
  std::int32_t inactive = 0;
  // Looks for a format that is switched off in the table but has a writer, the kind that appears
  // in the short list only because it is the stored choice. 0 stays as the sign that none was
  // found.
  for (std::int32_t f : table.formatTypes())
    if (!table.isSaveFileTypeActive(f) && hasSaveWriter(SInt16(f))) {
      inactive = f;
      break;
    }
  ASSERT_NE(inactive, 0);
  // Stored before awakeFromNib, which builds the popup from the preference.
  defaults().setInteger(inactive, "ODConvertAndModifyDestinationFormat");
  state->awakeFromNib();
  const auto& items = state->formatItems();
  // The short list needs at least one format besides the separator and Show All that close it; the
  // checks by position below count on those two.
  ASSERT_GE(items.size(), 3u);
  EXPECT_TRUE(items[items.size() - 2].separator);
  EXPECT_EQ(items.back().tag, kODConvertModifyShowAllTag);
  EXPECT_EQ(state->formatTitle(), table.formatNameForFormatType(inactive));
  // Compares neighbours and stops before the separator and Show All. With ten items i runs from 1
  // to 7, which covers the formats at 0 to 7.
  for (std::size_t i = 1; i + 2 < items.size(); ++i) {
    // Copies are lower-cased because the list is sorted without regard to case; the titles
    // themselves stay as shown.
    std::string a = items[i - 1].title, b = items[i].title;
    for (char& c : a) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : b) c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_LE(a, b);
    EXPECT_TRUE(table.isSaveFileTypeActive(std::int32_t(items[i].tag)) || items[i].tag == inactive);
  }
  const std::size_t shortList = items.size();

  // Show All: every format, no Show All item; the choice is stored.
  state->setConvertAndModifyFormat(kODConvertModifyShowAllTag);
  // Longer even though the Show All item is gone from it: the formats that are switched off have
  // joined.
  EXPECT_GT(state->formatItems().size(), shortList);
  EXPECT_NE(state->formatItems().back().tag, kODConvertModifyShowAllTag);
  state->setConvertAndModifyFormat(11);
  EXPECT_EQ(defaults().integerForKey("ODConvertAndModifyDestinationFormat"), 11);
  EXPECT_EQ(state->formatTitle(), table.formatNameForFormatType(11));

  // A stored format without an item: the first item.
  defaults().setInteger(9999, "ODConvertAndModifyDestinationFormat");
  // The preference was changed behind the window's back, so the popup has to be checked against it
  // again before the title is right.
  state->validateFilterPopup();
  EXPECT_EQ(state->formatTitle(), state->formatItems().front().title);

  // Actions: the batch controls follow actions 1 and 60; unrunnable actions are off, the
  // PDF page scaling (72) is offered.
  for (const auto& item : state->actionItems()) {
    if (item.tag == 39) {
      EXPECT_FALSE(item.enabled) << item.tag;
    }
    if (item.tag == 72) {
      EXPECT_TRUE(item.enabled) << item.tag;
    }
    // A disabled item says why; an enabled one says nothing.
    EXPECT_EQ(item.enabled, item.reason.empty()) << item.tag;
  }
  // 5 stands for the actions without batch controls: it is stored like the others, but
  // hasAllOptions turns false for it.
  for (std::int64_t action : {1, 60, 5}) {
    state->setConvertAndModifyAction(action);
    EXPECT_EQ(state->storedAction(), action);
    EXPECT_EQ(state->hasAllOptions(), action != 5);
  }
}

TEST_F(ConvertModifyWindow, FoldersCaptionsAndSynchronising) {
  const std::string a = folder("A", 10), b = folder("B", 4);
  awake(a, b);
  views[0]->selection = {0, 1, 2};
  // The fake view reports no selection change, so the caption is brought up to date by hand. A
  // side without a selection shows its total alone, as in "4 items"; a side with one shows "3 of
  // 10 items".
  state->updateSelectionBindings();
  EXPECT_EQ(state->caption(), "3 of 10 items - 4 items");
  views[2]->selection = {3};
  state->updateRightSelectionBindings();
  EXPECT_EQ(state->caption(), "3 of 10 items - 1 of 4 items");
  EXPECT_TRUE(state->hasSelectedItems());

  // Without a key the right side takes the left folder, Command takes the right folder to the
  // left, and Option swaps the two. With both keys down Command decides, so both sides end at b.
  struct Case {
    unsigned modifiers;
    std::string left, right;
  } cases[] = {
      {0, a, a},
      {kODConvertModifyCommandKey, b, b},
      {kODConvertModifyOptionKey, b, a},
      {kODConvertModifyCommandKey | kODConvertModifyOptionKey, b, b},
  };
  for (const Case& c : cases) {
    // The case before has moved one or both sides, so the starting folders are set anew.
    state->setLeftCurrentPath(a);
    state->setRightCurrentPath(b);
    state->synchronizeFolders(c.modifiers);
    EXPECT_EQ(state->leftCurrentPath(), c.left) << c.modifiers;
    EXPECT_EQ(state->rightCurrentPath(), c.right) << c.modifiers;
  }
  host.folderAnswer = b;
  state->setFromFolder();
  EXPECT_EQ(state->leftCurrentPath(), b);
  // A cancelled folder panel must leave the path alone: the right side stays at b, where the last
  // case put it.
  host.folderAnswer.reset();
  state->setToFolder();
  EXPECT_EQ(state->rightCurrentPath(), b);
}

TEST_F(ConvertModifyWindow, HelpIsOfferedOncePerProcessAndFoldersAreKept) {
  const std::string a = folder("A"), b = folder("B");
  awake(a, b);
  // The help preference has to be on, or the count below would be about the preference and not
  // about the offer once per process.
  defaults().setBool(true, "ODShowHelpDialog");
  state->setCurrentTab(1);
  // Closed, shown and closed again in one process: the help may come up once only, so the counter
  // stops at 1.
  state->prepareToClose();
  state->prepareToShow();
  state->prepareToClose();
  EXPECT_EQ(host.helps, 1);
  EXPECT_EQ(defaults().integerForKey("ODConvertAndModifyCurrentTab"), 1);
  EXPECT_FALSE(state->isInitialized());

  // Unticking "show again" turns the help off; off, it never shows.
  ODConvertModifyState::resetHelpOffered();
  host.showHelpAgain = false;
  state->prepareToClose();
  EXPECT_EQ(host.helps, 2);
  EXPECT_FALSE(defaults().boolForKey("ODShowHelpDialog"));
  ODConvertModifyState::resetHelpOffered();
  state->prepareToClose();
  EXPECT_EQ(host.helps, 2);
  // Convert clicked: no help.
  ODConvertModifyState::resetHelpOffered();
  defaults().setBool(true, "ODShowHelpDialog");
  // Converting once shows that the user knows the window, so the close that follows offers no help
  // although the preference is on and the mark was cleared.
  state->convertAndModify();
  state->prepareToClose();
  EXPECT_EQ(host.helps, 2);
}

TEST_F(ConvertModifyWindow, BatchListCommands) {
  awake(folder("A"), folder("B"));
  host.added = std::vector<ODConvertModifyHost::Function>{function(1, "a"), function(2, "b"), function(3, "c"),
                                                         function(4, "d")};
  // The name of a file opened earlier. Adding functions makes the list differ from that file, so
  // the name must be empty afterwards.
  defaults().setObject(PropertyValue(std::string("Old.odaction")), "ODConvertAndModifyLastBatchName");
  state->addBatchFunction();
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c", "d"}));
  // The four functions arrive in one call of the dialog, and the list stored last holds all of
  // them.
  EXPECT_EQ(engine->pushed.back().size(), 4u);
  EXPECT_EQ(state->batchName(), "");
  EXPECT_EQ(state->objectValue("batchDescription", 1), PropertyValue(std::string("b")));
  // A description without a colour of its own shows in the batch label's grey.
  EXPECT_EQ(state->descriptionColor(1).red, 0.5);
  EXPECT_EQ(state->descriptionColor(1).green, 0.5);

  // Editing needs a clicked row and a column from 1 on.
  host.edited = function(9, "z");
  // Row 1 exists, so the column alone is what prevents the edit. The dialog must not even open,
  // which is why `edits` is checked and not only the names.
  for (long column : {-1L, 0L}) {
    host.row = 1;
    host.column = column;
    state->editBatchFunction();
  }
  EXPECT_EQ(host.edits, 0);
  host.column = 1;
  // The edited function replaces the one in the clicked row, here "b" at index 1, and the others
  // keep their places. The second edit puts "b" back for the drops below.
  state->editBatchFunction();
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "z", "c", "d"}));
  host.edited = function(2, "b");
  state->editBatchFunction();

  // Cell edits at a key path reach the engine.
  state->setObjectValue(PropertyValue(false), "active", 2);
  EXPECT_FALSE(state->batchArray()[2]->active());
  EXPECT_EQ(*engine->pushed.back()[2].objectForKey("active"), PropertyValue(false));

  // Drops between rows move; a drop onto a row is refused; bad indexes change nothing.
  EXPECT_FALSE(ODConvertModifyState::validateDrop(false));
  // Each drop starts from the list the one before left. `row` is the gap in the list before
  // anything is taken out: "c" at index 2 dropped at 2 or at 3 stays put, while rows 0 and 1
  // dropped at 4 go to the end and give c, d, a, b.
  struct Drop {
    std::vector<long> dragged;
    long row;
    std::vector<std::string> after;
  } drops[] = {
      {{2}, 2, {"a", "b", "c", "d"}},
      {{2}, 3, {"a", "b", "c", "d"}},
      {{0, 1}, 4, {"c", "d", "a", "b"}},
      {{2, 3}, 0, {"a", "b", "c", "d"}},
      {{9}, 0, {"a", "b", "c", "d"}},
      {{1}, 99, {"a", "b", "c", "d"}},
  };
  for (const Drop& d : drops) {
    // acceptDrop answers true even when a bad index makes it change nothing, so the result to
    // check is the order and not the return value.
    EXPECT_TRUE(state->acceptDrop(ODConvertModifyState::writeRows(d.dragged), d.row));
    EXPECT_EQ(names(), d.after) << d.row;
  }
  // The selection follows the moved rows: the last drop that moved anything took rows 2 and 3 to
  // the top, so 0 and 1 are selected. The two drops with bad indexes after it left the selection
  // alone.
  EXPECT_EQ(host.rows, (std::vector<long>{0, 1}));
  // This payload leaves the order alone as well; otherwise removing rows 0 and 3 below would not
  // leave "b" and "c".
  EXPECT_TRUE(state->acceptDrop({1, 2, 3}, 1));

  // Delete keys remove the selection only while the table has the focus.
  host.rows = {0, 3};
  state->deleteKey();
  EXPECT_EQ(state->batchArray().size(), 4u);
  host.tableFocus = true;
  state->deleteKey();
  EXPECT_EQ(names(), (std::vector<std::string>{"b", "c"}));
  // The removed rows may not stay selected, since their indexes would now point at other functions
  // or past the end. With no selection the remove button is off, although two functions are left.
  EXPECT_TRUE(host.rows.empty());
  EXPECT_FALSE(state->removeButtonEnabled());
}

TEST_F(ConvertModifyWindow, BatchFilesOpenAppendAndSave) {
  awake(folder("A"), folder("B"));
  // On an empty list there is nothing to save and nothing to append to, so only plain opening, tag
  // 0, is offered.
  EXPECT_FALSE(state->validateMenuItem("saveBatchFunctions", 0));
  EXPECT_FALSE(state->validateMenuItem("openAndAppendBatchFunctions", 1));
  EXPECT_TRUE(state->validateMenuItem("openAndAppendBatchFunctions", 0));
  host.added = std::vector<ODConvertModifyHost::Function>{function(1, "a"), function(2, "b")};
  state->addBatchFunction();
  EXPECT_TRUE(state->validateMenuItem("saveBatchFunctions", 0));

  // Typed without an extension; the window adds .odaction, and both the saved path and the batch
  // name must carry it.
  host.saveAnswer = users.home() + "/Batch";
  state->saveBatchFunctions();
  EXPECT_EQ(host.proposedName, "Batch");
  ASSERT_EQ(engine->saved.size(), 1u);
  EXPECT_EQ(engine->saved[0], std::make_pair(users.home() + "/Batch.odaction", std::size_t(2)));
  EXPECT_EQ(state->batchName(), "Batch.odaction");

  // A single shared batch used by the files and the stored list below. The names of the files do
  // not tell how many functions they hold.
  auto one = ODOldFashionedBatch::create();
  one->setName(std::string("x"));
  engine->files["/f/Three.odaction"] = {one};
  engine->files["/f/Empty.odaction"] = {};
  // The cases build on each other. Appending "x" to a, b drops the name and leaves the list
  // unsaved, so the plain open that follows asks; the opened list is as its file, so the later
  // cases raise no question.
  struct Case {
    std::string file;
    std::int64_t tag;
    std::vector<std::string> after;
    std::string name;
    bool asked;  // the appended list is unsaved: replacing it asks (answered Don't Save)
  } cases[] = {
      {"/f/Three.odaction", 1, {"a", "b", "x"}, "", false},
      {"/f/Three.odaction", 0, {"x"}, "Three.odaction", true},
      // A file that cannot be read keeps the list and the name, and says so.
      {"/f/Broken.odaction", 0, {"x"}, "Three.odaction", false},
      {"/f/Broken.odaction", 1, {"x"}, "Three.odaction", false},
      {"/f/Empty.odaction", 0, {}, "Empty.odaction", false},
  };
  // Don't Save, so that the one question lets the opening go ahead.
  alertAnswer = 1;
  for (const Case& c : cases) {
    host.events.clear();
    host.openAnswer = c.file;
    state->openAndAppendBatchFunctions(c.tag);
    EXPECT_EQ(names(), c.after) << c.file;
    EXPECT_EQ(state->batchName(), c.name) << c.file;
    // Exactly one event is allowed: the message itself, without a question about changes before
    // it.
    if (c.file == "/f/Broken.odaction") {
      EXPECT_EQ(host.events, std::vector<std::string>{"The batch file Broken.odaction could not be read."});
    } else if (c.asked) {
      EXPECT_EQ(host.events.size(), 1u) << c.file;
    } else {
      EXPECT_TRUE(host.events.empty());
    }
  }
  alertAnswer = 0;
  // The engine's list comes back when the window is shown again.
  engine->engineList = {one, one};
  state->containerDidMoveToSuperContainer();
  EXPECT_EQ(state->batchArray().size(), 2u);
}

// Open in place of a list with unsaved changes asks first, and each answer does what it
// says: Cancel (Escape's answer) and a Save whose panel is cancelled keep the list; Save
// writes it, then opens; Don't Save opens. A list as saved or opened is replaced unasked.
TEST_F(ConvertModifyWindow, OpeningInPlaceOfAnUnsavedListAsksFirst) {
  awake(folder("A"), folder("B"));
  auto one = ODOldFashionedBatch::create();
  one->setName(std::string("x"));
  engine->files["/f/Other.odaction"] = {one};
  // `answer` is the button index and `saveTo` the answer of the save panel that Save brings up.
  // Save with a cancelled panel must count as Cancel, or the list would be lost without having
  // been written.
  struct Case {
    const char* what;
    bool unsaved;
    int answer;
    std::optional<std::string> saveTo;
    std::vector<std::string> after;
    std::size_t saves;
  } cases[] = {
      {"Cancel", true, 2, std::nullopt, {"a", "b"}, 0},
      {"Save, its panel cancelled", true, 0, std::nullopt, {"a", "b"}, 0},
      {"Save", true, 0, users.home() + "/Kept", {"x"}, 1},
      {"Don't Save", true, 1, std::nullopt, {"x"}, 0},
      {"nothing unsaved", false, 2, std::nullopt, {"x"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.added = std::vector<ODConvertModifyHost::Function>{function(1, "a"), function(2, "b")};
    // Starts the case with an empty list, since the one before may have left a, b or the opened
    // "x". Adding the two functions then makes the list unsaved.
    state->setBatches({}, false);
    state->addBatchFunction();
    // Giving the list a file name marks it as saved, which is how the last case gets a list that
    // may be replaced without a question. Its answer, Cancel, would block the opening if one came.
    if (!c.unsaved) state->setBatchName("Saved.odaction");
    engine->saved.clear();
    host.events.clear();
    alertAnswer = c.answer;
    host.saveAnswer = c.saveTo;
    host.openAnswer = "/f/Other.odaction";
    state->openAndAppendBatchFunctions(0);
    EXPECT_EQ(host.events.size(), c.unsaved ? 1u : 0u);
    if (c.unsaved && !host.events.empty()) {
      EXPECT_EQ(host.events[0], "Do you want to save the changes to the batch before opening \u201COther.odaction\u201D?");
    }
    EXPECT_EQ(names(), c.after);
    // Checked before saved[0] is read. The count of 2 below also proves the order: a and b were
    // written before the opened list, which has one function, took their place.
    ASSERT_EQ(engine->saved.size(), c.saves);
    if (c.saves) {
      EXPECT_EQ(engine->saved[0], std::make_pair(users.home() + "/Kept.odaction", std::size_t(2)));
    }
  }
  alertAnswer = 0;
}

// A list opened from a file and then changed, by any road that changes it, is no longer
// that file: opening another file in its place asks first (Cancel keeps the change, on
// screen and in the stored list). A road that leaves the list as it was (the same value
// set again, a drop where the rows already are) keeps it the file's, unasked.
TEST_F(ConvertModifyWindow, EveryRoadThatChangesAnOpenedListMakesOpeningAnotherAsk) {
  awake(folder("A"), folder("B"));
  // Builds a function with the entries the table shows plus a setting, "grayscale", so that an
  // edit at a key path outside the table's columns can be tried as well.
  const auto fromFile = [](std::int64_t action, const char* name) {
    auto b = ODOldFashionedBatch::create();
    b->setName(std::string(name));
    ODOrderedDictionary p;
    p.setObject(PropertyValue(action), "action");
    p.setObject(PropertyValue(true), "active");
    p.setObject(PropertyValue(name), "name");
    p.setObject(PropertyValue(std::int64_t(1)), "grayscale");
    b->addPropertiesFromDictionary(p);
    return b;
  };
  // A value other than the cell's: the switch flipped, a text with more to it.
  const auto otherThan = [](const PropertyValue& v) {
    if (const bool* b = v.asBool()) return PropertyValue(!*b);
    if (const std::int64_t* n = v.asInteger()) return PropertyValue(*n + 1);
    if (const std::string* t = v.asString()) return PropertyValue(*t + " changed");
    return PropertyValue(std::string("changed"));
  };
  // One way to touch the list. `go` is called only after the file is open, and `changes` says
  // whether the list must then count as unsaved.
  struct Road {
    std::string what;
    std::function<void()> go;
    bool changes;
  };
  std::vector<Road> roads;
  std::vector<std::string> columns(ODConvertModifyState::kBatchColumns.begin(),
                                   ODConvertModifyState::kBatchColumns.end());
  columns.push_back("grayscale");  // a setting of the function, at its own key path
  // Each column is tried twice, with another value and with its own value again. The second shows
  // that the mark follows a difference in the list and not the mere call of the setter.
  for (const std::string& column : columns) {
    // The column is captured by copy because the loop variable no longer exists when the road is
    // taken.
    roads.push_back({"set " + column, [this, column, otherThan] {
                       state->setObjectValue(otherThan(state->objectValue(column, 0)), column, 0);
                     }, true});
    roads.push_back({"set " + column + " as it is", [this, column] {
                       state->setObjectValue(state->objectValue(column, 0), column, 0);
                     }, false});
  }
  // The opened list has two functions: index 1 dropped at gap 0 swaps them, index 0 dropped at gap
  // 0 changes nothing.
  roads.push_back({"drag row 2 above row 1", [this] { state->acceptDrop(ODConvertModifyState::writeRows({1}), 0); }, true});
  roads.push_back({"drag row 1 where it is", [this] { state->acceptDrop(ODConvertModifyState::writeRows({0}), 0); }, false});
  roads.push_back({"add", [this] {
                     host.added = std::vector<ODConvertModifyHost::Function>{function(5, "e")};
                     state->addBatchFunction();
                   }, true});
  roads.push_back({"edit", [this] {
                     host.row = 0;
                     host.column = 1;
                     host.edited = function(9, "z");
                     state->editBatchFunction();
                   }, true});
  // Calls the command itself, so the table needs no focus here; that condition belongs to the
  // delete key.
  roads.push_back({"remove", [this] {
                     host.rows = {1};
                     state->removeBatchFunction();
                   }, true});
  for (const Road& road : roads) {
    SCOPED_TRACE(road.what);
    // Built anew for each road, because the fake engine hands out the very pointers it holds: an
    // edit made in the window could otherwise reach the file that the next road opens.
    engine->files["/f/A.odaction"] = {fromFile(3, "Grayscale"), fromFile(11, "Minimize Color Table")};
    engine->files["/f/B.odaction"] = {fromFile(21, "Sort Color Table")};
    alertAnswer = 1;  // Don't Save, should a leftover change of the case before ask
    host.openAnswer = "/f/A.odaction";
    state->openAndAppendBatchFunctions(0);
    // Without this the road would start from some other list, and the question that follows would
    // prove nothing.
    ASSERT_EQ(state->batchName(), "A.odaction");
    road.go();
    // Taken after the road and before the second opening, as the list that Cancel has to preserve.
    const std::vector<ODOrderedDictionary> changed = state->batches();
    host.events.clear();
    alertAnswer = 2;  // Cancel
    host.openAnswer = "/f/B.odaction";
    state->openAndAppendBatchFunctions(0);
    // With Cancel set as the answer, a road without a change still has to reach file B: no
    // question comes up, so there is nothing to cancel.
    EXPECT_EQ(host.events.size(), road.changes ? 1u : 0u);
    if (road.changes && host.events.size() == 1) {
      EXPECT_EQ(host.events[0], "Do you want to save the changes to the batch before opening \u201CB.odaction\u201D?");
      EXPECT_EQ(state->batches(), changed) << "Cancel did not keep the changed list";
      EXPECT_EQ(engine->pushed.back(), changed) << "the stored list is not the one on screen";
    } else if (!road.changes) {
      EXPECT_EQ(names(), std::vector<std::string>{"Sort Color Table"});
      EXPECT_EQ(state->batchName(), "B.odaction");
    }
  }
  alertAnswer = 0;
}

// Two windows: each has its own list, name and change mark; only the window whose list is
// the kept one writes it; each window's unsaved list is asked for at Quit.
TEST_F(ConvertModifyWindow, EachWindowKeepsItsOwnListAndEachIsAskedAtQuit) {
  awake(folder("A"), folder("B"));
  auto one = ODOldFashionedBatch::create();
  one->setName(std::string("x"));
  engine->files["/f/A.odaction"] = {one};
  engine->files["/f/B.odaction"] = {one};
  host.openAnswer = "/f/A.odaction";
  state->openAndAppendBatchFunctions(0);
  ASSERT_EQ(state->batchName(), "A.odaction");
  // The first window to show the list holds the stored one; what it changes goes to the engine and
  // to the remembered name.
  ASSERT_TRUE(state->holdsStoredBatchList());

  // A second window with its own host and folders but the same engine and preferences. Its alerts
  // are still recorded in `host.events`, because the alert handler belongs to the process.
  FakeHost otherHost;
  ODItemDataSource::Ptr otherLeft = ODItemDataSource::make(), otherRight = ODItemDataSource::make();
  ODConvertModifyState other(otherHost, engine, otherLeft, otherRight);
  other.setViews(std::make_shared<FakeView>(otherLeft), std::make_shared<FakeView>(otherLeft),
                 std::make_shared<FakeView>(otherRight), std::make_shared<FakeView>(otherRight));
  other.awakeFromNib();
  other.containerDidMoveToSuperContainer();
  EXPECT_FALSE(other.holdsStoredBatchList());
  EXPECT_EQ(other.batchName(), "A.odaction") << "a new window starts from the kept list and its name";
  ASSERT_EQ(other.batchArray().size(), 1u);

  // Remembered to prove that the second window's changes do not reach the engine: its list grows
  // from one function to three while this count stays.
  const std::size_t pushes = engine->pushed.size();
  otherHost.added = std::vector<ODConvertModifyHost::Function>{function(1, "a"), function(2, "b")};
  other.addBatchFunction();
  EXPECT_TRUE(other.hasUnsavedBatchChanges());
  EXPECT_EQ(other.batchName(), "");
  EXPECT_EQ(state->batchName(), "A.odaction") << "the other window's change marked this one";
  EXPECT_FALSE(state->hasUnsavedBatchChanges());
  EXPECT_EQ(engine->pushed.size(), pushes) << "the other window replaced the kept list";
  EXPECT_EQ(defaults().stringForKey("ODConvertAndModifyLastBatchName").value_or(""), "A.odaction");
  // Shown again (back from the browser), the other window keeps its own list.
  other.containerDidMoveToSuperContainer();
  EXPECT_EQ(other.batchArray().size(), 3u);
  EXPECT_TRUE(other.hasUnsavedBatchChanges());
  // This window's list is as saved: opening another file in its place asks nothing.
  host.events.clear();
  host.openAnswer = "/f/B.odaction";
  state->openAndAppendBatchFunctions(0);
  EXPECT_TRUE(host.events.empty());
  EXPECT_EQ(state->batchName(), "B.odaction");
  EXPECT_EQ(other.batchArray().size(), 3u);

  // At Quit the saved list asks nothing; the unsaved one asks, and only Save that wrote
  // and Don't Save let the quit go on.
  host.events.clear();
  EXPECT_TRUE(state->mayQuitWithBatch());
  EXPECT_TRUE(host.events.empty());
  // Each case adds a function first, which makes the list unsaved again and voids the Don't Save
  // given before. Save comes last so that the list ends up saved under Other.odaction.
  struct Case {
    const char* what;
    int answer;
    std::optional<std::string> saveTo;
    bool quits;
    std::size_t saves;
  } cases[] = {
      {"Cancel (Escape's answer)", 2, std::nullopt, false, 0},
      {"Save, its panel cancelled", 0, std::nullopt, false, 0},
      {"Don't Save", 1, std::nullopt, true, 0},
      {"Save", 0, users.home() + "/Other", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    otherHost.added = std::vector<ODConvertModifyHost::Function>{function(3, "c")};
    other.addBatchFunction();
    // Whatever the answer, the question may not alter the list, so its length is compared
    // afterwards.
    const std::size_t functions = other.batchArray().size();
    engine->saved.clear();
    host.events.clear();
    alertAnswer = c.answer;
    otherHost.saveAnswer = c.saveTo;
    EXPECT_EQ(other.mayQuitWithBatch(), c.quits);
    ASSERT_EQ(host.events.size(), 1u);
    EXPECT_EQ(host.events[0], "Do you want to save the changes to the batch of Convert and Modify?");
    ASSERT_EQ(engine->saved.size(), c.saves);
    EXPECT_EQ(other.batchArray().size(), functions);
  }
  EXPECT_EQ(other.batchName(), "Other.odaction");
  EXPECT_FALSE(other.hasUnsavedBatchChanges());
  // Don't Save holds for the rest of that quit (its holders may be asked again as the
  // windows close), until the list changes again.
  otherHost.added = std::vector<ODConvertModifyHost::Function>{function(3, "c")};
  other.addBatchFunction();
  alertAnswer = 1;
  EXPECT_TRUE(other.mayQuitWithBatch());
  host.events.clear();
  EXPECT_TRUE(other.mayQuitWithBatch());
  EXPECT_TRUE(host.events.empty()) << "asked again after Don't Save";
  // That quit cancelled later (by another holder or a picture): the next quit asks again.
  other.quitCancelled();
  EXPECT_TRUE(other.mayQuitWithBatch());
  EXPECT_EQ(host.events.size(), 1u) << "a cancelled quit's Don't Save still held";
  host.events.clear();
  other.addBatchFunction();
  EXPECT_TRUE(other.mayQuitWithBatch());
  EXPECT_EQ(host.events.size(), 1u) << "a list changed after Don't Save was not asked for";

  // Closing a window: the list kept between runs closes without a question (it lives on in
  // the preferences, shown unsaved by the next window); the other window's list lives only
  // in it and is asked for as at Quit, Cancel keeping the window open with its list.
  other.quitCancelled();
  otherHost.added = std::vector<ODConvertModifyHost::Function>{function(3, "c")};
  other.addBatchFunction();
  host.added = std::vector<ODConvertModifyHost::Function>{function(3, "c")};
  state->addBatchFunction();
  ASSERT_TRUE(state->hasUnsavedBatchChanges());
  host.events.clear();
  EXPECT_TRUE(state->mayCloseWithBatch());
  EXPECT_TRUE(host.events.empty()) << "the kept list was asked for at its window's close";
  // Cancel first, which keeps the window open, then Don't Save, which lets it close. The list
  // still counts as unsaved after both: declining to save only answers the question, it does not
  // turn the list into a saved one.
  for (const int answer : {2, 1}) {
    host.events.clear();
    alertAnswer = answer;
    EXPECT_EQ(other.mayCloseWithBatch(), answer == 1);
    ASSERT_EQ(host.events.size(), 1u) << "the window's own list was not asked for at its close";
    EXPECT_TRUE(other.hasUnsavedBatchChanges());
  }
  alertAnswer = 0;
}

TEST_F(ConvertModifyWindow, ConvertAsksWhatTheSettingsCallFor) {
  const std::string a = folder("A", 3), b = folder("B");
  awake(a, b);
  // Two of the three files, the number of paths that every run below has to carry.
  views[0]->selection = {0, 2};
  host.added = std::vector<ODConvertModifyHost::Function>{function(1, "a"), function(2, "b")};
  state->addBatchFunction();
  struct Case {
    const char* what;
    std::int64_t action;
    bool useBatch, sameFolder, sameAlert, deleteAfter;
    // Used for the alerts and for the scale factor dialog alike: 0 goes on, 1 cancels.
    int answer;
    // Beginnings of the expected texts, in the order in which they must come up: for action 53 the
    // question about deleting comes before the PDF options.
    std::vector<std::string> asked;
    bool runs;
    std::size_t batches;
  } cases[] = {
      {"use batch off asks", 1, false, false, false, false, 0, {"You clicked on"}, true, 0},
      {"use batch off, cancelled", 1, false, false, false, false, 1, {"You clicked on"}, false, 0},
      {"action 60 does not ask", 60, false, false, false, false, 0, {}, true, 0},
      {"use batch on", 1, true, false, false, false, 0, {}, true, 2},
      {"same folder, alert off", 60, true, true, false, false, 0, {}, true, 2},
      {"same folder, alert on", 60, true, true, true, false, 0, {"Source and destination"}, true, 2},
      {"delete after, 53", 53, false, false, false, true, 0, {"Original files will be deleted", "PDF options"}, true, 0},
      {"delete after, cancelled", 1, true, false, false, true, 1, {"Original files will be deleted"}, false, 0},
      {"scale PDF pages asks the factor", 72, false, false, false, false, 0, {"scale factor"}, true, 0},
      {"scale factor cancelled", 72, false, false, false, false, 1, {"scale factor"}, false, 0},
  };
  // The settings a case depends on are set anew, since they outlast the case before: a ticked
  // delete option would raise its alert in the next one.
  for (const Case& c : cases) {
    setAction(c.action);
    setUseBatch(c.useBatch);
    state->setRightCurrentPath(c.sameFolder ? a : b);
    defaults().setBool(c.sameAlert, "ODConvertAndModifyAlertBeforeConversionToSameFolder");
    defaults().setBool(c.deleteAfter, "ODConvertAndModifyDeleteFileAfterConversion");
    alertAnswer = c.answer;
    host.scaleFactorAnswer = c.answer == 0;
    host.events.clear();
    engine->runs.clear();
    state->convertAndModify();
    // Must stop the test on a mismatch, because the loop below reads the events by the index of
    // the expected ones.
    ASSERT_EQ(host.events.size(), c.asked.size()) << c.what;
    // rfind with position 0 can only match at the start, so the rest of an alert's text may change
    // without breaking the case.
    for (std::size_t i = 0; i < c.asked.size(); ++i)
      EXPECT_EQ(host.events[i].rfind(c.asked[i], 0), 0u) << c.what << ": " << host.events[i];
    // The flag turns into a count: a confirmed case gives exactly one run, a cancelled one none.
    ASSERT_EQ(engine->runs.size(), std::size_t(c.runs)) << c.what;
    if (c.runs) {
      EXPECT_EQ(engine->runs[0].batches, c.batches) << c.what;
      EXPECT_EQ(engine->runs[0].action, c.action);
      EXPECT_EQ(engine->runs[0].paths.size(), 2u);
      EXPECT_EQ(engine->runs[0].from, a);
    }
  }
}

// The Use Batch box starts as the remembered choice, then is each window's own: unticked
// in one window it asks there (and Convert then runs no function), while another window
// whose box still shows it ticked runs its functions without asking. With nothing
// selected Convert takes the source folder as shown.
TEST_F(ConvertModifyWindow, UseBatchIsEachWindowsOwnAndNothingSelectedConvertsTheFolder) {
  const std::string a = folder("A", 3), b = folder("B");
  setAction(1);
  setUseBatch(true);  // an earlier window's choice
  awake(a, b);
  host.added = std::vector<ODConvertModifyHost::Function>{function(1, "a"), function(2, "b")};
  state->addBatchFunction();
  FakeHost otherHost;
  ODItemDataSource::Ptr otherLeft = ODItemDataSource::make(), otherRight = ODItemDataSource::make();
  // Kept in a variable, unlike the view beside it, because a selection is set in it later.
  auto otherViews = std::make_shared<FakeView>(otherLeft);
  auto otherRightView = std::make_shared<FakeView>(otherRight);
  ODConvertModifyState other(otherHost, engine, otherLeft, otherRight);
  other.setViews(otherViews, std::make_shared<FakeView>(otherLeft), otherRightView,
                 std::make_shared<FakeView>(otherRight));
  other.setLeftCurrentPath(a);
  other.setRightCurrentPath(b);
  other.awakeFromNib();
  other.containerDidMoveToSuperContainer();
  // Copied from the remembered choice when the window started, which is what the next two lines
  // put to the test.
  EXPECT_TRUE(other.convertAndModifyUseBatch());

  setUseBatch(false);
  EXPECT_TRUE(other.convertAndModifyUseBatch()) << "another window's box decided this one";
  views[0]->selection = {0, 2};
  otherViews->selection = {1};
  // The alert is answered with 0, so the first window goes on without its functions; the second,
  // still ticked, must leave the events empty.
  host.events.clear();
  state->convertAndModify();
  ASSERT_EQ(host.events.size(), 1u);
  EXPECT_EQ(host.events[0].rfind("You clicked on", 0), 0u) << host.events[0];
  host.events.clear();
  other.convertAndModify();
  EXPECT_TRUE(host.events.empty()) << host.events[0];
  // The runs stand in the order of the clicks: the first window's with no functions, then the
  // second's with the two it took over from the stored list.
  ASSERT_EQ(engine->runs.size(), 2u);
  EXPECT_EQ(engine->runs[0].batches, 0u);
  EXPECT_EQ(engine->runs[1].batches, 2u);

  views[0]->selection = {};
  setUseBatch(true);
  state->convertAndModify();
  ASSERT_EQ(engine->runs.size(), 3u);
  // The folder itself is passed, not a list of its files.
  EXPECT_EQ(engine->runs[2].paths, std::vector<std::string>{a});
}

TEST_F(ConvertModifyWindow, TheRunsEnd) {
  const std::string a = folder("A", 3), b = folder("B");
  awake(a, b);
  setAction(1);
  // Index 1 of f10, f11 and f12, hence the path ending in f11.jpg below.
  views[0]->selection = {1};
  state->convertAndModify();
  ASSERT_EQ(engine->runs.size(), 1u);
  EXPECT_EQ(engine->runs[0].paths, std::vector<std::string>{a + "/f11.jpg"});
  const ODOrderedDictionary& p = engine->runs[0].parameters;
  EXPECT_EQ(*p.objectForKey("ODPrepareFilesMinimumRating"), PropertyValue(std::int64_t(0)));
  // Without a filter the entry is missing altogether instead of being an empty list. The rating,
  // by contrast, is present as 0.
  EXPECT_EQ(p.objectForKey("ODPrepareFilesExtensionFilter"), nullptr);
  EXPECT_EQ(*p.objectForKey("ODPrepareFilesShowRawFiles"), PropertyValue(true));
  EXPECT_EQ(*p.objectForKey("ODConvertAndModifyDestinationFormat"), PropertyValue(std::int64_t(11)));
  ASSERT_EQ(host.notices.size(), 1u);
  EXPECT_EQ(host.notices[0], "Conversion|Convert|Selected files in \"" + a + "\" have been converted");
  // The source is reported along with the destination, in this order.
  EXPECT_EQ(host.changed, (std::vector<std::string>{a, b}));

  // All cases expect both folders to be reported as changed, the one in which the engine was not
  // even started included. Only a run that wrote something and was not stopped earns the notice.
  struct Case {
    const char* what;
    bool stop, writes;
    std::vector<long> selection;
    bool lockedDestination;
    std::size_t runs;
    std::size_t alerts;
    bool notified;
  } cases[] = {
      {"stopped", true, true, {1}, false, 1, 0, false},
      {"every file failed", false, false, {1}, false, 1, 0, false},
      // The source folder is converted then, as shown.
      {"nothing selected", false, true, {}, false, 1, 0, true},
      {"locked destination", false, true, {1}, true, 0, 1, false},
  };
  // Host and engine are shared by the cases, so their records are emptied first; with `runs` empty
  // the fake writes out1.jpg again, over the one already there.
  for (const Case& c : cases) {
    host.notices.clear();
    host.changed.clear();
    host.events.clear();
    engine->runs.clear();
    host.stop = c.stop;
    engine->writes = c.writes;
    views[0]->selection = c.selection;
    ::chmod(b.c_str(), c.lockedDestination ? 0555 : 0755);
    // The destination's permissions are narrowed for this call alone and restored before the
    // checks, so the next case can write again.
    state->convertAndModify();
    ::chmod(b.c_str(), 0755);
    EXPECT_EQ(engine->runs.size(), c.runs) << c.what;
    EXPECT_EQ(host.notices.size(), std::size_t(c.notified)) << c.what;
    EXPECT_EQ(host.changed, (std::vector<std::string>{a, b})) << c.what;
    EXPECT_EQ(host.events.size(), c.alerts) << c.what;
    if (c.alerts) {
      EXPECT_EQ(host.events[0], "Cannot complete operation");
    }
  }
  // The source browser's filters go with the run: a rating filter without an extension filter.
  engine->runs.clear();
  left->setFilterByRating(3);
  left->setFormats(std::vector<std::string>{"jpg"});
  state->convertAndModify();
  ASSERT_EQ(engine->runs.size(), 1u);
  EXPECT_EQ(*engine->runs[0].parameters.objectForKey("ODPrepareFilesMinimumRating"), PropertyValue(std::int64_t(3)));
  EXPECT_EQ(*engine->runs[0].parameters.objectForKey("ODPrepareFilesExtensionFilter"),
            PropertyValue(PropertyValue::Array{PropertyValue(std::string("jpg"))}));
}

TEST_F(ConvertModifyWindow, BatchFilesThroughTheEngineRoundTrip) {
  OD_REQUIRE_INSTALLED(test::haveTool("cmp"), "diffutils");
  // Must come before the first lookup by name, which finds only registered functions.
  registerScaleBatchFunctions();
  // A second state over the fixture's host and sources, but with the bridge in place of the fake
  // engine, so that files are really written and read.
  ODConvertModifyState real(host, ODConvertModifyEngine::bridge(), left, right);
  real.awakeFromNib();
  std::vector<std::shared_ptr<ODBatch>> list;
  // Two widths, so that functions swapped or doubled on the way through the file would show in the
  // comparison.
  for (double width : {50.0, 25.0}) {
    auto scale = ODBatchController::batchControllerNamed("ODScaleBatchController");
    scale->setValueForKeyPath(PropertyValue(width), "properties.width");
    auto batch = ODBatch::componentWithName(std::nullopt);
    batch->setProperties(*scale->batchProperties());
    list.push_back(batch);
  }
  real.setBatches(list, false);
  const std::string folder = users.home();
  host.saveAnswer = folder + "/Batch";
  real.saveBatchFunctions();
  EXPECT_EQ(real.batchName(), "Batch.odaction");
  host.openAnswer = folder + "/Batch.odaction";
  real.openAndAppendBatchFunctions(0);
  ASSERT_EQ(real.batchArray().size(), 2u);
  EXPECT_EQ(real.batchName(), "Batch.odaction");
  // The extension is typed this time and must not be added twice. Both files hold the same list,
  // one as made here and one as read back, so equal bytes prove that reading lost nothing.
  host.saveAnswer = folder + "/Again.odaction";
  real.saveBatchFunctions();
  EXPECT_TRUE(test::runCommand("cmp '" + folder + "/Batch.odaction' '" + folder + "/Again.odaction'"));
  // A folder that takes no file (read-only, where the test runs without root's rights;
  // gone): nothing written, the user told which folder and why, and the batch not shown
  // as saved under the name typed.
  const std::string locked = folder + "/locked", gone = folder + "/gone";
  ASSERT_TRUE(test::runCommand("mkdir -p '" + locked + "' && chmod 0555 '" + locked + "'"));
  // Each folder is paired with the system error that the message has to quote: no permission for
  // the read-only one, no such entry for the missing one.
  const struct {
    std::string folder;
    int reason;
  } refusing[] = {{locked, EACCES}, {gone, ENOENT}};
  for (const auto& r : refusing) {
    // Root may write into a read-only folder, so that case could not fail as expected.
    if (r.folder == locked && ::geteuid() == 0) continue;
    SCOPED_TRACE(r.folder);
    // Replaces the list and with it the name left by an earlier save, so the name check at the end
    // means something.
    real.setBatches(list, false);
    host.events.clear();
    host.saveAnswer = r.folder + "/Kept";
    real.saveBatchFunctions();
    EXPECT_FALSE(std::filesystem::exists(r.folder + "/Kept.odaction"));
    ASSERT_EQ(host.events.size(), 1u);
    // The folder is looked for in quotation marks, the way the message prints it, and then the
    // system's own wording of the error.
    EXPECT_NE(host.events[0].find("\"" + r.folder + "\""), std::string::npos) << host.events[0];
    EXPECT_NE(host.events[0].find(std::strerror(r.reason)), std::string::npos) << host.events[0];
    EXPECT_NE(real.batchName(), "Kept.odaction");
  }
  ::chmod(locked.c_str(), 0755);
  // Each function is stored with its engine record of 2,312 bytes.
  bool ok = false;
  // The batch file is a keyed archive, a property list whose objects stand in a flat array. The
  // script picks the dictionaries with an actionData entry and prints the lengths, so the two
  // functions give two equal numbers.
  std::ofstream(folder + "/records.py")
      << "import plistlib, sys\n"
         "p = plistlib.load(open(sys.argv[1], 'rb'))\n"
         "print(sorted(len(o['actionData']) for o in p['$objects'] if isinstance(o, dict) and 'actionData' in o))\n";
  const std::string sizes =
      test::captureCommand("/usr/bin/python3 '" + folder + "/records.py' '" + folder + "/Batch.odaction'", &ok);
  EXPECT_TRUE(ok) << sizes;
  EXPECT_EQ(sizes, "[2312, 2312]\n");
  // The open panel still answers Batch.odaction, so its two functions join the two in the window.
  // The result matches no file, hence the empty name.
  real.openAndAppendBatchFunctions(kODConvertModifyAppendTag);
  EXPECT_EQ(real.batchArray().size(), 4u);
  EXPECT_EQ(real.batchName(), "");

  // A file that is no batch file keeps the list; a valid file without functions empties it.
  std::ofstream(folder + "/Broken.odaction") << "not a batch file";
  host.openAnswer = folder + "/Broken.odaction";
  host.events.clear();
  real.openAndAppendBatchFunctions(0);
  EXPECT_EQ(real.batchArray().size(), 4u);
  ASSERT_FALSE(host.events.empty());
  // Only the last event is compared, which leaves room for a question before the message.
  EXPECT_EQ(host.events.back(), "The batch file Broken.odaction could not be read.");
  const std::vector<std::uint8_t> empty = KeyedArchiver::archivedDataWithRootValue(PropertyValue(PropertyValue::Array{}));
  // Written in binary with an explicit length, since the archive may contain zero bytes that would
  // end a plain text write.
  std::ofstream(folder + "/Empty.odaction", std::ios::binary).write(reinterpret_cast<const char*>(empty.data()),
                                                                    std::streamsize(empty.size()));
  host.openAnswer = folder + "/Empty.odaction";
  host.events.clear();
  alertAnswer = 1;  // the appended list is unsaved: Don't Save
  real.openAndAppendBatchFunctions(0);
  alertAnswer = 0;
  EXPECT_EQ(host.events.size(), 1u);
  EXPECT_TRUE(real.batchArray().empty());
  EXPECT_EQ(real.batchName(), "Empty.odaction");
  // The bridge's list belongs to the process; it is emptied so that a window in a later test does
  // not start from it.
  ODConvertAndModifyBridge::setBatches({});
}

// Runs through the real engine: a host whose worker is the calling thread and whose
// progress callback may press Stop once a number of files have started.
struct EngineHost : FakeHost {
  // Passes a callback and itself as the context, unlike the base class, so that the engine can
  // report progress and be stopped. The end of the run is told whether Stop was pressed on the
  // way.
  void runInBackground(Job job, DidEnd didEnd) override {
    job(&EngineHost::progressCallback, this);
    didEnd(stopPressed);
  }
  // Static because the engine takes a plain function and hands the object back as an untyped
  // pointer.
  static void progressCallback(SInt16, void* me, const std::string* text, UInt8* cancel) {
    auto* host = static_cast<EngineHost*>(me);
    if (text && text->rfind("Processing file: ", 0) == 0) ++host->started;
    // With stopAfter at 5 the sixth start presses Stop, and later calls ask for the cancel again.
    // 0 turns the feature off, so a plain run goes to its end.
    if (host->stopAfter && host->started > host->stopAfter) {
      host->stopPressed = true;
      if (cancel) *cancel = 1;
    }
  }
  int started = 0, stopAfter = 0;
  bool stopPressed = false;
};

// Fixture for real conversions. It makes forty small pictures and a halving scale function, runs
// them through the bridge engine and reduces files and log to lists that can be compared.
class ConvertModifyRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    OD_REQUIRE_INSTALLED(test::havePillow(), "python3-pil");
    test::startCoreAsInstalled();
    HostServices services;
    // Conversions may log from several workers at once, so adding a line takes the lock.
    services.log = [this](const std::string& line) {
      const std::lock_guard lock(logMutex);
      log.push_back(line);
    };
    installHostServices(services);
    source = users.home() + "/Pictures";
    fs::create_directories(source);
    // Forty pictures of 64 x 48, p00.png to p39.png. The picture's number goes into the pixel
    // formula, so files mixed up by parallel workers would give different digests.
    ASSERT_TRUE(test::runPython(users.home(),
                                "import sys\nfrom PIL import Image\n"
                                "for i in range(40):\n"
                                "    im = Image.new('RGB', (64, 48))\n"
                                "    im.putdata([((x * 7 + i) % 256, (y * 5) % 256, (x * y + i) % 256) "
                                "for y in range(48) for x in range(64)])\n"
                                "    im.save(sys.argv[1] + '/p%02d.png' % i)\n",
                                "'" + source + "'"));
    registerScaleBatchFunctions();
    auto scale = ODBatchController::batchControllerNamed("ODScaleBatchController");
    // Taken as per cent by this function as it comes: 64 x 48 turns into 32 x 24.
    scale->setValueForKeyPath(PropertyValue(50.0), "properties.width");
    half = *scale->batchProperties();
  }
  // The worker limit is a global; 0 gives the choice of a number back to the program.
  void TearDown() override {
    rowBandThreadLimit = 0;
    resetHostServices();
  }
  /// Converts every picture with the scale function into a new folder on that many workers.
  std::string run(unsigned workers, const std::string& name, EngineHost& host) {
    rowBandThreadLimit = workers;
    const std::string destination = users.home() + "/" + name;
    fs::create_directories(destination);
    auto left = ODItemDataSource::make(), right = ODItemDataSource::make();
    auto view = std::make_shared<FakeView>(left);
    ODConvertModifyState state(host, ODConvertModifyEngine::bridge(), left, right);
    // One view serves both left places, so the selection holds whichever of the two is shown.
    state.setViews(view, view, std::make_shared<FakeView>(right), std::make_shared<FakeView>(right));
    state.setLeftCurrentPath(source);
    state.setRightCurrentPath(destination);
    state.awakeFromNib();
    std::vector<std::shared_ptr<ODBatch>> batches;
    // The order is the order of execution: a function in `before` runs ahead of the scale. It is
    // skipped while its dictionary is empty, so most runs have a single function.
    for (const ODOrderedDictionary* properties : {&before, &half}) {
      if (properties->count() == 0) continue;
      batches.push_back(ODBatch::componentWithName(std::nullopt));
      batches.back()->setProperties(*properties);
    }
    state.setBatches(batches, false);
    state.setConvertAndModifyAction(1);
    // Ticked so that the run neither asks nor drops the functions.
    state.setConvertAndModifyUseBatch(true);
    state.setConvertAndModifyFormat(11);
    // Selects all items by index, which works only after the folder was set and the source has
    // filled.
    for (long i = 0; i < view->numberOfItems(); ++i) view->selection.push_back(i);
    state.convertAndModify();
    return destination;
  }
  // Runs inside the folder so that the lines carry bare file names; with paths in them, two
  // folders could not be equal. Sorting by name makes the order independent of the shell.
  std::vector<std::string> digests(const std::string& folder) {
    bool ok = false;
    const std::string out = test::captureCommand("cd '" + folder + "' && sha256sum * | sort -k2", &ok);
    EXPECT_TRUE(ok);
    std::vector<std::string> lines;
    std::size_t at = 0;
    // Cuts the output at line ends. A last line without one is taken as it is and ends the loop.
    while (at < out.size()) {
      const std::size_t end = out.find('\n', at);
      lines.push_back(out.substr(at, end - at));
      if (end == std::string::npos) break;
      at = end + 1;
    }
    return lines;
  }
  // Prepares a run's log for comparison: the destination's path becomes DEST, as it differs from
  // run to run, and the lines are sorted, as workers finish in no fixed order. The log is emptied,
  // so it has to be called after one run and before the next.
  std::vector<std::string> logOf(const std::string& destination) {
    std::vector<std::string> lines;
    for (std::string line : log) {
      // Repeats until the path is gone, since a line may name it more than once.
      for (std::size_t at; (at = line.find(destination)) != std::string::npos;) line.replace(at, destination.size(), "DEST");
      lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    log.clear();
    return lines;
  }

  test::OwnUserFolders users;
  std::string source;
  ODOrderedDictionary before, half;  // the batch: before (when not empty), then half
  // Guards `log` while the workers add to it.
  std::mutex logMutex;
  std::vector<std::string> log;
};

TEST_F(ConvertModifyRuns, OneWorkerAndEightGiveTheSameFilesAndLog) {
  OD_REQUIRE_INSTALLED(test::haveTool("identify"), "ImageMagick");
  EngineHost one, eight;
  const std::string a = run(1, "One", one);
  // Taken before the second run starts; otherwise its lines would be mixed with these.
  const std::vector<std::string> logOne = logOf(a);
  const std::string b = run(8, "Eight", eight);
  const std::vector<std::string> logEight = logOf(b);
  const std::vector<std::string> first = digests(a), second = digests(b);
  // Makes sure that all forty were converted: two empty folders would be equal too.
  ASSERT_EQ(first.size(), 40u);
  EXPECT_EQ(first, second);
  EXPECT_EQ(logOne, logEight);
  bool ok = false;
  EXPECT_EQ(test::captureCommand("identify -format '%wx%h' '" + b + "/p07.jpg'", &ok), "32x24");
  ASSERT_EQ(eight.notices.size(), 1u);
  EXPECT_NE(eight.notices[0].find(source), std::string::npos);
}

TEST_F(ConvertModifyRuns, StopStartsNoNewFileAndLeavesNoPartialFile) {
  for (unsigned workers : {1u, 8u}) {
    EngineHost host;
    host.stopAfter = 5;
    const std::string folder = run(workers, "Stopped" + std::to_string(workers), host);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    // The sixth start pressed Stop: what had started finishes, nothing else begins.
    EXPECT_GE(names.size(), workers == 1 ? 5u : 1u) << workers;
    // With one worker at most six files, with eight at most thirteen: the five started before Stop
    // and one in hand for each worker.
    EXPECT_LE(names.size(), std::size_t(5 + workers)) << workers;
    for (const std::string& name : names) {
      // A finished name such as p00.jpg has seven characters; a name of another length is a file
      // that was still being written.
      EXPECT_EQ(name.size(), 7u) << "a temporary was left: " << name;
      EXPECT_EQ(fs::path(name).extension(), ".jpg") << name;
    }
    EXPECT_TRUE(host.notices.empty()) << workers;
    // A stopped run gives no notice but still reports both folders, since some files were written.
    EXPECT_EQ(host.changed.size(), 2u);
  }
}

TEST_F(ConvertModifyRuns, AJPEGScaledDownDecodesReducedToTheSameSizeAndNearlyTheSamePixels) {
  OD_REQUIRE_INSTALLED(test::haveTool("identify"), "ImageMagick");
  // Photo-like JPEGs (smooth gradients and waves) of odd and even sizes, 4:2:0; the
  // third is stored 1200 x 800 and shown upright by its EXIF orientation (6).
  fs::remove_all(source);
  // The fixture's forty pictures were just removed, so the runs below see only the three JPEGs.
  fs::create_directories(source);
  ASSERT_TRUE(test::runPython(users.home(),
                              "import math, sys\nfrom PIL import Image\n"
                              "for i, (w, h, o) in enumerate([(801, 601, 1), (1200, 900, 1), (1200, 800, 6)]):\n"
                              "    im = Image.new('RGB', (w, h))\n"
                              "    im.putdata([(int(128 + 100 * math.sin(x / 23.0)), (y * 255) // h, "
                              "int(128 + 90 * math.cos((x + 2 * y) / 41.0))) for y in range(h) for x in range(w)])\n"
                              "    ex = Image.Exif(); ex[0x0112] = o\n"
                              "    im.save(sys.argv[1] + '/c%d.jpg' % i, quality=90, subsampling=2, exif=ex)\n",
                              "'" + source + "'"));
  // Prints the common size and the mean difference of the channel values, such as "300x225 0.42".
  // Pictures of unequal size trip the assertion, and the command fails.
  std::ofstream(users.home() + "/compare.py")
      << "import sys\nfrom PIL import Image\n"
         "a = Image.open(sys.argv[1]).convert('RGB'); b = Image.open(sys.argv[2]).convert('RGB')\n"
         "assert a.size == b.size, (a.size, b.size)\n"
         "d = [abs(p - q) for pa, pb in zip(a.getdata(), b.getdata()) for p, q in zip(pa, pb)]\n"
         "print('%dx%d %.2f' % (a.size[0], a.size[1], sum(d) / len(d)))\n";
  // Every function that scales to a size in pixels, as the first of the batch. 801 x 601
  // divides by no reduction and decodes whole; the others decode reduced (by 4, or by 2
  // for the maximum size, whose result 1/4 would fall below) unless the function scales
  // without interpolation: the reduced decode's averaged pixels would change its look.
  struct Case {
    const char* controller;
    std::vector<std::pair<const char*, PropertyValue>> settings;
    // Expected results for c0, c1 and c2 in this order. A long edge of 300 turns 1200 x 900 into
    // 300 x 225, and the upright 800 x 1200 into 200 x 300.
    const char* sizes[3];
    // False for the pixel count function with algorithm 1, for which the decoder must deliver the
    // picture whole.
    bool reduces = true;
  } cases[] = {
      {"ODScaleBatchController",
       {{"units", PropertyValue(std::int64_t(1))},
        {"scaleProportional", PropertyValue(std::int64_t(1))},
        {"refHW", PropertyValue(std::int64_t(1))},
        {"width", PropertyValue(200.0)}},
       {"200x150", "200x150", "200x300"}},
      {"ODScaleLongBatchController",
       {{"units", PropertyValue(std::int64_t(0))}, {"longEdge", PropertyValue(std::int64_t(300))}},
       {"300x225", "300x225", "200x300"}},
      {"ODMaxSizeBatchController",
       {{"maxWidth", PropertyValue(std::int64_t(400))}, {"maxHeight", PropertyValue(std::int64_t(400))}},
       {"400x300", "400x300", "267x400"}},
      {"ODScaleToPixelCountBatchController",
       {{"pixelCount", PropertyValue(std::int64_t(40000))}, {"algorithm", PropertyValue(std::int64_t(3))}},
       {"231x173", "231x173", "163x245"}},
      {"ODScaleToPixelCountBatchController",
       {{"pixelCount", PropertyValue(std::int64_t(40000))}, {"algorithm", PropertyValue(std::int64_t(1))}},
       {"231x173", "231x173", "163x245"},
       false},
  };
  // Goes into the folder names, as one controller appears twice and its results may not land in
  // the same place.
  int row = 0;
  for (const Case& c : cases) {
    auto function = ODBatchController::batchControllerNamed(c.controller);
    ASSERT_TRUE(function) << c.controller;
    for (const auto& [key, value] : c.settings) function->setValueForKeyPath(value, std::string("properties.") + key);
    half = *function->batchProperties();
    EngineHost fullHost, reducedHost;
    // A global switch: the same batch runs once with whole decoding and once with reduced decoding
    // allowed, and it is left on afterwards.
    batchReducedJPEGDecoding = false;
    const std::string full = run(2, "Full" + std::to_string(row), fullHost);
    batchReducedJPEGDecoding = true;
    const std::string reduced = run(2, "Reduced" + std::to_string(row++), reducedHost);
    for (int i = 0; i < 3; ++i) {
      const std::string name = "c" + std::to_string(i) + ".jpg";
      bool ok = false;
      const std::string out = test::captureCommand("/usr/bin/python3 '" + users.home() + "/compare.py' '" + full +
                                                       "/" + name + "' '" + reduced + "/" + name + "'",
                                                   &ok);
      ASSERT_TRUE(ok) << c.controller << " " << name << " " << out;
      // The size stands before the space and the mean after it; the line end behind the number
      // does not disturb the conversion.
      const std::size_t space = out.find(' ');
      EXPECT_EQ(out.substr(0, space), c.sizes[i]) << c.controller << " " << name;
      const double mean = std::stod(out.substr(space + 1));
      EXPECT_LE(mean, 2.0) << c.controller << " " << name << " " << out;
      // Where no reduction applies both runs decode alike, so the mean must be exactly zero.
      // Elsewhere a zero would mean that the reduced path was not taken, and the size check alone
      // would not notice.
      if (i == 0 || !c.reduces) {
        EXPECT_EQ(mean, 0.0) << c.controller << " " << name << ": decoded reduced";
      } else {
        EXPECT_GT(mean, 0.0) << c.controller << " " << name << ": the full decode was used";
      }
    }
  }
  // A Stop, even switched off, ends the batch before the scale: the pictures keep their
  // whole size.
  auto scale = ODBatchController::batchControllerNamed(cases[0].controller);
  for (const auto& [key, value] : cases[0].settings) scale->setValueForKeyPath(value, std::string("properties.") + key);
  half = *scale->batchProperties();
  // Put ahead of the scale and marked inactive. The batch must end there all the same, so c1.jpg
  // comes out at 1200x900 instead of 200x150.
  before.setObject(PropertyValue(std::int64_t(30)), "action");
  before.setObject(PropertyValue(false), "active");
  EngineHost stopped;
  const std::string kept = run(2, "Stopped", stopped);
  bool ok = false;
  EXPECT_EQ(test::captureCommand("identify -format '%wx%h' '" + kept + "/c1.jpg'", &ok), "1200x900");
}

}  // namespace
}  // namespace od
