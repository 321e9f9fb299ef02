#include "Browser/Caches/ODImageDataLoader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/LoadSave/LoadSaveTestSupport.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

// A listener that records what reaches it and can be told to give up.
class ImageDataRecorder : public ODImageDataListener {
 public:
  bool shouldCancelLoadImageAtPath(const std::string&, CGSize) override { return cancel; }
  void imageDataDidLoad(const ODImageDataResult& result) override { results.push_back(result); }
  std::atomic<bool> cancel{false};
  std::vector<ODImageDataResult> results;
};

class ImageDataLoaderTest : public testsupport::LoadSaveFixture {
 protected:
  void TearDown() override {
    ODImageDataLoader::startServices();
    drainMainQueue();
    testsupport::LoadSaveFixture::TearDown();
  }

  // A fake load of the loader bridge: records the path and size, may wait for the test's
  // release, and answers a model of the file's size in `sizes` (none for other paths).
  ODImageDataLoader::DocumentLoad fakeLoad() {
    return [this](const std::string& path, CGSize size, ProgressCallback callback, void* context) {
      {
        std::lock_guard hold(lock);
        loads.emplace_back(path, size);
      }
      if (path == blockedPath) {
        started.set_value();
        release.get_future().wait();
        UInt8 cancelByte = 0;
        callback(1, context, nullptr, &cancelByte);
        cancelAnswered = cancelByte;
      }
      const auto known = sizes.find(path);
      return known == sizes.end() ? nullptr : imageModel(known->second.first, known->second.second);
    };
  }

  std::vector<std::pair<std::string, CGSize>> loadsSoFar() {
    std::lock_guard hold(lock);
    return loads;
  }

  // Drains the main queue until the loader has nothing pending.
  static void settle(ODImageDataLoader& loader) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((loader.pendingCount() > 0) && std::chrono::steady_clock::now() < until) {
      drainMainQueue();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    drainMainQueue();
  }

  std::map<std::string, std::pair<std::size_t, std::size_t>> sizes{{"a.png", {800, 600}}, {"b.png", {40, 30}}};
  std::string blockedPath = "blocked.png";
  std::promise<void> started, release;
  std::atomic<int> cancelAnswered{-1};
  std::mutex lock;
  std::vector<std::pair<std::string, CGSize>> loads;
};

TEST_F(ImageDataLoaderTest, EqualRequestsShareOneLoadAndLoadsRunInTheOrderAsked) {
  auto first = std::make_shared<ImageDataRecorder>(), second = std::make_shared<ImageDataRecorder>();
  ODImageDataLoader loader(fakeLoad());
  loader.requestImageData(blockedPath, {10, 10}, first);  // holds the queue while the rest is asked
  started.get_future().wait();
  loader.requestImageData("a.png", {1024, 1024}, first);
  loader.requestImageData("a.png", {1024, 1024}, second);
  loader.requestImageData("a.png", {400, 400}, first);
  loader.requestImageData("b.png", {400, 400}, second);
  EXPECT_EQ(loader.similarRequests(*loader.requestWithPath("a.png", {400, 400})).size(), 2u);
  release.set_value();
  settle(loader);

  const auto made = loadsSoFar();
  ASSERT_EQ(made.size(), 4u);
  EXPECT_EQ(made[1].first, "a.png");
  EXPECT_EQ(made[1].second.width, 1024);
  EXPECT_EQ(made[2].second.width, 400);
  EXPECT_EQ(made[3].first, "b.png");
  // Both listeners of the shared load received the same result.
  ASSERT_EQ(first->results.size(), 3u);
  ASSERT_EQ(second->results.size(), 2u);
  EXPECT_EQ(first->results[1].request, second->results[0].request);
  EXPECT_EQ(first->results[1].wrapper, second->results[0].wrapper);
  // The blocked file gave no data: a result without data or wrapper.
  EXPECT_FALSE(first->results[0].data);
  EXPECT_FALSE(first->results[0].wrapper);
}

