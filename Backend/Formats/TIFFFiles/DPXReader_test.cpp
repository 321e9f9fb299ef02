#include "Backend/Formats/TIFFFiles/DPXReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Backend/Formats/TIFFFiles/DPXWriter.h"
#include "Backend/Formats/TIFFFiles/FaxTestSupport.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringConversions.h"
#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"
#include "tests/SanitizerBuild.h"

namespace od {
namespace {

using test::Bytes;
using test::ReaderFixture;
using test::ScratchFolder;

/// The picture read, as 16-bit red, green and blue (8-bit pictures widened by
/// 257, so one comparison serves both depths).
std::vector<UInt16> pictureRGB16(ODDocumentData* document) {
  CGContextRef c = getCurrentImageContext(document);
  std::vector<UInt16> out;
  if (!c) return out;
  const std::size_t w = CGBitmapContextGetWidth(c), h = CGBitmapContextGetHeight(c);
  const std::size_t bpp = CGBitmapContextGetBitsPerPixel(c), rowBytes = CGBitmapContextGetBytesPerRow(c);
  const auto* base = static_cast<const UInt8*>(CGBitmapContextGetData(c));
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      const UInt8* p = base + y * rowBytes + x * bpp / 8;
      for (int i = 0; i < 3; ++i)
        out.push_back(bpp == 32 ? UInt16(p[1 + i] * 257) : UInt16(p[2 * i] | p[2 * i + 1] << 8));
    }
  return out;
}

std::string dpxCommentOf(ODDocumentData* document) {
  const void* block = document->bildPtr()->KommentarPtr;
  return block ? std::string(static_cast<const char*>(block), std::size_t(getSizedBlockSize(block))) : std::string();
}

std::vector<UInt16> dpxRawRGB16(const Bytes& b) {  // big-endian, as ImageMagick's rgb: writes
  std::vector<UInt16> out;
  for (std::size_t i = 0; i + 1 < b.size(); i += 2) out.push_back(UInt16(b[i] << 8 | b[i + 1]));
  return out;
}

bool readDPXFile(ReaderFixture& f, const Bytes& file) {
  return readDPXImage(f.context.get(), f.document.get(), file.data(), SInt64(file.size()), "t.dpx", 1);
}

/// A DPX file of the layout (2,048 header bytes, the data behind), in either
/// byte order.
struct DPXFixture {
  bool littleEndian = false;
  UInt32 width = 1, height = 1;
  UInt8 descriptor = 50, bitSize = 10;
  UInt16 packing = 1;
  UInt32 dataOffset = 2048;
  std::vector<UInt32> words;  // the data as 32-bit words
  Bytes raw;                  // or as bytes, when words is empty

