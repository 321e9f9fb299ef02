// X bitmaps: files of pbmtoxbm in both forms read as xbmtopbm reads them; our files of
// both forms read back by xbmtopbm (and X11 by Pillow); the header rules, the bit order, the
// written text and damaged files worked by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Backend/Formats/Minor/MinorTestSupport.h"
#include "Backend/Formats/Minor/Unix/XBMCodec.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;
using test::RGBPicture;


// A black-and-white picture of the size in a fixed pattern, its top left pixel black.
RGBPicture xbmBilevelPicture(SInt64 width, SInt64 height) {
  RGBPicture p{width, height, {}};
  for (SInt64 y = 0; y < height; ++y)
    for (SInt64 x = 0; x < width; ++x) {
      const UInt8 v = (x == 0 && y == 0) || ((x * 7 + y * 3) % 5 == 1) ? 0 : 255;
      p.rgb.insert(p.rgb.end(), {v, v, v});
    }
  return p;
}

const char* kXBMPillowToPPM =
    "/usr/bin/python3 -c \"import sys; from PIL import Image; "
    "Image.open(sys.argv[1]).convert('RGB').save(sys.stdout.buffer, 'PPM')\" ";

TEST(XBM, FilesOfPbmtoxbmReadAsXbmtopbmReadsThem) {
  OD_REQUIRE_INSTALLED(test::haveTool("pbmtoxbm") && test::haveTool("xbmtopbm"), "netpbm");
  test::ScratchFolder folder;
  // Widths of whole words, of an odd byte count (an X10 row ends in a padding byte) and
  // of a part byte.
  for (const SInt64 width : {16, 21, 8, 3}) {
    ASSERT_TRUE(test::writeFileBytes(folder.file("in.ppm"), test::ppmBytes(xbmBilevelPicture(width, 9))));
    for (const char* flag : {"", "-x10"}) {
      SCOPED_TRACE(std::to_string(width) + " " + flag);
      const std::string path = folder.file("in.xbm");
      ASSERT_TRUE(test::shell("cd " + folder.path() + " && ppmtopgm in.ppm | pgmtopbm -threshold | pbmtoxbm " + flag +
                              " > " + path + " 2>/dev/null"));
      const RGBPicture theirs = test::netpbmPicture(folder, "xbmtopbm " + path);
      ASSERT_EQ(theirs.width, width);
      EXPECT_EQ(theirs, xbmBilevelPicture(width, 9));
      EXPECT_EQ(test::readWith(readXBMImage, test::readFileBytes(path), "in.xbm"), theirs);
    }
  }
}

TEST(XBM, WrittenFilesReadBackByTheToolsWithTheNoteEveryTime) {
  OD_REQUIRE_INSTALLED(test::haveTool("xbmtopbm") && test::haveTool("pgmtopbm"), "netpbm");
  test::ScratchFolder folder;
  const RGBPicture picture = xbmBilevelPicture(21, 9);
  ASSERT_TRUE(test::writeFileBytes(folder.file("in.ppm"), test::ppmBytes(picture)));
  ASSERT_TRUE(test::shell("cd " + folder.path() + " && ppmtopgm in.ppm | pgmtopbm -threshold > in.pbm"));
  test::NoteRecorder recorder;
  test::CodecHarness source;
  ASSERT_EQ(test::openedWithLoadIndex(source, 1, folder.file("in.pbm")), picture);
  source.context->showNotifications = true;
  for (const int version : {1, 2}) {
    SCOPED_TRACE(version);
    test::WriteTarget target;
    target.options.setInteger(version, "ODSaveOptionXBMVersion");
    ASSERT_TRUE(writeXBMImage(target.args(source.context.get(), source.document.get(),
                                          getCurrentImageContext(source.document.get()), "out.xbm")));
    const std::string out = target.folder.file("out.xbm");
    EXPECT_EQ(test::netpbmPicture(target.folder, "xbmtopbm " + out), picture);
    if (version == 2) {
      // Pillow reads the X11 form only, a set bit as white.
      RGBPicture inverted = test::netpbmPicture(target.folder, kXBMPillowToPPM + out);
      for (UInt8& v : inverted.rgb) v = UInt8(255 - v);
      EXPECT_EQ(inverted, picture);
    }
    EXPECT_EQ(test::readWith(readXBMImage, test::readFileBytes(out), "out.xbm"), picture);
  }
  ASSERT_EQ(recorder.notes.size(), 2u) << "a black-and-white picture too gets the note, on every save";
  EXPECT_NE(recorder.notes[0].find("\"out.xbm\" will be converted to black & white"), std::string::npos)
      << recorder.notes[0];
}

