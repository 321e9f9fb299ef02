// PNG files with transparency opened through the open dispatch and saved through the
// save road keep their alpha: the reader keeps alpha in the layer's alpha context, and
// the save road hands that context to the writer as its mask.
#include <gtest/gtest.h>

#include "Backend/Formats/SaveRoutine/SaveRoadTestSupport.h"

#include <cstring>
#include <set>

#include "Backend/Formats/Open/BuiltInReaders.h"
#include "Backend/Formats/Open/LoadDocument.h"
#include "Backend/Formats/Open/OpenDispatch.h"
#include "Backend/Formats/Raster/PNGReader.h"
#include "Backend/Formats/Raster/PNGTestSupport.h"
#include "Backend/Formats/SaveRoutine/SaveRoutine.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

using test::Bytes;

constexpr SInt16 kPNGSaveIndex = 26;
constexpr std::uint32_t kW = 23, kH = 11;

/// Sample c (0 red, 1 green, 2 blue, 3 alpha) of pixel (x, y), every alpha value from 0
/// to 255 among them.
unsigned sample(std::uint32_t x, std::uint32_t y, int c, unsigned maxValue) {
  const unsigned i = y * kW + x;
  switch (c) {
    case 0: return (i * 37 + 11) * maxValue / 255 % (maxValue + 1);
    case 1: return (i * 91 + y) * 257 % (maxValue + 1);
    case 2: return (x * 29 + y * 3) * maxValue / 255 % (maxValue + 1);
    default: return i % 256 * maxValue / 255;
  }
}

/// A file of the colour type (4 or 6) and depth whose pixels are sample().
Bytes alphaFile(int colourType, int depth) {
  const unsigned maxValue = depth == 16 ? 65535 : 255;
  const int channels = colourType == 6 ? 4 : 2;
  Bytes raw;
  for (std::uint32_t y = 0; y < kH; ++y) {
    raw.push_back(0);
    for (std::uint32_t x = 0; x < kW; ++x)
      for (int k = 0; k < channels; ++k) {
        const unsigned v = sample(x, y, channels == 2 && k == 0 ? 0 : channels == 2 ? 3 : k, maxValue);
        if (depth == 16) raw.push_back(UInt8(v >> 8));
        raw.push_back(UInt8(v));
      }
  }
  return test::pngFile({test::pngChunk("IHDR", test::ihdrData(kW, kH, depth, colourType)),
                        test::pngChunk("IDAT", test::zlibCompress(raw))});
}

/// An indexed file whose palette entries have every kind of alpha (tRNS of 256 entries).
Bytes indexedAlphaFile() {
  Bytes plte, trns, raw;
  for (unsigned i = 0; i < 256; ++i) {
    plte.insert(plte.end(), {UInt8(i), UInt8(255 - i), UInt8(i * 7)});
    trns.push_back(UInt8(i * 13));
  }
  for (std::uint32_t y = 0; y < kH; ++y) {
    raw.push_back(0);
    for (std::uint32_t x = 0; x < kW; ++x) raw.push_back(UInt8(y * kW + x));
  }
  return test::pngFile({test::pngChunk("IHDR", test::ihdrData(kW, kH, 8, 3)), test::pngChunk("PLTE", plte),
                        test::pngChunk("tRNS", trns), test::pngChunk("IDAT", test::zlibCompress(raw))});
}

using PNGSaveRoadTest = testsupport::SaveRoadFixture;

TEST_F(PNGSaveRoadTest, TransparencyOpenedAndSavedKeepsEveryAlphaValue) {
  struct Case {
    const char* what;
    Bytes file;
  };
  const Case cases[] = {
      {"RGBA 8", alphaFile(6, 8)},
      {"RGBA 16", alphaFile(6, 16)},
      {"grey + alpha 8", alphaFile(4, 8)},
      {"grey + alpha 16", alphaFile(4, 16)},
      {"indexed with alpha", indexedAlphaFile()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    folder.write("in.png", std::string(c.file.begin(), c.file.end()));
    testsupport::Doc original = open("in.png");
    ASSERT_TRUE(original.data);
    // An edit of the alpha channel, as the mask tools make it: the layer's alpha context
    // holds the alpha, whatever the image context's unused bytes say.
    CGContextRef alpha = getCurrentAlphaContext(original.get());
    ASSERT_NE(alpha, nullptr);
    auto* mask = static_cast<UInt8*>(CGBitmapContextGetData(alpha));
    const std::size_t maskBytes = CGBitmapContextGetBitsPerPixel(alpha) / 8;
    for (std::size_t y = 0; y < 3; ++y)
      for (std::size_t i = 0; i < kW * maskBytes; ++i)
        mask[y * CGBitmapContextGetBytesPerRow(alpha) + i] = UInt8(i * 11 + y * 90);
    const Bytes before = test::documentRGBA(original.get());
    ASSERT_EQ(before.size(), std::size_t(kW * kH * 4));

    params->lastSaveFileTypeIndex = kPNGSaveIndex;
    ASSERT_TRUE(saveImageDocument(context, original.get(), "out.png", nullptr, nullptr, nullptr, folder.ref(), true,
                                  false, false, false, 1, true, context->savePrefsPtr(), defaults.get()));
    const Bytes saved = test::readFileBytes(folder.at("out.png"));
    ASSERT_GT(saved.size(), 33u);
    EXPECT_TRUE(saved[25] == 4 || saved[25] == 6) << "colour type " << int(saved[25]);

    testsupport::Doc reopened = open("out.png");
    ASSERT_TRUE(reopened.data);
    const Bytes after = test::documentRGBA(reopened.get());
    ASSERT_EQ(after.size(), before.size());
    int alphaChanged = 0, colourChanged = 0;
    for (std::size_t i = 0; i < before.size(); i += 4) {
      alphaChanged += before[i + 3] != after[i + 3];
      colourChanged += std::memcmp(&before[i], &after[i], 3) != 0;
    }
    EXPECT_EQ(alphaChanged, 0);
    EXPECT_EQ(colourChanged, 0);
    // The alpha values are the file's, not only the same after the round trip.
    std::set<UInt8> values;
    for (std::size_t i = 3; i < before.size(); i += 4) values.insert(before[i]);
    EXPECT_GT(values.size(), 200u);
  }
}

}  // namespace
}  // namespace od