  void put32(Bytes& b, std::size_t at, UInt32 v) const {
    for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = UInt8(v >> (littleEndian ? 8 * i : 24 - 8 * i));
  }
  Bytes bytes() const {
    Bytes b(2048, 0);
    put32(b, 0, 0x53445058);
    put32(b, 4, dataOffset);
    put32(b, 772, width);
    put32(b, 776, height);
    b[800] = descriptor;
    b[803] = bitSize;
    b[804] = UInt8(littleEndian ? packing : packing >> 8);
    b[805] = UInt8(littleEndian ? packing >> 8 : packing);
    for (UInt32 w : words) {
      b.resize(b.size() + 4);
      put32(b, b.size() - 4, w);
    }
    b.insert(b.end(), raw.begin(), raw.end());
    return b;
  }
};

UInt16 dpxWiden10(UInt32 v) { return UInt16(v << 6 | v >> 4); }

/// The 16-bit reference values brought back to their n-bit codes, and the picture read
/// brought to the same codes: the peers scale a code by v × 65535 / (2^n − 1), this
/// reader widens it by repeating its high bits, so the two compare code for code.
std::vector<UInt16> codesOf(std::vector<UInt16> v, int depth, bool reference) {
  const UInt32 max = (1u << depth) - 1;
  for (UInt16& x : v) x = reference ? UInt16((x * max + 32767) / 65535) : UInt16(x >> (16 - depth));
  return v;
}

// ImageMagick and GraphicsMagick write the files: 8, 10, 12 and 16 bits, RGB, RGBA and
// luma, rows of 1, 3, 37 and 4,097 pixels (rows whose samples fill no whole word), and
// GraphicsMagick each layout it has: big and little-endian, filled method A (its
// default), method B and bit-packed. GraphicsMagick's reading of each file is the
// reference, but for the little-endian ones, which it misreads: theirs is its reading of
// the big-endian file of the same picture. (ImageMagick misreads method B and packed
// files, and writes 12-bit RGBA out of order, so its own reading is no reference.)
TEST(DPXReader, PeersFilesOfEveryDepthLayoutAndWidthEqualTheirOwnReading) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::haveTool("gm"), "imagemagick and graphicsmagick");
  ScratchFolder folder;
  struct Writer {
    const char* name;
    const char* tool;
    const char* options;
  };
  const Writer writers[] = {{"im", "convert", ""},
                            {"gm", "gm convert", ""},
                            {"gm-le", "gm convert", " -endian LSB"},
                            {"gm-b", "gm convert", " -define dpx:packing-method=b"},
                            {"gm-packed", "gm convert", " -define dpx:packing-method=packed"}};
  struct Layout {
    const char* name;
    const char* imOptions;
    const char* gmOptions;
    int descriptor;
  };
  const Layout layouts[] = {{"rgb", " -alpha off", " +matte", 50},
                            {"rgba", " -alpha on", " -matte", 51},
                            {"luma", " -alpha off -type grayscale", " +matte -type grayscale", 6}};
  for (int w : {1, 3, 37, 4097}) {
    const int h = 3;
    Bytes source;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 4; ++c) {
          const UInt16 v = UInt16((x * 5471 + y * 12973 + c * 20011 + x * x * 7) * 7 % 65536);
          source.push_back(UInt8(v >> 8));
          source.push_back(UInt8(v));
        }
    test::writeFileBytes(folder.file("src.rgba"), source);
    const std::string size = " -size " + std::to_string(w) + "x" + std::to_string(h);
    for (int depth : {8, 10, 12, 16})
      for (const Layout& layout : layouts) {
        std::vector<UInt16> bigEndianReference;
        for (const Writer& writer : writers) {
          const std::string writerName = writer.name;
          const bool im = writerName == "im";
          if ((writerName == "gm-b" || writerName == "gm-packed") && (depth == 8 || depth == 16)) continue;
          if (im && depth == 12 && layout.descriptor == 51) continue;
          const std::string name = std::string(writer.name) + "-" + layout.name + std::to_string(depth) + "-" +
                                   std::to_string(w);
          SCOPED_TRACE(name);
          const std::string dpx = folder.file(name + ".dpx");
          const std::string options = std::string(im ? layout.imOptions : layout.gmOptions) + writer.options;
          ASSERT_TRUE(test::runCommand(std::string(writer.tool) + size + " -endian MSB -depth 16 'rgba:" +
                                       folder.file("src.rgba") + "'" + options + " -depth " + std::to_string(depth) +
                                       " 'dpx:" + dpx + "'"));
          const Bytes file = test::readFileBytes(dpx);
          ASSERT_GT(file.size(), 2048u);
          EXPECT_EQ(file[800], layout.descriptor);
          std::vector<UInt16> expected = bigEndianReference;
          if (writerName != "gm-le") {
            const std::string ref = folder.file(name + ".rgb");
            ASSERT_TRUE(test::runCommand("gm convert '" + dpx + "' -endian MSB -depth 16 'rgb:" + ref + "'"));
            expected = codesOf(dpxRawRGB16(test::readFileBytes(ref)), depth, true);
            if (writerName == "gm") bigEndianReference = expected;
          }
          ASSERT_EQ(expected.size(), std::size_t(w * h * 3));
          ReaderFixture f;
          clearIncompleteImageData();
          ASSERT_TRUE(readDPXFile(f, file));
          EXPECT_FALSE(incompleteImageDataReported());
          EXPECT_EQ(f.rec()->BitsProPixel, depth == 8 ? 32 : 64);
          EXPECT_EQ(f.rec()->Format, FOUR_CHAR_CODE("DPXx"));
          EXPECT_EQ(stringWithPascalString(f.rec()->Verfahren), "Kodak DPX");
          EXPECT_EQ(codesOf(pictureRGB16(f.document.get()), depth, false), expected);
        }
      }
  }
}

