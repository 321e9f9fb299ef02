#include "Backend/Formats/Document/WMFWriter.h"

#include <gtest/gtest.h>

#include "Backend/Formats/Document/DocumentTestSupport.h"
#include "Backend/Formats/Document/Metafile.h"
#include "Backend/Formats/Raster/PC/PCTestSupport.h"
#include "Backend/Formats/Raster/PNGTestSupport.h"
#include "Backend/Formats/SaveRoutine/WriterDispatch.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Backend/Utils/LeakCheckerSuppressions.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/ProgressReporter.h"
#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using test::Bytes;

std::uint32_t le16(const Bytes& b, std::size_t at) { return std::uint32_t(b[at] | b[at + 1] << 8); }
std::uint32_t le32(const Bytes& b, std::size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }

struct WriterHarness {
  std::shared_ptr<ODBPrivateContextManager> context = test::makeCoreContext();
  std::shared_ptr<ODDocumentData> document = ODDocumentData::create(context.get());
  test::TestFolder folder;
  /// A width × height document at the resolution: a smooth gradient in xRGB, or grey.
  CGContextRef image = nullptr;
  WriterHarness(SInt64 width, SInt64 height, double resolution, bool grey = false, bool blocks = false) {
    image = grey ? ODQCreateGrayBitmapContext(std::size_t(width), std::size_t(height), 8)
                 : ODQCreateXRGBBitmapContext(std::size_t(width), std::size_t(height));
    auto* p = static_cast<UInt8*>(CGBitmapContextGetData(image));
    const std::size_t rb = CGBitmapContextGetBytesPerRow(image);
    for (SInt64 y = 0; y < height; ++y)
      for (SInt64 x = 0; x < width; ++x) {
        UInt8* px = p + std::size_t(y) * rb + std::size_t(grey ? x : 4 * x);
        if (grey) {
          *px = UInt8(x < width / 2 ? 40 : 200);
        } else if (blocks) {
          px[0] = 0, px[1] = UInt8(x < width / 2 ? 30 : 220), px[2] = UInt8(y < height / 2 ? 60 : 170), px[3] = 120;
        } else {
          px[0] = 0, px[1] = UInt8(x * 255 / std::max<SInt64>(width - 1, 1)), px[2] = UInt8(y * 255 / height);
          px[3] = 90;
        }
      }
    setCurrentImageContext(document.get(), image);
    setImageDimensions(document.get(), width, height);
    document->bildPtr()->Xdpi = document->bildPtr()->Ydpi = resolution;
    document->bildPtr()->BitsProPixel = grey ? 8 : 32;
  }
  ~WriterHarness() { CGContextRelease(image); }
  bool write(const std::string& name, const ODUserDefaultsStore* options = nullptr, ProgressReporter* progress = nullptr) {
    const FSRef parent = folder.ref();
    FSRef saved{};
    return writeWMFImage(context.get(), document.get(), image, SInt64(CGBitmapContextGetWidth(image)),
                         SInt64(CGBitmapContextGetHeight(image)), name, &parent, options, 1, progress, &saved);
  }
};

TEST(WMFWriter, HeaderBitmapRecordAndSizes) {
  WriterHarness h(100, 50, 72);
  ASSERT_TRUE(h.write("out.wmf")) << h.context->messageStr;
  const Bytes f = test::readFileBytes(h.folder.at("out.wmf"));
  ASSERT_GT(f.size(), 140u);
  EXPECT_EQ(le32(f, 0), 0x9AC6CDD7u);
  EXPECT_EQ(le16(f, 10), 100u);
  EXPECT_EQ(le16(f, 12), 50u);
  EXPECT_EQ(le16(f, 14), 72u);
  std::uint32_t sum = 0;
  for (int i = 0; i < 10; ++i) sum ^= le16(f, std::size_t(2 * i));
  EXPECT_EQ(le16(f, 20), sum);
  EXPECT_EQ(le32(f, 28), (f.size() - 22) / 2);  // file size in words
  EXPECT_EQ(le16(f, 72), 0x0D33u);
  EXPECT_EQ(le32(f, 68), le32(f, 34));  // the bitmap record is the largest
  EXPECT_EQ(22 + 18 + 8 + 10 + 10 + 2 * le32(f, 68) + 6, f.size());
  EXPECT_EQ(le16(f, 92 + 14), 24u);  // bits per pixel
  EXPECT_EQ(Bytes(f.end() - 6, f.end()), (Bytes{3, 0, 0, 0, 0, 0}));

  // Run-length coding of an 8-bit image with the option; a bilevel document as 1 bit
  // with black and white.
  WriterHarness grey(40, 20, 96, true);
  ODDictionaryUserDefaults rle;
  rle.setInteger(1, "ODSaveOptionWMFCompression");
  ASSERT_TRUE(grey.write("grey.wmf", &rle));
  const Bytes g = test::readFileBytes(grey.folder.at("grey.wmf"));
  EXPECT_EQ(le16(g, 92 + 14), 8u);
  EXPECT_EQ(le32(g, 92 + 16), 1u);
  // The info header holds the coded size: the record is its head, the info header, the
  // grey table and the coded rows (padded to even).
  const std::uint32_t coded = le32(g, 92 + 20);
  EXPECT_LT(coded, 40u * 20u);
  EXPECT_EQ(2 * le32(g, 68), 24 + 40 + 4 * 256 + coded + (coded & 1));
  WriterHarness bilevel(16, 4, 72, true);
  bilevel.document->bildPtr()->BitsProPixel = 1;
  auto* p = static_cast<UInt8*>(CGBitmapContextGetData(bilevel.image));
  const std::size_t rb = CGBitmapContextGetBytesPerRow(bilevel.image);
  for (std::size_t y = 0; y < 4; ++y)
    for (std::size_t x = 0; x < 16; ++x) p[y * rb + x] = UInt8((x + y) % 3 ? 255 : 0);
  ASSERT_TRUE(bilevel.write("one.wmf"));
  const Bytes o = test::readFileBytes(bilevel.folder.at("one.wmf"));
  EXPECT_EQ(le16(o, 92 + 14), 1u);
  EXPECT_EQ(Bytes(o.begin() + 132, o.begin() + 140), (Bytes{0, 0, 0, 0, 255, 255, 255, 0}));
}

