// MrSID: the reader's size, area and retry rules, and the reader and its decoder glue
// driven over real GDAL with the GeoTIFF driver standing in for the MrSID driver (which
// is not free): pixels equal to gdal_translate's, the area dialog asked only where a
// user opens a very large picture, and the missing decoder named.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Backend/Formats/Codec/CodecTestSupport.h"
#include "Backend/Formats/Further/FurtherReaderHooks.h"
#include "Backend/Formats/Further/MrSIDGlue.h"
#include "Backend/Formats/Further/MrSIDReader.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/ProgressReporter.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Platform/CarbonCore/Files.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

TEST(MrSIDReader, SizeAreaAndRetryRules) {
  // The dialog's area at a downsampling choice: 3 means a quarter.
  struct AreaCase {
    SInt64 left, top, right, bottom, choice;
    MrSIDScene expected;
  } areas[] = {
      {1, 1, 1001, 1001, 3, {4, 4, 1004, 1004, 250, 250}},
      {0, 0, 640, 480, 1, {0, 0, 640, 480, 640, 480}},
      {3, 5, 103, 55, 2, {4, 6, 104, 56, 50, 25}},
  };
  for (const AreaCase& c : areas) {
    const MrSIDScene s = mrSIDDownsampledScene(c.left, c.top, c.right, c.bottom, c.choice);
    EXPECT_EQ(std::vector<SInt64>({s.left, s.top, s.right, s.bottom, s.width, s.height}),
              std::vector<SInt64>({c.expected.left, c.expected.top, c.expected.right, c.expected.bottom,
                                   c.expected.width, c.expected.height}))
        << c.left << " choice " << c.choice;
  }
  // "importmrSIDReduced": n = 3 for 12,000 × 9,000; n stops at 10; the coarsest level
  // bounds the reduction from below.
  struct ReduceCase {
    SInt64 width, height;
    double minMagnification;
    SInt64 width2, height2;
  } reductions[] = {
      {12000, 9000, 1.0 / 64, 4000, 3000},
      {100000, 2000, 1.0 / 64, 10000, 200},
      {3000, 2000, 1.0 / 64, 3000, 2000},
      {12000, 9000, 0.5, 6000, 4500},
  };
  for (const ReduceCase& c : reductions) {
    SInt64 w = 0, h = 0;
    mrSIDReducedSize(c.width, c.height, c.minMagnification, &w, &h);
    EXPECT_EQ(w, c.width2) << c.width;
    EXPECT_EQ(h, c.height2) << c.width;
  }
  // A preview of 20,000 pixels into 256: the first multiple of 1/32 not below 256/20,000.
  SInt64 w = 0, h = 0;
  mrSIDPreviewSize(20000, 10000, 256, 256, 1.0 / 32, &w, &h);
  EXPECT_EQ(w, 625);
  EXPECT_EQ(h, 313);
  mrSIDPreviewSize(20000, 10000, 256, 256, 1.0 / 1024, &w, &h);  // 14/1024 ≥ 0.0128
  EXPECT_EQ(w, 273);
  // The retry: a sixteenth of the picture, a thirty-second beyond 8,192.
  const MrSIDScene small = mrSIDRetryScene(4000, 3000, {0, 0, 4000, 3000, 400, 300});
  EXPECT_EQ(std::vector<SInt64>({small.right, small.bottom, small.width, small.height}),
            std::vector<SInt64>({4000, 2992, 250, 187}));
  const MrSIDScene large = mrSIDRetryScene(9000, 100, {0, 0, 9000, 100, 900, 10});
  EXPECT_EQ(std::vector<SInt64>({large.right, large.bottom, large.width, large.height}),
            std::vector<SInt64>({8992, 96, 281, 3}));
}

// A grey PGM of the size with a pattern that shows a shift or a flip, turned into a
// deflated GeoTIFF (tiled, so that a wide picture reads quickly).
std::string makeGeoTIFF(const test::ScratchFolder& folder, const std::string& name, int width, int height, int bands) {
  const std::string pnm = folder.file(name + (bands == 1 ? ".pgm" : ".ppm"));
  std::FILE* f = std::fopen(pnm.c_str(), "wb");
  if (!f) return {};
  std::fprintf(f, "P%d\n%d %d\n255\n", bands == 1 ? 5 : 6, width, height);
  std::vector<unsigned char> row(std::size_t(width) * std::size_t(bands));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      for (int b = 0; b < bands; ++b)
        row[std::size_t(x) * std::size_t(bands) + std::size_t(b)] =
            static_cast<unsigned char>((x * 7 + y * 3 + b * 85 + (x >> 4) * 11) & 0xff);
    std::fwrite(row.data(), 1, row.size(), f);
  }
  std::fclose(f);
  const std::string tif = folder.file(name + ".tif");
  if (!test::runCommand("gdal_translate -q -of GTiff -co COMPRESS=DEFLATE -co TILED=YES " + pnm + " " + tif))
    return {};
  std::remove(pnm.c_str());
  return tif;
}