// Cineon files of ImageMagick and GraphicsMagick (rows of 37 pixels); ImageMagick's
// reading of the stored codes is the reference (GraphicsMagick's turns them from log).
TEST(DPXReader, PeersCineonFilesReadAsRGBWithTheComment) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::haveTool("gm"), "imagemagick and graphicsmagick");
  ScratchFolder folder;
  for (const char* writer : {"convert", "gm convert"}) {
    SCOPED_TRACE(writer);
    const std::string cin = folder.file("film.cin"), ref = folder.file("film.rgb");
    ASSERT_TRUE(test::runCommand(std::string(writer) + " -size 37x7 gradient:red-blue -swirl 60 -depth 10 'cin:" + cin +
                                 "'"));
    ASSERT_TRUE(
        test::runCommand("convert '" + cin + "' -set colorspace sRGB -endian MSB -depth 16 'rgb:" + ref + "'"));
    const std::vector<UInt16> expected = codesOf(dpxRawRGB16(test::readFileBytes(ref)), 10, true);
    ReaderFixture f;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(readDPXFile(f, test::readFileBytes(cin)));
    // A Cineon file's descriptor field is no DPX descriptor: nothing is said of it.
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("unsupported descriptor"), std::string::npos);
    EXPECT_EQ(codesOf(pictureRGB16(f.document.get()), 10, false), expected);
    const std::string comment = dpxCommentOf(f.document.get());
    EXPECT_NE(comment.find("TITLE: "), std::string::npos) << comment;
    EXPECT_NE(comment.find("DATE: "), std::string::npos) << comment;
    EXPECT_NE(comment.find("Bitsize: 10\rPacking: 0\rDescriptor: 0"), std::string::npos) << comment;
    EXPECT_EQ(comment.find("OWNER"), std::string::npos);
  }
}

// The header's texts as ExifTool reads them: creator, project, copyright, date and bit size.
TEST(DPXReader, TheCommentsTextsAreThoseExifToolReads) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::haveTool("exiftool"), "ImageMagick and ExifTool");
  ScratchFolder folder;
  const std::string dpx = folder.file("k.dpx");
  ASSERT_TRUE(
      test::runCommand("convert -size 4x3 xc:red -set dpx:file.creator 'Scanner X' -set dpx:file.project "
                       "'Reel 4' -set dpx:file.copyright 'Studio' -depth 10 'dpx:" +
                       dpx + "'"));
  ReaderFixture f;
  ASSERT_TRUE(readDPXFile(f, test::readFileBytes(dpx)));
  const std::string comment = dpxCommentOf(f.document.get());
  const struct {
    const char* key;
    const char* tag;
  } pairs[] = {{"OWNER", "Creator"},
               {"CATEGORY", "Project"},
               {"COPYRIGHT", "Copyright"},
               {"DATE", "CreateDate"},
               {"Bitsize", "BitDepth"}};
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.key);
    std::string value = test::captureCommand("exiftool -s3 -" + std::string(p.tag) + " '" + dpx + "'");
    while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) value.pop_back();
    ASSERT_FALSE(value.empty());
    EXPECT_NE(comment.find(std::string(p.key) + ": " + value + "\r"), std::string::npos) << comment;
  }
}

