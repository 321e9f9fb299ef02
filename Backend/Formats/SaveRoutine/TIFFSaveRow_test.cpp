// A document saved through the save road as TIFF (save index 3): the row's writer is
// registered and writes a file libtiff reads to the document's pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "Backend/Formats/SaveRoutine/SaveRoadTestSupport.h"

#include "Backend/Formats/Open/BuiltInReaders.h"
#include "Backend/Formats/Open/LoadDocument.h"
#include "Backend/Formats/Open/OpenDispatch.h"
#include "Backend/Formats/Raster/PNGTestSupport.h"
#include "Backend/Formats/SaveRoutine/SaveEntryPoints.h"
#include "Backend/Formats/SaveRoutine/SaveRoutine.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Formats/TIFF/CodecTestTiff.h"
#include "Backend/Formats/TIFFFiles/TIFFWriter.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "tests/RequiredTools.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

using test::Bytes;

// The tests put this into params->lastSaveFileTypeIndex before each save, which is how the save
// road is told to write TIFF.
constexpr SInt16 kTIFFSaveIndex = 3;

using TIFFSaveRowTest = testsupport::SaveRoadFixture;

// Saves one document under three compression settings and checks two things for each: the
// compression recorded in the file, and the pixels as libtiff decodes them.
TEST_F(TIFFSaveRowTest, SaveIndexThreeWritesATIFFOfTheDocument) {
  OD_REQUIRE_INSTALLED(test::haveTool("tiff2rgba"), "libtiff-tools");
  // Checked on its own, so that a missing registration shows up here and not as a failed save
  // further down.
  ASSERT_TRUE(hasSaveWriter(kTIFFSaveIndex));
  constexpr std::uint32_t w = 19, h = 7;
  Bytes raw;
  // Red depends on x alone and green on y alone, so each pixel differs from the others and a
  // shifted or swapped row shows up. The largest values are 18 * 13 = 234 and 6 * 30 = 180, so
  // nothing wraps. The 0 before each row is PNG's filter type None.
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
  // Taken once, before the first save, so each round is compared with the document as it was
  // opened.
  const Bytes before = test::documentRGBA(doc.get());

  for (int compression : {1, 3, 7}) {
    SCOPED_TRACE(compression);
    defaults->setInteger(compression, "ODSaveTIFFCompression");
    params->lastSaveFileTypeIndex = kTIFFSaveIndex;
    ASSERT_TRUE(saveImageDocument(context, doc.get(), "out.tif", nullptr, nullptr, nullptr, folder.ref(), true, false,
                                  false, false, 1, true, context->savePrefsPtr(), defaults.get()));
    const Bytes saved = test::readFileBytes(folder.at("out.tif"));
    ASSERT_GT(saved.size(), 8u);
    // Tag 259 is TIFF's Compression: setting 1 must give 1 (none), 3 must give 5 (LZW) and 7 must
    // give 8 (Deflate).
    EXPECT_EQ(readTestTiff(saved).tag(259, 0), UInt32(compression == 1 ? 1 : compression == 3 ? 5 : 8));
    // tiff2rgba unpacks the file to uncompressed RGBA, so the strip data can be compared byte for
    // byte with the document's pixels whatever the compression was.
    ASSERT_TRUE(test::runCommand("tiff2rgba -c none " + folder.at("out.tif") + " " + folder.at("rgba.tif")));
    EXPECT_EQ(readTestTiff(test::readFileBytes(folder.at("rgba.tif"))).data, before);
  }
}

