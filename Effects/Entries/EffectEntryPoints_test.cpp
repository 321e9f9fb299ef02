// The effect entry points: unit conversions, four colours, the FITS histogram, pixel
// counts, the image calculator preview, the JPEG preview against djpeg of the same
// bytes, and the switched-off accelerator.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <set>
#include <string>

#include "Backend/Formats/JPEGFiles/JPEGWriter.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/Preferences/ParameterRecFields.h"
#include "tests/CoreContextSupport.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Effects/EffectTestSupport.h"
#include "Effects/Entries/EffectEntryPoints.h"
#include "Effects/Entries/ODEffectsBridge.h"
#include "Backend/Utils/FITSSamples.h"
#include "Effects/ODAcceleratorOpenCL.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using test::TestContext;

// Percent values lose 100 to become a brightness shift (150 gives 50, 40 gives -60) and are
// divided by 100 to become a contrast or saturation factor (200 gives 2.0, 0 gives 0.0). Hue
// values pass through unscaled, negative ones too.
TEST(EffectEntries, UnitConversions) {
  const ColorAdjustment v = colorAdjustValuesFromPercent(100, 100, 100, 100, 100, 100, 100, 0, 0, 0);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(v.brightness[c], 0);
    EXPECT_EQ(v.contrast[c], 1.0);
    EXPECT_EQ(v.hueShift[c], 0);
  }
  EXPECT_EQ(v.saturation, 1.0);
  const ColorAdjustment w = colorAdjustValuesFromPercent(150, 40, 100, 200, 50, 100, 0, 3, -2, 0);
  EXPECT_EQ(w.brightness[0], 50);
  EXPECT_EQ(w.brightness[1], -60);
  EXPECT_EQ(w.contrast[0], 2.0);
  EXPECT_EQ(w.contrast[1], 0.5);
  EXPECT_EQ(w.saturation, 0.0);
  EXPECT_EQ(w.hueShift[1], -2);

  struct Case {
    double method;
    int kind;
  };
  // The fraction is dropped first, so 0.5 counts as 0 and 2.9 as 2. Then the low byte decides: -1
  // ends in 0xFF and selects 200, while 256 ends in 0x00 and selects 201. Not-a-number and 1e300
  // fit no integer, and both have to come out as 201.
  const Case cases[] = {{0.0, 201}, {0.5, 201}, {1.0, 200}, {2.9, 200}, {-1.0, 200}, {256.0, 201},
                        {std::numeric_limits<double>::quiet_NaN(), 201}, {1e300, 201}};
  for (const Case& c : cases) EXPECT_EQ(sharpenEdgesKind(c.method), c.kind) << c.method;
}

