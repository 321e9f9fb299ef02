/*
 * Runs batch functions one at a time on small synthetic images and checks what each run leaves in
 * the pixels, the image record and the caller's in/out values. A case builds a document, fn makes
 * an action from a code and its keys, and apply hands both to applyBatchAction with whatever flags
 * the case needs. Position documents let a test read back which source column and row a pixel came
 * from, which proves cuts and moves exactly. The context outlives the documents: its parameters,
 * messages and user defaults carry over between calls, so tests preset, clear or restore them. The
 * folder, background path and caption helpers are called directly.
 */
#include "Backend/Shared/Batch/BatchActionExecutor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <tuple>
#include <utility>
#include <vector>

#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/Open/BuiltInReaders.h"
#include "Backend/Formats/Open/OpenDispatch.h"
#include "Backend/Shared/Batch/ActionRecords.h"
#include "Backend/Shared/Entries/ToneEntries.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/StringConversions.h"
#include "tests/BatchExecutorTestSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using test::BatchExecutorTest;
using test::fn;
using test::writeFileBytes;

TEST_F(BatchExecutorTest, CodesWithoutAnEffectLeaveTheImageAndClearTheLosslessFlag) {
  for (SInt16 code : {11, 21, 26, 27, 28, 29, 30, 56, 85, 107, 500}) {
    testsupport::Doc d = positionDocument(6, 4);
    // The flag starts at 1 so that the 0 checked below can only come from the call. Even a
    // function that alters no pixel gives up the lossless save, while Geaendert stays 0 and the
    // image does not count as changed.
    d.rec()->LossLessSaveMoeglich = 1;
    const std::vector<UInt8> before = imageBytes(d);
    EXPECT_TRUE(apply(d, *fn(code, {}))) << code;
    EXPECT_EQ(imageBytes(d), before) << code;
    EXPECT_EQ(d.rec()->LossLessSaveMoeglich, 0) << code;
    EXPECT_EQ(d.rec()->Geaendert, 0) << code;
  }
}

TEST_F(BatchExecutorTest, GeometryFunctionsGiveTheSizesAndCutsOfTheirRules) {
  // Surplus is halved with integer division. For the square cut, 103 x 100 has 3 columns too many;
  // 3 / 2 = 1 goes from either side, leaving 101 columns that begin at source column 1. With 101 x
  // 100 the half is 0, so nothing is cut and the picture stays one column off square.
  struct Case {
    const char* what;
    SInt64 width, height;
    SInt16 code;
    test::Keys keys;
    SInt64 newWidth, newHeight;
    // Zero or more is compared with the pixel now at the top left. A negative value skips that
    // comparison, whether it is -1 or the -2 that records two added columns or rows, so those
    // cases prove the size alone.
    SInt64 firstColumn, firstRow;  // the source column and row now at the top left
  } cases[] = {
      {"crop centred", 1001, 400, 20, {{"width", 640}, {"height", 400}}, 640, 400, 180, 0},
      {"crop region", 50, 40, 31, {{"left", 5}, {"right", 25}, {"top", 10}, {"bottom", 30}}, 20, 20, 5, 10},
      {"make square cuts", 103, 100, 58, {{"cropKind", 0}}, 101, 100, 1, 0},
      {"make square, difference 1", 101, 100, 58, {{"cropKind", 0}}, 101, 100, 0, 0},
      {"make square extends", 100, 96, 58, {{"cropKind", 1}}, 100, 100, 0, -2},
      {"HD fill", 1000, 1000, 95, {{"behaviour", 0}}, 1920, 1080, -1, -1},
      {"HD already", 1920, 1080, 95, {{"behaviour", 0}}, 1920, 1080, 0, 0},
      {"ratio 4:3", 1000, 1000, 97, {{"xRatio", 4}, {"yRatio", 3}}, 1000, 750, 0, 125},
      {"ratio 0:3 is 1:3", 300, 300, 97, {{"xRatio", 0}, {"yRatio", 3}}, 100, 300, 100, 0},
      {"long edge", 400, 300, 90, {{"units", 0}, {"longEdge", 100.0}, {"algorithm", 3}}, 100, 75, -1, -1},
      {"max size fits", 640, 480, 10, {{"maxWidth", 800}, {"maxHeight", 600}}, 640, 480, 0, 0},
      {"max size turned",
       120,
       160,
       10,
       {{"maxWidth", 80}, {"maxHeight", 60}, {"invertFlag", 1}, {"proportionalFlag", 1}},
       60,
       80,
       -1,
       -1},
      {"bring to size", 10, 10, 19, {{"width", 14}, {"height", 12}, {"xPosition", 1}, {"yPosition", 0}}, 14, 12, -2,
       -2},
  };
  // Two traces through the table: ratio 4:3 on 1000 x 1000 keeps the width and needs 1000 x 3 / 4
  // = 750 rows, so 250 go and the first one left is 125. A ratio side of 0 counts as 1, so 0:3 on
  // 300 x 300 leaves 100 columns starting at 100.
  for (const Case& c : cases) {
    testsupport::Doc d = positionDocument(c.width, c.height);
    EXPECT_TRUE(apply(d, *fn(c.code, c.keys))) << c.what;
    EXPECT_EQ(d.rec()->Breite, c.newWidth) << c.what;
    EXPECT_EQ(d.rec()->Hoehe, c.newHeight) << c.what;
    // The guard keeps the negative markers of the table from being compared with a real column
    // number.
    if (c.firstColumn >= 0) {
      EXPECT_EQ(sourceColumnAt(d, 0, 0), c.firstColumn) << c.what;
    }
    if (c.firstRow >= 0) {
      EXPECT_EQ(sourceRowAt(d, 0, 0), c.firstRow) << c.what;
    }
  }
  // The crop of 1001 columns to 640 cuts 180 on the left and 181 on the right.
  testsupport::Doc d = positionDocument(1001, 4);
  apply(d, *fn(20, {{"width", 640}, {"height", 4}}));
  // The last column left is 180 + 639 = 819, which equals 1001 - 181 - 1. Checking the right end
  // as well as the left shows that the columns between were not scaled.
  EXPECT_EQ(sourceColumnAt(d, 639, 0), 1001 - 181 - 1);
}

