/*
 * Exercises the profile functions against the ICC files in the source tree and a temporary
 * profiles folder. The fixture points the process-wide locations at that folder before each test
 * and puts the defaults back afterwards. Pixel results are compared with tolerances, because they
 * pass through real colour transforms.
 */
#include "Backend/Utils/ODQColorSync.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "Backend/Utils/SizedBlock.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

namespace fs = std::filesystem;

class ODQColorSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ColorSyncSetResourceFolder(OD_SOURCE_DIR "/Resources/Profiles");
    char tmpl[] = "/tmp/od_prof_XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    dir_ = tmpl;
    ProfileLocations l;
    // The lambda holds its own copy of the path, so it does not depend on the fixture object
    // staying alive.
    l.profilesFolder = [d = dir_] { return d; };
    installProfileLocations(l);
  }
  void TearDown() override {
    // The locations outlive the fixture; without this reset a later user would be sent to the
    // folder deleted on the next line.
    installProfileLocations({});
    fs::remove_all(dir_);
  }
  std::string dir_;
};

TEST_F(ODQColorSyncTest, ColorModelOfProfiles) {
  struct Case {
    std::string path;
    int model;
  } cases[] = {{OD_SOURCE_DIR "/Resources/Profiles/GenericGray.icc", 0},
               {OD_SOURCE_DIR "/Resources/Profiles/sRGB.icc", 1},
               {ColorSyncGenericCMYKProfilePath(), 2},
               {"/nonexistent.icc", 3},
               {"", 3}};
  for (const Case& c : cases) {
    // The generic CMYK profile may not be installed, and then its path is empty. The last case is
    // empty too but expects 3, so it still runs.
    if (c.path.empty() && c.model == 2) continue;  // no CMYK profile installed
    EXPECT_EQ(ODQGetProfileColorModel(c.path), c.model) << c.path;
  }
  // A Lab profile: 3.
  const std::vector<std::uint8_t> lab = ColorSyncProfileCopyData(ColorSyncProfileCreateWithName(kColorSyncGenericLabProfile));
  std::ofstream(dir_ + "/lab.icc", std::ios::binary).write(reinterpret_cast<const char*>(lab.data()), lab.size());
  EXPECT_EQ(ODQGetProfileColorModel(dir_ + "/lab.icc"), 3);
}

TEST_F(ODQColorSyncTest, ReadProfileDataIntoABlock) {
  // Both outputs start with values other than 0 and null, so the checks below prove that a failed
  // call resets them.
  UInt32 len = 99;
  void* bytes = reinterpret_cast<void*>(1);
  EXPECT_FALSE(ODQReadProfileDataFromURL("/nonexistent.icc", &len, &bytes));
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(bytes, nullptr);
  ASSERT_TRUE(ODQReadProfileDataFromURL(OD_SOURCE_DIR "/Resources/Profiles/sRGB.icc", &len, &bytes));
  EXPECT_EQ(len, fs::file_size(OD_SOURCE_DIR "/Resources/Profiles/sRGB.icc"));
  EXPECT_EQ(getSizedBlockSize(bytes), len);
  freeSizedBlock(&bytes);
}

TEST_F(ODQColorSyncTest, CMYKSamplesIntoAWorld) {
  const std::string cmyk = ColorSyncGenericCMYKProfilePath();
  OD_REQUIRE_INSTALLED(!cmyk.empty(), "a generic CMYK profile (libgs-common)");
  ODGWorld* world = nullptr;
  ASSERT_EQ(createODGWorld(&world, 2, 1, 32), 0);
  // Samples with 0 for full ink: the first pixel has no ink (white), the second full black.
  std::vector<UInt16> samples = {65535, 65535, 65535, 65535, 65535, 65535, 65535, 0};
  ASSERT_TRUE(ODQConvertCMYK16IntoODGWorld(&world, cmyk, samples.data()));
  EXPECT_EQ(samples[0], 0);  // complemented in place
  // Each pixel is alpha, red, green, blue: byte 0 is the first pixel's alpha, byte 1 its red, and
  // byte 5 the red of the second pixel. The loose limits allow for a paper white and a black ink
  // that are not pure.
  EXPECT_EQ(world->pixels[0], 255);
  EXPECT_GT(world->pixels[1], 235);
  EXPECT_LT(world->pixels[5], 80);
  disposeODGWorld(&world);
  // Only 32-bit worlds: a 16-bit world of the same size would be overrun.
  ASSERT_EQ(createODGWorld(&world, 2, 1, 16), 0);
  EXPECT_FALSE(ODQConvertCMYK16IntoODGWorld(&world, cmyk, samples.data()));
  EXPECT_FALSE(ODQConvertCMYK16IntoODGWorld(&world, "", samples.data()));
  disposeODGWorld(&world);
}