// Six grey pixels sit on both sides of each threshold, so a shifted comparison shows at once. The
// same table runs through the 8-bit and the 16-bit kernel.
TEST(EffectEntries, FourColourBands) {
  const int thresholds[10] = {60, 120, 0, 0, 0, 0, 0, 0, 0, 0};
  EffectColor colors[10];
  colors[0] = {1.0, 0.0, 0.0};
  colors[1] = {0.0, 1.0, 0.0};
  colors[2] = {0.2, 0.4, 1.0};
  struct Case {
    int luminance, band;
  };
  // A threshold belongs to the band above it: 59 still gets the first colour, 60 already the
  // second. With three colours two thresholds matter, and the third colour takes everything from
  // 120 up.
  const Case cases[] = {{0, 0}, {59, 0}, {60, 1}, {119, 1}, {120, 2}, {255, 2}};
  // Components scale by 255: 0.2 becomes 51 and 0.4 becomes 102.
  const int expected[3][3] = {{255, 0, 0}, {0, 255, 0}, {51, 102, 255}};
  for (const std::size_t bpp : {32, 64}) {
    TestContext t(6, 1, bpp);
    for (std::size_t x = 0; x < 6; ++x) {
      // Multiplying by 257 repeats the byte in both halves of the 16-bit value, so 255 becomes
      // exactly 65535 and the 8-bit thresholds keep their meaning at 64 bits per pixel.
      const int l = bpp == 64 ? cases[x].luminance * 257 : cases[x].luminance;
      t.setRGB(x, 0, l, l, l);
    }
    // The component beside red, green and blue is saved here because recolouring must leave it as
    // it was.
    const auto fourth = t.fourthComponents();
    effectFourColor(t.c, 3, thresholds, colors);
    for (std::size_t x = 0; x < 6; ++x)
      for (int c = 0; c < 3; ++c)
        EXPECT_EQ(t.get(x, 0, c), expected[cases[x].band][c] * (bpp == 64 ? 257 : 1))
            << "luminance " << cases[x].luminance << " bpp " << bpp;
    EXPECT_EQ(t.fourthComponents(), fourth);
  }
  // More colours than the ten the settings hold: the ten are used, nothing beyond.
  int many[10];
  // Both arrays hold exactly ten entries although 40 colours are asked for below, so an unclamped
  // count would read past their ends.
  EffectColor tenColors[10];
  for (int k = 0; k < 10; ++k) {
    many[k] = 20 * (k + 1);
    tenColors[k] = {k / 10.0, 0, 0};
  }
  TestContext t(1, 1, 32);
  // The thresholds run from 20 to 200, so 250 lies above them all and takes the tenth colour. Its
  // red of 0.9 gives 229.5, which is cut to 229 and not rounded up.
  t.setRGB(0, 0, 250, 250, 250);
  effectFourColor(t.c, 40, many, tenColors);
  EXPECT_EQ(t.get(0, 0, 0), static_cast<int>(0.9 * 255));
  // A grey context of 8 bits per pixel has no colour components to replace and must come back byte
  // for byte.
  TestContext g(1, 1, 8);
  const auto before = g.bytes();
  effectFourColor(g.c, 3, thresholds, colors);
  effectFourColor(t.c, 0, thresholds, colors);
  EXPECT_EQ(g.bytes(), before);
}

// The filter gets its matrix as an argument while a different one is stored in the parameter
// record. Eight of the nine values differ, so writing the argument into the record would show in
// the comparison.
TEST(EffectEntries, UserFilterLeavesTheSharedMatrixAlone) {
  T_ParameterRec* p = test::startCoreAsInstalled();
  ASSERT_TRUE(p);
  const SInt32 stored[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  setParamUserDefinedFilterMatrix(p, stored);
  const SInt32 given[9] = {0, -1, 0, -1, 5, -1, 0, -1, 0};
  TestContext t(4, 4, 32);
  effectUserFilter(ODBContextManager::sharedInstance(), t.c, given);
  EXPECT_EQ(std::memcmp(getParamUserDefinedFilterMatrix(p), stored, sizeof stored), 0);
}

// Gives the floats in the order a FITS file stores them, whatever the byte order of the machine:
// the bit pattern is copied into an integer and shifted out from the top byte down. 1.0 becomes 3F
// 80 00 00.
std::vector<std::uint8_t> bigEndianFloats(std::initializer_list<float> values) {
  std::vector<std::uint8_t> out;
  for (float f : values) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(bits >> s));
  }
  return out;
}