TEST(XBM, WrittenTextOfBothForms) {
  // 16 × 2: row 0 has its first pixel black, row 1 its ninth.
  RGBPicture p{16, 2, Bytes(16 * 2 * 3, 255)};
  for (int c = 0; c < 3; ++c) p.rgb[std::size_t(c)] = 0, p.rgb[std::size_t((16 + 8) * 3 + c)] = 0;
  test::ScratchFolder folder;
  ASSERT_TRUE(test::writeFileBytes(folder.file("in.ppm"), test::ppmBytes(p)));
  test::CodecHarness source;
  ASSERT_EQ(test::openedWithLoadIndex(source, 1, folder.file("in.ppm")).width, 16);
  const struct Case {
    int version;
    const char* text;
  } cases[] = {
      {2, "#define a_b_xbm_width 16\r\n#define a_b_xbm_height 2\r\nstatic char a_b_xbm_bits[] = {\r\n"
          "   0x01, 0x00, 0x00, 0x01 };\r\n"},
      {1, "#define a_b_xbm_width 16\r\n#define a_b_xbm_height 2\r\nstatic short a_b_xbm_bits[] = {\r\n"
          "   0x0001, 0x0100 };\r\n"},
  };
  for (const Case& c : cases) {
    test::WriteTarget target;
    target.options.setInteger(c.version, "ODSaveOptionXBMVersion");
    ASSERT_TRUE(writeXBMImage(target.args(source.context.get(), source.document.get(),
                                          getCurrentImageContext(source.document.get()), "a b.xbm")));
    const Bytes file = test::readFileBytes(target.folder.file("a b.xbm"));
    EXPECT_EQ(std::string(file.begin(), file.end()), c.text) << c.version;
  }

  // Twelve bytes to a line (six words in X10), each line opened by three blanks.
  RGBPicture wide{200, 1, Bytes(200 * 3, 255)};
  ASSERT_TRUE(test::writeFileBytes(folder.file("wide.ppm"), test::ppmBytes(wide)));
  ASSERT_EQ(test::openedWithLoadIndex(source, 1, folder.file("wide.ppm")).width, 200);
  for (const int version : {1, 2}) {
    test::WriteTarget target;
    target.options.setInteger(version, "ODSaveOptionXBMVersion");
    ASSERT_TRUE(writeXBMImage(target.args(source.context.get(), source.document.get(),
                                          getCurrentImageContext(source.document.get()), "9.xbm")));
    const Bytes file = test::readFileBytes(target.folder.file("9.xbm"));
    const std::string text(file.begin(), file.end());
    const std::string value = version == 2 ? "0x00, " : "0x0000, ";
    std::string line = "   ";
    for (int i = 0; i < (version == 2 ? 12 : 6); ++i) line += value;
    line.back() = '\r';
    EXPECT_NE(text.find("_bits[] = {\r\n" + line + "\n" + line + "\n"), std::string::npos) << text;
    EXPECT_EQ(text.rfind("#define _9_xbm_width 200\r\n", 0), 0u) << "a leading digit gets a _ before it";
  }
  EXPECT_EQ(xbmIdentifier("my pic.v2-a.xbm"), "my_pic_v2_a_xbm");
  std::string digits;
  makeHexDigits(0xABC, 2, &digits);
  EXPECT_EQ(digits, "0xBC");
}

