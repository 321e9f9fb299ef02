/*
 * Writes icons, cursors and TRS-80 screens into a scratch folder and checks them byte by byte,
 * through Pillow and through the program's own icon reader. Most of the expected numbers follow
 * from the icon layout: 6 bytes of header, 16 for each directory entry, then for each image 40
 * bytes of bitmap header, the colour rows and the AND rows, both bottom-up. One test makes writes
 * fail or cancels them to see that an existing file survives. The last test takes the full path
 * from opening a PNG to saving it in the three formats.
 */
#include "Backend/Formats/Raster/PC/IconWriter.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include <sys/resource.h>

#include "Backend/Formats/Raster/PC/IconReader.h"
#include "Backend/Formats/Raster/PC/PCXCodec.h"
#include "Backend/Formats/Raster/PC/TGACodec.h"
#include "Backend/Formats/Raster/PC/PCTestSupport.h"
#include "Backend/Formats/SaveRoutine/SaveRoadTestSupport.h"
#include "Backend/Formats/SaveRoutine/SaveRoutine.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/ProgressReporter.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;
using IconTestContextPtr = CGPtr<CGContext>;

/// An X, R, G, B context of one colour.
IconTestContextPtr solidImage(SInt64 w, SInt64 h, double r, double g, double b) {
  IconTestContextPtr c(ODQCreateXRGBBitmapContext(std::size_t(w), std::size_t(h)));
  CGContextSetRGBFillColor(c.get(), r, g, b, 1);
  CGContextFillRect(c.get(), CGRectMake(0, 0, CGFloat(w), CGFloat(h)));
  return c;
}

