/*
 * Runs the preview driver over tables of masks and paths, mostly with fake ways, and checks which
 * ways were called, in what order, and what the driver left in the mask and the information. Ways
 * and icon providers are plain function pointers that can capture nothing, so the tests steer them
 * and read their records through file-level variables, which have to be set or cleared before a
 * driver call. The host services and the icon provider outlive a test too, so tests that install
 * them take them out again at the end. The exposure summary is tested apart, as plain text.
 */
#include "Browser/Caches/ODPreviewLoader.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

// Fake ways: each records that it was tried and makes a picture when its bit is in
// gSucceeding; the effects flag is applied when gApplyEffects says so.
std::vector<std::uint32_t> gTried;
std::uint32_t gSucceeding = 0;
bool gApplyEffects = false;

// Returns a new reference that the caller must release. The byte is on the heap because the image
// outlives this call; the provider's callback frees it once the last reference is gone.
CGImageRef onePixel() {
  auto* byte = static_cast<std::uint8_t*>(std::malloc(1));
  *byte = 7;
  CGPtr<CGDataProvider> p(CGDataProviderCreateWithData(
      nullptr, byte, 1, [](void*, const void* d, std::size_t) { std::free(const_cast<void*>(d)); }));
  CGPtr<CGColorSpace> s(CGColorSpaceCreateWithName(kCGColorSpaceGenericGray));
  return CGImageCreate(1, 1, 8, 8, 1, s.get(), kCGImageAlphaNone, p.get(), nullptr, false, kCGRenderingIntentDefault);
}

// Taking the bit as a template argument gives each way its own function, which converts to the
// plain pointer that ODPreviewWays holds.
template <std::uint32_t Way>
CGImageRef fakeWay(const ODPreviewWayRequest& r) {
  // Recorded before the success test, so failed tries show up as well.
  gTried.push_back(Way);
  if (!(gSucceeding & Way)) return nullptr;
  // effects is null except for the rendering and own-loader ways. It stays true only when the
  // effects were both asked for and applied.
  if (r.effects) *r.effects = *r.effects && gApplyEffects;
  if (r.information) (*r.information)["way"] = PropertyValue(std::int64_t(Way));
  return onePixel();
}

ODPreviewWays fakeWays() {
  ODPreviewWays w;
  w.exif = fakeWay<kODPreviewWayEXIF>;
  w.movie = fakeWay<kODPreviewWayMovie>;
  // Only a question about the path, not a way, so it leaves no entry in gTried.
  w.isMovie = [](const std::string& path) { return path.ends_with(".mov"); };
  w.resource = fakeWay<kODPreviewWayResource>;
  w.thumbnail = fakeWay<kODPreviewWayThumbnail>;
  w.rendering = fakeWay<kODPreviewWayRendering>;
  w.ownLoader = fakeWay<kODPreviewWayOwnLoader>;
  w.icon = fakeWay<kODPreviewWayIcon>;
  return w;
}

// The EXIF way needs its mask bit and this preference as well, so the fixture turns it on. The
// defaults are shared by the whole process, hence the removal after each test.
class PreviewDriver : public ::testing::Test {
 protected:
  void SetUp() override { UserDefaults::standardUserDefaults().setBool(true, "ODBrowserUseEXIFPreview"); }
  void TearDown() override { UserDefaults::standardUserDefaults().removeObjectForKey("ODBrowserUseEXIFPreview"); }
};

