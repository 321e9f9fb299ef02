#include "Backend/Formats/Codec/PICTReader.h"
#include "Backend/Formats/Codec/PICTImage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <tuple>

#include "Backend/Formats/Codec/CodecTestSupport.h"
#include "Backend/Formats/Save/PICTCreation.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/ODQContexts.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;
using test::be16;
using test::CodecHarness;
using test::rgbOf;
using test::xrgbImage;

void rect(Bytes& b, int top, int left, int bottom, int right) {
  for (int v : {top, left, bottom, right}) be16(b, v);
}

/// A version-1 picture of the frame holding one opcode's bytes, then the end.
Bytes version1Picture(int sizeField, const Bytes& opcodes, int width = 8, int height = 2) {
  Bytes b;
  be16(b, sizeField);
  rect(b, 0, 0, height, width);
  b.insert(b.end(), {0x11, 0x01});
  b.insert(b.end(), opcodes.begin(), opcodes.end());
  b.push_back(0xFF);
  return b;
}

/// BitsRect of a 1-bit bit map: rows of one byte, bounds and both rectangles the frame.
Bytes bitsRect(const Bytes& rows, int width, int height) {
  Bytes b = {0x90};
  be16(b, 1);  // row bytes
  rect(b, 0, 0, height, width);
  rect(b, 0, 0, height, width);
  rect(b, 0, 0, height, width);
  be16(b, 0);  // srcCopy
  b.insert(b.end(), rows.begin(), rows.end());
  return b;
}

TEST(PICTReader, HeaderTestFollowsTheVersionOneSizeRule) {
  const Bytes opcodes = bitsRect({0xF0, 0x0F}, 8, 2);
  const SInt64 length = SInt64(version1Picture(0, opcodes).size());
  struct Case {
    int sizeField;
    bool accepted;
  };
  for (const Case& c : {Case{0, true}, Case{int(length), true}, Case{int(length - 1), true},
                        Case{int(length - 2), false}, Case{int(length + 1), false}}) {
    const Bytes picture = version1Picture(c.sizeField, opcodes);
    EXPECT_EQ(isPICTHeaderAt(picture.data(), SInt64(picture.size()), 0, 0), c.accepted) << c.sizeField;
    CodecHarness h;
    EXPECT_EQ(readPICTImage(h.args(picture, "a.pct")), c.accepted) << c.sizeField;
    if (c.accepted) {
      // Set bits black: the first row's left half, the second row's right half.
      Bytes expected;
      for (int i = 0; i < 16; ++i) expected.insert(expected.end(), 3, (i < 4 || i >= 12) ? 0 : 255);
      EXPECT_EQ(rgbOf(h.rgba()), expected);
    }
  }
  // An empty frame, and data too short for a header.
  Bytes empty = version1Picture(0, opcodes);
  empty[6] = 0, empty[7] = 0;  // bottom 0
  EXPECT_FALSE(isPICTHeaderAt(empty.data(), SInt64(empty.size()), 0, 0));
  const Bytes picture = version1Picture(0, opcodes);
  EXPECT_FALSE(isPICTHeaderAt(picture.data(), 14, 0, 0));
  EXPECT_FALSE(isPICTHeaderAt(picture.data(), SInt64(picture.size()), 0, 512));
}

TEST(PICTReader, ExaminesOnlyPicturesByTypeOrName) {
  const Bytes picture = version1Picture(0, bitsRect({0xF0, 0x0F}, 8, 2));
  Bytes jpegLike = picture;
  jpegLike[0] = 0xFF;  // a size field of 0xFF.. is no version-1 size, so the type must vouch
  struct Case {
    const char* name;
    OSType type;
    const Bytes* data;
    bool read;
  };
  for (const Case& c : {Case{"a.pict", 0, &picture, true}, Case{"a.PIC", 0, &picture, true},
                        Case{"a.bin", 0, &picture, false}, Case{"a.bin", FOUR_CHAR_CODE("PICT"), &picture, true},
                        Case{"a.jpg", FOUR_CHAR_CODE("PICT"), &jpegLike, false}}) {
    CodecHarness h;
    test::Bytes data = *c.data;
    CodecReadArgs args = h.args(data, c.name);
    args.fileType = c.type;
    EXPECT_EQ(readPICTImage(args), c.read) << c.name;
    if (c.read) {
      EXPECT_EQ(h.verfahren(), "PICT");
      EXPECT_EQ(h.rec()->Format, FOUR_CHAR_CODE("PICT"));
    }
  }
}

