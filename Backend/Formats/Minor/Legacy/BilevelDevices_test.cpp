// The phone and handheld formats: WBMP against netpbm and ImageMagick, the
// Nokia, LOGO and Portfolio files against their layouts and through their
// readers, OTA's headers and its bit stream as ImageMagick's OTB reader sees
// it, and the writers' notes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Backend/Formats/Minor/Legacy/BilevelDevices.h"
#include "Backend/Formats/Minor/MinorTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;
using test::RGBPicture;

// Black and white in a fixed pseudo-random pattern, its top left pixel black
// and the pixel right of it white, so a flip or a shift shows.
RGBPicture bilevelPicture(SInt64 width, SInt64 height, unsigned seed = 3) {
  RGBPicture p = test::patternPicture(width, height, 2, seed);
  // The first three bytes are the top left pixel, so the picture must have at least one.
  std::memset(p.rgb.data(), 0, 3);
  // A picture one pixel wide has no right neighbour; the write would land in the next row or past
  // the end.
  if (width > 1) std::memset(p.rgb.data() + 3, 255, 3);
  return p;
}

RGBPicture whitePicture(SInt64 width, SInt64 height) {
  return RGBPicture{width, height, Bytes(std::size_t(width * height * 3), 255)};
}

// A document opened from a PPM of the given picture, from which the writers under test get their
// image. It must stay alive for as long as the arguments made by args() are used, since they point
// to its context and document.
struct BilevelSource {
  test::CodecHarness h;
  test::ScratchFolder folder;
  explicit BilevelSource(const RGBPicture& picture) {
    // The non-fatal EXPECT form is needed because a fatal assertion returns from its function,
    // which a constructor does not allow.
    EXPECT_TRUE(test::writeFileBytes(folder.file("in.ppm"), test::ppmBytes(picture)));
    EXPECT_EQ(test::openedWithLoadIndex(h, 1, folder.file("in.ppm")).width, picture.width);
  }
  CodecWriteArgs args(test::WriteTarget& target, const std::string& name) {
    return target.args(h.context.get(), h.document.get(), getCurrentImageContext(h.document.get()), name);
  }
};

// readWith calls a reader with the read arguments alone, so these wrappers fix the probing flag.
bool readWBMPOpened(const CodecReadArgs& a) { return readWBMPImage(a, false); }
bool readWBMPProbed(const CodecReadArgs& a) { return readWBMPImage(a, true); }
bool readLogoOpened(const CodecReadArgs& a) { return readLOGOImage(a, false); }

// Each case is a whole file in bytes. A declined file is recognised by the width 0 of the picture
// that readWith hands back.
TEST(BilevelDevices, WBMPHeadersAsTheReaderTakesThem) {
  const struct Case {
    const char* what;
    Bytes file;
    const char* name;
    bool probed;
    SInt64 width;  // 0: declined
  } cases[] = {
      {"plain", {0, 0, 16, 1, 0x00, 0xFF}, "a.wbmp", false, 16},
      {"width 0x81 0x00 is 128",
       [] {
         Bytes b = {0, 0, 0x81, 0x00, 1};
         // Five header bytes, then one row of 128 / 8 = 16 bytes.
         b.resize(5 + 16, 0xFF);
         return b;
       }(),
       "a.wbmp", false, 128},
      {"type 1", {1, 0, 16, 1, 0x00, 0xFF}, "a.wbmp", false, 0},
      {"ten continuation bytes",
       {0, 0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 16, 1, 0, 0xFF},
       "a.wbmp",
       false,
       0},
      {"a value beyond 2^24", {0, 0, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 1, 0}, "a.wbmp", false, 0},
      {"rows short of the height", {0, 0, 16, 2, 0x00, 0xFF}, "a.wbmp", false, 0},
      {"width 0", {0, 0, 0, 1, 0}, "a.wbmp", false, 0},
      {"extension headers announced", {0, 0x80, 16, 1, 0x00, 0xFF}, "a.wbmp", false, 0},
      {"a fixed header field set", {0, 0x01, 16, 1, 0x00, 0xFF}, "a.wbmp", false, 0},
      {"probed with another extension", {0, 0, 16, 1, 0x00, 0xFF}, "a.bin", true, 0},
      {"probed as WBM", {0, 0, 16, 1, 0x00, 0xFF}, "a.WBM", true, 16},
  };
  // In the case beyond 2^24 the first four size bytes already set bit 24, so the reader gives up
  // before the fifth. The ten continuation bytes fail at the limit of five.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RGBPicture p = test::readWith(c.probed ? readWBMPProbed : readWBMPOpened, c.file, c.name);
    EXPECT_EQ(p.width, c.width);
    // The pixel checks need a picture at least nine pixels wide; declined cases have none. The
    // data bytes 0x00 and 0xFF make pixels 0 to 7 black and 8 to 15 white.
    if (c.width == 16) {
      EXPECT_EQ(p.rgb[0], 0);  // a 0 bit is black
      EXPECT_EQ(p.rgb[8 * 3], 255);
    }
  }
}