TEST_F(BatchExecutorTest, ResolutionKeepsPixelsWhenResamplingWouldPass16000) {
  // Going from 300 to 600 dpi doubles both sides, to 20000 x 16000, and the width passes the
  // limit. The function still answers true and stores the new resolution; it gives up only the
  // resampling and notes that in the log.
  testsupport::Doc big = recordOnlyDocument(10000, 8000, 300);
  EXPECT_TRUE(apply(big, *fn(2, {{"horizontalResolution", 600.0}, {"verticalResolution", 600.0},
                                 {"convertPicture", 1}})));
  EXPECT_EQ(big.rec()->Breite, 10000);
  EXPECT_EQ(big.rec()->Xdpi, 600);
  EXPECT_EQ(big.rec()->Ydpi, 600);
  EXPECT_TRUE(logged("more than 16000x16000 pixel"));

  // The same function within the limit: 150 / 300 halves the picture, 1000 x 800 to 500 x 400, and
  // the record then carries the new resolution.
  testsupport::Doc small = positionDocument(1000, 800);
  small.rec()->Xdpi = small.rec()->Ydpi = 300;
  EXPECT_TRUE(apply(small, *fn(2, {{"horizontalResolution", 150.0}, {"verticalResolution", 150.0},
                                   {"convertPicture", 1}})));
  EXPECT_EQ(small.rec()->Breite, 500);
  EXPECT_EQ(small.rec()->Hoehe, 400);
  EXPECT_EQ(small.rec()->Xdpi, 150);

  // The virtual long edge changes only the resolution: 4000 pixels on 10 inches.
  testsupport::Doc wide = recordOnlyDocument(4000, 3000, 72);
  EXPECT_TRUE(apply(wide, *fn(100, {{"units", 1}, {"longEdge", 10.0}})));
  EXPECT_EQ(wide.rec()->Breite, 4000);
  // 4000 pixels / 10 inches = 400 dpi. The vertical resolution takes the same value, although 3000
  // rows then cover only 7.5 inches.
  EXPECT_EQ(wide.rec()->Xdpi, 400);
  EXPECT_EQ(wide.rec()->Ydpi, 400);
}

// Action 52 takes the extension the save preferences hold for the format (PNG 26,
// JPEG 11, TIFF 3): the program's own lookup, not one the test installs.
TEST_F(BatchExecutorTest, NameFunctionsChangeTheTargetName) {
  // What counts as an extension depends on more than the last dot. A six-letter ending such as
  // abcdef is kept and the new extension added after it. Both ab.cd and a.bc end in two letters,
  // yet the first becomes ab.tif and the second a.bc.tif, so the length of the part before the dot
  // matters too.
  struct Case {
    const char* name;
    SInt16 code;
    test::Keys keys;
    // For a later frame, functions 49 and 104 leave the name as it is, so a text goes in once and
    // not again with the next frame. For a first frame, 104 replaces every match, the extension
    // included, and minds upper and lower case: jpg to x turns jpg_1.jpg into x_1.x.
    bool laterFrame;
    const char* expected;
  } cases[] = {
      {"photo.jpeg", 52, {{"format", 26}}, false, "photo.png"},
      {"archive.tar.gz", 52, {{"format", 26}}, false, "archive.tar.png"},
      {"README", 52, {{"format", 26}}, false, "README.png"},
      {"photo.png", 52, {{"format", 11}}, false, "photo.jpg"},
      {"photo.jpeg", 52, {{"format", 3}}, false, "photo.tif"},
      {"photo.jpg", 49, {{"text", "_web"}, {"position", 0}}, false, "photo_web.jpg"},
      {"photo.jpg", 49, {{"text", "_web"}, {"position", 1}}, false, "_webphoto.jpg"},
      {"notes", 49, {{"text", "_web"}, {"position", 0}}, false, "notes_web."},
      {"photo.jpg", 49, {{"text", "_web"}, {"position", 0}}, true, "photo.jpg"},
      {"a-b-c.jpg", 104, {{"replace", "-"}, {"with", ""}}, false, "abc.jpg"},
      {"a-b-c.jpg", 104, {{"replace", "-"}, {"with", "+"}}, true, "a-b-c.jpg"},
      {"scan.abcdef", 52, {{"format", 3}}, false, "scan.abcdef.tif"},
      {"a.bc", 52, {{"format", 3}}, false, "a.bc.tif"},
      {"abc.", 52, {{"format", 3}}, false, "abc.tif"},
      {"ab.cd", 52, {{"format", 3}}, false, "ab.tif"},
      {"jpg_1.jpg", 104, {{"replace", "jpg"}, {"with", "x"}}, false, "x_1.x"},
      {"jpg_1.jpg", 104, {{"replace", "JPG"}, {"with", "x"}}, false, "jpg_1.jpg"},
      // Texts from a batch file never reach outside the destination folder.
      {"photo.jpg", 49, {{"text", "/../../x"}, {"position", 1}}, false, "_.._.._xphoto.jpg"},
      {"photo.jpg", 49, {{"text", ".."}, {"position", 1}}, false, "_photo.jpg"},
      {"photo.jpg", 104, {{"replace", "photo"}, {"with", "../../etc/passwd"}}, false, "__.._etc_passwd.jpg"},
      {"photo.jpg", 104, {{"replace", "photo.jpg"}, {"with", "."}}, false, "_"},
  };
  // Cleaning runs on the finished name, not on the inserted text: a slash becomes an underscore
  // and dots at the start shrink to a single one. So "../../etc/passwd" in place of photo gives
  // "__.._etc_passwd.jpg", where the inner dots stay because no slash is left beside them.
  for (const Case& c : cases) {
    testsupport::Doc d = positionDocument(4, 4);
    std::string name = c.name;
    // Both values start at something function 52 does not leave behind, 1 and -1, so the checks
    // below see a real write.
    UInt8 useOriginal = 1;
    SInt16 format = -1;
    EXPECT_TRUE(apply(d, *fn(c.code, c.keys), &name, nullptr, c.laterFrame, &useOriginal, &format)) << c.name;
    EXPECT_EQ(name, c.expected) << c.name << " " << c.code;
    // Choosing a format also clears the use of the original format; otherwise the new extension
    // and the format written could disagree. The comparison reads the first key, so a case for 52
    // must list its format first.
    if (c.code == 52) {
      EXPECT_EQ(useOriginal, 0);
      EXPECT_EQ(format, *c.keys.front().second.asInteger());
    }
  }
}