/// A version-2 picture: header with resolutions and source rectangle, then opcodes.
Bytes version2Picture(int width, int height, const Bytes& opcodes, int dpi = 72) {
  Bytes b;
  be16(b, 0);
  rect(b, 0, 0, height, width);
  be16(b, 0x0011);
  be16(b, 0x02FF);
  be16(b, 0x0C00);
  be16(b, -2);
  be16(b, 0);
  be16(b, dpi), be16(b, 0), be16(b, dpi), be16(b, 0);
  rect(b, 0, 0, height, width);
  b.insert(b.end(), 4, 0);
  b.insert(b.end(), opcodes.begin(), opcodes.end());
  if (b.size() & 1) b.push_back(0);
  be16(b, 0x00FF);
  return b;
}

// A BitsRgn whose region is an L shape: the bit map's black pixels show only inside it.
TEST(PICTReader, RegionFormsDrawOnlyInsideTheRegion) {
  Bytes op;
  be16(op, 0x0091);
  be16(op, 2);  // row bytes of a bit map
  rect(op, 0, 0, 3, 4);
  rect(op, 0, 0, 3, 4);
  rect(op, 0, 0, 3, 4);
  be16(op, 0);
  // Region: rows 0-1 columns 0-2, row 2 columns 0-0 (inversion points per scan line).
  Bytes lines;
  for (int v : {0, 0, 2, 0x7FFF, 2, 1, 2, 0x7FFF, 3, 0, 1, 0x7FFF, 0x7FFF}) be16(lines, v);
  be16(op, int(10 + lines.size()));
  rect(op, 0, 0, 3, 2);
  op.insert(op.end(), lines.begin(), lines.end());
  op.insert(op.end(), {0xF0, 0, 0xF0, 0, 0xF0, 0});
  CodecHarness h;
  ASSERT_TRUE(readPICTImage(h.args(version2Picture(4, 3, op), "r.pict")));
  const Bytes rgb = rgbOf(h.rgba());
  Bytes inside;
  for (std::size_t i = 0; i < rgb.size(); i += 3) inside.push_back(rgb[i] == 0);
  EXPECT_EQ(inside, (Bytes{1, 1, 0, 0,  //
                           1, 1, 0, 0,  //
                           1, 0, 0, 0}));
  EXPECT_EQ(h.rec()->Xdpi, 72.0);
}

// Lengths from the file that lie: a packed row count, a region size and a colour table
// past the data end the picture; what was drawn stays and nothing is read past the end.
TEST(PICTReader, LyingLengthsStopAtTheDataEnd) {
  Bytes op;
  be16(op, 0x0098);
  be16(op, 0x8000 | 10);  // a pixel map, 10 row bytes: rows are packed
  rect(op, 0, 0, 1, 10);
  be16(op, 0), be16(op, 0), op.insert(op.end(), 12, 0), be16(op, 0), be16(op, 8), be16(op, 1), be16(op, 8);
  op.insert(op.end(), 12, 0);
  op.insert(op.end(), {0, 0, 0, 0, 0, 0}), be16(op, 0);  // colour table: one entry
  be16(op, 0), be16(op, 0), be16(op, 0), be16(op, 0);     // entry 0 black
  rect(op, 0, 0, 1, 10);
  rect(op, 0, 0, 1, 10);
  be16(op, 0);
  op.push_back(200);  // a row of 200 packed bytes, of which 3 arrive
  op.insert(op.end(), {0xF7, 0, 0});
  for (std::size_t cut : {op.size(), op.size() - 2, std::size_t(20)}) {
    Bytes picture = version2Picture(10, 1, Bytes(op.begin(), op.begin() + std::ptrdiff_t(cut)));
    picture.erase(picture.end() - 2, picture.end());  // and no end opcode
    CodecHarness h;
    ASSERT_TRUE(readPICTImage(h.args(picture, "t.pct")));
    EXPECT_EQ(rgbOf(h.rgba()), Bytes(30, 255));  // the broken row is not drawn
    // The picture opens with what was drawn, and says that it is not all there.
    EXPECT_EQ(h.context->messageStr,
              "The PICT file \"t.pct\" is damaged or shorter than required. Ordalith will display the available part.");
  }
  CodecHarness whole;
  ASSERT_TRUE(readPICTImage(whole.args(version1Picture(0, bitsRect({0xF0, 0x0F}, 8, 2)), "t.pct")));
  EXPECT_EQ(whole.context->messageStr, "");
}