// The pictures hold pure black and white, so a round trip can be compared for exact equality,
// without a tolerance.
TEST(BilevelDevices, WBMPAgainstNetpbmAndImageMagick) {
  OD_REQUIRE_INSTALLED(test::haveTool("wbmptopbm") && test::haveTool("pbmtowbmp"), "netpbm");
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "imagemagick");
  test::NoteRecorder recorder;
  const struct Case {
    // 120 × 100 takes 15 × 100 + 4 = 1504 bytes and lies over the note's limit; 100 × 100 takes
    // 1304 and stays under it. 13 × 7 is there for a row whose last byte is only partly used.
    SInt64 width, height;
    std::size_t notes;  // 12 always, 16 above 1,397 bytes
  } cases[] = {{120, 100, 2}, {100, 100, 1}, {13, 7, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const RGBPicture picture = bilevelPicture(c.width, c.height);
    BilevelSource source(picture);
    source.h.context->showNotifications = true;
    // The recorder is shared by the cases, so notes from the one before must go.
    recorder.notes.clear();
    test::WriteTarget target;
    CodecWriteArgs args = source.args(target, "x.wbmp");
    args.alertKind = 0;
    ASSERT_TRUE(writeWBMPImage(args));
    // Fatal, because the next checks index into the notes.
    ASSERT_EQ(recorder.notes.size(), c.notes);
    EXPECT_NE(recorder.notes[0].find("supports only black & white"), std::string::npos);
    if (c.notes == 2) {
      EXPECT_NE(recorder.notes[1].find("larger than 1397 bytes"), std::string::npos);
    }
    const std::string out = target.folder.file("x.wbmp");
    // Two foreign decoders read the same file, so a mistake shared by our own writer and reader
    // would still show.
    EXPECT_EQ(test::netpbmPicture(target.folder, "wbmptopbm " + out), picture);
    EXPECT_EQ(test::netpbmPicture(target.folder, "convert " + out + " ppm:-"), picture);

    // And ours reads what pbmtowbmp writes.
    ASSERT_TRUE(test::writeFileBytes(target.folder.file("p.ppm"), test::ppmBytes(picture)));
    // The fixed threshold keeps pgmtopbm from dithering, which could change pixels and spoil the
    // exact comparison.
    ASSERT_TRUE(
        test::shell("cd " + target.folder.path() + " && ppmtopgm p.ppm | pgmtopbm -threshold | pbmtowbmp > p.wbmp"));
    EXPECT_EQ(test::readWith(readWBMPOpened, test::readFileBytes(target.folder.file("p.wbmp")), "p.wbmp"), picture);
  }
}

