/*
 * Checks the finishing sequence that runs after a reader has filled a document, using small
 * hand-made bitmaps whose results can be worked out by eye. Most tests build a document through
 * the fixture, alter its record or the preferences, run finishLoadedDocument and then compare the
 * record and the raw pixel bytes. The world file reader and the post-open notices are also called
 * directly. Metadata services are installed globally, so the test that replaces them puts empty
 * ones back at its end.
 */
#include "Backend/Formats/Pipeline/PostLoadFinishing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/CoreContextSupport.h"
#include "Backend/Formats/Pipeline/MetadataServices.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Backend/Utils/ODQColorSync.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "Platform/ColorSync/ColorSync.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using ContextPtr = CGPtr<CGContext>;

// Steps by the bitmap's own bytes per row, because rows may be padded beyond width times pixel
// size. Row 0 is the top row, and y must stay below the height. In the 32-bit XRGB bitmaps used
// here, byte 1 of a pixel is red.
std::uint8_t* finishingRowOf(CGContextRef c, std::size_t y) {
  return static_cast<std::uint8_t*>(CGBitmapContextGetData(c)) + y * CGBitmapContextGetBytesPerRow(c);
}

// GoogleTest builds a new fixture object for each test, so preferences changed through context do
// not reach the next test. Within one test they persist from one loop round to the next.
class PostLoadFinishingTest : public ::testing::Test {
 protected:
  std::shared_ptr<ODBPrivateContextManager> context = test::makeCoreContext();

  /// A document as a reader leaves it: size, depth and an image context.
  std::shared_ptr<ODDocumentData> makeDocument(SInt64 width, SInt64 height, SInt64 bits, CGContextRef image) {
    auto doc = ODDocumentData::create(context.get());
    T_BildRecS* r = doc->bildPtr();
    r->Breite = width;
    r->Hoehe = height;
    r->BitsProPixel = bits;
    // 300 by 300 lies inside the accepted 10 to 4800 range and is not a 2:1 ratio, so no
    // resolution step interferes unless a test sets other values.
    r->Xdpi = r->Ydpi = 300;
    doc->setFileURL("/pictures/scan.tif");
    // Without an image the document suits only the empty-image case, where the sequence returns
    // before it touches pixels.
    if (image) setCurrentImageContext(doc.get(), image);
    return doc;
  }
  // Mode 1 is neither an interactive open nor a slide show or preview, so by default no world file
  // or resource fork is read. The length 1234 and the true flag are values the tests can find
  // again in the record.
  bool finish(ODDocumentData* doc, SInt32 mode = 1) {
    return finishLoadedDocument(context.get(), doc, 1234, true, mode, false);
  }
};

TEST_F(PostLoadFinishingTest, AnEmptyImageIsReportedAndLeftAsTheReaderLeftIt) {
  auto doc = makeDocument(0, 40, 32, nullptr);
  // The first resolution pass would turn 3 into 72, so a surviving 3 shows that the sequence
  // stopped before that step.
  doc->bildPtr()->Xdpi = 3;
  EXPECT_FALSE(finish(doc.get()));
  EXPECT_NE(context->messageStr.find("\"scan.tif\" contains an empty image"), std::string::npos);
  EXPECT_EQ(doc->bildPtr()->Xdpi, 3);
  EXPECT_EQ(doc->bildPtr()->Quelllaenge, 0);
}

