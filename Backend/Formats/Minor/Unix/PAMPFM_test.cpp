// PAM and PFM: files made by the netpbm tools and ImageMagick read as netpbm's own
// decoders read them, every tuple type and both PFM byte orders; the header rules and
// the damaged files worked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "Backend/Formats/Minor/MinorTestSupport.h"
#include "Backend/Formats/Minor/Unix/PAMPFM.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;
using test::RGBPicture;

Bytes withSamples(const std::string& header, const Bytes& samples) {
  Bytes b = test::textBytes(header);
  b.insert(b.end(), samples.begin(), samples.end());
  return b;
}

// A 13 × 7 picture with black and white in it (so a PFM's range is 0...1), its top
// left corner marked red.
RGBPicture markedPicture() {
  RGBPicture p = test::redCornerPicture(13, 7, 9);
  for (int c = 0; c < 3; ++c) p.rgb[3 + std::size_t(c)] = 0, p.rgb[6 + std::size_t(c)] = 255;
  return p;
}

TEST(PAMPFM, FilesOfTheToolsReadAsNetpbmReadsThem) {
  OD_REQUIRE_INSTALLED(test::haveTool("pamtopam") && test::haveTool("pamstack") && test::haveTool("pamtopfm"),
                       "netpbm");
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  test::ScratchFolder folder;
  const std::string in = folder.file("in.ppm"), grey = folder.file("grey.pgm"), mask = folder.file("mask.pgm");
  ASSERT_TRUE(test::writeFileBytes(in, test::ppmBytes(markedPicture())));
  ASSERT_TRUE(test::shell("ppmtopgm " + in + " > " + grey));
  // An alpha plane of its own pattern.
  RGBPicture alpha = test::patternPicture(13, 7, 5, 3);
  Bytes planes = test::textBytes("P5\n13 7\n255\n");
  for (std::size_t i = 0; i < alpha.rgb.size(); i += 3) planes.push_back(alpha.rgb[i]);
  ASSERT_TRUE(test::writeFileBytes(mask, planes));
  // 16 bits whose high and low bytes differ.
  Bytes wide;
  const RGBPicture marked = markedPicture();
  for (std::size_t i = 0; i < marked.rgb.size(); ++i) {
    const unsigned v = marked.rgb[i] * 257u ^ unsigned(i * 37 % 200);
    wide.insert(wide.end(), {UInt8(v >> 8), UInt8(v)});
  }
  ASSERT_TRUE(test::writeFileBytes(folder.file("wide.pam"),
                                   withSamples("P7\nWIDTH 13\nHEIGHT 7\nDEPTH 3\nMAXVAL 65535\nTUPLTYPE RGB\nENDHDR\n", wide)));

  const struct Case {
    const char* name;
    const char* make;   // the file from in.ppm, grey.pgm and mask.pgm
    const char* judge;  // netpbm's picture of the file (its colour, or its alpha plane)
    bool pfm;
    bool alphaPlane;
    int tolerance;
  } cases[] = {
      {"rgb.pam", "pamtopam < in.ppm", "pamtopnm", false, false, 0},
      {"grey.pam", "pamtopam < grey.pgm", "pamtopnm", false, false, 0},
      {"bw.pam", "pgmtopbm -threshold grey.pgm | pamtopam", "pamtopnm", false, false, 0},
      {"wide.pam", nullptr, "pamtopnm", false, false, 1},  // netpbm rounds where we cut
      {"rgba.pam", "pamstack -tupletype=RGB_ALPHA in.ppm mask.pgm", "pamchannel -infile=- -tupletype=RGB 0 1 2 | pamtopnm", false,
       false, 0},
      {"rgba-alpha.pam", "pamstack -tupletype=RGB_ALPHA in.ppm mask.pgm", "pamchannel -infile=- -tupletype=GRAYSCALE 3 | pamtopnm", false,
       true, 0},
      {"greya.pam", "pamstack -tupletype=GRAYSCALE_ALPHA grey.pgm mask.pgm", "pamchannel -infile=- -tupletype=GRAYSCALE 0 | pamtopnm",
       false, false, 0},
      {"greya-alpha.pam", "pamstack -tupletype=GRAYSCALE_ALPHA grey.pgm mask.pgm",
       "pamchannel -infile=- -tupletype=GRAYSCALE 1 | pamtopnm", false, true, 0},
      {"little.pfm", "pamtopfm -endian=little in.ppm", "pfmtopam | pamtopnm", true, false, 1},
      {"big.pfm", "pamtopfm -endian=big in.ppm", "pfmtopam | pamtopnm", true, false, 1},
      {"grey.pfm", "pamtopfm grey.pgm", "pfmtopam | pamtopnm", true, false, 1},
      {"magick.pfm", "convert in.ppm pfm:-", "pfmtopam | pamtopnm", true, false, 1},
      // A picture whose samples span less than 0...1 keeps its values (not stretched).
      {"dim.pfm", "pamfunc -multiplier=0.3 in.ppm | pamtopfm", "pfmtopam | pamtopnm", true, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.file(c.name);
    if (c.make) {
      ASSERT_TRUE(test::shell("cd " + folder.path() + " && " + c.make + " > " + path));
    }
    const Bytes file = test::readFileBytes(path);
    const test::Reader reader = c.pfm ? test::Reader(readPFMImage) : test::Reader(readPAMImage);
    const RGBPicture ours = c.alphaPlane ? test::alphaReadWith(reader, file) : test::readWith(reader, file, c.name);
    const RGBPicture theirs = test::netpbmPicture(folder, "cat " + path + " | " + c.judge);
    ASSERT_GT(theirs.width, 0);
    EXPECT_LE(test::largestDifference(ours, theirs), c.tolerance) << testing::PrintToString(ours) << " / "
                                                                  << testing::PrintToString(theirs);
    // The marked corner is at the top left, whatever order the file keeps its rows in.
    if (!c.alphaPlane && std::string(c.name).find("grey") == std::string::npos &&
        std::string(c.name).find("bw") == std::string::npos && std::string(c.name).find("dim") == std::string::npos) {
      EXPECT_GE(ours.rgb[0], 254);
      EXPECT_EQ(ours.rgb[1], 0);
    }
  }
}

// Bytes after a complete raster are no damage, as for the other netpbm kinds: pamtopnm
// reads the first picture and leaves what follows (a second picture is legal).
TEST(PAMPFM, BytesAfterACompletePAMRasterAreNotDamage) {
  const Bytes file = withSamples("P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nENDHDR\n", {7, 240});
  for (const Bytes& tail : {test::textBytes("garbage\x01"), file, test::textBytes("\n\n")}) {
    Bytes longer = file;
    longer.insert(longer.end(), tail.begin(), tail.end());
    test::CodecHarness h;
    clearIncompleteImageData();
    ASSERT_TRUE(readPAMImage(h.args(longer, "a.pam")));
    EXPECT_FALSE(incompleteImageDataReported());
    EXPECT_EQ(h.rgba(), (Bytes{7, 7, 7, 255, 240, 240, 240, 255}));
  }
}

TEST(PAMPFM, HeaderRulesAndSamples) {
  const std::string rgba = "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  test::CodecHarness h;
  ASSERT_TRUE(readPAMImage(h.args(withSamples(rgba, {10, 20, 30, 40, 50, 60, 70, 255}), "a.pam")));
  EXPECT_EQ(h.rgba(), (Bytes{10, 20, 30, 40, 50, 60, 70, 255}));
  EXPECT_EQ(h.verfahren(), "PAM");

  // A maxval above 255 keeps its precision: grey at 16 bits, colour at 64 (each sample
  // spread over 16 bits, read in memory low byte first), a last pixel cut off as 0.
  const struct Wide {
    const char* header;
    Bytes samples;
    SInt16 bits;
    std::vector<UInt32> expected;
  } wide[] = {
      {"P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 65535\nTUPLTYPE GRAYSCALE\nENDHDR\n", {0x12, 0x34, 0xFE}, 16,
       {0x1234, 0}},
      {"P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 65535\nTUPLTYPE RGB\nENDHDR\n", {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, 64,
       {0x1234, 0x5678, 0x9ABC}},
      {"P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 1023\nTUPLTYPE GRAYSCALE\nENDHDR\n", {0x03, 0xFF}, 16, {0xFFFF}},
  };
  for (const Wide& w : wide) {
    SCOPED_TRACE(w.header);
    test::CodecHarness d;
    ASSERT_TRUE(readPAMImage(d.args(withSamples(w.header, w.samples), "a.pam")));
    ASSERT_EQ(d.rec()->BitsProPixel, w.bits);
    CGContextRef c = getCurrentImageContext(d.document.get());
    ASSERT_NE(c, nullptr);
    const auto* p = static_cast<const UInt8*>(CGBitmapContextGetData(c));
    std::vector<UInt32> got;
    for (std::size_t i = 0; i < w.expected.size(); ++i) got.push_back(UInt32(p[2 * i]) | UInt32(p[2 * i + 1]) << 8);
    EXPECT_EQ(got, w.expected);
  }

  const struct Declined {
    const char* why;
    std::string header;
  } declined[] = {
      {"first line not exactly P7", "P7 x\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nENDHDR\n"},
      {"no width", "P7\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nENDHDR\n"},
      {"no tuple type", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nENDHDR\n"},
      {"unknown tuple type", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\n"},
      {"depth not the type's", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 10000\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n"},
      {"no end of header", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE GRAYSCALE\n"},
  };
  for (const Declined& d : declined) {
    test::CodecHarness refused;
    EXPECT_FALSE(readPAMImage(refused.args(withSamples(d.header, Bytes(16, 1)), "a.pam"))) << d.why;
  }

  // A first sample of 10 (a line feed's code) is a sample, not a second line end.
  const RGBPicture lineFeed =
      test::readWith(readPAMImage, withSamples("P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nENDHDR\n",
                                               {10, 200}));
  EXPECT_EQ(lineFeed.rgb, (Bytes{10, 10, 10, 200, 200, 200}));
  // Packed black and white rows (eight pixels a byte, 1 black): width 10, two bytes a row.
  const RGBPicture packed = test::readWith(
      readPAMImage, withSamples("P7\nWIDTH 10\nHEIGHT 1\nDEPTH 1\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE\nENDHDR\n", {0x80, 0x40}));
  ASSERT_EQ(packed.width, 10);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(packed.rgb[std::size_t(3 * x)], x == 0 || x == 9 ? 0 : 255) << x;

  // PFM: the scale's sign gives the byte order, its magnitude the unit; samples past 0...1
  // are clamped.
  const auto pfm = [](const char* scale, std::initializer_list<float> samples, bool little) {
    Bytes b = test::textBytes(std::string("Pf\n") + std::to_string(samples.size()) + " 1\n" + scale + "\n");
    for (float f : samples) {
      UInt32 v;
      std::memcpy(&v, &f, 4);
      for (int i = 0; i < 4; ++i) b.push_back(UInt8(v >> (little ? 8 * i : 24 - 8 * i)));
    }
    return b;
  };
  const Bytes greys = {0, 0, 0, 128, 128, 128, 255, 255, 255};
  EXPECT_EQ(test::readWith(readPFMImage, pfm("-1.0", {0.0f, 0.5f, 1.0f}, true)).rgb, greys);
  EXPECT_EQ(test::readWith(readPFMImage, pfm("1.0", {0.0f, 0.5f, 1.0f}, false)).rgb, greys);
  EXPECT_EQ(test::readWith(readPFMImage, pfm("-1.0", {-4.0f, 6.0f, 1.0f}, true)).rgb,
            (Bytes{0, 0, 0, 255, 255, 255, 255, 255, 255}));
  EXPECT_EQ(test::readWith(readPFMImage, pfm("-1.0", {0.2f, 0.25f}, true)).rgb, (Bytes{51, 51, 51, 64, 64, 64}));
  EXPECT_EQ(test::readWith(readPFMImage, pfm("-1", {NAN, INFINITY, -INFINITY, 0.25f, 0.75f}, true)).rgb,
            (Bytes{0, 0, 0, 255, 255, 255, 0, 0, 0, 64, 64, 64, 191, 191, 191}));
  // netpbm's pfmtopam gives these (a scale of 2 halves every value).
  const struct {
    double v, scale;
    UInt8 byte;
  } scaled[] = {{0.4, -1, 102}, {7, 1, 255}, {-2, -1, 0}, {0.5, 1, 128}, {1, -2, 128}, {0.5, 2, 64}, {0.998, 2, 127}};
  for (const auto& s : scaled) EXPECT_EQ(scalePFMSample(s.v, s.scale), s.byte) << s.v << " / " << s.scale;
  for (const char* bad : {"PF\n3\n-1\n", "PF\n0 1\n-1\n", "Pg\n1 1\n-1\n"}) {
    test::CodecHarness refused;
    EXPECT_FALSE(readPFMImage(refused.args(withSamples(bad, Bytes(48, 0)), "a.pfm"))) << bad;
  }
}

TEST(PAMPFM, DamagedFilesKeepWhatArrivedAndSaySo) {
  // A header that claims a huge picture over a few bytes buys no picture.
  test::CodecHarness huge;
  clearIncompleteImageData();
  EXPECT_FALSE(readPAMImage(huge.args(
      withSamples("P7\nWIDTH 2147483647\nHEIGHT 2147483647\nDEPTH 4\nMAXVAL 65535\nTUPLTYPE RGB_ALPHA\nENDHDR\n", Bytes(64, 7)),
      "a.pam")));
  // A cut file keeps the rows that arrived and marks the load.
  for (const bool pfm : {false, true}) {
    SCOPED_TRACE(pfm ? "PFM" : "PAM");
    clearIncompleteImageData();
    const std::string header =
        pfm ? "Pf\n4 4\n-1.0\n" : "P7\nWIDTH 4\nHEIGHT 4\nDEPTH 1\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nENDHDR\n";
    const RGBPicture cut = test::readWith(pfm ? test::Reader(readPFMImage) : test::Reader(readPAMImage),
                                          withSamples(header, Bytes(pfm ? 4 * 4 * 2 + 3 : 4 * 2 + 1, 0x3F)));
    EXPECT_EQ(cut.width, 4);
    EXPECT_GE(cut.height, 2);
    EXPECT_LE(cut.height, 3);
    EXPECT_TRUE(incompleteImageDataReported());
  }
}

}  // namespace
}  // namespace od