TEST_F(ImageDataLoaderTest, PicturesAreFittedIntoTheSizeButNeverEnlarged) {
  struct Case {
    CGSize asked;
    std::size_t width, height;
  } cases[] = {{{1024, 1024}, 800, 600}, {{400, 400}, 400, 300}, {{800, 600}, 800, 600}};
  auto listener = std::make_shared<ImageDataRecorder>();
  ODImageDataLoader loader(fakeLoad());
  for (const Case& c : cases) loader.requestImageData("a.png", c.asked, listener);
  settle(loader);
  ASSERT_EQ(listener->results.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& w = listener->results[i].wrapper;
    ASSERT_TRUE(w && w->CGImage()) << i;
    EXPECT_EQ(CGImageGetWidth(w->CGImage()), cases[i].width) << i;
    EXPECT_EQ(CGImageGetHeight(w->CGImage()), cases[i].height) << i;
    EXPECT_FALSE(w->isMovie());
    EXPECT_EQ(w->path, "a.png");
  }
}

TEST_F(ImageDataLoaderTest, AbandonedRequestsAreNeitherLoadedNorDelivered) {
  auto holder = std::make_shared<ImageDataRecorder>(), leaving = std::make_shared<ImageDataRecorder>();
  auto giving = std::make_shared<ImageDataRecorder>(), late = std::make_shared<ImageDataRecorder>();
  ODImageDataLoader loader(fakeLoad());
  loader.requestImageData(blockedPath, {10, 10}, holder);
  started.get_future().wait();
  loader.requestImageData("a.png", {100, 100}, leaving);
  loader.requestImageData("b.png", {100, 100}, giving);
  loader.requestImageData("a.png", {200, 200}, late);
  EXPECT_EQ(loader.queuedCount(), 3u);

  // A listener that goes away, and one that gives up, take their loads out of the queue at
  // once, while the running load still holds the thread.
  leaving.reset();
  giving->cancel = true;
  loader.removeListener(leaving.get());
  EXPECT_EQ(loader.queuedCount(), 1u);
  EXPECT_FALSE(loader.requestWithPath("a.png", {100, 100}));
  EXPECT_FALSE(loader.requestWithPath("b.png", {100, 100}));

  // A listener that gives up while its file loads gets nothing.
  holder->cancel = true;
  release.set_value();
  settle(loader);
  const auto made = loadsSoFar();
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[1].first, "a.png");
  EXPECT_EQ(made[1].second.width, 200);
  EXPECT_TRUE(holder->results.empty());
  EXPECT_TRUE(giving->results.empty());
  EXPECT_EQ(late->results.size(), 1u);
  EXPECT_EQ(loader.pendingCount(), 0u);
}

TEST_F(ImageDataLoaderTest, StoppingWaitsForTheRunningLoadInterruptsItAndRefusesNewRequests) {
  auto listener = std::make_shared<ImageDataRecorder>();
  ODImageDataLoader loader(fakeLoad());
  loader.requestImageData(blockedPath, {10, 10}, listener);
  loader.requestImageData("a.png", {10, 10}, listener);
  started.get_future().wait();

  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    ODImageDataLoader::stopServices();
    stopped = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(stopped) << "returned before the running load finished";
  release.set_value();
  stopper.join();
  EXPECT_TRUE(stopped);
  EXPECT_EQ(cancelAnswered, 1) << "the running load was not told to stop";
  EXPECT_FALSE(ODImageDataLoader::servicesAreWorking());

  drainMainQueue();  // the interrupted load's result, which nobody gets
  loader.requestImageData("b.png", {10, 10}, listener);
  EXPECT_EQ(loader.pendingCount(), 0u);
  EXPECT_TRUE(listener->results.empty());
  EXPECT_EQ(loadsSoFar().size(), 1u);  // the queued file was dropped, never loaded

  ODImageDataLoader::startServices();
  loader.requestImageData("b.png", {10, 10}, listener);
  settle(loader);
  EXPECT_EQ(listener->results.size(), 1u);
}