TEST(EffectEntries, FITSHistogram) {
  // Bytes: the bins follow round((v - min) x 449 / (max - min)).
  const std::vector<std::uint8_t> bytes = {0, 10, 100, 100, 200, 255};
  FITSHeaderRecord h;
  h.formatCode = 8;
  h.width = 3;
  h.height = 2;
  h.data = bytes.data();
  // The length is passed as an argument; the record's own dataLength stays 0 in this test and does
  // not limit the count. With the range 10 to 200, the value 100 falls into bin round(90 x 449 /
  // 190) = 213.
  fitsHistogram(&h, 6, 10, 200);
  EXPECT_EQ(h.histogram[0], 1);                                    // 10
  EXPECT_EQ(h.histogram[static_cast<int>(std::round(90 * 449.0 / 190))], 2);  // 100 twice
  EXPECT_EQ(h.histogram[449], 1);                                  // 200; 0 and 255 are outside
  EXPECT_EQ(h.histogramMinimum, 10);
  EXPECT_EQ(h.histogramMaximum, 200);
  // The sum runs over all 451 slots, so a sample outside the range that was clamped into some bin,
  // and not dropped, would raise it above 4.
  int total = 0;
  for (int c : h.histogram) total += c;
  EXPECT_EQ(total, 4);

  // A reversed or empty range counts nothing.
  for (const auto& range : {std::pair{200.0, 10.0}, std::pair{50.0, 50.0}}) {
    // The record still holds the four counts of the call above, so the histogram has to be cleared
    // even when nothing is counted. Equal limits would also make the divisor of the bin formula
    // zero.
    fitsHistogram(&h, 6, range.first, range.second);
    for (int c : h.histogram) ASSERT_EQ(c, 0);
  }

  // Floats: zero and not-a-number are skipped; a sample cut off by the data length is
  // not read.
  const auto floats = bigEndianFloats({0.0f, 1.0f, std::numeric_limits<float>::quiet_NaN(), 2.0f});
  FITSHeaderRecord f;
  f.formatCode = -32;
  f.width = 4;
  f.height = 1;
  f.data = floats.data();
  // Fifteen bytes hold three whole floats and three bytes of the fourth, so 2.0 must not be read.
  // 1.0 lands in bin round(1 x 449 / 4) = 112. The zero lies within the range, yet bin 0 stays
  // empty.
  fitsHistogram(&f, 15, 0.0, 4.0);
  EXPECT_EQ(f.histogram[112], 1);  // 1.0
  EXPECT_EQ(f.histogram[0], 0);
  EXPECT_EQ(f.histogram[225], 0);  // 2.0 lies in the last, incomplete sample
  // One more byte completes the last sample: 2 x 449 / 4 = 224.5 rounds up to bin 225.
  fitsHistogram(&f, 16, 0.0, 4.0);
  EXPECT_EQ(f.histogram[225], 1);
}