TEST_F(PreviewDriver, TriesTheAllowedWaysInOrderAndReportsTheOneThatWorked) {
  struct Case {
    const char* what;
    std::string path;
    // 0xFBFF has every bit of 0xFFFF but 1024, so no effects are asked for; 0xFF also lacks 512,
    // so the EXIF way is not tried.
    std::uint32_t mask;
    bool locked;
    std::uint32_t succeeding;
    bool applyEffects;
    // For the locked 611 case: 512 and 2 are tried and fail, 1 is skipped although it would
    // succeed, 4, 8 and 16 are not in the mask, and 64 makes the picture.
    std::vector<std::uint32_t> tried;
    // The way's bit, with 1024 added when effects were applied: 8 + 1024 = 1032.
    std::uint32_t result;
  } cases[] = {
      {"every way fails", "a.jpg", 0xFBFF, false, 0, false, {512, 2, 1, 8, 16, 64}, 128},
      {"the movie way only for movies", "a.mov", 0xFF, false, 4, false, {4}, 4},
      {"EXIF first", "a.jpg", 0xFBFF, false, 512 | 1, false, {512}, 512},
      {"611 locked skips the thumbnail", "a.jpg", 611, true, 1 | 64, false, {512, 2, 64}, 64},
      {"611 unlocked uses it", "a.jpg", 611, false, 1 | 64, false, {512, 2, 1}, 1},
      {"another mask of a locked file uses it", "a.jpg", 3, true, 1, false, {2, 1}, 1},
      {"dmg: 65 gives the icon", "a.dmg", 65, false, 0xFFFF, false, {64}, 64},
      {"dmg: 1 gives nothing", "a.dmg", 1, false, 0xFFFF, false, {}, 128},
      {"zip and iso too", "b.iso", 0xFF, false, 0xFFFF, false, {64}, 64},
      {"extensions compared as written", "a.DMG", 1, false, 1, false, {1}, 1},
      {"effects applied: 1032", "a.tif", 8 | 1024, false, 8, true, {8}, 1032},
      {"effects not applied: 16", "a.tif", 16 | 1024, false, 16, false, {16}, 16},
      {"effects not asked: 8", "a.tif", 8, false, 8, true, {8}, 8},
  };
  for (const Case& c : cases) {
    gTried.clear();
    gSucceeding = c.succeeding;
    gApplyEffects = c.applyEffects;
    std::uint32_t mask = c.mask;
    // When no way is tried, as for the dmg file with mask 1, only the driver itself can have
    // removed this entry.
    ODPreviewInformation info{{"stale", PropertyValue(true)}};
    CGPtr<CGImage> image(
        ODPreviewLoader::newPreviewImageFromPath(fakeWays(), c.path, {256, 256}, false, &mask, &info, c.locked));
    EXPECT_EQ(gTried, c.tried) << c.what;
    EXPECT_EQ(mask, c.result) << c.what;
    EXPECT_EQ(bool(image), c.result != 128) << c.what;
    if (c.result == 128) {
      EXPECT_TRUE(info.empty()) << c.what;
    }
  }
}

TEST_F(PreviewDriver, SkipsTheEXIFWayWhenThePreferenceIsOff) {
  UserDefaults::standardUserDefaults().setBool(false, "ODBrowserUseEXIFPreview");
  gTried.clear();
  // Both ways would succeed and mask 513 allows both, so only the preference can account for the
  // EXIF way being left out.
  gSucceeding = 512 | 1;
  std::uint32_t mask = 513;
  CGPtr<CGImage> image(ODPreviewLoader::newPreviewImageFromPath(fakeWays(), "a.jpg", {128, 128}, false, &mask, nullptr, false));
  EXPECT_EQ(gTried, (std::vector<std::uint32_t>{1}));
  EXPECT_EQ(mask, 1u);
}

// A reader that fails as the damaged files' readers do: a message in the preview's
// report mode (3), which outside the driver shows an alert.
std::shared_ptr<ODBContextManager> gReportingContext;
// Dereferences gReportingContext, so a test must set that before the driver reaches this way.
CGImageRef failingLoader(const ODPreviewWayRequest&) {
  gTried.push_back(kODPreviewWayOwnLoader);
  reportMessageByMode(*gReportingContext, "The ZLIB library reports some error", 3);
  return nullptr;
}
// Grows with each call of the provider below, in whichever test; a test that compares it has to
// clear it first.
std::vector<std::string> gBrokenAskedFor;
CGImageRef brokenIconForPictures(const std::string& path, CGSize, bool) {
  gBrokenAskedFor.push_back(path);
  // Null tells the driver that the host does not take the file for a picture, and the driver goes
  // on to the icon way.
  return path.ends_with(".png") ? onePixel() : nullptr;
}

