/*
 * Writes small pictures with writeILBMImage and compares what comes back with the RGB values each
 * test worked out for itself. Files are decoded by netpbm's ilbmtoppm and by readIFFImage, so an
 * error shared by the writer and our reader would still show. The row packer is also checked byte
 * by byte, and a cancelled save must leave nothing on disk.
 */
#include "Backend/Formats/Retro/ILBMWriter.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Backend/Formats/Retro/IFFReader.h"
#include "Backend/Formats/Retro/RetroTestSupport.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/ODQContexts.h"
#include "Platform/CarbonCore/Files.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;
using test::RGBPicture;

// Keeps the harness, the target folder and the result of one save together. The document in h must
// be set up before write is called, as its palette and depth go into the save.
struct Written {
  test::CodecHarness h;
  test::WriteTarget target;
  bool ok = false;
  Bytes file;
  std::string path;
  void write(CGContextRef image, SInt64 option = 0) {
    // Zero leaves the option unset, which exercises the writer's default.
    if (option) target.options.setInteger(option, "ODSaveOptionProcessIFF");
    ok = writeILBMImage(target.args(h.context.get(), h.document.get(), image, "out.iff"));
    path = target.folder.file("out.iff");
    file = test::readFileBytes(path);
  }
};

/// A palette document of the depth: its colour image and the picture it shows.
CGContextRef paletteImage(test::CodecHarness& h, SInt64 w, SInt64 height, SInt64 bits, RGBPicture* shown) {
  h.rec()->BitsProPixel = bits;
  // The factor 37 is odd, so all 256 red values differ modulo 256 and a wrong palette index shows
  // up as a wrong colour.
  for (int i = 0; i < 256; ++i)
    assignRGBColor8(&h.rec()->Palette[i], UInt8(i * 37 + 5), UInt8(255 - i * 11), UInt8(i * 91 + 1));
  // Two colours read back as black and white.
  if (bits == 1) setBlackWhitePalette(true, h.rec()->Palette);
  *shown = RGBPicture{w, height, {}};
  for (SInt64 y = 0; y < height; ++y)
    for (SInt64 x = 0; x < w; ++x) {
      // The x / 4 term breaks up the regular steps along a row, and the modulus keeps the index
      // inside the palette of this depth.
      const RGBColor& c = h.rec()->Palette[(x * 3 + y * 5 + (x / 4) * 7) % (1 << bits)];
      shown->rgb.insert(shown->rgb.end(), {UInt8(c.red >> 8), UInt8(c.green >> 8), UInt8(c.blue >> 8)});
    }
  return test::xrgbImage(w, height, shown->rgb);
}

// Searches the raw bytes for the first match instead of walking the chunks. The result points at
// the id, so the chunk's data starts 8 bytes further on; null means the id does not occur.
const UInt8* findChunk(const Bytes& f, const char* id) {
  const auto at = std::search(f.begin(), f.end(), id, id + 4);
  return at == f.end() ? nullptr : &*at;
}

