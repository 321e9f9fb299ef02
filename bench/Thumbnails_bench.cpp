// The browser's thumbnails of 1,000 camera-size JPEGs (4,000 x 3,000, 4:2:0, quality
// 90, an EXIF thumbnail of 160 x 120) beside vipsthumbnail over the same files on all
// cores. The files are hard links over 50 pictures made when the benchmark starts, so
// that the page cache holds them. Each run starts from an empty thumbnail database:
//   OurWorkers   the item workers, mask 0xFBFE at 256 x 256, every preview stored;
//   VipsThumbnail `vipsthumbnail --size 256` through xargs -P <processors>;
//   EXIFRoute    the workers with mask 611 and the EXIF preview on;
//   WarmReopen   the memory caches cleared, the database filled: all 1,000 again;
//   PeakMemory   the peak resident size of a run in a child process, 600 and 1,000 files.
// And the road a user takes: the icon view (1,920 x 1,080, zoom 2: 256-pixel thumbnails)
// opening the 1,000-file folder, timed from setCurrentPath until every visible cell has
// its thumbnail and is painted, beside vipsthumbnail over the same visible files:
//   FirstScreen      the database emptied first (the cold opening);
//   FirstScreenVips  `vipsthumbnail --size 256` over the files FirstScreen showed, through
//                    xargs -P <processors>; FirstScreen's time over its own is "ratio";
//   FirstScreenWarm  the database filled by FirstScreen, the memory caches cleared.
// Needs exiftool (the EXIF thumbnails) and vipsthumbnail.
#include <QApplication>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Bridge/Runtime/ODMainQueue.h"
#include "Browser/Caches/ODDatabaseManager.h"
#include "Browser/Caches/ODSharedCache.h"
#include "Browser/FileSystemModel/BaseModel/ODFolderItem.h"
#include "Browser/Views/ODBrowserDisplayModeProvider.h"
#include "Browser/Views/ODIconView.h"
#include "Browser/Wrappers/ODPreviewImage.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ImageIO/ImageIO.h"
#include "bench/BrowserFolder.h"

