// Slides made from camera JPEGs (6,000 x 4,000) for a 1,920 x 1,080 screen: the preview
// loaded at screen size and the slide rendered with its caption and metadata band, one
// file after another, beside libvips' vips_thumbnail to 1,920 x 1,080 plus an embed on
// black written to memory. "Window" times a slide show's first move: the five slides
// around the current one loaded on the background queue's two threads and cached.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Backend/Shared/Core/StartCore.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/ODQImageIO.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/LoadSave/ODLoaderBridge.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Platform/Foundation/UserDefaults.h"
#include "SlideShow/ODSlideShowController.h"
#include "bench/VipsComparison.h"

namespace {

// The files are named with two digits (photo00 to photo49), so the names keep one width and sort
// in number order up to a hundred files.
constexpr int kFiles = 50;
constexpr int kScreenWidth = 1920, kScreenHeight = 1080;

// One temporary folder shared by the three benchmarks. Its files are copies of a single JPEG, so
// each one costs the same to decode and a pass over the folder measures fifty equal loads.
struct SlideFolder {
  std::string folder;
  std::vector<std::string> files;
  SlideFolder() {
    od::startCore();
    // mkdtemp replaces the six X characters inside the string it is given, so the pattern has to
    // be writable and holds the real path afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "od-slide-bench-XXXXXX").string();
    folder = mkdtemp(pattern.data()) ? pattern : std::string();
    // The photo-like picture the libvips comparisons share.
    const od::CGPtr<od::CGContext>& c = od::bench::picture(false);
    od::CGPtr<od::CGImage> image(od::CGBitmapContextCreateImage(c.get()));
    const std::string first = folder + "/photo00.jpg";
    od::ODQWriteImageAsJPEG(image.get(), first);
    files.push_back(first);
    // Only the first picture is encoded. The others are copied as files, starting from 1, which
    // keeps the setup to one JPEG encoding.
    for (int i = 1; i < kFiles; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/photo%02d.jpg", i);
      std::filesystem::copy_file(first, folder + name);
      files.push_back(folder + name);
    }
  }
  ~SlideFolder() {
    // With an error code remove_all reports a failure instead of throwing, which a destructor must
    // not do.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

SlideFolder& slideFolder() {
  // Built on the first call and removed when the program exits. The benchmarks call this before
  // their timed loops, so neither starting the core nor writing the files is measured.
  static SlideFolder f;
  return f;
}

void slidesOrdalith(benchmark::State& state) {
  SlideFolder& f = slideFolder();
  od::ODSlideGenerationInfo info;
  info.showsFileName = true;
  info.showsDetails = true;
  info.showsMetadataOnSlide = true;
  info.screenMode = 1;
  for (auto _ : state) {
    // One iteration is the whole folder, hence the item count at the end: iterations times files,
    // which makes the rate slides per second.
    for (std::size_t i = 0; i < f.files.size(); ++i) {
      auto data = od::ODLoaderBridge::documentPreviewDataForURL(f.files[i], nullptr,
                                                                od::CGSizeMake(kScreenWidth, kScreenHeight), nullptr,
                                                                nullptr, nullptr);
      od::ODSlideInfo slide;
      slide.path = f.files[i];
      slide.slideWidth = kScreenWidth;
      slide.slideHeight = kScreenHeight;
      // The position counts from zero, while filesCount is the full number of files.
      slide.filesLocation = i;
      slide.filesCount = f.files.size();
      auto entry = od::ODSlideShowController::generateSlideInfoForImageData(data, slide, info);
      if (!entry) {
        state.SkipWithError("no slide");
        // Returning here leaves both loops at once; a break would leave only the inner one.
        return;
      }
      benchmark::DoNotOptimize(entry->destinationSlide.image.get());
    }
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(f.files.size()));
}

void slidesVips(benchmark::State& state) {
  SlideFolder& f = slideFolder();
  // Turns off libvips' operation cache for the whole process, so that no result of an earlier call
  // is reused in place of decoding.
  vips_cache_set_max(0);
  for (auto _ : state) {
    for (const std::string& file : f.files) {
      VipsImage* thumb = nullptr;
      VipsImage* slide = nullptr;
      // Width and height form a box that the picture is fitted into with its proportions kept. A
      // 6,000 x 4,000 photo is scaled by 0.27, the smaller of 0.32 and 0.27, and becomes 1,620 x
      // 1,080.
      if (vips_thumbnail(file.c_str(), &thumb, kScreenWidth, "height", kScreenHeight, nullptr) != 0) {
        state.SkipWithError(vips_error_buffer());
        return;
      }
      // Half of the unused space goes on each side: for a thumbnail of 1,620 x 1,080, left is 150
      // and top is 0.
      const int left = (kScreenWidth - vips_image_get_width(thumb)) / 2;
      const int top = (kScreenHeight - vips_image_get_height(thumb)) / 2;
      if (vips_embed(thumb, &slide, left, top, kScreenWidth, kScreenHeight, "extend", VIPS_EXTEND_BLACK, nullptr) != 0) {
        g_object_unref(thumb);
        state.SkipWithError(vips_error_buffer());
        return;
      }
      std::size_t size = 0;
      // libvips works lazily, so the calls above mostly set up a pipeline. Writing to memory makes
      // it compute every pixel; without this step the decoding and scaling would largely go
      // unmeasured. The buffer belongs to the caller and is released with g_free.
      void* pixels = vips_image_write_to_memory(slide, &size);
      benchmark::DoNotOptimize(pixels);
      g_free(pixels);
      g_object_unref(slide);
      g_object_unref(thumb);
    }
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(f.files.size()));
}

/// The first move of a show: from the start until the five slides around it are cached.
void moveWindow(benchmark::State& state) {
  SlideFolder& f = slideFolder();
  // Set before the first show starts and removed after the loop, so the setting does not outlast
  // this benchmark.
  od::UserDefaults::standardUserDefaults().setBool(true, "ODSlideShowEnhanceWithVelcronDontShow");
  for (auto _ : state) {
    auto show = od::ODSlideShowController::initPrivate(nullptr);
    show->screen = od::ODSlideScreen{"bench", "1", 0, 0, kScreenWidth, kScreenHeight, 1};
    show->startSlideShowForPaths({f.folder}, false, std::nullopt, false, 10, false, false);
    // This thread runs no event loop, so blocks queued for the main thread run only when drained
    // here. The sleep keeps the wait from spinning, at the price of a millisecond or so of
    // resolution in the measured time.
    while (show->slidesCachedInfo().size() < 5) {
      od::drainMainQueue();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Stopping is inside the timed loop, so its cost is part of the result.
    show->stopSlideShow(true);
  }
  od::UserDefaults::standardUserDefaults().removeObjectForKey("ODSlideShowEnhanceWithVelcronDontShow");
}

}  // namespace

// Real time is used because work done on other threads would not show in the CPU time of the
// benchmark's own thread. A single iteration already covers fifty files.
BENCHMARK(slidesOrdalith)->Name("Slides/ordalith")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(slidesVips)->Name("Slides/libvips")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(moveWindow)->Name("Window/five")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv) { return od::bench::runBenchmarksWithVips(argc, argv); }
