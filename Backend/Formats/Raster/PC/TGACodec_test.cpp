/*
 * Checks the Targa reader, the row encoder and the writer against other programs and against files
 * built byte by byte. Reading is tested first, by comparing the decoded pixels with those of
 * tgatoppm and then with literal pixels, refusals and damage marks. The encoder is held to exact
 * packet bytes, and whole saves go through saveImageDocument before tgatoppm and Pillow read them
 * back. Each picture is read into a harness of its own, but the incomplete and damaged marks live
 * outside the harness, so a case that looks at them clears them before its read.
 */
#include "Backend/Formats/Raster/PC/TGACodec.h"

#include <gtest/gtest.h>

#include "Backend/Formats/Raster/PC/PCTestSupport.h"
#include "Backend/Formats/SaveRoutine/SaveRoadTestSupport.h"
#include "Backend/Formats/SaveRoutine/SaveRoutine.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/SizedBlock.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;
using test::PCReaderHarness;

// 91 pixels in all, few enough for tgaTestRGB(0) to give each one its own colour and for the grey
// ramp of i * 2 to end at 180, inside a byte.
constexpr int kTW = 13, kTH = 7;

// Packed R, G, B rows, top row first. With 0 each pixel has its own colour; otherwise at most that
// many colours occur. Pixels side by side in a row differ for both arguments used here (0 and 16),
// so these pictures hold no run of equal colours; runs are covered by the files built by hand.
Bytes tgaTestRGB(int colours) {
  Bytes rgb;
  for (int i = 0; i < kTW * kTH; ++i) {
    // With 16 colours, pixel 13 (the first of the second row) gives (65 + 1) % 16 = 2, which
    // becomes the colour 194, 106, 46. The multipliers are odd, so different values of c below 256
    // stay different in every channel after the modulo.
    const int c = colours ? (i * 5 + i / kTW) % colours : i;
    rgb.insert(rgb.end(), {UInt8(c * 97 % 256), UInt8(c * 53 % 256), UInt8(c * 151 % 256)});
  }
  return rgb;
}

// Sets only the fields listed and leaves the others of CodecReadArgs at their defaults. The
// arguments point into file, which must therefore live until the call returns. The name matters to
// the result: its extension can make the reader refuse, and messages quote it.
bool readTGA(PCReaderHarness& h, const Bytes& file, const std::string& name = "t.tga") {
  CodecReadArgs a;
  a.context = h.context.get();
  a.document = h.document.get();
  a.bytes = file.data();
  a.length = SInt64(file.size());
  a.fileName = name;
  return readTGAImage(a);
}

