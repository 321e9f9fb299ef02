#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Backend/Formats/SaveRoutine/SaveRoadTestSupport.h"
#include "Backend/Formats/SaveRoutine/SaveRoutine.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using KeptProfileSaveTest = testsupport::SaveRoadFixture;

constexpr SInt16 kWebPSaveIndex = 85;

// A wide-gamut picture opened with colour matching on goes out with its own samples only
// from the three writers that write its profile back (PNG, TIFF, JPEG): saved again as
// the WebP it was, by a writer told to store no profile, it holds its colours matched
// into sRGB, as opening gave them before (Pillow's ImageCms makes the same colours,
// within a level), not its Adobe RGB samples read as sRGB.
TEST_F(KeptProfileSaveTest, AnotherFormatSavedAgainTakesTheColoursMatchedToSRGB) {
  const std::string wide = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";
  OD_REQUIRE_INSTALLED(test::havePillow() && std::filesystem::exists(wide),
                       "Debian's python3-pil and icc-profiles-free");
  ASSERT_TRUE(test::runPython(folder.path,
                              "import sys\nfrom PIL import Image\n"
                              "im = Image.new('RGB', (8, 4), (20, 170, 40))\n"
                              "im.paste((170, 90, 140), (4, 0, 8, 4))\n"
                              "im.save(sys.argv[1] + '/wide.webp', lossless=True, icc_profile=open('" + wide +
                                  "', 'rb').read())\n",
                              test::shellQuoted(folder.path)));
  params->useColorSyncMatching = 1;
  testsupport::Doc doc = open("wide.webp");
  ASSERT_TRUE(doc.data);
  params->lastSaveFileTypeIndex = kWebPSaveIndex;
  defaults->setBool(true, "ODWEBPLossless");
  defaults->setBool(false, "ODWEBPStoreICC");
  EXPECT_TRUE(saveImageDocument(context, doc.get(), "again.webp", nullptr, nullptr, nullptr, folder.ref(), true, false,
                                false, false, 1, true, context->savePrefsPtr(), defaults.get()));
  EXPECT_EQ(test::captureCommand(
                "/usr/bin/python3 -c \"import io, sys\nfrom PIL import Image, ImageCms\n"
                "im = Image.open(sys.argv[1])\n"
                "icc = im.info.get('icc_profile')\n"
                "srgb = ImageCms.createProfile('sRGB')\n"
                "shown = im.convert('RGB') if not icc else ImageCms.profileToProfile(im.convert('RGB'),\n"
                "    ImageCms.ImageCmsProfile(io.BytesIO(icc)), srgb)\n"
                "want = [ImageCms.profileToProfile(Image.new('RGB', (1, 1), c), ImageCms.getOpenProfile('" +
                wide + "'), srgb).getpixel((0, 0)) for c in ((20, 170, 40), (170, 90, 140))]\n"
                "got = [shown.getpixel((1, 1)), shown.getpixel((6, 1))]\n"
                "print(all(max(abs(a - b) for a, b in zip(g, w)) <= 1 for g, w in zip(got, want)) or (got, want))\" " +
                test::shellQuoted(folder.at("again.webp"))),
            "True\n");
  params->useColorSyncMatching = 0;
}

