/*
 * Runs the small readers on files built in memory or on disk and compares the resulting document,
 * turned into plain RGB, with expected pixels. Those come from hand-worked values or from
 * independent programs: the compface tools, numpy and netpbm, which their tests require to be
 * installed. Reader runs get a CodecHarness of their own, so a refusal can be checked by the
 * absence of an image in its document. Tests that need real files work in a ScratchFolder, and the
 * Fuji ones also set the file reference in the arguments, since those readers look beyond the
 * bytes they are given.
 */
#include "Backend/Formats/Minor/SmallModules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Backend/Formats/Minor/MinorTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/ODQContexts.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;
using test::RGBPicture;

// Pictures are compared as three bytes a pixel, so each grey level is repeated: {1, 2} becomes 1,
// 1, 1, 2, 2, 2.
Bytes greyRGB(const Bytes& levels) {
  Bytes out;
  for (UInt8 v : levels) out.insert(out.end(), {v, v, v});
  return out;
}

// Checks the exact picture for 8-bit samples, with and without the 10-byte prefix, then which
// header variants are taken or refused.
TEST(GatanTest, HeaderSizesAndDataTypes) {
  const Bytes samples = test::seededBytes(6, 1);
  {
    for (bool prefix : {false, true}) {
      SCOPED_TRACE(prefix);
      test::CodecHarness h;
      ASSERT_TRUE(readGatanImage(h.args(test::gatanFile(3, 2, 1, 6, samples, prefix), "a.gsh")));
      EXPECT_EQ(test::documentPicture(h), (RGBPicture{3, 2, greyRGB(samples)}));
      EXPECT_EQ(h.verfahren(), "GATAN");
      EXPECT_EQ(h.rec()->Format, FOUR_CHAR_CODE("GSHN"));
    }
  }
  // The label goes into the trace, so a failure names its row of the table.
  struct Case {
    const char* what;
    Bytes file;
    bool taken;
  };
  // The leading numbers are width, height, bytes per pixel and data type. The sample counts follow
  // from them: 3 × 2 pixels take 12, 24 and 48 bytes at 2, 4 and 8 bytes each. The last argument,
  // where given, shifts the stored total by one, which breaks the equation the header test relies
  // on.
  const Case cases[] = {
      {"signed 16-bit", test::gatanFile(3, 2, 2, 1, test::seededBytes(12, 2)), true},
      {"float", test::gatanFile(3, 2, 4, 2, test::seededBytes(24, 3)), true},
      {"double", test::gatanFile(3, 2, 8, 3, test::seededBytes(48, 4)), true},
      {"type 4", test::gatanFile(3, 2, 1, 4, samples), false},
      {"type 5", test::gatanFile(3, 2, 1, 5, samples), false},
      {"size one byte more", test::gatanFile(3, 2, 1, 6, samples, false, 1), false},
      {"size one byte less", test::gatanFile(3, 2, 1, 6, samples, false, -1), false},
      {"no width", test::gatanFile(0, 2, 1, 6, samples), false},
      {"header cut", Bytes{0xFF, 0xFF, 0, 0, 0, 14}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::CodecHarness h;
    EXPECT_EQ(readGatanImage(h.args(c.file, "a.gsh")), c.taken);
    if (c.taken) {
      // For the wider types the size alone is checked, 3 × 2 = 6, and not the pixel values.
      EXPECT_EQ(h.rec()->Breite * h.rec()->Hoehe, 6);
    } else {
      // A refused file must leave the document without an image, so that the next reader finds it
      // untouched.
      EXPECT_EQ(getCurrentImageContext(h.document.get()), nullptr);
    }
  }
}

TEST(TCLTest, EightBitGreyFrom512WithZeroWhite) {
  const Bytes samples = {0, 255, 10, 200, 7, 99};
  test::CodecHarness h;
  ASSERT_TRUE(readTCLImage(h.args(test::tclFile(2, 3, samples), "a.tcl")));
  // Zero is white in this format, so the expected grey is 255 minus the sample: 10 comes out as
  // 245.
  Bytes inverted;
  for (UInt8 v : samples) inverted.push_back(UInt8(255 - v));
  EXPECT_EQ(test::documentPicture(h), (RGBPicture{2, 3, greyRGB(inverted)}));
  EXPECT_EQ(h.verfahren(), "TCL");
  EXPECT_EQ(h.rec()->Format, FOUR_CHAR_CODE("TCLl"));

  Bytes wrongTag = test::tclFile(2, 3, samples);
  // The tag starts at 256, so this turns "TCL" into "TXL".
  wrongTag[257] = 'X';
  Bytes short1 = test::tclFile(2, 3, samples);
  // A 2 × 3 picture needs 512 + 6 = 518 bytes; one byte less must be refused.
  short1.pop_back();
  for (const Bytes& file : {wrongTag, short1}) {
    test::CodecHarness refused;
    EXPECT_FALSE(readTCLImage(refused.args(file, "a.tcl")));
  }
}

/// The face of 288 bytes as compface's tools read it: 144 16-bit words, three a line.
std::string ikonText(const Bytes& bits) {
  std::string ikon;
  char word[16];
  for (int i = 0; i < 144; ++i) {
    // The first byte of a pair is the high half of the word, which keeps the leftmost pixel in the
    // highest bit: 0x12 and 0xAB print as "0x12AB,".
    std::snprintf(word, sizeof word, "0x%02X%02X,", bits[std::size_t(2 * i)], bits[std::size_t(2 * i + 1)]);
    ikon += word;
    // Three words of 16 pixels make one row of 48, so a line of text is a row of the face.
    if (i % 3 == 2) ikon += "\n";
  }
  return ikon;
}

// Random pixels are compressed by the command-line tool, wrapped in a mail header and read back,
// so the reader is measured against the source bits and not against its own encoder.
TEST(XFaceTest, CompfaceTextEqualsItsSource) {
  OD_REQUIRE_INSTALLED(test::haveTool("compface") && test::haveTool("uncompface"), "compface");
  test::ScratchFolder folder;
  const Bytes bits = test::seededBytes(288, 5);
  const std::string ikon = ikonText(bits);
  ASSERT_TRUE(test::writeFileBytes(folder.file("face.ikon"), Bytes(ikon.begin(), ikon.end())));
  ASSERT_TRUE(test::shell("compface " + folder.file("face.ikon") + " > " + folder.file("face.xf")));
  // The decoder compface ships gives the source back.
  ASSERT_TRUE(test::shell("uncompface " + folder.file("face.xf") + " | cmp -s - " + folder.file("face.ikon")));
  const Bytes compressed = test::readFileBytes(folder.file("face.xf"));
  // The tag stands on the second line, so the reader has to search for it and cannot expect it at
  // the start.
  const std::string mail = "From: someone\nX-Face: " + std::string(compressed.begin(), compressed.end()) + "\n";
  const Bytes file(mail.begin(), mail.end());

  test::CodecHarness h;
  ASSERT_TRUE(readXFaceImage(h.args(file, "face.txt")));
  EXPECT_EQ(h.rec()->BitsProPixel, 1);
  EXPECT_EQ(h.verfahren(), "X-Face");
  Bytes expected;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 48; ++x) {
      // A row is 6 bytes with the leftmost pixel in the top bit: x = 10, y = 1 looks at byte 7,
      // shifted right by 5. A set bit is black, so it maps to 0.
      const UInt8 v = (bits[std::size_t(y * 6 + x / 8)] >> (7 - x % 8)) & 1 ? 0 : 255;
      expected.insert(expected.end(), {v, v, v});
    }
  EXPECT_EQ(test::documentPicture(h), (RGBPicture{48, 48, expected}));

  // The tag counts only within the first 4,096 bytes, and only in text.
  std::string late(4097, 'a');
  // The mail's first line takes 14 characters, so the tag now starts at 4111, outside the range
  // searched.
  late += mail;
  // A byte of 1 is below the lowest value accepted as text, so the search ends before it reaches
  // the tag.
  std::string binary = "\x01" + mail;
  for (const std::string& s : {late, binary}) {
    test::CodecHarness refused;
    EXPECT_FALSE(readXFaceImage(refused.args(Bytes(s.begin(), s.end()), "face.txt")));
  }
}