TEST(TGACodec, ReadsOtherWritersFilesAsTgatoppmDoes) {
  OD_REQUIRE_INSTALLED(test::havePillow() && test::haveTool("convert") && test::haveTool("ppmtotga") &&
                           test::haveTool("tgatoppm"),
                       "Debian's python3-pil, ImageMagick and netpbm");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::writeFileBytes(folder.file("c16.ppm"), test::ppmFile(kTW, kTH, tgaTestRGB(16))));
  ASSERT_TRUE(test::writeFileBytes(folder.file("c91.ppm"), test::ppmFile(kTW, kTH, tgaTestRGB(0))));
  // The double quote opened here is closed by each case's own text, after its save call; the PPM
  // name that follows it arrives as sys.argv[1].
  const std::string pil = "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); ";
  struct Case {
    const char* name;
    std::string command;  // writes out.tga
    // What header bytes 2 and 16 and bit 0x20 of byte 17 must hold. The other descriptor bits are
    // not compared, so a 0 here only says that the rows run from the bottom up.
    UInt8 type, depth, descriptor;
  } cases[] = {
      {"ppmtotga -cmap (run-length, mapped)", "ppmtotga -cmap c16.ppm > out.tga", 9, 8, 0},
      {"ppmtotga -mono (run-length grey)", "ppmtotga -mono c91.ppm > out.tga", 11, 8, 0},
      {"ppmtotga -rgb -norle", "ppmtotga -rgb -norle c91.ppm > out.tga", 2, 24, 0},
      {"ppmtotga -rgb (run-length)", "ppmtotga -rgb c16.ppm > out.tga", 10, 24, 0},
      {"ImageMagick run-length", "convert c16.ppm -compress RLE out.tga", 10, 24, 0},
      {"ImageMagick 16 bits", "convert c91.ppm -depth 5 out.tga", 2, 16, 0},
      {"ImageMagick top-left", "convert c91.ppm -orient TopLeft out.tga", 2, 24, 0x20},
      {"Pillow grey", pil + "im.convert('L').save('out.tga')\" c91.ppm", 3, 8, 0},
      {"Pillow run-length", pil + "im.save('out.tga', rle=True)\" c16.ppm", 10, 24, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All the commands write the same name. If the old file stayed, a command that succeeded
    // without writing anything would have the previous case's picture tested in its place.
    std::remove(folder.file("out.tga").c_str());
    // The parentheses make a subshell, so the change of folder that lets the commands use bare
    // file names ends with the command.
    ASSERT_TRUE(test::runCommand("(cd " + folder.path() + " && " + c.command + ")"));
    const Bytes file = test::readFileBytes(folder.file("out.tga"));
    ASSERT_GT(file.size(), 18u);
    // These checks are about the other program, not the reader: they make sure the file really has
    // the layout the case is named for, so that the intended row reader is the one exercised.
    ASSERT_EQ(file[2], c.type);
    ASSERT_EQ(file[16], c.depth);
    ASSERT_EQ(file[17] & 0x20, c.descriptor);
    ASSERT_TRUE(test::runCommand("(tgatoppm " + folder.file("out.tga") + " > " + folder.file("oracle.ppm") + ")"));
    const Bytes expected = test::ppmPixels(folder.file("oracle.ppm"));
    ASSERT_FALSE(expected.empty());
    PCReaderHarness h;
    ASSERT_TRUE(readTGA(h, file));
    EXPECT_EQ(h.verfahren(), "TGA");
    EXPECT_EQ(h.rec()->Format, FOUR_CHAR_CODE("TPIC"));
    const Bytes ours = test::rgbOfRGBA(h.rgba());
    ASSERT_EQ(ours.size(), expected.size());
    // 5-bit samples come back from tgatoppm scaled, ours by bit replication.
    const int tolerance = c.depth == 16 ? 1 : 0;
    // A 5-bit sample of 3 shows the difference: replicating its bits gives 24, while 3 * 255 / 31
    // is 24.7 and becomes 25 when rounded. At 24 bits and for grey or mapped files the samples
    // must match exactly.
    for (std::size_t i = 0; i < ours.size(); ++i) ASSERT_NEAR(ours[i], expected[i], tolerance) << "sample " << i;
  }
}

/// An 18-byte header and the rest.
Bytes tgaFile(UInt8 type, UInt8 mapType, UInt8 depth, int width, int height, const Bytes& rest, UInt8 descriptor = 0,
              int mapLength = 0, UInt8 entrySize = 0, int firstEntry = 0, const Bytes& id = {}) {
  // Two-byte fields are stored low byte first: a width of 16,000 (0x3E80) becomes 0x80, 0x3E. The
  // four zeros after the entry size are the picture's origin. The ID's length has one byte, so id
  // may hold at most 255 bytes. Nothing here checks that the fields agree with the data, which is
  // what lets the tests build contradictory headers.
  Bytes f = {UInt8(id.size()), mapType, type, UInt8(firstEntry), UInt8(firstEntry >> 8), UInt8(mapLength),
             UInt8(mapLength >> 8), entrySize, 0, 0, 0, 0, UInt8(width), UInt8(width >> 8), UInt8(height),
             UInt8(height >> 8), depth, descriptor};
  // The format puts the ID directly after the header, then the colour map, then the pixels. A
  // caller with a map therefore has to begin rest with the map's entries.
  f.insert(f.end(), id.begin(), id.end());
  f.insert(f.end(), rest.begin(), rest.end());
  return f;
}

