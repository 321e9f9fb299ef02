/*
 * Builds small NetPBM files in memory, reads them with readPNMImage and checks pixels, depth,
 * comment and damage reports against values worked out by hand; for writePNMImage it checks the
 * bytes of the written file instead. A CodecHarness stands for one document with its context, so a
 * fresh one is made for each read. The damage and incomplete reports live outside the harness,
 * which is why tests that look at them call clearIncompleteImageData before reading. The last two
 * tests replace the fixed numbers by what netpbm and Pillow make of the same files.
 */
#include "Backend/Formats/Codec/PNMCodec.h"

#include <gtest/gtest.h>

#include "Backend/Formats/Codec/CodecTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/CommentText.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODQContexts.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;
using test::bytesOf;
using test::CodecHarness;
using test::rgbOf;
using test::xrgbImage;

// The raster comes as a byte list of its own because it may hold zeros and bytes that look like
// white space. The header has to bring the separator that ends it; none is added here.
Bytes pnmConcat(const std::string& header, const Bytes& raster) {
  Bytes b = bytesOf(header);
  b.insert(b.end(), raster.begin(), raster.end());
  return b;
}

// One level a pixel becomes three equal bytes, the form rgbOf yields: grey({0, 7}) is 0 0 0 7 7 7.
// Grey and colour cases can so share one comparison. The cast keeps the low byte, so levels have
// to lie between 0 and 255.
Bytes grey(std::initializer_list<int> levels) {
  Bytes out;
  for (int v : levels) out.insert(out.end(), {UInt8(v), UInt8(v), UInt8(v)});
  return out;
}

// One file and what the record must say after it is read. The length of rgb counts too: it fixes
// how many pixels, and so how many rows, a cut file keeps.
struct ReadCase {
  const char* name;
  Bytes file;
  const char* format;
  // Grey maps are the odd ones: their format text is PGM but their type is .PNM, while bitmaps and
  // colour maps carry the type of their own name.
  OSType type;
  SInt64 depth;
  Bytes rgb;  // expected R, G, B, top row first
};

// Samples scale as v * 255 / maxval without rounding: 7 of 15 is 119, 50 of 100 is 127.5 and
// becomes 127. In the padded bitmap 0xA0 is 1010 0000, so its three pixels are black, white,
// black; the five low ones of 0x5F are padding. The 9 by 2 bitmap needs two bytes a row and gets
// one: eight black pixels and a white ninth make the single row that is kept.
TEST(PNMReader, ReadsEveryEightBitKindWithTruncatingScaling) {
  const std::vector<ReadCase> cases = {
      {"plain bitmap, 1 is black, blanks or none between", bytesOf("P1\n3 2\n0 1 0\n110"), "PBM", FOUR_CHAR_CODE(".PBM"), 1,
       grey({255, 0, 255, 0, 0, 255})},
      {"plain bitmap ending early: missing pixels black", bytesOf("P1 2 2 0 0 0"), "PBM", FOUR_CHAR_CODE(".PBM"), 1,
       grey({255, 255, 255, 0})},
      {"raw bitmap rows padded to bytes, padding bits ignored", pnmConcat("P4\n3 2\n", {0xA0, 0x5F}), "PBM",
       FOUR_CHAR_CODE(".PBM"), 1, grey({0, 255, 0, 255, 0, 255})},
      {"plain grey map at maxval 255", bytesOf("P2\n3 1\n255\n0 7 255"), "PGM", FOUR_CHAR_CODE(".PNM"), 8,
       grey({0, 7, 255})},
      {"plain grey map at maxval 100 truncates", bytesOf("P2 2 1 100 50 100"), "PGM", FOUR_CHAR_CODE(".PNM"), 8,
       grey({127, 255})},
      {"plain colour map", bytesOf("P3\n1 1\n15\n15 7 0\n"), "PPM", FOUR_CHAR_CODE(".PPM"), 32, {255, 119, 0}},
      {"raw colour map at maxval 100: 50 becomes 127", pnmConcat("P6\n1 1\n100\n", {50, 100, 0}), "PPM",
       FOUR_CHAR_CODE(".PPM"), 32, {127, 255, 0}},
      {"CR LF line ends: the raster starts after both", pnmConcat("P5\r\n2 1\r\n255\r\n", {10, 13}), "PGM",
       FOUR_CHAR_CODE(".PNM"), 8, grey({10, 13})},
      {"truncated raw colour map: missing pixels black", pnmConcat("P6 2 1 255\n", {1, 2, 3, 4}), "PPM",
       FOUR_CHAR_CODE(".PPM"), 32, {1, 2, 3, 0, 0, 0}},
      {"truncated raw bitmap: the row that arrived, its missing pixels white", pnmConcat("P4 9 2\n", {0xFF}), "PBM",
       FOUR_CHAR_CODE(".PBM"), 1, grey({0, 0, 0, 0, 0, 0, 0, 0, 255})},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    CodecHarness h;
    ASSERT_TRUE(readPNMImage(h.args(c.file)));
    EXPECT_EQ(h.verfahren(), c.format);
    EXPECT_EQ(h.rec()->Format, c.type);
    EXPECT_EQ(h.rec()->BitsProPixel, c.depth);
    EXPECT_EQ(rgbOf(h.rgba()), c.rgb);
    // After a successful read the record holds no world, so later code has to take the pixels from
    // the document's layer.
    EXPECT_EQ(h.rec()->BildODGWorldPtr, nullptr);
  }
}