// The opposite direction: the same pixels go through encodeXFaceText and through the compface
// tool, and the two texts must agree byte for byte.
TEST(XFaceTest, EncodedFaceIsTheCompfaceToolsText) {
  OD_REQUIRE_INSTALLED(test::haveTool("compface") && test::haveTool("uncompface"), "compface");
  test::ScratchFolder folder;
  const Bytes bits = test::seededBytes(288, 11);
  UInt8 face[48 * 48];
  const std::string ikon = ikonText(bits);
  // Unpacks the bits into the one byte a pixel that the encoder takes. Rows need no padding
  // because 48 is a multiple of 8, so the pixel number alone finds the bit.
  for (int p = 0; p < 48 * 48; ++p) face[p] = (bits[std::size_t(p / 8)] >> (7 - p % 8)) & 1;
  ASSERT_TRUE(test::writeFileBytes(folder.file("face.ikon"), Bytes(ikon.begin(), ikon.end())));
  ASSERT_TRUE(test::shell("compface " + folder.file("face.ikon") + " > " + folder.file("face.xf")));
  const std::optional<std::string> text = encodeXFaceText(face);
  ASSERT_TRUE(text);
  const Bytes tool = test::readFileBytes(folder.file("face.xf"));
  // The text follows "X-Face:": a blank first, as the tool writes it.
  EXPECT_EQ(*text, std::string(tool.begin(), tool.end()));
  ASSERT_FALSE(text->empty());
  EXPECT_EQ(text->front(), ' ');
  // The text goes into a mail header, so nothing but printable ASCII and line feeds may appear.
  for (const char c : *text) EXPECT_TRUE(c == '\n' || (c >= ' ' && c <= '~'));
  // A null face is turned down before the library is used at all.
  EXPECT_FALSE(encodeXFaceText(nullptr));
}