// A three-page TIFF edited on one page and saved: an in-place save replaces that page
// inside the file whatever "save all pages" says; a save as with "save all pages" and
// the multi-page switch makes a new three-page file; without them a save as writes the
// shown page alone. Pages are counted by tiffinfo, their pixels read by ImageMagick.
TEST_F(TIFFSaveRowTest, SavingAnEditedPageOfAMultiPageTIFFKeepsTheOtherPages) {
  // Each case builds a fresh three-page file, paints one page with 250, saves, and then looks at
  // the page count and at the red value of the pages.
  OD_REQUIRE_INSTALLED(test::haveTool("tiffinfo"), "libtiff-tools");
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "imagemagick");
  setPageReopener(nullptr);
  // The page counts from 0; expectedPages is what the written file must hold.
  struct Case {
    bool saveAs, allPages, multipage;
    SInt32 page;
    int expectedPages;
  };
  // The first three save in place and expect three pages with either setting of allPages. The last
  // three save as a new file, where both switches are needed for three pages and one alone gives a
  // single page.
  const Case cases[] = {
      {false, true, false, 1, 3}, {false, false, false, 1, 3}, {false, true, false, 0, 3},
      {true, true, true, 2, 3},   {true, false, true, 2, 1},   {true, true, false, 2, 1},
  };
  const auto pageCount = [&](const std::string& name) {
    bool ok = false;
    const std::string out = test::captureCommand("tiffinfo " + folder.at(name) + " 2>/dev/null", &ok);
    int n = 0;
    // tiffinfo prints a "TIFF Directory" heading for each page, so counting the headings counts
    // the pages.
    for (std::size_t at = out.find("TIFF Directory"); at != std::string::npos; at = out.find("TIFF Directory", at + 1))
      ++n;
    return n;
  };
  // The bracketed number picks the page, from 0. ImageMagick gives channels as 0 to 1, so the
  // value is scaled by 255 and rounded by adding 0.5.
  const auto redOf = [&](const std::string& name, int page) {
    return test::captureCommand("convert '" + folder.at(name) + "[" + std::to_string(page) +
                                "]' -format '%[fx:int(255*p{0,0}.r+0.5)]' info:");
  };
  // The red values of the three pages built below, in page order. They differ from each other and
  // from the painted 250, so a swapped, lost or wrongly replaced page can be told apart.
  const int reds[] = {16, 64, 112};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "saveAs " << c.saveAs << " allPages " << c.allPages << " page " << c.page);
    // Rebuilt for each case, because the in-place saves change this very file.
    ASSERT_TRUE(test::runCommand("convert -size 6x4 xc:'rgb(16,20,30)' xc:'rgb(64,20,30)' xc:'rgb(112,20,30)' "
                                 "-depth 8 -compress none " + folder.at("three.tif")));
    ASSERT_EQ(pageCount("three.tif"), 3);
    testsupport::Doc doc = open("three.tif");
    ASSERT_TRUE(doc.data);
    ASSERT_EQ(doc.rec()->Seiten, 3);
    if (c.page != 0) {
      ASSERT_TRUE(selectDocPageSilently(context, doc.get(), c.page));
    }
    CGContextRef image = getCurrentImageContext(doc.get());
    ASSERT_TRUE(image);
    // Rows are filled by their full stride, so all channels of each pixel become 250 and any
    // padding is covered as well.
    const std::size_t bpr = CGBitmapContextGetBytesPerRow(image);
    for (std::size_t y = 0; y < CGBitmapContextGetHeight(image); ++y)
      std::memset(static_cast<UInt8*>(CGBitmapContextGetData(image)) + y * bpr, 250, bpr);
    // The memset writes straight into the bitmap and leaves no trace in the record, so the mark is
    // set by hand.
    doc.rec()->Geaendert = 1;
    params->saveAllPages = c.allPages ? 1 : 0;
    params->lastSaveFileTypeIndex = kTIFFSaveIndex;
    defaults->setInteger(c.multipage ? 1 : 0, "ODSaveTIFFCreateMultipage");
    const std::string target = c.saveAs ? "copy.tif" : "three.tif";
    ASSERT_TRUE(saveImageDocument(context, doc.get(), target, nullptr, nullptr, nullptr, folder.ref(), c.saveAs,
                                  false, false, false, 1, true, context->savePrefsPtr(), defaults.get()));
    ASSERT_EQ(pageCount(target), c.expectedPages);
    // A lone page must be the one that was shown and painted, not the file's first: these cases
    // edit page 2, whose red was 112.
    if (c.expectedPages == 1) {
      EXPECT_EQ(redOf(target, 0), "250");
    } else {
      // Only the edited page may change: with page 1 painted, the reds must read 16, 250, 112.
      for (int p = 0; p < 3; ++p) EXPECT_EQ(redOf(target, p), std::to_string(p == c.page ? 250 : reds[p])) << p;
    }
    // Saving under another name must leave the source file with its three pages.
    if (c.saveAs) {
      EXPECT_EQ(pageCount("three.tif"), 3);
    }
    // Keeps a copy from one case from being counted in the next; after an in-place case there is
    // none, and remove then simply returns false.
    std::filesystem::remove(folder.at("copy.tif"));
  }
}

}  // namespace
}  // namespace od
