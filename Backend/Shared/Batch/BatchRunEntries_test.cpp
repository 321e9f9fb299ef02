#include "Backend/Shared/Batch/BatchRunEntries.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Backend/Shared/Batch/BatchDriver.h"
#include "tests/BatchConversionTestSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;
using test::BatchConversionTest;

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

TEST_F(BatchRunEntries, CatalogueAndIPTCKindsAnswerNotAvailable) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  const std::string from = sourceFolder(), to = destinationFolder();
  runCatalogBatch(context, sourcePaths(), &to, 1, &progressCallback, this);
  EXPECT_TRUE(logged("The batch function 6 is not available."));
  EXPECT_EQ(progress, (std::vector<SInt16>{255}));
  runIPTCTextExport(context, sourcePaths(), &from, &to);
  EXPECT_TRUE(logged("The batch function 11 is not available."));
  EXPECT_TRUE(outputNames().empty());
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

}  // namespace
}  // namespace od