// Covers a complete file, one that ends early in the green plane, and a wrong extension. The names
// "a.CVP" and "a.cvp" show that the case of the extension does not matter.
TEST(CVPTest, ThreePlanesAndZerosPastTheFile) {
  Bytes file = test::seededBytes(3 * 512 * 512, 6);
  test::CodecHarness h;
  ASSERT_TRUE(readCVPImage(h.args(file, "a.CVP")));
  const RGBPicture p = test::documentPicture(h);
  ASSERT_EQ(p.width, 512);
  // Takes the first pixel, one inside the second row (777 is row 1, column 265) and the last. A
  // mistake in the row step or in the plane offset would show at the later two.
  for (SInt64 i : {SInt64(0), SInt64(777), SInt64(512 * 512 - 1)}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(p.rgb[std::size_t(3 * i)], file[std::size_t(i)]);
    EXPECT_EQ(p.rgb[std::size_t(3 * i + 1)], file[std::size_t(512 * 512 + i)]);
    EXPECT_EQ(p.rgb[std::size_t(3 * i + 2)], file[std::size_t(2 * 512 * 512 + i)]);
  }
  // Keeps the whole red plane and the first ten green bytes; blue is missing altogether.
  file.resize(512 * 512 + 10);
  test::CodecHarness shortFile;
  ASSERT_TRUE(readCVPImage(shortFile.args(file, "a.cvp")));
  const RGBPicture q = test::documentPicture(shortFile);
  // Pixel 0 still has its green byte, pixel 11 lies past the ten that are left, and blue reads as
  // 0 from the first pixel on.
  EXPECT_EQ(q.rgb[1], file[512 * 512]);
  EXPECT_EQ(q.rgb[3 * 11 + 1], 0);
  EXPECT_EQ(q.rgb[2], 0);
  test::CodecHarness other;
  EXPECT_FALSE(readCVPImage(other.args(file, "a.raw")));
}

// The lengths exercise the camera table, the two aspect ratios after it, and the refusals.
TEST(MagicLanternTest, GeometryTableThenAspectRatios) {
  struct Case {
    SInt64 length;
    MagicLanternGeometry expected;
  };
  // 2073600 fits one 1920 × 540 tile and also two of 960 × 540, and the smaller grid must win. 24
  // and 288 match no table entry and fall to 4/3 and 16/9. Of the refusals, 691201 is odd, 2 is
  // below the minimum, and 30 means 15 pixels, for which the ratios give 4 × 3 and 5 × 2, neither
  // of them 15.
  const Case cases[] = {
      {691200, {1, 1, 720, 480}},    {4147200, {1, 1, 1920, 1080}}, {8294400, {1, 2, 1920, 1080}},
      {2073600, {1, 1, 1920, 540}},  {24, {1, 1, 4, 3}},            {288, {1, 1, 16, 9}},
      {691201, {}},                  {2, {}},                       {30, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const MagicLanternGeometry g = findMagicLantern422Geometry(c.length);
    EXPECT_EQ(g.across, c.expected.across);
    EXPECT_EQ(g.down, c.expected.down);
    EXPECT_EQ(g.tileWidth, c.expected.tileWidth);
    EXPECT_EQ(g.tileHeight, c.expected.tileHeight);
  }
}

TEST(MagicLanternTest, TilesEqualNumpysConversion) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("numpy"), "python3-numpy");
  test::ScratchFolder folder;
  // 691200 bytes are exactly one 720 × 480 tile at 2 bytes a pixel, so this covers the colour
  // conversion and not the placing of several tiles.
  const Bytes file = test::seededBytes(691200, 8);
  ASSERT_TRUE(test::writeFileBytes(folder.file("a.422"), file));
  // The script repeats the conversion on whole arrays: 360 pairs a row, with the chroma of a pair
  // repeated for its two pixels. The function q divides magnitudes and puts the sign back, because
  // numpy's // rounds down where C++ truncates: -1500000 would give -2 instead of -1.
  const std::string script = R"(