TEST(BilevelDevices, NokiaFilesReadAndWritten) {
  // Builds the 16-byte header with the sizes low byte first, then the pixels as characters. The
  // sizes are not checked against the pixel count, which lets the bad cases below claim more than
  // they hold.
  const auto ngg = [](const char* tag, int width, int height, const std::string& pixels) {
    Bytes b(tag, tag + 3);
    b.insert(b.end(),
             {0, 1, 0, UInt8(width), UInt8(width >> 8), UInt8(height), UInt8(height >> 8), 1, 0, 1, 0, 0x4A, 0});
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
  };
  {
    test::CodecHarness h;
    // Eight characters for 4 × 2 pixels: the first row "0101" must come out white, black, white,
    // black.
    ASSERT_TRUE(readNokiaImage(h.args(ngg("NCG", 4, 2, "01011111"), "a.ncg")));
    const RGBPicture p = test::documentPicture(h);
    EXPECT_EQ(p.width, 4);
    const Bytes firstRow(p.rgb.begin(), p.rgb.begin() + 12);
    EXPECT_EQ(firstRow, (Bytes{255, 255, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0}));
    // An NCG file is recorded under the same format code as NGG.
    EXPECT_EQ(h.rec()->Format, FOUR_CHAR_CODE("NGGC"));
    EXPECT_EQ(h.verfahren(), "Mobil Phone (Nokia)");
  }
  {
    // The codes are stored low byte first: 06 01 is 0x0106 = 262 and 1A 01 is 0x011A = 282. The
    // size 2 × 1 follows at offset 10 and the two pixels at offset 20.
    Bytes nol = {'N', 'O', 'L', 0, 1, 0, 0x06, 0x01, 0x1A, 0x01, 2, 0, 1, 0, 1, 0, 1, 0, 0x4A, 0, '1', '0'};
    test::CodecHarness h;
    ASSERT_TRUE(readNokiaImage(h.args(nol, "a.nol")));
    EXPECT_EQ(h.rec()->MNC, 262);
    EXPECT_EQ(h.rec()->MCC, 282);
    EXPECT_EQ(h.rec()->Format, FOUR_CHAR_CODE("NOL "));
  }
  // Dimensions over the data, a wrong tag and a wrong word are declined.
  for (const Bytes& bad : {ngg("NGG", 4, 3, "01011111"), ngg("NGX", 4, 2, "01011111"),
                           [&] {
                             Bytes b = ngg("NGG", 4, 2, "01011111");
                             // Byte 4 belongs to the fixed word after the tag, which must read 0,
                             // 1, 0.
                             b[4] = 0;
                             return b;
                           }(),
                           ngg("NGG", 0xFFFF, 0xFFFF, "0")})
    EXPECT_EQ(test::readWith(readNokiaImage, bad).width, 0);

  // Written as NGG and NOL (with the document's codes), read back the same.
  const RGBPicture picture = bilevelPicture(72, 14);
  for (int variant : {49, 50}) {
    SCOPED_TRACE(variant);
    BilevelSource source(picture);
    // Set in both rounds, though only the NOL file has room for them.
    source.h.rec()->MNC = 44;
    source.h.rec()->MCC = 234;
    test::WriteTarget target;
    ASSERT_TRUE(writeNokiaImage(source.args(target, "x.ngg"), variant));
    const Bytes file = test::readFileBytes(target.folder.file("x.ngg"));
    // One byte a pixel behind the header: 72 × 14 = 1008 bytes after 20 or 16.
    ASSERT_EQ(file.size(), std::size_t(variant == 50 ? 20 : 16) + 72 * 14);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 3), variant == 50 ? "NOL" : "NGG");
    // A fresh harness, so the codes checked below can only have come from the file.
    test::CodecHarness back;
    // The name has no extension here; the Nokia reader goes by the tag.
    ASSERT_TRUE(readNokiaImage(back.args(file, "x")));
    EXPECT_EQ(test::documentPicture(back), picture);
    if (variant == 50) {
      EXPECT_EQ(back.rec()->MNC, 44);
      EXPECT_EQ(back.rec()->MCC, 234);
    }
  }
}

