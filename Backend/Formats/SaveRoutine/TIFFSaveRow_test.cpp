// A document saved through the save road as TIFF (save index 3): the row's writer is
// registered and writes a file libtiff reads to the document's pixels.
#include <gtest/gtest.h>

#include "Backend/Formats/SaveRoutine/SaveRoadTestSupport.h"

#include "Backend/Formats/Open/BuiltInReaders.h"
#include "Backend/Formats/Open/LoadDocument.h"
#include "Backend/Formats/Open/OpenDispatch.h"
#include "Backend/Formats/Raster/PNGTestSupport.h"
#include "Backend/Formats/SaveRoutine/SaveRoutine.h"
#include "Backend/Formats/TIFF/CodecTestTiff.h"
#include "Backend/Formats/TIFFFiles/TIFFWriter.h"
#include "Backend/Shared/Undo/UndoTestSupport.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;

constexpr SInt16 kTIFFSaveIndex = 3;

using TIFFSaveRowTest = testsupport::SaveRoadFixture;

TEST_F(TIFFSaveRowTest, SaveIndexThreeWritesATIFFOfTheDocument) {
  OD_REQUIRE_INSTALLED(test::haveTool("tiff2rgba"), "libtiff-tools");
  ASSERT_TRUE(hasSaveWriter(kTIFFSaveIndex));
  constexpr std::uint32_t w = 19, h = 7;
  Bytes raw;
  for (std::uint32_t y = 0; y < h; ++y) {
    raw.push_back(0);
    for (std::uint32_t x = 0; x < w; ++x) raw.insert(raw.end(), {UInt8(x * 13), UInt8(y * 30), UInt8(x + y)});
  }
  const Bytes png = test::pngFile({test::pngChunk("IHDR", test::ihdrData(w, h, 8, 2)),
                                   test::pngChunk("IDAT", test::zlibCompress(raw))});
  folder.write("in.png", std::string(png.begin(), png.end()));
  testsupport::Doc doc{nullptr, std::make_shared<testsupport::FakeBridge>()};
  ASSERT_TRUE(openDocumentFromFile(context, 1, &doc.data, true, false, folder.ref("in.png"), 1, nullptr, false, 0, 0,
                                   nullptr, nullptr, 0));
  doc.data->setImageDataBackRef(doc.bridge);
  const Bytes before = test::documentRGBA(doc.get());

  for (int compression : {1, 3, 7}) {
    SCOPED_TRACE(compression);
    registerDefaultTIFFSaveOptions(defaults.get());
    defaults->setInteger(compression, "ODSaveTIFFCompression");
    params->lastSaveFileTypeIndex = kTIFFSaveIndex;
    ASSERT_TRUE(saveImageDocument(context, doc.get(), "out.tif", nullptr, nullptr, nullptr, folder.ref(), true, false,
                                  false, false, 1, true, context->savePrefsPtr(), defaults.get()));
    const Bytes saved = test::readFileBytes(folder.at("out.tif"));
    ASSERT_GT(saved.size(), 8u);
    EXPECT_EQ(readTestTiff(saved).tag(259, 0), UInt32(compression == 1 ? 1 : compression == 3 ? 5 : 8));
    ASSERT_TRUE(test::runCommand("tiff2rgba -c none " + folder.at("out.tif") + " " + folder.at("rgba.tif")));
    EXPECT_EQ(readTestTiff(test::readFileBytes(folder.at("rgba.tif"))).data, before);
  }
}

}  // namespace
}  // namespace od