import sys, numpy as np
d = np.fromfile(sys.argv[1], dtype=np.uint8).reshape(480, 360, 4).astype(np.int64)
u = d[:, :, 0].astype(np.int8).astype(np.int64); v = d[:, :, 2].astype(np.int8).astype(np.int64)
y = np.stack([d[:, :, 1], d[:, :, 3]], axis=2).reshape(480, 720)
u = np.repeat(u, 2, axis=1); v = np.repeat(v, 2, axis=1)
def q(a):
    return np.clip(np.sign(a) * (np.abs(a) // 1000000), 0, 255)
y = y * 1000000
rgb = np.stack([q(y + v * 1402000 + 500000), q(y - u * 344136 - v * 714141 + 500000), q(y + u * 1772000 + 500000)], axis=2)
with open(sys.argv[2], 'wb') as f:
    f.write(b'P6\n720 480\n255\n' + rgb.astype(np.uint8).tobytes())
)";
  ASSERT_TRUE(test::runPython(folder.path(), script, folder.file("a.422") + " " + folder.file("np.ppm")));
  test::CodecHarness h;
  ASSERT_TRUE(readMagicLantern422Image(h.args(file, "a.422")));
  EXPECT_EQ(h.verfahren(), "MAGIC LANTERN .422");
  EXPECT_EQ(test::documentPicture(h), test::parsePPM(test::readFileBytes(folder.file("np.ppm"))));
}

// The file is written by pgmtofs, then the reader's picture is compared both with what fstopgm
// makes of it and with the original levels.
TEST(FaceSaverTest, PgmtofsFilesEqualFstopgm) {
  OD_REQUIRE_INSTALLED(test::haveTool("pgmtofs") && test::haveTool("fstopgm"), "netpbm");
  test::ScratchFolder folder;
  // The sides differ, so exchanged width and height or a wrong row order cannot pass unnoticed.
  const Bytes levels = test::seededBytes(24 * 17, 9);
  std::string pgm = "P5\n24 17\n255\n";
  Bytes pgmBytes(pgm.begin(), pgm.end());
  pgmBytes.insert(pgmBytes.end(), levels.begin(), levels.end());
  ASSERT_TRUE(test::writeFileBytes(folder.file("in.pgm"), pgmBytes));
  ASSERT_TRUE(test::shell("pgmtofs " + folder.file("in.pgm") + " > " + folder.file("a.fs")));
  const Bytes file = test::readFileBytes(folder.file("a.fs"));
  test::CodecHarness h;
  ASSERT_TRUE(readFaceSaverImage(h.args(file, "a.fs")));
  EXPECT_EQ(test::documentPicture(h), test::netpbmPicture(folder, "fstopgm " + folder.file("a.fs")));
  EXPECT_EQ(test::documentPicture(h), (RGBPicture{24, 17, greyRGB(levels)}));
  EXPECT_EQ(h.verfahren(), "FaceSaver");
  // The header text is kept as the comment, so the size line of the file must be found in it.
  EXPECT_NE(h.comment().find("PicData: 24 17 8"), std::string::npos);
}

