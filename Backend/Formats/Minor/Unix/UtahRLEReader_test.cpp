// Utah RLE: files of pnmtorle read as rletopnm reads them; the operations, the colour
// maps, the background and damaged files built by hand.
#include <gtest/gtest.h>

#include <string>

#include "Backend/Formats/Minor/MinorTestSupport.h"
#include "Backend/Formats/Minor/Unix/UtahRLEReader.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;
using test::RGBPicture;

// A header of the size, flags, colours and maps; then the background or filler bytes
// the caller adds.
Bytes utahRLEHeader(int width, int height, UInt8 flags, UInt8 colours, UInt8 maps = 0, UInt8 mapPower = 0) {
  // The reader takes width from offset 6 and height from offset 8, so four zero bytes stand
  // between the magic and the sizes. The result is exactly 15 bytes, the shortest file the reader
  // accepts.
  Bytes b{0x52, 0xCC, 0, 0, 0, 0};
  test::putLE(b, UInt32(width), 2);
  test::putLE(b, UInt32(height), 2);
  b.insert(b.end(), {flags, colours, 8, maps, mapPower});
  return b;
}

TEST(UtahRLE, FilesOfPnmtorleReadAsRletopnmReadsThem) {
  OD_REQUIRE_INSTALLED(test::haveTool("pnmtorle") && test::haveTool("rletopnm"), "netpbm");
  test::ScratchFolder folder;
  // An odd width of 131 is used, and the loop below overwrites rows 10 to 13 with one value, at
  // three bytes a pixel.
  RGBPicture picture = test::patternPicture(131, 37, 40, 3);
  // Runs as well as literal bytes: a band of one colour across the picture.
  for (SInt64 i = 131 * 10 * 3; i < 131 * 14 * 3; ++i) picture.rgb[std::size_t(i)] = 200;
  ASSERT_TRUE(test::writeFileBytes(folder.file("in.ppm"), test::ppmBytes(picture)));
  // These give three, one and four channels; the reader shows at most three, so the alpha channel
  // must leave the colours unchanged.
  for (const char* make : {"pnmtorle in.ppm", "ppmtopgm in.ppm | pnmtorle", "pnmtorle -alpha in.ppm"}) {
    SCOPED_TRACE(make);
    const std::string path = folder.file("in.rle");
    ASSERT_TRUE(test::shell("cd " + folder.path() + " && " + make + " > " + path + " 2>/dev/null"));
    const RGBPicture theirs = test::netpbmPicture(folder, "rletopnm " + path);
    // Without this check, a failed tool could leave two empty pictures that compare equal.
    ASSERT_EQ(theirs.width, 131);
    EXPECT_EQ(test::readWith(readUtahRLEImage, test::readFileBytes(path), "in.rle"), theirs);
  }
}

