// The composer's preview render with the buffers it keeps between slider steps, on one
// thread and on many: the same pictures, byte for byte, as a render from scratch on a
// single thread.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "AdjustmentsComposer/Effects/ODImageEffects.h"
#include "AdjustmentsComposer/Rules/ODComposerWork.h"
#include "Backend/Utils/RowBands.h"
#include "Bridge/DataBridge/DataBridgeCommandsTestSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using namespace testsupport;

/// The bytes of a picture, row after row.
std::vector<std::uint8_t> bytesOf(CGImageRef image) {
  if (!image) return {};
  const auto* data = CGDataProviderGetBytePtr(CGImageGetDataProvider(image));
  const std::size_t size = CGImageGetBytesPerRow(image) * CGImageGetHeight(image);
  return data ? std::vector<std::uint8_t>(data, data + size) : std::vector<std::uint8_t>();
}

struct Pictures {
  std::vector<std::uint8_t> preview, withoutCrop, cropOnly;
  bool operator==(const Pictures&) const = default;
};

Pictures picturesOf(const ODComposerRenderResult& r) {
  return {bytesOf(r.previewImage), bytesOf(r.previewImageWoCrop), bytesOf(r.previewImageWithCropOnly)};
}

class ComposerPreviewRender : public DataBridgeCommands {
 protected:
  void TearDown() override {
    rowBandThreadLimit = 0;
    DataBridgeCommands::TearDown();
  }

  /// An RGB picture of 8 or 16 bits per component whose samples vary in both bytes,
  /// with a marked corner.
  std::shared_ptr<ODImageDocumentDataBridge> photo(std::size_t w, std::size_t h, std::size_t bitsPerPixel) {
    ContextPtr c(ODQCreateBitmapContextForColorModel(w, h, bitsPerPixel, kODQModelRGB, false));
    auto* base = static_cast<std::uint8_t*>(CGBitmapContextGetData(c.get()));
    const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(c.get());
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t x = 0; x < w; ++x)
        for (std::size_t s = 0; s < 3; ++s) {
          const unsigned v = x < 5 && y < 5 ? 65535u : unsigned(x * 263 + y * 97 + s * 5003) % 65536u;
          if (bitsPerPixel == 32) base[y * rowBytes + 4 * x + 1 + s] = std::uint8_t(v >> 8);
          else std::memcpy(base + y * rowBytes + 8 * x + 2 * s, &v, 2);  // native order, two different bytes
        }
    auto model = modelOf(std::move(c));
    model->docData()->bildPtr()->FarbModus = 5;  // RGB
    return model;
  }
};

