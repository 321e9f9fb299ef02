#include "Backend/Formats/Document/CalamusCVG.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>

#include "Backend/Formats/Raster/PNGTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Formats/Document/VectorTestSupport.h"
#include "tests/CoreContextSupport.h"

namespace od {
namespace {

using test::CVGBytes;
using test::CVGBuilder;
using test::cvgRectangle;
using test::cvgMode;

struct CVGHarness {
  std::shared_ptr<ODBPrivateContextManager> context = test::makeCoreContext();
  std::shared_ptr<ODDocumentData> document;
  test::Bytes rgba;
  bool read(const CVGBytes& file) {
    document = ODDocumentData::create(context.get());
    const bool ok = readCalamusVectorGraphic(context.get(), document.get(), file.data(), SInt64(file.size()), 1, nullptr);
    if (ok) rgba = test::documentRGBA(document.get());
    return ok;
  }
  SInt64 width() { return getImageWidth(document.get()); }
  SInt64 height() { return getImageHeight(document.get()); }
  std::array<int, 3> rgb(SInt64 x, SInt64 y) const {
    const std::size_t at = std::size_t((y * getImageWidth(document.get()) + x) * 4);
    return {rgba[at], rgba[at + 1], rgba[at + 2]};
  }
};

TEST(CalamusCVG, RecognitionSizeAndLimit) {
  CVGHarness h;
  ASSERT_TRUE(h.read(CVGBuilder(400, 300).file()));
  EXPECT_EQ(h.width(), 400);
  EXPECT_EQ(h.height(), 300);
  EXPECT_EQ(h.document->bildPtr()->Format, FOUR_CHAR_CODE("CVG "));
  EXPECT_EQ(h.rgb(200, 150), (std::array<int, 3>{255, 255, 255}));

  // No size in the header (or only one side of it): the extent of the boxes.
  for (const auto& [w, hh] : {std::pair{0, 0}, std::pair{500, 0}}) {
    CVGBuilder b(w, hh);
    b.object(4, {100, 50, 300, 200}, 0xFF0000, 0, cvgMode(4), cvgRectangle(0, 16384));
    ASSERT_TRUE(h.read(b.file()));
    EXPECT_EQ(h.width(), 300);
    EXPECT_EQ(h.height(), 200);
    EXPECT_EQ(h.rgb(150, 100), (std::array<int, 3>{255, 0, 0}));
  }

  // Over the limit: 4096 x 1024 becomes 2048 x 512, every coordinate halved.
  h.context->userDefaults()->setValueForKey(PropertyValue(std::int64_t(2048)), "maxXMetafileGEM");
  CVGBuilder big(4096, 1024);
  big.object(4, {0, 0, 16384, 16384}, 0xFF0000, 0, cvgMode(4), cvgRectangle(0, 8192));
  ASSERT_TRUE(h.read(big.file()));
  EXPECT_EQ(h.width(), 2048);
  EXPECT_EQ(h.height(), 512);
  EXPECT_EQ(h.rgb(1020, 250), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(h.rgb(1030, 250), (std::array<int, 3>{255, 255, 255}));
  EXPECT_EQ(h.rgb(1020, 262), (std::array<int, 3>{255, 255, 255}));

  CVGBytes wrongMagic = CVGBuilder(10, 10).file(), wrongThree = wrongMagic, offsetPast = wrongMagic;
  wrongMagic[0] = 'X';
  wrongThree[13] = 4;
  offsetPast[17] = UInt8(offsetPast.size());
  for (const CVGBytes& f : {wrongMagic, wrongThree, offsetPast}) EXPECT_FALSE(h.read(f));
}

TEST(CalamusCVG, ColourModelsAndDepth) {
  CVGHarness h;
  // Model 1000 with a grey: white, the 254 greys and black; a 50 % grey fill.
  CVGBuilder grey(100, 100, 1000);
  grey.object(4, {0, 0, 16384, 16384}, 0x1000 | 50, 0, cvgMode(4), cvgRectangle(0, 16384));
  ASSERT_TRUE(h.read(grey.file()));
  const T_BildRecS* rec = h.document->bildPtr();
  EXPECT_EQ(rec->BitsProPixel, 8);
  EXPECT_EQ(rec->Palette[0].red, 0xFFFF);
  EXPECT_EQ(rec->Palette[1].red, 254 * 257);
  EXPECT_EQ(rec->Palette[254].red, 1 * 257);
  EXPECT_EQ(rec->Palette[255].red, 0);
  EXPECT_NEAR(h.rgb(50, 50)[0], 127, 2);

  // Three RGB colours beside white and black: five entries, 4 bits.
  CVGBuilder rgb(100, 100);
  rgb.object(4, {0, 0, 16384, 16384}, 0xFF0000, 0x00FF00, cvgMode(1), cvgRectangle(1000, 8000))
      .object(4, {0, 0, 16384, 16384}, 0x0000FF, 0x0F000000, cvgMode(4), cvgRectangle(9000, 15000));
  ASSERT_TRUE(h.read(rgb.file()));
  rec = h.document->bildPtr();
  EXPECT_EQ(rec->BitsProPixel, 4);
  EXPECT_EQ(rec->Palette[3].blue, 0xFFFF);
  EXPECT_EQ(rec->Palette[4].red, 0);
  EXPECT_EQ(h.rgb(70, 70), (std::array<int, 3>{0, 0, 255}));

  // A pattern fill of model 1000: a hatch in white on black.
  CVGBuilder pattern(100, 100, 1000);
  pattern.object(4, {0, 0, 16384, 16384}, 30, 0, cvgMode(4), cvgRectangle(0, 16384));
  ASSERT_TRUE(h.read(pattern.file()));
  int white = 0, black = 0;
  for (int y = 40; y < 60; ++y)
    for (int x = 20; x < 40; ++x) white += h.rgb(x, y)[0] > 200, black += h.rgb(x, y)[0] < 50;
  EXPECT_GT(white, 0);
  EXPECT_GT(black, 0);
}

TEST(CalamusCVG, DrawingModesAndTransformations) {
  CVGHarness h;
  // Fill red, line blue, over a 200 x 200 box: the rectangle runs from 50 to 150.
  const struct {
    int mode;
    std::array<int, 3> inside;
    bool blueEdge;
  } cases[] = {{2, {255, 255, 255}, true}, {4, {255, 0, 0}, false}, {1, {255, 0, 0}, true},
               {6, {255, 0, 0}, true}};  // a first mode of 5 to 7 is 0
  for (const auto& c : cases) {
    CVGBuilder b(0, 0);
    b.object(4, {0, 0, 200, 200}, 0xFF0000, 0x0000FF, cvgMode(c.mode), cvgRectangle(4096, 12288));
    ASSERT_TRUE(h.read(b.file()));
    EXPECT_EQ(h.rgb(100, 100), c.inside) << c.mode;
    // Just outside the left edge, half covered by a stroke.
    EXPECT_EQ(h.rgb(49, 100)[0] < 200 && h.rgb(49, 100)[2] > 200, c.blueEdge) << c.mode;
  }
  // A transformation record is 14 bytes whatever its length says: the object after it
  // is read, its box moved by the offset (the first object holds the extent at 0).
  CVGBuilder moved(200, 200);
  moved.object(4, {0, 0, 100, 100}, 0x00FF00, 0, cvgMode(4), cvgRectangle(0, 16384))
      .transform(8192, 0, 16384, 16384, 1000)
      .object(4, {0, 0, 8192, 16384}, 0xFF0000, 0, cvgMode(4), cvgRectangle(0, 16384));
  ASSERT_TRUE(h.read(moved.file()));
  EXPECT_EQ(h.rgb(150, 100), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(h.rgb(50, 100), (std::array<int, 3>{255, 255, 255}));
}

TEST(CalamusCVG, DamagedFilesEndCleanly) {
  CVGHarness h;
  // A record length of 0, below its header, or past the end ends the drawing.
  for (SInt64 length : {SInt64(0), SInt64(3), SInt64(0x7FFFFFFF)}) {
    CVGBuilder b(100, 100);
    b.object(4, {0, 0, 16384, 16384}, 0xFF0000, 0, cvgMode(4), cvgRectangle(0, 16384), length)
        .object(4, {0, 0, 16384, 16384}, 0xFF0000, 0, cvgMode(4), cvgRectangle(0, 16384));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(h.read(b.file())) << length;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  }
  CVGBuilder b(100, 100);
  b.transform(10, 10, 8000, 8000)
      .object(2, {0, 0, 16384, 16384}, 0xFF, 0xFF00, 0x40000000 | (3u << 16), {0, 0, 0, 2, 100, 100, 900, 900, 16000, 16000, 3, 8000, 8000, 4000, 0, 0, 270, 5})
      .object(4, {10, 10, 5000, 5000}, 0xFF0000, 0, cvgMode(0), cvgRectangle(0, 16384));
  const CVGBytes whole = b.file();
  ASSERT_TRUE(h.read(whole));
  test::readDamagedCopies(whole, 22, 1, [&](const CVGBytes& f) { h.read(f); });
}

}  // namespace
}  // namespace od