TEST(XBM, HeaderRulesBitOrderAndDamage) {
  const std::string rows = " = {\n  0x01, 0x80, 0x0f };\n";
  const struct Case {
    const char* what;
    std::string text;
    RGBPicture expected;
  } cases[] = {
      {"the first pixel in bit 0, the eighth in bit 7",
       "/* one */\r\n/* two */\n#define x_width 8\n#define x_height 3\nstatic char x_bits[]" + rows,
       {8, 3, [] {
          Bytes b(8 * 3 * 3, 255);
          for (const int px : {0, 15, 16, 17, 18, 19})
            for (int c = 0; c < 3; ++c) b[std::size_t(px * 3 + c)] = 0;
          return b;
        }()}},
      {"comments between the header's lines and inside the bits",
       "#define x_width 8 /* wide */\n/* tall: */\n#define x_height 3\n/* the bits */\nstatic char x_bits[] = {\n"
       "  0x01, /* 0x77 */ 0x80, 0x0f };\n",
       {8, 3, [] {
          Bytes b(8 * 3 * 3, 255);
          for (const int px : {0, 15, 16, 17, 18, 19})
            for (int c = 0; c < 3; ++c) b[std::size_t(px * 3 + c)] = 0;
          return b;
        }()}},
      {"X10's shorts are words however few their digits",
       "#define x_width 16\n#define x_height 2\nstatic short x_bits[] = {\n  0x1, 0x100 };\n",
       {16, 2, [] {
          Bytes b(16 * 2 * 3, 255);
          for (const int px : {0, 24})
            for (int c = 0; c < 3; ++c) b[std::size_t(px * 3 + c)] = 0;
          return b;
        }()}},
      {"two blanks before the width", "#define x_width  8\n#define x_height 3\nstatic char x_bits[]" + rows, {}},
      {"a tab after the name", "#define x_width\t8\n#define x_height 3\nstatic char x_bits[]" + rows, {}},
      {"no #define", "#defin x_width 8\n#define x_height 3\n" + rows, {}},
      {"a million squared in a few bytes", "#define x_width 1000000\n#define x_height 1000000\n" + rows, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(test::readWith(readXBMImage, test::textBytes(c.text), "x.xbm"), c.expected);
  }

  // Data that ends early, or values that are not hex: what arrived is kept, the rest
  // stays white, and the picture is reported incomplete.
  for (const char* tail : {"0x01, 0x", "0x01, 0xzz, 0xg1"}) {
    SCOPED_TRACE(tail);
    clearIncompleteImageData();
    const RGBPicture p =
        test::readWith(readXBMImage,
                       test::textBytes(std::string("#define x_width 8\n#define x_height 2\nstatic char x_bits[] = {") + tail),
                       "x.xbm");
    ASSERT_EQ(p.width, 8);
    EXPECT_EQ(p.rgb[0], 0);
    EXPECT_EQ(p.rgb[3 * 8], 255);
    EXPECT_TRUE(incompleteImageDataReported());
  }

  // A value whose digits were damaged ("0xxCC", or more digits than a word holds) is
  // damage: the values after it cannot be placed. So are values past the picture's (a
  // slice written twice) and bits whose array never ends.
  for (const char* tail : {"0x01, 0xxCC, 0x02 };", "0x01, 0x12345, 0x02 };", "0x01, 0x02, 0x03, 0x04 };",
                           "0x01, 0x02, 0x03,"}) {
    SCOPED_TRACE(tail);
    clearIncompleteImageData();
    test::readWith(readXBMImage,
                   test::textBytes(std::string("#define x_width 8\n#define x_height 3\nstatic char x_bits[] = {") + tail),
                   "x.xbm");
    EXPECT_TRUE(damagedImageDataReported());
  }
  // One digit is a value as C reads it.
  clearIncompleteImageData();
  EXPECT_EQ(test::readWith(readXBMImage,
                           test::textBytes("#define x_width 8\n#define x_height 1\nstatic char x_bits[] = { 0x1 };"),
                           "x.xbm")
                .rgb[0],
            0);
  EXPECT_FALSE(incompleteImageDataReported());

  // A header whose C no longer reads (a word of it damaged, as ImageMagick refuses it) is
  // damage, not a picture.
  for (const char* header : {"#define x_width 8\n#define x_height 2\nstatib char x_bits[] = {",
                             "#define x_width 8\n#define xheight 2\nstatic char x_bits[] = {",
                             "#define x_width 8\x8a#define x_height 2\nstatic char x_bits[] = {"}) {
    SCOPED_TRACE(header);
    clearIncompleteImageData();
    EXPECT_EQ(test::readWith(readXBMImage, test::textBytes(std::string(header) + "0x01, 0x02 };\n"), "x.xbm").width, 0);
    EXPECT_TRUE(damagedImageDataReported());
  }
}

}  // namespace
}  // namespace od
