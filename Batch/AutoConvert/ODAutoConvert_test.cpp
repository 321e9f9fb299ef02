// Watched-folder conversion: the preset store's archive and its failures, the log's
// line limit, the listener's single end, the converter's record across calls, and the
// monitor against real folders (two presets on one folder, removal and marking,
// hidden and marked files, files that fail, files still being written, unusable
// presets, events of subfolders and of the monitor's own label writes).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "Backend/Shared/Batch/BatchFileOperations.h"
#include "Backend/Shared/Batch/ConvertAndModifyConverter.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Batch/AutoConvert/ODAutoConvertLocationsMonitor.h"
#include "Batch/AutoConvert/ODAutoConvertPreset.h"
#include "Batch/AutoConvert/ODAutoConvertProgressListener.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Browser/Caches/ODFileSystemListener.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/BatchConversionTestSupport.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

// A file that cannot be opened reads as no bytes at all, so a comparison with expected non-empty
// bytes also fails when the file is missing.
std::vector<std::uint8_t> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the file's content whole. Folders are not made and a failed open is not reported; the
// stream closes on return, so the bytes are there for whatever reads next.
void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

/// The main queue drained until the condition holds or the time is up.
bool waitOnMainQueue(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(60)) {
  // The steady clock keeps the limit right even when the system's time of day is changed during a
  // wait.
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    // Drained before the condition is asked: the ends of background runs are delivered as
    // main-queue blocks, and on this thread nothing else runs them during the wait.
    drainMainQueue();
    if (condition()) return true;
    // Gives the background threads time to work between two drains instead of spinning.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A block queued during the last sleep still counts: one more drain and one more check follow
  // the deadline. A condition that stays false thus turns the call into a plain timed pump of the
  // queue.
  drainMainQueue();
  return condition();
}

