#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "Backend/Utils/Files/TestFolder.h"
#include "Backend/Utils/ODQImageIO.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "CollageMaker/Composition/ODCollageSlideImageCache.h"
#include "tests/CoreContextSupport.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

class CollageSlideImageCache : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::startCoreAsInstalled(); }
};

// The content is of no interest: the tests compare image pointers to tell which picture came back.
CGPtr<CGImage> tinyImage() {
  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB());
  CGPtr<CGContext> c(CGBitmapContextCreate(nullptr, 4, 4, 8, 0, rgb.get(), kCGImageAlphaPremultipliedLast));
  return CGPtr<CGImage>(CGBitmapContextCreateImage(c.get()));
}

// Plain fields take the place of the window's state, so a test changes the collage by assigning to
// them. It must be declared before the cache, which refers to it until it is destroyed.
struct Window : ODCollageSlideImageCacheHost {
  std::map<std::string, CGPtr<CGImage>> list;
  CGSize screen{2560, 1440};
  std::vector<std::string> redisplayed;
  ODCollageCanvasBackgroundPtr background;
  ODCollageElementStack stack;
  CGPtr<CGImage> imagesListPreviewImageForPath(const std::string& path) override {
    auto it = list.find(path);
    // The returned CGPtr releases its image, so an extra reference is taken and the one in the
    // list stays valid.
    return it == list.end() ? CGPtr<CGImage>() : CGPtr<CGImage>(CGImageRetain(it->second.get()));
  }
  CGSize screenPixelSize() override { return screen; }
  void redisplayViewsShowingPath(const std::string& path) override { redisplayed.push_back(path); }
  ODCollageCanvasBackgroundPtr activeCanvasBackground() override { return background; }
  ODCollageElementStack elementStack() override { return stack; }
};

