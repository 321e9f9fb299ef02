// The collage's backgrounds and layouts: the gradient and image backgrounds drawn into a
// 6,000 x 4,000 page through our Quartz layer, beside cairo filling the same gradient and
// painting the same picture scaled; and 200 slides placed in each layout beside a plain
// guillotine tiling of the page written here.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <vector>

#include "Backend/Shared/Core/StartCore.h"
#include "Backend/Utils/ODQContexts.h"
#include "CollageMaker/Model/ODCollageBackgrounds.h"
#include "CollageMaker/Model/ODCollageLayoutFreestyle.h"
#include "CollageMaker/Model/ODCollageLayoutGrid.h"
#include "CollageMaker/Model/ODCollageLayoutMosaic.h"
#include "CollageMaker/Model/ODCollageRandom.h"

namespace {

// Sets up pages, pictures and patterns ahead of the timed loops, so an iteration covers mainly
// drawing or placing. The picture benchmarks share one source, built on first use and kept for the
// whole process, which holds the same pixels in two byte orders so both libraries scale equal
// input. Building it also starts the core, so the benchmarks that draw through our layer ask for
// it before creating a context. The placing benchmarks need no pixels: they work on bare
// rectangles in a 1500 x 1000 space.
constexpr int kPageWidth = 6000, kPageHeight = 4000;
// A square source on a 3:2 page has to be cropped as well as scaled: at twice its size it is 6000
// x 6000, of which 4000 rows fit.
constexpr int kSourceSide = 3000;

// A picture with smooth ramps, kept in memory (the fetch itself is the loader's cost).
struct CollageBenchSource {
  od::CGPtr<od::CGImage> image;
  std::vector<std::uint8_t> bgra;  // the same pixels for cairo
  CollageBenchSource() {
    // The core is started before the first context is created below.
    od::startCore();
    od::CGPtr<od::CGContext> c(od::ODQCreateARGBBitmapContext(kSourceSide, kSourceSide));
    auto* px = static_cast<std::uint8_t*>(od::CGBitmapContextGetData(c.get()));
    // The context may pad its rows, so its stride is asked for; the cairo copy is packed at
    // exactly 4 bytes a pixel.
    const std::size_t rb = od::CGBitmapContextGetBytesPerRow(c.get());
    bgra.resize(std::size_t(kSourceSide) * kSourceSide * 4);
    for (int y = 0; y < kSourceSide; ++y)
      for (int x = 0; x < kSourceSide; ++x) {
        std::uint8_t* p = px + std::size_t(y) * rb + std::size_t(x) * 4;
        // All three ramps stay within a byte: at x = y = 2999, r and g are 254 and b is 5998 * 127
        // / 3000 = 253.
        const auto r = std::uint8_t(x * 255 / kSourceSide), g = std::uint8_t(y * 255 / kSourceSide),
                   b = std::uint8_t((x + y) * 127 / kSourceSide);
        p[0] = 255, p[1] = r, p[2] = g, p[3] = b;
        std::uint8_t* q = bgra.data() + (std::size_t(y) * kSourceSide + std::size_t(x)) * 4;
        // Cairo's ARGB32 is a native-endian 32-bit word, so on a little-endian machine its bytes
        // run blue, green, red, alpha. It also expects premultiplied colour, which full alpha
        // leaves unchanged.
        q[0] = b, q[1] = g, q[2] = r, q[3] = 255;
      }
    image = od::CGPtr<od::CGImage>(od::CGBitmapContextCreateImage(c.get()));
  }
};
CollageBenchSource& collageBenchSource() {
  static CollageBenchSource source;
  return source;
}

class CollageBenchFetcher : public od::ODCollageImageFetcher {
 public:
  od::CGPtr<od::CGImage> createCGImageForSlideImageURL(const std::string&, bool* flipped) override {
    if (flipped) *flipped = false;
    // Hands out a reference of its own, so the caller can release the result while the shared
    // source keeps its image.
    return od::CGPtr<od::CGImage>::retained(collageBenchSource().image.get());
  }
};

void BM_GradientBackground_Ours(benchmark::State& state) {
  // Called for its side effect of starting the core; the gradient uses no picture.
  collageBenchSource();
  od::CGPtr<od::CGContext> page(od::ODQCreateARGBBitmapContext(kPageWidth, kPageHeight));
  od::ODCollageCanvasBackgroundGradient gradient;
  gradient.setAngle(30);
  for (auto _ : state) {
    gradient.drawBackgroundInRect(page.get(), od::CGRectMake(0, 0, kPageWidth, kPageHeight), nullptr);
    benchmark::DoNotOptimize(od::CGBitmapContextGetData(page.get()));
  }
}
// Wall-clock time also counts work done on other threads, which the default CPU time of the main
// thread would miss.
BENCHMARK(BM_GradientBackground_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GradientBackground_Cairo(benchmark::State& state) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kPageWidth, kPageHeight);
  const double a = 30 * M_PI / 180, dx = std::cos(a), dy = std::sin(a);
  // Half the page's extent along the gradient's direction, so the end colours land exactly on two
  // opposite corners. At 30 degrees it is 0.866 * 3000 + 0.5 * 2000 = 3598, and the line runs from
  // about (-116, 3799) to (6116, 201).
  const double half = std::fabs(dx) * kPageWidth / 2 + std::fabs(dy) * kPageHeight / 2;
  for (auto _ : state) {
    cairo_t* cr = cairo_create(surface);
    // The y terms have flipped signs because cairo's y grows downwards while the angle turns
    // counter-clockwise.
    cairo_pattern_t* p = cairo_pattern_create_linear(kPageWidth / 2.0 - dx * half, kPageHeight / 2.0 + dy * half,
                                                     kPageWidth / 2.0 + dx * half, kPageHeight / 2.0 - dy * half);
    cairo_pattern_add_color_stop_rgba(p, 0, 0.42, 0.8, 0.02, 1);
    cairo_pattern_add_color_stop_rgba(p, 1, 0, 0.56, 1, 1);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
    cairo_destroy(cr);
    // Cairo requires a flush before a surface's pixels are read directly.
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
  }
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_GradientBackground_Cairo)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImageBackground_Ours(benchmark::State& state) {
  collageBenchSource();
  od::CGPtr<od::CGContext> page(od::ODQCreateARGBBitmapContext(kPageWidth, kPageHeight));
  od::ODCollageCanvasBackgroundImage background;
  // The fetcher ignores the address, so any text serves.
  background.setImageRL(od::ODCollageResourceLocation::locationWithURL("memory"));
  CollageBenchFetcher fetcher;
  for (auto _ : state) {
    background.drawBackgroundInRect(page.get(), od::CGRectMake(0, 0, kPageWidth, kPageHeight), &fetcher);
    benchmark::DoNotOptimize(od::CGBitmapContextGetData(page.get()));
  }
}
BENCHMARK(BM_ImageBackground_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();

// cairo painting the same middle band (3000 x 2000 of the source) scaled to the page, with
// the filter given: BEST is its Lanczos-class filter like ours, GOOD its everyday one.
void imageBackgroundCairo(benchmark::State& state, cairo_filter_t filter) {
  CollageBenchSource& source = collageBenchSource();
  // The surface borrows these pixels without copying them; the source is static and outlives it.
  cairo_surface_t* picture = cairo_image_surface_create_for_data(
      source.bgra.data(), CAIRO_FORMAT_ARGB32, kSourceSide, kSourceSide, kSourceSide * 4);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kPageWidth, kPageHeight);
  for (auto _ : state) {
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_scale(cr, 2, 2);
    // In source units the page is 2000 rows high, so (3000 - 2000) / 2 = 500 rows are cut from the
    // top and as many from the bottom.
    cairo_set_source_surface(cr, picture, 0, -500);
    // The filter belongs to the pattern that setting the source has just created, so it must be
    // set afterwards.
    cairo_pattern_set_filter(cairo_get_source(cr), filter);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
  }
  cairo_surface_destroy(surface);
  cairo_surface_destroy(picture);
}
void BM_ImageBackground_CairoBest(benchmark::State& state) { imageBackgroundCairo(state, CAIRO_FILTER_BEST); }
void BM_ImageBackground_CairoGood(benchmark::State& state) { imageBackgroundCairo(state, CAIRO_FILTER_GOOD); }
BENCHMARK(BM_ImageBackground_CairoBest)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImageBackground_CairoGood)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Placing 200 slides ---------------------------------------------------------------

