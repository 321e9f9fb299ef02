/*
 * Builds small batches whose functions change a picture's size, runs them on 10 x 10 documents and
 * reads from the new width and height which functions took effect. Batches arrive as lists in
 * memory, as archives in a scratch folder or as resource forks laid out byte by byte. The fixture
 * supplies context, defaults, scratch folder and message record; messages outlive a call, so loops
 * that check them clear them first. The lookup test redirects XDG_DATA_HOME for its own length,
 * because the Actions folder is found below it.
 */
#include "Backend/Shared/Batch/StoredBatches.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Shared/Batch/BatchFiles.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "tests/BatchExecutorTestSupport.h"

namespace od {
namespace {

using test::BatchExecutorTest;
using test::fn;

// Functions whose traces tell which ran: A adds a column, B a row, C two columns.
std::shared_ptr<ODOldFashionedBatch> A() { return fn(0, {{"left", 1}}); }
std::shared_ptr<ODOldFashionedBatch> B() { return fn(0, {{"top", 1}}); }
std::shared_ptr<ODOldFashionedBatch> C() { return fn(0, {{"right", 2}}); }
// The picture is 10 wide and grows by a few columns at most, so a minimum of 1 holds and a minimum
// of 100 fails wherever the If stands in the batch.
std::shared_ptr<ODOldFashionedBatch> ifWidth(bool holds) {
  return fn(18, {{"widthActive", 1}, {"widthMin", holds ? 1 : 100}, {"widthMax", 1000}});
}
// A function without parameters, mainly for flow control: the cases below use 27 as ElseIf, 28 as
// End If, 29 as Do not export and 30 as Stop.
std::shared_ptr<ODOldFashionedBatch> code(SInt16 c) { return fn(c, {}); }

class StoredBatchTest : public BatchExecutorTest {
 protected:
  /// Columns and rows the batch added to a 10 x 10 picture.
  std::pair<SInt64, SInt64> growthAfter(const BatchList& actions) {
    testsupport::Doc d = positionDocument(10, 10);
    runBatchActionsOnDocument(context, d.get(), actions);
    return {d.rec()->Breite - 10, d.rec()->Hoehe - 10};
  }
  std::string writeBatchFile(const std::string& name, const BatchList& actions) {
    const std::string path = scratch.file(name);
    test::writeFileBytes(path, archiveBatchList(actions));
    return path;
  }
};

// Growth is columns, then rows. In the first case the If fails, A is skipped, B adds a row and C
// two columns: {2, 1}. In the second A runs, the ElseIf sends control to the End If, and C brings
// the width to 13: {3, 0}. A, B and C add different amounts, so a wrong branch gives a different
// pair.
TEST_F(StoredBatchTest, FlowControlPicksTheFunctionsThatRun) {
  struct Case {
    const char* what;
    BatchList actions;
    std::pair<SInt64, SInt64> growth;
  } cases[] = {
      {"false If runs the ElseIf branch and what follows",
       {ifWidth(false), A(), code(27), B(), code(28), C()},
       {2, 1}},
      {"true If runs its branch, then End If and what follows",
       {ifWidth(true), A(), code(27), B(), code(28), C()},
       {3, 0}},
      {"first function Stop", {code(30), A()}, {0, 0}},
      {"Stop ends the batch", {A(), code(30), B()}, {1, 0}},
      {"Do not export ends the batch", {A(), code(29), B()}, {1, 0}},
      {"false If without End If still runs the last function", {ifWidth(false), A(), B()}, {0, 1}},
      {"a nested If in a skipped branch is evaluated",
       {ifWidth(false), A(), ifWidth(true), B(), code(28), C()},
       {2, 1}},
      {"false If at the end", {A(), ifWidth(false)}, {1, 0}},
      {"ElseIf without End If after a true branch goes to the last function",
       {ifWidth(true), A(), code(27), B(), C()},
       {3, 0}},
      {"an export switch that clears ends the batch", {A(), fn(83, {{"text", "nowhere"}}), B()}, {1, 0}},
      {"a failed function ends the batch", {A(), code(86), B()}, {1, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(growthAfter(c.actions), c.growth) << c.what;

  // An inactive function is passed over.
  BatchList inactive = {A(), B()};
  inactive[0]->setActive(false);
  EXPECT_EQ(growthAfter(inactive), (std::pair<SInt64, SInt64>{0, 1}));
}

// A, B and C together take 10 x 10 to 13 x 11. One undo must bring back size and bytes, and
// canUndo must then be false, which shows that the three functions share a single step.
TEST_F(StoredBatchTest, StoredBatchIsOneUndoStepAndMarksTheDocument) {
  const std::string path = writeBatchFile("three.batch", {A(), B(), C()});
  testsupport::Doc d = positionDocument(10, 10);
  const std::vector<UInt8> before = imageBytes(d);
  applyStoredBatchToDocument(context, d.get(), path, true);
  EXPECT_EQ(d.rec()->Breite, 13);
  EXPECT_EQ(d.rec()->Hoehe, 11);
  EXPECT_EQ(d.rec()->Geaendert, 1);
  ASSERT_TRUE(d.bridge->undo.canUndo());
  ASSERT_TRUE(d.bridge->undo.undo());
  EXPECT_EQ(d.rec()->Breite, 10);
  EXPECT_EQ(imageBytes(d), before);
  EXPECT_FALSE(d.bridge->undo.canUndo());

  // Stop first: nothing runs, yet the document is marked changed; without undo none is recorded.
  const std::string stop = writeBatchFile("stop.batch", {code(30), A()});
  testsupport::Doc s = positionDocument(10, 10);
  applyStoredBatchToDocument(context, s.get(), stop, false);
  EXPECT_EQ(s.rec()->Breite, 10);
  EXPECT_EQ(s.rec()->Geaendert, 1);
  EXPECT_FALSE(s.bridge->undo.canUndo());

  // No file, or a file that is no batch: the document is untouched.
  testsupport::Doc n = positionDocument(10, 10);
  applyStoredBatchToDocument(context, n.get(), scratch.file("missing.batch"), true);
  applyStoredBatchToDocument(context, n.get(), "", true);
  EXPECT_EQ(n.rec()->Geaendert, 0);
  EXPECT_FALSE(n.bridge->undo.canUndo());
}

TEST_F(StoredBatchTest, BatchFileOnAnOpenImage) {
  testsupport::Doc d = positionDocument(10, 10);
  const std::vector<UInt8> before = imageBytes(d);
  applyBatchFileToDocument(context, d.get(), writeBatchFile("three.batch", {A(), B(), C()}));
  EXPECT_EQ(d.rec()->Breite, 13);
  ASSERT_TRUE(d.bridge->undo.undo());
  EXPECT_EQ(imageBytes(d), before);

  // Stop first: the undo step is recorded, nothing else changes.
  testsupport::Doc s = positionDocument(10, 10);
  applyBatchFileToDocument(context, s.get(), writeBatchFile("stop.batch", {code(30), A()}));
  EXPECT_EQ(s.rec()->Breite, 10);
  EXPECT_TRUE(s.bridge->undo.canUndo());
}

// A batch holding a function this program does not know (saved by a newer version) is
// refused whole, naming the function, by both ways onto an open picture: no step runs,
// no undo step is taken, the picture is not marked changed.
TEST_F(StoredBatchTest, ABatchWithAnUnknownFunctionTakesNoStep) {
  // A stands before the unknown function: were the list run up to number 500, the width would be
  // 11. The message counts functions from 1, so the second entry is called function 2.
  const std::string path = writeBatchFile("newer.batch", {A(), code(500), B()});
  for (const bool stored : {true, false}) {
    SCOPED_TRACE(stored ? "stored batch" : "batch file");
    testsupport::Doc d = positionDocument(10, 10);
    context->messageStr.clear();
    if (stored)
      applyStoredBatchToDocument(context, d.get(), path, true);
    else
      applyBatchFileToDocument(context, d.get(), path);
    EXPECT_EQ(d.rec()->Breite, 10);
    EXPECT_EQ(d.rec()->Hoehe, 10);
    EXPECT_EQ(d.rec()->Geaendert, 0);
    EXPECT_FALSE(d.bridge->undo.canUndo());
    EXPECT_TRUE(reported("\"newer.batch\" can't be applied: its function 2 (number 500) is not one Ordalith knows"))
        << context->messageStr;
  }
}

TEST_F(StoredBatchTest, ApplicationWideSettingsOfABatchHoldForItsRunOnly) {
  // The 7 differs from the batch's maxSize of 3, so a value left behind by the run can be told
  // from the one set here.
  defaults->setBool(true, "ODJPEGSaveQualityToReachFileSize");
  defaults->setInteger(7, "ODJPEGSaveQualityToReachFileSizeMB");
  const std::string path =
      writeBatchFile("settings.batch", {code(78), fn(103, {{"kind", 1}, {"maxSize", 3}}), A()});
  const char* const runScoped[] = {"ODSwapFramesDuringConversion", "ODJPEGSaveResizeToReachFileSize",
                                   "ODJPEGSaveResizeToReachFileSizeMB"};
  // Read once, ahead of both runs: the second entry is held to the state before the first, not to
  // whatever the first left.
  std::vector<PropertyValue> before;
  for (const char* key : runScoped) before.push_back(defaults->objectForKey(key));
  for (bool storedBatch : {true, false}) {
    testsupport::Doc d = positionDocument(10, 10);
    if (storedBatch)
      applyStoredBatchToDocument(context, d.get(), path, false);
    else
      applyBatchFileToDocument(context, d.get(), path);
    // Width 11 proves the run got past both settings functions to A, so the comparisons below are
    // not met by a batch that never started.
    EXPECT_EQ(d.rec()->Breite, 11);
    for (size_t i = 0; i < std::size(runScoped); ++i)
      EXPECT_EQ(defaults->objectForKey(runScoped[i]), before[i]) << runScoped[i] << " " << storedBatch;
    EXPECT_TRUE(defaults->boolForKey("ODJPEGSaveQualityToReachFileSize")) << storedBatch;
    EXPECT_EQ(defaults->integerForKey("ODJPEGSaveQualityToReachFileSizeMB"), 7) << storedBatch;
  }
}

/// XDG_DATA_HOME pointed at a scratch folder for the test's life.
class DataHome {
 public:
  explicit DataHome(const std::string& path) {
    // Copied into a string before setenv, since the pointer from getenv may no longer be valid
    // once the environment changes.
    if (const char* old = std::getenv("XDG_DATA_HOME")) kept_ = old;
    setenv("XDG_DATA_HOME", path.c_str(), 1);
  }
  ~DataHome() {
    if (kept_)
      setenv("XDG_DATA_HOME", kept_->c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
  }

 private:
  // Empty means the variable was not set, which differs from set to an empty text; the destructor
  // then removes it.
  std::optional<std::string> kept_;
};

TEST_F(StoredBatchTest, StoredBatchesAreFoundByExactNameAndContent) {
  const DataHome home(scratch.file("data"));
  const std::string folder = scratch.file("data/Ordalith/Actions");
  std::filesystem::create_directories(folder + "/Sub");
  // The files made here hold a real batch of one function, so type, name and place are what tells
  // them apart. The result is false when the Finder information could not be stored.
  auto make = [&](const std::string& name, OSType type) {
    const std::string path = folder + "/" + name;
    test::writeFileBytes(path, archiveBatchList({A()}));
    FSRef ref{};
    FSRefFromPOSIXPath(path, &ref);
    FileInfo info{};
    info.fileType = type;
    info.fileCreator = FOUR_CHAR_CODE("ODLT");
    return setFSRefFinderInfo(&ref, &info) == noErr;
  };
  if (!make("Web.batch", kBatchFileType)) GTEST_SKIP() << "this file system keeps no Finder information";
  make("Other.batch", FOUR_CHAR_CODE("TEXT"));
  // Right in type and content, so the leading dot alone keeps it out.
  make(".Hidden.batch", kBatchFileType);
  make("Sub/Inner.batch", kBatchFileType);
  // Asserted, because a link that was never made would also give the empty answer expected for it.
  ASSERT_EQ(symlink((folder + "/Web.batch").c_str(), (folder + "/Link.batch").c_str()), 0);

  // Whatever its attributes say (copied by cp, an archiver or a FAT stick), a file that
  // holds batch functions is a batch; one that holds none is not.
  test::writeFileBytes(folder + "/Notes.batch", {'n', 'o', 't', 'e', 's'});

  EXPECT_EQ(findStoredBatchFile("Web.batch"), folder + "/Web.batch");
  EXPECT_EQ(findStoredBatchFile("Other.batch"), folder + "/Other.batch");
  // "Web" lacks the extension and "web.batch" differs in case alone; neither may be matched
  // loosely.
  for (const char* name : {"Web", "web.batch", "Notes.batch", ".Hidden.batch", "Inner.batch", "Link.batch"})
    EXPECT_EQ(findStoredBatchFile(name), "") << name;
}

// ---- Legacy batch files ------------------------------------------------------------------

std::vector<UInt8> legacyRecord(SInt16 version, SInt16 action, bool bigEndian, std::size_t length = 2312) {
  // A length of 300 ends before offset 2300, so such a record carries no active flag at all; the
  // zero fill leaves the parameters other than the left margin at 0.
  std::vector<UInt8> bytes(length, 0);
  // Version 1 becomes 00 01 with bigEndian and 01 00 without.
  auto put16 = [&](std::size_t at, SInt16 v) {
    bytes[at + (bigEndian ? 1 : 0)] = UInt8(v);
    bytes[at + (bigEndian ? 0 : 1)] = UInt8(UInt16(v) >> 8);
  };
  put16(0, version);
  put16(2, action);
  // Action 0's left margin (int16 at 4).
  put16(4, 1);
  // The active flag lies beyond the turned header: it stays in the processor's order.
  if (length >= 2304) bytes[2300] = 1;
  return bytes;
}

// Records are read from ID 128 upwards. With 128, 129 and 131 present the walk ends at the missing
// 130, giving {7, 0}. A record of version 2 is passed over without ending the walk: 129 and 130
// drop out, 131 is still read, giving {7, 10} and a message.
TEST_F(StoredBatchTest, LegacyRecordsLoadInEitherByteOrder) {
  struct Resource {
    SInt16 id;
    std::vector<UInt8> record;
  };
  struct Case {
    const char* what;
    std::vector<Resource> resources;
    std::vector<SInt16> actions;
    bool newerMessage;
  } cases[] = {
      {"IDs stop at the first gap", {{128, legacyRecord(1, 7, false)}, {129, legacyRecord(1, 0, false)},
                                     {131, legacyRecord(1, 5, false)}}, {7, 0}, false},
      {"big-endian records are turned", {{128, legacyRecord(1, 12, true)}}, {12}, false},
      {"newer records are skipped in either order",
       {{128, legacyRecord(1, 7, false)}, {129, legacyRecord(2, 8, false)}, {130, legacyRecord(2, 9, true)},
        {131, legacyRecord(1, 10, true)}},
       {7, 10},
       true},
      {"a short record is an active function", {{128, legacyRecord(1, 0, false, 300)}}, {0}, false},
      {"no resource 128", {{129, legacyRecord(1, 7, false)}}, {}, false},
  };
  for (const Case& c : cases) {
    std::vector<ResourceToWrite> resources;
    for (const Resource& r : c.resources)
      resources.push_back({FOUR_CHAR_CODE("AKTI"), r.id, "", r.record});
    const std::vector<UInt8> fork = buildResourceFork(resources);
    // The third case leaves a newer-version message and the fourth expects none, so the records
    // are emptied per case.
    context->messageStr.clear();
    context->scriptResultStr.clear();
    logLines.clear();
    const std::optional<BatchList> loaded = loadBatchActionsFromBytes(context, fork.data(), fork.size(), "legacy");
    // A fork without resource 128 still yields a list, though an empty one; having no value is the
    // answer for bytes that are no batch file, as checked at the end.
    ASSERT_TRUE(loaded) << c.what;
    std::vector<SInt16> actions;
    for (const auto& batch : *loaded) {
      actions.push_back(batch->action());
      EXPECT_TRUE(batch->active()) << c.what;
      // On a little-endian machine an unturned big-endian 1 would read as 256 here.
      EXPECT_EQ(batch->actionData()->version, 1) << c.what;
    }
    EXPECT_EQ(actions, c.actions) << c.what;
    EXPECT_EQ(reported("newer version"), c.newerMessage) << c.what;
  }
  // A short record keeps its parameters: the legacy left margin runs.
  const std::vector<UInt8> fork = buildResourceFork({{FOUR_CHAR_CODE("AKTI"), 128, "", legacyRecord(1, 0, false, 300)}});
  const std::optional<BatchList> loaded = loadBatchActionsFromBytes(context, fork.data(), fork.size(), "legacy");
  ASSERT_TRUE(loaded && loaded->size() == 1);
  EXPECT_EQ(growthAfter(*loaded), (std::pair<SInt64, SInt64>{1, 0}));

  // Bytes that are neither an archive nor a resource fork load nothing, with a file error.
  const std::vector<UInt8> junk(64, 0x5A);
  EXPECT_FALSE(loadBatchActionsFromBytes(context, junk.data(), junk.size(), "junk"));
}

}  // namespace
}  // namespace od
