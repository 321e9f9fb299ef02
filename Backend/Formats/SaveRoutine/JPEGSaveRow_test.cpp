// A document saved through the save road as JPEG (save index 11) and as JPS (88): the
// rows' writer is registered, and the file reopens through our reader to the pixels
// djpeg decodes from it, at the quality of the save settings.
#include <gtest/gtest.h>

#include "Backend/Formats/JPEGFiles/JPEGFilesTestSupport.h"
#include "Backend/Formats/Raster/PNGTestSupport.h"
#include "Backend/Formats/SaveRoutine/SaveRoadTestSupport.h"
#include "Backend/Formats/SaveRoutine/SaveRoutine.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;

constexpr SInt16 kJPEGSaveIndex = 11;
constexpr SInt16 kJPSSaveIndex = 88;

using JPEGSaveRowTest = testsupport::SaveRoadFixture;

TEST_F(JPEGSaveRowTest, SavedJPEGReopensToWhatDjpegDecodes) {
  OD_REQUIRE_INSTALLED(test::haveTool("djpeg") && test::haveTool("identify"), "libjpeg-turbo-progs, imagemagick");
  EXPECT_TRUE(hasSaveWriter(kJPSSaveIndex));
  ASSERT_TRUE(hasSaveWriter(kJPEGSaveIndex));
  constexpr std::uint32_t w = 37, h = 21;
  const Bytes samples = jpegtest::patternSamples(int(w), int(h), 3);
  Bytes raw;
  for (std::uint32_t y = 0; y < h; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), samples.begin() + long(y * w * 3), samples.begin() + long((y + 1) * w * 3));
  }
  const Bytes png = test::pngFile({test::pngChunk("IHDR", test::ihdrData(w, h, 8, 2)),
                                   test::pngChunk("IDAT", test::zlibCompress(raw))});
  folder.write("in.png", std::string(png.begin(), png.end()));
  testsupport::Doc doc = open("in.png");
  ASSERT_TRUE(doc.data);

  for (int quality : {35, 92}) {
    SCOPED_TRACE(quality);
    T_SavePrefsRecS* prefs = context->savePrefsPtr();
    prefs->JPEGQualitaet = quality;
    params->lastSaveFileTypeIndex = kJPEGSaveIndex;
    ASSERT_TRUE(saveImageDocument(context, doc.get(), "out.jpg", nullptr, nullptr, nullptr, folder.ref(), true, false,
                                  false, false, 1, true, prefs, defaults.get()));
    EXPECT_EQ(test::captureCommand("identify -format %Q '" + folder.at("out.jpg") + "'"), std::to_string(quality));
    ASSERT_TRUE(test::runCommand("cd '" + folder.path + "' && djpeg -dct float -pnm -outfile ref.pnm out.jpg"));
    int rw = 0, rh = 0, channels = 0;
    Bytes reference;
    ASSERT_TRUE(jpegtest::readPNM(folder.at("ref.pnm"), &rw, &rh, &channels, &reference));
    EXPECT_EQ(rw, int(w));
    EXPECT_EQ(rh, int(h));

    testsupport::Doc reopened = open("out.jpg");
    ASSERT_TRUE(reopened.data);
    int ours = 0;
    EXPECT_EQ(jpegtest::documentSamples(reopened.get(), &ours), reference);
    EXPECT_EQ(ours, channels);
  }
}

}  // namespace
}  // namespace od