TEST_F(PreviewDriver, AFailedPictureIsLoggedGetsTheBrokenPictureIconAndShowsNoAlert) {
  gReportingContext = ODBContextManager::privateInstance();
  gReportingContext->messageNormal = true;
  int alerts = 0;
  std::vector<std::string> logged;
  HostServices host;
  // The comma expression counts the alert and answers it with 0.
  host.alert = [&](const HostAlert&) { return ++alerts, 0; };
  host.log = [&](const std::string& line) { logged.push_back(line); };
  installHostServices(std::move(host));
  ODPreviewLoader::setBrokenPictureIconProvider(brokenIconForPictures);
  ODPreviewWays ways = fakeWays();
  ways.ownLoader = failingLoader;
  struct Case {
    std::string path;
    std::uint32_t mask;
    // For damaged.png with 16 | 64 the result is 64 although the icon way was never called: the
    // provider's icon is reported under the same bit. For notes.txt the provider gives null, so 64
    // is tried after 16.
    std::vector<std::uint32_t> tried;
    std::uint32_t result;
  } cases[] = {
      {"damaged.png", 16 | 64, {16}, 64},           // the broken-picture icon, not the file icon
      {"notes.txt", 16 | 64, {16, 64}, 64},         // another kind of file keeps its own icon
      {"damaged.png", 16, {16}, 128},               // no icon allowed: nothing
  };
  for (const Case& c : cases) {
    gTried.clear();
    // The icon way would succeed if asked, so its absence from gTried shows that the provider came
    // first.
    gSucceeding = kODPreviewWayIcon;
    alerts = 0;
    logged.clear();
    std::uint32_t mask = c.mask;
    ODPreviewInformation information;
    CGPtr<CGImage> image(
        ODPreviewLoader::newPreviewImageFromPath(ways, "/pictures/" + c.path, CGSize{64, 64}, false, &mask, &information, false));
    EXPECT_EQ(mask, c.result) << c.path;
    EXPECT_EQ(image.get() != nullptr, c.result != 128) << c.path;
    EXPECT_EQ(gTried, c.tried) << c.path;
    EXPECT_EQ(alerts, 0) << c.path;
    // Searches for a part of any line, so other log lines and text around the message do not
    // matter.
    const auto has = [&](const std::string& text) {
      for (const std::string& line : logged)
        if (line.find(text) != std::string::npos) return true;
      return false;
    };
    EXPECT_TRUE(has("Error during browser preview: The ZLIB library reports some error")) << c.path;
    // Expected even where no icon is allowed, because the driver logs the failure before it looks
    // at the icon bit.
    EXPECT_TRUE(has("No thumbnail could be made of \"" + c.path + "\"")) << c.path;
  }
  // Outside the driver the same report is an alert again.
  reportMessageByMode(*gReportingContext, "The ZLIB library reports some error", 3);
  // The last case left the count at 0, so this one alert comes from the call above and shows that
  // the driver's quiet mode ended with its call.
  EXPECT_EQ(alerts, 1);
  ODPreviewLoader::setBrokenPictureIconProvider(nullptr);
  // The installed handlers refer to local variables of this test, so they must go before it
  // returns.
  resetHostServices();
  gReportingContext.reset();
  gSucceeding = 0;
}

// A reader that decodes part of a cut or damaged file: it marks the load and hands back
// what it decoded (a black square for rows that never came).
CGImageRef partReadingLoader(const ODPreviewWayRequest& r) {
  gTried.push_back(kODPreviewWayOwnLoader);
  // Only the mark sets a partial picture apart, since a valid image is returned either way. The
  // driver has to release that image and carry on as if the way had failed.
  if (r.path.find("cut") != std::string::npos) reportIncompleteImageData("cut.png");
  return onePixel();
}

TEST_F(PreviewDriver, APictureDecodedOnlyInPartGetsTheBrokenPictureIcon) {
  std::vector<std::string> logged;
  HostServices host;
  host.log = [&](const std::string& line) { logged.push_back(line); };
  installHostServices(std::move(host));
  gBrokenAskedFor.clear();
  ODPreviewLoader::setBrokenPictureIconProvider(brokenIconForPictures);
  ODPreviewWays ways = fakeWays();
  ways.ownLoader = partReadingLoader;
  gSucceeding = kODPreviewWayIcon;
  // The cut file gets the icon; the whole file after it on the same thread its picture.
  for (const auto& [path, result] : {std::pair{"/pictures/cut.png", 64u}, std::pair{"/pictures/whole.png", 16u}}) {
    // The cut file comes first on purpose: a mark left over from it would make the driver reject
    // the whole file's picture, giving 64 instead of 16.
    gTried.clear();
    std::uint32_t mask = 16 | 64;
    CGPtr<CGImage> image(ODPreviewLoader::newPreviewImageFromPath(ways, path, CGSize{64, 64}, false, &mask, nullptr, false));
    EXPECT_EQ(mask, result) << path;
    EXPECT_NE(image.get(), nullptr) << path;
  }
  // The whole file never gets as far as the icon step, so the provider is asked once.
  EXPECT_EQ(gBrokenAskedFor, (std::vector<std::string>{"/pictures/cut.png"}));
  EXPECT_FALSE(incompleteImageDataReported());
  ODPreviewLoader::setBrokenPictureIconProvider(nullptr);
  resetHostServices();
  gSucceeding = 0;
}