TEST_F(ODQColorSyncTest, ProofingThroughTheSameProfileKeepsPixelsAndAlpha) {
  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB());
  CGPtr<CGContext> c(CGBitmapContextCreate(nullptr, 16, 4, 8, 0, rgb.get(), kCGImageAlphaPremultipliedFirst));
  auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(c.get()));
  // Byte 0 of each pixel is alpha, fixed at 200, and the colour bytes stay below 200. That keeps
  // them valid as premultiplied values, which may not exceed their alpha.
  for (int i = 0; i < 16 * 4 * 4; ++i) p[i] = std::uint8_t(i % 4 == 0 ? 200 : (i * 13) % 200);
  const std::vector<std::uint8_t> before(p, p + 16 * 4 * 4);
  const std::string srgb = OD_SOURCE_DIR "/Resources/Profiles/sRGB.icc";
  ODQProofContextThroughProfile(c.get(), srgb, srgb);
  int worst = 0;
  for (std::size_t i = 0; i < before.size(); ++i) worst = std::max(worst, std::abs(p[i] - before[i]));
  // Going there and back through 8-bit samples may round a value by one step.
  EXPECT_LE(worst, 1);
  // A grey context is left alone (four samples a pixel would run past its rows).
  CGPtr<CGColorSpace> grey(CGColorSpaceCreateDeviceGray());
  CGPtr<CGContext> g(CGBitmapContextCreate(nullptr, 16, 4, 16, 0, grey.get(), kCGBitmapByteOrder16Little));
  ODQProofContextThroughProfile(g.get(), srgb, srgb);
}

TEST_F(ODQColorSyncTest, StoredProfilesAreNamedAfterTheirDescription) {
  // SetUp installs only the folder, so this path comes from the default provider.
  EXPECT_EQ(ODQGetUncalibratedProfileURL(), OD_SOURCE_DIR "/Resources/Profiles/adobeRGB.icc");
  const std::vector<std::uint8_t> srgb =
      ColorSyncProfileCopyData(ColorSyncProfileCreateWithName(kColorSyncSRGBProfile));
  // The description "sRGB" gives the built-in profile; nothing is written.
  EXPECT_EQ(ODQSaveProfileDataToProfilesFolder(srgb.data(), srgb.size()), OD_SOURCE_DIR "/Resources/Profiles/sRGB.icc");
  EXPECT_TRUE(fs::is_empty(dir_));
  // The raw file bytes are used so that the stored file can be compared with the original's size.
  const std::vector<std::uint8_t> adobe = [] {
    std::ifstream in(OD_SOURCE_DIR "/Resources/Profiles/adobeRGB.icc", std::ios::binary);
    return std::vector<std::uint8_t>{std::istreambuf_iterator<char>(in), {}};
  }();
  // "Compatible with Adobe RGB (1998)" is cut to 26 characters and gets ".icc".
  const std::string stored = ODQSaveProfileDataToProfilesFolder(adobe.data(), adobe.size());
  // The 26th character is the space after "RGB", so it stays in front of the extension.
  EXPECT_EQ(stored, dir_ + "/Compatible with Adobe RGB .icc");
  EXPECT_EQ(fs::file_size(stored), adobe.size());
  // An ICC header alone takes 128 bytes, so the first 100 are no profile and nothing is stored.
  EXPECT_EQ(ODQSaveProfileDataToProfilesFolder(adobe.data(), 100), "");
  // Without a profiles folder nothing is stored.
  installProfileLocations({});
  EXPECT_EQ(ODQSaveProfileDataToProfilesFolder(adobe.data(), adobe.size()), "");
}

}  // namespace
}  // namespace od