// Samples of every format code drawn as round(sample x scale + offset), halves away from
// zero, clamped; undefined results and samples beyond the data length as 0.
TEST(EffectEntries, FITSPreviewDrawsScaledSamples) {
  // Writes the low bytes of each value, highest first. Negative samples are therefore cast to the
  // unsigned type of the sample's width before they are passed: -2 as a 16-bit value becomes FF
  // FE.
  auto bigEndian = [](std::initializer_list<std::uint64_t> values, int bytes) {
    std::vector<std::uint8_t> out;
    for (std::uint64_t v : values)
      for (int s = 8 * (bytes - 1); s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
    return out;
  };
  // Yields the bit pattern of a double as an integer, so that bigEndian can write it like any
  // other 8-byte value.
  auto doubleBits = [](double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    return bits;
  };
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    SInt32 code;
    std::vector<std::uint8_t> data;
    SInt64 length;  // -1: all of it
    double offset, scale;
    // The expected greys in memory order: the two pixels of the first row, then the two of the
    // second.
    std::array<int, 4> want;
  };
  // Some results by hand: 11 x 0.5 = 5.5 gives 6; the signed 0x8000 is -32768 and clamps to 0,
  // while the unsigned 65535 x 0.5 clamps to 255; -0.25 x 2 = -0.5 ends at 0. A sample past the
  // data's end enters the formula as 0, so the offset still applies and the last case shows 9
  // there, not 0.
  const Case cases[] = {
      {8, {0, 11, 200, 255}, -1, 0, 0.5, {0, 6, 100, 128}},
      {16, bigEndian({std::uint16_t(-2), 300, 100, 0x8000}, 2), -1, 2, 1, {0, 255, 102, 0}},
      {-16, bigEndian({65535, 1, 3, 0}, 2), -1, 0, 0.5, {255, 1, 2, 0}},
      {32, bigEndian({std::uint32_t(-1), 7, 100000, 0}, 4), -1, 3, 2, {1, 17, 255, 3}},
      {-32, bigEndianFloats({std::numeric_limits<float>::quiet_NaN(), 1.5f, INFINITY, -INFINITY}), -1, 0, 10,
       {0, 15, 255, 0}},
      {-64, bigEndian({doubleBits(2.25), doubleBits(-0.25), doubleBits(inf), doubleBits(7)}, 8), -1, 0, 2,
       {5, 0, 255, 14}},
      // The data ends within the third sample: it and the fourth count as 0.
      {-16, bigEndian({10, 20, 30, 40}, 2), 5, 9, 1, {19, 29, 9, 9}},
  };
  for (const Case& c : cases) {
    FITSHeaderRecord h;
    h.formatCode = c.code;
    h.width = 2;
    h.height = 2;
    h.data = c.data.data();
    h.dataLength = c.length < 0 ? SInt64(c.data.size()) : c.length;
    h.offset = c.offset;
    h.scale = c.scale;
    CGContextRef drawn = nullptr;
    ASSERT_EQ(fitsPreviewContext(&h, &drawn), 1);
    ASSERT_NE(drawn, nullptr);
    const auto* px = static_cast<const std::uint8_t*>(CGBitmapContextGetData(drawn));
    // The context may pad its rows, so the second row is found through the row length and not at
    // px[2].
    const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(drawn);
    const std::array<int, 4> got = {px[0], px[1], px[rowBytes], px[rowBytes + 1]};
    EXPECT_EQ(got, c.want) << c.code;
    CGContextRelease(drawn);
  }
  // A 16-bit grey context takes the full range; an empty record makes no context.
  const auto wide = bigEndian({1000, 70000}, 4);
  // The drawing routine is called directly here because fitsPreviewContext makes 8-bit contexts.
  // In 16 bits 1000 is kept as it is, and 70000 is clamped to 65535.
  CGContextRef sixteen = ODQCreateGrayBitmapContext(2, 1, 16);
  drawFITSSamplesToGrayContext(2, 1, 32, wide.data(), SInt64(wide.size()), sixteen, 0, 1);
  std::uint16_t values[2];
  std::memcpy(values, CGBitmapContextGetData(sixteen), 4);
  EXPECT_EQ(values[0], 1000);
  EXPECT_EQ(values[1], 65535);
  CGContextRelease(sixteen);
  // The default record has width and height 0 and no data, which must give 0 and leave the pointer
  // null.
  FITSHeaderRecord empty;
  CGContextRef none = nullptr;
  EXPECT_EQ(fitsPreviewContext(&empty, &none), 0);
  EXPECT_EQ(none, nullptr);
}

// Wraps a bitmap as the current image of a new document. The depth is given separately and not
// taken from the bitmap, so the caller must pass the one that matches. The colour mode is not set
// here; a test that depends on it sets it afterwards.
struct DocumentOf {
  std::shared_ptr<ODDocumentData> doc;
  explicit DocumentOf(CGContextRef image, SInt64 depth) {
    doc = ODDocumentData::create(ODBContextManager::sharedInstance());
    setImageDimensions(doc.get(), static_cast<SInt64>(CGBitmapContextGetWidth(image)),
                       static_cast<SInt64>(CGBitmapContextGetHeight(image)));
    doc->bildPtr()->BitsProPixel = depth;
    setCurrentImageContext(doc.get(), image);
  }
};