TEST(WMFWriter, ReadsBackAsWrittenHereAndInLibwmf) {
  WriterHarness h(60, 30, 72, false, true);
  ASSERT_TRUE(h.write("out.wmf"));
  const Bytes file = test::readFileBytes(h.folder.at("out.wmf"));
  const Bytes expected = test::documentRGBA(h.document.get());
  // At the image's resolution the reader gives the same pixels.
  h.context->stdUserDefaults()->setDouble(72, "ODWMFResolution");
  auto back = ODDocumentData::create(h.context.get());
  ASSERT_TRUE(readWMFImage(h.context.get(), back.get(), file.data(), SInt64(file.size()), "out.wmf", 1, nullptr, false,
                           0, 0, nullptr));
  ASSERT_EQ(getImageWidth(back.get()), 60);
  EXPECT_EQ(test::documentRGBA(back.get()), expected);
  // libwmf renders the file within one level.
  OD_REQUIRE_INSTALLED(test::haveTool("wmf2gd") && test::havePillow(), "libwmf's wmf2gd (libwmf-bin) and Pillow");
  test::ScratchFolder scratch;
  const std::string png = scratch.file("ours.png");
  ASSERT_TRUE(test::runCommand("wmf2gd -t png --maxwidth=60 --maxheight=30 --maxsize -o " + png + " " +
                               h.folder.at("out.wmf")));
  const Bytes libwmf = test::pillowRGBA(scratch, png);
  ASSERT_EQ(libwmf.size(), expected.size());
  // libwmf resamples a bitmap even at its own size (by (n - 1) / n), which moves a
  // gradient by a few levels: the colours compare on the blocks of a picture of four.
  int worst = 0;
  for (std::size_t y = 0; y < 30; ++y)
    for (std::size_t x = 0; x < 60; ++x) {
      const bool inside = (x % 30) > 2 && (x % 30) < 27 && (y % 15) > 2 && (y % 15) < 12;
      for (int c = 0; c < 3 && inside; ++c) {
        const std::size_t at = (y * 60 + x) * 4 + std::size_t(c);
        worst = std::max(worst, std::abs(int(libwmf[at]) - int(expected[at])));
      }
    }
  EXPECT_LE(worst, 1);
}

void cancelAtOnce(SInt16, void*, const std::string*, UInt8* cancel) {
  if (cancel) *cancel = 1;
}

TEST(WMFWriter, FailuresLeaveTheOldFileAndOversizedSidesMakeNone) {
  WriterHarness h(20, 10, 72);
  ASSERT_TRUE(test::writeFileBytes(h.folder.at("old.wmf"), Bytes{'o', 'l', 'd'}));
  ProgressReporter cancel{cancelAtOnce, nullptr};
  EXPECT_FALSE(h.write("old.wmf", nullptr, &cancel));
  EXPECT_EQ(test::readFileBytes(h.folder.at("old.wmf")), (Bytes{'o', 'l', 'd'}));
  // Sides the 16-bit box cannot hold are refused before a file exists.
  WriterHarness wide(40000, 1, 72);
  EXPECT_FALSE(wide.write("wide.wmf"));
  EXPECT_FALSE(std::filesystem::exists(wide.folder.at("wide.wmf")));
  EXPECT_FALSE(wide.context->messageStr.empty());
  // The save routine's index 30 writes the file.
  EXPECT_TRUE(hasSaveWriter(30));
}

}  // namespace
}  // namespace od
