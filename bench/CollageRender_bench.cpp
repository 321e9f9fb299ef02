// A collage page: A3 at 300 ppi (3,508 x 4,961 pixels) with 30 slides in six columns and
// five rows, each showing the centred crop of a camera-size JPEG (4,000 x 3,000), rendered
// by the collage rendering beside libvips making the same page: vips_thumbnail of each
// file cropped to its slide (centre), vips_insert into a white page, written into memory.
// Both run in this process. The counters give each run's peak resident memory over what
// was resident before it, beside the page and one picture decoded whole (ours loads one
// picture at a time, through the JPEG reader's scaled decode at 1/2: 2,000 x 1,500 still
// covers a 554 x 960 slide's centred crop).
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <cmath>
#include <string>
#include <vector>

#include "Backend/Shared/Core/StartCore.h"
#include "CollageMaker/Composition/ODCollageRendering.h"
#include "bench/CameraPhotos.h"
#include "bench/ResidentMemory.h"
#include "bench/VipsComparison.h"

namespace {

constexpr int kPageWidth = 3508, kPageHeight = 4961, kColumns = 6, kRows = 5, kSlides = kColumns * kRows;
constexpr int kMargin = 40, kSpace = 20;

struct Setup {
  Setup() { od::startCore(); }
  bench::CameraPhotos photos{"od-collage-bench", "out", 6, kSlides};
};

bench::CameraPhotos& photos() {
  static Setup setup;
  return setup.photos;
}

// Slide i's rectangle in whole pixels, y from the page's top.
struct Cell {
  int x, y, w, h;
};
Cell cellOf(int i) {
  const int w = (kPageWidth - 2 * kMargin - (kColumns - 1) * kSpace) / kColumns;
  const int h = (kPageHeight - 2 * kMargin - (kRows - 1) * kSpace) / kRows;
  return {kMargin + (i % kColumns) * (w + kSpace), kMargin + (i / kColumns) * (h + kSpace), w, h};
}

void report(benchmark::State& state, double before) {
  state.counters["peak_MiB"] = odbench::residentMiB("VmHWM:") - before;
  state.counters["page_MiB"] = double(kPageWidth) * kPageHeight * 4 / 1048576.0;
  state.counters["picture_MiB"] = 4000.0 * 3000 * 4 / 1048576.0;
}

void collageOrdalith(benchmark::State& state) {
  bench::CameraPhotos& p = photos();
  od::ODCollageElementStack slides;
  for (int i = 0; i < kSlides; ++i) {
    const Cell c = cellOf(i);
    auto slide = od::ODCollageSlide::collageSlideWithBounds(
        {{double(c.x), double(kPageHeight - c.y - c.h)}, {double(c.w), double(c.h)}});
    slide->setImageRL(od::ODCollageResourceLocation::locationWithURL(p.files[std::size_t(i)]));
    slides.push_back(slide);
  }
  const od::ODCollageRenderJob job = od::ODCollageRenderJob::snapshot(
      "Bench", {kPageWidth, kPageHeight}, 300, std::make_shared<od::ODCollageCanvasBackgroundColor>(), slides,
      std::make_shared<od::ODCollageSlideBorderEmpty>(), nullptr, std::nullopt);
  double before = 0;
  for (auto _ : state) {
    odbench::resetPeakResident();
    before = odbench::residentMiB("VmRSS:");
    const od::ODCollageRenderResult result = od::renderCollage(job, nullptr, nullptr);
    if (!result.page || !result.unreadable.empty()) {
      state.SkipWithError(result.failure.empty() ? "pictures left out" : result.failure.c_str());
      return;
    }
    benchmark::DoNotOptimize(result.page.get());
  }
  report(state, before);
}

void collageVips(benchmark::State& state) {
  bench::CameraPhotos& p = photos();
  vips_cache_set_max(0);
  double before = 0;
  for (auto _ : state) {
    odbench::resetPeakResident();
    before = odbench::residentMiB("VmRSS:");
    VipsImage* page = od::bench::whiteVipsPage(kPageWidth, kPageHeight);
    bool failed = false;
    for (int i = 0; i < kSlides && !failed; ++i) {
      const Cell c = cellOf(i);
      VipsImage *thumb = nullptr, *next = nullptr;
      failed = vips_thumbnail(p.files[std::size_t(i)].c_str(), &thumb, c.w, "height", c.h, "crop",
                              VIPS_INTERESTING_CENTRE, nullptr) != 0;
      if (!failed) failed = vips_insert(page, thumb, &next, c.x, c.y, nullptr) != 0;
      if (thumb) g_object_unref(thumb);
      if (!failed) {
        g_object_unref(page);
        page = next;
      }
    }
    od::bench::finishVipsPage(state, page, failed);
  }
  report(state, before);
}

}  // namespace

BENCHMARK(collageOrdalith)->Name("CollageRender/ordalith")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(collageVips)->Name("CollageRender/libvips")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv) { return od::bench::runBenchmarksWithVips(argc, argv); }
