// Channel text written and read back (grey in one file, colour in three siblings),
// MathPad tables, and ESRI grids against GDAL's own reading of the same grid.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Backend/Formats/Minor/Legacy/NumericText.h"
#include "Backend/Formats/Minor/MinorTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/ODQContexts.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;

Bytes textBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

/// Reads the named file of the folder with the reader, its reference set.
bool readFromFolder(test::CodecHarness& h, const test::ScratchFolder& folder, const std::string& name,
                    Bytes* keep) {
  *keep = test::readFileBytes(folder.file(name));
  // A colour read needs args.file to find the folder of its siblings and returns false without it,
  // which is why the reference is added here.
  CodecReadArgs a = h.args(*keep, name);
  FSRef ref{};
  if (FSRefFromPOSIXPath(folder.file(name), &ref) != noErr) return false;
  a.file = &ref;
  return readASCIIChannelsImage(a);
}

TEST(NumericText, GreyChannelTextWrittenAndReadBack) {
  test::CodecHarness source;
  CGPtr<CGContext> grey(ODQCreateGrayBitmapContext(2, 2, 8));
  auto* px = static_cast<UInt8*>(CGBitmapContextGetData(grey.get()));
  // Rows may be padded, so the second row is addressed through the real row length and not through
  // the width of 2.
  const SInt64 rb = SInt64(CGBitmapContextGetBytesPerRow(grey.get()));
  px[0] = 0, px[1] = 1, px[rb] = 2, px[rb + 1] = 3;
  test::WriteTarget target;
  // The chosen extension is dropped: "pic.txt" is saved as "pic.gray", the registered grey
  // extension.
  CodecWriteArgs w = target.args(source.context.get(), source.document.get(), grey.get(), "pic.txt");
  ASSERT_TRUE(writeASCIIChannelsImage(w));
  EXPECT_EQ(test::readFileBytes(target.folder.file("pic.gray")), textBytes("2\t2\t256\r0\t1\r2\t3\r"));

  test::CodecHarness h;
  Bytes file;
  ASSERT_TRUE(readFromFolder(h, target.folder, "pic.gray", &file));
  EXPECT_EQ(test::layerSamples(h), (std::vector<UInt32>{0, 1, 2, 3}));
  EXPECT_EQ(h.verfahren(), "ASCII");
  EXPECT_EQ(h.rec()->Format, FOUR_CHAR_CODE("TEXT"));

  // 16-bit grey: the maximum says so; samples with two different bytes.
  test::CodecHarness wide;
  // 4660 is 0x1234; with its bytes swapped it would come back as 13330. The capital extension also
  // shows that case is ignored. No file reference is set, as grey needs no siblings.
  ASSERT_TRUE(readASCIIChannelsImage(wide.args(textBytes("2\t2\t65536\r4660\t1\r65535\t300\r"), "w.GRAY")));
  EXPECT_EQ(test::layerSamples(wide), (std::vector<UInt32>{4660, 1, 65535, 300}));
}

TEST(NumericText, ColourChannelsInThreeSiblings) {
  test::ScratchFolder folder;
  // Red 300 is stored as its low 8 bits (44); the numbers missing at the end of blue read 0.
  ASSERT_TRUE(test::writeFileBytes(folder.file("c.r"), textBytes("2\t2\t256\r300\t1\r2\t3\r")));
  ASSERT_TRUE(test::writeFileBytes(folder.file("c.g"), textBytes("2\t2\t256\r10\t11\r12\t13\r")));
  ASSERT_TRUE(test::writeFileBytes(folder.file("c.b"), textBytes("2\t2\t256\r20\t21\r")));
  // Gives the loop a file whose own extension is in capitals, while the channels are still opened
  // as c.r, c.g and c.b.
  ASSERT_TRUE(test::writeFileBytes(folder.file("c.R"), test::readFileBytes(folder.file("c.r"))));
  for (const char* name : {"c.b", "c.R"}) {
    // An upper-case extension is recognised; the siblings take the configured case.
    test::CodecHarness h;
    Bytes file;
    ASSERT_TRUE(readFromFolder(h, folder, name, &file)) << name;
    // Three bytes a pixel, red first: (44, 10, 20), (1, 11, 21), (2, 12, 0), (3, 13, 0).
    EXPECT_EQ(test::documentPicture(h).rgb, (Bytes{44, 10, 20, 1, 11, 21, 2, 12, 0, 3, 13, 0})) << name;
  }
  // Green missing: not read, so detection goes on.
  std::remove(folder.file("c.g").c_str());
  test::CodecHarness h;
  Bytes file;
  EXPECT_FALSE(readFromFolder(h, folder, "c.r", &file));
  // A null world shows that the siblings are checked before the picture is started, so a refused
  // file leaves nothing behind for the next reader.
  EXPECT_EQ(h.rec()->BildODGWorldPtr, nullptr);
}