// A frame the data cannot fill is refused by its size, not as a system error.
TEST(PICTReader, FramesBeyondTheDataAreRefusedBySize) {
  CodecHarness h;
  EXPECT_FALSE(readPICTImage(h.args(version2Picture(32767, 32767, {}), "huge.pct")));
  EXPECT_EQ(h.context->messageStr,
            "The file huge.pct can't be opened: its picture of 32767 x 32767 pixels is larger than its data or the "
            "memory allows.");
  EXPECT_EQ(h.rec()->BildODGWorldPtr, nullptr);
}

Bytes testColours(int count) {
  Bytes rgb;
  for (int i = 0; i < count; ++i) rgb.insert(rgb.end(), {UInt8(i * 50 % 256), UInt8(i * 20 % 256), UInt8(255 - i * 7)});
  return rgb;
}

/// The raster ImageMagick decodes from a picture file, as R, G, B bytes.
Bytes imageMagickRGB(const std::string& path) {
  bool ok = false;
  const std::string out = test::captureCommand("convert 'pict:" + path + "' -depth 8 rgb:-", &ok);
  EXPECT_TRUE(ok) << path;
  return Bytes(out.begin(), out.end());
}

// Pictures made by ppmtopict (indexed PackBitsRect, with the 512-byte header and without)
// and by our own writer (DirectBitsRect) decode to their source pixels, as ImageMagick
// decodes them too.
TEST(PICTReader, MatchesPpmtopictAndOurWriterPixelForPixel) {
  OD_REQUIRE_INSTALLED(test::haveTool("ppmtopict"), "netpbm");
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  test::ScratchFolder folder;
  const int width = 37, height = 5;  // rows over 8 bytes (packed) and a width that pads
  const Bytes rgb = testColours(width * height);
  Bytes ppm = test::bytesOf("P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n");
  ppm.insert(ppm.end(), rgb.begin(), rgb.end());
  ASSERT_TRUE(test::writeFileBytes(folder.file("in.ppm"), ppm));
  ASSERT_TRUE(test::runCommand("(ppmtopict '" + folder.file("in.ppm") + "' > '" + folder.file("netpbm.pict") + "')"));
  const Bytes withHeader = test::readFileBytes(folder.file("netpbm.pict"));
  ASSERT_GT(withHeader.size(), 512u);
  const Bytes bare(withHeader.begin() + 512, withHeader.end());

  CGContextRef image = xrgbImage(width, height, rgb);
  std::vector<UInt8> ours, oursWithHeader;
  ASSERT_TRUE(createPICTDataFromContext(image, 72, 72, &ours));
  ASSERT_TRUE(createPICTDataFromContext(image, 72, 72, &oursWithHeader, true));
  CGContextRelease(image);
  ASSERT_EQ(oursWithHeader.size(), ours.size() + 512);
  EXPECT_EQ(Bytes(oursWithHeader.begin(), oursWithHeader.begin() + 512), Bytes(512, 0));
  EXPECT_EQ(Bytes(oursWithHeader.begin() + 512, oursWithHeader.end()), ours);
  ASSERT_TRUE(test::writeFileBytes(folder.file("ours.pict"), oursWithHeader));

  EXPECT_EQ(imageMagickRGB(folder.file("netpbm.pict")), rgb);
  EXPECT_EQ(imageMagickRGB(folder.file("ours.pict")), rgb);
  // A single pixel: 128 bytes of picture, 640 with the file header.
  CGContextRef one = xrgbImage(1, 1, Bytes{10, 20, 30});
  std::vector<UInt8> bare1, file1;
  ASSERT_TRUE(createPICTDataFromContext(one, 72, 72, &bare1));
  ASSERT_TRUE(createPICTDataFromContext(one, 72, 72, &file1, true));
  CGContextRelease(one);
  EXPECT_EQ(bare1.size(), 128u);
  ASSERT_EQ(file1.size(), 640u);
  ASSERT_TRUE(test::writeFileBytes(folder.file("one.pict"), file1));
  EXPECT_EQ(imageMagickRGB(folder.file("one.pict")), (Bytes{10, 20, 30}));
  CodecHarness single;
  ASSERT_TRUE(readPICTImage(single.args(file1, "one.pict")));
  EXPECT_EQ(rgbOf(single.rgba()), (Bytes{10, 20, 30}));
  for (const Bytes* picture : std::vector<const Bytes*>{&withHeader, &bare, &oursWithHeader, &ours}) {
    CodecHarness h;
    ASSERT_TRUE(readPICTImage(h.args(*picture, "x.pict")));
    EXPECT_EQ(h.rec()->Breite, width);
    EXPECT_EQ(rgbOf(h.rgba()), rgb);
  }
}