TEST_F(PostLoadFinishingTest, DepthsBecomeCanonical) {
  // A black-and-white image (drawn into a grey context) ends as 8-bit grey.
  ContextPtr gray(ODQCreateGrayBitmapContext(8, 2, 8));
  // The record says 1 bit while the bitmap holds 8-bit grey levels: finishing only has to bring
  // the record's depth and palette into line with the pixels.
  auto bw = makeDocument(8, 2, 1, gray.get());
  setBlackWhitePalette(true, bw->bildPtr()->Palette);
  ASSERT_TRUE(finish(bw.get()));
  EXPECT_EQ(bw->bildPtr()->BitsProPixel, 8);
  EXPECT_TRUE(isGrayRampPalette(bw->bildPtr()->Palette, 8, false));
  EXPECT_EQ(bw->bildPtr()->FarbModus, 3);
  EXPECT_EQ(bw->bildPtr()->Quelllaenge, 1234);
  EXPECT_EQ(bw->bildPtr()->SpecGueltig, 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bw->bildPtr()->OrgNameStr + 1), bw->bildPtr()->OrgNameStr[0]),
            "scan.tif");

  // A long name is cut to 31 bytes at a whole character.
  ContextPtr gray2(ODQCreateGrayBitmapContext(2, 2, 8));
  auto named = makeDocument(2, 2, 8, gray2.get());
  // The accented letter takes bytes 31 and 32 of the name. A cut at 31 bytes would split it, so
  // the whole letter is dropped and the stored length is 30.
  named->setFileURL("/pictures/" + std::string(30, 'a') + "\xC3\xA9.tif");
  ASSERT_TRUE(finish(named.get()));
  EXPECT_EQ(named->bildPtr()->OrgNameStr[0], 30);

  // An indexed colour image is held in RGB and ends as 32 bits in RGB mode; its
  // transparent index is clamped to the palette of its depth (300 -> 15 at 4 bits).
  ContextPtr xrgb(ODQCreateXRGBBitmapContext(4, 4));
  auto indexed = makeDocument(4, 4, 4, xrgb.get());
  T_BildRecS* r = indexed->bildPtr();
  loadSystemPalette(4, r->Palette);
  r->TransparentAktiv = 1;
  r->TransparentIndex = 300;
  ASSERT_TRUE(finish(indexed.get()));
  EXPECT_EQ(r->BitsProPixel, 32);
  EXPECT_EQ(r->FarbModus, 4);
  // The colour has to be looked up while the depth is still 4. Once the depth is 32, the index
  // limit would be 255 instead of 15.
  EXPECT_EQ(std::memcmp(&r->TransparentRGB, &r->Palette[15], sizeof(RGBColor)), 0);

  // 16-bit colour (5-5-5) becomes 8 bits per channel with the same picture.
  ContextPtr rgb555(ODQCreateRGB555BitmapContext(2, 1));
  finishingRowOf(rgb555.get(), 0)[0] = 0x7C;  // pure red, big-endian x5-5-5
  finishingRowOf(rgb555.get(), 0)[1] = 0x00;
  auto wide = makeDocument(2, 1, 16, rgb555.get());
  ASSERT_TRUE(finish(wide.get()));
  EXPECT_EQ(wide->bildPtr()->BitsProPixel, 32);
  CGContextRef now = getCurrentImageContext(wide.get());
  // Looks at the bitmap itself, since the depth field in the record is set to 32 even if no new
  // context could be made.
  EXPECT_EQ(CGBitmapContextGetBitsPerPixel(now), 32u);
  // The five-bit red maximum of 31 must widen to the full 255, not to 248 as a plain shift by
  // three would give.
  EXPECT_EQ(finishingRowOf(now, 0)[1], 255);
  EXPECT_EQ(finishingRowOf(now, 0)[2], 0);
}

TEST_F(PostLoadFinishingTest, ResolutionsOutsideTheSaneRangeBecome72) {
  struct Case {
    double x, y;
    bool rescaleFax;
    double expectedX, expectedY;
    SInt64 expectedHeight;
  };
  // The first pass has only a lower limit and resets both axes together, so 5 by 300 gives 72 by
  // 72. The second treats each axis alone, so 300 by 5000 keeps its 300. The fax step needs an
  // exact 2:1 ratio: 200 by 100 doubles the height from 10 to 20, while 204 by 98 stays, as twice
  // 98 is 196.
  const Case cases[] = {
      {5, 300, false, 72, 72, 10},    {300, 5000, false, 300, 72, 10}, {300, 9, false, 72, 72, 10},
      {200, 100, true, 200, 200, 20}, {204, 98, true, 204, 98, 10},   {200, 100, false, 200, 100, 10},
  };
  for (const Case& c : cases) {
    // Set in both directions for each case, because the cases share one context and an earlier
    // true would otherwise carry over.
    context->stdUserDefaults()->setBool(c.rescaleFax, "ODOpenRescaleFaxImages");
    ContextPtr image(ODQCreateXRGBBitmapContext(6, 10));
    auto doc = makeDocument(6, 10, 32, image.get());
    doc->bildPtr()->Xdpi = c.x;
    doc->bildPtr()->Ydpi = c.y;
    ASSERT_TRUE(finish(doc.get()));
    EXPECT_EQ(doc->bildPtr()->Xdpi, c.expectedX) << c.x << " " << c.y;
    EXPECT_EQ(doc->bildPtr()->Ydpi, c.expectedY) << c.x << " " << c.y;
    EXPECT_EQ(doc->bildPtr()->Hoehe, c.expectedHeight) << c.x << " " << c.y;
    EXPECT_EQ(CGBitmapContextGetHeight(getCurrentImageContext(doc.get())), std::size_t(c.expectedHeight));
    // The factor must come from the final resolution: 200 dpi gives 0.36, and a value replaced by
    // 72 gives 1.
    EXPECT_DOUBLE_EQ(doc->bildPtr()->displayXFak, 72 / c.expectedX);
  }
}