std::uint32_t le32At(const Bytes& b, std::size_t at) {
  // The top byte is made unsigned before its shift, as shifting an int by 24 could reach the sign
  // bit.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}

TEST(IconWriter, PillowReadsOurIconsAtTheirStandardSizes) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  test::TestFolder folder;
  test::ScratchFolder scratch;
  // fileBytes is 22 + (4 × size + AND row bytes) × size + 40, so side 16 gives 22 + 68 × 16 + 40 =
  // 1150. The 300 × 100 case is the one that shrinks, by 256 / 300, which turns its height into
  // 85.
  struct Case {
    SInt64 w, h;
    SInt64 size;
    SInt64 drawnW, drawnH;  // the image's part of the icon, centred
    std::size_t fileBytes;
  } cases[] = {
      {16, 16, 16, 16, 16, 1150},
      {40, 40, 48, 40, 40, 22 + (4 * 48 + 8) * 48 + 40},
      {100, 70, 128, 100, 70, 22 + (4 * 128 + 16) * 128 + 40},
      {300, 100, 256, 256, 85, 22 + (4 * 256 + 32) * 256 + 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    IconTestContextPtr image = solidImage(c.w, c.h, 1, 0, 0);
    ASSERT_TRUE(writeIconOrCursorFile(nullptr, nullptr, image.get(), c.w, c.h, "out.ico", folder.ref(), nullptr,
                                      false, 0, nullptr, nullptr));
    const Bytes file = test::readFileBytes(folder.at("out.ico"));
    ASSERT_EQ(file.size(), c.fileBytes);
    EXPECT_EQ(file[6], UInt8(c.size & 0xFF));  // 256 is written as 0
    // The entry's length field lies 8 bytes into it, at 6 + 8 = 14, and counts the image without
    // the 22 bytes before it.
    EXPECT_EQ(le32At(file, 14), c.fileBytes - 22);
    const Bytes px = test::pillowRGBA(scratch, folder.at("out.ico"));
    ASSERT_EQ(px.size(), std::size_t(4 * c.size * c.size));
    // Truncated as the writer does it: 85 rows in 256 leave 85 white rows above and 86 below.
    const SInt64 left = (c.size - c.drawnW) / 2, top = (c.size - c.drawnH) / 2;
    for (SInt64 y = 0; y < c.size; ++y)
      for (SInt64 x = 0; x < c.size; ++x) {
        const bool inside = x >= left && x < left + c.drawnW && y >= top && y < top + c.drawnH;
        const UInt8* p = &px[std::size_t(4 * (y * c.size + x))];
        ASSERT_EQ(Bytes(p, p + 4), inside ? Bytes({255, 0, 0, 255}) : Bytes({255, 255, 255, 255}))
            << "pixel " << x << ", " << y;
      }
  }
}

TEST(IconWriter, TheMaskBecomesAlphaAndANDBitsAndCursorsKeepTheirType) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  test::TestFolder folder;
  test::ScratchFolder scratch;
  IconTestContextPtr image = solidImage(32, 32, 0, 0, 1);
  IconTestContextPtr mask(ODQCreateGrayBitmapContext(32, 32, 8));
  UInt8* m = static_cast<UInt8*>(CGBitmapContextGetData(mask.get()));
  // The context may pad its rows, so they are addressed by its row bytes and not by 32.
  const std::size_t mrb = CGBitmapContextGetBytesPerRow(mask.get());
  for (std::size_t y = 0; y < 32; ++y) std::memset(m + y * mrb, y < 8 ? 255 : 0, 32);  // the top 8 rows transparent
  ASSERT_TRUE(writeIconOrCursorFile(nullptr, nullptr, image.get(), 32, 32, "out.cur", folder.ref(), mask.get(), true,
                                    0, nullptr, nullptr));
  const Bytes file = test::readFileBytes(folder.at("out.cur"));
  ASSERT_EQ(file.size(), std::size_t(22 + (4 * 32 + 4) * 32 + 40));
  EXPECT_EQ(file[2], 2);
  EXPECT_EQ(file[10] | file[11] << 8, 0);   // hotspot x
  EXPECT_EQ(file[12] | file[13] << 8, 32);  // hotspot y
  // 22 + 40 bytes of headers, then 4096 bytes of pixels. The AND rows that follow take 4 bytes
  // each from the bottom up, so the first is the image's bottom row and the one at 4 × 31 its top
  // row.
  const std::size_t andStart = 62 + 4 * 32 * 32;
  EXPECT_EQ(file[andStart], 0);                   // the bottom row is opaque
  EXPECT_EQ(file[andStart + 4 * 31], 0xFF);       // the top row is masked
  EXPECT_EQ(file[andStart + 4 * 31 + 3], 0xFF);
  // Our reader takes the cursor back; so does Pillow, read as an icon.
  test::PCReaderHarness h;
  ASSERT_TRUE(readICOImage(h.context.get(), h.document.get(), file.data(), SInt64(file.size()), "out.cur", 0, false,
                           nullptr));
  EXPECT_EQ(h.verfahren(), "CUR");
  const Bytes ours = h.rgba();
  // The decoded pixels run from the top, 32 × 4 = 128 bytes a row: index 3 is the alpha of the top
  // left pixel, and 31 × 128 + 3 that of the bottom left.
  EXPECT_EQ(ours[3], 0);
  EXPECT_EQ(ours[31 * 128 + 3], 255);
  Bytes asIco = file;
  // Byte 2 is the file's type; 1 marks an icon, so Pillow's icon reader accepts the same bytes.
  asIco[2] = 1;
  ASSERT_TRUE(test::writeFileBytes(scratch.file("cursor.ico"), asIco));
  const Bytes pillow = test::pillowRGBA(scratch, scratch.file("cursor.ico"));
  ASSERT_EQ(pillow.size(), ours.size());
  EXPECT_TRUE(test::sameVisiblePixels(ours, pillow));

  // Without a mask every pixel is opaque and no AND bit is set.
  ASSERT_TRUE(writeIconOrCursorFile(nullptr, nullptr, image.get(), 32, 32, "plain.ico", folder.ref(), nullptr, false,
                                    0, nullptr, nullptr));
  const Bytes plain = test::readFileBytes(folder.at("plain.ico"));
  // Alpha is the fourth byte of a pixel, so the scan starts 3 bytes after the headers.
  for (std::size_t i = 62 + 3; i < andStart; i += 4) ASSERT_EQ(plain[i], 255);
  for (std::size_t i = andStart; i < plain.size(); ++i) ASSERT_EQ(plain[i], 0);
}