TEST(TGACodec, HeaderTestRowReadersAndShortData) {
  // Enough data for a 2 by 1 picture at 24 bits, so the cases that differ only in name or depth
  // are refused for that and not for missing bytes.
  const Bytes twoPixels24 = {1, 2, 3, 4, 5, 6};
  struct Refused {
    const char* name;
    Bytes file;
    std::string fileName;
    const char* reported;  // a text of the message, or none
  } refused[] = {
      {"an icon name", tgaFile(2, 0, 24, 2, 1, twoPixels24), "x.Ico", nullptr},
      {"width 16,000", tgaFile(2, 0, 24, 16000, 1, twoPixels24), "x.tga", nullptr},
      {"height 0", tgaFile(2, 0, 24, 2, 0, twoPixels24), "x.tga", nullptr},
      {"a map of 1,024 entries", tgaFile(1, 1, 8, 2, 1, {0, 0}, 0, 1024, 24), "x.tga", nullptr},
      {"48 bits", tgaFile(2, 0, 48, 2, 1, twoPixels24), "x.tga", nullptr},
      {"type 9 with a map at 4 bits", tgaFile(9, 1, 4, 2, 1, {0, 0}, 0, 16, 24), "x.tga", nullptr},
      {"type 33: message 19", tgaFile(33, 0, 8, 2, 1, {0, 0}), "packed.tga", "packed.tga"},
      {"12-bit map entries", tgaFile(1, 1, 8, 2, 1, {0, 0, 0, 0, 0, 0, 0, 1}, 0, 4, 12), "m12.tga",
       "colour map's entries are 12 bits"},
      {"a map from entry 65,280, which no 8-bit pixel names",
       tgaFile(1, 1, 8, 2, 1, [] {
         // Sixteen entries of three bytes, then two pixels. The map would cover entries 65,280 to
         // 65,295, while an 8-bit pixel reaches 255 at most.
         Bytes r(16 * 3, 90);
         r.insert(r.end(), {0, 1});
         return r;
       }(), 0, 16, 24, 65280),
       "map.tga", "colour map starts at entry 65280"},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.name);
    PCReaderHarness h;
    h.context->messageNormal = false;  // the message is kept in messageStr
    EXPECT_FALSE(readTGA(h, c.file, c.fileName));
    // Both kinds of refusal are pinned down: where a text is given the message must contain it,
    // and where none is given the reader must stay silent, so that another reader can still try
    // the file without the user seeing an error.
    if (c.reported)
      EXPECT_NE(h.context->messageStr.find(c.reported), std::string::npos) << h.context->messageStr;
    else
      EXPECT_EQ(h.context->messageStr, "");
    // A refusal must not leave a picture behind in the record, with or without a message.
    EXPECT_EQ(h.rec()->BildODGWorldPtr, nullptr);
  }

  // A header's size buys nothing: 15,999 squared in 300 KB of runs is the rows they
  // reach, never the gigabyte it claims.
  {
    // 75,000 packets of 128 pixels are 9,600,000 pixels. At 15,999 a row they fill 600 rows and
    // 600 pixels of the next, so the expected height, rounded up, is 601.
    Bytes runs;
    for (int i = 0; i < 75000; ++i) runs.insert(runs.end(), {0xFF, UInt8(i), 2, 3});  // 128 pixels each
    PCReaderHarness h;
    clearIncompleteImageData();
    ASSERT_TRUE(readTGA(h, tgaFile(10, 0, 24, 15999, 15999, runs, 0x20), "big.tga"));
    EXPECT_EQ(h.rec()->Breite, 15999);
    EXPECT_EQ(h.rec()->Hoehe, (75000 * 128 + 15998) / 15999);
    EXPECT_TRUE(incompleteImageDataReported());
  }

  // Pixels, R, G, B, A top row first.
  Bytes map16(48, 0);
  // Entries are stored blue, green, red, so offset 2 within an entry is its red. The pixel 255 in
  // the file below minus the first entry 250 selects entry 5 of the stored map.
  map16[5 * 3 + 2] = 200;  // entry 250 + 5: red 200
  // File pixels are blue, green, red, so 1, 2, 3 is expected as 3, 2, 1. In the run that crosses a
  // row end, 0x01 announces 2 raw pixels, 0x84 a run of 5 and 0x00 one raw pixel: 8 in all for a 4
  // by 2 picture, with the run covering pixels 2 to 6 across the boundary at 4. In the short file
  // the second row has one byte of its three and is dropped. In the last case the packet 0x83 even
  // lacks its pixel byte, and both pixels are expected in the black of entry 0.
  struct Read {
    const char* name;
    Bytes file;
    Bytes rgba;
    bool alpha;
  } reads[] = {
      {"bottom-up rows are turned over", tgaFile(2, 0, 24, 1, 2, {1, 2, 3, 4, 5, 6}), {6, 5, 4, 255, 3, 2, 1, 255},
       false},
      {"top-left rows stay", tgaFile(2, 0, 24, 1, 2, {1, 2, 3, 4, 5, 6}, 0x20), {3, 2, 1, 255, 6, 5, 4, 255}, false},
      {"a run goes on over the row end",
       tgaFile(10, 0, 24, 4, 2, {0x01, 1, 1, 1, 1, 1, 1, 0x84, 0, 0, 9, 0x00, 9, 0, 0}, 0x20),
       {1, 1, 1, 255, 1, 1, 1, 255, 9, 0, 0, 255, 9, 0, 0, 255,
        9, 0, 0, 255, 9, 0, 0, 255, 9, 0, 0, 255, 0, 0, 9, 255},
       false},
      {"a 16-entry map from index 250 keeps entries 250 to 255", tgaFile(1, 1, 8, 1, 1, [&] {
         Bytes r = map16;
         r.push_back(255);
         return r;
       }(), 0, 16, 24, 250),
       {200, 0, 0, 255}, false},
      {"run-length below 8 bits packs its pixels", tgaFile(11, 0, 4, 3, 1, {0x82, 15}), Bytes(12, 255), false},
      {"32 bits whose alpha is all 255: no alpha", tgaFile(2, 0, 32, 2, 1, {1, 2, 3, 255, 4, 5, 6, 255}, 0x28),
       {3, 2, 1, 255, 6, 5, 4, 255}, false},
      {"32 bits of mixed alpha", tgaFile(2, 0, 32, 2, 1, {1, 2, 3, 255, 4, 5, 6, 0}, 0x28), {3, 2, 1, 255, 6, 5, 4, 0},
       true},
      {"short data opens with the rows that arrived", tgaFile(2, 0, 24, 1, 2, {1, 2, 3, 4}, 0x20),
       {3, 2, 1, 255}, false},
      // As Pillow and ImageMagick read them.
      {"8-bit map entries are grey levels", tgaFile(1, 1, 8, 4, 2, {40, 90, 160, 250, 0, 1, 2, 3, 3, 2, 1, 0}, 0x20, 4, 8),
       {40, 40, 40, 255, 90, 90, 90, 255, 160, 160, 160, 255, 250, 250, 250, 255,
        250, 250, 250, 255, 160, 160, 160, 255, 90, 90, 90, 255, 40, 40, 40, 255},
       false},
      {"32-bit map entries keep their alpha", tgaFile(1, 1, 8, 2, 1, {0, 0, 255, 0, 255, 0, 0, 128, 0, 1}, 0x28, 2, 32),
       {255, 0, 0, 0, 0, 0, 255, 128}, true},
      {"run-length packets past the end stop there", tgaFile(9, 1, 8, 2, 1, {0, 0, 0, 0, 0, 255, 0x83}, 0, 2, 24),
       {0, 0, 0, 255, 0, 0, 0, 255}, false},
  };
  for (const Read& c : reads) {
    SCOPED_TRACE(c.name);
    PCReaderHarness h;
    // The block ends exactly at the file's last byte, which a vector with spare capacity would not
    // guarantee. That is why the arguments are filled in here and not through readTGA.
    std::unique_ptr<UInt8[]> exact(new UInt8[c.file.size()]);  // a read past the data shows under ASan
    std::copy(c.file.begin(), c.file.end(), exact.get());
    CodecReadArgs a;
    a.context = h.context.get();
    a.document = h.document.get();
    a.bytes = exact.get();
    a.length = SInt64(c.file.size());
    a.fileName = "t.tga";
    ASSERT_TRUE(readTGAImage(a));
    EXPECT_EQ(h.rgba(), c.rgba);
    EXPECT_EQ(h.hasAlpha(), c.alpha);
  }

  // An index past the colour map is damage: the picture opens, the load is marked.
  const Bytes map4 = {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255};
  // A 2 by 1 picture with a map of red, green, blue and white. Valid pixel values run from
  // firstEntry to firstEntry + 3: with 2 as the first entry, 5 is the last good one and 6 is
  // already past the map.
  const auto mapped = [&](UInt8 type, const Bytes& pixels, int firstEntry = 0) {
    Bytes r = map4;
    r.insert(r.end(), pixels.begin(), pixels.end());
    return tgaFile(type, 1, 8, 2, 1, r, 0, 4, 24, firstEntry);
  };
  const struct MapCase {
    const char* name;
    Bytes file;
    bool damaged;
  } maps[] = {
      {"indices inside a map of 4", mapped(1, {0, 3}), false},
      {"an index past a map of 4", mapped(1, {0, 199}), true},
      {"a run of an index past a map of 4", mapped(9, {0x81, 199}), true},
      {"indices inside a map of 4 from entry 2", mapped(1, {2, 5}, 2), false},
      {"an index past a map of 4 from entry 2", mapped(1, {2, 6}, 2), true},
  };
  for (const MapCase& c : maps) {
    SCOPED_TRACE(c.name);
    PCReaderHarness h;
    // Needed between the cases: one without damage follows one with it, and a mark left standing
    // would make it fail.
    clearIncompleteImageData();
    ASSERT_TRUE(readTGA(h, c.file, "map.tga"));
    EXPECT_EQ(damagedImageDataReported(), c.damaged);
  }

  // A version 2 footer bounds the image data: run-length packets that fill the picture
  // before the data reaches its extension area or the footer were miscounted (a run of
  // 4 where the file had a run of 2 and two more pixels); packets that end where the
  // data does are whole, and without a footer trailing bytes are no one's.
  const auto footed = [](const Bytes& file, int extension) {
    // Appends the 26 bytes of the footer: the extension area's offset, low byte first, a zero
    // developer offset, the 17 characters of the signature and a closing zero. An extension of 0
    // means there is no such area.
    Bytes f = file;
    const std::string signature = "TRUEVISION-XFILE.";
    for (int i = 0; i < 4; ++i) f.push_back(UInt8(extension >> (8 * i)));
    f.insert(f.end(), {0, 0, 0, 0});
    f.insert(f.end(), signature.begin(), signature.end());
    f.push_back(0);
    return f;
  };
  const Bytes whole = tgaFile(11, 0, 8, 4, 1, {0x81, 7, 0x81, 9});
  // 0x83 is a run of 4, which fills the row alone and leaves the bytes 0x81, 9 unused. In the
  // whole file above, two runs of 2 use up every byte.
  const Bytes miscounted = tgaFile(11, 0, 8, 4, 1, {0x83, 7, 0x81, 9});
  const Bytes withArea = [&] {
    Bytes f = whole;
    f.insert(f.end(), 495, 0);  // an extension area of 495 bytes after the data
    // The offset is the size of the file before the area was added: 18 header bytes and 4 of
    // packets, so the area starts at 22, exactly where the packets end.
    return footed(f, int(whole.size()));
  }();
  const struct FooterCase {
    const char* name;
    Bytes file;
    bool damaged;
  } footers[] = {
      {"packets ending at the footer", footed(whole, 0), false},
      {"packets ending at the extension area", withArea, false},
      {"packets filling the picture before the footer", footed(miscounted, 0), true},
      {"the same packets without a footer", miscounted, false},
      {"truecolour packets filling the picture before the footer",
       footed(tgaFile(10, 0, 24, 2, 1, {0x81, 1, 2, 3, 4, 5, 6}), 0), true},
  };
  for (const FooterCase& c : footers) {
    SCOPED_TRACE(c.name);
    PCReaderHarness h;
    clearIncompleteImageData();
    ASSERT_TRUE(readTGA(h, c.file, "rle.tga"));
    EXPECT_EQ(damagedImageDataReported(), c.damaged) << incompleteImageDataReason();
  }

  // The image ID up to its first zero byte is added to the comment.
  PCReaderHarness h;
  ASSERT_TRUE(readTGA(h, tgaFile(2, 0, 24, 1, 1, {1, 2, 3}, 0, 0, 0, 0, {'h', 'i', 0, 'x'})));
  const auto* comment = static_cast<const char*>(h.rec()->KommentarPtr);
  ASSERT_NE(comment, nullptr);
  // The comment is a sized block without a closing zero, so its length has to come from the block
  // and not from a string function.
  EXPECT_EQ(std::string(comment, getSizedBlockSize(comment)), "hi");
}