TEST(FaceSaverTest, HexDigitsAndRefusals) {
  // Other characters are skipped even between the two digits of a byte: "zz4g1" gives 0x41, " A-f"
  // gives 0xAF, and then the text is used up.
  const std::string text = "zz4g1 A-f";
  SInt64 at = 0;
  const auto* t = reinterpret_cast<const UInt8*>(text.data());
  EXPECT_EQ(readFaceSaverHexByte(t, SInt64(text.size()), &at), 0x41);
  EXPECT_EQ(readFaceSaverHexByte(t, SInt64(text.size()), &at), 0xAF);
  EXPECT_EQ(readFaceSaverHexByte(t, SInt64(text.size()), &at), -1);

  std::string header = "FirstName: a\nLastName: b\nE-mail: c\nTelephone: d\nCompany: e\nAddress1: f\nAddress2: g\n"
                       "CityStateZip: h\nDate: i\nPicData: 4 2 8\nImage: 4 2 8\n\n";
  // Eight pairs of digits fill the 4 × 2 picture; the line feeds after them are not digits and add
  // no samples.
  const std::string good = header + "0102030405060708" + std::string(120, '\n');
  test::CodecHarness h;
  ASSERT_TRUE(readFaceSaverImage(h.args(Bytes(good.begin(), good.end()), "a.fs")));
  // The bottom row comes first.
  EXPECT_EQ(test::documentPicture(h), (RGBPicture{4, 2, greyRGB({5, 6, 7, 8, 1, 2, 3, 4})}));
  // Digits that run out leave the rest black.
  const std::string cut = header + "0A0B" + std::string(120, '\n');
  // The two bytes present belong to the bottom row, so 10 and 11 appear at its left, below a black
  // top row.
  test::CodecHarness shortData;
  ASSERT_TRUE(readFaceSaverImage(shortData.args(Bytes(cut.begin(), cut.end()), "a.fs")));
  EXPECT_EQ(test::documentPicture(shortData), (RGBPicture{4, 2, greyRGB({0, 0, 0, 0, 10, 11, 0, 0})}));

  std::string huge = good;
  // The first "4 2 8" stands in the PicData line, so that size is the one replaced.
  huge.replace(huge.find("4 2 8"), 5, "60000 60000 8");
  // In order: a file cut to 190 characters, a first key with a small n, a size far too large, no
  // PicData line, and depths of 0 and 16. The std::string copies keep good itself unchanged
  // between the entries.
  const std::string refused[] = {good.substr(0, 190), "Firstname" + good.substr(9), huge,
                                 std::string(good).replace(good.find("PicData"), 7, "PicDat_"),
                                 std::string(good).replace(good.find("4 2 8"), 5, "4 2 0"),
                                 std::string(good).replace(good.find("4 2 8"), 5, "4 2 16")};
  for (const std::string& s : refused) {
    test::CodecHarness r;
    EXPECT_FALSE(readFaceSaverImage(r.args(Bytes(s.begin(), s.end()), "a.fs")));
    EXPECT_EQ(getCurrentImageContext(r.document.get()), nullptr);
  }
}

// Reads a three-row chart whose header ends its lines with carriage return and line feed and gives
// its size in the two-value form of "RA=".
TEST(BSBTest, HeaderPaletteAndRunRows) {
  const std::string header = "! a chart\r\nVER/3.0\r\nBSB/NA=TEST,RA=20,3,DU=254\r\nRGB/1,255,0,0\r\nRGB/2,0,128,0\r\n"
                             "RGB/3,1,2,3\r\nIFM/5\r\n";
  // A run is a colour and a length. Run colours count from 0 while the RGB lines count from 1, so
  // {0, 5} draws five pixels of RGB/1.
  const Bytes file = test::bsbFile(header, {{{0, 5}, {1, 15}}, {{2, 20}}, {{1, 2}, {0, 200}}});
  test::CodecHarness h;
  ASSERT_TRUE(readBSBImage(h.args(file, "chart.KAP")));
  EXPECT_EQ(h.verfahren(), "BSB/KAP");
  EXPECT_EQ(h.rec()->Format, FOUR_CHAR_CODE(".BSB"));
  EXPECT_EQ(h.comment().substr(0, 9), "! a chart");
  Bytes expected;
  // Appends one colour n times, so an expected row reads like the runs that made it.
  const auto put = [&](int n, std::initializer_list<UInt8> c) {
    for (int i = 0; i < n; ++i) expected.insert(expected.end(), c);
  };
  put(5, {255, 0, 0}), put(15, {0, 128, 0});
  put(20, {1, 2, 3});
  put(2, {0, 128, 0}), put(18, {255, 0, 0});  // a run of 200 stops at the width
  EXPECT_EQ(test::documentPicture(h), (RGBPicture{20, 3, expected}));

  // The four-value form gives the size from its last two values.
  const Bytes kap = test::bsbFile("RA=0,0,4,1\nRGB/1,9,9,9\n", {{{0, 4}}});
  test::CodecHarness four;
  ASSERT_TRUE(readBSBImage(four.args(kap, "a.bsb")));
  EXPECT_EQ(test::documentPicture(four), (RGBPicture{4, 1, greyRGB({9, 9, 9, 9})}));
}