TEST_F(BatchExecutorTest, ConditionsAndExportSwitches) {
  // The file size test counts whole KiB: 102,399 bytes are 99 KiB, 102,400 are 100.
  for (auto [bytes, expected] : {std::pair<std::size_t, UInt8>{102399, 0}, {102400, 1}}) {
    const std::string path = scratch.file("size.bin");
    writeFileBytes(path, std::vector<UInt8>(bytes, 1));
    FSRef source{};
    ASSERT_EQ(FSRefFromPOSIXPath(path, &source), noErr);
    testsupport::Doc d = positionDocument(4, 4);
    // The condition starts at 1, as the caller must set it before each call, because the function
    // reports a failed test by leaving 0.
    UInt8 condition = 1;
    apply(d, *fn(18, {{"sizeActive", 1}, {"comparingSizeType", 0}, {"size", 100}}), nullptr, nullptr, false,
          nullptr, nullptr, &condition, &source);
    // With comparing type 0 and a size of 100, the test is met at exactly 100 KiB. The one byte
    // missing from 102,400 drops the count to 99 and fails it, so the count is rounded down, not
    // to the nearest.
    EXPECT_EQ(condition, expected) << bytes;
  }
  // All cases run on an 8 x 6 picture: width 8 lies within 5 to 10 and outside 11 to 20, and being
  // wider than high makes it landscape. In the last case the width test has already failed, and
  // the orientation test after it must not turn the result back to 1.
  struct Case {
    const char* what;
    test::Keys keys;
    UInt8 expected;
  } conditions[] = {
      {"width in range", {{"widthActive", 1}, {"widthMin", 5}, {"widthMax", 10}}, 1},
      {"width out of range", {{"widthActive", 1}, {"widthMin", 11}, {"widthMax", 20}}, 0},
      {"landscape", {{"formatActive", 1}, {"format", 0}}, 1},
      {"portrait", {{"formatActive", 1}, {"format", 1}}, 0},
      {"first failing test decides", {{"widthActive", 1}, {"widthMin", 20}, {"widthMax", 30}, {"formatActive", 1}}, 0},
  };
  for (const Case& c : conditions) {
    testsupport::Doc d = positionDocument(8, 6);
    UInt8 condition = 1;
    apply(d, *fn(18, c.keys), nullptr, nullptr, false, nullptr, nullptr, &condition);
    EXPECT_EQ(condition, c.expected) << c.what;
  }

  // An empty text is never in the name: 50 keeps the image, 83 drops it.
  struct NameCase {
    SInt16 code;
    const char* text;
    UInt8 exported;
  } names[] = {{50, "", 1}, {83, "", 0}, {50, "HOLIDAY", 0}, {83, "holiday", 1}, {50, "winter", 1}};
  for (const NameCase& c : names) {
    testsupport::Doc d = positionDocument(4, 4);
    d.data->setFileURL("/pictures/Holiday-01.jpg");
    // The flag starts at 1 because the function only withdraws an image from export; an image that
    // passes keeps the value the caller gave.
    UInt8 exportImage = 1;
    apply(d, *fn(c.code, {{"text", c.text}}), nullptr, &exportImage);
    EXPECT_EQ(exportImage, c.exported) << c.code << " " << c.text;
  }
  // Ignore even pages: pages 2 and 4 of four, never a single page.
  for (auto [page, pages, exported] : {std::tuple<int, int, int>{0, 4, 1}, {1, 4, 0}, {2, 4, 1}, {3, 4, 0}, {0, 1, 1}}) {
    testsupport::Doc d = positionDocument(4, 4);
    // AktSeite counts from 0, so the even pages are those with an odd index: 1 and 3 are pages 2
    // and 4.
    d.rec()->AktSeite = page;
    d.rec()->Seiten = pages;
    UInt8 exportImage = 1;
    apply(d, *fn(54, {}), nullptr, &exportImage);
    EXPECT_EQ(exportImage, exported) << page << "/" << pages;
  }
}