TEST(IconWriter, MultiImageFilesLayTheirSizesOutInOrder) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  test::TestFolder folder;
  test::ScratchFolder scratch;
  IconTestContextPtr i16 = solidImage(16, 16, 1, 0, 0);
  IconTestContextPtr i32 = solidImage(32, 32, 0, 1, 0);
  // A grey picture of another size is fitted like a single icon.
  IconTestContextPtr grey(ODQCreateGrayBitmapContext(100, 100, 8));
  std::memset(CGBitmapContextGetData(grey.get()), 128, CGBitmapContextGetBytesPerRow(grey.get()) * 100);
  // The position in the array decides the size: entries 0, 1 and 5 stand for 16, 32 and 256. The
  // empty ones between them get no directory entry.
  IconSizeImage images[6] = {{i16.get(), nullptr}, {i32.get(), nullptr}, {}, {}, {}, {grey.get(), nullptr}};
  ASSERT_TRUE(writeMultiImageICOFile(nullptr, images, 3, "multi.ico", false, folder.ref()));
  const Bytes file = test::readFileBytes(folder.at("multi.ico"));
  EXPECT_EQ(file[4], 3);
  // The offset is the last field of an entry, at 6 + 12 = 18 and then every 16 bytes. The first
  // image starts at 6 + 3 × 16 = 54; the 16 and 32 pixel images take 1128 and 4264 bytes.
  EXPECT_EQ(le32At(file, 18), 54u);
  EXPECT_EQ(le32At(file, 34), 54u + 1128u);
  EXPECT_EQ(le32At(file, 50), 54u + 1128u + 4264u);
  EXPECT_EQ(file.size(), 54u + 1128u + 4264u + (4 * 256 + 32) * 256 + 40);
  for (auto [size, r, g, b] : {std::tuple{16, 255, 0, 0}, std::tuple{32, 0, 255, 0}, std::tuple{256, 128, 128, 128}}) {
    SCOPED_TRACE(size);
    const std::string s = std::to_string(size);
    const Bytes px = test::pillowRGBA(scratch, folder.at("multi.ico"), "im.ico.getimage((" + s + ", " + s + "))");
    ASSERT_EQ(px.size(), std::size_t(4 * size * size));
    // Only the centre is sampled, because the grey picture is not enlarged: its 100 × 100 pixels
    // cover 78 to 177 of the 256, with white around them.
    const std::size_t centre = std::size_t(4 * (size / 2 * size + size / 2));
    EXPECT_NEAR(px[centre], r, 1);
    EXPECT_NEAR(px[centre + 1], g, 1);
    EXPECT_NEAR(px[centre + 2], b, 1);
    EXPECT_EQ(px[centre + 3], 255);
  }
  // The count must match the images given.
  EXPECT_FALSE(writeMultiImageICOFile(nullptr, images, 2, "bad.ico", false, folder.ref()));
}

/// Asks to stop at the first report.
void cancelAtOnce(SInt16, void*, const std::string*, UInt8* cancel) { *cancel = 1; }

// Five writers run against a file size limit, then the two that take a progress reporter here are
// cancelled. In both parts kept.ico must still hold its old text.
TEST(IconWriter, WritersAnswerFalseAndKeepTheOldFileWhenAWriteFailsOrIsCancelled) {
  test::TestFolder folder;
  folder.write("kept.ico", "old contents");
  // Varied pixels, so that no writer's coding brings the file under the limit below.
  IconTestContextPtr i256(ODQCreateXRGBBitmapContext(256, 256));
  UInt8* noise = static_cast<UInt8*>(CGBitmapContextGetData(i256.get()));
  for (std::size_t i = 0; i < CGBitmapContextGetBytesPerRow(i256.get()) * 256; ++i) noise[i] = UInt8(i * 7919 >> 3);
  // An icon of this side takes 270,398 bytes and a TRS-80 screen 19,200, both far over the limit
  // set below.
  IconSizeImage images[6] = {{}, {}, {}, {}, {}, {i256.get(), nullptr}};
  CodecWriteArgs codec;
  codec.image = i256.get();
  codec.width = codec.height = 256;
  codec.fileName = "kept.ico";
  codec.folder = folder.ref();
  // Files may not grow past 4 KiB while the writers run: their writes fail.
  auto* const oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  // With SIGXFSZ ignored, a write beyond the limit returns an error; by default the signal would
  // end the process.
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  // Only the soft limit is lowered. An ordinary process cannot raise its hard limit again, so
  // lowering that would make the restoring call fail.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The answers are stored now and checked only after the limit is lifted, so that the test
  // framework's own output is not held to 4 KiB.
  const bool results[] = {
      writeMultiImageICOFile(nullptr, images, 1, "kept.ico", false, folder.ref()),
      writeIconOrCursorFile(nullptr, nullptr, i256.get(), 256, 256, "kept.ico", folder.ref(), nullptr, false, 0,
                            nullptr, nullptr),
      writeTRS80Image(nullptr, i256.get(), 256, 256, "kept.ico", 0, folder.ref(), nullptr, nullptr),
      writePCXImage(codec),
      writeTGAImage(codec),
  };
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  for (bool written : results) EXPECT_FALSE(written);
  EXPECT_TRUE(folder.read("kept.ico") == "old contents");

  // A cancel in the middle leaves the old file too.
  ProgressReporter stop{cancelAtOnce, nullptr};
  // The limit is gone by now, so a false answer below comes from the cancel and not from a failed
  // write.
  codec.progress = &stop;
  EXPECT_FALSE(writePCXImage(codec));
  EXPECT_FALSE(writeTGAImage(codec));
  EXPECT_TRUE(folder.read("kept.ico") == "old contents");
}

