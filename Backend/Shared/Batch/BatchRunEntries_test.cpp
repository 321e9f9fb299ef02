#include "Backend/Shared/Batch/BatchRunEntries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Backend/Shared/Batch/BatchDriver.h"
#include "Backend/Shared/Batch/BatchFileOperations.h"
#include "Backend/Utils/RowBands.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "tests/BatchConversionTestSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;
using test::BatchConversionTest;
using test::batchFunction;

class BatchRunEntries : public BatchConversionTest {
 protected:
  void SetUp() override {
    BatchConversionTest::SetUp();
    if (!test::havePillow()) return;
    makeSources("Image.new('RGB', (20, 10), (1, 2, 3)).save(d + '/a.png')\n");
    defaults->setBool(true, "ODConvertAndModifyChangeExtension");
  }
};

TEST_F(BatchRunEntries, QuickConvertTakesTheDestinationFormatOfThePreferences) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("identify"), "ImageMagick");
  const std::string to = destinationFolder();
  // No preferred format: no parameters at all, so the destination format is 0 and the
  // image keeps its own format and name.
  defaults->removeObjectForKey("ODConvertAndModifyDestinationFormat");
  context->abortValue = true;  // left over from a cancelled run: a new run starts anyway
  runQuickConvert(context, sourcePaths(), &to);
  EXPECT_EQ(identify(output("a.png")), "PNG 20 10\n");

  defaults->setInteger(11, "ODConvertAndModifyDestinationFormat");
  runQuickConvert(context, sourcePaths(), &to);
  EXPECT_EQ(identify(output("a.jpg")), "JPEG 20 10\n");

  // A destination that names no folder: nothing written, nothing said.
  const std::string nowhere = folder.at("missing");
  log.clear();
  runQuickConvert(context, sourcePaths(), &nowhere);
  EXPECT_FALSE(fs::exists(nowhere));
  EXPECT_TRUE(log.empty());
}

TEST_F(BatchRunEntries, PictureCatalogueIsOnePageAndIPTCTextIsOneReport) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  const std::string from = sourceFolder(), to = destinationFolder();
  runCatalogBatch(context, sourcePaths(), &to, 1, &progressCallback, this);
  EXPECT_FALSE(logged("is not available."));
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 255);
  const std::vector<std::string> catalogue = outputNames();
  ASSERT_EQ(catalogue.size(), 1u);
  runIPTCTextExport(context, sourcePaths(), &from, &to);
  EXPECT_FALSE(logged("The batch function 11 is not available."));
  EXPECT_EQ(outputNames(), (std::vector<std::string>{catalogue[0], "metadata.txt"}));
}

// A run's report is written under a name nothing in the destination holds: a user's file
// of that name, or a link there to a photo, stays byte for byte and the report goes beside.
TEST_F(BatchRunEntries, AReportNeverWritesOverWhatHoldsItsName) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  const std::string from = sourceFolder(), to = destinationFolder();
  const std::string photo = folder.path + "/photo.jpg";
  test::writeFileBytes(photo, {0xFF, 0xD8, 0xFF, 0xD9});
  const std::string photoBefore = test::sha256Of(photo), at = to + "/metadata.txt";
  for (const bool link : {false, true}) {
    SCOPED_TRACE(link ? "a link to a photo" : "a user's file");
    fs::remove_all(to);
    fs::create_directories(to);
    if (link)
      fs::create_symlink(photo, at);
    else
      std::ofstream(at) << "the user's own notes\n";
    const std::string before = test::sha256Of(at);
    std::string written;
    runIPTCTextExport(context, sourcePaths(), &from, &to, &written);
    EXPECT_EQ(written, to + "/metadata_2.txt") << "the report's own name is told";
    EXPECT_EQ(test::sha256Of(at), before);
    EXPECT_EQ(fs::is_symlink(at), link);
    EXPECT_EQ(test::sha256Of(photo), photoBefore);
    std::error_code ec;
    EXPECT_GT(fs::file_size(to + "/metadata_2.txt", ec), 0u) << "no report beside it";
  }
}

TEST_F(BatchRunEntries, ScriptRunsOneFileAndLeavesTheAbortValue) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  const std::vector<ODOrderedDictionary> dictionaries = {test::batchFunction(52, {{"format", 11}}),
                                                         test::batchFunction(90, {{"longEdge", 10.0}})};
  const BatchList batches = makeBatchObjectsFromDictionaries(&dictionaries);
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[0]->action(), 52);
  EXPECT_EQ(batches[1]->action(), 90);
  EXPECT_TRUE(makeBatchObjectsFromDictionaries(nullptr).empty());

  const FSRef destination = folder.ref("out");
  for (bool aborted : {true, false}) {
    T_MehrfachKonvertRecS record{};
    record.QuelleFormatIndex = record.ZielFormatIndex = 1;
    T_BatchFileRecS* head = nullptr;
    buildBatchFileList(context, {source("a.png")}, &head, kBatchKindConvert, &record.filesCount,
                       &record.foldersCount, 0);
    context->abortValue = aborted;
    processBatchFileListForScript(context, &record, batches, &head, kBatchKindConvert, destination, nullptr);
    freeBatchFileListAndClear(&head);
    EXPECT_EQ(context->abortValue, aborted);
    EXPECT_EQ(fs::exists(output("a.jpg")), !aborted);
  }
}

