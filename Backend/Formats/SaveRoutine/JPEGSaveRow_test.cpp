// A document saved through the save road as JPEG (save index 11) and as JPS (88): the
// rows' writer is registered, and the file reopens through our reader to the pixels
// djpeg decodes from it, at the quality of the save settings.
#include <gtest/gtest.h>

#include <filesystem>

#include "Backend/Formats/JPEGFiles/JPEGFilesTestSupport.h"
#include "Backend/Formats/Raster/PNGTestSupport.h"
#include "Backend/Formats/SaveRoutine/SaveRoadTestSupport.h"
#include "Backend/Formats/SaveRoutine/SaveRoutine.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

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

// A JPEG or TIFF whose profile the open matched its pixels from (colour matching on, no
// merge asked for) is saved again with that profile, its pixels matched back into it, as
// a PNG is: the saved file carries the very profile bytes and the samples it held (colours
// within sRGB's gamut, which the matching at open keeps). With the merge asked for, the pixels stay matched and no profile goes
// with them.
TEST_F(JPEGSaveRowTest, APictureMatchedAtOpenIsSavedWithItsOwnProfile) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  const std::string adobe =
      std::filesystem::absolute(std::string(OD_SOURCE_DIR) + "/Resources/Profiles/adobeRGB.icc").string();
  ASSERT_TRUE(test::runCommand("cd '" + folder.path + "' && /usr/bin/python3 -c \"from PIL import Image; "
                               "p = open('" + adobe + "', 'rb').read(); "
                               "im = Image.new('RGB', (48, 32)); "
                               "im.putdata([(90 + x, 100 + y, 140 - x // 2) for y in range(32) for x in range(48)]); "
                               "im.save('in.jpg', quality=98, icc_profile=p); im.save('in.tif', icc_profile=p)\""));
  struct Case {
    const char* source;
    const char* saved;
    SInt16 index;
  } cases[] = {{"in.jpg", "out.jpg", kJPEGSaveIndex}, {"in.tif", "out.tif", 3}};
  for (const bool merge : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.source) + (merge ? " merged" : ""));
      params->useColorSyncMatching = 1;
      params->mergeProfileIntoImage = merge;
      testsupport::Doc doc = open(c.source);
      ASSERT_TRUE(doc.data);
      params->lastSaveFileTypeIndex = c.index;
      context->savePrefsPtr()->JPEGQualitaet = 98;
      ASSERT_TRUE(saveImageDocument(context, doc.get(), c.saved, nullptr, nullptr, nullptr, folder.ref(), true, false,
                                    false, false, 1, true, context->savePrefsPtr(), defaults.get()));
      // Whether the saved file's profile is Adobe RGB's bytes, and the worst difference of
      // its samples from the source's (each read as stored, without matching).
      const std::string verdict = test::captureCommand(
          "cd '" + folder.path + "' && /usr/bin/python3 -c \"from PIL import Image; "
          "a = Image.open('" + c.source + "'); b = Image.open('" + c.saved + "'); "
          "print(b.info.get('icc_profile') == open('" + adobe + "', 'rb').read(), "
          "max(abs(x - y) for x, y in zip(a.convert('RGB').tobytes(), b.convert('RGB').tobytes())) <= 6)\"");
      EXPECT_EQ(verdict, merge ? "False False\n" : "True True\n");
    }
  }
}

}  // namespace
}  // namespace od