TEST_F(PostLoadFinishingTest, TheEXIFOrientationIsAppliedToThePixels) {
  // Stored 3 wide, 2 high; each pixel's red byte is its number, rows from the top:
  //   1 2 3
  //   4 5 6
  struct Case {
    SInt64 orientation;
    std::vector<std::vector<int>> rows;  // the picture afterwards, rows from the top
  };
  // The code turns counterclockwise and then mirrors. For 6, the turn gives 3 6 / 2 5 / 1 4, the
  // vertical flip 1 4 / 2 5 / 3 6 and the horizontal flip 4 1 / 5 2 / 6 3. Value 5 stops after the
  // vertical flip, 7 uses only the horizontal one, and 8 needs the turn alone.
  const Case cases[] = {
      {1, {{1, 2, 3}, {4, 5, 6}}},
      {2, {{3, 2, 1}, {6, 5, 4}}},
      {3, {{6, 5, 4}, {3, 2, 1}}},
      {4, {{4, 5, 6}, {1, 2, 3}}},
      {5, {{1, 4}, {2, 5}, {3, 6}}},
      {6, {{4, 1}, {5, 2}, {6, 3}}},  // turned clockwise
      {7, {{6, 3}, {5, 2}, {4, 1}}},
      {8, {{3, 6}, {2, 5}, {1, 4}}},
  };
  for (const Case& c : cases) {
    ContextPtr image(ODQCreateXRGBBitmapContext(3, 2));
    // Six distinct values make each orientation recognisable; the last pixel (x 2, y 1) gets 1 + 3
    // + 2 = 6.
    for (std::size_t y = 0; y < 2; ++y)
      for (std::size_t x = 0; x < 3; ++x) finishingRowOf(image.get(), y)[x * 4 + 1] = std::uint8_t(1 + y * 3 + x);
    auto doc = makeDocument(3, 2, 32, image.get());
    T_BildRecS* r = doc->bildPtr();
    r->Orientierung = c.orientation;
    // Starts at 1 so that the clearing to 0 after a correction can be seen.
    r->LossLessSaveMoeglich = 1;
    // A Pascal string: the first byte is the length and the text follows without a terminator. The
    // correction note is appended to it after a space.
    r->Verfahren[0] = 4;
    std::memcpy(r->Verfahren + 1, "JPEG", 4);
    ASSERT_TRUE(finish(doc.get()));

    const std::size_t height = c.rows.size(), width = c.rows[0].size();
    EXPECT_EQ(r->Breite, SInt64(width)) << c.orientation;
    EXPECT_EQ(r->Hoehe, SInt64(height)) << c.orientation;
    CGContextRef now = getCurrentImageContext(doc.get());
    ASSERT_EQ(CGBitmapContextGetWidth(now), width) << c.orientation;
    ASSERT_EQ(CGBitmapContextGetHeight(now), height) << c.orientation;
    for (std::size_t y = 0; y < height; ++y)
      for (std::size_t x = 0; x < width; ++x)
        EXPECT_EQ(finishingRowOf(now, y)[x * 4 + 1], c.rows[y][x]) << c.orientation << " at " << x << "," << y;
    EXPECT_EQ(r->Orientierung, 1);
    // Orientation 1 names no transformation, so the note and the lossless flag must stay as they
    // were.
    const bool corrected = c.orientation != 1;
    EXPECT_EQ(r->LossLessSaveMoeglich, corrected ? 0 : 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r->Verfahren + 1), r->Verfahren[0]),
              corrected ? "JPEG Rotation corrected (EXIF tag)" : "JPEG");
  }
}