// A film of more frames than a film holds opens only with its first ones: the batch
// writes none of its frames (a JPEG destination would take one file a frame) and says why.
TEST_F(BatchRunEntries, AFilmLongerThanCanBeOpenedIsSkippedAndSaidSo) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  makeSources(
      "frames = [Image.new('P', (2, 2), i % 2) for i in range(4097)]\n"
      "for f in frames: f.putpalette([0, 0, 0, 255, 0, 0] + [0] * 762)\n"
      "frames[0].save(d + '/long.gif', save_all=True, append_images=frames[1:], duration=20, optimize=False)\n");
  BatchRunReport report;
  {
    const BatchRunReport::Scope scope(&report);
    runBatch({}, 11);
  }
  EXPECT_EQ(report.contents().failures,
            (std::vector<std::string>{"The file long.gif holds a longer film than can be opened and was skipped."}));
  EXPECT_EQ(outputNames(), (std::vector<std::string>{"a.jpg"}));
}

// A run of several files at once over good and damaged sources goes on past the damaged
// ones; the run's report gathers each failure from whichever worker met it, and the
// files a skip answer left unwritten.
TEST_F(BatchRunEntries, RunReportGathersFailuresAndSkipsFromEveryWorker) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  makeSources(
      "for i in range(8): Image.new('RGB', (64, 48), (30 * i, 9, 9)).save(d + '/g%d.jpg' % i)\n"
      "whole = open(d + '/g0.jpg', 'rb').read()\n"
      "for n in ('bad1', 'bad2', 'bad3'): open(d + '/' + n + '.jpg', 'wb').write(whole[:whole.index(b'\\xff\\xda') + 20])\n"
      "open(d + '/empty.jpg', 'wb').close()\n");
  BatchRunReport report;
  {
    const BatchRunReport::Scope scope(&report);
    runBatch({}, 11);
  }
  BatchRunReport::Contents got = report.contents();
  std::sort(got.failures.begin(), got.failures.end());
  EXPECT_EQ(got.failures, (std::vector<std::string>{"The file bad1.jpg is incomplete and was skipped.",
                                                     "The file bad2.jpg is incomplete and was skipped.",
                                                     "The file bad3.jpg is incomplete and was skipped.",
                                                     "The file empty.jpg is empty and was skipped."}));
  EXPECT_TRUE(got.skipped.empty());
  EXPECT_EQ(outputNames().size(), 9u);  // the fixture's a.png with the eight

  // Again into the folder that holds the outputs: the first answer skips for all files.
  existsAnswer = kFileExistsSkipAll;
  BatchRunReport again;
  {
    const BatchRunReport::Scope scope(&again);
    runBatch({}, 11);
  }
  got = again.contents();
  std::sort(got.skipped.begin(), got.skipped.end());
  EXPECT_EQ(got.skipped, (std::vector<std::string>{"a.jpg", "g0.jpg", "g1.jpg", "g2.jpg", "g3.jpg", "g4.jpg", "g5.jpg",
                                                    "g6.jpg", "g7.jpg"}));
  EXPECT_EQ(got.failures.size(), 4u);
  EXPECT_EQ(outputNames().size(), 9u);
  // Outside a report's scope nothing is gathered.
  EXPECT_EQ(BatchRunReport::current(), nullptr);
}

// Existing outputs: "rename all" renames only the output whose name is taken, and an
// output left alone because it exists costs no decode (a source that no longer decodes
// is not even looked at).
TEST_F(BatchRunEntries, ExistingOutputsAreSettledBeforeThePixelWork) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  makeSources("for n in ('b', 'c', 'd'): Image.new('RGB', (16, 8), (40, 50, 60)).save(d + '/' + n + '.jpg')\n");
  const std::string to = destinationFolder();
  std::ofstream(to + "/b.jpg") << "taken";
  existsAnswer = kFileExistsRenameAll;
  runBatch({}, 11);
  EXPECT_EQ(outputNames(), (std::vector<std::string>{"a.jpg", "b.jpg", "b_3.jpg", "c.jpg", "d.jpg"}));

  // The sources turn into files that do not decode; their outputs stay as they are.
  for (const char* n : {"b", "c", "d"}) std::ofstream(source(std::string(n) + ".jpg"), std::ios::trunc) << "x";
  defaults->setBool(true, "kODConvertAndModifyIgnoreIfDestExist");
  BatchRunReport report;
  {
    const BatchRunReport::Scope scope(&report);
    runBatch({}, 11);
  }
  EXPECT_TRUE(report.contents().failures.empty()) << report.contents().failures.front();
  EXPECT_EQ(outputNames(), (std::vector<std::string>{"a.jpg", "b.jpg", "b_3.jpg", "c.jpg", "d.jpg"}));
}

