// The convert-and-modify bridge: the If, Else and EndIf check, the file lists of runs
// over real folders with the settings that shape them, the batch list and batch files
// through the engine, and the rename preview's dates and missing files.
#include "Batch/ODConvertAndModifyBridge.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Batch/ODConditionBatchControllers.h"
#include "Batch/ODScaleBatchControllers.h"
#include "tests/CoreContextSupport.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

// Builds the smallest list entry the syntax check is tried with, an action number and a switch.
// The switch is stored as the integer 1 or 0, not as a bool, so function(18, false) gives action
// 18 with active 0.
ODOrderedDictionary function(std::int64_t action, bool active = true) {
  ODOrderedDictionary d;
  d.setObject(PropertyValue(action), "action");
  d.setObject(PropertyValue(active ? 1 : 0), "active");
  return d;
}

TEST(ConvertAndModifyBridge, TheIfElseEndIfCheck) {
  // Scale stands for an ordinary function that neither opens, divides nor closes a block; the
  // other five steer the check.
  const std::int64_t If = 18, Else = 27, EndIf = 28, DoNotExport = 29, Stop = 30, Scale = 1;
  struct Case {
    const char* what;
    std::vector<ODOrderedDictionary> list;
    bool valid;
  };
  // An EndIf closes the innermost open If. In "If If EndIf" the one EndIf ends the inner block and
  // the outer one runs off the list, hence invalid; a second EndIf makes it valid. An Else or
  // EndIf with no If before it passes, because only an If starts a block check.
  const Case cases[] = {
      {"empty", {}, true},
      {"If EndIf", {function(If), function(EndIf)}, true},
      {"If alone", {function(If)}, false},
      {"If A", {function(If), function(Scale)}, false},
      {"If If EndIf", {function(If), function(If), function(EndIf)}, false},
      {"If If EndIf EndIf", {function(If), function(If), function(EndIf), function(EndIf)}, true},
      {"If Else Else EndIf", {function(If), function(Else), function(Else), function(EndIf)}, false},
      {"If A Else B EndIf C", {function(If), function(Scale), function(Else), function(Scale), function(EndIf),
                               function(Scale)}, true},
      {"If Stop", {function(If), function(Stop)}, true},
      {"If If Do not export", {function(If), function(If), function(DoNotExport)}, true},
      {"Do not export If", {function(DoNotExport), function(If)}, true},
      {"EndIf alone", {function(EndIf)}, true},
      {"Else alone", {function(Else), function(Scale)}, true},
      {"switched-off If EndIf", {function(If, false), function(EndIf)}, true},
      {"If switched-off EndIf", {function(If), function(EndIf, false)}, false},
      {"switched-off Stop does not end it", {function(If), function(Stop, false)}, false},
      {"second If block bad", {function(If), function(EndIf), function(If)}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(ODConvertAndModifyBridge::isValidSyntaxOfBatches(c.list), c.valid) << c.what;

  // The block check's end index: the EndIf, the second Else, the stop, or the length.
  struct Block {
    // The list always opens with its If at index 0, so a start of 1 is the first entry of the
    // block.
    std::vector<ODOrderedDictionary> list;
    std::size_t start;
    bool valid;
    // Expected end index, checked for failed blocks too: If, Else, Else from 1 fails at 2, the
    // position of the second Else.
    std::size_t end;
    bool stop;
  };
  // With a single If and a start of 1 the block is empty and ends at the length, 1. A start of 7
  // already lies past that length and comes back as 7, so the end index never falls below the
  // start.
  for (const Block& b : {Block{{function(If), function(Scale), function(EndIf)}, 1, true, 2, false},
                         Block{{function(If), function(Else), function(Else)}, 1, false, 2, false},
                         Block{{function(If), function(Scale), function(Stop)}, 1, true, 2, true},
                         Block{{function(If), function(Scale)}, 1, false, 2, false},
                         Block{{function(If)}, 1, false, 1, false},
                         Block{{function(If)}, 7, false, 7, false}}) {
    // 99 is no expected end in the table, so a call that forgot to write the index would fail
    // here.
    std::size_t end = 99;
    bool stop = false;
    EXPECT_EQ(ODConvertAndModifyBridge::isValidIfSyntaxOfBatches(b.list, b.start, &end, &stop), b.valid);
    EXPECT_EQ(end, b.end);
    EXPECT_EQ(stop, b.stop);
  }
}

TEST(ConvertAndModifyBridge, RenameDatesCountSecondsSince1904) {
  struct Case {
    double absolute;
    std::optional<UInt32> seconds;
  };
  // From 1904 to 2001 there are 97 years with 25 leap days, 35430 days or 3061152000 seconds,
  // which is the count for absolute time 0. The largest 32-bit count, 4294967295, less that offset
  // gives 1233815295, the last time accepted; one second more, or half a second before 1904, gives
  // none. NaN and 1e300 need the range test before the conversion, since casting a double that
  // does not fit an integer type is undefined.
  for (const Case& c : {Case{0, 3061152000u}, Case{-3061152000.0, 0u}, Case{-3061152000.5, std::nullopt},
                        Case{1233815295.0, 4294967295u}, Case{1233815296.0, std::nullopt},
                        Case{std::nan(""), std::nullopt}, Case{1e300, std::nullopt}})
    EXPECT_EQ(ODConvertAndModifyBridge::secondsSince1904(c.absolute), c.seconds) << c.absolute;
}

// Each test gets a new fixture object and so its own folder tree, but the context manager and its
// user defaults are shared by the whole process. A test that changes them has to put them back
// before it ends.
class ConvertAndModifyBridgeFolders : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite, since the tests and defaults() rely on the
  // shared context.
  static void SetUpTestSuite() { test::startCoreAsInstalled(); }
  void SetUp() override {
    namespace fs = std::filesystem;
    source_ = folder_.file("src");
    // Makes src and src/sub in one call. It must come before the writes, as an ofstream does not
    // create folders and would fail silently.
    fs::create_directories(source_ + "/sub");
    // Images are binary; "b.JPG" is the RAW file's sidecar.
    for (const char* name : {"a.jpg", "b.CR2", "b.JPG", "sub/deep.jpg"})
      std::ofstream(source_ + "/" + name, std::ios::binary) << std::string("\xFF\xD8\x00\x01", 4);
    // The one text file of the tree, which the text-file action is expected to keep and
    // NoFilesLeftMeansNoRun removes.
    std::ofstream(source_ + "/notes.csv") << "plain,text\n";
  }
  ODUserDefaultsStore* defaults() { return ODBContextManager::sharedInstance()->stdUserDefaults(); }
  // Cuts the source folder and its slash from each path, so src/sub/deep.jpg reads "sub/deep.jpg"
  // and the folder itself ".". Paths must lie under source_. The sorting means that the tests
  // compare which files are listed, not their order.
  std::vector<std::string> names(const std::vector<std::string>& paths) const {
    std::vector<std::string> out;
    for (const std::string& p : paths) out.push_back(p == source_ ? "." : p.substr(source_.size() + 1));
    std::sort(out.begin(), out.end());
    return out;
  }

  test::ScratchFolder folder_;
  // Kept without a trailing slash; names() counts on that when it skips one character more than
  // its length.
  std::string source_;
};

TEST_F(ConvertAndModifyBridgeFolders, ARenameStaysInTheChosenFolderUnlessItsSubfoldersAreAsked) {
  // A depth of 3 would reach sub/deep.jpg, so its absence from the first rename list can only come
  // from the subfolder setting.
  defaults()->setObject(PropertyValue(3), "ODConvertAndModifyFoldersDepth");
  defaults()->setObject(PropertyValue(false), "ODRenameSubFolders");
  // The chosen items alone: folders stay, sidecars go, nothing inside the folder.
  std::vector<std::string> chosen;
  // The sidecar b.JPG is chosen by name on purpose: a rename drops it even then, while action 1
  // keeps it.
  for (const char* name : {"a.jpg", "b.CR2", "b.JPG", "notes.csv", "sub"}) chosen.push_back(source_ + "/" + name);
  EXPECT_EQ(names(ODConvertAndModifyBridge::prepareFileList(chosen, 36)),
            (std::vector<std::string>{"a.jpg", "b.CR2", "notes.csv", "sub"}));
  // Another action goes down the folders.
  EXPECT_EQ(names(ODConvertAndModifyBridge::prepareFileList(chosen, 1)),
            (std::vector<std::string>{"a.jpg", "b.CR2", "b.JPG", "notes.csv", "sub/deep.jpg"}));
  // With the depth unchanged, the switch alone adds sub/deep.jpg; the folder sub stays in the list
  // as an item to rename.
  defaults()->setObject(PropertyValue(true), "ODRenameSubFolders");
  EXPECT_EQ(names(ODConvertAndModifyBridge::prepareFileList(chosen, 36)),
            (std::vector<std::string>{"a.jpg", "b.CR2", "notes.csv", "sub", "sub/deep.jpg"}));
  // Later tests read the same defaults. The checks above use EXPECT, which carries on after a
  // failure, so this clean-up is still reached.
  defaults()->removeObjectForKey("ODRenameSubFolders");
  defaults()->removeObjectForKey("ODConvertAndModifyFoldersDepth");
}

TEST_F(ConvertAndModifyBridgeFolders, RunParametersFilterOnlyWhenTheyHaveTheirTypes) {
  ODBContextManager* context = ODBContextManager::sharedInstance();
  // The unfiltered result of action 1 over the source folder: sub itself is not listed, only the
  // file inside it.
  const std::vector<std::string> everything{"a.jpg", "b.CR2", "b.JPG", "notes.csv", "sub/deep.jpg"};
  auto with = [](std::initializer_list<std::pair<const char*, PropertyValue>> entries) {
    ODOrderedDictionary d;
    for (const auto& [key, value] : entries) d.setObject(value, key);
    return d;
  };
  struct Case {
    const char* what;
    ODOrderedDictionary parameters;
    std::vector<std::string> files;
  };
  // "JPG" also matches a.jpg, so case does not count. One entry of the wrong type voids the whole
  // filter: with "JPG" and 5 the list is complete, not cut down to the JPG files.
  const Case cases[] = {
      {"no keys: all, RAW files too", ODOrderedDictionary(), everything},
      {"extension filter", with({{"ODPrepareFilesExtensionFilter", PropertyValue::Array{"JPG"}}}),
       {"a.jpg", "b.JPG", "sub/deep.jpg"}},
      {"star takes all", with({{"ODPrepareFilesExtensionFilter", PropertyValue::Array{"JPG", "*"}}}), everything},
      {"a filter of other things is none",
       with({{"ODPrepareFilesExtensionFilter", PropertyValue::Array{"JPG", PropertyValue(5)}}}), everything},
      {"a filter that is no array is none", with({{"ODPrepareFilesExtensionFilter", "JPG"}}), everything},
      {"a rating that is no number is 0", with({{"ODPrepareFilesMinimumRating", "5"}}), everything},
      {"RAW files left out", with({{"ODPrepareFilesShowRawFiles", false}}),
       {"a.jpg", "b.JPG", "notes.csv", "sub/deep.jpg"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(names(ODConvertAndModifyBridge::fileListOfRun({source_}, 1, &c.parameters, context)), c.files) << c.what;
  // The text-file actions keep text files only.
  EXPECT_EQ(names(ODConvertAndModifyBridge::fileListOfRun({source_}, 10, nullptr, context)),
            (std::vector<std::string>{"notes.csv"}));
}

TEST_F(ConvertAndModifyBridgeFolders, NoFilesLeftMeansNoRun) {
  // Without its only text file the folder has nothing left for action 10.
  std::filesystem::remove(source_ + "/notes.csv");
  const std::string to = folder_.file("out");
  std::filesystem::create_directories(to);
  int called = 0;
  // The lambda captures nothing, so it converts to a plain function pointer; the counter travels
  // through the context pointer, which must therefore point to an int.
  auto callback = [](SInt16, void* me, const std::string*, UInt8*) { ++*static_cast<int*>(me); };
  EXPECT_FALSE(ODConvertAndModifyBridge::convertAndModifyImagesAtPaths({source_}, &source_, &to, nullptr, false, 10,
                                                                       nullptr, callback, &called));
  // Not even a first progress call is made when the list is empty.
  EXPECT_EQ(called, 0);
  EXPECT_FALSE(ODConvertAndModifyBridge::quickConvertImagesAtPaths({folder_.file("missing")}, &to));
  EXPECT_FALSE(ODConvertAndModifyBridge::exportIPTCOfImagesAtPaths({}, &source_, &to));
  // Covers the three refused calls together: none may leave a file in the target folder.
  EXPECT_TRUE(std::filesystem::is_empty(to));
}

TEST_F(ConvertAndModifyBridgeFolders, BatchListsAndFilesGoThroughTheEngine) {
  // Registration has to precede the lookups by class name below.
  registerScaleBatchFunctions();
  registerConditionBatchFunctions();
  auto scale = ODBatchController::batchControllerNamed("ODScaleBatchController");
  scale->setValueForKeyPath(PropertyValue(50.0), "properties.width");
  auto stop = ODBatchController::batchControllerNamed("ODStopBatchController");
  // The dictionaries are copied into the list, which no longer depends on the two controllers.
  const std::vector<ODOrderedDictionary> list{*scale->batchProperties(), *stop->batchProperties()};

  ODConvertAndModifyBridge::setBatches(list);
  const BatchList current = ODConvertAndModifyBridge::batches();
  // ASSERT rather than EXPECT, because the lines below index into the list.
  ASSERT_EQ(current.size(), 2u);
  EXPECT_EQ(current[0]->action(), 1);
  EXPECT_EQ(*current[0]->properties()->objectForKey("width"), PropertyValue(50.0));
  EXPECT_EQ(current[1]->controller(), "ODStopBatchController");

  const std::string file = folder_.file("list.odaction");
  // The same file is named by URL for saving and loading; the text file further down is given as a
  // plain path, so both forms are exercised.
  const std::string url = ArchivedURL::fileURLStringFromPath(file);
  ODConvertAndModifyBridge::saveBatchesToFile(list, &url);
  const std::optional<BatchList> loaded = ODConvertAndModifyBridge::loadBatchesFromFile(&url);
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->size(), 2u);
  EXPECT_EQ((*loaded)[1]->action(), 30);
  EXPECT_EQ(ODConvertAndModifyBridge::loadBatchesFromFile(nullptr), std::nullopt);
  // A file that holds no batches gives an empty list.
  const std::string text = source_ + "/notes.csv";
  EXPECT_EQ(ODConvertAndModifyBridge::loadBatchesFromFile(&text)->size(), 0u);
  // Nothing to convert writes nothing.
  const std::string none = folder_.file("none.odaction");
  ODConvertAndModifyBridge::saveBatchesToFile({}, &none);
  EXPECT_FALSE(std::filesystem::exists(none));
  // The current list belongs to the engine and outlives the test, so it is emptied again.
  ODConvertAndModifyBridge::setBatches({});
}

// A rename by pattern renames the chosen entries: a link is renamed as a link and still
// reaches its file, which keeps its name in its own folder; a name the run could not take
// is a failure of the run's report, not a line of the log alone.
TEST_F(ConvertAndModifyBridgeFolders, ARenameRenamesTheChosenLinksNotTheirFiles) {
  namespace fs = std::filesystem;
  // A folder beside src, so that one link leads out of the chosen folder and the other stays
  // inside it.
  const std::string other = folder_.file("other");
  fs::create_directories(other);
  std::ofstream(other + "/t.jpg", std::ios::binary) << "far";
  // A relative target is resolved from the folder of the link, so this one reaches other/t.jpg. It
  // only holds while the link stays in a folder beside other.
  fs::create_symlink("../other/t.jpg", source_ + "/out.jpg");
  fs::create_symlink("a.jpg", source_ + "/in.jpg");
  // Occupies the very name both links are to get, which forces the numbered names and the two
  // failures checked below.
  std::ofstream(source_ + "/Shot.jpg", std::ios::binary) << "not chosen";
  ODBContextManager* context = ODBContextManager::sharedInstance();
  defaults()->setObject(PropertyValue("Shot"), "ODRenNameStr");
  // Held in the shared context's parameters, hence set back to 0 after the run.
  setParamRenameChangeName(context->paramPtr(), 1);
  BatchRunReport report;
  {
    // The scope must be open during the run for its failures to land in this report; the inner
    // block closes it before the report is read.
    const BatchRunReport::Scope scope(&report);
    EXPECT_TRUE(ODConvertAndModifyBridge::convertAndModifyImagesAtPaths(
        {source_ + "/out.jpg", source_ + "/in.jpg"}, &source_, &source_, nullptr, false, 36, nullptr,
        [](SInt16, void*, const std::string*, UInt8*) {}, nullptr));
  }
  setParamRenameChangeName(context->paramPtr(), 0);
  defaults()->removeObjectForKey("ODRenNameStr");
  std::set<std::string> here, links;
  for (const auto& entry : fs::directory_iterator(source_)) here.insert(entry.path().filename().string());
  // Collects the stored targets, not the link names, to show that both links survived with their
  // targets untouched.
  for (const auto& entry : fs::directory_iterator(source_))
    if (entry.is_symlink()) links.insert(fs::read_symlink(entry.path()).string());
  EXPECT_TRUE(fs::exists(other + "/t.jpg"));
  EXPECT_TRUE(fs::exists(source_ + "/a.jpg"));
  // symlink_status looks at the link itself. A plain exists on the path would follow a link and
  // answer for its target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(source_ + "/out.jpg")));
  EXPECT_EQ(links, (std::set<std::string>{"../other/t.jpg", "a.jpg"}));
  // A set counts a name as 0 or 1, so the sum is 2 only when both names are present. Which link
  // got which number is left open.
  EXPECT_EQ(here.count("Shot_2.jpg") + here.count("Shot_3.jpg"), 2u);
  std::ifstream kept(source_ + "/Shot.jpg");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "not chosen");
  // Neither link could take the name another file of the folder holds: each is named.
  const BatchRunReport::Contents told = report.contents();
  // The next line reads the first failure, so the test must stop here if there is none.
  ASSERT_EQ(told.failures.size(), 2u);
  EXPECT_NE(told.failures[0].find("could not take the name \"Shot.jpg\""), std::string::npos) << told.failures[0];
}

TEST_F(ConvertAndModifyBridgeFolders, ARenamePreviewCreatesNothing) {
  // The preview takes its counters by pointer, so a caller keeps them between files; here they
  // only need valid addresses.
  std::int64_t index = 1, year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, folderNumber = 0;
  const std::string missing = folder_.file("not-there.jpg");
  EXPECT_EQ(ODConvertAndModifyBridge::doRenameFile("not-there.jpg", 0, &index, missing, &year, &month, &day, &hour,
                                                   &minute, &second, &folderNumber, 0, 1),
            std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(missing));
  // This file does exist, so the refusal comes from the date alone.
  EXPECT_EQ(ODConvertAndModifyBridge::doRenameFile("a.jpg", std::nan(""), &index, source_ + "/a.jpg", &year, &month,
                                                   &day, &hour, &minute, &second, &folderNumber, 0, 1),
            std::nullopt);
  EXPECT_TRUE(ODConvertAndModifyBridge::buildRenameSettingsFileList().empty());
}

}  // namespace
}  // namespace od
