#include <gtest/gtest.h>

#include <filesystem>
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

}  // namespace
}  // namespace od
