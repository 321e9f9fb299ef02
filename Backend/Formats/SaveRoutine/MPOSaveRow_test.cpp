// A side-by-side stereo document saved through the save road as MPO (save index 87):
// Pillow reads the file as two frames, the left and the right half of the picture.
#include <gtest/gtest.h>

#include "Backend/Formats/Raster/PNGTestSupport.h"
#include "Backend/Formats/SaveRoutine/SaveRoadTestSupport.h"
#include "Backend/Formats/SaveRoutine/SaveRoutine.h"
#include "Backend/Formats/SaveRoutine/WriterDispatch.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using test::Bytes;

constexpr SInt16 kMPOSaveIndex = 87;

using MPOSaveRowTest = testsupport::SaveRoadFixture;

// The check does not rest on the project's own reader: a PNG built in memory is opened, marked as
// stereo and saved, and Pillow then reports the format, the frame count and each frame's size and
// mean colour.
TEST_F(MPOSaveRowTest, StereoPictureSavesAsTwoFramesPillowReads) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  ASSERT_TRUE(hasSaveWriter(kMPOSaveIndex));
  // Left half red, right half blue.
  constexpr std::uint32_t w = 64, h = 24;
  Bytes raw;
  for (std::uint32_t y = 0; y < h; ++y) {
    // Each PNG row starts with its filter byte, 0 for unfiltered, so a row here is 1 + 64 * 3 =
    // 193 bytes.
    raw.push_back(0);
    for (std::uint32_t x = 0; x < w; ++x) {
      const bool left = x < w / 2;
      raw.insert(raw.end(), {UInt8(left ? 210 : 20), 30, UInt8(left ? 20 : 220)});
    }
  }
  const Bytes png = test::pngFile({test::pngChunk("IHDR", test::ihdrData(w, h, 8, 2)),
                                   test::pngChunk("IDAT", test::zlibCompress(raw))});
  folder.write("in.png", std::string(png.begin(), png.end()));
  testsupport::Doc doc = open("in.png");
  ASSERT_TRUE(doc.data);
  // The PNG holds plain RGB pixels, so the stereo flag is set by hand on the opened record, and
  // this has to happen before the save.
  doc.get()->bildPtr()->_is3D = 1;

  params->lastSaveFileTypeIndex = kMPOSaveIndex;
  ASSERT_TRUE(saveImageDocument(context, doc.get(), "out.mpo", nullptr, nullptr, nullptr, folder.ref(), true, false,
                                false, false, 1, true, context->savePrefsPtr(), defaults.get()));
  const std::string frames = test::captureCommand(
      "/usr/bin/python3 -c \"import sys; from PIL import Image, ImageStat\n"
      "im = Image.open(sys.argv[1]); out = [im.format, str(im.n_frames)]\n"
      "for i in range(im.n_frames):\n"
      "    im.seek(i); out.append('x'.join(str(v) for v in im.size)); "
      "out.append(' '.join(str(round(v / 10)) for v in ImageStat.Stat(im.convert('RGB')).mean))\n"
      "print(';'.join(out))\" '" + folder.at("out.mpo") + "'");
  // The means are divided by 10 and rounded, so 210, 30, 20 reads "21 3 2" and small JPEG losses
  // do not matter: a red mean from 206 to 214 still passes.
  EXPECT_EQ(frames, "MPO;2;32x24;21 3 2;32x24;2 3 22\n");
}

}  // namespace
}  // namespace od