// Collects the host's log lines for later search. The installed callback keeps a bare pointer to
// this object, so the object must stay alive and in place for as long as those host services are
// in use.
class LoggedLines {
 public:
  void install() {
    HostServices s;
    s.log = [this](const std::string& line) {
      // Lines can arrive from a background thread while the test thread searches, hence the lock
      // here and in contains.
      std::lock_guard guard(mutex_);
      lines_.push_back(line);
    };
    installHostServices(std::move(s));
  }
  // Looks within one line at a time; text that runs over two logged lines is not found.
  bool contains(const std::string& part) const {
    std::lock_guard guard(mutex_);
    for (const std::string& line : lines_)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// ---- The preset store -------------------------------------------------------------------

TEST(AutoConvertPresetStore, ArchiveRoundTripKeepsExactlyWhatWasStored) {
  test::ScratchFolder scratch;
  std::filesystem::create_directories(scratch.file("in"));
  auto preset = std::make_shared<ODAutoConvertPreset>(ODAutoConvertPreset::Empty{});
  preset->setName("PNG out");
  preset->setActive(true);
  preset->setSrcFolderUrl(scratch.file("in"));
  preset->setRemoveProcessed(true);
  preset->setDstFolderUrl(scratch.file("gone"));  // no such folder: reads back as none
  preset->setDstFormatType(26);
  ODOrderedDictionary options;
  options.setObject(PropertyValue(std::int64_t(9)), "ODPNGCompression");
  preset->setDstFormatOptions(options);
  preset->setWwwReady(true);
  ODOrderedDictionary scale;
  scale.setObject(PropertyValue(std::int64_t(1)), "action");
  scale.setObject(PropertyValue("Scale 50 %"), "batchDescription");
  preset->setBatches({scale});
  preset->setUseBatches(true);

  const std::string path = scratch.file("store/AutoConvert.ConvertPresetList");
  ODAutoConvertPresetsManager store(path, "");
  store.setPresetList({preset});
  ASSERT_EQ(store.savePresets(), "");  // the missing folder is made
  // Reads the file itself through the static function, so the checks below see what was archived
  // and not the list the store still holds in memory.
  const auto read = ODAutoConvertPresetsManager::unarchivePresetsAtPath(path);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 1u);
  const ODAutoConvertPreset& back = *read->front();
  EXPECT_EQ(back.name(), "PNG out");
  EXPECT_TRUE(back.active());
  // The source folder exists and comes back as stored, unlike the destination below, whose folder
  // was never made.
  EXPECT_EQ(back.srcFolderUrl(), scratch.file("in"));
  EXPECT_TRUE(back.removeProcessed());
  EXPECT_EQ(back.dstFolderUrl(), "");
  EXPECT_EQ(back.dstFormatType(), 26);
  EXPECT_EQ(back.dstFormatOptions(), options);
  EXPECT_TRUE(back.wwwReady());
  ASSERT_EQ(back.batches().size(), 1u);
  EXPECT_EQ(back.batches()[0], scale);
  EXPECT_TRUE(back.useBatches());

  // Saving again replaces the file whole.
  store.setPresetList({});
  ASSERT_EQ(store.savePresets(), "");
  EXPECT_EQ(ODAutoConvertPresetsManager::unarchivePresetsAtPath(path)->size(), 0u);
}

TEST(AutoConvertPresetStore, UnreadableStoresFallBackAndAreNotWrittenOver) {
  test::ScratchFolder scratch;
  LoggedLines log;
  log.install();
  auto named = std::make_shared<ODAutoConvertPreset>();
  named->setName("Web JPEG");
  const std::string predefined = scratch.file("Predefined.ConvertPresetList");
  // The fallback holds one preset named Web JPEG; finding exactly that in a store shows that the
  // defaults were taken.
  writeBytes(predefined, ODAutoConvertPresetsManager::archivedPresetList({named}));
  // Two presets, against one in the fallback: had a store read this list whole, the size check in
  // the loop would see 2 and not 1.
  const std::vector<std::uint8_t> good = ODAutoConvertPresetsManager::archivedPresetList({named, named->copy()});

  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  // Three ways to be unreadable: an archive cut at half its length, a whole archive whose root is
  // a string instead of a list, and five bytes that are no archive.
  const Case cases[] = {
      {"truncated", std::vector<std::uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2))},
      {"wrong root class", KeyedArchiver::archivedDataWithRootValue(PropertyValue("no presets"))},
      {"not an archive", {'h', 'e', 'l', 'l', 'o'}},
  };
  // The list the user puts back: a preset that watches a folder.
  auto watching = std::make_shared<ODAutoConvertPreset>();
  watching->setName("Watched");
  watching->setActive(true);
  std::filesystem::create_directory(scratch.file("in"));
  watching->setSrcFolderUrl(scratch.file("in"));
  const std::vector<std::uint8_t> restored = ODAutoConvertPresetsManager::archivedPresetList({watching});
  // The set-aside list is shared by all stores. Taking it here empties it of whatever came before,
  // so that each pass below finds exactly its own entry.
  takeSetAsideStores();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A path of its own for each case. The log is not cleared between passes, so only the path in
    // the message ties it to this case.
    const std::string user = scratch.file(std::string(c.what) + ".ConvertPresetList");
    writeBytes(user, c.bytes);
    // Constructing the store already reads the file; the list, the log line and the set-aside
    // entry checked next all come from this line.
    ODAutoConvertPresetsManager store(user, predefined);
    ASSERT_EQ(store.presetList().size(), 1u);
    EXPECT_EQ(store.presetList()[0]->name(), "Web JPEG");
    EXPECT_TRUE(log.contains("Unarchive of stored AutoConvert at path " + user + " failed. Defaults will be used."));
    // Set aside whole under a dated name, and named for the user's note.
    const std::vector<SetAsideStore> aside = takeSetAsideStores();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(aside[0].what, "auto-convert preset list");
    EXPECT_EQ(aside[0].path, user);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // What follows the prefix varies and is left open.
    EXPECT_EQ(aside[0].kept.rfind(user + ".damaged-", 0), 0u) << aside[0].kept;
    EXPECT_EQ(fileBytes(aside[0].kept), c.bytes);
    EXPECT_FALSE(std::filesystem::exists(user));
    // Nothing lies at the user's path now, so there is nothing to reload and the defaults stay.
    EXPECT_FALSE(store.reloadIfRestored());
    // The user puts a good list back: it is the list again, its folder watched; an edit
    // made before it came back is not saved over it.
    writeBytes(user, restored);
    // The edit that must lose: an empty list, set while the good file is already back on disk but
    // not yet read.
    store.setPresetList({});
    // The save answers with an error instead of writing. The file keeps its restored bytes, and
    // the store takes over the list from it, dropping the edit: one preset afterwards, not none.
    EXPECT_NE(store.savePresets(), "");
    EXPECT_EQ(fileBytes(user), restored);
    ASSERT_EQ(store.presetList().size(), 1u);
    EXPECT_TRUE(store.presetList()[0]->active());
    EXPECT_EQ(store.presetList()[0]->srcFolderUrl(), scratch.file("in"));
    // The second save goes through, because the store now holds the list that was put back.
    EXPECT_EQ(store.savePresets(), "");
    // Neither the refused save nor the successful one touches the damaged copy.
    EXPECT_EQ(fileBytes(aside[0].kept), c.bytes);
  }
  // Without a restore the first save writes a new list beside the one kept.
  const std::string cut = scratch.file("cut.ConvertPresetList");
  // Uses the truncated bytes again, this time with nobody putting a good list back.
  writeBytes(cut, cases[0].bytes);
  {
    ODAutoConvertPresetsManager store(cut, predefined);
    const std::vector<SetAsideStore> aside = takeSetAsideStores();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(store.savePresets(), "");
    // The one preset is the fallback's, written out by the first save; the damaged bytes stay
    // under their other name.
    EXPECT_EQ(ODAutoConvertPresetsManager::unarchivePresetsAtPath(cut)->size(), 1u);
    EXPECT_EQ(fileBytes(aside[0].kept), cases[0].bytes);
    // A file exists at the path again, but the store wrote it itself, and that does not count as a
    // restore.
    EXPECT_FALSE(store.reloadIfRestored());
  }

  // Neither file: an empty list, the path that was tried named.
  const std::string missing = scratch.file("none/AutoConvert.ConvertPresetList");
  ODAutoConvertPresetsManager empty(missing, scratch.file("none/Predefined.ConvertPresetList"));
  EXPECT_TRUE(empty.presetList().empty());
  // The log already holds failures of the earlier stores, so the path has to be part of the text
  // searched for.
  EXPECT_TRUE(log.contains("at path " + missing + " failed"));

  // A store that cannot be written says so with its path and leaves the file alone.
  writeBytes(scratch.file("blocker"), {'x'});
  // The parent of this path is a plain file, so the folder cannot be made and the save has to
  // fail, even for root.
  ODAutoConvertPresetsManager blocked(scratch.file("blocker/AutoConvert.ConvertPresetList"), predefined);
  const std::string error = blocked.savePresets();
  EXPECT_NE(error.find(scratch.file("blocker")), std::string::npos) << error;
  // The installed log callback points at the local collector, so the services are reset before it
  // goes out of scope.
  resetHostServices();
}