constexpr std::size_t kSlides = 200;
constexpr od::CGSize kPoints = {1500, 1000};

template <class Layout>
void placeSlides(benchmark::State& state) {
  // Seeded once per call and not per iteration: runs start from the same sequence, and later
  // iterations carry on along it.
  od::ODCollageRandom::shared().seed(1);
  // The ratio matches kPoints, 1500 / 1000.
  Layout layout(1.5);
  for (auto _ : state) {
    od::ODCollageElementStack stack;
    od::ODCollageLayoutDataPtr data = layout.layoutDataForCellCount(kSlides);
    layout.updateElementStack(stack, data, kPoints);
    // Every slide i into cell i, as a shuffle or a page change does.
    layout.updateElementStackWithCanvasSize(stack, kPoints, kPoints);
    benchmark::DoNotOptimize(stack.data());
  }
}
void BM_Place200_Grid(benchmark::State& state) { placeSlides<od::ODCollageLayoutGrid>(state); }
void BM_Place200_Freestyle(benchmark::State& state) { placeSlides<od::ODCollageLayoutFreestyle>(state); }
void BM_Place200_Mosaic(benchmark::State& state) { placeSlides<od::ODCollageLayoutMosaic>(state); }
BENCHMARK(BM_Place200_Grid)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Place200_Freestyle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Place200_Mosaic)->Unit(benchmark::kMicrosecond);