TEST(BilevelDevices, OTAHeadersAndTheBitStream) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "imagemagick");
  const struct Case {
    // 72 × 14 fits the short header and fills 126 bytes. 300 is over 255 and calls for the long
    // one; its 3000 bits take 375 bytes, where rows padded to whole bytes would take 10 × 38 =
    // 380.
    SInt64 width, height;
    Bytes header;
    std::size_t dataBytes;
  } cases[] = {{72, 14, {0x00, 0x48, 0x0E, 0x01}, 126}, {300, 10, {0x10, 0x01, 0x2C, 0x00, 0x0A, 0x01}, 375}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width));
    const RGBPicture picture = bilevelPicture(c.width, c.height);
    BilevelSource source(picture);
    test::WriteTarget target;
    ASSERT_TRUE(writeOTAImage(source.args(target, "x.ota")));
    const Bytes file = test::readFileBytes(target.folder.file("x.ota"));
    ASSERT_EQ(file.size(), c.header.size() + c.dataBytes);
    EXPECT_TRUE(std::equal(c.header.begin(), c.header.end(), file.begin()));
    // Row after row with no fill between them: bit y × width + x is pixel (x,
    // y).
    bool same = true;
    for (SInt64 i = 0; i < c.width * c.height; ++i) {
      // Pixels are pure black or white, so the first colour component is enough.
      const bool black = picture.rgb[std::size_t(i * 3)] == 0;
      const bool set = file[c.header.size() + std::size_t(i / 8)] & (0x80 >> (i % 8));
      // Gathered into one flag, so a wrong stream gives one failure instead of thousands.
      same = same && black == set;
    }
    EXPECT_TRUE(same);
    // ImageMagick's OTB reader takes whole-byte rows: it agrees where the width
    // is a multiple of 8.
    if (c.width % 8 == 0) {
      EXPECT_EQ(test::netpbmPicture(target.folder, "convert otb:" + target.folder.file("x.ota") + " ppm:-"), picture);
    }
  }
}

TEST(BilevelDevices, LogoTextWrittenAtOneBitAndRead) {
  // 21 is not a multiple of 8, so the rows end in a partial byte and the reader has to use its
  // second length rule.
  const RGBPicture picture = bilevelPicture(21, 5);
  BilevelSource source(picture);
  test::WriteTarget target;
  ASSERT_TRUE(writeLOGOImage(source.args(target, "x.logo")));
  const Bytes file = test::readFileBytes(target.folder.file("x.logo"));
  // Digits 00, then 0x15 = 21, 0x05 = 5 and one bit of depth.
  EXPECT_EQ(std::string(file.begin(), file.begin() + 8), "00150501");
  // Each of the five rows takes three bytes, written as two digits apiece, behind the eight header
  // digits.
  EXPECT_EQ(file.size(), 8u + 5 * 3 * 2);
  EXPECT_EQ(test::readWith(readLogoOpened, file, "x.logo"), picture);

  // Lower-case digits and the format's own rows of width / 8 bytes.
  const Bytes text = test::textBytes("00100201ff00a5c3");
  // 0x10 by 0x02 is 16 × 2. The first row, ff00, makes pixel 0 black and pixel 8 white.
  const RGBPicture p = test::readWith(readLogoOpened, text, "x.logo");
  ASSERT_EQ(p.width, 16);
  EXPECT_EQ(p.rgb[0], 0);
  EXPECT_EQ(p.rgb[8 * 3], 255);
  // Probing asks for the extension; the length must be exact.
  EXPECT_EQ(test::readWith([](const CodecReadArgs& a) { return readLOGOImage(a, true); }, text, "x.txt").width, 0);
  // The lower-case extension is accepted although the reader compares with "PICT", so this also
  // covers the change of case in minorExtension.
  EXPECT_EQ(test::readWith([](const CodecReadArgs& a) { return readLOGOImage(a, true); }, text, "x.pict").width, 16);
  // One digit short, the text fits neither length rule.
  EXPECT_EQ(test::readWith(readLogoOpened, test::textBytes("00100201ff00a5c"), "x.logo").width, 0);

  // Larger than the header's byte: refused with a message, no file.
  BilevelSource large(whitePicture(256, 4));
  // 256 is the first width that no longer fits the header's byte, where it would wrap to 0.
  test::WriteTarget none;
  EXPECT_FALSE(writeLOGOImage(large.args(none, "big.logo")));
  EXPECT_FALSE(std::filesystem::exists(none.folder.file("big.logo")));
}