/// The grey or RGB bytes of a PNM gdal_translate wrote.
std::vector<unsigned char> pnmPixels(const std::string& path, int* width, int* height, int* channels) {
  const test::Bytes bytes = test::readFileBytes(path);
  int magic = 0, maxValue = 0, consumed = 0;
  if (std::sscanf(reinterpret_cast<const char*>(bytes.data()), "P%d %d %d %d%n", &magic, width, height, &maxValue,
                  &consumed) != 4)
    return {};
  *channels = magic == 5 ? 1 : 3;
  return std::vector<unsigned char>(bytes.begin() + consumed + 1, bytes.end());
}

struct AreaDialog {
  FurtherReaderHooks saved = furtherReaderHooks();
  int asked = 0, noticed = 0;
  std::string noticedName;
  SInt64 answer = 1, choice = 3, left = 1, top = 1, right = 1001, bottom = 1001;
  /// Puts the two dialogs in place (a core start, as each harness makes, puts the
  /// program's back).
  void arm() {
    FurtherReaderHooks hooks = furtherReaderHooks();
    hooks.showWaveletImportDialog = [this](const FSRef*, OSType type, SInt64, SInt64, bool, SInt64* d, SInt64* l,
                                           SInt64* r, SInt64* t, SInt64* b) {
      ++asked;
      EXPECT_EQ(type, FOUR_CHAR_CODE("msid"));
      if (answer != 1) return answer;
      *d = choice, *l = left, *r = right, *t = top, *b = bottom;
      return answer;
    };
    hooks.showPluginRequiredImportDialog = [this](const std::string& name) -> SInt64 {
      ++noticed;
      noticedName = name;
      return 1;
    };
    installFurtherReaderHooks(hooks);
  }
  ~AreaDialog() { installFurtherReaderHooks(saved); }
};

/// The reader over a file with the GeoTIFF driver as the decoder; the bytes it is
/// handed begin with "msid", as a MrSID file's do.
struct SIDOpen {
  test::CodecHarness h;
  bool read = false;
  std::vector<std::string> texts;  // the progress texts sent
  static void heard(SInt16 code, void* context, const std::string* text, UInt8*) {
    if (code == kProgressStatusTextCode && text) static_cast<SIDOpen*>(context)->texts.push_back(*text);
  }
  ProgressReporter progress{heard, this};
  bool open(const std::string& path, SInt32 alertKind, AreaDialog* dialog = nullptr, bool preview = false,
            SInt32 box = 0) {
    if (dialog) dialog->arm();
    FSRef ref{};
    if (FSRefFromPOSIXPath(path, &ref) != noErr) return false;
    const test::Bytes magic = {'m', 's', 'i', 'd', 0, 0, 0, 0};
    read = readMrSIDImage(h.context.get(), h.document.get(), magic.data(), SInt64(magic.size()), alertKind,
                          &progress, &ref, preview, box, box, &h.cancel);
    return read;
  }
};

class MrSIDOverGDAL : public ::testing::Test {
 protected:
  void SetUp() override {
    OD_REQUIRE_INSTALLED(test::haveTool("gdal_translate"), "gdal-bin");
    setMrSIDDecoderDriver("GTiff");
    ASSERT_TRUE(isMrSIDAvailable());
  }
  void TearDown() override { setMrSIDDecoderDriver("MrSID"); }
  test::ScratchFolder folder;
};