TEST(UtahRLE, OperationsMapsAndBackground) {
  const struct Case {
    const char* what;
    Bytes file;
    SInt64 pixel;  // which pixel to look at, top row first
    Bytes rgb;
  } cases[] = {
      // Three colours, background 1 2 3 without padding (odd count): set colour 0, run
      // of five 255s on the bottom row, end.
      {"a run of red on the bottom row",
       [] {
         Bytes b = utahRLEHeader(8, 4, 0, 3);
         b.insert(b.end(), {1, 2, 3, 0x02, 0, 0x06, 4, 255, 0, 0x07});
         return b;
       }(),
       3 * 8 + 4, {255, 0, 0}},
      {"the long skip of 300 lines",
       [] {
         Bytes b = utahRLEHeader(2, 302, 0, 1);
         b.insert(b.end(), {0, 0x41, 0, 44, 1, 0x06, 0, 77, 0, 0x07});  // one colour: no padding
         return b;
       }(),
       2, {77, 77, 77}},
      {"byte data of three, then padding",
       [] {
         // Three bytes are an odd count, so 0xEE must be stepped over; taken as an opcode, it
         // would end the reading before columns 3 and 4 get 99.
         Bytes b = utahRLEHeader(5, 1, 0, 1);
         b.insert(b.end(), {0, 0x05, 2, 10, 20, 30, 0xEE, 0x06, 1, 99, 0});
         return b;
       }(),
       3, {99, 99, 99}},
      {"byte data of four, no padding",
       [] {
         // Four bytes are even: skipping a pad byte here would swallow the 0x06 that fills column
         // 4.
         Bytes b = utahRLEHeader(5, 1, 0, 1);
         b.insert(b.end(), {0, 0x05, 3, 10, 20, 30, 40, 0x06, 0, 99, 0});
         return b;
       }(),
       4, {99, 99, 99}},
      {"channel 255 is ignored",
       [] {
         // Values for a channel outside the picture are dropped, so the 70s leave the green 50s
         // alone.
         Bytes b = utahRLEHeader(2, 1, 0, 3);
         b.insert(b.end(), {0, 0, 0, 0x02, 1, 0x06, 1, 50, 0, 0x02, 255, 0x06, 1, 70, 0});
         return b;
       }(),
       1, {0, 50, 0}},
      {"a map of 0x0100 × (255 − i) inverts grey",
       [] {
         // Map entries are 16 bits and the reader keeps the high byte, so index 40 gives 255 - 40
         // = 215.
         Bytes b = utahRLEHeader(1, 1, 0, 1, 1, 8);
         b.push_back(0);
         for (int i = 0; i < 256; ++i) test::putLE(b, UInt32(0x0100 * (255 - i)), 2);
         b.insert(b.end(), {0x06, 0, 40, 0});
         return b;
       }(),
       0, {215, 215, 215}},
      {"no background: one filler byte before the maps, three colours",
       [] {
         // Each map has 2^2 = 4 entries, and index 3 gives 10 * m + 3 in map m: 3, 13 and 23.
         Bytes b = utahRLEHeader(1, 1, 2, 3, 3, 2);
         b.push_back(0xAA);
         for (int m = 0; m < 3; ++m)
           for (int i = 0; i < 4; ++i) test::putLE(b, UInt32((10 * m + i) << 8), 2);
         for (UInt8 c = 0; c < 3; ++c) b.insert(b.end(), {0x02, c, 0x06, 0, 3, 0});
         return b;
       }(),
       0, {3, 13, 23}},
      {"comments are stepped over, the background fills with clear first",
       [] {
         // The comment block is three bytes long and so has one pad byte. The run then starts at
         // column 1, leaving pixel 0 with the background.
         Bytes b = utahRLEHeader(3, 1, 1 | 8, 3);
         b.insert(b.end(), {5, 6, 7});
         test::putLE(b, 3, 2);
         b.insert(b.end(), {'a', '=', 'b', 0, 0x02, 0, 0x03, 1, 0x06, 0, 9, 0});
         return b;
       }(),
       0, {5, 6, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RGBPicture p = test::readWith(readUtahRLEImage, c.file, "a.rle");
    ASSERT_GT(p.width, 0);
    EXPECT_EQ(Bytes(p.rgb.begin() + c.pixel * 3, p.rgb.begin() + c.pixel * 3 + 3), c.rgb);
  }
}

TEST(UtahRLE, DeclinedAndDamagedFiles) {
  const struct Case {
    const char* what;
    Bytes file;
    bool read;
  } cases[] = {
      {"two colours", utahRLEHeader(4, 4, 0, 2), false},
      {"pixel bits other than 8", [] {
         Bytes b = utahRLEHeader(4, 4, 0, 1);
         b[12] = 16;
         return b;
       }(), false},
      {"two maps", utahRLEHeader(4, 4, 0, 3, 2, 8), false},
      {"three maps of two entries", utahRLEHeader(4, 4, 0, 3, 3, 1), false},
      {"a map length of 2^40", utahRLEHeader(4, 4, 0, 1, 1, 40), false},
      {"a map of 4096 entries in a short file", [] {
         // The map would take 8192 bytes, far past the 64 present. Entries beyond the end keep
         // their identity values, and no operations are left to run.
         Bytes b = utahRLEHeader(4, 4, 0, 1, 1, 12);
         b.resize(64, 0x10);
         return b;
       }(), true},
      {"four colours: the fourth channel is not stored", [] {
         // An even channel count adds a pad byte after the four background bytes. The long run of
         // 65536 stops at the row's width, and channel 3 stores nothing.
         Bytes b = utahRLEHeader(4, 4, 0, 4);
         b.insert(b.end(), {0, 0, 0, 0, 0, 0x02, 3, 0x46, 0, 0xFF, 0xFF, 1, 0});
         return b;
       }(), true},
      {"operations past the end of the data", [] {
         // The long byte data claims 65536 bytes but two remain; those are stored and the picture
         // is still returned.
         Bytes b = utahRLEHeader(4, 4, 0, 1);
         b.insert(b.end(), {0, 0x45, 0, 0xFF, 0xFF, 1, 2});
         return b;
       }(), true},
      {"skips beyond the picture", [] {
         Bytes b = utahRLEHeader(4, 4, 0, 1);
         b.insert(b.end(), {0, 0x41, 0, 0xFF, 0xFF, 0x43, 0, 0xFF, 0xFF, 0x06, 3, 1, 0, 0x01, 200, 0x05, 0, 1, 0});
         return b;
       }(), true},
      {"a picture the data cannot fill", utahRLEHeader(0xFFFF, 0xFFFF, 1, 3), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(test::readWith(readUtahRLEImage, c.file, "a.rle").width > 0, c.read);
  }
  // An opcode the format does not have (4, 0) is damage, not a byte to step over; so is
  // one with bit 7 set, whatever its low bits name (End, RunData, the long SkipLines).
  for (UInt8 opcode : {UInt8(4), UInt8(0), UInt8(0x87), UInt8(0x86), UInt8(0xC1)}) {
    SCOPED_TRACE(int(opcode));
    Bytes b = utahRLEHeader(4, 1, 0, 1);
    // The run fills the whole row before the bad opcode, so a picture still comes back. Stepping
    // over two bytes would land on the End opcode and hide the damage.
    b.insert(b.end(), {0, 0x06, 3, 9, 0, opcode, 0, 0x07});
    // The report outlives a single read, so it is cleared before each one and again afterwards.
    clearIncompleteImageData();
    EXPECT_GT(test::readWith(readUtahRLEImage, b, "a.rle").width, 0);
    EXPECT_TRUE(damagedImageDataReported());
    clearIncompleteImageData();
  }
}

}  // namespace
}  // namespace od