TEST(BilevelDevices, PortfolioPacketsAndScreens) {
  {
    // Packet bytes, the start of the expected screen and the number of bytes produced. The cases
    // cover a run followed by a literal, the skipped pair after 0x80, a zero count, a cut literal
    // and two runs of the greatest length, 2 × 127 = 254.
    const struct Case {
      Bytes packets;
      Bytes first;
      std::size_t made;
    } cases[] = {
        {{0x83, 0xAA, 0x02, 1, 2}, {0xAA, 0xAA, 0xAA, 1, 2}, 5},
        {{0x80, 0x55, 0x01, 7}, {7}, 1},
        {{0x00, 0x01, 9}, {9}, 1},
        {{0x05, 1, 2}, {1, 2}, 2},  // a literal packet cut by the end of the data
        {{0xFF, 0x11, 0xFF, 0x11}, {0x11}, 254},
    };
    for (const Case& c : cases) {
      UInt8 screen[1920] = {};
      EXPECT_EQ(unpackPGCBytes(c.packets.data(), c.packets.size(), screen), c.made);
      EXPECT_TRUE(std::equal(c.first.begin(), c.first.end(), screen));
    }
    // A packet running past byte 1,920 ends there.
    Bytes many;
    // Twenty runs of 127 would make 2540 bytes. Fifteen give 1905, so the sixteenth may add only
    // 15 and the rest must be left unread.
    for (int i = 0; i < 20; ++i) many.insert(many.end(), {0xFF, 0x22});
    UInt8 screen[1920];
    EXPECT_EQ(unpackPGCBytes(many.data(), many.size(), screen), 1920u);
  }
  UInt8 equal[1920];
  std::memset(equal, 0x5A, sizeof equal);
  Bytes expected;
  // 1920 = 15 × 127 + 15: fifteen full runs and a last one of 15, whose count byte is 0x80 + 15 =
  // 0x8F.
  for (int i = 0; i < 15; ++i) expected.insert(expected.end(), {0xFF, 0x5A});
  expected.insert(expected.end(), {0x8F, 0x5A});
  EXPECT_EQ(packPGCBytes(equal), expected);

  // A written screen reads back as the picture; the raw PGF of its rows too.
  test::NoteRecorder recorder;
  // Exactly the size of the screen, so the picture can be compared pixel for pixel after the round
  // trip.
  const RGBPicture picture = bilevelPicture(240, 64);
  BilevelSource source(picture);
  source.h.context->showNotifications = true;
  test::WriteTarget target;
  CodecWriteArgs args = source.args(target, "x.pgc");
  args.alertKind = 0;
  ASSERT_TRUE(writePGCImage(args));
  ASSERT_EQ(recorder.notes.size(), 1u);
  EXPECT_NE(recorder.notes[0].find("\"x.pgc\" will be converted"), std::string::npos);
  const Bytes file = test::readFileBytes(target.folder.file("x.pgc"));
  EXPECT_EQ(test::readWith(readPortfolioImage, file, "x.pgc"), picture);
  // The same bytes under another extension are declined, because this reader chooses its format by
  // the extension before it looks at the data.
  EXPECT_EQ(test::readWith(readPortfolioImage, file, "x.bin").width, 0);
  UInt8 raw[1920];
  // The packets begin behind the three signature bytes. Unpacked, they are the raw rows that a PGF
  // holds.
  ASSERT_EQ(unpackPGCBytes(file.data() + 3, file.size() - 3, raw), 1920u);
  EXPECT_EQ(test::readWith(readPortfolioImage, Bytes(raw, raw + 1920), "x.pgf"), picture);
  // One byte short of a screen is refused, unlike a PGC, whose packets may end early.
  EXPECT_EQ(test::readWith(readPortfolioImage, Bytes(raw, raw + 1919), "x.pgf").width, 0);
}

}  // namespace
}  // namespace od