TEST(EffectEntries, CountPixelsOfColour) {
  ASSERT_TRUE(test::startCoreAsInstalled());
  // The high and low bytes of each component differ, so the cases below can tell which bits were
  // compared at each depth.
  const RGBColor colour{0x12AB, 0x34CD, 0x56EF};
  {
    TestContext t(4, 3, 32);
    t.setRGB(0, 0, 0x12, 0x34, 0x56);
    t.setRGB(3, 2, 0x12, 0x34, 0x56);
    // One step off in blue alone, so this pixel must not be counted. The two matching pixels sit
    // in opposite corners, which shows that the first and last rows and columns are visited.
    t.setRGB(1, 1, 0x12, 0x34, 0x57);
    DocumentOf d(t.c, 32);
    EXPECT_EQ(countPixelsOfColor(ODBContextManager::sharedInstance(), d.doc.get(), colour), 2);
  }
  {
    TestContext t(3, 1, 64);
    t.setRGB(0, 0, 0x12AB, 0x34CD, 0x56EF);
    // At 64 bits per pixel all 16 bits of a component count: 0x56EE and 0x56EF share the high byte
    // and still differ.
    t.setRGB(1, 0, 0x12AB, 0x34CD, 0x56EE);
    DocumentOf d(t.c, 64);
    EXPECT_EQ(countPixelsOfColor(ODBContextManager::sharedInstance(), d.doc.get(), colour), 1);
  }
  {
    // 5-5-5: only the five high bits of each component count.
    CGContextRef c = ODQCreateRGB555BitmapContext(3, 1);
    ASSERT_TRUE(c);
    auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(c));
    // The components shrink to 2, 6 and 10 and are packed as red, green, blue from the top, giving
    // 0x08CA.
    const UInt16 near = static_cast<UInt16>(((0x12AB >> 11) << 10) | ((0x34CD >> 11) << 5) | (0x56EF >> 11));
    // The second word sets the unused top bit and must still match. The third changes blue from 10
    // to 11 and must not, which leaves a count of 2.
    const UInt16 words[3] = {near, static_cast<UInt16>(near | 0x8000), static_cast<UInt16>(near ^ 1)};
    for (int i = 0; i < 3; ++i) {
      // The 5-5-5 context holds its words high byte first, so they are stored byte by byte and not
      // as native integers.
      p[2 * i] = static_cast<std::uint8_t>(words[i] >> 8);
      p[2 * i + 1] = static_cast<std::uint8_t>(words[i]);
    }
    DocumentOf d(c, 16);
    // This colour differs from the one packed above in its low bits, yet it reduces to the same 2,
    // 6 and 10.
    EXPECT_EQ(countPixelsOfColor(ODBContextManager::sharedInstance(), d.doc.get(), RGBColor{0x12FF, 0x3400, 0x5000}),
              2);
    CGContextRelease(c);
  }
}

// Both pictures scaled into a rectangle of the first one's proportions and combined.
TEST(EffectEntries, ImageCalculatorPreview) {
  ASSERT_TRUE(test::startCoreAsInstalled());
  TestContext first(40, 20, 32), second(10, 10, 32);
  for (std::size_t y = 0; y < 20; ++y)
    for (std::size_t x = 0; x < 40; ++x) first.setRGB(x, y, 10, 20, 30);
  for (std::size_t y = 0; y < 10; ++y)
    for (std::size_t x = 0; x < 10; ++x) second.setRGB(x, y, 5, 250, 7);
  DocumentOf a(first.c, 32), b(second.c, 32);
  a.doc->bildPtr()->FarbModus = b.doc->bildPtr()->FarbModus = 4;  // RGB pictures
  ODBContextManager* backend = ODBContextManager::sharedInstance();
  // Operator 1 adds the pictures. The rectangle's height of 12 is kept and its width replaced by
  // 24 to suit the first picture's 2:1 shape; the second picture is stretched to fit. The origin
  // (3, 4) must have no effect.
  CGContextRef sum = previewImageCalculator(backend, a.doc.get(), b.doc.get(), 1, 1.0, 0.0, CGRect{{3, 4}, {12, 12}});
  ASSERT_TRUE(sum);
  EXPECT_EQ(CGBitmapContextGetWidth(sum), 24u);  // round(12 x 40 / 20)
  EXPECT_EQ(CGBitmapContextGetHeight(sum), 12u);
  // Looks at the first pixel of row 5 and skips its leading byte, which is no colour. The sums are
  // 10 + 5 = 15, 20 + 250 limited to 255, and 30 + 7 = 37.
  const auto* p = static_cast<const std::uint8_t*>(CGBitmapContextGetData(sum)) + 5 * CGBitmapContextGetBytesPerRow(sum);
  EXPECT_EQ((std::vector<int>{p[1], p[2], p[3]}), (std::vector<int>{15, 255, 37}));
  CGContextRelease(sum);
  // Operator 11 is not known to the calculator, and the next call has no second document. Both
  // must give null.
  EXPECT_EQ(previewImageCalculator(backend, a.doc.get(), b.doc.get(), 11, 1.0, 0.0, CGRect{{0, 0}, {12, 12}}), nullptr);
  EXPECT_EQ(previewImageCalculator(backend, a.doc.get(), nullptr, 1, 1.0, 0.0, CGRect{{0, 0}, {12, 12}}), nullptr);
}