// A still PNG's output name is known from its chunk headers too: once "skip for all
// files" is the answer (to the first file's question), a PNG whose output exists is
// never decoded (the later ones' pixel data here is cut short). The files run one after
// another: side by side, a file may start (and decode) before the first one's question
// is answered, which a loaded machine made happen now and then.
TEST_F(BatchRunEntries, ExistingOutputsOfStillPNGsAreSkippedWithoutDecoding) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  struct OneWorker {
    OneWorker() { rowBandThreadLimit = 1; }
    ~OneWorker() { rowBandThreadLimit = 0; }
  } oneWorker;
  makeSources("for n in ('p', 'q', 'r'): Image.new('RGB', (16, 8), (40, 50, 60)).save(d + '/' + n + '.png')\n");
  runBatch({}, 11);
  const std::vector<std::string> first = outputNames();
  for (const char* n : {"q", "r"}) {
    const std::string path = source(std::string(n) + ".png");
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const std::size_t data = bytes.find("IDAT");
    ASSERT_NE(data, std::string::npos);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes.substr(0, data + 4);
  }
  existsAnswer = kFileExistsSkipAll;
  BatchRunReport report;
  {
    const BatchRunReport::Scope scope(&report);
    runBatch({}, 11);
  }
  const std::vector<std::string> skipped = report.contents().skipped;
  for (const char* output : {"p.jpg", "q.jpg", "r.jpg"})
    EXPECT_NE(std::find(skipped.begin(), skipped.end(), output), skipped.end()) << output;
  for (const std::string& failure : report.contents().failures)
    EXPECT_EQ(failure.find(".png"), std::string::npos) << failure;
  EXPECT_EQ(outputNames(), first);
}

// Over 300 existing outputs, on all workers at once: the first question comes before
// any picture is read, and its "skip for all files" answer is kept for every file without
// decoding one (the sources no longer decode: a file opened would be a failure), also
// when the batch has functions that work on the picture alone; a function that may rename
// the output leaves the question to the save, after the picture is read. A "replace"
// answer, given for each file before it is read, is not asked again at the save.
TEST_F(BatchRunEntries, ExistingOutputsAreAskedAboutFromTheNamesBeforeAnyPictureIsRead) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  makeSources("for i in range(300): Image.new('RGB', (16, 8), (i % 256, 9, 9)).save(d + '/s%03d.jpg' % i)\n");
  runBatch({}, 11);
  ASSERT_EQ(outputNames().size(), 301u);  // with the fixture's a.png
  for (int i = 0; i < 300; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "s%03d.jpg", i);
    std::ofstream(source(name), std::ios::trunc) << "x";
  }
  int asked = 0;
  HostServices s = hostServices();
  s.fileExistsDialog = [&](const std::string&, std::string*) {
    ++asked;
    return existsAnswer;
  };
  installHostServices(std::move(s));
  const struct Case {
    const char* what;
    std::vector<ODOrderedDictionary> batch;
    bool settledFromTheNames;
  } cases[] = {
      {"no function", {}, true},
      {"a scaling and a sharpening, a renaming after Stop",
       {batchFunction(90, {{"units", 0}, {"longEdge", 8.0}, {"algorithm", 3}}),
        batchFunction(25, {{"sharpenValue", 50}, {"sharpenKind", 0}}),
        batchFunction(104, {{"replace", std::string("zz")}, {"with", std::string("y")}}, false), batchFunction(30),
        batchFunction(104, {{"replace", std::string("zz")}, {"with", std::string("y")}})},
       true},
      {"a renaming that leaves these names as they are",
       {batchFunction(90, {{"units", 0}, {"longEdge", 8.0}, {"algorithm", 3}}),
        batchFunction(104, {{"replace", std::string("zz")}, {"with", std::string("y")}})},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    asked = 0;
    existsAnswer = kFileExistsSkipAll;
    BatchRunReport report;
    const auto started = std::chrono::steady_clock::now();
    {
      const BatchRunReport::Scope scope(&report);
      runBatch(c.batch, 11);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(asked, 1);  // a.png decodes either way
    EXPECT_EQ(outputNames().size(), 301u);
    if (c.settledFromTheNames) {
      EXPECT_TRUE(report.contents().failures.empty()) << report.contents().failures.size() << " opened, first "
                                                      << report.contents().failures.front();
      EXPECT_EQ(report.contents().skipped.size(), 301u);
      // No decoding: a fraction of a second on any machine (ten times the goal for a loaded one).
      EXPECT_LT(seconds, 10.0);
    } else {
      // Each source is read first: none decodes.
      EXPECT_EQ(report.contents().failures.size(), 300u);
    }
  }

  // "Replace" for each file: one question each, before the file is read (a source that
  // does not decode then fails to open, and its output stays).
  asked = 0;
  existsAnswer = kFileExistsReplace;
  BatchRunReport replaced;
  {
    const BatchRunReport::Scope scope(&replaced);
    runBatch({}, 11);
  }
  EXPECT_EQ(asked, 301);
  EXPECT_EQ(replaced.contents().failures.size(), 300u);
  EXPECT_EQ(outputNames().size(), 301u);
}

}  // namespace
}  // namespace od