TEST(NumericText, ColourPicturesRoundTripAtBothDepths) {
  for (const bool sixteen : {false, true}) {
    test::CodecHarness source;
    CGPtr<CGContext> c(sixteen ? ODQCreateRGB16BitmapContext(3, 2, false) : ODQCreateXRGBBitmapContext(3, 2));
    auto* px = static_cast<UInt8*>(CGBitmapContextGetData(c.get()));
    const SInt64 rb = SInt64(CGBitmapContextGetBytesPerRow(c.get()));
    std::vector<UInt32> expected;  // red, green, blue of each pixel
    for (SInt64 y = 0; y < 2; ++y)
      for (SInt64 x = 0; x < 3; ++x)
        for (int k = 0; k < 3; ++k) {
          // Every sample is different, so a swapped channel, row or column shows. The step 0x0101
          // changes both bytes at once: the values run from 0x1234 to 0x2345. The 8-bit values run
          // from 1 to 63.
          const UInt32 v = sixteen ? UInt32(0x1234 + 0x0101 * (y * 9 + x * 3 + k)) : UInt32(40 * y + 10 * x + k + 1);
          if (sixteen) {
            // The 64-bit context holds its components low byte first, as channelTextValue expects.
            px[y * rb + 8 * x + 2 * k] = UInt8(v), px[y * rb + 8 * x + 2 * k + 1] = UInt8(v >> 8);
          } else {
            // Byte 0 of the pixel belongs to no channel, hence the + 1.
            px[y * rb + 4 * x + 1 + k] = UInt8(v);
          }
          expected.push_back(v);
        }
    test::WriteTarget target;
    ASSERT_TRUE(writeASCIIChannelsImage(target.args(source.context.get(), source.document.get(), c.get(), "p.txt")));
    const std::string head = sixteen ? "3\t2\t65536\r" : "3\t2\t256\r";
    for (const char* e : {"p.r", "p.g", "p.b"}) {
      // Only the header is compared as text, since it must state the depth; the samples are
      // covered by reading the files back.
      const Bytes b = test::readFileBytes(target.folder.file(e));
      ASSERT_GE(b.size(), head.size()) << e;
      EXPECT_EQ(std::string(b.begin(), b.begin() + std::ptrdiff_t(head.size())), head) << e;
    }
    test::CodecHarness h;
    Bytes file;
    // Opened through the green file, because any of the three has to lead to the whole picture.
    ASSERT_TRUE(readFromFolder(h, target.folder, "p.g", &file));
    EXPECT_EQ(h.rec()->BitsProPixel, sixteen ? 64 : 32);
    const test::RGBPicture got = test::documentPicture(h);
    // documentPicture gives one byte a channel, so a 16-bit sample is compared by its high byte:
    // 0x1234 must appear as 0x12.
    for (std::size_t i = 0; i < expected.size(); ++i)
      EXPECT_EQ(got.rgb[i], sixteen ? expected[i] >> 8 : expected[i]) << i;
  }
}