/// The 16-bit components of the current layer: one a pixel of a 16-bit grey layer, red,
/// green and blue of a 64-bit one (each little-endian in memory).
std::vector<UInt32> wideSamples(CodecHarness& h) {
  CGContextRef c = getCurrentImageContext(h.document.get());
  std::vector<UInt32> v;
  // Without a layer the list stays empty and the caller's comparison fails, instead of the code
  // below working on a null context.
  if (!c) return v;
  const auto* base = static_cast<const UInt8*>(CGBitmapContextGetData(c));
  const SInt64 bits = SInt64(CGBitmapContextGetBitsPerPixel(c)), rowBytes = SInt64(CGBitmapContextGetBytesPerRow(c));
  const int components = bits == 64 ? 3 : 1;
  for (SInt64 y = 0; y < h.rec()->Hoehe; ++y)
    for (SInt64 x = 0; x < h.rec()->Breite; ++x)
      for (int s = 0; s < components; ++s) {
        // Rows are stepped by rowBytes because they may be padded. A 64-bit pixel takes 8 bytes,
        // of which offsets 0, 2 and 4 are read and the fourth component at 6 is passed over; green
        // of pixel 1 is at 8 + 2 = 10.
        const UInt8* p = base + y * rowBytes + x * bits / 8 + 2 * s;
        v.push_back(UInt32(p[0]) | UInt32(p[1]) << 8);
      }
  return v;
}