TEST_F(PostLoadFinishingTest, TheWorldFileBesideTheImageIsRead) {
  test::TestFolder folder;
  folder.write("map.tif", "image");
  folder.write("map.tfw", "  0.5\n0.0\n0.0\n-0.5\n");  // four numbers only
  folder.write("map.tiff", "image");

  T_BildRecS record{};
  FSRef tif = folder.ref("map.tif");
  readWorldFileForDocument(&tif, &record);
  EXPECT_EQ(record.worldMapValid, 1);
  // The file lists its numbers in the order A, D, B, E, C, F, so the fourth one, -0.5, belongs to
  // E. Parsing ends there, and C and F keep their preset 1.0.
  EXPECT_EQ(record.worldMapA, 0.5);
  EXPECT_EQ(record.worldMapD, 0.0);
  EXPECT_EQ(record.worldMapB, 0.0);
  EXPECT_EQ(record.worldMapE, -0.5);
  EXPECT_EQ(record.worldMapC, 1.0);
  EXPECT_EQ(record.worldMapF, 1.0);

  T_BildRecS other{};
  // The reader wants a dot four characters from the end of the path; in "map.tiff" that character
  // is a "t", so it returns before opening anything.
  FSRef tiff = folder.ref("map.tiff");  // a four-letter extension reads no world file
  readWorldFileForDocument(&tiff, &other);
  EXPECT_EQ(other.worldMapValid, 0);

  // Through the whole sequence only for interactive opens.
  for (SInt32 mode : {0, 4}) {
    ContextPtr image(ODQCreateXRGBBitmapContext(2, 2));
    auto doc = makeDocument(2, 2, 32, image.get());
    doc->setFileURL(folder.at("map.tif"));
    ASSERT_TRUE(finish(doc.get(), mode));
    EXPECT_EQ(doc->bildPtr()->worldMapValid, mode == 0 ? 1 : 0);
  }
}

TEST_F(PostLoadFinishingTest, UniformAlphaIsRemovedWhenThePreferenceAsks) {
  context->paramPtr()->shouldRemoveUnusedOpacifier = 1;
  for (bool varying : {false, true}) {
    ContextPtr image(ODQCreateXRGBBitmapContext(2, 1));
    auto doc = makeDocument(2, 1, 32, image.get());
    ContextPtr alpha(ODQCreateGrayBitmapContext(2, 1, 8));
    finishingRowOf(alpha.get(), 0)[0] = 255;  // fully transparent
    // With 255 in both pixels the mask is uniform and goes; 128 beside 255 makes it vary, so it
    // must survive.
    finishingRowOf(alpha.get(), 0)[1] = varying ? 128 : 255;
    setCurrentAlphaContext(doc.get(), alpha.get());
    ASSERT_TRUE(finish(doc.get()));
    EXPECT_EQ(getCurrentAlphaContext(doc.get()) != nullptr, varying);
  }
}