TEST(NumericText, ChannelHeadersOutsideTheLimitsAreNotRead) {
  // In turn: a width below 2, a height above 8192, a maximum that is neither 256 nor 65536, and a
  // text without digits, which reads as three zeros.
  for (const char* text : {"1\t2\t256\r0\r0\r", "2\t8193\t256\r", "2\t2\t255\r0\t0\r0\t0\r", "nothing"}) {
    test::CodecHarness h;
    EXPECT_FALSE(readASCIIChannelsImage(h.args(textBytes(text), "a.gray"))) << text;
  }
  test::CodecHarness h;
  // The text itself is valid; only the extension, which is none of the four, makes the reader
  // refuse it.
  EXPECT_FALSE(readASCIIChannelsImage(h.args(textBytes("2\t2\t256\r0\t1\r2\t3\r"), "a.txt")));
}

std::string mathPadTable(int rows, int columns, const std::string& first) {
  std::string t;
  for (int r = 0; r < rows; ++r) {
    // Only the first cell takes the value under test. The others hold 0.25, so a neighbour shows
    // whether the cursor moved on correctly.
    for (int c = 0; c < columns; ++c) t += (c ? "\t" : "") + std::string(r == 0 && c == 0 ? first : "0.25");
    // Alternating LF and CR LF makes the row count depend on the pair being taken as one line end.
    t += r % 2 ? "\r\n" : "\n";
  }
  return t;
}

TEST(NumericText, MathPadTables) {
  struct Case {
    const char* first;
    UInt32 sample;
  };
  // -0.5 and 2 are clamped to 0 and 1. 0.5 gives 32767.5 and 1e-1 gives 6553.5, both truncated;
  // rounding would give 32768 and 6554.
  for (const Case& c : {Case{"-0.5", 0}, Case{"0.5", 32767}, Case{"2", 65535}, Case{"1e-1", 6553}}) {
    test::CodecHarness h;
    ASSERT_TRUE(readMathPadImage(h.args(textBytes(mathPadTable(10, 12, c.first)), "t.TXT"))) << c.first;
    EXPECT_EQ(h.rec()->Breite, 12);
    EXPECT_EQ(h.rec()->Hoehe, 10);
    const std::vector<UInt32> s = test::layerSamples(h);
    EXPECT_EQ(s[0], c.sample) << c.first;
    // 0.25 * 65535 = 16383.75, truncated.
    EXPECT_EQ(s[1], 16383u);
    EXPECT_EQ(h.verfahren(), "MathPad");
  }
  // Nine lines, a letter in the first line, another extension: not MathPad.
  for (const auto& [text, name] : std::vector<std::pair<std::string, std::string>>{
           {mathPadTable(9, 12, "0"), "t.txt"}, {mathPadTable(10, 12, "x"), "t.txt"}, {mathPadTable(10, 12, "0"), "t.asc"}}) {
    test::CodecHarness h;
    EXPECT_FALSE(readMathPadImage(h.args(textBytes(text), name))) << name;
  }
  // The ends are CR LF, LF CR, CR, LF and LF, which makes five. The two equal characters in a row
  // count separately, and the final "e" has no line end and adds nothing.
  const Bytes ends = textBytes("a\r\nb\n\rc\rd\n\ne");
  EXPECT_EQ(countTextLines(ends.data(), SInt64(ends.size())), 5);
}

