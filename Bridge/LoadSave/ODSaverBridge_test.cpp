#include "Bridge/LoadSave/ODSaverBridge.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Backend/Formats/SaveRoutine/WriterDispatch.h"
#include "Backend/Shared/Document/LayerList.h"
#include "Backend/Utils/SaveFormatTypes.h"
#include "Bridge/LoadSave/LoadSaveTestSupport.h"
#include "Platform/PdfEngine/PdfTestFixtures.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

class SaverTest : public testsupport::LoadSaveFixture {
 protected:
  std::int64_t formatIndex() { return context->userDefaults()->integerForKey("lastSaveFileTypeIndex"); }
  void setFormatIndex(std::int64_t index) {
    context->userDefaults()->setValueForKey(PropertyValue(index), "lastSaveFileTypeIndex");
  }
  /// The keys of the pairs a model sent, in order.
  struct Pairs {
    std::vector<std::string> keys;
    std::vector<ODImageDocumentDataBridge::Token> tokens;
    ODImageDocumentDataBridge* bridge;
    explicit Pairs(ODImageDocumentDataBridge& b) : bridge(&b) {
      for (const char* key : {"imageContext", "selectionShape", "currentFilmFrame", "fileName"})
        tokens.push_back(b.addObserver(key, [this](const std::string& k, KeyValueChange c) {
          if (c == KeyValueChange::didChange) keys.push_back(k);
        }));
    }
    ~Pairs() {
      for (auto t : tokens) bridge->removeObserver(t);
    }
  };
  const std::vector<std::string> kFourPairs{"imageContext", "selectionShape", "currentFilmFrame", "fileName"};
};

// An autosave under a new name keeps everything: TIFF for deep images (in the registered
// Intel byte order), PNG otherwise; the chosen format comes back afterwards. An autosave
// in place writes the chosen format.
TEST_F(SaverTest, AutosaveChoosesTheFormatByDepthAndPutsTheChoiceBack) {
  struct Case {
    std::size_t bitsPerPixel;
    bool saveAs;
    const char* written;  // the file's signature
  } cases[] = {{64, true, "II*"}, {32, true, "\x89PNG"}, {32, false, "GIF8"}};
  for (const Case& c : cases) {
    setFormatIndex(9);  // BMP chosen in the save panel
    auto model = imageModel(5, 3, c.bitsPerPixel);
    // An autosave in place writes the document's own format (GIF here).
    model->docData()->bildPtr()->Format = *fileTypeOfSaveFormat(4);
    const std::string path = folder.at("autosave" + std::to_string(c.bitsPerPixel) + (c.saveAs ? "as" : ""));
    ASSERT_TRUE(ODSaverBridge::writeDocumentData(model.get(), path, c.saveAs, false, false, true, true));
    const std::string head = folder.read(path.substr(folder.path.size() + 1)).substr(0, 4);
    EXPECT_EQ(head.rfind(c.written, 0), 0u) << c.bitsPerPixel << " wrote " << head;
    EXPECT_EQ(formatIndex(), 9);
  }
}

TEST_F(SaverTest, AMissingFolderWritesNothingAndSendsNoPairs) {
  auto model = imageModel(4, 4);
  Pairs pairs(*model);
  EXPECT_FALSE(ODSaverBridge::writeDocumentData(model.get(), folder.at("gone/x.png"), 26));
  EXPECT_FALSE(ODSaverBridge::writeDocumentData(model.get(), "", 26));
  EXPECT_TRUE(pairs.keys.empty());
}

// A failed write answers false and leaves the image marked changed, whatever the format
// index says; the observers still hear the four pairs and the format choice comes back.
TEST_F(SaverTest, AFailedWriteKeepsTheChangedMarkAndAnswersFalse) {
  ASSERT_FALSE(hasSaveWriter(40));
  setFormatIndex(26);
  auto model = imageModel(4, 4);
  model->docData()->bildPtr()->Geaendert = 1;
  Pairs pairs(*model);
  EXPECT_FALSE(ODSaverBridge::writeDocumentData(model.get(), folder.at("x.fmt40"), 40));
  EXPECT_EQ(model->docData()->bildPtr()->Geaendert, 1);
  EXPECT_EQ(pairs.keys, kFourPairs);
  EXPECT_EQ(formatIndex(), 26);
  EXPECT_FALSE(folder.exists("x.fmt40"));

  pairs.keys.clear();
  EXPECT_TRUE(ODSaverBridge::writeDocumentData(model.get(), folder.at("x.png"), 26));
  EXPECT_EQ(model->docData()->bildPtr()->Geaendert, 0);
  EXPECT_EQ(pairs.keys, kFourPairs);
}