TEST_F(BatchExecutorTest, FilterMatrixAppliesExactlyTheStoredMatrix) {
  // The stored matrix is filled with ones beforehand, so finding the sharpening values afterwards
  // proves that the function replaced it and did not merely run with what was there.
  const SInt32 before[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  setParamUserDefinedFilterMatrix(context->paramPtr(), before);
  testsupport::Doc d = solidDocument(5, 5, 100);
  setPixel(d, 2, 2, 120);
  const SInt32 sharpen[9] = {0, -1, 0, -1, 5, -1, 0, -1, 0};
  EXPECT_TRUE(apply(d, *fn(14, {{"value00", 0}, {"value01", -1}, {"value02", 0}, {"value10", -1}, {"value11", 5},
                                {"value12", -1}, {"value20", 0}, {"value21", -1}, {"value22", 0}})));
  EXPECT_EQ(std::vector<SInt32>(getParamUserDefinedFilterMatrix(context->paramPtr()),
                                getParamUserDefinedFilterMatrix(context->paramPtr()) + 9),
            std::vector<SInt32>(sharpen, sharpen + 9));
  // The bright centre gives 600 - 400 = 200 and its left neighbour 500 - 120 - 300 = 80. Both lie
  // within 0 to 255, so clamping cannot hide a wrong sum. The weights add up to 1, which is why
  // the flat corner stays at 100.
  EXPECT_EQ(redAt(d, 2, 2), 5 * 120 - 4 * 100);
  EXPECT_EQ(redAt(d, 1, 2), 5 * 100 - 120 - 3 * 100);
  EXPECT_EQ(redAt(d, 0, 0), 100);
  EXPECT_EQ(d.rec()->Geaendert, 1);
}

// The alpha context holds inverted alpha: 255 (65535) fully transparent.
TEST_F(BatchExecutorTest, AlphaFunctionsStoreTheInvertedAlphaOfTheirRules) {
  // Returns the alpha rows joined without their padding, so that a whole plane can be compared
  // with a plain vector. An image without alpha gives an empty vector.
  auto alphaBytes = [](const testsupport::Doc& d) {
    std::vector<UInt8> out;
    CGContextRef a = getCurrentAlphaContext(d.get());
    if (!a) return out;
    const auto* b = static_cast<const UInt8*>(CGBitmapContextGetData(a));
    const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(a);
    // Width times bits per pixel covers both depths: 4 pixels are 4 bytes at 8 bits and 8 bytes at
    // 16. Row bytes may be larger, and the bytes beyond the pixels are not part of the image.
    const std::size_t used = CGBitmapContextGetWidth(a) * CGBitmapContextGetBitsPerPixel(a) / 8;
    for (std::size_t y = 0; y < CGBitmapContextGetHeight(a); ++y) out.insert(out.end(), b + y * rowBytes, b + y * rowBytes + used);
    return out;
  };
  testsupport::Doc eight = positionDocument(4, 3);
  ASSERT_TRUE(apply(eight, *fn(61, {{"alpha", 128}})));
  // The function's key is an ordinary alpha, the store an inverted one: 255 - 128 = 127, for each
  // of the 4 x 3 pixels.
  EXPECT_EQ(alphaBytes(eight), std::vector<UInt8>(12, 127));
  // 65535 - 128 x 257 = 32639 = 0x7F7F, the same in either byte order.
  testsupport::Doc deep = newDocument(testsupport::ContextPtr(ODQCreateBitmapContextForColorModel(4, 3, 64, kODQModelRGB, false)));
  ASSERT_TRUE(apply(deep, *fn(61, {{"alpha", 128}})));
  // The depth is checked before the bytes, because the alpha must have the depth of the picture's
  // components: 16 bits for a 64-bit picture.
  ASSERT_EQ(CGBitmapContextGetBitsPerPixel(getCurrentAlphaContext(deep.get())), 16u);
  EXPECT_EQ(alphaBytes(deep), std::vector<UInt8>(24, 0x7F));

  // White pixels (every component at its maximum) opaque, the others transparent, or
  // the other way round.
  for (SInt64 conversion : {0, 1}) {
    testsupport::Doc d = solidDocument(3, 1, 255);
    // 254 is one step below the maximum, so the middle pixel shows that nearly white does not
    // count as white.
    setPixel(d, 1, 0, 254);
    ASSERT_TRUE(apply(d, *fn(62, {{"conversion", conversion}})));
    const UInt8 white = conversion == 0 ? 0 : 255, other = 255 - white;
    EXPECT_EQ(alphaBytes(d), (std::vector<UInt8>{white, other, white})) << conversion;
    // Inverting twice gives the alpha back.
    ASSERT_TRUE(apply(d, *fn(57, {})));
    EXPECT_EQ(alphaBytes(d), (std::vector<UInt8>{other, white, other})) << conversion;
    ASSERT_TRUE(apply(d, *fn(57, {})));
    EXPECT_EQ(alphaBytes(d), (std::vector<UInt8>{white, other, white})) << conversion;
  }

  // Unpremultiplying makes fully transparent pixels white; premultiplying multiplies.
  testsupport::Doc d = solidDocument(2, 1, 100);
  // Alpha 0 is stored as 255, fully transparent. The grey of 100 then has no weight left to divide
  // by, and function 92 writes white instead.
  ASSERT_TRUE(apply(d, *fn(61, {{"alpha", 0}})));
  ASSERT_TRUE(apply(d, *fn(92, {})));
  EXPECT_EQ(redAt(d, 0, 0), 255);
  testsupport::Doc half = solidDocument(2, 1, 200);
  ASSERT_TRUE(apply(half, *fn(61, {{"alpha", 128}})));
  // The transparent colour is switched on first to show that premultiplying ends it as well. In
  // numbers, 200 x 128 / 255 is 100 after truncation.
  half.rec()->TransparentAktiv = 1;
  ASSERT_TRUE(apply(half, *fn(91, {})));
  EXPECT_EQ(redAt(half, 0, 0), 200 * 128 / 255);
  EXPECT_EQ(half.rec()->TransparentAktiv, 0);
  // The transparent colour of an image that has alpha is only switched off.
  half.rec()->TransparentAktiv = 1;
  const std::vector<UInt8> kept = alphaBytes(half);
  ASSERT_TRUE(apply(half, *fn(87, {})));
  EXPECT_EQ(half.rec()->TransparentAktiv, 0);
  EXPECT_EQ(alphaBytes(half), kept);
  // Removing the alpha leaves none.
  ASSERT_TRUE(apply(half, *fn(39, {})));
  EXPECT_EQ(getCurrentAlphaContext(half.get()), nullptr);

  // Flattening a new (white) deep picture at alpha 128 onto red: red stays 65535, green
  // and blue become 65535 x 32896 / 65535, and no alpha is left.
  ASSERT_TRUE(apply(deep, *fn(34, {{"color", PropertyValue(PropertyValue::Data{0xFF, 0xFF, 0, 0, 0, 0})}})));
  EXPECT_EQ(getCurrentAlphaContext(deep.get()), nullptr);
  CGContextRef flat = getCurrentImageContext(deep.get());
  const auto* words = static_cast<const UInt8*>(CGBitmapContextGetData(flat));
  // Bytes are joined into words according to the context's own byte order flag, so the expected
  // values hold whichever order the platform uses. At this depth red is word 0, whereas the 8-bit
  // pictures in these tests hold red in byte 1.
  const bool little = (CGBitmapContextGetBitmapInfo(flat) & kCGBitmapByteOrderMask) == kCGBitmapByteOrder16Little;
  auto word = [&](int i) { return little ? words[2 * i] | words[2 * i + 1] << 8 : words[2 * i] << 8 | words[2 * i + 1]; };
  EXPECT_EQ(word(0), 65535);
  EXPECT_EQ(word(1), 32896);
  EXPECT_EQ(word(2), 32896);
}

// The writers key out a colour picture's transparent colour: the index chosen must bring
// its palette colour along, and a stored index beyond the palette is held to it.
// Transparent margins on an opaque picture: it gains alpha, the margins transparent
// (inverted alpha 255) and its own pixels opaque (0); without the switch no alpha.
TEST_F(BatchExecutorTest, TransparentMarginsGiveAnOpaquePictureAlpha) {
  for (SInt64 transparency : {1, 0}) {
    testsupport::Doc d = solidDocument(4, 2, 200);
    ASSERT_EQ(getCurrentAlphaContext(d.get()), nullptr);
    ASSERT_TRUE(apply(d, *fn(0, {{"top", 1}, {"bottom", 0}, {"left", 2}, {"right", 0}, {"transparency", transparency}})));
    CGContextRef a = getCurrentAlphaContext(d.get());
    ASSERT_EQ(a != nullptr, transparency != 0) << transparency;
    if (!a) continue;
    // The margins enlarge the 4 x 2 picture to 4 + 2 + 0 = 6 columns and 2 + 1 + 0 = 3 rows, and
    // the alpha must grow along with it.
    ASSERT_EQ(CGBitmapContextGetWidth(a), 6u);
    ASSERT_EQ(CGBitmapContextGetHeight(a), 3u);
    const auto* b = static_cast<const UInt8*>(CGBitmapContextGetData(a));
    const std::size_t row = CGBitmapContextGetBytesPerRow(a);
    std::string seen;
    for (std::size_t y = 0; y < 3; ++y) {
      // T is fully transparent and O fully opaque. Any value between becomes a question mark, so a
      // softened edge of the margin would fail the comparison too.
      for (std::size_t x = 0; x < 6; ++x) seen += b[y * row + x] == 255 ? 'T' : b[y * row + x] == 0 ? 'O' : '?';
      seen += '|';
    }
    EXPECT_EQ(seen, "TTTTTT|TTOOOO|TTOOOO|");
  }
}

TEST_F(BatchExecutorTest, TransparentIndexTakesThePaletteColourOfTheIndex) {
  struct Case {
    // Columns are the picture depth, the index in the batch file, the index expected in the record
    // and whether the function acts at all. 1000 is held to 255 and -3 to 0; a 32-bit picture has
    // no palette, so its record stays untouched.
    SInt64 bits, stored, index;
    bool changed;
  } cases[] = {{8, 7, 7, true}, {8, 1000, 255, true}, {8, -3, 0, true}, {32, 7, 0, false}};
  for (const Case& c : cases) {
    testsupport::Doc d = positionDocument(4, 4);
    d.rec()->BitsProPixel = c.bits;
    // Red rises and blue falls with the index, so each entry has a colour of its own. Index 7 is
    // red 1799 and blue 65528. Index 255 has the same red as the preset key colour, and only its
    // blue, 65280, tells the two apart.
    for (int i = 0; i < kPaletteEntries; ++i) d.rec()->Palette[i] = RGBColor{UInt16(i * 257), 0, UInt16(65535 - i)};
    d.rec()->TransparentRGB = RGBColor{65535, 65535, 65535};
    ASSERT_TRUE(apply(d, *fn(16, {{"useTransparentIndex", 1}, {"index", c.stored}}))) << c.stored;
    EXPECT_EQ(d.rec()->TransparentAktiv != 0, c.changed) << c.stored;
    EXPECT_EQ(d.rec()->TransparentIndex, c.index) << c.stored;
    const RGBColor key = c.changed ? d.rec()->Palette[c.index] : RGBColor{65535, 65535, 65535};
    EXPECT_EQ(d.rec()->TransparentRGB.red, key.red) << c.stored;
    EXPECT_EQ(d.rec()->TransparentRGB.blue, key.blue) << c.stored;
  }
}

TEST_F(BatchExecutorTest, AFormatOutsideTheTableStopsTheImageAndSaysSo) {
  for (SInt64 format : {0, 93, 999, -1}) {
    testsupport::Doc d = positionDocument(4, 4);
    std::string name = "photo.jpg";
    // A valid format is preset so that a refused one can be seen to change nothing: the name and
    // the target format must both come back as they went in.
    SInt16 target = 11;
    // The context serves every pass of the loop, so its texts are emptied first; otherwise the
    // message of an earlier format could satisfy the check.
    context->messageStr.clear();
    context->scriptResultStr.clear();
    EXPECT_FALSE(apply(d, *fn(52, {{"format", format}}), &name, nullptr, false, nullptr, &target)) << format;
    EXPECT_EQ(name, "photo.jpg") << format;
    EXPECT_EQ(target, 11) << format;
    EXPECT_TRUE(reported("names no save format")) << format;
  }
}

TEST_F(BatchExecutorTest, FiltersTakeThePictureDepthsOfTheirRules) {
  // Builds an 8-bit picture whose bytes step by 7 and wrap past 255. The fill runs over whole
  // rows, padding included, so its size comes from the row bytes and not from the width.
  auto indexed = [&] {
    testsupport::Doc d = newDocument(testsupport::ContextPtr(ODQCreateBitmapContextForColorModel(8, 6, 8, kODQModelGray, false)));
    auto* bytes = static_cast<UInt8*>(CGBitmapContextGetData(getCurrentImageContext(d.get())));
    for (std::size_t i = 0; i < CGBitmapContextGetBytesPerRow(getCurrentImageContext(d.get())) * 6; ++i) bytes[i] = UInt8(i * 7);
    return d;
  };
  // Noise is added to components, never to palette indices.
  testsupport::Doc palette = indexed();
  const std::vector<UInt8> before = imageBytes(palette);
  // Passing over the palette picture is not a failure: the function answers true, and the batch
  // goes on with the picture as it was.
  EXPECT_TRUE(apply(palette, *fn(106, {{"amount", 50.0}})));
  EXPECT_EQ(imageBytes(palette), before);
  testsupport::Doc colour = positionDocument(8, 6);
  const std::vector<UInt8> colourBefore = imageBytes(colour);
  EXPECT_TRUE(apply(colour, *fn(106, {{"amount", 50.0}})));
  EXPECT_NE(imageBytes(colour), colourBefore);
  // The unsharp mask widens an indexed picture to 32 bits first.
  testsupport::Doc widened = indexed();
  EXPECT_TRUE(apply(widened, *fn(37, {{"radius", 1.0}, {"amount", 50.0}, {"threshold", 0.0}})));
  // The depth is held twice, in the bitmap context and in the record. The function must change
  // both, or later steps would read the pixels at the wrong size.
  EXPECT_EQ(CGBitmapContextGetBitsPerPixel(getCurrentImageContext(widened.get())), 32u);
  EXPECT_EQ(widened.rec()->BitsProPixel, 32);
  // The 1080p swap holds for the rest of the run.
  ODUserDefaultsStore* defaults = context->stdUserDefaults();
  ASSERT_TRUE(defaults);
  // The switch is a user default and not part of the document, so it starts from a known false
  // here and is put back by hand below; left on, it would reach whatever uses these defaults next.
  defaults->setBool(false, "ODSwapFramesDuringConversion");
  EXPECT_TRUE(apply(colour, *fn(78, {})));
  EXPECT_TRUE(defaults->boolForKey("ODSwapFramesDuringConversion"));
  defaults->setBool(false, "ODSwapFramesDuringConversion");
}

TEST_F(BatchExecutorTest, VideoFieldsCopyOrSwapTheRowsOfEachPair) {
  struct Case {
    SInt64 kind;
    std::vector<SInt64> rows;  // the source row now at each row
  };
  // Rows are taken in pairs counted from 0. Kind 0 copies the upper row of a pair onto the lower,
  // kind 1 the lower onto the upper, and kind 2 exchanges them; kind 7 moves rows just as 2 does.
  for (const Case& c : {Case{0, {0, 0, 2, 2, 4, 4}}, Case{1, {1, 1, 3, 3, 5, 5}}, Case{2, {1, 0, 3, 2, 5, 4}},
                        Case{7, {1, 0, 3, 2, 5, 4}}}) {
    testsupport::Doc d = positionDocument(3, 6);
    ASSERT_TRUE(apply(d, *fn(13, {{"videoKind", c.kind}})));
    std::vector<SInt64> rows;
    for (SInt64 y = 0; y < 6; ++y) rows.push_back(sourceRowAt(d, 2, y));
    EXPECT_EQ(rows, c.rows) << c.kind;
  }
}

TEST_F(BatchExecutorTest, DitherCellsAreHeldToTheMatricesAndTheEnlargedPictureToTheBudget) {
  struct Case {
    SInt64 matrixSize;
    SInt64 cell;
  };
  // The cell is held between 2 and 8, whatever number the batch file carries. Each source pixel
  // becomes a square of that many pixels, so a cell of 4 turns 10 x 5 into 40 x 20.
  for (const Case& c : {Case{2, 4}, Case{0, 2}, Case{30000, 8}, Case{-5, 2}}) {
    testsupport::Doc d = positionDocument(10, 5);
    EXPECT_TRUE(apply(d, *fn(55, {{"ditherKind", 0}, {"matrixSize", c.matrixSize}}))) << c.matrixSize;
    EXPECT_EQ(d.rec()->Breite, 10 * c.cell) << c.matrixSize;
    EXPECT_EQ(d.rec()->Hoehe, 5 * c.cell) << c.matrixSize;
    EXPECT_EQ(d.rec()->BitsProPixel, 8) << c.matrixSize;
  }
  const SInt64 ceiling = readerMemoryCeiling();
  // The ceiling is lowered to 1,048,576 bytes. At the largest cell of 8, 200 x 200 pixels would
  // grow to 1600 x 1600, or 2,560,000 bytes at 8 bits, so the function must refuse before it
  // touches the picture.
  setReaderMemoryCeiling(SInt64(1) << 20);
  testsupport::Doc big = positionDocument(200, 200);
  const std::vector<UInt8> before = imageBytes(big);
  context->messageStr.clear();
  context->scriptResultStr.clear();
  const bool applied = apply(big, *fn(55, {{"ditherKind", 0}, {"matrixSize", 6}}));
  // The ceiling is shared by the program, so the old value goes back right after the call and
  // before any check, and the tests that follow get their normal budget.
  setReaderMemoryCeiling(ceiling);
  EXPECT_FALSE(applied);
  EXPECT_TRUE(reported("The image is too large for this dither matrix."));
  EXPECT_EQ(big.rec()->Breite, 200);
  EXPECT_EQ(imageBytes(big), before);
}

TEST_F(BatchExecutorTest, AutomaticCorrectionChangesOnlyAPictureThatNeedsIt) {
  // A dull, dark picture is stretched and marked changed; a full grey ramp needs nothing
  // and stays as it was, unmarked.
  testsupport::Doc dull = solidDocument(8, 6, 0);
  // The greys run only from 60 to 60 + 28 + 5 = 93, which leaves room for stretching at both ends.
  for (SInt64 y = 0; y < 6; ++y)
    for (SInt64 x = 0; x < 8; ++x) setPixel(dull, x, y, UInt8(60 + 4 * x + y));
  const std::vector<UInt8> dullBefore = imageBytes(dull);
  EXPECT_TRUE(apply(dull, *fn(99, {})));
  EXPECT_NE(imageBytes(dull), dullBefore);
  EXPECT_EQ(dull.rec()->Geaendert, 1);
  // A changed picture and a clean log together show that the correction itself ran and was not
  // reported as missing.
  EXPECT_FALSE(reported("not available"));

  testsupport::Doc sound = solidDocument(256, 4, 0);
  for (SInt64 y = 0; y < 4; ++y)
    for (SInt64 x = 0; x < 256; ++x) setPixel(sound, x, y, UInt8(x));
  const std::vector<UInt8> soundBefore = imageBytes(sound);
  EXPECT_TRUE(apply(sound, *fn(99, {})));
  EXPECT_EQ(imageBytes(sound), soundBefore);
  EXPECT_EQ(sound.rec()->Geaendert, 0);
}

TEST_F(BatchExecutorTest, MissingOperationsStopTheImageAndSaySo) {
  // The image-filter function without a filter has nothing to run: it says so and stops.
  testsupport::Doc d = positionDocument(6, 4);
  const std::vector<UInt8> before = imageBytes(d);
  EXPECT_FALSE(apply(d, *fn(86, {})));
  EXPECT_EQ(imageBytes(d), before);
  EXPECT_TRUE(reported("not available"));
}

// Field lines, drop shadow, feathering and colour permutation run their entries, again
// without undo steps of their own.
TEST_F(BatchExecutorTest, FieldShadowFeatherAndPermutationRunWithoutUndoSteps) {
  struct Case {
    SInt16 code;
    test::Keys keys;
  };
  const Case cases[] = {
      {13, {{"videoKind", 0}}},
      {13, {{"videoKind", 2}}},
      {53, {{"width", 4}}},
      {59, {{"pixel", 5}, {"kindOfFeathering", 1}}},
      {93, {{"permutationKind", 1}}},
      {93, {{"permutationKind", 6}, {"angle", 90}}},
  };
  for (const Case& c : cases) {
    testsupport::Doc d = positionDocument(16, 16);
    for (SInt64 y = 0; y < 16; ++y)
      for (SInt64 x = 0; x < 16; ++x) {
        UInt8* px = pixel(d, x, y);
        // Red varies by row, green and blue by column, so each function has something to change:
        // copying or swapping rows shows in red, and exchanging colours shows everywhere the three
        // differ. The values run within 40 to 220 and never wrap.
        px[1] = UInt8(40 + y * 12), px[2] = UInt8(200 - x * 9), px[3] = UInt8(90 + x * 3);
      }
    const std::vector<UInt8> before = imageBytes(d);
    EXPECT_TRUE(apply(d, *fn(c.code, c.keys))) << c.code;
    EXPECT_NE(imageBytes(d), before) << c.code;
    EXPECT_EQ(d.bridge->undo.undoCount(), 0u) << c.code;
    // Only the shadow enlarges the picture: its width of 4 is added to both sides, 16 + 4 = 20.
    if (c.code == 53) {
      EXPECT_EQ(d.rec()->Breite, 20);
      EXPECT_EQ(d.rec()->Hoehe, 20);
    }
  }
}

// The tone functions change the picture through their kernels and record no undo step
// of their own (a batch on an open image is one step as a whole).
TEST_F(BatchExecutorTest, ToneFunctionsChangeThePictureWithoutUndoSteps) {
  struct Case {
    SInt16 code;
    test::Keys keys;
  };
  const Case cases[] = {
      {35, {{"autolevelKind", 0}}},
      {66, {{"red", 160}, {"green", 160}, {"blue", 160}}},
      {67, {}},
      {72, {}},
      {73, {{"shadows", 0.5}, {"highlights", 0.5}}},
      {74, {{"val1", 1.0}, {"val2", 1.0}}},
  };
  for (const Case& c : cases) {
    testsupport::Doc d = positionDocument(16, 16);
    for (SInt64 y = 0; y < 16; ++y)
      for (SInt64 x = 0; x < 16; ++x) setPixel(d, x, y, UInt8(40 + y * 8 + x / 2));
    // The greys run from 40 to 167, so there is space above and below for the tone functions to
    // move them. The pixel at column 0, row 15 is exactly 160, the value the two checks further
    // down rely on.
    const std::vector<UInt8> before = imageBytes(d);
    // The changed mark is cleared after the pixels are set, so the 1 found later was left by the
    // function.
    d.rec()->Geaendert = 0;
    EXPECT_TRUE(apply(d, *fn(c.code, c.keys))) << c.code;
    EXPECT_NE(imageBytes(d), before) << c.code;
    EXPECT_EQ(d.rec()->Geaendert, 1) << c.code;
    EXPECT_EQ(d.bridge->undo.undoCount(), 0u) << c.code;
    if (c.code == 66) {
      EXPECT_EQ(redAt(d, 0, 15), 255) << "the reference grey 160 becomes white";
    }
    if (c.code == 67) {
      std::uint8_t rgb[3];
      // The expected colour comes from the same sepia routine the program offers, so this checks
      // that the function uses it for grey 160 and puts its parts into the right components, not
      // that the tint has fixed numbers.
      sepiaColor(160, rgb);
      EXPECT_EQ(redAt(d, 0, 15), rgb[0]);
      EXPECT_EQ(pixel(d, 0, 15)[3], rgb[2]);
    }
  }
}

// Unskew takes the four corners from the top left, clockwise: an upright rectangle
// marked in the picture becomes the whole picture at the size asked for.
TEST_F(BatchExecutorTest, UnskewCutsTheMarkedCorners) {
  testsupport::Doc d = positionDocument(40, 30);
  EXPECT_TRUE(apply(d, *fn(64, {{"unskewKind", 1}, {"unskewComplete", 0}, {"width", 20}, {"height", 10},
                                {"x1", 10}, {"y1", 5}, {"x2", 30}, {"y2", 5}, {"x3", 30}, {"y3", 15},
                                {"x4", 10}, {"y4", 15}})));
  // The size is asserted, not just expected, because the pixel reads below would fall outside a
  // smaller picture.
  ASSERT_EQ(getImageWidth(d.get()), 20);
  ASSERT_EQ(getImageHeight(d.get()), 10);
  EXPECT_NEAR(double(sourceColumnAt(d, 0, 0)), 10, 1);
  EXPECT_NEAR(double(sourceRowAt(d, 0, 0)), 5, 1);
  // The marked area is 20 x 10, the same as the output, so the scale is 1 and output pixel 19, 9
  // comes from 10 + 19 = 29 and 5 + 9 = 14. One pixel of tolerance allows for interpolation.
  EXPECT_NEAR(double(sourceColumnAt(d, 19, 9)), 29, 1);
  EXPECT_NEAR(double(sourceRowAt(d, 19, 9)), 14, 1);
  EXPECT_EQ(d.bridge->undo.undoCount(), 0u);
}

TEST_F(BatchExecutorTest, CombinePictureStaysInTheSourceFolder) {
  const std::string folder = scratch.file("Trip");
  ASSERT_TRUE(std::filesystem::create_directories(folder));
  writeFileBytes(folder + "/beach.png", {1});
  FSRef source{};
  ASSERT_EQ(FSRefFromPOSIXPath(folder + "/beach.png", &source), noErr);
  struct Case {
    // The "$" takes the folder name Trip, the "#" the full file name with its extension, so "bg-#"
    // becomes bg-beach.png. An empty text is refused, as it would name the folder itself.
    const char* text;
    const char* expected;  // null: refused
  } cases[] = {
      {"background.jpg", "background.jpg"}, {"$.jpg", "Trip.jpg"},  {"bg-#", "bg-beach.png"},
      {"../secret.jpg", nullptr},          {"sub/bg.jpg", nullptr}, {"..", nullptr},
      {"$/../x", nullptr},                 {"", nullptr},
  };
  for (const Case& c : cases) {
    std::string path;
    const bool ok = combineBackgroundPicturePath(&source, c.text, &path);
    EXPECT_EQ(ok, c.expected != nullptr) << c.text;
    if (ok && c.expected) {
      EXPECT_EQ(path, folder + "/" + c.expected) << c.text;
    }
  }
  EXPECT_EQ(getParentFolderName(&source), "Trip");
  // A zeroed reference stands for an image without a source file. There is no folder to look in
  // then, so even a plain file name is refused.
  const FSRef none{};
  std::string path;
  EXPECT_FALSE(combineBackgroundPicturePath(&none, "background.jpg", &path));
}

TEST_F(BatchExecutorTest, CombineBlendsTheImageOverThePictureBesideTheSource) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  const std::string folder = scratch.file("Trip");
  ASSERT_TRUE(std::filesystem::create_directories(folder));
  ASSERT_TRUE(test::runPython(scratch.path(),
                              "import sys\nfrom PIL import Image\n"
                              "Image.new('RGB', (8, 4), (10, 200, 30)).save(sys.argv[1])\n"
                              "Image.new('RGB', (5, 4), (0, 0, 0)).save(sys.argv[2])\n",
                              "'" + folder + "/Trip.png' '" + folder + "/small.png'"));
  // The source holds a single byte and is never a readable picture. Only its place matters, since
  // "$.png" turns into Trip.png in its folder; the image itself comes from the document.
  writeFileBytes(folder + "/beach.jpg", {1});
  FSRef source{};
  ASSERT_EQ(FSRefFromPOSIXPath(folder + "/beach.jpg", &source), noErr);

  // Left half opaque, right half transparent (inverted alpha: 255 transparent).
  auto withHalfAlpha = [&] {
    testsupport::Doc d = solidDocument(8, 4, 100);
    testsupport::ContextPtr alpha(ODQCreateGrayBitmapContext(8, 4, 8));
    auto* a = static_cast<UInt8*>(CGBitmapContextGetData(alpha.get()));
    for (std::size_t y = 0; y < 4; ++y)
      for (std::size_t x = 0; x < 8; ++x) a[y * CGBitmapContextGetBytesPerRow(alpha.get()) + x] = x < 4 ? 0 : 255;
    setCurrentAlphaContext(d.get(), alpha.get());
    return d;
  };
  testsupport::Doc d = withHalfAlpha();
  EXPECT_TRUE(apply(d, *fn(33, {{"text", "$.png"}}), nullptr, nullptr, false, nullptr, nullptr, nullptr, &source));
  // Opaque pixels keep the image's 100, transparent ones show the picture's 10 and 200. The result
  // covers the whole area, so the alpha is dropped.
  EXPECT_EQ(redAt(d, 0, 0), 100);
  EXPECT_EQ(redAt(d, 7, 3), 10);
  EXPECT_EQ(pixel(d, 7, 3)[2], 200);
  EXPECT_EQ(getCurrentAlphaContext(d.get()), nullptr);

  // A picture of another size is refused with message 212; a missing one is passed over.
  for (const char* text : {"small.png", "missing.png", "../Trip/Trip.png"}) {
    testsupport::Doc other = withHalfAlpha();
    const std::vector<UInt8> before = imageBytes(other);
    EXPECT_TRUE(apply(other, *fn(33, {{"text", text}}), nullptr, nullptr, false, nullptr, nullptr, nullptr, &source));
    EXPECT_EQ(imageBytes(other), before) << text;
  }
  EXPECT_TRUE(reported("combine isn't possible"));
}

