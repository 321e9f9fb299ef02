/*
 * Exercises the slide show's background loading: which slides are asked for, which stay cached,
 * and what happens to files that cannot be read. Most tests write small pictures into a scratch
 * folder, start a show on it and pump the queued work until the expected state appears or a time
 * limit runs out. Results are read from two sides: the host object records what was presented and
 * alerted, while the controller tells its file list, requested loads and cache. Loads end
 * asynchronously, so a check on presented or cached slides has to come after such a wait.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/LoadSave/ODLoaderBridge.h"
#include "Browser/Caches/ODBackgroundQueue.h"
#include "Browser/FileSystemModel/FileOperationTestSupport.h"
#include "Platform/Foundation/UserDefaults.h"
#include "SlideShow/ODSlideShowController.h"
#include "SlideShow/SlideShowTestSupport.h"
#include "tests/ToolSupport.h"
#include "tests/UndoTestSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

using Names = std::vector<std::string>;

/// A PNG whose header claims a picture of side × side pixels and holds no pixel data.
std::vector<std::uint8_t> pngClaimingSide(std::uint32_t side) {
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // Big-endian, as PNG demands: 100000 is 0x000186A0 and goes out as 00 01 86 A0.
  const auto be32 = [&](std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(std::uint8_t(v >> s));
  };
  // The length counts the data alone, while the CRC covers type and data; that is why the start is
  // taken after the length has been written.
  const auto chunk = [&](const char* type, const std::vector<std::uint8_t>& data) {
    be32(std::uint32_t(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    be32(std::uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
  };
  std::vector<std::uint8_t> header;
  for (int s = 24; s >= 0; s -= 8) header.push_back(std::uint8_t(side >> s));
  for (int s = 24; s >= 0; s -= 8) header.push_back(std::uint8_t(side >> s));
  // Eight bits a channel, colour type 6 (RGBA), then compression, filter and interlace methods 0.
  // With the two sides this makes the 13 bytes an IHDR must have.
  header.insert(header.end(), {8, 6, 0, 0, 0});
  chunk("IHDR", header);
  chunk("IEND", {});
  return out;
}

// The order of the members matters: the show keeps a pointer to the host, so the host is declared
// first and destroyed after it.
class SlideLoading : public testsupport::CoreFixture {
 protected:
  test::OwnUserFolders folders;
  test::ScratchFolder dir;
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  test::RecordingSlideHost host;
  ODSlideShowController::Ptr show = ODSlideShowController::initPrivate(&host);

  void SetUp() override {
    testsupport::CoreFixture::SetUp();
    defaults.setBool(true, "ODSlideShowEnhanceWithVelcronDontShow");
    // A small screen at scale 1 keeps the rendered slides tiny and gives the 64 pixel width that
    // the first test expects.
    show->screen = ODSlideScreen{"T-1", "1", 0, 0, 64, 48, 1};
  }
  void TearDown() override {
    show->stopSlideShow(true);
    // The defaults object is shared by the whole process, so a key left behind would change the
    // tests that follow.
    for (const char* key : {"ODSlideShowEnhanceWithVelcronDontShow", "ODSlideShowRepeats",
                            "ODSlideShowOpenImagesWithReducedResolution"})
      defaults.removeObjectForKey(key);
    // A slide still loading on a background thread reads the core's defaults.
    waitForBackgroundWork();
    testsupport::CoreFixture::TearDown();
  }
  Names writeSlides(int count) {
    Names names;
    for (int i = 1; i <= count; ++i) {
      char name[32];
      // The padding to two digits makes name order equal number order: img02 comes before img10.
      std::snprintf(name, sizeof name, "img%02d.jpg", i);
      test::writeSlideJPEG(dir.file(name), 16, 12);
      names.push_back(dir.file(name));
    }
    return names;
  }
  /// The list positions of the loads asked for.
  std::vector<std::size_t> requestedIndexes() const {
    std::vector<std::size_t> out;
    for (const std::string& p : show->requestedLoads()) {
      // Files that fail to load leave the list, so a requested path may no longer be found; it
      // then gives kODSlideNotFound instead of a position.
      const auto at = std::find(show->files.begin(), show->files.end(), p);
      out.push_back(at == show->files.end() ? kODSlideNotFound : std::size_t(at - show->files.begin()));
    }
    return out;
  }
  // A set, because the order of the cache entries does not matter here. A cached path that is not
  // in the list would show up as the list's size.
  std::set<std::size_t> cachedIndexes() const {
    std::set<std::size_t> out;
    for (const ODSlideCacheEntry& e : show->slidesCachedInfo())
      out.insert(std::size_t(std::find(show->files.begin(), show->files.end(), e.path) - show->files.begin()));
    return out;
  }
  bool waitForLoads(std::size_t cached) {
    return test::drainSlidesUntil([&] { return show->slidesCachedInfo().size() >= cached; }, std::chrono::seconds(20));
  }
  // The extra 1 skips the slash after the folder, so the path must lie inside the scratch folder.
  std::string nameOf(const std::string& path) const { return path.substr(dir.path().size() + 1); }
};

TEST_F(SlideLoading, FiveSlidesAroundTheCurrentOneAreLoadedAndFarOnesEvicted) {
  writeSlides(10);
  show->startSlideShowForPaths({dir.path()}, false, std::nullopt, false, 0, false, false);
  // The current slide is asked for first, then its neighbours (not past the end: no repeat).
  EXPECT_EQ(requestedIndexes(), (std::vector<std::size_t>{0, 8, 9, 1, 2}));
  // Five entries are the current slide and two on either side; from position 0 of ten, the two
  // behind it are 8 and 9.
  ASSERT_TRUE(waitForLoads(5));
  ASSERT_EQ(host.presented.size(), 1u);
  EXPECT_EQ(nameOf(host.presented[0].second), "img01.jpg");
  EXPECT_EQ(host.slides[0].destinationSlide.width, 64);
  EXPECT_EQ(CGImageGetWidth(host.slides[0].destinationSlide.image.get()), 64u);
  // The cached slide carries two pictures: the one composed at screen size, 64 wide, and the
  // source at its own 16.
  EXPECT_EQ(CGImageGetWidth(host.slides[0].slideImage.get()), 16u);
  show->cleanUnusedCache();
  // Slides 8 and 9 were loaded too, but without repeat they are not neighbours of slide 0, so the
  // cleaning drops them.
  EXPECT_EQ(cachedIndexes(), (std::set<std::size_t>{0, 1, 2}));

  // A repeating show at its last slide keeps the neighbours across the end.
  defaults.setBool(true, "ODSlideShowRepeats");
  show->startSlideShowForPaths({dir.path()}, false, std::nullopt, false, 9, false, false);
  // The record of requests runs on across shows: five from the first start and five from this one.
  // The second five are cut out below.
  EXPECT_EQ(requestedIndexes().size(), 10u);
  ASSERT_TRUE(waitForLoads(5));
  show->cleanUnusedCache();
  EXPECT_EQ(cachedIndexes(), (std::set<std::size_t>{7, 8, 9, 0, 1}));
  const std::vector<std::size_t> all = requestedIndexes();
  const std::vector<std::size_t> second(all.begin() + 5, all.end());
  EXPECT_EQ(second, (std::vector<std::size_t>{9, 7, 8, 0, 1}));

  // Moving on loads only what is new: the slide two ahead.
  const std::size_t before = show->requestedLoads().size();
  // From position 9 the show wraps to 0, whose neighbourhood is 8, 9, 0, 1, 2. Four of these are
  // cached already, which leaves 2 as the single new request.
  show->showNextSlide();
  // The third presentation: one from each of the two starts and one from this step.
  ASSERT_TRUE(test::drainSlidesUntil([&] { return host.presented.size() == 3; }, std::chrono::seconds(20)));
  EXPECT_EQ(show->requestedLoads().size(), before + 1);
  EXPECT_EQ(nameOf(host.presented.back().second), "img01.jpg");
}

// With two files, positions two away in either direction fall on the same files again; each must
// still be requested just once.
TEST_F(SlideLoading, ShortListsDoNotWrap) {
  writeSlides(2);
  show->startSlideShowForPaths({dir.path()}, false, std::nullopt, false, 0, false, false);
  ASSERT_TRUE(waitForLoads(2));
  EXPECT_EQ(requestedIndexes(), (std::vector<std::size_t>{0, 1}));
}

TEST_F(SlideLoading, BrokenFilesLeaveTheListAndTheShowGoesOn) {
  const Names good = writeSlides(3);
  test::writeText(dir.file("img00.jpg"), "x");  // the first slide, unreadable
  // One byte is half of the FF D8 marker that opens a JPEG.
  test::writeFileBytes(dir.file("img015.jpg"), {0xFF});
  // The header is well formed and its checksums are right, but it claims 10,000,000,000 pixels,
  // about 40 GB at four bytes each.
  test::writeFileBytes(dir.file("img02b.png"), pngClaimingSide(100000));
  // The link points back at its own folder, so a walk that followed it would meet the same
  // pictures again.
  std::filesystem::create_directory_symlink(dir.path(), dir.file("loop"));
  show->startSlideShowForPaths({dir.path()}, false, std::nullopt, false, 0, false, false);
  ASSERT_TRUE(test::drainSlidesUntil([&] { return !host.presented.empty(); }, std::chrono::seconds(20)));
  // The show was started at position 0, which held the unreadable img00.jpg; the first readable
  // picture takes its place.
  EXPECT_EQ(nameOf(host.presented[0].second), "img01.jpg");
  EXPECT_TRUE(show->isSlideShowRunning());
  // Every broken file is gone once its load has ended; the pictures stay.
  for (std::size_t shown = 2; shown <= 3; ++shown) {
    show->showNextSlide();
    ASSERT_TRUE(test::drainSlidesUntil([&] { return host.presented.size() == shown; }, std::chrono::seconds(20)));
  }
  for (const std::string& p : show->files) EXPECT_NE(p.find("img0"), std::string::npos) << p;
  EXPECT_EQ(std::count_if(show->files.begin(), show->files.end(),
                          [](const std::string& p) { return p.ends_with("img00.jpg") || p.ends_with("img015.jpg") ||
                                                            p.ends_with("img02b.png"); }),
            0);
  // The alert is for a show with nothing to present, so single failures must not raise it.
  EXPECT_EQ(host.alerts, 0);
}

TEST_F(SlideLoading, NothingLoadableEndsTheShowWithTheAlert) {
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) test::writeText(dir.file(name), "x");
  show->startSlideShowForPaths({dir.path()}, false, std::nullopt, false, 0, false, false);
  // The test never calls stop here: the show has to end by itself once the last of the four loads
  // has failed.
  ASSERT_TRUE(test::drainSlidesUntil([&] { return !show->isSlideShowRunning(); }, std::chrono::seconds(20)));
  // One alert for the whole show, not one for each broken file.
  EXPECT_EQ(host.alerts, 1);
  EXPECT_TRUE(host.presented.empty());
}

TEST_F(SlideLoading, LinkIsLoadedFromItsTargetAndFiledUnderItsOwnPath) {
  std::filesystem::create_directory(dir.file("pictures"));
  test::writeSlideJPEG(dir.file("pictures/target.jpg"), 20, 10);
  std::filesystem::create_symlink(dir.file("pictures/target.jpg"), dir.file("link.jpg"));
  show->startSlideShowForPaths({dir.file("link.jpg")}, false, std::nullopt, false, 0, false, true);
  ASSERT_TRUE(test::drainSlidesUntil([&] { return !host.presented.empty(); }, std::chrono::seconds(20)));
  // The path is the link's, while the width of 20 below can come only from the target's pixels.
  EXPECT_EQ(host.presented[0].second, dir.file("link.jpg"));
  EXPECT_EQ(CGImageGetWidth(host.slides[0].slideImage.get()), 20u);
}

TEST_F(SlideLoading, PreviewsAreAskedAtTheScreensBackingPixels) {
  // At scale 2 the preview doubles to 2880 × 1800 pixels, while the slide size stays at 1440 in
  // screen units.
  show->screen = ODSlideScreen{"HDMI-1", "B200", 0, 0, 1440, 900, 2};
  EXPECT_EQ(show->previewSize().width, 2880);
  EXPECT_EQ(show->previewSize().height, 1800);
  EXPECT_EQ(show->slideSize().width, 1440);
  EXPECT_EQ(show->backingScaleFactor(), 2);
  defaults.setBool(false, "ODSlideShowOpenImagesWithReducedResolution");
  // With reduced resolution off, the screen no longer limits the request. The same controller
  // gives the new answer, so the setting is read at each call.
  EXPECT_EQ(show->previewSize().width, 10000);
  EXPECT_EQ(show->previewSize().height, 10000);
}

TEST_F(SlideLoading, EnhancementStretchesADullPicture) {
  // A dull, low-contrast picture: the automatic enhancement stretches it.
  test::writeSlideJPEG(dir.file("dull.jpg"), 32, 24, 0.45, 0.42, 0.40);
  const auto data = ODLoaderBridge::documentPreviewDataForURL(dir.file("dull.jpg"), nullptr, CGSizeMake(64, 48),
                                                              nullptr, nullptr, nullptr);
  ASSERT_TRUE(data);
  ASSERT_EQ(data->bitsPerPixel(), 32);
  // Draws the data into a bitmap of known layout and copies the bytes out, since the context and
  // its memory are gone when the lambda returns.
  const auto pixelsOfData = [&] {
    CGPtr<CGImage> image(data->newReadyToDrawImage());
    CGPtr<CGContext> c(ODQCreateRGBBitmapContext(32, 24, 8, kCGImageAlphaPremultipliedLast));
    CGContextDrawImage(c.get(), CGRectMake(0, 0, 32, 24), image.get());
    const auto* p = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c.get()));
    return std::vector<std::uint8_t>(p, p + CGBitmapContextGetBytesPerRow(c.get()) * 24);
  };
  // Must be taken before the call below, which changes the data in place and returns nothing to
  // compare with.
  const std::vector<std::uint8_t> before = pixelsOfData();
  ODSlideShowController::optimizeImageDataWithVelcron(data);
  EXPECT_NE(pixelsOfData(), before);
  ODSlideShowController::optimizeImageDataWithVelcron(nullptr);  // nothing to do, no fault
}

TEST_F(SlideLoading, StopDropsTheResultsOfRunningLoads) {
  writeSlides(5);
  show->startSlideShowForPaths({dir.path()}, false, std::nullopt, false, 0, false, false);
  // Stopped before the test has pumped any queued work, so no result has been taken over yet.
  show->stopSlideShow(true);
  // The condition is never true, so this uses up the full 500 ms and gives late results every
  // chance to arrive; the checks below then show that they were dropped.
  test::drainSlidesUntil([] { return false; }, std::chrono::milliseconds(500));
  EXPECT_TRUE(show->slidesCachedInfo().empty());
  EXPECT_TRUE(host.presented.empty());
  EXPECT_EQ(show->files.size(), 5u);  // the lists stay for continuing
}

}  // namespace
}  // namespace od