// The first 'PICT' resource of a file's resource fork, kept in its AppleDouble file.
TEST(PICTReader, ReadsTheFirstPictureResourceAndSequencePages) {
  test::ScratchFolder folder;
  const std::string path = folder.file("pictures");
  ASSERT_TRUE(test::writeFileBytes(path, {}));
  FSRef file{};
  ASSERT_EQ(FSRefFromPOSIXPath(path, &file), noErr);
  ResourceMapFile* fork = nullptr;
  ASSERT_EQ(openResourceMapFile(&file, 3, &fork), noErr);
  for (int i = 0; i < 5; ++i) {
    // Picture i is i + 1 pixels wide.
    const Bytes picture = version1Picture(0, bitsRect({0x80, 0x80}, i + 1, 2), i + 1, 2);
    ASSERT_EQ(addResourceToMapFile(fork, FOUR_CHAR_CODE("PICT"), SInt16(128 + i), "", picture.data(), picture.size()),
              noErr);
  }
  const Bytes filler(4096, 0);  // the reader takes forks of at least 4 KB
  ASSERT_EQ(addResourceToMapFile(fork, FOUR_CHAR_CODE("TEXT"), 128, "", filler.data(), filler.size()), noErr);
  ASSERT_EQ(closeResourceMapFile(&fork), noErr);

  {
    CodecHarness h;
    CodecReadArgs args = h.args({}, "pictures");
    args.file = &file;
    ASSERT_TRUE(readPICTFromResourceFork(args));
    EXPECT_EQ(h.rec()->Breite, 1);
    EXPECT_EQ(h.rec()->Format, FOUR_CHAR_CODE("RSRC"));
    EXPECT_EQ(h.verfahren(), "PICT");
    EXPECT_EQ(h.rec()->SpecGueltig, 1);
  }
  {
    // A sequence opened for its first picture only records the count.
    CodecHarness h;
    CodecReadArgs args = h.args({}, "pictures");
    args.file = &file;
    args.fileType = FOUR_CHAR_CODE("PBB+");
    args.firstOnly = true;
    ASSERT_TRUE(readPICTSequenceFile(args));
    EXPECT_EQ(h.rec()->Format, FOUR_CHAR_CODE("PBB+"));
    EXPECT_EQ(h.rec()->Seiten, 5);
    EXPECT_EQ(h.rec()->AktSeite, 0);
    args.fileType = FOUR_CHAR_CODE("PICT");
    EXPECT_FALSE(readPICTSequenceFile(args));
  }
  // A file without a resource fork has no picture resource.
  CodecHarness h;
  FSRef plain{};
  ASSERT_TRUE(test::writeFileBytes(folder.file("plain"), {1, 2, 3}));
  ASSERT_EQ(FSRefFromPOSIXPath(folder.file("plain"), &plain), noErr);
  CodecReadArgs args = h.args({}, "plain");
  args.file = &plain;
  EXPECT_FALSE(readPICTFromResourceFork(args));
}