// A blended picture shows at the function's opacity: 0 leaves the image, 100 covers it.
TEST_F(BatchExecutorTest, InsertedPictureBlendsAtTheFunctionsOpacity) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  const std::string picture = scratch.file("logo.png");
  ASSERT_TRUE(test::runPython(scratch.path(), "import sys\nfrom PIL import Image\n"
                                              "Image.new('RGB', (4, 2), (200, 200, 200)).save(sys.argv[1])\n",
                              "'" + picture + "'"));
  for (SInt64 opacity : {0, 25, 75, 100, 300}) {
    testsupport::Doc d = solidDocument(8, 4, 100);
    ASSERT_TRUE(apply(d, *fn(15, {{"filename", picture}, {"copyType", 1}, {"opacity", opacity}}))) << opacity;
    // An opacity above 100 is held to 100, so 300 must give the same pixel as full cover.
    const int shown = int(std::min<SInt64>(opacity, 100));
    EXPECT_NEAR(redAt(d, 0, 0), 100 + shown, 1) << opacity;  // 100 + 100 x opacity / 100
    EXPECT_EQ(redAt(d, 7, 3), 100) << opacity;                 // outside the picture
  }
}

TEST_F(BatchExecutorTest, CaptionTextTakesEntitiesUnlessTheCatalogueIsUTF8) {
  // The last two bytes are one character in UTF-8 but are read here as two in Latin-1, so they
  // become two entities. The plain letter has none and stays.
  const std::vector<UInt8> text = {'a', 0xC0, '"', 0xA9, '&', 0xC3, 0xA9};
  struct Case {
    const char* charset;
    std::string expected;
  } cases[] = {
      {"iso-8859-1", "a&Agrave;&quot;&copy;&amp;&Atilde;&copy;"},
      {"utf-8", std::string(text.begin(), text.end())},
  };
  for (const Case& c : cases) {
    defaults->setObject(PropertyValue(c.charset), "ODCatalogCharset");
    // The function is told no buffer size, so the caller must leave room for the growth: these 7
    // bytes become 40 with entities. The cursor moves to the end of what was written and gives the
    // length of the result.
    std::vector<UInt8> buffer(256, 0);
    SInt64 cursor = 0;
    writeCaptionTextWithCharset(context, buffer.data(), &cursor, text.data(), SInt64(text.size()));
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + cursor), c.expected) << c.charset;
  }
}