// Takes a snapshot of the file names, so that comparing the sets before and after a call reveals a
// leftover file. With the error code passed in, a folder that cannot be opened gives an empty set
// and no exception.
std::set<std::string> temporaryFiles() {
  std::set<std::string> names;
  const std::string folder = makeTemporaryFolderPath();
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.insert(e.path().filename().string());
  return names;
}

// The preview decodes the very bytes the JPEG save writes: djpeg of those bytes (with the
// reader's float DCT) is the oracle. Transparent areas come out white and the colour mode is restored.
TEST(EffectEntries, JPEGPreviewEqualsDjpegOfTheSameBytes) {
  OD_REQUIRE_INSTALLED(test::haveTool("djpeg"), "libjpeg-turbo-progs (djpeg)");
  ASSERT_TRUE(test::startCoreAsInstalled());
  ODBContextManager* backend = ODBContextManager::sharedInstance();
  // Neither side is a multiple of 8, so the JPEG blocks at the right and bottom edges are only
  // partly covered by the picture.
  const std::size_t w = 37, h = 21;
  TestContext image(w, h, 32);
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) image.setRGB(x, y, static_cast<int>(x * 6), static_cast<int>(y * 11), 90);
  auto document = ODDocumentData::create(backend);
  // A mode other than the 4 used for the direct save below, so that the check after the preview
  // can tell that the mode was put back.
  document->bildPtr()->FarbModus = 3;
  T_SavePrefsRecS prefs{};
  initSavePrefsRecord(&prefs);
  prefs.JPEGQualitaet = 70;
  const auto before = temporaryFiles();
  CGImageRef preview = previewJPEG(backend, image.c, document.get(), &prefs);
  ASSERT_TRUE(preview);
  EXPECT_EQ(document->bildPtr()->FarbModus, 3);
  EXPECT_EQ(temporaryFiles(), before) << "no temporary file is left";

  test::ScratchFolder folder;
  FSRef folderRef{};
  ASSERT_EQ(FSRefFromPOSIXPath(folder.path(), &folderRef), noErr);
  ODStandardUserDefaults defaults;
  // The reference file is written straight from the same context with the same preferences, in RGB
  // mode, so its compressed data can stand for what the preview decoded.
  document->bildPtr()->FarbModus = 4;
  ASSERT_TRUE(writeJPEGFromContext(backend, document.get(), image.c, w, h, "same.jpg", folderRef,
                                   FOUR_CHAR_CODE("JPEG"), false, 1, nullptr, &prefs, nullptr, &defaults));
  ASSERT_TRUE(test::runCommand("djpeg -dct float -ppm -outfile " + folder.file("same.ppm") + " " + folder.file("same.jpg")));
  const auto ppm = test::readFileBytes(folder.file("same.ppm"));
  ASSERT_GT(ppm.size(), w * h * 3);
  // The PPM header varies in length, so the pixels are taken from the end of the file: 37 x 21 x 3
  // = 2331 bytes.
  const std::uint8_t* rgb = ppm.data() + (ppm.size() - w * h * 3);
  ASSERT_EQ(CGImageGetWidth(preview), w);
  ASSERT_EQ(CGImageGetBitsPerPixel(preview), 32u);
  const std::uint8_t* px = CGImageGetBytePtr(preview);
  std::size_t differing = 0;
  // The preview has four bytes per pixel with the colour in the last three, the PPM three bytes
  // with no row padding; hence the two different index formulas.
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        differing += px[y * CGImageGetBytesPerRow(preview) + 4 * x + 1 + c] != rgb[(y * w + x) * 3 + c];
  EXPECT_EQ(differing, 0u);
  CGImageRelease(preview);

  // Transparent pixels of an image with alpha show white.
  CGContextRef argb = ODQCreateARGBBitmapContext(8, 8);
  ASSERT_TRUE(argb);
  CGImageRef clear = previewJPEG(backend, argb, document.get(), &prefs);
  ASSERT_TRUE(clear);
  // JPEG is lossy, so white is accepted from 250 up.
  EXPECT_GE(CGImageGetBytePtr(clear)[1], 250);
  CGImageRelease(clear);
  CGContextRelease(argb);
}