TEST_F(MrSIDOverGDAL, GlueAndReaderGivePixelsAsGDALDoes) {
  const std::string grey = makeGeoTIFF(folder, "grey", 61, 37, 1), rgb = makeGeoTIFF(folder, "rgb", 61, 37, 3);
  ASSERT_FALSE(grey.empty());
  ASSERT_FALSE(rgb.empty());
  SInt32 width = 0, height = 0;
  SInt64 space = 0;
  double minMagnification = 0, maxMagnification = 0;
  ASSERT_EQ(getMrSIDImageInfo(grey.c_str(), &width, &height, &space, &minMagnification, &maxMagnification), 0);
  EXPECT_EQ(width, 61);
  EXPECT_EQ(height, 37);
  EXPECT_EQ(space, kMrSIDColorSpaceGray);
  ASSERT_EQ(getMrSIDImageInfo(rgb.c_str(), &width, &height, &space, &minMagnification, &maxMagnification), 0);
  EXPECT_EQ(space, kMrSIDColorSpaceRGB);
  EXPECT_NE(getMrSIDImageInfo(folder.file("none.tif").c_str(), &width, &height, &space, &minMagnification,
                              &maxMagnification),
            0);
  EXPECT_EQ(width, 0);

  // A grey picture decoded at 32 bits: three equal colour bytes, byte 0 untouched.
  std::vector<UInt8> pixels(std::size_t(61) * 37 * 4, 0xAB);
  SInt32 status = -1;
  ASSERT_EQ(decodeMrSIDScene(grey.c_str(), pixels.data(), 61 * 4, 61, 37, 32, 0, 0, 61, 37, &status), 0);
  EXPECT_EQ(status, 0);
  int greyShown = 0;
  const std::string refGrey = folder.file("grey_ref.pgm");
  ASSERT_TRUE(test::runCommand("gdal_translate -q -of PNM " + grey + " " + refGrey));
  int w = 0, h = 0, channels = 0;
  const std::vector<unsigned char> greyRef = pnmPixels(refGrey, &w, &h, &channels);
  ASSERT_EQ(greyRef.size(), std::size_t(61) * 37);
  for (std::size_t i = 0; i < greyRef.size(); ++i) {
    const UInt8* p = &pixels[i * 4];
    greyShown += p[0] == 0xAB && p[1] == greyRef[i] && p[2] == greyRef[i] && p[3] == greyRef[i];
  }
  EXPECT_EQ(greyShown, 61 * 37);

  // Half size through the reader's region decode, against gdal_translate -outsize.
  const std::string refHalf = folder.file("rgb_half.ppm");
  ASSERT_TRUE(test::runCommand("gdal_translate -q -of PNM -r nearest -srcwin 10 4 40 30 -outsize 20 15 " + rgb + " " +
                               refHalf));
  const std::vector<unsigned char> half = pnmPixels(refHalf, &w, &h, &channels);
  ASSERT_EQ(half.size(), std::size_t(20) * 15 * 3);
  std::vector<UInt8> scene(std::size_t(20) * 15 * 4, 0);
  ASSERT_EQ(decodeMrSIDRegion(rgb.c_str(), scene.data(), 20 * 4, 20, 15, 32, 10, 4, 50, 34, &status), 0);
  ASSERT_EQ(status, 0);
  int same = 0;
  for (std::size_t i = 0; i < std::size_t(20 * 15); ++i)
    same += scene[i * 4 + 1] == half[i * 3] && scene[i * 4 + 2] == half[i * 3 + 1] && scene[i * 4 + 3] == half[i * 3 + 2];
  EXPECT_EQ(same, 20 * 15);

  // The reader: RGB as 32 bits, grey as 8, 'msid' and "mrSID".
  for (const auto& [path, bits] : {std::pair{rgb, 32}, std::pair{grey, 8}}) {
    SIDOpen o;
    ASSERT_TRUE(o.open(path, 1)) << path;
    EXPECT_EQ(o.h.rec()->Breite, 61);
    EXPECT_EQ(o.h.rec()->Hoehe, 37);
    EXPECT_EQ(o.h.rec()->BitsProPixel, bits);
    EXPECT_EQ(o.h.rec()->Format, FOUR_CHAR_CODE("msid"));
    EXPECT_EQ(o.h.verfahren(), "mrSID");
    const test::Bytes rgba = o.h.rgba();
    ASSERT_EQ(rgba.size(), std::size_t(61) * 37 * 4);
    const std::string refFull = folder.file("full.pnm");
    ASSERT_TRUE(test::runCommand("gdal_translate -q -of PNM " + path + " " + refFull));
    const std::vector<unsigned char> full = pnmPixels(refFull, &w, &h, &channels);
    int equal = 0;
    for (std::size_t i = 0; i < std::size_t(61 * 37); ++i) {
      bool ok = true;
      for (int c = 0; c < 3; ++c) ok = ok && rgba[i * 4 + std::size_t(c)] == full[i * std::size_t(channels) + (channels == 3 ? std::size_t(c) : 0)];
      equal += ok;
    }
    EXPECT_EQ(equal, 61 * 37) << path;
  }
  // Bytes that are not MrSID's are declined before anything is decoded.
  test::CodecHarness other;
  FSRef ref{};
  ASSERT_EQ(FSRefFromPOSIXPath(rgb, &ref), noErr);
  const test::Bytes tiff = test::readFileBytes(rgb);
  EXPECT_FALSE(readMrSIDImage(other.context.get(), other.document.get(), tiff.data(), SInt64(tiff.size()), 1, nullptr,
                              &ref, false, 0, 0, &other.cancel));
}