TEST(DPXReader, TheProjectsOwnDPXWriterReadsBackEqualToImageMagick) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  ScratchFolder folder;
  ASSERT_TRUE(
      test::runCommand("convert -size 10x6 gradient:yellow-navy -depth "
                       "16 -define tiff:rows-per-strip=1 "
                       "-compress none 'tiff:" +
                       folder.file("scan.tif") + "'"));
  ReaderFixture f;
  FSRef source, destination;
  ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(folder.file("scan.tif").c_str()), &source, nullptr), noErr);
  ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(folder.path().c_str()), &destination, nullptr), noErr);
  SInt32 frame = 0;
  ASSERT_TRUE(writeDPXFromTIFFFile(f.context.get(), &frame, f.document.get(), &source, &destination));
  const std::string dpx = folder.file("scan.dpx");
  ASSERT_TRUE(test::runCommand("convert '" + dpx +
                               "' -set colorspace sRGB -endian MSB -depth 16 'rgb:" + folder.file("scan.rgb") + "'"));
  std::vector<UInt16> expected = dpxRawRGB16(test::readFileBytes(folder.file("scan.rgb")));
  for (UInt16& v : expected) v = dpxWiden10((v * 1023u + 32767) / 65535);
  f.reset();
  ASSERT_TRUE(readDPXFile(f, test::readFileBytes(dpx)));
  EXPECT_EQ(pictureRGB16(f.document.get()), expected);
}

// A film frame through the program as a user converts it: a 4,096 × 3,112 10-bit scan in
// the optimised build, a small one under the sanitizers. The TIFF holds 16 bits a sample
// (tiffinfo) and the codes of ImageMagick's own reading of the frame (numpy).
TEST(DPXReader, TheProgramConvertsAFilmFrameToA16BitTIFF) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("numpy") && test::haveTool("convert") && test::haveTool("tiffinfo"),
                       "python3-numpy, imagemagick and libtiff-tools");
  OD_REQUIRE_INSTALLED(!test::ordalithProgram().empty(), "the ordalith program of this build (target ordalith)");
#if OD_TESTS_UNDER_SANITIZER
  const std::string size = "96x40";
#else
  const std::string size = "4096x3112";
#endif
  ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(),
                              "import sys\nimport numpy as np\n"
                              "w, h = map(int, sys.argv[2].split('x'))\n"
                              "y, x = np.mgrid[0:h, 0:w].astype(np.uint32)\n"
                              "rgb = np.stack([x * 977 + y * 31, y * 1553 + x * 7, (x ^ y) * 2741], -1) % 65536\n"
                              "open(sys.argv[1] + '/src.rgb', 'wb').write(rgb.astype('>u2').tobytes())\n",
                              folder.path() + " " + size))
      << test::captureCommand("cat " + folder.file("python.log"));
  const std::string film = folder.file("film.dpx"), tif = folder.file("x.tif");
  ASSERT_TRUE(test::runCommand("convert -size " + size + " -endian MSB -depth 16 'rgb:" + folder.file("src.rgb") +
                               "' -depth 10 'dpx:" + film + "'"));
  const std::string log = folder.file("ordalith.log");
  ASSERT_EQ(test::runProgramStatus("-convert '" + film + "' -format TIF -to '" + tif + "'", log), 0)
      << test::captureCommand("cat " + log);
  const std::string info = test::captureCommand("tiffinfo '" + tif + "'");
  EXPECT_NE(info.find("Bits/Sample: 16"), std::string::npos) << info;
  EXPECT_NE(info.find("Image Width: " + size.substr(0, size.find('x'))), std::string::npos) << info;
  ASSERT_TRUE(test::runCommand("convert '" + tif + "' -endian MSB -depth 16 'rgb:" + folder.file("ours.rgb") + "'"));
  ASSERT_TRUE(test::runCommand("convert '" + film +
                               "' -set colorspace sRGB -endian MSB -depth 16 'rgb:" + folder.file("ref.rgb") + "'"));
  // ImageMagick's 16-bit values back to their 10-bit codes, widened as this reader does.
  ASSERT_TRUE(test::runPython(folder.path(),
                              "import sys\nimport numpy as np\n"
                              "ours = np.fromfile(sys.argv[1] + '/ours.rgb', '>u2').astype(np.uint32)\n"
                              "ref = np.fromfile(sys.argv[1] + '/ref.rgb', '>u2').astype(np.uint32)\n"
                              "code = (ref * 1023 + 32767) // 65535\n"
                              "sys.exit(0 if ours.size == ref.size and ours.size > 0 and "
                              "(ours == (code << 6 | code >> 4)).all() else 1)\n",
                              folder.path()))
      << test::captureCommand("cat " + folder.file("python.log"));
}