// The WebP and JPEG 2000 previews (lossless here) give the square's colours back, not
// the document's own pixels: also for a document with transparency (the preview's copy
// has no alpha of its own) and for a CMYK document (written as RGB, its mode restored).
TEST(EffectEntries, LosslessWebPAndJPEG2000PreviewsKeepTheSquaresColours) {
  ASSERT_TRUE(test::startCoreAsInstalled());
  ODBContextManager* backend = ODBContextManager::sharedInstance();
  const std::size_t w = 23, h = 17;
  // The square is the picture handed to the preview, the page the document's own image. Their
  // colours differ, so encoding the wrong one would show.
  TestContext square(w, h, 32), page(w, h, 32), alpha(w, h, 8);
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      square.setRGB(x, y, static_cast<int>(x * 11), static_cast<int>(y * 13), 77);
      page.setRGB(x, y, 200, 30, 160);
    }
  auto document = ODDocumentData::create(backend);
  document->bildPtr()->BitsProPixel = 32;
  setImageDimensions(document.get(), SInt64(w), SInt64(h));
  setCurrentImageContext(document.get(), page.c);
  // The options come from a dictionary of the test's own, so the result does not depend on the
  // stored user defaults. Both formats must be set to lossless, or the exact comparison below
  // would fail.
  ODDictionaryUserDefaults options(ODOrderedDictionary::dictionary());
  options.setBool(true, "ODWEBPLossless");
  options.setInteger(0, "ODSaveOptionJPEG2000SaveKind");
  struct Case {
    SInt32 mode;
    bool withAlpha;
  };
  for (const Case& c : {Case{4, false}, Case{4, true}, Case{5, false}}) {
    document->bildPtr()->FarbModus = c.mode;
    setCurrentAlphaContext(document.get(), c.withAlpha ? alpha.c : nullptr);
    // Default arguments do not apply through a function pointer, so the options must be passed
    // explicitly in these loops.
    for (auto preview : {previewWebP, previewJPEG2000}) {
      SCOPED_TRACE(testing::Message() << c.mode << " " << c.withAlpha << (preview == previewWebP ? " webp" : " jp2"));
      CGImageRef shown = preview(backend, square.c, document.get(), &options);
      ASSERT_TRUE(shown);
      // Checked after each preview, since the next one starts from the mode this one leaves
      // behind.
      EXPECT_EQ(document->bildPtr()->FarbModus, c.mode);
      ASSERT_EQ(CGImageGetWidth(shown), w);
      ASSERT_EQ(CGImageGetBitsPerPixel(shown), 32u);
      std::size_t differing = 0;
      for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x)
          for (int k = 0; k < 3; ++k)
            differing += CGImageGetBytePtr(shown)[y * CGImageGetBytesPerRow(shown) + 4 * x + 1 + k] != square.get(x, y, k);
      EXPECT_EQ(differing, 0u);
      CGImageRelease(shown);
    }
  }
  setCurrentAlphaContext(document.get(), nullptr);
  setCurrentImageContext(document.get(), nullptr);
}