TEST(TGACodec, RunLengthPacketsFollowTheFormat) {
  const auto pixels = [](std::initializer_list<UInt8> values) {
    Bytes out;
    // Each value stands for a whole pixel of three equal bytes.
    for (UInt8 v : values) out.insert(out.end(), {v, v, v});
    return out;
  };
  // A packet's first byte holds its count less one, with the top bit set for a run: 0xFF is a run
  // of 128, 0x81 a run of 2, and 0x01 two raw pixels. The bytes are compared exactly, because a
  // decoder would also accept a wasteful split of the same row.
  struct Case {
    const char* name;
    Bytes row;
    Bytes packets;
  } cases[] = {
      {"A B C C", pixels({1, 2, 3, 3}), {0x01, 1, 1, 1, 2, 2, 2, 0x81, 3, 3, 3}},
      {"128 equal pixels: one packet", Bytes(128 * 3, 7), {0xFF, 7, 7, 7}},
      {"130 equal pixels: 128 and 2", Bytes(130 * 3, 7), {0xFF, 7, 7, 7, 0x81, 7, 7, 7}},
      {"a single pixel", pixels({5}), {0x00, 5, 5, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<UInt8> out;
    encodeTGARow(c.row.data(), SInt64(c.row.size() / 3), 3, &out);
    EXPECT_EQ(out, c.packets);
  }
}

using TGASaveRoadTest = testsupport::SaveRoadFixture;

TEST_F(TGASaveRoadTest, SavedFilesReadBackThroughTgatoppmAndPillow) {
  OD_REQUIRE_INSTALLED(test::havePillow() && test::haveTool("tgatoppm"), "Debian's python3-pil and netpbm");
  test::ScratchFolder scratch;
  const Bytes colour = tgaTestRGB(0);
  Bytes grey, greyRGB;
  for (int i = 0; i < kTW * kTH; ++i) {
    grey.push_back(UInt8(i * 2));
    greyRGB.insert(greyRGB.end(), {UInt8(i * 2), UInt8(i * 2), UInt8(i * 2)});
  }
  const std::string head = "P5\n" + std::to_string(kTW) + " " + std::to_string(kTH) + "\n255\n";
  Bytes pgm(head.begin(), head.end());
  pgm.insert(pgm.end(), grey.begin(), grey.end());
  Bytes rgba;
  // Every third pixel is fully clear yet keeps a colour of its own, which shows whether the save
  // preserves the colour under clear pixels.
  for (int i = 0; i < kTW * kTH; ++i) rgba.insert(rgba.end(), {UInt8(i), 40, 80, UInt8(i % 3 ? 255 : 0)});
  const Bytes png = test::pngFile({test::pngChunk("IHDR", test::ihdrData(kTW, kTH, 8, 6)),
                                   test::pngChunk("IDAT", test::zlibCompress(test::unfilteredRows(rgba, 4 * kTW)))});
  // The same at 16 bits a sample (each byte twice), which goes out at 8 with its alpha.
  Bytes rgba16;
  // Doubling a byte gives v * 257, whose high byte is v again, so the reduction to 8 bits can be
  // compared without a tolerance.
  for (UInt8 v : rgba) rgba16.insert(rgba16.end(), {v, v});
  const Bytes png16 =
      test::pngFile({test::pngChunk("IHDR", test::ihdrData(kTW, kTH, 16, 6)),
                     test::pngChunk("IDAT", test::zlibCompress(test::unfilteredRows(rgba16, 8 * kTW)))});
  struct Case {
    const char* name;
    Bytes source;
    const char* sourceName;
    SInt64 option;  // ODSaveOptionProcessTGA
    UInt8 type, depth, descriptor;
    Bytes expectedRGB;
  } cases[] = {
      {"colour, run-length", test::ppmFile(kTW, kTH, colour), "in.ppm", 2, 10, 24, 0, colour},
      {"colour, uncompressed", test::ppmFile(kTW, kTH, colour), "in.ppm", 1, 2, 24, 0, colour},
      {"grey, run-length", pgm, "in.pgm", 2, 11, 8, 0, greyRGB},
      {"grey, uncompressed", pgm, "in.pgm", 1, 3, 8, 0, greyRGB},
      {"with alpha", png, "in.png", 2, 10, 32, 8, test::rgbOfRGBA(rgba)},
      {"16 bits a sample with alpha", png16, "in16.png", 2, 10, 32, 8, test::rgbOfRGBA(rgba)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder.write(c.sourceName, std::string(c.source.begin(), c.source.end()));
    testsupport::Doc doc = open(c.sourceName);
    ASSERT_TRUE(doc.data);
    params->lastSaveFileTypeIndex = 10;
    // Set before each save, since the value of the previous case would otherwise still be in the
    // defaults.
    defaults->setInteger(c.option, "ODSaveOptionProcessTGA");
    ASSERT_TRUE(saveImageDocument(context, doc.get(), "out.tga", nullptr, nullptr, nullptr, folder.ref(), true, false,
                                  false, false, 1, true, context->savePrefsPtr(), defaults.get()));
    const Bytes file = test::readFileBytes(folder.at("out.tga"));
    ASSERT_GT(file.size(), 18u);
    EXPECT_EQ(file[1], 0);
    EXPECT_EQ(file[2], c.type);
    EXPECT_EQ(file[16], c.depth);
    // The whole byte is compared here: 8 is the count of alpha bits, and a clear 0x20 means the
    // rows are written from the bottom up.
    EXPECT_EQ(file[17], c.descriptor);
    ASSERT_TRUE(test::runCommand("(tgatoppm " + folder.at("out.tga") + " > " + scratch.file("back.ppm") + ")"));
    // Every pixel's colour is compared here, for the pictures with alpha also that of the clear
    // pixels.
    EXPECT_EQ(test::ppmPixels(scratch.file("back.ppm")), c.expectedRGB);
    const Bytes pillow = test::pillowRGBA(scratch, folder.at("out.tga"));
    if (c.depth == 32) {
      EXPECT_TRUE(test::sameVisiblePixels(pillow, rgba));
    } else {
      EXPECT_EQ(test::rgbOfRGBA(pillow), c.expectedRGB);
    }
  }
}

TEST(TGACodec, TheCommentBecomesTheImageIDAndDeepContextsGoOutAt8BitsAChannelWithTheirAlpha) {
  test::TestFolder folder;
  PCReaderHarness h;
  // The picture's content does not matter for the comment cases; they look only at the ID.
  CGPtr<CGContext> image(ODQCreateXRGBBitmapContext(2, 1));
  CodecWriteArgs a;
  a.document = h.document.get();
  a.image = image.get();
  a.width = 2;
  a.height = 1;
  a.fileName = "out.tga";
  a.folder = folder.ref();
  struct Case {
    const char* name;
    std::string comment;
    std::string id;  // without its zero byte
  } cases[] = {
      {"a short comment whole", "hello", "hello"},
      {"300 bytes without DESCRIPTION: the first 254", std::string(300, 'c'), std::string(254, 'c')},
      {"a long DESCRIPTION value: its first 254",
       "KEY: v\rDESCRIPTION: " + std::string(255, 'd') + std::string(40, 'e'), std::string(254, 'd')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    T_BildRecS* rec = h.rec();
    // The record owns its comment block, so the old one is freed before the pointer is replaced.
    // The new block gets the text's bytes without a closing zero; the one in the file is added by
    // the writer.
    freeSizedBlock(&rec->KommentarPtr);
    rec->KommentarPtr = allocateSizedBlock(c.comment.size());
    std::memcpy(rec->KommentarPtr, c.comment.data(), c.comment.size());
    ASSERT_TRUE(writeTGAImage(a));
    const Bytes file = test::readFileBytes(folder.at("out.tga"));
    // The length byte counts the closing zero too. 254 characters and the zero make 255, the most
    // that byte can hold, which is where the limit of 254 comes from.
    ASSERT_EQ(file[0], c.id.size() + 1);
    EXPECT_EQ(std::string(file.begin() + 18, file.begin() + 18 + std::ptrdiff_t(c.id.size())), c.id);
    EXPECT_EQ(file[18 + c.id.size()], 0);
  }

  // 16 bits a channel go out as 24-bit colour.
  CGPtr<CGContext> deep(ODQCreateRGB16BitmapContext(2, 1, false));
  ASSERT_TRUE(deep);
  CGContextSetRGBFillColor(deep.get(), 1, 0, 0, 1);
  CGContextFillRect(deep.get(), CGRectMake(0, 0, 2, 1));
  a.image = deep.get();
  freeSizedBlock(&h.rec()->KommentarPtr);
  ASSERT_TRUE(writeTGAImage(a));
  const Bytes file = test::readFileBytes(folder.at("out.tga"));
  EXPECT_EQ(file[16], 24);
  PCReaderHarness back;
  ASSERT_TRUE(readTGA(back, file));
  EXPECT_EQ(back.rgba(), Bytes({255, 0, 0, 255, 255, 0, 0, 255}));

  // With the picture's alpha (a 16-bit mask: 0 opaque, the maximum clear) as 32 bits with it.
  CGPtr<CGContext> mask(ODQCreateGrayBitmapContext(2, 1, 16));
  ASSERT_TRUE(mask);
  // The mask has a single row, so plain indices reach both pixels without regard to the row
  // length.
  static_cast<UInt16*>(CGBitmapContextGetData(mask.get()))[0] = 0;
  static_cast<UInt16*>(CGBitmapContextGetData(mask.get()))[1] = 0xFFFF;
  // The alpha comes from the document, not from the arguments: a is unchanged since the 24-bit
  // save above, yet the file now has 32 bits.
  setCurrentAlphaContext(h.document.get(), mask.get());
  ASSERT_TRUE(writeTGAImage(a));
  const Bytes withAlpha = test::readFileBytes(folder.at("out.tga"));
  EXPECT_EQ(withAlpha[16], 32);
  EXPECT_EQ(withAlpha[17] & 0x0F, 8);
  PCReaderHarness backWithAlpha;
  ASSERT_TRUE(readTGA(backWithAlpha, withAlpha));
  // The mask is turned over on the way out: 0 becomes alpha 255 and 0xFFFF becomes 0. The clear
  // pixel still comes back red, so its colour was not multiplied by its alpha.
  EXPECT_EQ(backWithAlpha.rgba(), Bytes({255, 0, 0, 255, 255, 0, 0, 0}));
}

}  // namespace
}  // namespace od
