// Tiny files whose headers claim huge pictures: the open road refuses them or makes the
// picture the data can fill, quickly and without the memory the headers ask for.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/CoreContextSupport.h"
#include "Backend/Formats/Open/BuiltInReaders.h"
#include "Backend/Formats/Open/LoadDocument.h"
#include "Backend/Formats/Open/OpenDispatch.h"
#include "Backend/Formats/Raster/GIFTestSupport.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/Files/TestFolder.h"

namespace od {
namespace {

using test::Bytes;
using test::GIFBuilder;

void le16(Bytes& b, UInt32 v) {
  b.push_back(UInt8(v));
  b.push_back(UInt8(v >> 8));
}
void le32(Bytes& b, UInt32 v) {
  le16(b, v & 0xFFFF);
  le16(b, v >> 16);
}

/// A bitmap with a 40-byte header and a table of two entries, then data.
Bytes bitmap(SInt32 width, SInt32 height, UInt16 bits, UInt32 compression, const Bytes& data) {
  Bytes b = {'B', 'M'};
  le32(b, UInt32(62 + data.size()));
  le32(b, 0);
  le32(b, 62);
  le32(b, 40);
  le32(b, UInt32(width));
  le32(b, UInt32(height));
  le16(b, 1);
  le16(b, bits);
  le32(b, compression);
  for (int i = 0; i < 3; ++i) le32(b, 0);
  le32(b, 2);
  le32(b, 0);
  le32(b, 0x000000);
  le32(b, 0xFFFFFF);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

/// A little-endian TIFF of one uncompressed strip that runs to the end of `length` bytes.
Bytes tiff(UInt32 width, UInt32 height, UInt16 bits, SInt64 length) {
  Bytes b = {'I', 'I', 42, 0};
  le32(b, 8);
  const UInt32 dataAt = 8 + 2 + 9 * 12 + 4;
  const UInt32 entries[9][3] = {{256, 4, width},  {257, 4, height},  {258, 3, bits},
                                {259, 3, 1},      {262, 3, 0},       {273, 4, dataAt},
                                {277, 3, 1},      {278, 4, height},  {279, 4, UInt32(length - dataAt)}};
  le16(b, 9);
  for (const auto& e : entries) {
    le16(b, e[0]);
    le16(b, e[1]);
    le32(b, 1);
    if (e[1] == 3) {
      le16(b, e[2]);
      le16(b, 0);
    } else {
      le32(b, e[2]);
    }
  }
  le32(b, 0);
  b.resize(std::size_t(length), 0x55);
  return b;
}

std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

TEST(ReaderHostileSizes, TinyFilesAreRefusedOrSizedByTheirData) {
  // A 1 x 1 image of code size 2 (clear, index 0, end).
  const Bytes dot = {2, 0x44, 0x01, 0};
  // A logical screen of 0 x 0 (which the platform reader refuses) leaves a GIF to the
  // reader of the document.
  const Bytes offsetFrames = GIFBuilder(0, 0, 1).rawImage(65535, 65535, 1, 1, 0, 2, dot).rawImage(0, 0, 1, 1, 0, 2, dot).end();
  GIFBuilder tall(0, 0, 1);
  tall.image(0, 0, 207, 1, Bytes(207, 1), 2);
  for (int i = 0; i < 12; ++i) tall.rawImage(0, 63007, 1, 1, 0, 2, dot);
  // A logical screen the platform reader would compose every frame onto.
  const Bytes bigScreen = GIFBuilder(16384, 16384, 1).rawImage(0, 0, 1, 1, 0, 2, dot).rawImage(0, 0, 1, 1, 0, 2, dot).end();

  Bytes rle;  // runs of 255 pixels, never reaching the end of the picture
  for (int i = 0; i < 180; ++i) rle.insert(rle.end(), {255, 1});
  Bytes plainPPM = {'P', '3', '\n', '8', '0', '0', '0', ' ', '4', '0', '0', '0', '\n', '2', '5', '5', '\n'};
  for (int i = 0; i < 20; ++i) plainPPM.insert(plainPPM.end(), {'9', ' '});

  struct Case {
    const char* name;
    Bytes file;
    bool opens;
    SInt64 width, height;  // of the opened picture
  } cases[] = {
      {"short.bmp", bitmap(48, 2'090'000, 1, 0, Bytes(8, 0xA5)), true, 48, 1},
      {"deep.bmp", bitmap(8000, 8000, 24, 0, Bytes(365, 0x31)), true, 8000, 1},
      {"topdown.bmp", bitmap(48, -2'090'000, 1, 0, Bytes(24, 0x0F)), true, 48, 3},
      {"runs.bmp", bitmap(20000, 20000, 8, 1, rle), false, 0, 0},
      {"raw.ppm", [] {
         Bytes b = {'P', '6', '\n', '8', '0', '0', '0', ' ', '4', '0', '0', '0', '\n', '2', '5', '5', '\n'};
         b.resize(82, 7);
         return b;
       }(), true, 8000, 1},
      {"plain.ppm", plainPPM, true, 8000, 1},
      {"wide.tif", tiff(83'967'488, 1, 1, 7000), false, 0, 0},
      {"offsets.gif", offsetFrames, true, 1, 1},
      {"tall.gif", tall.end(), true, 207, 1},
      {"screen.gif", bigScreen, true, 1, 1},
      // 33 KB of deflate data that do fill 16,384 rows of 16,384 white pixels.
      {"bomb.png",
       test::pngFile({test::pngChunk("IHDR", test::ihdrData(16384, 16384, 1, 0)),
                      test::pngChunk("IDAT", test::zlibCompress(Bytes(std::size_t(2049) * 16384, 0)))}),
       false, 0, 0},
  };
  test::TestFolder folder;
  auto context = test::makeCoreContext();
  // Frames that reach outside the first image enlarge the canvas.
  setParamGIFEnlargeFrames(context->paramPtr(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder.write(c.name, text(c.file));
    std::shared_ptr<ODDocumentData> doc;
    const auto start = std::chrono::steady_clock::now();
    const bool opened = openDocumentFromFile(context.get(), 1, &doc, true, false, folder.ref(c.name), 1, nullptr, false,
                                             0, 0, nullptr, nullptr, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 2.0);
    ASSERT_EQ(opened, c.opens);
    if (!opened) continue;
    const T_BildRecS* r = doc->bildPtr();
    EXPECT_EQ(r->Breite, c.width);
    EXPECT_EQ(r->Hoehe, c.height);
    // The film holds whole-canvas frames: all of them together stay within the budget.
    const SInt64 frames = std::max<SInt64>(r->FilmBilderAnz, 1);
    EXPECT_LE(r->Breite * r->Hoehe * 4 * frames, decodeBudgetForData(SInt64(c.file.size())));
  }
  clearProbeReaders();
  clearOpenReaders();
}

}  // namespace
}  // namespace od