TEST_F(BatchExecutorTest, MergingTheProfileFreesTheEXIFData) {
  testsupport::Doc d = positionDocument(4, 4);
  createEXIFStructIfNeeded(&d.rec()->EXIFDataPtr);
  // The block has to exist before the call, or the null checked at the end would prove nothing.
  ASSERT_NE(d.rec()->EXIFDataPtr, nullptr);
  d.rec()->ProfileValid = 1;
  EXPECT_TRUE(apply(d, *fn(60, {})));
  EXPECT_EQ(d.rec()->ProfileValid, 0);
  // Freed here, not left without an owner (LeakSanitizer reports the old behaviour).
  EXPECT_EQ(d.rec()->EXIFDataPtr, nullptr);
}

TEST_F(BatchExecutorTest, SetCreatorAndCommentGoWhereTheyBelong) {
  testsupport::Doc d = positionDocument(4, 4);
  EXPECT_TRUE(apply(d, *fn(41, {{"creator", "ABCD"}})));
  // The creator goes to the save parameters of the context, not to the document, so it stays set
  // for images saved later with the same context. Kind 2 marks the creator given as text.
  EXPECT_EQ(getParamSaveCreatorKind(context->paramPtr()), 2);
  EXPECT_EQ(getParamSaveCreatorString(context->paramPtr()), "ABCD");
  EXPECT_TRUE(apply(d, *fn(17, {{"text", "caf\u00e9"}})));
  ASSERT_NE(d.rec()->KommentarPtr, nullptr);
  // The comment belongs to the document's record. Its block is 5 bytes, three letters and the two
  // UTF-8 bytes of the last character, with no closing zero, so it is compared by length and not
  // as a C string.
  EXPECT_EQ(getSizedBlockSize(d.rec()->KommentarPtr), 5u);
  EXPECT_EQ(std::memcmp(d.rec()->KommentarPtr, "caf\u00e9", 5), 0);
}

}  // namespace
}  // namespace od