// Separates damage that refuses the file, found in its name or header, from damage to the row
// offsets, after which the chart still opens with an empty picture.
TEST(BSBTest, HeadersAndOffsetsThatDoNotHold) {
  const std::vector<std::vector<test::BSBRun>> rows = {{{0, 4}}};
  Bytes tableOutside = test::bsbFile("RA=4,1\n", rows);
  // The last four bytes locate the row table and the entry before them locates the row. 0xF0 in
  // the low byte of either points past the end of this short file.
  tableOutside[tableOutside.size() - 1] = 0xF0;
  Bytes rowOutside = test::bsbFile("RA=4,1\n", rows);
  rowOutside[rowOutside.size() - 5] = 0xF0;
  struct Case {
    const char* what;
    Bytes file;
    const char* name;
    bool opens;
  };
  const Case cases[] = {
      {"an RA= line of neither form", test::bsbFile("BSB/RA=x,y\n", rows), "a.kap", false},
      {"no size", test::bsbFile("RGB/1,1,1,1\n", rows), "a.kap", false},
      {"a line without its line feed", test::bsbFile("RA=4,1", rows), "a.kap", false},
      {"another extension", test::bsbFile("RA=4,1\n", rows), "a.txt", false},
      {"no header end", Bytes{'R', 'A', '=', '4', ',', '1', '\n'}, "a.kap", false},
      {"a size past the budget", test::bsbFile("RA=60000,60000\n", rows), "a.kap", false},
      {"the row table outside the file", tableOutside, "a.kap", true},
      {"a row outside the file", rowOutside, "a.kap", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::CodecHarness h;
    EXPECT_EQ(readBSBImage(h.args(c.file, c.name)), c.opens);
    if (c.opens) {
      // An unreadable row keeps index 0, and without RGB lines that colour is black: 4 pixels of 3
      // bytes are 12 zeros.
      EXPECT_EQ(test::documentPicture(h), (RGBPicture{4, 1, Bytes(12, 0)}));
    }
  }
}

// A Fuji BAS text header of the depth and size.
std::string fujiHeader(int bits, int width, int height) {
  return "BAS_IMAGE_FILE\nname\nplate\n100\n50\n" + std::to_string(bits) + "\n" + std::to_string(width) + "\n" +
         std::to_string(height) + "\n4000\nend\n";
}

// The text file holds the header alone; the samples come from the file of the same name ending in
// .IMG, so both are written again for each depth.
TEST(FujiBASTest, TextHeaderWithItsIMGCompanion) {
  test::ScratchFolder folder;
  struct Case {
    int bits;
    Bytes data;
    Bytes expected;
  };
  // Levels are inverted after scaling. At 10 bits, 0x02 and 0xFC give 128 + 63 = 191, stored as
  // 64; at 12 bits, 0x0A and 0xBC give 160 + 11 = 171, stored as 84.
  const Case cases[] = {
      {8, {0, 1, 2, 250, 254, 255}, {255, 254, 253, 5, 1, 0}},
      // 10 bits: (b0 × 64 + b1 / 4) & 255; 12: (b0 × 16 + b1 / 16) & 255; 16: b0.
      {10, {0x02, 0xFC, 0x01, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}, {255 - 0xBF, 255 - 0x40, 255, 255, 255, 255}},
      {12, {0x0A, 0xBC, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {255 - 0xAB, 255, 255, 255, 255, 255}},
      {16, {0x7F, 0xFF, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {255 - 0x7F, 255 - 0x10, 255, 255, 255, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    const std::string header = fujiHeader(c.bits, 3, 2);
    ASSERT_TRUE(test::writeFileBytes(folder.file("plate.txt"), Bytes(header.begin(), header.end())));
    ASSERT_TRUE(test::writeFileBytes(folder.file("plate.IMG"), c.data));
    FSRef ref;
    ASSERT_EQ(FSRefFromPOSIXPath(folder.file("plate.txt"), &ref), 0);
    test::CodecHarness h;
    const Bytes bytes(header.begin(), header.end());
    CodecReadArgs a = h.args(bytes, "plate.txt");
    // The companion is found through this reference, so the bytes alone would not be enough.
    a.file = &ref;
    ASSERT_TRUE(readFujiBASImage(a));
    EXPECT_EQ(test::documentPicture(h), (RGBPicture{3, 2, greyRGB(c.expected)}));
    EXPECT_EQ(h.verfahren(), "FUJI");
    EXPECT_EQ(h.rec()->Format, FOUR_CHAR_CODE("TEXT"));
    EXPECT_NE(h.comment().find("RESOLUTION"), std::string::npos);
    EXPECT_NE(h.comment().find("100*50µm"), std::string::npos);
    EXPECT_NE(h.comment().find("4000"), std::string::npos);
  }
  // A size the companion cannot fill is refused before anything is allocated.
  {
    // This header asks for 60000 × 60000 × 2 bytes, about 7.2 GB, against a companion of 100. It
    // is passed in memory; plate.txt on disk keeps the text of the last case.
    const std::string header = fujiHeader(16, 60000, 60000);
    ASSERT_TRUE(test::writeFileBytes(folder.file("plate.IMG"), Bytes(100, 1)));
    FSRef ref;
    ASSERT_EQ(FSRefFromPOSIXPath(folder.file("plate.txt"), &ref), 0);
    const Bytes bytes(header.begin(), header.end());
    test::CodecHarness h;
    CodecReadArgs a = h.args(bytes, "plate.txt");
    a.file = &ref;
    EXPECT_FALSE(readFujiBASImage(a));
    EXPECT_EQ(getCurrentImageContext(h.document.get()), nullptr);
  }
  // Without the companion nothing is read and nothing is said.
  std::remove(folder.file("plate.IMG").c_str());
  FSRef ref;
  ASSERT_EQ(FSRefFromPOSIXPath(folder.file("plate.txt"), &ref), 0);
  const std::string header = fujiHeader(8, 3, 2);
  const Bytes bytes(header.begin(), header.end());
  test::CodecHarness missing;
  CodecReadArgs a = missing.args(bytes, "plate.txt");
  a.file = &ref;
  a.alertKind = 0;
  EXPECT_FALSE(readFujiBASImage(a));
  EXPECT_EQ(getCurrentImageContext(missing.document.get()), nullptr);
  for (int bits : {7, 17}) {
    const std::string bad = fujiHeader(bits, 3, 2);
    const Bytes badBytes(bad.begin(), bad.end());
    test::CodecHarness h;
    CodecReadArgs b = h.args(badBytes, "plate.txt");
    b.file = &ref;
    EXPECT_FALSE(readFujiBASImage(b));
  }
}

// Here the header sits in a resource and the samples in the data fork of the same file.
TEST(FujiBASTest, ResourceHeaderOverTheDataFork) {
  test::ScratchFolder folder;
  // Four big-endian 16-bit samples, one for each pixel of the 2 × 2 picture.
  const Bytes data = {0x12, 0x34, 0xFF, 0xC0, 0x00, 0x40, 0x80, 0x00};
  ASSERT_TRUE(test::writeFileBytes(folder.file("plate"), data));
  FSRef ref;
  ASSERT_EQ(FSRefFromPOSIXPath(folder.file("plate"), &ref), 0);
  Bytes resource(3840, 0);
  // Writes a length byte and then the characters, without a NUL; the fields used below start at
  // multiples of 256.
  const auto pascal = [&](std::size_t at, const std::string& s) {
    resource[at] = UInt8(s.size());
    std::memcpy(resource.data() + at + 1, s.data(), s.size());
  };
  // The first two are the resolution, then come the depth of 14 bits, the width and the height.
  pascal(768, "25"), pascal(1024, "50"), pascal(1280, "14"), pascal(1536, "2"), pascal(1792, "2");
  pascal(2048, "1000"), pascal(2560, "1999-01-02"), pascal(3328, "BAS"), pascal(3584, "a plate");
  ResourceMapFile* fork = nullptr;
  ASSERT_EQ(openResourceMapFile(&ref, 3, &fork), 0);
  // The resource goes into the file's resource fork, so the eight sample bytes in the data fork
  // stay as written.
  ASSERT_EQ(addResourceToMapFile(fork, FOUR_CHAR_CODE("fff1"), 128, "", resource.data(), resource.size()), 0);
  ASSERT_EQ(closeResourceMapFile(&fork), 0);

  test::CodecHarness h;
  CodecReadArgs a = h.args(data, "plate");
  a.file = &ref;
  ASSERT_TRUE(readFujiBASResourceImage(a));
  // 14 bits: (b0 × 4 + b1 / 64) & 255, white first.
  Bytes levels;
  // 0x12 and 0x34 give 72 + 0 = 72, so 183. 0xFF and 0xC0 give 1020 + 3 = 1023, whose low byte is
  // 255, so 0.
  for (std::size_t i = 0; i < data.size(); i += 2) levels.push_back(UInt8(255 - ((data[i] * 4 + data[i + 1] / 64) & 255)));
  EXPECT_EQ(test::documentPicture(h), (RGBPicture{2, 2, greyRGB(levels)}));
  EXPECT_EQ(h.rec()->Format, FOUR_CHAR_CODE("FujA"));
  for (const char* s : {"RESOLUTION", "25*50µm", "1999-01-02", "READER", "a plate"})
    EXPECT_NE(h.comment().find(s), std::string::npos) << s;

  // Not for the browser's previews (report mode 4), nor for a file without the resource.
  test::CodecHarness preview;
  CodecReadArgs p = preview.args(data, "plate");
  p.file = &ref;
  p.alertKind = 4;
  EXPECT_FALSE(readFujiBASResourceImage(p));
  // Holds the same samples without the resource, which shows that recognition rests on the
  // resource and not on the data.
  ASSERT_TRUE(test::writeFileBytes(folder.file("other"), data));
  FSRef other;
  ASSERT_EQ(FSRefFromPOSIXPath(folder.file("other"), &other), 0);
  test::CodecHarness none;
  CodecReadArgs n = none.args(data, "other");
  n.file = &other;
  EXPECT_FALSE(readFujiBASResourceImage(n));
}

// Covers the raw import's preview, including its failure, and the fixed-width field reader.
TEST(RawDataTest, DecodesIntoAContextOfItsOwn) {
  // Twelve bytes are just enough for the 4 × 3 picture at one byte a pixel.
  const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  test::CodecHarness h;
  RawImportParameters p;
  p.width = 4, p.height = 3;
  CGContextRef image = nullptr;
  CGRect bounds{};
  ASSERT_TRUE(decodeRawDataToContext(h.context.get(), {data.data(), SInt64(data.size())}, p, &image, &bounds));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(CGBitmapContextGetWidth(image), 4u);
  EXPECT_EQ(bounds.size.width, 4);
  EXPECT_EQ(bounds.size.height, 3);
  // The context was handed over retained, so the test has to release it.
  CGContextRelease(image);
  EXPECT_EQ(getByteBlockLength({data.data(), 12}), 12);
  // Without data the length counts for nothing: a null block reports 0 although 12 is stored.
  EXPECT_EQ(getByteBlockLength({nullptr, 12}), 0);
  p.colorMode = 7;
  EXPECT_FALSE(decodeRawDataToContext(h.context.get(), {data.data(), 12}, p, &image, &bounds));
  // The variable still held the context released above, so the failing call must itself have set
  // it to null; a caller is never left with an old pointer.
  EXPECT_EQ(image, nullptr);

  const char fields[] = "abc\0\0defghij";
  SInt64 at = 0;
  // One byte more than the widest field read here, 6 characters, would already do; the extra byte
  // is for the closing NUL.
  char buffer[8];
  // sizeof less one leaves out the literal's own NUL, so the text is 12 characters long. The copy
  // stops at the first NUL after "abc", yet the position moves on by the full 5.
  readZeroTerminatedField(fields, sizeof fields - 1, &at, buffer, 5);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(at, 5);
  readZeroTerminatedField(fields, sizeof fields - 1, &at, buffer, 4);
  EXPECT_STREQ(buffer, "defg");
  // Starts at 9 with three characters left, so the end of the text stops the copy before the width
  // of 6 does.
  readZeroTerminatedField(fields, sizeof fields - 1, &at, buffer, 6);
  EXPECT_STREQ(buffer, "hij");
}

}  // namespace
}  // namespace od