TEST(AutoConvertPresetStore, ShipsOneInactiveWebJPEGPreset) {
  const auto shipped = ODAutoConvertPresetsManager::unarchivePredefinedPresets();
  // On failure the message shows the path where the shipped list was looked for.
  ASSERT_TRUE(shipped) << ODAutoConvertPresetsManager::predefinedPresetsPath();
  ASSERT_EQ(shipped->size(), 1u);
  const ODAutoConvertPreset& web = *shipped->front();
  EXPECT_EQ(web.name(), "Web JPEG");
  EXPECT_FALSE(web.active());
  EXPECT_EQ(web.srcFolderUrl(), "");
  EXPECT_EQ(web.dstFormatType(), kODAutoConvertJPEGFormat);
  ASSERT_EQ(web.batches().size(), 1u);
  EXPECT_EQ(*web.batches()[0].objectForKey("action"), PropertyValue(90));
  EXPECT_EQ(*web.batches()[0].objectForKey("longEdge"), PropertyValue(1600));
  EXPECT_TRUE(web.useBatches());
}

// Nested dictionaries are held through shared pointers, so copying the members alone would leave
// both presets pointing at the same inner values. The test changes the copy at each depth and then
// reads the original.
TEST(AutoConvertPresetStore, CopiesShareNoOptionsOrFunctions) {
  ODAutoConvertPreset original(ODAutoConvertPreset::Empty{});
  ODOrderedDictionary nested;
  nested.setObject(PropertyValue(std::int64_t(1)), "x");
  ODOrderedDictionary function;
  // Each make_shared copies the nested dictionary into an object of its own, so the batch and the
  // format options start without sharing one.
  function.setObject(PropertyValue(std::make_shared<ODOrderedDictionary>(nested)), "inner");
  original.setBatches({function});
  original.dstFormatOptions().setObject(PropertyValue(std::make_shared<ODOrderedDictionary>(nested)), "nested");
  original.setName("First");
  original.setActive(true);

  const auto copy = original.copy();
  EXPECT_EQ(copy->name(), "First");
  EXPECT_TRUE(copy->active());
  copy->batches().push_back(function);
  // Index 0 is the batch that came over with the copy, not the one just pushed. Its inner x goes
  // from 1 to 2 here, while the original's must still read 1 below.
  copy->batches()[0].objectForKey("inner")->asDictionary()->setObject(PropertyValue(std::int64_t(2)), "x");
  copy->dstFormatOptions().setObject(PropertyValue(true), "added");
  // The same check for the options: x becomes 3 in the copy and stays 1 in the original.
  copy->dstFormatOptions().objectForKey("nested")->asDictionary()->setObject(PropertyValue(std::int64_t(3)), "x");

  EXPECT_EQ(original.batches().size(), 1u);
  EXPECT_EQ(*original.batches()[0].objectForKey("inner")->asDictionary()->objectForKey("x"), PropertyValue(1));
  // A key that is not there answers a null pointer, which shows that the added key went into the
  // copy alone.
  EXPECT_EQ(original.dstFormatOptions().objectForKey("added"), nullptr);
  EXPECT_EQ(*original.dstFormatOptions().objectForKey("nested")->asDictionary()->objectForKey("x"), PropertyValue(1));
}

TEST(AutoConvertPresetStore, NamesTakeTheFirstFreeNumber) {
  // Builds a list of presets that differ only in name, since the name search is all that is
  // tested.
  const auto named = [](std::vector<std::string> names) {
    ODAutoConvertPresetList list;
    for (const std::string& name : names) {
      list.push_back(std::make_shared<ODAutoConvertPreset>());
      list.back()->setName(name);
    }
    return list;
  };
  EXPECT_EQ(uniquePresetNameForName(named({}), "AutoConvert"), "AutoConvert");
  // The plain name and number 1 are taken, so the search arrives at 2.
  EXPECT_EQ(uniquePresetNameForName(named({"AutoConvert", "AutoConvert 1"}), "AutoConvert"), "AutoConvert 2");
  // Gaps are filled: 2 is taken but 1 is free, so the answer is 1 and not one more than the
  // highest number.
  EXPECT_EQ(uniquePresetNameForName(named({"AutoConvert", "AutoConvert 2"}), "AutoConvert"), "AutoConvert 1");
}

// ---- The log and the listener -------------------------------------------------------------

TEST(AutoConvertLog, KeepsAtMostTheLimitDroppingTheOldest) {
  ODAutoConvertLog log;
  for (int i = 0; i < 999; ++i) log.appendLogMessage("line " + std::to_string(i) + "\n");
  log.appendLogMessage("line 999\n");  // 999 lines: all kept
  EXPECT_EQ(log.lineCount(), 1000u);
  EXPECT_EQ(log.text().rfind("line 0\n", 0), 0u);
  log.appendLogMessage("Processing File: a with preset: b...");  // 1000 lines: the oldest goes
  EXPECT_EQ(log.lineCount(), 1000u);
  EXPECT_EQ(log.text().rfind("line 1\n", 0), 0u);
  log.appendLogMessage("done.\n");  // the open line ends, nothing dropped for it
  EXPECT_EQ(log.text().rfind("line 2\n", 0), 0u);
  EXPECT_NE(log.text().find("Processing File: a with preset: b...done.\n"), std::string::npos);
  log.clearLog();
  log.appendLogMessage("first\n");
  EXPECT_EQ(log.text(), "first\n");
}