// Polls on the calling thread, which therefore also runs the main queue's work. The condition is
// tried once more after the deadline, so a result that arrives during the last pause still counts.
template <class Condition>
bool waitFor(Condition done) {
  // File notices travel through inotify and two queues; a loaded machine may be slow.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < end) {
    // Drained before the main queue, because file notices are passed on from there; the other
    // order would leave them for the next round.
    drainCollagePreviewImageQueue();
    drainMainQueue();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

ODCollageSlidePtr slideOn(const std::string& path) {
  auto slide = ODCollageSlide::collageSlideWithBounds({{0, 0}, {100, 100}});
  slide->setImageRL(ODCollageResourceLocation::locationWithURL(path));
  return slide;
}

TEST_F(CollageSlideImageCache, OnePreviewAndOneLoadPerPathTheListThumbnailFirst) {
  test::TestFolder folder;
  const std::string a = folder.at("a.png"), b = folder.at("b.png");
  ODQWriteImageAsPNG(tinyImage().get(), a);
  ODQWriteImageAsPNG(tinyImage().get(), b);
  Window window;
  // A zero size has to reach the loader unchanged, which the recorded loads confirm further down.
  window.screen = {0, 0};  // no screen
  const CGPtr<CGImage> thumbnail = tinyImage(), preview = tinyImage();
  window.list[a] = CGPtr<CGImage>(CGImageRetain(thumbnail.get()));
  std::vector<std::pair<std::string, CGSize>> loads;
  // Keeps each load back until the test runs it, so the thumbnail stage can be observed without a
  // race.
  std::vector<std::function<void()>> pending;
  auto cache = ODCollageSlideImageCache::make(
      window,
      [&](const std::string& path, CGSize size) {
        loads.push_back({path, size});
        return CGPtr<CGImage>(CGImageRetain(preview.get()));
      },
      [&](std::function<void()> work) { pending.push_back(std::move(work)); });

  bool flipped = false;
  EXPECT_EQ(cache->createCGImageForSlideImageURL(a, &flipped).get(), thumbnail.get());
  EXPECT_TRUE(flipped);
  // A second request for the same path must not queue another load: pending holds two entries
  // afterwards, one for a and one for b.
  EXPECT_EQ(cache->createCGImageForSlideImageURL(a, nullptr).get(), thumbnail.get());
  flipped = false;
  EXPECT_FALSE(cache->createCGImageForSlideImageURL(b, &flipped));  // not in the list: nothing yet
  EXPECT_TRUE(flipped);
  // An empty path makes no entry, so the count stays at 2.
  EXPECT_FALSE(cache->createCGImageForSlideImageURL("", &flipped));
  EXPECT_EQ(cache->count(), 2u);
  ASSERT_EQ(pending.size(), 2u);

  // The loads run here on the test's thread; draining the main queue afterwards delivers their
  // pictures to the cache.
  for (auto& work : pending) work();
  drainMainQueue();
  EXPECT_EQ(cache->createCGImageForSlideImageURL(a, nullptr).get(), preview.get());
  EXPECT_EQ(cache->createCGImageForSlideImageURL(b, nullptr).get(), preview.get());
  ASSERT_EQ(loads.size(), 2u);
  EXPECT_EQ(loads[0].first, a);
  EXPECT_EQ(loads[0].second.width, 0);
  EXPECT_EQ(loads[0].second.height, 0);
  EXPECT_EQ(window.redisplayed, (std::vector<std::string>{a, b}));

  // Files the collage no longer uses leave the cache.
  window.stack = {slideOn(b)};
  cache->cleanupUnusedCollagePreviewImages();
  EXPECT_FALSE(cache->contains(a));
  EXPECT_TRUE(cache->contains(b));
  // With the stack empty, b is named by the background alone, which must be enough to keep it.
  window.stack.clear();
  auto background = std::make_shared<ODCollageCanvasBackgroundImage>();
  background->setImageRL(ODCollageResourceLocation::locationWithURL(b));
  window.background = background;
  cache->cleanupUnusedCollagePreviewImages();
  EXPECT_TRUE(cache->contains(b));
}

TEST_F(CollageSlideImageCache, RenamedFileIsFollowedAndADeletedOneEmptiesItsSlides) {
  test::TestFolder folder;
  const std::string a = folder.at("a.png"), moved = folder.at("renamed.png");
  ODQWriteImageAsPNG(tinyImage().get(), a);
  Window window;
  // Both slides show one file, so the single cache entry has to update both. Just the first has a
  // crop, to check that a rename keeps it.
  auto first = slideOn(a), second = slideOn(a);
  const ODElementLocation crop{{{0.25, 0}, {0.5, 1}}, 0};
  first->setCropLocation(crop);
  auto background = std::make_shared<ODCollageCanvasBackgroundImage>();
  background->setImageRL(ODCollageResourceLocation::locationWithURL(a));
  window.stack = {first, second};
  window.background = background;
  auto cache = ODCollageSlideImageCache::make(window);
  (void)cache->createCGImageForSlideImageURL(a, nullptr);
  // The window's list is empty, so a picture can come only from a finished background load.
  ASSERT_TRUE(waitFor([&] { return bool(cache->createCGImageForSlideImageURL(a, nullptr)); }));
  const CGPtr<CGImage> shown = cache->createCGImageForSlideImageURL(a, nullptr);

  ASSERT_TRUE(test::runCommand("mv " + test::shellQuoted(a) + " " + test::shellQuoted(moved)));
  // The location is tested first because a slide may have none. Slides and background are changed
  // in one main queue step, so the others can be checked directly once the first has moved.
  ASSERT_TRUE(waitFor([&] { return first->imageRL() && first->imageRL()->url() == moved; }));
  EXPECT_EQ(second->imageRL()->url(), moved);
  EXPECT_EQ(background->imageRL()->url(), moved);
  EXPECT_EQ(first->cropLocation(), crop);
  EXPECT_FALSE(cache->contains(a));
  // The same pointer shows that the picture was carried to the new entry and not loaded again.
  EXPECT_EQ(cache->createCGImageForSlideImageURL(moved, nullptr).get(), shown.get());  // the picture stays
  // What the collage saves names the new path.
  const std::vector<std::uint8_t> saved = KeyedArchiver::archivedDataWithRootObject(*first);
  EXPECT_NE(std::string(saved.begin(), saved.end()).find("renamed.png"), std::string::npos);

  ASSERT_TRUE(test::runCommand("rm " + test::shellQuoted(moved)));
  // The background is cleared in the same step, ahead of the slides, so it needs no wait of its
  // own.
  ASSERT_TRUE(waitFor([&] { return !first->imageRL() && !second->imageRL(); }));
  EXPECT_FALSE(background->imageRL());
}

}  // namespace
}  // namespace od