namespace {

namespace fs = std::filesystem;
using od::CGPtr;

constexpr int kPictures = 50;

// A smooth picture with a little noise, so that it compresses like a photograph.
od::CGImageRef cameraPicture(std::uint32_t seed) {
  const std::size_t w = 4000, h = 3000;
  auto* bytes = static_cast<std::uint8_t*>(std::malloc(w * h * 3));
  std::uint32_t noise = seed * 2654435761u + 1;
  for (std::size_t y = 0; y < h; ++y) {
    std::uint8_t* row = bytes + y * w * 3;
    for (std::size_t x = 0; x < w; ++x) {
      noise = noise * 1664525u + 1013904223u;
      const int n = int(noise >> 28) - 8;
      row[x * 3] = std::uint8_t(std::clamp(int((x * 255) / w) + n, 0, 255));
      row[x * 3 + 1] = std::uint8_t(std::clamp(int((y * 255) / h) + n, 0, 255));
      row[x * 3 + 2] = std::uint8_t(std::clamp(int((seed * 5 + (x + y) / 40) % 256) + n, 0, 255));
    }
  }
  CGPtr<od::CGDataProvider> provider(od::CGDataProviderCreateWithData(
      nullptr, bytes, w * h * 3, [](void*, const void* d, std::size_t) { std::free(const_cast<void*>(d)); }));
  CGPtr<od::CGColorSpace> space(od::CGColorSpaceCreateDeviceRGB());
  return od::CGImageCreate(w, h, 8, 24, w * 3, space.get(), od::kCGImageAlphaNone, provider.get(), nullptr, false,
                           od::kCGRenderingIntentDefault);
}

struct Photos {
  std::string root, skipReason;
  Photos() {
    if (std::system("command -v exiftool >/dev/null && command -v vipsthumbnail >/dev/null") != 0) {
      skipReason = "needs exiftool and vipsthumbnail";
      return;
    }
    std::string pattern = (fs::temp_directory_path() / "od-bench-thumbnails-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      skipReason = "cannot make a folder";
      return;
    }
    root = pattern;
    fs::create_directories(root + "/pictures");
    for (int i = 0; i < kPictures; ++i) {
      CGPtr<od::CGImage> picture(cameraPicture(std::uint32_t(i)));
      od::CGImageDestinationRef d =
          od::CGImageDestinationCreateWithURL(root + "/pictures/p" + std::to_string(i) + ".jpg", od::kUTTypeJPEG, 1);
      od::CGImageDestinationProperties quality;
      quality.lossyCompressionQuality = 0.9;
      od::CGImageDestinationAddImage(d, picture.get(), &quality);
      od::CGImageDestinationFinalize(d);
      od::CGImageDestinationRelease(d);
    }
    const std::string thumb = root + "/thumb.jpg";
    {
      // A grey 160 x 120 thumbnail.
      std::vector<std::uint8_t> pixels(160 * 120 * 3, 128);
      CGPtr<od::CGDataProvider> p(od::CGDataProviderCreateWithData(nullptr, pixels.data(), pixels.size(), nullptr));
      CGPtr<od::CGColorSpace> space(od::CGColorSpaceCreateDeviceRGB());
      CGPtr<od::CGImage> t(od::CGImageCreate(160, 120, 8, 24, 480, space.get(), od::kCGImageAlphaNone, p.get(),
                                             nullptr, false, od::kCGRenderingIntentDefault));
      od::CGImageDestinationRef d = od::CGImageDestinationCreateWithURL(thumb, od::kUTTypeJPEG, 1);
      od::CGImageDestinationAddImage(d, t.get(), nullptr);
      od::CGImageDestinationFinalize(d);
      od::CGImageDestinationRelease(d);
    }
    const std::string exif = "exiftool -q -overwrite_original -Make=Bench '-ThumbnailImage<=" + thumb + "' " + root +
                             "/pictures/*.jpg";
    if (std::system(exif.c_str()) != 0) skipReason = "exiftool failed";
    for (int count : {600, 1000}) {
      const std::string folder = folderOf(count);
      fs::create_directories(folder);
      for (int i = 0; i < count; ++i)
        fs::create_hard_link(root + "/pictures/p" + std::to_string(i % kPictures) + ".jpg",
                             folder + "/photo" + std::to_string(i) + ".jpg");
    }
  }
  ~Photos() {
    std::error_code ec;
    if (!root.empty()) fs::remove_all(root, ec);
  }
  std::string folderOf(int count) const { return root + "/photos" + std::to_string(count); }
};

Photos& photos() {
  static Photos p;
  return p;
}

// The database in the folder (the shared manager, made once, stays there: the runs empty
// it through the manager, never by removing its files).
void useDatabaseAt(const std::string& folder) {
  static std::string current;
  current = folder;
  fs::create_directories(folder);
  od::ODDatabaseManager::setCustomLocationProvider([] { return std::optional<std::string>(current); });
  auto& defaults = od::UserDefaults::standardUserDefaults();
  defaults.setBool(true, "ODBrowserUsesCustomCacheLocation");
  defaults.setBool(true, "ODBrowserCacheOnDisk");
  defaults.setInteger(2000, "ODBrowserCacheDiskSize");
  defaults.setDouble(0.5, "ODBrowserThumbnailsCacheSize");
}

// Asks for every file's preview and waits until the workers are done; the files.
std::size_t runWorkers(const std::string& folder, std::uint32_t mask) {
  auto root = std::dynamic_pointer_cast<od::ODFolderItem>(od::ODItem::itemWithPath(folder, nullptr));
  root->reloadContents();
  const auto files = root->files();
  od::ODItem::startThreads();
  for (const auto& item : *files) item->requestImageOfSize({256, 256}, false, mask, "Bench View");
  for (;;) {
    {
      std::lock_guard held(od::ODItem::globalQueue());
      if (od::ODItem::globalQueue().count() == 0) break;
    }
    od::drainMainQueue();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  od::ODItem::stopThreads();
  od::drainMainQueue();
  return files->size();
}

void ourWorkers(benchmark::State& state, std::uint32_t mask, bool exifPreview) {
  Photos& p = photos();
  if (!p.skipReason.empty()) {
    state.SkipWithError(p.skipReason.c_str());
    return;
  }
  od::UserDefaults::standardUserDefaults().setBool(exifPreview, "ODBrowserUseEXIFPreview");
  // One database for the process: the shared manager is made once; it is emptied first.
  useDatabaseAt(p.root + "/cache");
  for (auto _ : state) {
    state.PauseTiming();
    od::ODSharedCache::cacheGroup("ODImagePreviewCacheGroup")->removeAllObjects();
    od::ODDatabaseManager::sharedManager()->clearAll();
    od::ODDatabaseManager::sharedManager()->saveChanges();
    od::ODDatabaseManager::sharedManager()->getDatabaseSize();
    state.ResumeTiming();
    state.counters["files"] = double(runWorkers(p.folderOf(1000), mask));
    od::ODDatabaseManager::sharedManager()->saveChanges();
    od::ODDatabaseManager::sharedManager()->getDatabaseSize();
  }
}

void BM_OurWorkers(benchmark::State& state) { ourWorkers(state, 0xFBFE, false); }
void BM_EXIFRoute(benchmark::State& state) { ourWorkers(state, 611, true); }

void BM_VipsThumbnail(benchmark::State& state) {
  Photos& p = photos();
  if (!p.skipReason.empty()) {
    state.SkipWithError(p.skipReason.c_str());
    return;
  }
  const std::string out = p.root + "/vips";
  for (auto _ : state) {
    state.PauseTiming();
    std::error_code ec;
    fs::remove_all(out, ec);
    fs::create_directories(out);
    state.ResumeTiming();
    const std::string command = "ls " + p.folderOf(1000) + "/*.jpg | xargs -P $(nproc) -n 25 vipsthumbnail --size 256 -o " +
                                out + "/%s.jpg";
    if (std::system(command.c_str()) != 0) state.SkipWithError("vipsthumbnail failed");
  }
}

// The database filled by the runs before; the memory caches cleared.
void BM_WarmReopen(benchmark::State& state) {
  Photos& p = photos();
  if (!p.skipReason.empty()) {
    state.SkipWithError(p.skipReason.c_str());
    return;
  }
  od::UserDefaults::standardUserDefaults().setBool(false, "ODBrowserUseEXIFPreview");
  useDatabaseAt(p.root + "/cache");
  od::ODDatabaseManager::sharedManager()->clearAll();
  od::ODDatabaseManager::sharedManager()->saveChanges();
  runWorkers(p.folderOf(1000), 0xFBFE);
  od::ODDatabaseManager::sharedManager()->saveChanges();
  for (auto _ : state) {
    state.PauseTiming();
    od::ODSharedCache::cacheGroup("ODImagePreviewCacheGroup")->removeAllObjects();
    state.ResumeTiming();
    state.counters["files"] = double(runWorkers(p.folderOf(1000), 0xFBFE));
  }
}

// A run of the workers in a child process: its peak resident size in MB.
void BM_PeakMemory(benchmark::State& state) {
  Photos& p = photos();
  if (!p.skipReason.empty()) {
    state.SkipWithError(p.skipReason.c_str());
    return;
  }
  const int count = int(state.range(0));
  for (auto _ : state) {
    const pid_t child = fork();
    if (child == 0) {
      useDatabaseAt(p.root + "/cache-child");
      od::ODPreviewCache::setMaxCachedImages(100);  // starts the cleaning thread
      runWorkers(p.folderOf(count), 0xFBFE);
      std::_Exit(0);
    }
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024.0;
  }
}

// ---- The first screen of the icon view -------------------------------------------------

// The interface for the view benchmarks, made once when the first of them runs (the
// memory children are forked before it).
void startViews() {
  static bool started = false;
  if (started) return;
  started = true;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "od_bench_Thumbnails";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
  od::bench::startBrowserBenchCore();
  od::UserDefaults::standardUserDefaults().setBool(false, "ODBrowserAutomaticVolumesDiscovery");
}

bool hasPreview(const od::ODItem::Ptr& item) {
  const auto group = item->cacheGroup();
  const auto record = group ? std::dynamic_pointer_cast<od::ODPreviewImage>(group->objectForKey(item->path())) : nullptr;
  return record && record->image();
}

std::vector<std::string>& firstScreenFiles() {
  static std::vector<std::string> files;
  return files;
}

// Opens the folder in a 1,920 x 1,080 icon view at zoom 2: the seconds until every
// visible cell has its thumbnail and is painted (negative after a minute); the visible
// files in *files.
double openFirstScreen(const std::string& folder, std::vector<std::string>* files) {
  using Clock = std::chrono::steady_clock;
  od::ODSharedCache::cacheGroup("ODImagePreviewCacheGroup")->removeAllObjects();
  od::bench::pumpEvents();
  od::ODItem::startThreads();
  double seconds = -1;
  {
    od::ODIconView view("ODIconView", &od::ODBrowserDisplayModeProvider::fileBrowserColor);
    view.setZoom(2);
    od::bench::fit(view);
    view.setViewVisible(true);
    const auto t0 = Clock::now();
    auto source = od::ODItemDataSource::make();
    view.setDataSource(source);
    source->setCurrentPath(folder);
    view.reloadData();
    view.viewport()->repaint();
    std::vector<od::ODItem::Ptr> visible;
    for (std::int64_t i = 0; i < view.numberOfItems(); ++i) {
      if (!view.rectForItemWithIndex(i).intersects(view.visibleRect())) {
        if (!visible.empty()) break;
        continue;
      }
      visible.push_back(view.itemAtIndex(i));
    }
    while (!visible.empty() && od::bench::msSince(t0) < 60000) {
      if (std::all_of(visible.begin(), visible.end(), hasPreview)) {
        view.viewport()->repaint();
        seconds = od::bench::msSince(t0) / 1000;
        break;
      }
      od::bench::pumpEvents();
    }
    files->clear();
    for (const auto& item : visible) files->push_back(item->path());
  }
  od::ODItem::stopThreads();
  od::drainMainQueue();
  return seconds;
}

double& coldFirstScreenSeconds() {
  static double seconds = 0;
  return seconds;
}

void firstScreen(benchmark::State& state, bool warm) {
  Photos& p = photos();
  if (!p.skipReason.empty()) {
    state.SkipWithError(p.skipReason.c_str());
    return;
  }
  startViews();
  od::UserDefaults::standardUserDefaults().setBool(false, "ODBrowserUseEXIFPreview");
  useDatabaseAt(p.root + "/cache");
  auto* database = od::ODDatabaseManager::sharedManager();
  double total = 0;
  for (auto _ : state) {
    if (!warm) database->clearAll();
    database->saveChanges();
    // A question on the database's queue waits for the work before it.
    database->getDatabaseSize();
    const double seconds = openFirstScreen(p.folderOf(1000), &firstScreenFiles());
    if (seconds < 0) {
      state.SkipWithError("the first screen was not drawn within a minute");
      return;
    }
    state.SetIterationTime(seconds);
    total += seconds;
    database->saveChanges();
    database->getDatabaseSize();
  }
  state.counters["files"] = double(firstScreenFiles().size());
  if (!warm) coldFirstScreenSeconds() = total / double(state.iterations());
}

void BM_FirstScreen(benchmark::State& state) { firstScreen(state, false); }
void BM_FirstScreenWarm(benchmark::State& state) { firstScreen(state, true); }

void BM_FirstScreenVips(benchmark::State& state) {
  Photos& p = photos();
  const std::vector<std::string>& files = firstScreenFiles();
  if (!p.skipReason.empty() || files.empty()) {
    state.SkipWithError(p.skipReason.empty() ? "FirstScreen did not run" : p.skipReason.c_str());
    return;
  }
  const std::string out = p.root + "/vips-first", list = p.root + "/first-screen.txt";
  if (FILE* f = std::fopen(list.c_str(), "w")) {
    for (const auto& file : files) std::fprintf(f, "%s\n", file.c_str());
    std::fclose(f);
  }
  // The files shared out evenly over the processors, one vipsthumbnail for each share.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t share = std::max<std::size_t>(1, (files.size() + cores - 1) / cores);
  const std::string command = "xargs -a " + list + " -P " + std::to_string(cores) + " -n " + std::to_string(share) +
                              " vipsthumbnail --size 256 -o " + out + "/%s.jpg";
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::error_code ec;
    fs::remove_all(out, ec);
    fs::create_directories(out);
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("vipsthumbnail failed");
      return;
    }
    const double seconds = od::bench::msSince(t0) / 1000;
    state.SetIterationTime(seconds);
    total += seconds;
  }
  state.counters["files"] = double(files.size());
  state.counters["ratio"] = coldFirstScreenSeconds() / (total / double(state.iterations()));
}

// First: the children must be forked before this process has made its shared database.
BENCHMARK(BM_PeakMemory)->Arg(600)->Arg(1000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OurWorkers)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VipsThumbnail)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EXIFRoute)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WarmReopen)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
// Side by side: the cold first screen, the peer over the same files, the warm reopen.
BENCHMARK(BM_FirstScreen)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstScreenVips)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstScreenWarm)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