TEST(ILBMWriter, FilesReadBackByIlbmtoppm) {
  OD_REQUIRE_INSTALLED(test::haveTool("ilbmtoppm"), "netpbm");
  struct Case {
    const char* name;
    SInt64 bits;  // of the palette document; 0 a grey image, 16 and 32 colour images
    SInt64 option;
    int planes;
  };
  const Case cases[] = {{"1 bit", 1, 0, 1},  {"2 bits", 2, 0, 2},  {"4 bits raw", 4, 1, 4}, {"8 bits", 8, 2, 8},
                        {"grey", 0, 0, 8},
                        {"RGB555", 16, 0, 24}, {"xRGB", 32, 0, 24}, {"xRGB raw", 32, 1, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RGBPicture shown;
    CGContextRef image;
    // 45 pixels need 6-byte plane rows with 3 unused bits, so row padding is tested too.
    const SInt64 w = 45, h = 9;
    Written out;
    if (c.bits == 0) {
      image = ODQCreateGrayBitmapContext(std::size_t(w), std::size_t(h), 8);
      auto* p = static_cast<UInt8*>(CGBitmapContextGetData(image));
      shown = RGBPicture{w, h, {}};
      for (SInt64 y = 0; y < h; ++y)
        for (SInt64 x = 0; x < w; ++x) {
          const UInt8 g = UInt8(x * 5 + y * 17);
          p[std::size_t(y) * CGBitmapContextGetBytesPerRow(image) + std::size_t(x)] = g;
          shown.rgb.insert(shown.rgb.end(), {g, g, g});
        }
    } else if (c.bits <= 8) {
      image = paletteImage(out.h, w, h, c.bits, &shown);
    } else if (c.bits == 16) {
      image = ODQCreateRGB555BitmapContext(std::size_t(w), std::size_t(h));
      auto* p = static_cast<UInt8*>(CGBitmapContextGetData(image));
      const std::size_t rb = CGBitmapContextGetBytesPerRow(image);
      shown = RGBPicture{w, h, {}};
      for (SInt64 y = 0; y < h; ++y)
        for (SInt64 x = 0; x < w; ++x) {
          const UInt32 r = UInt32(x % 32), g = UInt32((x + y) % 32), b = UInt32((3 * y) % 32);
          const UInt32 v = r << 10 | g << 5 | b;
          p[std::size_t(y) * rb + std::size_t(2 * x)] = UInt8(v >> 8), p[std::size_t(y) * rb + std::size_t(2 * x + 1)] = UInt8(v);
          // The same widening as in the writer, so 31 is expected back as 255.
          for (UInt32 k : {r, g, b}) shown.rgb.push_back(UInt8(k * 8 + (k >> 2)));
        }
    } else {
      shown = test::patternPicture(w, h, 250, 3);
      image = test::xrgbImage(w, h, shown.rgb);
    }
    out.write(image, c.option);
    CGContextRelease(image);
    ASSERT_TRUE(out.ok);
    const UInt8* header = findChunk(out.file, "BMHD");
    ASSERT_NE(header, nullptr);
    // Past the 8-byte chunk head come width, height and position, 8 bytes in all, which puts the
    // plane count at 16 and the compression byte at 18.
    EXPECT_EQ(header[16], c.planes);
    EXPECT_EQ(header[18], c.option == 1 ? 0 : 1) << "compression";
    EXPECT_EQ(findChunk(out.file, "CMAP") != nullptr, c.planes <= 8);
    test::ScratchFolder oracle;
    EXPECT_EQ(test::netpbmPicture(oracle, "ilbmtoppm " + out.path), shown);
    // And our own reader agrees.
    test::CodecHarness back;
    ASSERT_TRUE(readIFFImage(back.args(out.file)));
    EXPECT_EQ(test::documentPicture(back), shown);
  }
}

TEST(ILBMWriter, ByteRun1Rows) {
  struct Case {
    Bytes row;
    Bytes packed;
  };
  // In the second row the pair of sevens is too short for a repeat, so all four bytes form one
  // literal with count 3. In the third the literal takes the first 3 before it stops, leaving
  // three for a repeat: 257 - 3 = 254.
  const Case cases[] = {
      {Bytes(16, 0x55), {241, 0x55}},
      {{7, 7, 1, 2}, {3, 7, 7, 1, 2}},
      {{1, 2, 3, 3, 3, 3}, {2, 1, 2, 3, 254, 3}},
      {{9}, {0, 9}},
  };
  for (const Case& c : cases) {
    Bytes out;
    packByteRun1(c.row.data(), SInt64(c.row.size()), &out);
    EXPECT_EQ(out, c.packed);
  }
}

TEST(ILBMWriter, RowsOfAnyWidth) {
  // A width of 17 gives plane rows of 4 bytes; 9000 pixels pass the old 1,024-byte buffer.
  for (SInt64 width : {17, 9000}) {
    SCOPED_TRACE(width);
    RGBPicture shown;
    Written out;
    out.h.rec()->BitsProPixel = 1;
    setBlackWhitePalette(true, out.h.rec()->Palette);
    // x counts on through both rows, so with the odd width of 17 the second row starts black where
    // the first starts white.
    for (SInt64 x = 0; x < width * 2; ++x)
      for (UInt8 v : {UInt8(x & 1 ? 0 : 255)}) shown.rgb.insert(shown.rgb.end(), {v, v, v});
    shown.width = width, shown.height = 2;
    CGContextRef image = test::xrgbImage(width, 2, shown.rgb);
    out.write(image, 1);
    CGContextRelease(image);
    ASSERT_TRUE(out.ok);
    const UInt8* body = findChunk(out.file, "BODY");
    ASSERT_NE(body, nullptr);
    const UInt32 size = UInt32(body[4]) << 24 | UInt32(body[5]) << 16 | UInt32(body[6]) << 8 | body[7];
    // Holds only because option 1 writes raw planes: one plane and two rows give 8 bytes for width
    // 17 and 2,252 for width 9000.
    EXPECT_EQ(size, UInt32(2 * ((width + 15) / 16 * 2)));
    test::CodecHarness back;
    ASSERT_TRUE(readIFFImage(back.args(out.file)));
    EXPECT_EQ(test::documentPicture(back), shown);
  }
}

TEST(ILBMWriter, ACancelledSaveLeavesNoFile) {
  CGContextRef image = ODQCreateGrayBitmapContext(16, 4, 8);
  test::CodecHarness h;
  test::WriteTarget target;
  test::CancellingProgress cancel;
  CodecWriteArgs args = target.args(h.context.get(), h.document.get(), image, "out.iff");
  // The reporter belongs to cancel, which therefore has to outlive the write.
  args.progress = &cancel.reporter;
  EXPECT_FALSE(writeILBMImage(args));
  CGContextRelease(image);
  EXPECT_FALSE(std::filesystem::exists(target.folder.file("out.iff")));
}

}  // namespace
}  // namespace od