TEST_F(PostLoadFinishingTest, MetadataStepsFollowTheReportModeAndTheCommentLength) {
  // The metadata engine's operations, recorded.
  std::vector<std::string> calls;
  MetadataServices services;
  services.exifTextLines = [](const EXIFStructRec*) {
    return std::vector<EXIFTextLine>{{"Make", "Cam"}};  // 44 + 2 + 3 + 1 = 50 bytes
  };
  services.readXMPSidecarFile = [&](const std::string&, T_BildRecS*) { calls.push_back("sidecar"); };
  // Leaving a packet handle in the record is what leads on to the "parse" call. The fork is asked
  // only in an interactive open and only if the sidecar supplied no packet.
  services.readXMPFromResourceFork = [&](const std::string&, T_BildRecS* r) {
    calls.push_back("fork");
    r->XMPHdl = NewHandle(4);
  };
  services.makeXMPObjectFromPacket = [&](T_BildRecS*) {
    calls.push_back("parse");
    return false;
  };
  // The EXIF read stays as read: no tag of it is removed after loading.
  services.removeEXIFTag = [&](EXIFStructRec*, UInt16 tag) {
    calls.push_back("remove " + std::to_string(tag));
    return true;
  };
  installMetadataServices(services);
  context->paramPtr()->EXIFInfoCopiesToComment = 1;
  auto* exif = reinterpret_cast<EXIFStructRec*>(&calls);  // only passed on, never read here

  struct Case {
    SInt32 mode;
    std::size_t commentBytes;
    std::vector<std::string> calls;
    std::size_t commentAfter;
  };
  // Mode 1 reads the sidecar but not the fork, so no packet exists and nothing is parsed. The
  // 50-byte text is merged only into a comment shorter than itself, with one carriage return
  // between them: 20 + 1 + 50 = 71.
  const Case cases[] = {
      {0, 0, {"sidecar", "fork", "parse"}, 50},  // the text becomes the comment
      {1, 20, {"sidecar"}, 20 + 1 + 50},           // a shorter comment gets it appended
      {4, 200, {}, 200},                           // a longer comment stays; no XMP in previews
  };
  for (const Case& c : cases) {
    calls.clear();
    ContextPtr image(ODQCreateXRGBBitmapContext(2, 2));
    auto doc = makeDocument(2, 2, 32, image.get());
    T_BildRecS* r = doc->bildPtr();
    r->EXIFDataPtr = exif;
    if (c.commentBytes) r->KommentarPtr = allocateSizedBlock(c.commentBytes);
    ASSERT_TRUE(finish(doc.get(), c.mode));
    EXPECT_EQ(calls, c.calls) << c.mode;
    EXPECT_EQ(getSizedBlockSize(r->KommentarPtr), c.commentAfter) << c.mode;
    // The pointer leads to the local call list, not to an EXIF allocation, so it is taken out
    // before the document is destroyed.
    r->EXIFDataPtr = nullptr;
  }
  // The installed lambdas refer to locals of this test and must not remain in use after it
  // returns.
  installMetadataServices({});
}

TEST_F(PostLoadFinishingTest, ACMYKProfileNeverDescribesRGBPixels) {
  const std::string cmyk = ColorSyncGenericCMYKProfilePath();
  OD_REQUIRE_INSTALLED(!cmyk.empty(), "a CMYK profile (libgs-common)");
  // Mode 2 assigns the default RGB profile only to a picture without a valid one. The CMYK check
  // comes after that step, so the rejected profile is not replaced and ProfileValid ends at 0.
  // With no valid profile left, the merge is skipped and the name stays "-".
  context->paramPtr()->defaultProfileMode = 2;
  ContextPtr image(ODQCreateXRGBBitmapContext(2, 2));
  auto doc = makeDocument(2, 2, 32, image.get());
  doc->setProfileURL(cmyk);
  doc->bildPtr()->ProfileValid = 1;
  ASSERT_TRUE(finish(doc.get()));
  EXPECT_EQ(doc->bildPtr()->ProfileValid, 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(doc->bildPtr()->usedProfileStr + 1),
                        doc->bildPtr()->usedProfileStr[0]),
            "-");
}

TEST_F(PostLoadFinishingTest, TheProfileIsOfferedOncePerDocument) {
  test::AlertRecorder recorder;
  context->showNotifications = true;
  // Mode 1 is the setting that asks the user. The new document also has 32 bits and no valid
  // profile, which the offer requires as well.
  context->paramPtr()->defaultProfileMode = 1;
  ContextPtr image(ODQCreateXRGBBitmapContext(2, 2));
  auto doc = makeDocument(2, 2, 32, image.get());
  showPostOpenNotices(context.get(), doc.get());
  // The first call set ProfilDialogWarDa, so this one adds no request.
  showPostOpenNotices(context.get(), doc.get());
  EXPECT_EQ(recorder.dialogs.size(), 1u);
  EXPECT_EQ(doc->bildPtr()->ProfilDialogWarDa, 1);

  context->scriptActive = true;  // nothing while a script runs
  auto other = makeDocument(2, 2, 32, image.get());
  showPostOpenNotices(context.get(), other.get());
  EXPECT_EQ(recorder.dialogs.size(), 1u);
  // The script check returns before the flag is touched, so the offer is not used up for this
  // document.
  EXPECT_EQ(other->bildPtr()->ProfilDialogWarDa, 0);
}

}  // namespace
}  // namespace od