/// Drawing opcodes of a version-1 picture on a white canvas of the frame's size.
struct DrawnPicture {
  CodecHarness h;
  Bytes rgb;
  int width;
  DrawnPicture(const Bytes& opcodes, int w, int height) : width(w) {
    EXPECT_TRUE(readPICTImage(h.args(version1Picture(0, opcodes, w, height), "shapes.pict")));
    rgb = rgbOf(h.rgba());
  }
  /// The pixel at row (from the top) and column as 0xRRGGBB.
  UInt32 at(int row, int column) const {
    const std::size_t i = std::size_t(3 * (row * width + column));
    return UInt32(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
  }
};

void point(Bytes& b, int v, int h) {
  be16(b, v);
  be16(b, h);
}
void oldColour(Bytes& b, int op, int code) {
  b.push_back(UInt8(op));
  b.insert(b.end(), {0, 0});
  be16(b, code);
}

// Shapes are drawn without antialiasing, the pen hanging inside framed shapes; lines sweep
// the pen; invert flips what is there; patterns choose foreground or background.
TEST(PICTReader, DrawsShapesWithThePenAndPatterns) {
  constexpr UInt32 kRed = 0xFF0000, kWhite = 0xFFFFFF, kBlack = 0;
  Bytes ops;
  oldColour(ops, 0x0E, 205);  // red foreground
  ops.push_back(0x07);
  point(ops, 2, 2);  // pen 2 x 2
  ops.push_back(0x30);
  rect(ops, 2, 2, 12, 22);  // frameRect
  ops.push_back(0x20);
  point(ops, 15, 25);
  point(ops, 15, 35);  // line
  ops.push_back(0x33);
  rect(ops, 0, 38, 20, 40);  // invertRect
  ops.push_back(0x09);
  ops.insert(ops.end(), {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55});  // checker pen pattern
  ops.push_back(0x31);
  rect(ops, 14, 2, 18, 10);  // paintRect
  const DrawnPicture p(ops, 40, 20);
  for (int row = 0; row < 20; ++row)
    for (int column = 0; column < 40; ++column) {
      UInt32 expected = kWhite;
      const bool inFrame = row >= 2 && row < 12 && column >= 2 && column < 22;
      const bool inside = row >= 4 && row < 10 && column >= 4 && column < 20;
      if (inFrame && !inside) expected = kRed;
      if (row >= 15 && row < 17 && column >= 25 && column < 37) expected = kRed;
      if (column >= 38) expected = kBlack;
      if (row >= 14 && row < 18 && column >= 2 && column < 10)
        expected = ((0xAA >> (7 - column % 8)) ^ (row % 2)) & 1 ? kRed : kWhite;
      ASSERT_EQ(p.at(row, column), expected) << row << ", " << column;
    }
}

// One polygon that crosses itself a million times, then "paint the same polygon" again
// in one byte each: the drawing stops once the opcodes have asked for more work than
// the picture's size allows (it took minutes), and says so; what was drawn stays.
TEST(PICTReader, DrawingWorkIsBoundedByTheData) {
  constexpr int kSide = 1000, kPoints = 3000, kRepeats = 400;
  Bytes ops{0x71};
  be16(ops, 10 + 4 * kPoints);
  rect(ops, 0, 0, kSide, kSide);
  unsigned seed = 1;
  for (int i = 0; i < kPoints; ++i) {
    seed = seed * 1103515245u + 12345u;
    point(ops, int((seed >> 8) % kSide), i % 2 ? kSide : 0);
  }
  Bytes few = ops, many = ops;
  few.insert(few.end(), 3, 0x7C);  // fillSamePoly
  many.insert(many.end(), kRepeats, 0x7C);
  using Clock = std::chrono::steady_clock;

  // A picture within its work draws everything and says nothing.
  const Clock::time_point start = Clock::now();
  const DrawnPicture q(few, kSide, kSide);
  const Clock::duration fourFills = Clock::now() - start;
  EXPECT_EQ(q.h.context->messageStr, "");

  // The hundred times longer picture costs a few times as much (the time of the machine
  // it runs on, whatever its load, is the measure).
  const Clock::time_point again = Clock::now();
  const DrawnPicture p(many, kSide, kSide);
  EXPECT_LT(Clock::now() - again, 12 * fourFills);
  EXPECT_EQ(p.h.context->messageStr,
            "The PICT file \"shapes.pict\" asks for more drawing than its size allows. Ordalith will display the "
            "part drawn before.");
  int black = 0;
  for (int row = 0; row < kSide; ++row) black += p.at(row, kSide / 2) == 0;
  EXPECT_GT(black, 0);
}

TEST(PICTReader, DrawsArcsOvalsAndText) {
  Bytes ops;
  ops.push_back(0x61);
  rect(ops, 0, 0, 20, 20);
  be16(ops, 90);
  be16(ops, 90);  // paintArc: three o'clock to six
  const DrawnPicture arc(ops, 20, 20);
  EXPECT_EQ(arc.at(14, 14), 0u);
  for (auto [row, column] : {std::pair{5, 5}, {5, 14}, {14, 5}}) EXPECT_EQ(arc.at(row, column), 0xFFFFFFu);

  Bytes oval;
  oval.push_back(0x51);
  rect(oval, 0, 0, 20, 40);  // paintOval: the corners stay white
  const DrawnPicture o(oval, 40, 20);
  EXPECT_EQ(o.at(10, 20), 0u);
  EXPECT_EQ(o.at(0, 0), 0xFFFFFFu);
  EXPECT_EQ(o.at(19, 39), 0xFFFFFFu);

  Bytes text;
  text.insert(text.end(), {0x0D, 0, 12});  // 12 point
  text.push_back(0x28);
  point(text, 15, 2);
  text.insert(text.end(), {2, 'H', 'i'});
  const DrawnPicture t(text, 40, 20);
  int dark = 0, below = 0;
  for (int row = 0; row < 20; ++row)
    for (int column = 0; column < 40; ++column)
      if (t.at(row, column) != 0xFFFFFFu) (row < 16 ? dark : below)++;
  EXPECT_GT(dark, 10);  // the glyphs stand on the baseline
  EXPECT_EQ(below, 0);
}

// A picture drawn into a bitmap context is rendered at the rectangle's size; its size is
// its frame's, wherever the frame starts, with or without the file header. Data that are
// no picture, a cut picture and a missing context are told apart.
TEST(PICTReader, DrawsIntoAContextAtTheRectanglesSize) {
  Bytes picture;
  be16(picture, 0);
  rect(picture, 50, 100, 80, 140);  // 40 x 30, starting at (100, 50)
  picture.insert(picture.end(), {0x11, 0x01});
  oldColour(picture, 0x0E, 205);  // red foreground
  picture.push_back(0x31);
  rect(picture, 50, 100, 65, 120);  // paintRect: the top left quarter
  picture.push_back(0xFF);
  Bytes file(512, 0);
  file.insert(file.end(), picture.begin(), picture.end());

  for (const Bytes* bytes : {&picture, &file}) {
    SInt32 width = 0, height = 0;
    EXPECT_TRUE(getPICTBoundingBoxSize(bytes->data(), SInt64(bytes->size()), &width, &height));
    EXPECT_EQ(width, 40);
    EXPECT_EQ(height, 30);
  }

  CGContextRef bitmap = ODQCreateXRGBBitmapContext(80, 60);
  ASSERT_EQ(drawPICTDataInContext(bitmap, CGRectMake(0, 0, 80, 60), file.data(), SInt64(file.size())),
            PICTDrawResult::kDrawn);
  const auto* pixels = static_cast<const UInt8*>(CGBitmapContextGetData(bitmap));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(bitmap);
  const auto at = [&](int row, int column) {
    const UInt8* p = pixels + std::size_t(row) * rowBytes + std::size_t(column) * 4;
    return UInt32(p[1] << 16 | p[2] << 8 | p[3]);
  };
  for (auto [row, column, colour] : {std::tuple{1, 1, 0xFF0000u}, {28, 38, 0xFF0000u}, {31, 20, 0xFFFFFFu},
                                     {20, 41, 0xFFFFFFu}, {58, 78, 0xFFFFFFu}})
    EXPECT_EQ(at(row, column), colour) << row << ", " << column;

  const Bytes cut(picture.begin(), picture.end() - 5);  // inside the rectangle's data
  const Bytes text = {'n', 'o', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e', ' ', 'a', 't', ' ', 'a', 'l', 'l'};
  const CGRect r = CGRectMake(0, 0, 40, 30);
  EXPECT_EQ(drawPICTDataInContext(bitmap, r, cut.data(), SInt64(cut.size())), PICTDrawResult::kDamaged);
  EXPECT_EQ(drawPICTDataInContext(bitmap, r, text.data(), SInt64(text.size())), PICTDrawResult::kNoPicture);
  EXPECT_EQ(drawPICTDataInContext(nullptr, r, file.data(), SInt64(file.size())), PICTDrawResult::kNoPicture);
  CGContextRelease(bitmap);
}

}  // namespace
}  // namespace od