// A colon is a plain character of a file name here: the file keeps the name it was given.
TEST_F(SaverTest, ANameWithAColonIsWrittenUnderThatName) {
  auto model = imageModel(4, 4);
  EXPECT_TRUE(ODSaverBridge::writeDocumentData(model.get(), folder.at("a:b.png"), 26));
  EXPECT_TRUE(folder.exists("a:b.png"));
}

TEST_F(SaverTest, TemporaryMergedLayerComesAndGoesLeavingTheLayers) {
  auto model = imageModel(6, 6);
  ODDocumentData* d = model->docData().get();
  auto second = createNewBitmapLayer(d);
  ASSERT_TRUE(second);
  getDocLayers(d)->push_back(second);
  setDocCurrentLayerIndex(d, 0);
  ASSERT_TRUE(ODSaverBridge::mergeAllLayersOfDocumentDataIntoNewCurrentLayer(model.get()));
  ASSERT_EQ(getDocLayers(d)->size(), 3u);
  EXPECT_FALSE(getDocLayers(d)->back()->visible());
  EXPECT_EQ(getCurrentLayerIndex(d), 2u);
  ODSaverBridge::deleteTmpLayerOfDocumentData(model.get(), 0);
  EXPECT_EQ(getDocLayers(d)->size(), 2u);
  EXPECT_EQ(getCurrentLayerIndex(d), 0u);
  EXPECT_EQ(getDocLayers(d)->back(), second);
}

TEST_F(SaverTest, SmallServices) {
  EXPECT_EQ(ODSaverBridge::fileNameReadyForWeb("Grüße Foto.JPG"), "gruesse_foto.jpg");
  EXPECT_FALSE(ODSaverBridge::fileNameReadyForWeb(""));
  auto model = imageModel(3, 2);
  const auto before = testsupport::pixelsOf(model.get());
  CGImageRef image = ODSaverBridge::copyImageOfDocumentData(model.get());
  ASSERT_TRUE(image);
  std::memset(CGBitmapContextGetData(getCurrentImageContext(model->docData().get())), 0, 3 * 4);
  ODSaverBridge::restoreImage(image, model.get());
  CGImageRelease(image);
  auto after = testsupport::pixelsOf(model.get());
  for (std::size_t i = 3; i < after.size(); i += 4) after[i] = before[i];  // the unused byte of xRGB
  EXPECT_EQ(after, before);
}

// The PDF page edits reach the PDF writer and answer what it did.
TEST_F(SaverTest, PDFPageEditsWriteThroughThePDFWriter) {
  OD_REQUIRE_INSTALLED(test::haveTool("pdfinfo"), "poppler-utils");
  const std::string five = folder.at("five.pdf");
  ASSERT_TRUE(test::makeVectorPDF(five, 100, 100, 5));
  const auto pages = [](const std::string& pdf) {
    return test::captureCommand("pdfinfo " + pdf + " | grep '^Pages:' | tr -s ' ' | cut -d' ' -f2");
  };
  ASSERT_TRUE(ODSaverBridge::exportPDFRange(five, folder.at("three.pdf"), {0, 1, 4, 4}));
  EXPECT_EQ(pages(folder.at("three.pdf")), "3\n");
  ASSERT_TRUE(ODSaverBridge::addEmptyPDFPage(five));
  EXPECT_EQ(pages(five), "6\n");
  ASSERT_TRUE(ODSaverBridge::removeLastPDFPage(five));
  EXPECT_EQ(pages(five), "5\n");
  EXPECT_FALSE(ODSaverBridge::exportPDFRange(folder.at("missing.pdf"), folder.at("none.pdf"), {0, 0}));
  EXPECT_FALSE(std::filesystem::exists(folder.at("none.pdf")));
}

}  // namespace
}  // namespace od