// A wide-gamut picture converted between two formats that hold a profile keeps its
// samples and its profile, as a save in its own format does; into a format without one
// it takes the colours matched into sRGB. Judged by independent tools: the profile's
// bytes as exiftool reads them, the samples against the source as Pillow reads both,
// within a level (a JPEG, on either side, at the blocks' centres within the 5 levels that
// encoding its chroma at half size moves, far below the 100 that matching into sRGB moves
// the saturated green). The matching at open used to clip every
// conversion between two formats into sRGB and drop the profile.
TEST_F(KeptProfileSaveTest, ConversionsBetweenFormatsThatHoldAProfileKeepSamplesAndProfile) {
  const std::string wide = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";
  OD_REQUIRE_INSTALLED(test::havePillow() && test::haveTool("exiftool") && std::filesystem::exists(wide),
                       "Debian's python3-pil, libimage-exiftool-perl and icc-profiles-free");
  // Flat 8 x 8 blocks, one a saturated green outside sRGB.
  ASSERT_TRUE(test::runPython(folder.path,
                              "import sys\nfrom PIL import Image\n"
                              "icc = open('" + wide + "', 'rb').read()\n"
                              "im = Image.new('RGB', (32, 16), (20, 170, 40))\n"
                              "for i, c in enumerate(((0, 230, 20), (170, 90, 140), (240, 200, 30), (30, 60, 200),\n"
                              "                       (128, 128, 128), (250, 20, 10), (60, 40, 20))):\n"
                              "    im.paste(c, (8 * (i % 4), 8 * (i // 4), 8 * (i % 4) + 8, 8 * (i // 4) + 8))\n"
                              "for name, kw in (('png', {}), ('tif', {}), ('jpg', {'quality': 100, 'subsampling': 0}),\n"
                              "                 ('webp', {'lossless': True})):\n"
                              "    im.save(sys.argv[1] + '/wide.' + name, icc_profile=icc, **kw)\n",
                              test::shellQuoted(folder.path)));
  struct Target {
    const char* extension;
    SInt16 index;
    bool holdsProfile;
  } const targets[] = {{"png", 26, true}, {"tif", 3, true},  {"jpg", 11, true}, {"webp", 85, true},
                       {"jp2", 69, true}, {"psd", 12, true}, {"sgi", 22, false}};
  params->useColorSyncMatching = 1;
  context->savePrefsPtr()->JPEGQualitaet = 100;
  context->savePrefsPtr()->JPEGEmbed_ICC = 1;
  for (const char* key : {"ODSaveTIFFEmbedICC", "ODWEBPStoreICC", "ODWEBPLossless", "ODSaveOptionJPEG2000EmbedICC",
                          "ODSavePSDICC"})
    defaults->setBool(true, key);
  defaults->setInteger(0, "ODSaveOptionJPEG2000SaveKind");
  std::string pairs;
  for (const char* source : {"png", "tif", "jpg", "webp"}) {
    for (const Target& t : targets) {
      SCOPED_TRACE(std::string(source) + " to " + t.extension);
      testsupport::Doc doc = open(std::string("wide.") + source);
      ASSERT_TRUE(doc.data);
      params->lastSaveFileTypeIndex = t.index;
      const std::string saved = std::string("from-") + source + "." + t.extension;
      ASSERT_TRUE(saveImageDocument(context, doc.get(), saved, nullptr, nullptr, nullptr, folder.ref(), true, false,
                                    false, false, 1, true, context->savePrefsPtr(), defaults.get()));
      pairs += std::string(source) + " " + saved + " " + (t.holdsProfile ? "1" : "0") + "\n";
    }
  }
  std::ofstream(folder.at("pairs.txt")) << pairs;
  // One line for each pair that went wrong: what it lost.
  ASSERT_TRUE(test::runPython(
      folder.path,
      "import io, subprocess, sys\nfrom PIL import Image, ImageCms\n"
      "d = sys.argv[1]\nicc = open('" + wide + "', 'rb').read()\n"
      "srgb = ImageCms.createProfile('sRGB')\n"
      "def worst(a, b): return max(abs(x - y) for x, y in zip(a.tobytes(), b.tobytes()))\n"
      "def centres(im): return Image.frombytes('RGB', (4, 2), bytes(v for y in (4, 12) for x in (4, 12, 20, 28)\n"
      "                                                            for v in im.getpixel((x, y))))\n"
      "def profile(path): return subprocess.run(['exiftool', '-b', '-ICC_Profile', path], capture_output=True).stdout\n"
      "out = open(d + '/verdict.txt', 'w')\n"
      "for line in open(d + '/pairs.txt'):\n"
      "    source, saved, holds = line.split()\n"
      "    src = Image.open(d + '/wide.' + source).convert('RGB')\n"
      "    got = Image.open(d + '/' + saved)\n"
      "    if holds == '1':\n"
      "        got = got.convert('RGB')\n"
      "        lossy = 'jpg' in (source, saved.rsplit('.', 1)[1])\n"
      "        if lossy: got, src = centres(got), centres(src)\n"
      "        if profile(d + '/' + saved) != icc: print(saved, 'lost its profile', file=out)\n"
      "        elif worst(got, src) > (6 if lossy else 1): print(saved, 'samples moved by', worst(got, src), file=out)\n"
      "    else:\n"
      "        want = ImageCms.profileToProfile(src, ImageCms.ImageCmsProfile(io.BytesIO(icc)), srgb)\n"
      "        if profile(d + '/' + saved) or worst(got.convert('RGB'), want) > 2:\n"
      "            print(saved, 'not matched into sRGB', worst(got.convert('RGB'), want), file=out)\n",
      test::shellQuoted(folder.path)));
  std::ifstream verdict(folder.at("verdict.txt"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(verdict), {}), "");
  params->useColorSyncMatching = 0;
}

}  // namespace
}  // namespace od