// The sample order of one word and the counter that runs on across pixels and
// rows.
TEST(DPXReader, SamplesComeFromTheWordsBitsInEitherByteOrderAndRunOnAcrossRows) {
  // Three 10-bit codes in one word, filled (packing 1) and packed (packing 2).
  const UInt32 a = 0x3FF, b = 0x155, c = 0x001;
  for (bool le : {false, true}) {
    SCOPED_TRACE(le ? "XPDS" : "SDPX");
    DPXFixture d;
    d.littleEndian = le;
    d.words = {a << 22 | b << 12 | c << 2};
    ReaderFixture f;
    ASSERT_TRUE(readDPXFile(f, d.bytes()));
    EXPECT_EQ(pictureRGB16(f.document.get()), (std::vector<UInt16>{dpxWiden10(a), dpxWiden10(b), dpxWiden10(c)}));
    d.packing = 2;
    d.words = {a << 20 | b << 10 | c};
    f.reset();
    ASSERT_TRUE(readDPXFile(f, d.bytes()));
    EXPECT_EQ(pictureRGB16(f.document.get()), (std::vector<UInt16>{dpxWiden10(a), dpxWiden10(b), dpxWiden10(c)}));
  }
  // 10-bit luma of width 2 over two rows: a word's first sample in its low bits, and
  // the second row on a word of its own.
  DPXFixture luma;
  luma.descriptor = 6;
  luma.width = 2;
  luma.height = 2;
  luma.words = {1u << 2 | 2u << 12, 3u << 2 | 4u << 12};
  ReaderFixture f;
  ASSERT_TRUE(readDPXFile(f, luma.bytes()));
  std::vector<UInt16> grey;
  for (UInt32 v : {1u, 2u, 3u, 4u}) grey.insert(grey.end(), 3, dpxWiden10(v));
  EXPECT_EQ(pictureRGB16(f.document.get()), grey);

  // The unpacking itself: 12 and 16 bits in the word's 16-bit halves in file order
  // (12 bits in the high bits of a half), the cursor moving with the word's last
  // sample, a word past the length reading 0.
  const UInt8 data[] = {0xAB, 0xC1, 0x23, 0x40, 0x12, 0x34};
  SInt64 cursor = 0, n = 0;
  EXPECT_EQ(readDPXSample(12, 1, false, data, &cursor, &n, 6), 0xABCA);
  EXPECT_EQ(cursor, 0);
  EXPECT_EQ(readDPXSample(12, 1, false, data, &cursor, &n, 6), 0x2342);
  EXPECT_EQ(cursor, 4);
  EXPECT_EQ(readDPXSample(16, 0, false, data, &cursor, &n, 6), 0);
  EXPECT_EQ(cursor, 4);
  cursor = 0, n = 0;
  EXPECT_EQ(readDPXSample(16, 0, true, data, &cursor, &n, 6), 0xC1AB);
  EXPECT_EQ(readDPXSample(16, 0, true, data, &cursor, &n, 6), 0x4023);
  EXPECT_EQ(cursor, 4);
  EXPECT_EQ(readDPXSample(14, 0, false, data, &cursor, &n, 6), 0);
  EXPECT_EQ(readDPXSample(16, 3, false, data, &cursor, &n, 6), 0);
}