TEST(AutoConvertListener, DeliversTheEndOnceOnTheMainQueue) {
  std::vector<std::string> reasons;
  int ended = 0;
  // Stands in for the system's activity: begin notes the reason, and the function it returns
  // counts the end. Both refer to locals of this test, which is why the activity is set back to
  // none before the test returns.
  setAutoConvertActivity({[&](const std::string& reason) {
    reasons.push_back(reason);
    return std::function<void()>([&ended] { ++ended; });
  }});
  ODAutoConvertProgressListener listener;
  // Atomic because the job sets it on the listener's own thread. The vector of ends needs no such
  // care, as the end block runs on this thread while the queue is drained.
  std::atomic<bool> ran{false};
  std::vector<int> ends;
  // Asks for a stack of 4 MiB (0x400000 bytes).
  listener.startInBackground([&] { ran = true; }, "", true, std::size_t(0x400000), true,
                             [&](int code) { ends.push_back(code); });
  ASSERT_TRUE(waitOnMainQueue([&] { return !ends.empty(); }));
  EXPECT_TRUE(ran);
  // A second finish after the run has ended. Were it to queue another end, the drain on the next
  // line would deliver it and the vector would hold two entries.
  listener.finishProgress();
  drainMainQueue();
  EXPECT_EQ(ends, std::vector<int>{0});
  EXPECT_EQ(reasons, std::vector<std::string>{"ordalith operation"});
  // Begun once and ended once: the extra finish must not end the activity again either.
  EXPECT_EQ(ended, 1);
  EXPECT_FALSE(listener.holdsActivity());
  setAutoConvertActivity({});
}

// ---- The converter and the monitor ----------------------------------------------------------