// A folder's entries that are no files of data are shown by their kind with their icon:
// no way that reads a file is tried, and the information names the kind for the cell.
TEST_F(PreviewDriver, EntriesThatAreNoFilesAreShownByTheirKindUnread) {
  // The process id keeps test runs at the same time out of each other's folder.
  const std::string folder = ::testing::TempDir() + "/preview-odd-" + std::to_string(::getpid());
  std::filesystem::create_directories(folder);
  // The .jpg name would let the picture ways try it, so only the entry's kind can keep them away.
  // Opening a pipe that has no writer could block the reader for good.
  ASSERT_EQ(::mkfifo((folder + "/pipe.jpg").c_str(), 0600), 0);
  // gone.jpg is never created, so the link leads nowhere.
  std::filesystem::create_symlink(folder + "/gone.jpg", folder + "/dangling.jpg");
  std::ofstream(folder + "/whole.jpg") << "bytes";
  // Both ways would succeed. An ordinary file gets its picture from the own loader, which comes
  // before the icon.
  gSucceeding = kODPreviewWayIcon | kODPreviewWayOwnLoader;
  const struct {
    const char* name;
    // Null for an ordinary file, whose information must then hold no kind at all.
    const char* kind;
    std::uint32_t result;
  } cases[] = {{"pipe.jpg", "named pipe", kODPreviewWayIcon},
               {"dangling.jpg", "dangling link", kODPreviewWayIcon},
               {"whole.jpg", nullptr, kODPreviewWayOwnLoader}};
  for (const auto& c : cases) {
    gTried.clear();
    std::uint32_t mask = kODPreviewWayOwnLoader | kODPreviewWayIcon;
    ODPreviewInformation information;
    CGPtr<CGImage> image(ODPreviewLoader::newPreviewImageFromPath(fakeWays(), folder + "/" + c.name, CGSize{64, 64},
                                                                  false, &mask, &information, false));
    EXPECT_EQ(mask, c.result) << c.name;
    EXPECT_NE(image.get(), nullptr) << c.name;
    const auto kind = information.find(kODPreviewImagePropertyEntryKind);
    if (c.kind) {
      EXPECT_EQ(gTried, std::vector<std::uint32_t>{kODPreviewWayIcon}) << c.name;
      ASSERT_NE(kind, information.end()) << c.name;
      EXPECT_EQ(*kind->second.asString(), c.kind);
    } else {
      EXPECT_EQ(kind, information.end()) << c.name;
    }
  }
  gSucceeding = 0;
  std::filesystem::remove_all(folder);
}

TEST(PreviewExposureSummary, JoinsTheFourValues) {
  struct Case {
    const char *f, *exposure, *focal35, *focal, *iso;
    bool use35;
    // "1/250 s" and "50 mm" lose their first blank, and the blank after the last part is dropped.
    // With use35 on but no 35-mm value, the plain length is used and keeps its "*". An f-number of
    // " " and an ISO of "0" count as absent.
    const char* summary;
  } cases[] = {
      {"2.8", "1/250 s", "50 mm", "35 mm", "100", true, "f2.8 1/250s 50mm ISO100"},
      {"2.8", "1/250 s", "50 mm", "35 mm", "100", false, "f2.8 1/250s 35mm* ISO100"},
      {"", "", "", "35 mm", "", true, "35mm*"},
      {" ", "", "", "", "0", false, ""},
      {"", "", "", "", "", true, ""},
      {"4", "", "", "", "0", true, "f4"},
      {"", "", "", "", "64", true, "ISO64"},
  };
  // The cases have no names, so a failure prints the five input texts instead.
  for (const Case& c : cases)
    EXPECT_EQ(ODPreviewLoader::exposureSummary(c.f, c.exposure, c.focal35, c.focal, c.iso, c.use35), c.summary)
        << c.f << "|" << c.exposure << "|" << c.focal35 << "|" << c.focal << "|" << c.iso;
}

}  // namespace
}  // namespace od
