// A document saved through the save road as JPEG (save index 11) and as JPS (88): the
// rows' writer is registered, and the file reopens through our reader to the pixels
// djpeg decodes from it, at the quality of the save settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "Backend/Formats/JPEGFiles/JPEGFilesTestSupport.h"
#include "Backend/Formats/Raster/PNGTestSupport.h"
#include "Backend/Formats/SaveRoutine/SaveRoadTestSupport.h"
#include "Backend/Formats/SaveRoutine/SaveRoutine.h"
#include "Backend/Utils/Files/FileServices.h"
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

// A JPEG whose keyword list is longer than the record holds is not saved over (the rest
// of the list would be lost unseen): the save fails with a text naming the file and the
// reason, the file's bytes untouched. One with 1,200 keywords saves with all of them.
TEST_F(JPEGSaveRowTest, APictureWithMoreKeywordsThanTheRecordHoldsIsNotSavedOver) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("cjpeg"), "exiftool, libjpeg-turbo-progs");
  ASSERT_TRUE(hasSaveWriter(kJPEGSaveIndex));
  std::vector<std::string> reports;
  FileServices services;
  services.reportMessage = [&](ODBContextManager*, const std::string& message, int) { reports.push_back(message); };
  installFileServices(services);
  const auto keyworded = [&](const std::string& name, int count) {
    const std::string ppm = folder.at(name + ".ppm");
    EXPECT_TRUE(jpegtest::writePNM(ppm, 24, 16, 3, jpegtest::patternSamples(24, 16, 3)));
    EXPECT_TRUE(test::runCommand("cjpeg -outfile '" + folder.at(name) + "' '" + ppm + "'"));
    std::string list;
    for (int i = 0; i < count; ++i) list += (i ? "\x1f" : "") + std::string("kw") + std::to_string(i);
    std::ofstream(folder.at(name + ".args")) << "-m\n-q\n-overwrite_original\n-sep\n\x1f\n-IPTC:Keywords=" << list
                                             << "\n-XMP-dc:Subject=" << list << "\n";
    EXPECT_TRUE(test::runCommand("exiftool -@ '" + folder.at(name + ".args") + "' '" + folder.at(name) + "'"));
  };
  const auto keywordCount = [&](const std::string& name) {
    const std::string out = test::captureCommand("exiftool -m -s3 -sep '|' -IPTC:Keywords '" + folder.at(name) + "'");
    return out.empty() ? 0 : int(std::count(out.begin(), out.end(), '|')) + 1;
  };
  T_SavePrefsRecS* prefs = context->savePrefsPtr();
  params->lastSaveFileTypeIndex = kJPEGSaveIndex;
  const struct {
    int keywords;
    bool saved;
  } cases[] = {{5000, false}, {1200, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keywords);
    const std::string name = "k" + std::to_string(c.keywords) + ".jpg";
    keyworded(name, c.keywords);
    ASSERT_EQ(keywordCount(name), c.keywords);
    const std::string before = test::captureCommand("md5sum < '" + folder.at(name) + "'");
    testsupport::Doc doc = open(name);
    ASSERT_TRUE(doc.data);
    reports.clear();
    EXPECT_EQ(saveImageDocument(context, doc.get(), name, nullptr, nullptr, nullptr, folder.ref(), false, false, false,
                                false, 1, true, prefs, defaults.get()),
              c.saved);
    if (c.saved) {
      EXPECT_EQ(keywordCount(name), c.keywords);
      continue;
    }
    EXPECT_EQ(test::captureCommand("md5sum < '" + folder.at(name) + "'"), before);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find(name), std::string::npos) << reports[0];
    EXPECT_NE(reports[0].find(kListOverCapacityReason), std::string::npos) << reports[0];
  }
  resetFileServices();
}

}  // namespace
}  // namespace od