// A maxval from 256 to 65,535 keeps its precision: grey at 16 bits, colour at 64, each
// sample spread over the 16-bit range and rounded (1023 is white, 1 of 1023 is 64).
TEST(PNMReader, SamplesOfMaxvalsAbove255KeepSixteenBits) {
  // Raw samples are two bytes, high byte first: 0x03 0xFF is 1023. The middle values tell rounding
  // from truncation: 512 of 1023 is 32799.53 and must give 32800, 2048 of 4095 is 32775.50 and
  // must give 32776, and 128 of 256 is exactly 32767.5 and goes up to 32768.
  const struct {
    const char* name;
    Bytes file;
    SInt64 depth;
    std::vector<UInt32> samples;
  } cases[] = {
      {"raw grey at maxval 1023", pnmConcat("P5 3 1 1023\n", {0x03, 0xFF, 0x00, 0x01, 0x02, 0x00}), 16, {65535, 64, 32800}},
      {"raw grey at maxval 65535 as it stands", pnmConcat("P5\n2 1\n65535\n", {0x80, 0x01, 0xFF, 0xFF}), 16,
       {32769, 65535}},
      {"raw grey at maxval 256", pnmConcat("P5 2 1 256\n", {0x01, 0x00, 0x00, 0x80}), 16, {65535, 32768}},
      {"plain grey at maxval 4095", bytesOf("P2 2 1 4095\n4095 1\n"), 16, {65535, 16}},
      {"raw colour at maxval 4095", pnmConcat("P6 1 1 4095\n", {0x0F, 0xFF, 0x08, 0x00, 0x00, 0x01}), 64,
       {65535, 32776, 16}},
      {"plain colour at maxval 1023", bytesOf("P3 2 1 1023\n1023 0 512  1 2 3\n"), 64,
       {65535, 0, 32800, 64, 128, 192}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CodecHarness h;
    clearIncompleteImageData();
    ASSERT_TRUE(readPNMImage(h.args(c.file)));
    EXPECT_FALSE(damagedImageDataReported());
    EXPECT_EQ(h.rec()->BitsProPixel, c.depth);
    EXPECT_EQ(wideSamples(h), c.samples);
  }
  // A raw wide sample above its maxval, a cut raster: damage, as at 8 bits.
  for (const Bytes& file : {pnmConcat("P5 2 2 1023\n", {0, 1, 0, 2, 0x04, 0x00, 0, 3}),
                            pnmConcat("P6 2 2 4095\n", {0, 1, 0, 2, 0, 3})}) {
    // The third sample of the first file is 0x0400, or 1024, one above its maxval. The second file
    // needs 2 * 2 * 3 * 2 = 24 raster bytes and has 6.
    CodecHarness h;
    clearIncompleteImageData();
    // The result is left unchecked on purpose of the test: what counts is that something is
    // reported, not how many rows still open.
    readPNMImage(h.args(file));
    EXPECT_TRUE(damagedImageDataReported() || incompleteImageDataReported());
  }
}

// What netpbm calls junk where an unsigned integer should be: the rows before the one it
// is in are the picture, and the load is damaged (a conversion writes nothing).
TEST(PNMReader, JunkAmongPlainSamplesIsDamage) {
  // Rows that are kept are scaled as usual, so 1 and 2 at maxval 15 are 17 and 34. In "6a" the 6
  // alone would complete the second row, but the letter touching it makes the whole token junk and
  // the row is lost.
  const struct {
    const char* name;
    Bytes file;
    int rowsKept;  // 0: nothing opens
    Bytes rgb;     // of the rows kept
  } cases[] = {
      {"a letter among grey samples", bytesOf("P2 2 2 255\n1 2\n3 x\n"), 1, grey({1, 2})},
      {"a sample above maxval", bytesOf("P2 2 2 15\n1 2\n16 3\n"), 1, grey({17, 34})},
      {"digits with a letter glued on", bytesOf("P3 1 2 255\n1 2 3\n4 5 6a\n"), 1, {1, 2, 3}},
      {"a bit that is neither 0 nor 1", bytesOf("P1 2 2\n0 1\n2 0\n"), 1, grey({255, 0})},
      {"junk in the first row", bytesOf("P2 2 1 255\n-1 0\n"), 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CodecHarness h;
    clearIncompleteImageData();
    EXPECT_EQ(readPNMImage(h.args(c.file)), c.rowsKept > 0);
    EXPECT_TRUE(damagedImageDataReported());
    // The text is checked as well as the flag, so that a report about a short raster cannot pass
    // for the one about junk.
    EXPECT_NE(incompleteImageDataReason().find("holds no sample where one must be"), std::string::npos)
        << incompleteImageDataReason();
    // With junk in the first row nothing opens, and there is no height or pixel to compare.
    if (c.rowsKept == 0) continue;
    // The height is that of the rows before the junk, not the one in the header, which says 2 in
    // the cases that get this far.
    EXPECT_EQ(h.rec()->Hoehe, c.rowsKept);
    EXPECT_EQ(rgbOf(h.rgba()), c.rgb);
  }
}

// netpbm's maxval runs from 1 to 65,535, plain or raw: a header outside that range is
// damaged, and the message names the maxval rather than a short raster.
TEST(PNMReader, AMaxvalOutsideOneTo65535IsDamage) {
  // 65735 is 65536 + 199, so a maxval cut to 16 bits would pass as 199, and 65536 itself would
  // turn into 0. The raw files above the limit carry four bytes a sample, enough for their pixels
  // at any width up to that, so the report cannot stem from a short raster.
  const struct {
    const char* name;
    Bytes file;
    const char* reason;
  } cases[] = {
      {"plain grey above 65535", bytesOf("P2 1 1 65735\n1\n"), "above 65,535"},
      {"raw grey at 65536", pnmConcat("P5 1 1 65536\n", {1, 2, 3, 4}), "above 65,535"},
      {"raw colour at 70000", pnmConcat("P6 1 1 70000\n", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), "above 65,535"},
      {"raw colour at 0", pnmConcat("P6 1 1 0\n", {1, 2, 3}), "maxval is missing"},
      {"raw grey, negative", pnmConcat("P5 1 1 -5\n", {1}), "maxval is missing"},
      {"raw grey, none before the end", bytesOf("P5 1 1"), "maxval is missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CodecHarness h;
    clearIncompleteImageData();
    EXPECT_FALSE(readPNMImage(h.args(c.file)));
    EXPECT_TRUE(damagedImageDataReported());
    EXPECT_NE(incompleteImageDataReason().find(c.reason), std::string::npos) << incompleteImageDataReason();
  }
}

// Bytes after a complete raster are no damage: netpbm's tools read the first picture of a
// file and leave what follows (a second picture is legal, a stream of them), and Pillow
// does the same. Each kind reads to the picture it holds without the bytes after it.
TEST(PNMReader, BytesAfterACompleteRasterAreNotDamage) {
  const struct {
    const char* kind;
    Bytes file;
  } kinds[] = {
      {"P1", bytesOf("P1 3 2\n1 0 1\n0 1 0\n")},
      {"P2", bytesOf("P2 2 2 255\n1 2\n3 250\n")},
      {"P3", bytesOf("P3 2 1 255\n1 2 3 200 100 50\n")},
      {"P4", pnmConcat("P4 10 2\n", {0xA5, 0x40, 0x5A, 0x80})},
      {"P5", pnmConcat("P5 2 2 255\n", {9, 80, 160, 251})},
      {"P6", pnmConcat("P6 2 1 255\n", {1, 2, 3, 200, 100, 50})},
  };
  for (const auto& k : kinds) {
    // The file without a tail is read first and its pixels serve as the reference, so the cases
    // need no hand-written values.
    CodecHarness sound;
    ASSERT_TRUE(readPNMImage(sound.args(k.file))) << k.kind;
    const Bytes picture = sound.rgba();
    // The plain files end in a line feed, so a tail does not stick to the last sample; a letter
    // glued to a digit would count as damage.
    const struct {
      const char* what;
      Bytes tail;
    } tails[] = {{"garbage", bytesOf("garbage\x01\xFF")}, {"a second picture", k.file}, {"blank lines", bytesOf("\n\n")}};
    for (const auto& t : tails) {
      SCOPED_TRACE(std::string(k.kind) + " followed by " + t.what);
      Bytes file = k.file;
      file.insert(file.end(), t.tail.begin(), t.tail.end());
      CodecHarness h;
      clearIncompleteImageData();
      ASSERT_TRUE(readPNMImage(h.args(file)));
      EXPECT_FALSE(incompleteImageDataReported()) << incompleteImageDataReason();
      EXPECT_EQ(h.rgba(), picture);
    }
  }
}

TEST(PNMReader, DeclinesWhatIsNotItsOwnWithoutTouchingTheRecord) {
  // In turn: two other magics, a lone P, a width of zero, a header that ends after the width, a
  // foreign first letter, and a letter where the width belongs.
  const std::vector<Bytes> files = {bytesOf("P7\nWIDTH 1\n"), bytesOf("Pf\n1 1\n-1\n"), bytesOf("P"),
                                    bytesOf("P5 0 1 255\n"), bytesOf("P6 1"), bytesOf("Q6 1 1 255 abc"),
                                    bytesOf("P2 x 1 255\n")};
  for (const Bytes& file : files) {
    CodecHarness h;
    // Taken by value before the read, since the record itself is what a wrong reader would change.
    const T_BildRecS before = *h.rec();
    EXPECT_FALSE(readPNMImage(h.args(file))) << std::string(file.begin(), file.end());
    EXPECT_EQ(h.rec()->Format, before.Format);
    // The full 256 bytes are compared, so a change behind the end of the text is noticed too.
    EXPECT_EQ(std::memcmp(h.rec()->Verfahren, before.Verfahren, 256), 0);
    EXPECT_EQ(h.rec()->Breite, before.Breite);
    EXPECT_EQ(h.rec()->KommentarPtr, nullptr);
    // Declining is silent. An oversized picture, in contrast, must leave a message, as the next
    // test demands.
    EXPECT_TRUE(h.context->messageStr.empty());
  }
}

// A header that claims more rows than the data holds buys only the rows that arrived;
// one whose single row is beyond the budget, or numbers too long for 32 bits, buy no
// world: one error message, no world, false.
TEST(PNMReader, HostileSizesAreBoundedByTheData) {
  {
    // The 16 bytes fill only part of the first row, so one row is kept. Taking the header at its
    // word would mean 60,000 * 60,000 = 3.6 billion pixels for 16 bytes of data.
    CodecHarness h;
    clearIncompleteImageData();
    ASSERT_TRUE(readPNMImage(h.args(pnmConcat("P5 60000 60000 255\n", Bytes(16, 0x55)))));
    EXPECT_EQ(h.rec()->Breite, 60000);
    EXPECT_EQ(h.rec()->Hoehe, 1);
    EXPECT_TRUE(incompleteImageDataReported());
  }
  // 4294967297 is 2^32 + 1: cut to 32 bits it would be 1, and the header would describe a harmless
  // picture of 1 by 1. The twenty-digit width does not fit 64 bits either.
  for (const char* header : {"P6 99999999999999999999 2 255\n", "P4 4294967297 4294967297\n"}) {
    SCOPED_TRACE(header);
    CodecHarness h;
    EXPECT_FALSE(readPNMImage(h.args(pnmConcat(header, Bytes(16, 0x55)))));
    EXPECT_EQ(h.rec()->BildODGWorldPtr, nullptr);
    EXPECT_FALSE(h.context->messageStr.empty());
  }
  SInt64 cursor = 0;
  const Bytes digits = bytesOf(" 4294967297 ");
  // The value stops at the largest signed 32-bit number, yet the digits are still consumed to the
  // last: they stand at 1 to 10, and the cursor ends at 11 on the closing blank.
  EXPECT_EQ(readPNMNumber(digits.data(), &cursor, SInt64(digits.size()), 10), 0x7FFFFFFF);
  EXPECT_EQ(cursor, 11);
}

TEST(PNMReader, HeaderScannersFollowTheirRules) {
  // The calls form a chain, each starting where the one before left the cursor. The first comment
  // takes positions 0 to 2 and its line feed 3; 12 stands at 5 and 6, the second comment runs from
  // 7 to the carriage return at 9, and 345 takes 10 to 12.
  const Bytes text = bytesOf("#c1\n 12#x\r345");
  SInt64 cursor = 0;
  // A comment is skipped as far as its line end, and that line end is the character returned.
  EXPECT_EQ(readPNMChar(text.data(), &cursor, SInt64(text.size())), '\n');
  EXPECT_EQ(cursor, 4);
  EXPECT_EQ(readPNMNumber(text.data(), &cursor, SInt64(text.size()), 10), 12);
  EXPECT_EQ(readPNMNumber(text.data(), &cursor, SInt64(text.size()), 1), 3);  // one digit only
  EXPECT_EQ(readPNMNumber(text.data(), &cursor, SInt64(text.size()), 10), 45);
  EXPECT_EQ(cursor, SInt64(text.size()));  // the last digit is not stepped back over
  // At the end of the data both scanners answer -1, which cannot be mistaken for a number or a
  // byte of the file.
  EXPECT_EQ(readPNMNumber(text.data(), &cursor, SInt64(text.size()), 10), -1);
  EXPECT_EQ(readPNMChar(text.data(), &cursor, SInt64(text.size())), -1);
}

TEST(PNMReader, KeepsOnlyTheCommentLinesAfterTheMagic) {
  // Text after the # is kept as it stands, leading blank included; lines are joined by a carriage
  // return and an empty one is dropped. A comment after the size is skipped but not kept. In the
  // last case the magic line goes on with the width, so its comment is not kept either, and the
  // header still reads as 2 by 1.
  const std::vector<std::pair<Bytes, std::string>> cases = {
      {bytesOf("P2\n# one\n# two\n#three\n2 1\n# between\n255\n1 2"), " one\r two\rthree"},
      {bytesOf("P2\r\n# crlf\r\n#\r\n# last\r\n2 1 255 1 2"), " crlf\r last"},
      {bytesOf("P2 2\n# not after the magic line\n1 255 1 2"), ""},
  };
  for (const auto& [file, comment] : cases) {
    CodecHarness h;
    ASSERT_TRUE(readPNMImage(h.args(file)));
    EXPECT_EQ(h.comment(), comment);
    EXPECT_EQ(rgbOf(h.rgba()), grey({1, 2}));
  }
}

TEST(PNMReader, CancelLeavesNoWorldAndSetsTheCancelByte) {
  CodecHarness h;
  test::CancellingProgress progress;
  // The raster is complete, so the failure here comes from the cancelling reporter and not from
  // the data.
  EXPECT_FALSE(readPNMImage(h.args(pnmConcat("P5 2 2 255\n", {1, 2, 3, 4}), "x.pgm", &progress.reporter)));
  EXPECT_EQ(h.cancel, 1);
  EXPECT_EQ(h.rec()->BildODGWorldPtr, nullptr);
  EXPECT_EQ(getCurrentImageContext(h.document.get()), nullptr);
}

// ---- Writer ---------------------------------------------------------------------------

struct WriteCase {
  const char* name;
  PNMKind kind;
  // 1 asks for the raw form, 2 for the plain one.
  SInt64 type;
  SInt64 withComment;
  const char* comment;  // the document's comment, null for none
  std::string expected;
};

TEST(PNMWriter, WritesTheHeaderCommentAndRasterOfEachKind) {
  // Black, grey 7, white in a row of three.
  const Bytes pixels = {0, 0, 0, 7, 7, 7, 255, 255, 255};
  // Rasters with zero bytes need an explicit length, or the string would end at the first zero: 11
  // header bytes and 3 samples make 14. In a bitmap the dark grey 7 counts as black, so the row is
  // 1 1 0, or 1100 0000 = 0xC0 when raw.
  const std::vector<WriteCase> cases = {
      {"plain grey map, right-aligned fields", kPNMKindPGM, 2, 1, nullptr, "P2\n#.\n3 1\n255\n  0   7 255\n"},
      {"raw grey map", kPNMKindPGM, 1, 0, nullptr, std::string("P5\n3 1\n255\n\0\7\xFF", 14)},
      {"plain colour map", kPNMKindPPM, 2, 0, nullptr, "P3\n3 1\n255\n  0   0   0   7   7   7 255 255 255\n"},
      {"raw colour map with a comment", kPNMKindPPM, 1, 1, "one\rtwo",
       std::string("P6\n#one\n#two\n3 1\n255\n\0\0\0\7\7\7\xFF\xFF\xFF", 30)},
      {"comment ending in a line end", kPNMKindPPM, 2, 1, "end\r", "P3\n#end\n3 1\n255\n  0   0   0   7   7   7 255 255 255\n"},
      {"plain bitmap", kPNMKindPBM, 2, 1, nullptr, "P1\n#.\n3 1\n1 1 0\n"},
      {"raw bitmap", kPNMKindPBM, 1, 1, nullptr, "P4\n#.\n3 1\n\xC0"},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    CodecHarness h;
    // With the comment option on and no comment in the document, the writer puts a single dot. A
    // carriage return inside the text starts a new # line, while one at the end adds no empty
    // line.
    if (c.comment) appendStringToComment(c.comment, false, &h.rec()->KommentarPtr, false);
    CGContextRef image = xrgbImage(3, 1, pixels);
    test::WriteTarget target;
    target.options.setInteger(c.type, "ODSaveOptionPGMType");
    target.options.setInteger(c.withComment, "ODSaveOptionPGMComment");
    ASSERT_TRUE(writePNMImage(target.args(h.context.get(), h.document.get(), image, "out.pnm"), c.kind));
    const Bytes file = test::readFileBytes(target.folder.file("out.pnm"));
    EXPECT_EQ(std::string(file.begin(), file.end()), c.expected);
    CGContextRelease(image);
  }
}

TEST(PNMWriter, CancelWritesNothing) {
  CodecHarness h;
  CGContextRef image = xrgbImage(1, 1, {1, 2, 3});
  test::WriteTarget target;
  test::CancellingProgress progress;
  CodecWriteArgs args = target.args(h.context.get(), h.document.get(), image, "out.ppm");
  args.progress = &progress.reporter;
  EXPECT_FALSE(writePNMImage(args, kPNMKindPPM));
  // Returning false is not enough: a cancelled save must not leave a file at the target either.
  EXPECT_FALSE(std::filesystem::exists(target.folder.file("out.ppm")));
  CGContextRelease(image);
}

// ---- Against netpbm and Pillow ------------------------------------------------------------

// Parses a NetPBM file (plain or raw, any maxval) and prints the reader's rule applied
// to every sample: v * 255 // maxval, the low byte at maxval 255, and at a maxval above
// 255 (which pamdepth has widened to 65,535 first) the sample itself; one line of numbers.
constexpr const char* kExpectedSamplesScript = R"PY(
import sys, re
data = open(sys.argv[1], 'rb').read()
tokens, at = [], 2
kind = int(data[1:2])
need = 2 if kind in (1, 4) else 3
while len(tokens) < need:
    m = re.compile(rb'(\s|#[^\n\r]*)*(\d+)').match(data, at)
    tokens.append(int(m.group(2))); at = m.end()
at += 1
w, h = tokens[0], tokens[1]
maxval = tokens[2] if need == 3 else 1
count = w * h * (3 if kind in (3, 6) else 1)
if kind in (2, 3):
    values = [int(t) for t in re.findall(rb'\d+', data[at:])][:count]
else:
    size = 2 if maxval > 255 else 1
    values = [int.from_bytes(data[at + i * size:at + (i + 1) * size], 'big') for i in range(count)]
print(' '.join(str(v if maxval > 255 else v & 255 if maxval == 255 else (v * 255 // maxval) & 255) for v in values))
)PY";

TEST(PNMReader, MatchesNetpbmFixturesDecodedByTheTruncatingRule) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("pamdepth") && test::haveTool("pamtopnm"), "netpbm");
  test::ScratchFolder folder;
  // 35 pixels in which red, green and blue step by 37, 91 and -5, so swapped components or shifted
  // pixels would show in the comparison.
  ASSERT_TRUE(test::runPython(folder.path(),
                              "from PIL import Image\n"
                              "im = Image.new('RGB', (7, 5))\n"
                              "im.putdata([((x * 37) % 256, (x * 91 + 13) % 256, (255 - x * 5) % 256) for x in range(35)])\n"
                              "import sys, os; os.chdir(sys.argv[1])\n"
                              "im.save('colour.ppm'); im.convert('L').save('grey.pgm')\n",
                              "'" + folder.path() + "'"));
  // The order matters: the plain files are converted from files that earlier commands have
  // written.
  const std::vector<std::string> commands = {
      "pamdepth 100 colour.ppm > colour100.ppm", "pamdepth 65535 colour.ppm > colour65535.ppm",
      "pamdepth 100 grey.pgm > grey100.pgm",     "pamdepth 65535 grey.pgm > grey65535.pgm",
      "pamtopnm -plain colour100.ppm > colour100plain.ppm", "pamtopnm -plain grey65535.pgm > grey65535plain.pgm",
      "pamdepth 1023 colour.ppm > colour1023.ppm", "pamdepth 4095 grey.pgm > grey4095.pgm",
      "pamtopnm -plain colour1023.ppm > colour1023plain.ppm",
  };
  for (const std::string& command : commands)
    ASSERT_TRUE(test::runCommand("(cd '" + folder.path() + "' && " + command + ")")) << command;
  // The stream is a temporary, closed at the end of this statement, so the script is complete on
  // disk before Python runs it.
  std::ofstream(folder.file("expected.py")) << kExpectedSamplesScript;
  // Deep files (maxval above 255) are judged by netpbm's own widening of their samples to
  // 65,535; the others by the 8-bit rule.
  const struct {
    const char* name;
    bool deep;
  } files[] = {{"colour.ppm", false},         {"grey.pgm", false},          {"colour100.ppm", false},
               {"colour65535.ppm", true},     {"grey100.pgm", false},       {"grey65535.pgm", true},
               {"colour100plain.ppm", false}, {"grey65535plain.pgm", true}, {"colour1023.ppm", true},
               {"grey4095.pgm", true},        {"colour1023plain.ppm", true}};
  for (const auto& [name, deep] : files) {
    SCOPED_TRACE(name);
    bool ok = false;
    // Deep files are first widened into wide.pnm, which each deep file overwrites. The script then
    // prints those samples unscaled, so the reader's rounding is held against pamdepth's.
    const std::string judged = deep ? "pamdepth 65535 " + std::string(name) + " > wide.pnm && " : "";
    const std::string expected = test::captureCommand(
        "cd '" + folder.path() + "' && " + judged + "/usr/bin/python3 expected.py " + (deep ? "wide.pnm" : name), &ok);
    ASSERT_TRUE(ok);
    CodecHarness h;
    const Bytes file = test::readFileBytes(folder.file(name));
    ASSERT_TRUE(readPNMImage(h.args(file)));
    std::string actual;
    if (h.rec()->BitsProPixel == 16 || h.rec()->BitsProPixel == 64) {
      for (UInt32 v : wideSamples(h)) actual += (actual.empty() ? "" : " ") + std::to_string(v);
    } else {
      const Bytes rgb = rgbOf(h.rgba());
      const bool colour = h.rec()->BitsProPixel == 32;
      // rgbOf repeats a grey level three times while the script prints it once, so grey advances
      // by three bytes and colour by one.
      for (std::size_t i = 0; i < rgb.size(); i += colour ? 1 : 3)
        actual += (actual.empty() ? "" : " ") + std::to_string(rgb[i]);
    }
    EXPECT_EQ(actual + "\n", expected);
  }
}

TEST(PNMWriter, FilesPassPamfileAndDecodeEqualInPillow) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("pamfile"), "netpbm");
  // These locals hide the helper grey() for the rest of the test.
  Bytes colour, grey;
  // The ramps of 24 pixels end at 230 and 94 without wrapping; the squares wrap from i = 16 on,
  // where 256 becomes 0.
  for (int i = 0; i < 6 * 4; ++i) {
    colour.insert(colour.end(), {UInt8(i * 10), UInt8(255 - i * 7), UInt8(i * i % 256)});
    grey.insert(grey.end(), {UInt8(i * 10), UInt8(i * 10), UInt8(i * 10)});
  }
  // mode is Pillow's name for the pixel layout. Checking it catches a grey map written as colour,
  // which equal RGB values alone would not show.
  struct Kind {
    PNMKind kind;
    SInt64 type;
    const char* name;
    const char* mode;
  };
  for (const Kind& k : {Kind{kPNMKindPGM, 1, "raw.pgm", "L"}, Kind{kPNMKindPGM, 2, "plain.pgm", "L"},
                        Kind{kPNMKindPPM, 1, "raw.ppm", "RGB"}, Kind{kPNMKindPPM, 2, "plain.ppm", "RGB"}}) {
    SCOPED_TRACE(k.name);
    CodecHarness h;
    appendStringToComment("made here\rsecond line", false, &h.rec()->KommentarPtr, false);
    const Bytes& pixels = k.kind == kPNMKindPGM ? grey : colour;
    CGContextRef image = xrgbImage(6, 4, pixels);
    test::WriteTarget target;
    target.options.setInteger(k.type, "ODSaveOptionPGMType");
    ASSERT_TRUE(writePNMImage(target.args(h.context.get(), h.document.get(), image, k.name), k.kind));
    CGContextRelease(image);
    ASSERT_TRUE(test::runCommand("pamfile '" + target.folder.file(k.name) + "'"));
    bool ok = false;
    // The mode is printed before the conversion. Converting to RGB then repeats a grey level three
    // times, matching the three equal bytes a pixel in the grey source list.
    const std::string fromPillow = test::captureCommand(
        "/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + target.folder.file(k.name) +
            "'); print(im.mode, *im.convert('RGB').tobytes())\"",
        &ok);
    ASSERT_TRUE(ok);
    std::string expected = k.mode;
    for (UInt8 v : pixels) expected += " " + std::to_string(v);
    EXPECT_EQ(fromPillow, expected + "\n");
  }
}

}  // namespace
}  // namespace od