// Without a document nothing is written: the previews answer the unencoded copy.
TEST(EffectEntries, DecliningPreviewsAnswerTheCopyAndLeaveNoFile) {
  ASSERT_TRUE(test::startCoreAsInstalled());
  ODBContextManager* backend = ODBContextManager::sharedInstance();
  TestContext image(5, 4, 32);
  image.fillRandom(3);
  const auto before = temporaryFiles();
  for (auto preview : {previewWebP, previewJPEG2000}) {
    // With neither document nor options the call must still return an image that the caller
    // releases. Its first row is compared with the source.
    CGImageRef copy = preview(backend, image.c, nullptr, nullptr);
    ASSERT_TRUE(copy);
    for (std::size_t x = 0; x < 5; ++x)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(CGImageGetBytePtr(copy)[4 * x + 1 + c], image.get(x, 0, c));
    CGImageRelease(copy);
  }
  EXPECT_EQ(temporaryFiles(), before);
  // Without a context there is nothing to copy, so the answer is null.
  EXPECT_EQ(previewWebP(backend, nullptr, nullptr), nullptr);
}

TEST(Accelerator, SwitchedOffAndPixelsUnchanged) {
  EXPECT_FALSE(ODAcceleratorOpenCL::isAvailable());
  // These values are far from neutral, so an adjustment that did run would alter the random
  // pixels. The call must return false and leave the bytes as they were.
  const tagODAdjustColorsParameters p{150, 100, 100, 120, 100, 100, 50, 10, 0, 0};
  for (const std::size_t bpp : {32, 64}) {
    TestContext t(9, 9, bpp);
    t.fillRandom(5);
    const auto before = t.bytes();
    EXPECT_FALSE(ODAcceleratorOpenCL::accelerator().adjustColorsForContext(t.c, p));
    EXPECT_EQ(t.bytes(), before);
  }
  EXPECT_EQ(ODAcceleratorOpenCL::accelerator().cachedProgramNamed("ODEffectKernel", nullptr, nullptr), nullptr);
  EXPECT_TRUE(ODAcceleratorOpenCL::accelerator().checkSumForProgramFile("ODEffectKernel.cl.gpu_64.bc").empty());
  struct Case {
    std::uint64_t type;
    UInt32 bits;
    const char* extension;
  };
  // The type acts as a set of flags: 6 contains both 4 and 2 and takes the gpu extension. For type
  // 4 the bits must be 32 or 64, and 16 gives an empty string; for type 2, 32 gives i386, while 48
  // and 64 give x86_64. Type 8 has no extension.
  const Case cases[] = {{4, 64, "cl.gpu_64.bc"}, {4, 32, "cl.gpu_32.bc"}, {4, 16, ""},     {6, 32, "cl.gpu_32.bc"},
                        {2, 32, "cl.i386.bc"},   {2, 64, "cl.x86_64.bc"}, {2, 48, "cl.x86_64.bc"}, {8, 64, ""}};
  for (const Case& c : cases) EXPECT_EQ(ODAcceleratorOpenCL::programExtensionForDevice(c.type, c.bits), c.extension);
  EXPECT_EQ(ODAcceleratorOpenCL::fileNameForProgramNamed("ODEffectKernel", 4, 64), "ODEffectKernel.cl.gpu_64.bc");
}

}  // namespace
}  // namespace od