TEST(DPXReader, EightBitRowsStartOnAWordAndCbYCrYOfOddWidthStaysInItsRow) {
  struct Case {
    UInt8 descriptor;
    std::size_t rowBytes;
  };
  for (const Case& c : {Case{50, 16}, Case{6, 8}}) {
    SCOPED_TRACE(int(c.descriptor));
    DPXFixture d;
    d.bitSize = 8;
    d.packing = 0;
    d.descriptor = c.descriptor;
    d.width = 5;
    d.height = 2;
    d.raw.assign(c.rowBytes * 2, 0);
    d.raw[c.rowBytes] = 200;  // the second row's first byte
    ReaderFixture f;
    ASSERT_TRUE(readDPXFile(f, d.bytes()));
    EXPECT_EQ(pictureRGB16(f.document.get())[15], 200 * 257);
  }
  // Width 3: two pairs, the last pair's second pixel dropped; grey Y with
  // neutral chroma, then a chroma that drives red past 65535 and blue below 0.
  DPXFixture d;
  d.descriptor = 100;
  d.bitSize = 16;
  d.width = 3;
  d.words = {0x80001000, 0x80002000, 0xFFFF8000, 0x0000FFFF};
  ReaderFixture f;
  ASSERT_TRUE(readDPXFile(f, d.bytes()));
  const std::vector<UInt16> rgb = pictureRGB16(f.document.get());
  ASSERT_EQ(rgb.size(), 9u);
  EXPECT_EQ((std::vector<UInt16>(rgb.begin(), rgb.begin() + 6)),
            (std::vector<UInt16>{0x1000, 0x1000, 0x1000, 0x2000, 0x2000, 0x2000}));
  // Cb' = 32767, Cr' = -32768, Y = 32768: red and blue are clamped.
  EXPECT_EQ(rgb[6], 0);
  EXPECT_EQ(rgb[8], 65535);
}

TEST(DPXReader, DeclinedAndDamagedFilesNeverReadPastTheirBytes) {
  ReaderFixture f;
  DPXFixture d;
  d.bitSize = 1;
  EXPECT_FALSE(readDPXFile(f, d.bytes()));
  const Bytes notDPX = {'S', 'D', 'P', 'Y', 0, 0, 0, 0};
  f.reset();
  EXPECT_FALSE(readDPXFile(f, notDPX));
  // A header alone of 4,096 × 3,112 at 16 bits: far beyond what 2 KB of data
  // may buy.
  d = DPXFixture();
  d.width = 4096;
  d.height = 3112;
  f.reset();
  EXPECT_FALSE(readDPXFile(f, d.bytes()));
  // Only the magic: width 0.
  f.reset();
  EXPECT_FALSE(readDPXFile(f, Bytes{'X', 'P', 'D', 'S'}));

  // Truncated: the samples past the data are black and the cut is said; the 8-bit
  // file ends inside a pixel.
  for (UInt8 bits : {UInt8(8), UInt8(10)}) {
    SCOPED_TRACE(int(bits));
    d = DPXFixture();
    d.bitSize = bits;
    d.width = 4;
    d.height = 3;
    d.raw.assign(bits == 8 ? 12 + 5 : 4 * 4 + 2, 0xFF);
    clearIncompleteImageData();
    testing::internal::CaptureStderr();
    f.reset();
    ASSERT_TRUE(readDPXFile(f, d.bytes()));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ends before the picture does"), std::string::npos);
    EXPECT_TRUE(incompleteImageDataReported());
    const std::vector<UInt16> rgb = pictureRGB16(f.document.get());
    const std::size_t firstBlack = bits == 8 ? 12 + 5 : 12;  // components: one row, and five bytes more at 8 bits
    for (std::size_t i = 0; i < rgb.size(); ++i) EXPECT_EQ(rgb[i], i < firstBlack ? 65535 : 0) << i;
  }
  // A data offset far beyond the file, and a packing above 2: black, said once.
  d = DPXFixture();
  d.dataOffset = 0xFFFFFFF0;
  d.words = {0xFFFFFFFF};
  f.reset();
  ASSERT_TRUE(readDPXFile(f, d.bytes()));
  EXPECT_EQ(pictureRGB16(f.document.get()), std::vector<UInt16>(3, 0));
  d = DPXFixture();
  d.packing = 3;
  d.width = 2;
  d.words = {0xFFFFFFFF, 0xFFFFFFFF};
  testing::internal::CaptureStderr();
  f.reset();
  ASSERT_TRUE(readDPXFile(f, d.bytes()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[OD] unsupported packing in dpx import = 3\n");
  EXPECT_EQ(pictureRGB16(f.document.get()), std::vector<UInt16>(6, 0));
}

}  // namespace
}  // namespace od