TEST(IconWriter, TRS80ScreensAreTheFittedDitheredCanvasWithSetBitsWhite) {
  test::TestFolder folder;
  // A black 1,000 × 500 image: 480 × 240 in the middle of the 640 × 240 screen.
  IconTestContextPtr black = solidImage(1000, 500, 0, 0, 0);
  ASSERT_TRUE(writeTRS80Image(nullptr, black.get(), 1000, 500, "screen.hr", 0, folder.ref(), nullptr, nullptr));
  const Bytes file = test::readFileBytes(folder.at("screen.hr"));
  ASSERT_EQ(file.size(), 19200u);
  // The top, middle and bottom rows show that the image fills the whole height. At its sides (640
  // - 480) / 2 = 80 white pixels make 10 bytes, and the 480 black ones make the 60 between.
  for (std::size_t y : {0u, 120u, 239u}) {
    const UInt8* row = &file[y * 80];
    for (std::size_t x = 0; x < 10; ++x) ASSERT_EQ(row[x], 0xFF) << "white band, row " << y;
    for (std::size_t x = 10; x < 70; ++x) ASSERT_EQ(row[x], 0x00) << "black image, row " << y;
    for (std::size_t x = 70; x < 80; ++x) ASSERT_EQ(row[x], 0xFF) << "white band, row " << y;
  }
}

using IconSaveRoadTest = testsupport::SaveRoadFixture;

TEST_F(IconSaveRoadTest, SaveAsWritesIconsCursorsAndScreens) {
  // A 20 × 20 PNG with a transparent left half, opened and saved as each format.
  Bytes rgba;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) rgba.insert(rgba.end(), {200, 100, 50, UInt8(x < 10 ? 0 : 255)});
  // Colour type 6 is RGBA, so a row is 20 × 4 = 80 bytes.
  const Bytes png = test::pngFile({test::pngChunk("IHDR", test::ihdrData(20, 20, 8, 6)),
                                   test::pngChunk("IDAT", test::zlibCompress(test::unfilteredRows(rgba, 80)))});
  folder.write("in.png", std::string(png.begin(), png.end()));
  // A side of 20 goes into a 32 pixel icon, so the icon and the cursor both take 22 + 4264 = 4286
  // bytes.
  struct Case {
    SInt16 index;
    const char* name;
    std::size_t bytes;
  } cases[] = {{37, "out.ico", 22 + 40 + (4 * 32 + 4) * 32}, {59, "out.cur", 22 + 40 + (4 * 32 + 4) * 32},
               {23, "out.hr", 19200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(hasSaveWriter(c.index));
    // Opened afresh for each format, so one save cannot affect the next.
    testsupport::Doc doc = open("in.png");
    ASSERT_TRUE(doc.data);
    params->lastSaveFileTypeIndex = c.index;
    ASSERT_TRUE(saveImageDocument(context, doc.get(), c.name, nullptr, nullptr, nullptr, folder.ref(), true, false,
                                  false, false, 1, true, context->savePrefsPtr(), defaults.get()));
    const Bytes file = test::readFileBytes(folder.at(c.name));
    ASSERT_EQ(file.size(), c.bytes);
    // The screen has no header and no BGRA pixels, so only its length is checked here.
    if (c.index == 23) continue;
    EXPECT_EQ(file[2], c.index == 59 ? 2 : 1);
    // 20 × 20 centred at (6, 6) in 32 × 32: its left half transparent.
    const std::size_t pixels = 62, row = 4 * 32;
    // Rows are stored bottom-up: stored row 31 is the top margin, and stored row 16 is row 15 from
    // the top, inside the image's rows 6 to 25.
    const std::size_t topRow = pixels + 31 * row, middle = pixels + 16 * row;
    EXPECT_EQ(file[topRow + 3], 255);               // the white margin is opaque
    // The image covers columns 6 to 25, so column 8 falls in its transparent half (6 to 15) and
    // column 20 in its opaque one (16 to 25).
    EXPECT_EQ(file[middle + 4 * 8 + 3], 0);         // the transparent half
    EXPECT_EQ(file[middle + 4 * 20 + 3], 255);      // the opaque half
    // Pixels are stored as B, G, R, A, which puts red at offset 2.
    EXPECT_EQ(file[middle + 4 * 20 + 2], 200);      // red
  }
}

}  // namespace
}  // namespace od