// The plain peer: cut the largest rectangle across its longer side until there are 200,
// then hand each to a slide object of its own.
struct GuillotineSlide {
  od::CGRect bounds;
};
void BM_Place200_PlainGuillotine(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<od::CGRect> cells{od::CGRectMake(0, 0, kPoints.width, kPoints.height)};
    // One rectangle is added per cut, so after this reservation the 199 inserts never reallocate.
    cells.reserve(kSlides);
    while (cells.size() < kSlides) {
      std::size_t largest = 0;
      // The strict comparison keeps the first of equal areas. After 127 cuts there are 128 equal
      // cells; the last 72 cuts halve some of them, leaving 56 whole and 144 halves.
      for (std::size_t i = 1; i < cells.size(); ++i)
        if (cells[i].size.width * cells[i].size.height > cells[largest].size.width * cells[largest].size.height)
          largest = i;
      od::CGRect a = cells[largest], b = a;
      // The first cut turns 1500 x 1000 into two of 750 x 1000, and the next ones go across the
      // height to give 750 x 500.
      if (a.size.width >= a.size.height) {
        a.size.width /= 2;
        b.size.width = a.size.width;
        b.origin.x += a.size.width;
      } else {
        a.size.height /= 2;
        b.size.height = a.size.height;
        b.origin.y += a.size.height;
      }
      cells[largest] = a;
      // The second half goes right after the first, keeping neighbours on the page adjacent in the
      // list.
      cells.insert(cells.begin() + std::ptrdiff_t(largest) + 1, b);
    }
    std::vector<std::shared_ptr<GuillotineSlide>> slides;
    slides.reserve(kSlides);
    // A separate heap allocation per slide, so the peer also pays for creating objects.
    for (const od::CGRect& r : cells) slides.push_back(std::make_shared<GuillotineSlide>(GuillotineSlide{r}));
    benchmark::DoNotOptimize(slides.data());
  }
}
BENCHMARK(BM_Place200_PlainGuillotine)->Unit(benchmark::kMicrosecond);

}  // namespace