TEST_F(MrSIDOverGDAL, TheAreaIsAskedOnlyOfAUserOpeningAVeryLargePicture) {
  const std::string wide = makeGeoTIFF(folder, "wide", 8192, 1100, 1), narrow = makeGeoTIFF(folder, "narrow", 8191, 100, 1);
  ASSERT_FALSE(wide.empty());
  ASSERT_FALSE(narrow.empty());
  {
    // Interactive: choice 3 on the area 1 to 1,001 reads 4 to 1,004 at a quarter.
    AreaDialog dialog;
    SIDOpen o;
    ASSERT_TRUE(o.open(wide, 0, &dialog));
    EXPECT_EQ(dialog.asked, 1);
    EXPECT_EQ(o.h.rec()->Breite, 250);
    EXPECT_EQ(o.h.rec()->Hoehe, 250);
    EXPECT_EQ(o.h.context->stdUserDefaults()->integerForKey("downsampleWavelet"), 3);
    const std::string refArea = folder.file("area.pgm");
    ASSERT_TRUE(test::runCommand("gdal_translate -q -of PNM -r nearest -srcwin 4 4 1000 1000 -outsize 250 250 " + wide +
                                 " " + refArea));
    int w = 0, h = 0, channels = 0;
    const std::vector<unsigned char> area = pnmPixels(refArea, &w, &h, &channels);
    const test::Bytes rgba = o.h.rgba();
    ASSERT_EQ(area.size(), std::size_t(250) * 250);
    ASSERT_EQ(rgba.size(), area.size() * 4);
    int equal = 0;
    for (std::size_t i = 0; i < area.size(); ++i) equal += rgba[i * 4] == area[i];
    EXPECT_EQ(equal, 250 * 250);

    // Cancelled: no picture, and the open stops there.
    dialog.answer = 2;
    SIDOpen cancelled;
    EXPECT_FALSE(cancelled.open(wide, 5, &dialog));
    EXPECT_EQ(cancelled.h.cancel, 1);
    EXPECT_EQ(dialog.asked, 2);

    // Up to 8,191 pixels a side opens whole without asking; so does a batch's.
    SIDOpen small;
    ASSERT_TRUE(small.open(narrow, 0, &dialog));
    EXPECT_EQ(small.h.rec()->Breite, 8191);
    SIDOpen batch;
    ASSERT_TRUE(batch.open(wide, 1, &dialog));
    EXPECT_EQ(batch.h.rec()->Breite, 8192);
    EXPECT_EQ(batch.h.rec()->Hoehe, 1100);
    EXPECT_EQ(dialog.asked, 2);
    // More than 1,000 pixels across: the progress says what is decoded, and how much.
    ASSERT_EQ(batch.texts.size(), 1u);
    EXPECT_EQ(batch.texts[0].rfind("Decoding mrSID (with plugin)\u2026 (", 0), 0u) << batch.texts[0];
    EXPECT_TRUE(small.texts.size() == 1 && o.texts.empty());
  }
  // "importmrSIDReduced" on a batch read: halved, 8,192 is still above 4,000; a third.
  SIDOpen reduced;
  reduced.h.context->stdUserDefaults()->setBool(true, "importmrSIDReduced");
  ASSERT_TRUE(reduced.open(wide, 1));
  EXPECT_EQ(reduced.h.rec()->Breite, 8192 / 3);
  EXPECT_EQ(reduced.h.rec()->Hoehe, 1100 / 3);
  // A preview into a 64-pixel box.
  SIDOpen preview;
  ASSERT_TRUE(preview.open(wide, 1, nullptr, true, 64));
  EXPECT_EQ(preview.h.rec()->Breite, 64);
}

TEST_F(MrSIDOverGDAL, AMissingDecoderIsNamed) {
  const std::string grey = makeGeoTIFF(folder, "grey", 16, 8, 1);
  ASSERT_FALSE(grey.empty());
  setMrSIDDecoderDriver("NoSuchDriver");
  ASSERT_FALSE(isMrSIDAvailable());
  {
    // From the interface: the plug-in notice with the file's name, and nothing after it.
    AreaDialog dialog;
    SIDOpen o;
    EXPECT_FALSE(o.open(grey, 0, &dialog));
    EXPECT_EQ(dialog.noticed, 1);
    EXPECT_EQ(dialog.noticedName, "grey.tif");
    EXPECT_EQ(o.h.cancel, 1);
  }
  // Without an interface the message names the missing driver.
  SIDOpen batch;
  const std::size_t before = messagesReportedOnThisThread();
  EXPECT_FALSE(batch.open(grey, 1));
  EXPECT_EQ(batch.h.cancel, 1);
  EXPECT_NE(messagesReportedOnThisThread(), before);
}

}  // namespace
}  // namespace od