TEST_F(ImageDataLoaderTest, AnEmptyPathAsksForNothing) {
  auto listener = std::make_shared<ImageDataRecorder>();
  ODImageDataLoader loader(fakeLoad());
  loader.requestImageData("", {10, 10}, listener);
  EXPECT_EQ(loader.pendingCount(), 0u);
  EXPECT_FALSE(loader.requestWithPath("", {10, 10}));
}

// A 2:1 JPEG asked for in a square box is decoded by its DCT scaling at the size its
// picture is fitted to (half its own here; the box alone would have kept it whole), and
// its ExifTool listing, made beside the decode, comes with it.
TEST_F(ImageDataLoaderTest, AJPEGIsDecodedNearTheSizeItsPictureIsFittedTo) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "exiftool");
  test::ScratchFolder work;
  const std::string path = work.file("wide.jpg");
  ASSERT_TRUE(test::runCommand("convert -size 1600x800 gradient:red-blue " + test::shellQuoted(path)));
  auto listener = std::make_shared<ImageDataRecorder>();
  ODImageDataLoader loader;
  loader.requestImageData(path, CGSize{512, 512}, listener);
  settle(loader);
  ASSERT_EQ(listener->results.size(), 1u);
  const ODImageDataResult& r = listener->results[0];
  ASSERT_TRUE(r.data && r.wrapper && r.wrapper->CGImage());
  EXPECT_EQ(r.data->imageWidth(), 800);
  EXPECT_EQ(CGImageGetWidth(r.wrapper->CGImage()), 512u);
  EXPECT_EQ(CGImageGetHeight(r.wrapper->CGImage()), 256u);
  ASSERT_TRUE(r.wrapper->toolExifInfo);
  EXPECT_GT(r.wrapper->toolExifInfo->count(), 0u);
}

TEST_F(ImageDataLoaderTest, HistogramsAreMadeOnceFromThePictureAndAbsentWithoutOne) {
  auto data = imageModel(40, 30);
  CGPtr<struct CGImage> picture(data->copyCGImageWithAlpha(false, false));
  const auto wrapper = ODImageExtendedWrapper::wrapperForData(data.get(), picture.get(), "x.png");
  ASSERT_TRUE(wrapper);
  const auto red = wrapper->histogramRed();
  ASSERT_TRUE(red);
  ASSERT_EQ(red->size(), 256u);
  std::uint64_t total = 0;
  for (std::uint32_t n : *red) total += n;
  EXPECT_EQ(total, 40u * 30u);
  EXPECT_EQ(wrapper->histogramRed(), red);  // stored, not made again
  EXPECT_TRUE(wrapper->histogramBlue());

  const auto movieLike = ODImageExtendedWrapper::wrapperForData(data.get(), nullptr, "x.mov");
  EXPECT_TRUE(movieLike->isMovie());
  EXPECT_FALSE(movieLike->histogramGreen());
  EXPECT_FALSE(ODImageExtendedWrapper::wrapperForData(nullptr, picture.get(), "x.png"));
}

TEST_F(ImageDataLoaderTest, WrappersGivenUpAreNeverHandedOver) {
  bool handed = false;
  std::vector<ODWrapperPtr> made;
  makeImageExtendedWrappers({"missing.png", ""}, [&](std::vector<ODWrapperPtr> w) {
    handed = true;
    made = std::move(w);
  });
  settle(ODImageDataLoader::defaultLoader());
  ASSERT_TRUE(handed);
  ASSERT_EQ(made.size(), 2u);
  EXPECT_TRUE(made[0]->loadFailed && made[1]->loadFailed);

  // Given up before its turn: never loaded, never handed over (and the collector, which
  // keeps itself alive while loads are pending, is let go).
  handed = false;
  std::atomic<bool> stillWanted{false};
  makeImageExtendedWrappers({"missing.png"}, [&](std::vector<ODWrapperPtr>) { handed = true; },
                            [&] { return stillWanted.load(); });
  settle(ODImageDataLoader::defaultLoader());
  EXPECT_FALSE(handed);
}

}  // namespace
}  // namespace od