// Levels and per-channel curves, with and without a crop, at 8 and 16 bits per component
// on a picture whose rows do not split evenly into the bands: renders that reuse the
// previous render's copy and pixels (one of them still held, as the window holds what it
// shows) give what a render from scratch on one thread gives.
TEST_F(ComposerPreviewRender, KeptBuffersAndBandsGiveTheSinglePassPictures) {
  for (std::size_t bitsPerPixel : {32u, 64u}) {
    for (bool cropped : {false, true}) {
      ODImageEffects set = ODImageEffects::defaultEffectSet();
      set.sortInDefaultOrder();
      auto* levels = static_cast<ODImageEffectLevels*>(set.fetchEffectOfType(kEffectLevels));
      auto* curves = static_cast<ODImageEffectCurves*>(set.fetchEffectOfType(kEffectCurves));
      ASSERT_TRUE(levels && curves);
      levels->low = 12;
      levels->high = 236;
      levels->medium = 1.15;
      curves->redCurve = {CGPointMake(0, 0), CGPointMake(64, 48), CGPointMake(192, 210), CGPointMake(255, 255)};
      curves->greenCurve = {CGPointMake(0, 8), CGPointMake(128, 140), CGPointMake(255, 250)};
      curves->blueCurve = {CGPointMake(0, 0), CGPointMake(90, 70), CGPointMake(170, 190), CGPointMake(255, 240)};
      if (cropped) {
        set.cropEffect()->topX = 0.2;
        set.cropEffect()->bottomX = 0.9;
        set.cropEffect()->rightX = 0.7;
      }
      // 433 rows: 7 bands of 62 rows and one short band; enough work per row to band.
      auto image = photo(641, 433, bitsPerPixel);
      rowBandThreadLimit = 1;
      const ODComposerRenderResult single = renderComposerPreview(image, nullptr, set, 1, 1);
      const Pictures expected = picturesOf(single);
      ASSERT_FALSE(expected.preview.empty());
      ASSERT_NE(expected.preview, expected.cropOnly);  // the effects changed the pixels
      ASSERT_EQ(expected.preview == expected.withoutCrop, !cropped);

      for (unsigned bands : {7u, 0u}) {
        rowBandThreadLimit = bands;
        ODComposerPreviewBuffers buffers;
        ODComposerRenderResult shown = renderComposerPreview(image, nullptr, set, 1, 1, &buffers);
        EXPECT_TRUE(picturesOf(shown) == expected) << bitsPerPixel << " bits, crop " << cropped << ", bands " << bands;
        // The buffers keep every copy they made alive, so addresses name copies here.
        std::vector<const void*> copies{shown.imageWithEffects.get()};
        for (int step = 0; step < 3; ++step) {
          ODComposerRenderResult next = renderComposerPreview(image, nullptr, set, 1, 1, &buffers);
          EXPECT_TRUE(picturesOf(next) == expected)
              << bitsPerPixel << " bits, crop " << cropped << ", bands " << bands << ", step " << step;
          copies.push_back(next.imageWithEffects.get());
          // Without a crop the copy of two renders ago is written over, not made anew.
          if (!cropped && copies.size() >= 3) {
            EXPECT_EQ(copies.back(), copies[copies.size() - 3]);
          }
          shown = std::move(next);
        }
      }
    }
  }
}

// Another program renames the photo to a name without an image extension while the
// composer holds it: the composer still reads its XMP and writes its adjustments into it,
// keeping what the other program wrote there (the check by extension is the browser's
// listing's, not the open photo's).
TEST_F(ComposerPreviewRender, APhotoRenamedWithoutAnImageExtensionIsStillWritten) {
  OD_REQUIRE_INSTALLED(test::havePillow() && test::haveTool("exiftool"), "python3-pil and exiftool");
  test::ScratchFolder folder;
  for (const std::string name : {"A00.jpg", "A00.tif"}) {
    const std::string made = folder.file(name), path = made + ".moved";
    SCOPED_TRACE(path);
    ASSERT_TRUE(test::runCommand("/usr/bin/python3 -c \"import sys; from PIL import Image; Image.new('RGB', (24, 16), (40, 90, 160))"
                                 ".save(sys.argv[1])\" " + test::shellQuoted(made) +
                                 " && exiftool -q -overwrite_original -XMP-dc:Title=Outside " + test::shellQuoted(made)));
    ASSERT_EQ(std::rename(made.c_str(), path.c_str()), 0);
    const std::shared_ptr<ODXMPMetaData> xmp = loadComposerXMP(path);
    ASSERT_NE(xmp, nullptr);
    const auto packet = composerXMPPacket(ODImageEffects(), *xmp, CGSizeMake(24, 16));
    ASSERT_TRUE(packet.has_value());
    int reason = -1;
    EXPECT_TRUE(writeComposerXMP(path, *packet, &reason)) << std::strerror(reason);
    EXPECT_EQ(test::captureCommand("exiftool -s3 -XMP-dc:Title " + test::shellQuoted(path)), "Outside\n");
    EXPECT_NE(test::captureCommand("exiftool -s3 -XMP:all " + test::shellQuoted(path)), "Outside\n")
        << "the composer's fields were not written";
  }
}

}  // namespace
}  // namespace od