class AutoConvertRuns : public test::BatchConversionTest {
 protected:
  void SetUp() override {
    BatchConversionTest::SetUp();
    lines.install();
    // The log is shared by the whole process; lines left by an earlier test would spoil the counts
    // taken from it.
    ODAutoConvertLog::sharedLog().clearLog();
    monitor.setPauses(std::chrono::milliseconds(50), std::chrono::milliseconds(0));
  }
  void TearDown() override {
    // The order matters: the watch stops first, then the queue is pumped until the run in progress
    // has ended, and only then does the base fixture tear down.
    monitor.finishProcessing();
    // Runs already started end on their own.
    waitOnMainQueue([this] { return !monitor.isConverting(); });
    BatchConversionTest::TearDown();
  }
  // An active preset from the fixture's source folder to the given destination, which is created
  // because a preset without a usable one is not watched. No format is set: the default one gives
  // the .jpg outputs the tests look for.
  std::shared_ptr<ODAutoConvertPreset> preset(const std::string& name, const std::string& destination, bool remove) {
    auto p = std::make_shared<ODAutoConvertPreset>();
    p->setName(name);
    p->setActive(true);
    p->setSrcFolderUrl(sourceFolder());
    std::filesystem::create_directories(destination);
    p->setDstFolderUrl(destination);
    p->setRemoveProcessed(remove);
    return p;
  }
  static std::size_t countIn(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    // Goes on one character after each hit, so overlapping hits count too.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
  static bool exists(const std::string& path) {
    // With an error code the query does not throw; a path that cannot be examined counts as not
    // there.
    std::error_code ec;
    return std::filesystem::exists(path, ec);
  }
  // Declared before the monitor and therefore destroyed after it, so the collector is still there
  // while the monitor goes away.
  LoggedLines lines;
  ODAutoConvertLocationsMonitor monitor;
};

TEST_F(AutoConvertRuns, ConverterKeepsOneRecordAndRebuildsTheList) {
  ODOrderedDictionary parameters;
  parameters.setObject(PropertyValue(std::int64_t(11)), "ODConvertAndModifyDestinationFormat");
  // The missing folder is not created: no converter comes back at all, rather than one that fails
  // later.
  EXPECT_EQ(ODConvertAndModifyConverter::create(sourceFolder(), folder.path + "/missing", {}, 1, parameters, nullptr,
                                                nullptr, false),
            nullptr);
  makeSources("Image.new('RGB', (40, 30), 'red').save(d + '/a.png')\n"
              "Image.new('RGB', (40, 30), 'blue').save(d + '/b.png')\n");
  auto converter = ODConvertAndModifyConverter::create(sourceFolder(), destinationFolder(), {}, 1, parameters,
                                                       nullptr, nullptr, false);
  ASSERT_NE(converter, nullptr);
  ODDictionaryUserDefaults options;
  EXPECT_TRUE(converter->processFiles({source("a.png")}, options));
  EXPECT_EQ(converter->record().filesCount, 1);
  EXPECT_TRUE(converter->processFiles({source("b.png")}, options));
  // Still 1, not 2: each call starts its file list anew instead of adding to that of the call
  // before.
  EXPECT_EQ(converter->record().filesCount, 1);
  EXPECT_EQ(identify(output("b.jpg")), "JPEG 40 30\n");
  // A stop answer ends every later call.
  converter->backendContext().abortValue = true;
  // Removes the output of the first call, so that a file found here afterwards could only come
  // from the call after the stop.
  std::filesystem::remove(output("a.jpg"));
  EXPECT_FALSE(converter->processFiles({source("a.png")}, options));
  EXPECT_FALSE(exists(output("a.jpg")));
}

TEST_F(AutoConvertRuns, ConverterKeepsASkipAllAnswerForItsLaterCalls) {
  makeSources("Image.new('RGB', (40, 30), 'red').save(d + '/a.png')\n"
              "Image.new('RGB', (40, 30), 'blue').save(d + '/b.png')\n");
  // Three bytes that are no picture: any write to the target would show in the comparison at the
  // end.
  writeBytes(output("a.jpg"), {'o', 'l', 'd'});
  writeBytes(output("b.jpg"), {'o', 'l', 'd'});
  int asked = 0;
  HostServices s;
  // Counts the questions and gives the same answer to each, so the count alone shows whether the
  // converter remembered it.
  s.fileExistsDialog = [&asked](const std::string&, std::string*) {
    ++asked;
    return int(kFileExistsSkipAll);
  };
  installHostServices(std::move(s));
  ODOrderedDictionary parameters;
  parameters.setObject(PropertyValue(std::int64_t(11)), "ODConvertAndModifyDestinationFormat");
  auto converter = ODConvertAndModifyConverter::create(sourceFolder(), destinationFolder(), {}, 1, parameters,
                                                       nullptr, nullptr, false);
  ASSERT_NE(converter, nullptr);
  ODDictionaryUserDefaults options;
  // A call whose only file was skipped answers false, just as a stopped one does; the result alone
  // does not tell the two apart.
  EXPECT_FALSE(converter->processFiles({source("a.png")}, options));
  EXPECT_EQ(asked, 1);
  // The second call skips its existing target without asking again.
  EXPECT_FALSE(converter->processFiles({source("b.png")}, options));
  // The answer lives in the converter and not in one call; a count of 2 would mean it was
  // forgotten between calls.
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(fileBytes(output("a.jpg")), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(fileBytes(output("b.jpg")), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
}

TEST_F(AutoConvertRuns, TwoPresetsOnOneFolderConvertEachFileTwiceThenMarkIt) {
  makeSources("Image.new('RGB', (40, 30), 'red').save(d + '/a.png')\n"
              "Image.new('RGB', (40, 30), 'blue').save(d + '/b.png')\n"
              "Image.new('RGB', (40, 30), 'green').save(d + '/.hidden.png')\n"
              "Image.new('RGB', (40, 30), 'white').save(d + '/done.png')\n");
  // Label 6 is the mark the monitor puts on a processed file. Set beforehand, it must keep this
  // file out of both presets.
  setLabelForPath(6, source("done.png"));
  const std::string one = folder.path + "/one", two = folder.path + "/two";
  // One preset keeps its sources and the other removes them. A single keeping preset is enough for
  // the files to stay and be marked; deletion takes all presets of the folder, as the next test
  // shows.
  monitor.updateWithPresets({preset("First", one, false), preset("Second", two, true)});
  ASSERT_TRUE(waitOnMainQueue([&] { return labelAtPath(source("a.png")) == 6 && labelAtPath(source("b.png")) == 6; }));
  // The labels do not show that the run is over, so its end is awaited separately before the log
  // is read.
  ASSERT_TRUE(waitOnMainQueue([&] { return !monitor.isConverting(); }));
  EXPECT_TRUE(monitor.started());
  for (const std::string& out : {one + "/a.jpg", one + "/b.jpg", two + "/a.jpg", two + "/b.jpg"})
    EXPECT_EQ(identify(out), "JPEG 40 30\n") << out;
  EXPECT_FALSE(exists(one + "/.hidden.jpg"));
  EXPECT_FALSE(exists(one + "/done.jpg"));
  const std::string text = ODAutoConvertLog::sharedLog().text();
  // Two per preset, one for each of a.png and b.png; the hidden and the marked file would raise
  // the count.
  EXPECT_EQ(countIn(text, "with preset: First...done.\n"), 2u) << text;
  EXPECT_EQ(countIn(text, "with preset: Second...done.\n"), 2u) << text;
  // The same four entries counted the other way: one file appears once for each of the two
  // presets.
  EXPECT_EQ(countIn(text, "Processing File: " + source("a.png")), 2u) << text;

  // A file dropped in later is taken through the folder's watch.
  ASSERT_TRUE(test::runPython(folder.path, "import sys\nfrom PIL import Image\n"
                                     "Image.new('RGB', (20, 10), 'red').save(sys.argv[1] + '/late.png')\n",
                        sourceFolder()));
  ASSERT_TRUE(waitOnMainQueue([&] { return labelAtPath(source("late.png")) == 6; }))
      << ODAutoConvertLog::sharedLog().text();
  // Read straight after the label was seen, without waiting for the run to end: the mark may be
  // set only once the second preset has written its output.
  EXPECT_EQ(identify(two + "/late.jpg"), "JPEG 20 10\n");
}

TEST_F(AutoConvertRuns, AllPresetsRemovingDeleteWhatTheyConvertedAndKeepMarkedFilesAndFailures) {
  // The broken file begins like a JPEG and goes on as plain text, so it has to fail when its
  // content is read, not because of its name.
  makeSources("Image.new('RGB', (40, 30), 'red').save(d + '/a.png')\n"
              "Image.new('RGB', (40, 30), 'blue').save(d + '/b.png')\n"
              "open(d + '/broken.jpg', 'wb').write(b'\\xff\\xd8\\xff\\xe0 not a picture')\n");
  setLabelForPath(6, source("b.png"));
  const std::string out = destinationFolder(), two = folder.path + "/two";
  monitor.updateWithPresets({preset("First", out, true), preset("Second", two, true)});
  // With two removing presets the source may go only after both have read it; the outputs in both
  // folders are checked below.
  ASSERT_TRUE(waitOnMainQueue([&] { return !exists(source("a.png")); })) << ODAutoConvertLog::sharedLog().text();
  // The broken file may come after a.png. Without this wait the checks that it is neither deleted
  // nor marked could pass before it was even tried.
  ASSERT_TRUE(waitOnMainQueue([&] { return lines.contains("broken.jpg failed"); }));
  ASSERT_TRUE(waitOnMainQueue([&] { return !monitor.isConverting(); }));
  EXPECT_EQ(identify(output("a.jpg")), "JPEG 40 30\n");
  EXPECT_EQ(identify(two + "/a.jpg"), "JPEG 40 30\n");
  // A file marked processed (by an earlier watch that kept its files) is not taken
  // again now that the presets delete what they convert.
  EXPECT_TRUE(exists(source("b.png")));
  EXPECT_FALSE(exists(two + "/b.jpg"));
  // The one that failed is neither deleted nor marked.
  EXPECT_TRUE(exists(source("broken.jpg")));
  EXPECT_NE(labelAtPath(source("broken.jpg")), 6);
}

TEST_F(AutoConvertRuns, UnusablePresetsAreNotWatched) {
  // A destination that is no folder, or one the user may not write to (root may
  // write anywhere: only the first case holds then).
  auto notFolder = preset("Not a folder", destinationFolder(), false);
  writeBytes(folder.path + "/plain", {'x'});
  notFolder->setDstFolderUrl(folder.path + "/plain");
  const std::string readOnly = folder.path + "/readonly";
  auto locked = preset("Locked", readOnly, false);
  ::chmod(readOnly.c_str(), 0555);
  // This destination lies inside the watched folder, where a run's own results would turn up below
  // the source.
  auto inside = preset("Inside", sourceFolder() + "/out", false);
  auto inactive = preset("Off", destinationFolder(), false);
  inactive->setActive(false);
  auto noSource = preset("No source", destinationFolder(), false);
  noSource->setSrcFolderUrl("");
  auto goneSource = preset("Gone", destinationFolder(), false);
  goneSource->setSrcFolderUrl(folder.path + "/gone");
  ODAutoConvertPresetList presets{notFolder, inside, inactive, noSource, goneSource};
  // Root passes over the mode bits, so for root the locked folder would be a usable destination
  // and the list of locations would not be empty.
  if (::geteuid() != 0) presets.push_back(locked);
  monitor.updateWithPresets(presets);
  monitor.finishProcessing();
  EXPECT_TRUE(monitor.locations().empty());
  EXPECT_FALSE(monitor.started());
  ::chmod(readOnly.c_str(), 0755);
}

TEST_F(AutoConvertRuns, AWatchedFolderThatGoesIsLogged) {
  monitor.updateWithPresets({preset("First", destinationFolder(), false)});
  // The rename has to hit a running watch. A folder already gone at the start is the other case, a
  // preset that is never watched.
  ASSERT_TRUE(waitOnMainQueue([&] { return monitor.started(); }));
  std::filesystem::rename(sourceFolder(), folder.path + "/moved");
  // Only the fixed start of the message is compared, since the rest depends on the error.
  EXPECT_TRUE(waitOnMainQueue([&] { return lines.contains("Autoconvert Monitor failed due error: "); }));
}

TEST_F(AutoConvertRuns, ChangesInsideASubfolderStartNothing) {
  makeSources("import os\nos.mkdir(d + '/sub')\n"
              "Image.new('RGB', (40, 30), 'red').save(d + '/sub/a.png')\n");
  monitor.updateWithPresets({preset("First", destinationFolder(), false)});
  // The subfolder waiting at the start is an entry of the watched folder like a file.
  ASSERT_TRUE(waitOnMainQueue([&] {
    // The path of the subfolder is also the start of the path of sub/a.png, so a count of exactly
    // 1 shows as well that the picture inside was not taken.
    return countIn(ODAutoConvertLog::sharedLog().text(), "Processing File: " + source("sub")) == 1 &&
           !monitor.isConverting();
  }));
  // Ends the watch, so that the new file below reaches the monitor only through the two events
  // given by hand.
  monitor.finishProcessing();
  const std::string before = ODAutoConvertLog::sharedLog().text();

  ASSERT_TRUE(test::runPython(folder.path, "import sys\nfrom PIL import Image\n"
                                     "Image.new('RGB', (20, 10), 'red').save(sys.argv[1] + '/sub/late.png')\n",
                        sourceFolder()));
  // The same event with and without a trailing slash: both spellings must be recognised as lying
  // below the watched folder and not as the folder itself.
  monitor.handleEvent(source("sub"), 0x100);
  monitor.handleEvent(source("sub") + "/", 0x100);
  monitor.finishProcessing();  // waits for any scan the events queued
  EXPECT_FALSE(monitor.isConverting());
  // The whole text is compared, so a single line logged by a scan would show.
  EXPECT_EQ(ODAutoConvertLog::sharedLog().text(), before);
}

TEST_F(AutoConvertRuns, FolderMetadataAndOwnLabelEventsAreIgnoredOtherEventsScan) {
  makeSources("Image.new('RGB', (40, 30), 'red').save(d + '/a.png')\n");
  monitor.updateWithPresets({preset("First", destinationFolder(), false)});
  ASSERT_TRUE(waitOnMainQueue([&] { return labelAtPath(source("a.png")) == 6 && !monitor.isConverting(); }));
  // From here on only the events given by hand reach the monitor.
  monitor.finishProcessing();
  // Taken after the run and its label writes, so these are the folder's times as the monitor last
  // left them.
  struct stat listed {};
  ASSERT_EQ(::stat(sourceFolder().c_str(), &listed), 0);

  // A file that came while the folder kept the time of its last listing: a label-write
  // event cannot tell it from the monitor's own writes.
  ASSERT_TRUE(test::runPython(folder.path, "import sys\nfrom PIL import Image\n"
                                     "Image.new('RGB', (20, 10), 'blue').save(sys.argv[1] + '/b.png')\n",
                        sourceFolder()));
  const timespec times[2] = {listed.st_atim, listed.st_mtim};
  // Creating b.png moved the folder's modification time. Putting the old time back leaves the
  // event's flags and an unchanged folder as all the monitor has to go by.
  ASSERT_EQ(::utimensat(AT_FDCWD, sourceFolder().c_str(), times, 0), 0);
  for (std::uint32_t flags : {std::uint32_t(0x20401), std::uint32_t(kODFileSystemEventInodeMetaMod)}) {
    monitor.handleEvent(sourceFolder(), flags);
    // Waits for a scan the event may have queued; otherwise the check below could come too early
    // to notice one.
    monitor.finishProcessing();
    EXPECT_FALSE(monitor.isConverting()) << std::hex << flags;
  }
  EXPECT_EQ(countIn(ODAutoConvertLog::sharedLog().text(), "Processing File: " + source("b.png")), 0u);

  // Any other flag word lists the folder.
  monitor.handleEvent(sourceFolder(), kODFileSystemEventInodeMetaMod | kODFileSystemEventItemIsDir);
  // The file left alone above still has no label, so this listing picks it up. The event starts a
  // run although the watch itself was finished.
  ASSERT_TRUE(waitOnMainQueue([&] { return labelAtPath(source("b.png")) == 6 && !monitor.isConverting(); }))
      << ODAutoConvertLog::sharedLog().text();
  EXPECT_EQ(identify(output("b.jpg")), "JPEG 20 10\n");
}

// Nobody answers a watched folder's questions: an output that exists is kept and the new
// one takes a free name; a file that fails is told once (log window, one notice), kept,
// remembered across launches and tried again only when it changes.
TEST_F(AutoConvertRuns, UnattendedRunsAskNothingAndTellAFailureOnce) {
  // The bad file has the PNG signature and then nothing usable: it looks like a picture and fails
  // in reading.
  makeSources("Image.new('RGB', (40, 30), 'red').save(d + '/a.png')\n"
              "open(d + '/bad.png', 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n damaged')\n");
  writeBytes(output("a.jpg"), {'o', 'l', 'd'});
  std::atomic<int> asked{0}, alerts{0};
  HostServices s;
  // The answer would stop the run, so a question asked by mistake shows twice: in the count, and
  // in a.png never being converted.
  s.fileExistsDialog = [&asked](const std::string&, std::string*) { return ++asked, int(kFileExistsStop); };
  s.alert = [&alerts](const HostAlert&) { return ++alerts, 0; };
  installHostServices(std::move(s));
  ODUserDefaultsStore* defaults = ODBContextManager::sharedInstance()->stdUserDefaults();
  // Error messages are switched on, so that a count of zero alerts comes from the run being
  // unattended and not from the setting.
  defaults->setBool(true, "ODConvertAndModifyShowErrorMessage");
  const std::string store = folder.path + "/store/FailedFiles.txt";
  std::vector<std::string> told;
  // The store and the notifier are set before the presets, because the update is what starts the
  // watch and with it the first failure.
  monitor.setFailedFilesStore(store);
  monitor.setFailureNotifier([&told](const std::string& file, const std::string&) { told.push_back(file); });
  monitor.updateWithPresets({preset("First", destinationFolder(), true)});
  ASSERT_TRUE(waitOnMainQueue([&] { return !exists(source("a.png")) && told.size() == 1 && !monitor.isConverting(); }))
      << ODAutoConvertLog::sharedLog().text();
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(alerts, 0);
  // The file that was there keeps its bytes; the new picture lies beside it under a free name, and
  // its source is removed as after any success.
  EXPECT_EQ(fileBytes(output("a.jpg")), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(identify(output("a_3.jpg")), "JPEG 40 30\n");
  EXPECT_EQ(told, (std::vector<std::string>{source("bad.png")}));
  EXPECT_TRUE(exists(source("bad.png")));
  EXPECT_NE(ODAutoConvertLog::sharedLog().text().find("bad.png"), std::string::npos);

  // A later watch (the next launch: a new monitor over the same store) and its rescans
  // leave the unchanged file alone.
  monitor.finishProcessing();
  // Shares nothing with the first monitor but the path of the store, so whatever it knows of the
  // failed file was read from there.
  ODAutoConvertLocationsMonitor relaunched;
  relaunched.setPauses(std::chrono::milliseconds(50), std::chrono::milliseconds(0));
  relaunched.setFailedFilesStore(store);
  relaunched.setFailureNotifier([&told](const std::string& file, const std::string&) { told.push_back(file); });
  // The first run named bad.png in the shared log; without clearing it, the search below would
  // find that old line.
  ODAutoConvertLog::sharedLog().clearLog();
  relaunched.updateWithPresets({preset("First", destinationFolder(), true)});
  // Asks for a further listing of the folder besides the one at the start; neither may take the
  // unchanged file.
  relaunched.handleEvent(sourceFolder(), 0);
  relaunched.finishProcessing();
  ASSERT_TRUE(waitOnMainQueue([&] { return !relaunched.isConverting(); }));
  EXPECT_EQ(ODAutoConvertLog::sharedLog().text().find("bad.png"), std::string::npos)
      << ODAutoConvertLog::sharedLog().text();
  // Both notifiers add to the same list, so 1 means that the second monitor told nothing.
  EXPECT_EQ(told.size(), 1u);

  // Once it changes it is tried again, and converted now that it is whole.
  ASSERT_TRUE(test::runPython(folder.path, "import sys\nfrom PIL import Image\n"
                                     "Image.new('RGB', (20, 10), 'blue').save(sys.argv[1] + '/bad.png', 'PNG')\n",
                        sourceFolder()));
  relaunched.updateWithPresets({preset("First", destinationFolder(), true)});
  // The preset removes its sources, so the file's disappearance is the sign that it was converted
  // this time.
  ASSERT_TRUE(waitOnMainQueue([&] { return !exists(source("bad.png")) && !relaunched.isConverting(); }))
      << ODAutoConvertLog::sharedLog().text();
  EXPECT_EQ(identify(output("bad.jpg")), "JPEG 20 10\n");
  relaunched.finishProcessing();
  // The defaults object is shared, and a value left in it would reach later tests.
  defaults->removeObjectForKey("ODConvertAndModifyShowErrorMessage");
}


/// Whether the folder's file system grants read leases (refused while a writer holds
/// the file open); without them only the steady size guards a file being written.
bool leasesWorkIn(const std::string& folder) {
  const std::string probe = folder + "/.lease-probe";
  // The writer stays open across the first lease request, since a read lease must be refused while
  // anybody has the file open for writing.
  const int writer = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int reader = ::open(probe.c_str(), O_RDONLY | O_NONBLOCK);
  // Only a refusal with both descriptors open counts; if either open failed, the answer is false
  // and the function ends up reporting no leases.
  const bool refusedWhileOpen = writer >= 0 && reader >= 0 && ::fcntl(reader, F_SETLEASE, F_RDLCK) != 0;
  if (writer >= 0) ::close(writer);
  bool grantedAfterClose = false;
  if (reader >= 0) {
    // The same request again with the writer gone. A file system that refuses every lease passes
    // the first test and fails this one; one that grants them blindly does the reverse. Only both
    // answers together prove the guard works.
    grantedAfterClose = ::fcntl(reader, F_SETLEASE, F_RDLCK) == 0;
    if (grantedAfterClose) ::fcntl(reader, F_SETLEASE, F_UNLCK);
    ::close(reader);
  }
  ::unlink(probe.c_str());
  return refusedWhileOpen && grantedAfterClose;
}

TEST_F(AutoConvertRuns, AFileStillBeingWrittenIsTakenOnlyWhenItsWriterClosedIt) {
  // Saved one level above the watched folder, so that the complete picture is at hand as bytes
  // without being taken itself.
  makeSources("Image.new('RGB', (400, 300), 'red').save(d + '/../whole.png')\n");
  // Without leases only a steady size protects the file, and the half-written one below keeps its
  // size for two seconds.
  if (!leasesWorkIn(sourceFolder())) GTEST_SKIP() << "no read leases on this file system";
  const std::vector<std::uint8_t> whole = fileBytes(folder.path + "/whole.png");
  ASSERT_GT(whole.size(), 100u);
  const std::string slow = source("slow.png");
  monitor.updateWithPresets({preset("First", destinationFolder(), true)});
  ASSERT_TRUE(waitOnMainQueue([&] { return monitor.started(); }));

  // Half the bytes, the file held open and its size steady long past the pauses: the
  // writes and the scans they cause take nothing.
  const int fd = ::open(slow.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  // Rounds down, and the second write takes all that is left: 1001 bytes would go out as 500 and
  // 501.
  const std::size_t half = whole.size() / 2;
  ASSERT_EQ(::write(fd, whole.data(), half), ssize_t(half));
  // Forces a listing while the file is open, so that its being left alone is not merely for want
  // of an event.
  monitor.handleEvent(sourceFolder(), 0);
  // The condition is never true, so this pumps the queue for the full two seconds, forty times the
  // 50 ms pause set by the fixture. The result is of no interest.
  waitOnMainQueue([] { return false; }, std::chrono::seconds(2));
  EXPECT_EQ(countIn(ODAutoConvertLog::sharedLog().text(), "Processing File: " + slow), 0u);
  EXPECT_TRUE(exists(slow));
  EXPECT_FALSE(exists(output("slow.jpg")));

  // Its close brings the event that takes it, whole, and only once.
  ASSERT_EQ(::write(fd, whole.data() + half, whole.size() - half), ssize_t(whole.size() - half));
  ::close(fd);
  ASSERT_TRUE(waitOnMainQueue([&] { return !exists(slow) && !monitor.isConverting(); }))
      << ODAutoConvertLog::sharedLog().text();
  // The full 400 by 300 picture, made from both halves.
  EXPECT_EQ(identify(output("slow.jpg")), "JPEG 400 300\n");
  // The writes, the close and the event given by hand may each lead to a scan, yet the file is
  // processed once.
  EXPECT_EQ(countIn(ODAutoConvertLog::sharedLog().text(), "Processing File: " + slow), 1u);
}

}  // namespace
}  // namespace od