TEST(NumericText, GridValuesHeaderAndOrder) {
  const std::string header = "ncols 4\nnrows 2\nxllcorner 10.5\nyllcorner -3.25\ncellsize 0.125\nNODATA_value -9999\n";
  test::CodecHarness h;
  // Seven numbers for eight cells: -9999 and -0.5 become 0, 300 and 255.9 become 255, and 3.7 is
  // cut to 3.
  ASSERT_TRUE(readESRIGridImage(h.args(textBytes(header + "-9999 0 255.9 3.7\n300 17 -0.5\n"), "g.asc")));
  // The last number is missing: it reads 0.
  EXPECT_EQ(test::layerSamples(h), (std::vector<UInt32>{0, 0, 255, 3, 255, 17, 0, 0}));
  EXPECT_EQ(h.verfahren(), "Landsat");
  // Sizes are written as whole numbers, the other three with five decimals, in header order and
  // separated by CR.
  EXPECT_EQ(h.comment(), "ncols:4\rnrows:2\rxllcorner:10.50000\ryllcorner:-3.25000\rcellsize:0.12500");

  // The first text doesn't start with "ncols"; the second has its corner keys exchanged and fails
  // at the third key, since the order is fixed.
  for (const std::string& text : {std::string("nrows 2\nncols 4\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2 3 4\n"),
                                  std::string("ncols 4\nnrows 2\nyllcorner 0\nxllcorner 0\ncellsize 1\n")}) {
    test::CodecHarness d;
    EXPECT_FALSE(readESRIGridImage(d.args(textBytes(text), "g.txt")));
  }
  // Two thousand million columns in a few bytes buy no picture.
  test::CodecHarness hostile;
  EXPECT_FALSE(readESRIGridImage(
      hostile.args(textBytes("ncols 2000000000\nnrows 2000000000\nxllcorner 0\nyllcorner 0\ncellsize 1\n1"), "g.grd")));
  // The size is refused before any world is started, so no memory is asked for.
  EXPECT_EQ(hostile.rec()->BildODGWorldPtr, nullptr);
}

TEST(NumericText, GridPixelsEqualGDALsBytes) {
  OD_REQUIRE_INSTALLED(test::haveTool("gdal_translate"), "Debian's gdal-bin");
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  test::ScratchFolder folder;
  // A float grid with no-data cells and values beyond a byte, written by GDAL itself.
  ASSERT_TRUE(test::writeFileBytes(
      folder.file("src.asc"),
      textBytes("ncols 7\nnrows 3\nxllcorner 100\nyllcorner 200\ncellsize 30\nNODATA_value -9999\n"
                "-9999 0 1.5 254.99 255 256.5 3.7\n12.25 99 100.9 -3 7 8 9\n1 2 3 4 5 6 -9999\n")));
  ASSERT_TRUE(test::runCommand("gdal_translate -q -of AAIGrid '" + folder.file("src.asc") + "' '" +
                               folder.file("grid.asc") + "'"));
  // GDAL's byte conversion rounds and keeps no-data; the grid's own rule truncates and
  // clamps, so the oracle's values are taken from GDAL's float reading, truncated.
  ASSERT_TRUE(test::runCommand("gdal_translate -q -of GTiff -ot Float32 '" + folder.file("grid.asc") + "' '" +
                               folder.file("grid.tif") + "'"));
  // Truncating before clipping follows the reader's rule: 254.99 gives 254, 256.5 gives 255 and -3
  // gives 0. ravel lists the values row by row, the order in which the reader fills its rows.
  const std::string expected = test::captureCommand(
      "/usr/bin/python3 -c \"import numpy as np; from PIL import Image; "
      "a = np.asarray(Image.open('" + folder.file("grid.tif") + "'), dtype=float); "
      "print(' '.join(str(int(v)) for v in np.clip(np.trunc(a), 0, 255).ravel()))\"");
  test::CodecHarness h;
  // The file GDAL wrote is read, not src.asc, so its spacing and number style in the header and
  // cells are tested as well.
  const Bytes grid = test::readFileBytes(folder.file("grid.asc"));
  ASSERT_TRUE(readESRIGridImage(h.args(grid, "grid.asc")));
  std::string got;
  for (UInt32 v : test::layerSamples(h)) got += (got.empty() ? "" : " ") + std::to_string(v);
  // Python's print ends its output with a line feed, which the collected string lacks.
  EXPECT_EQ(got + "\n", expected);
  // The comment's five decimals are the same however the header writes the number, so this check
  // doesn't depend on GDAL's formatting.
  EXPECT_NE(h.comment().find("xllcorner:100.00000"), std::string::npos) << h.comment();
  EXPECT_NE(h.comment().find("cellsize:30.00000"), std::string::npos) << h.comment();
}

}  // namespace
}  // namespace od
