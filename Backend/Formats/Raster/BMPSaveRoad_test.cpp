// Bitmaps opened through format detection and saved through the save road (save index
// 9) come back with the same pixels, alpha included, and in the chosen layout.
#include <gtest/gtest.h>

#include "Backend/Formats/SaveRoutine/SaveRoadTestSupport.h"

#include "Backend/Formats/Open/BuiltInReaders.h"
#include "Backend/Formats/Open/LoadDocument.h"
#include "Backend/Formats/Open/OpenDispatch.h"
#include "Backend/Formats/Raster/BMPTestSupport.h"
#include "Backend/Formats/SaveRoutine/SaveRoutine.h"
#include "Backend/Formats/SaveRoutine/WriterDispatch.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

using test::Bytes;

constexpr SInt16 kBMPSaveIndex = 9;

using BMPSaveRoadTest = testsupport::SaveRoadFixture;

TEST_F(BMPSaveRoadTest, OpenedAndSavedBitmapsKeepTheirPixels) {
  ASSERT_TRUE(hasSaveWriter(kBMPSaveIndex));
  // 32 bits with alpha 0 and 255, and an 8-bit palette image.
  Bytes argb;
  // Bytes go in as blue, green, red, alpha. Alpha is 0 where i is a multiple of 5, so pixels 0, 5,
  // 10, 15 and 20 are transparent and the other 19 opaque.
  for (int i = 0; i < 6 * 4; ++i)
    argb.insert(argb.end(), {UInt8(i * 9), UInt8(i * 3), UInt8(255 - i), UInt8(i % 5 ? 255 : 0)});
  Bytes indices;
  // Rows are 8 bytes long, already a multiple of four, so no padding is added. Indices stay within
  // 0 to 3, the four table entries.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) indices.push_back(UInt8((x + y) % 4));
  // Entries are blue, green, red and a zero byte: red, green, blue, then white.
  const Bytes table = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
  struct Case {
    const char* name;
    Bytes file;
    // The palette case expects 24, since the writer stores a colour context without alpha as three
    // bytes per pixel.
    UInt16 savedBits;
  };
  const Case cases[] = {
      {"32-bit with alpha", test::bmpFile({40, 6, 4, 32, 0, 0, {}, {}, argb}), 32},
      {"8-bit palette", test::bmpFile({40, 8, 4, 8, 0, 4, {}, table, indices}), 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder.write("in.bmp", std::string(c.file.begin(), c.file.end()));
    testsupport::Doc original = open("in.bmp");
    ASSERT_TRUE(original.data);
    const Bytes before = test::documentRGBA(original.get());
    // The format is chosen through params, as the save call below takes no index.
    params->lastSaveFileTypeIndex = kBMPSaveIndex;
    ASSERT_TRUE(saveImageDocument(context, original.get(), "out.bmp", nullptr, nullptr, nullptr, folder.ref(), true,
                                  false, false, false, 1, true, context->savePrefsPtr(), defaults.get()));
    const Bytes saved = test::readFileBytes(folder.at("out.bmp"));
    // 54 is the 14-byte file header plus the 40-byte info header, so the bit count read next lies
    // inside the file.
    ASSERT_GT(saved.size(), 54u);
    EXPECT_EQ(saved[28] | saved[29] << 8, c.savedBits);
    testsupport::Doc reopened = open("out.bmp");
    ASSERT_TRUE(reopened.data);
    const Bytes after = test::documentRGBA(reopened.get());
    ASSERT_EQ(after.size(), before.size());
    // Colour is compared only where alpha is non-zero; a fully transparent pixel may come back
    // with other colour bytes. Failures print the pixel number.
    for (std::size_t i = 0; i < before.size(); i += 4) {
      ASSERT_EQ(after[i + 3], before[i + 3]) << i / 4;
      if (before[i + 3]) {
        ASSERT_EQ(std::memcmp(&after[i], &before[i], 3), 0) << i / 4;
      }
    }
  }
}

}  // namespace
}  // namespace od
