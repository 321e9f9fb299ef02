// The collage document's two heavy roads, each beside a plain road doing the same work:
// saving a new package of 60 camera-size JPEGs (copied, not decoded, the package put in
// place whole; only a package that replaces another is flushed first) beside
// std::filesystem::copy of the same files into a folder; and one redraw of a canvas of 60 turned slides from their previews beside cairo
// painting the same 60 previews with the same transforms.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Backend/Shared/Core/StartCore.h"
#include "CollageMaker/Document/ODCollage.h"
#include "CollageMaker/Views/ODCollageCanvasView.h"
#include "bench/WidgetBenchmarks.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPhotos = 60;
constexpr int kCanvasWidth = 1200, kCanvasHeight = 900;

struct BenchFolder {
  std::string path;
  BenchFolder() {
    std::string tmpl = (fs::temp_directory_path() / "od-collage-bench-XXXXXX").string();
    if (mkdtemp(tmpl.data())) path = tmpl;
  }
  ~BenchFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// 60 camera JPEGs of 3000 x 2000 (noise, so that they are of a camera's file size), and
// their previews.
struct Photos {
  BenchFolder folder;
  std::vector<std::string> paths;
  Photos() {
    QImage picture(3000, 2000, QImage::Format_RGB32);
    std::mt19937 random(7);
    for (int y = 0; y < picture.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
      for (int x = 0; x < picture.width(); ++x) row[x] = qRgb(x / 12 + int(random() % 40), y / 8, int(random() % 256));
    }
    const std::string first = folder.path + "/IMG_0001.JPG";
    picture.save(QString::fromStdString(first), "JPEG", 92);
    paths.push_back(first);
    for (int i = 2; i <= kPhotos; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/IMG_%04d.JPG", i);
      paths.push_back(folder.path + name);
      fs::copy_file(first, paths.back());
    }
  }
};
Photos& photos() {
  static Photos p;
  return p;
}

std::shared_ptr<od::ODCollage> collageOfPhotos() {
  static const bool started = (od::startCore(), true);
  (void)started;
  auto collage = od::ODCollage::makeCollage();
  collage->layoutFreestyle()->setCount(kPhotos);
  collage->syncElementStackWithLayoutSlideCount();
  collage->syncElementStackWithLayout();
  for (std::size_t i = 0; i < collage->elementStack().size(); ++i)
    if (auto slide = std::dynamic_pointer_cast<od::ODCollageSlide>(collage->elementStack()[i]))
      slide->setImageRL(od::ODCollageResourceLocation::locationWithURL(photos().paths[i % photos().paths.size()]));
  return collage;
}

void BM_PackageSave_Ours(benchmark::State& state) {
  auto collage = collageOfPhotos();
  BenchFolder out;
  int n = 0;
  for (auto _ : state) {
    const std::string package = out.path + "/trip" + std::to_string(n++) + ".odcollagepkg";
    od::ODError error;
    if (!collage->writePackageToPath(package, &error)) state.SkipWithError(error.localizedDescription.c_str());
    state.PauseTiming();
    fs::remove_all(package);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(fs::file_size(photos().paths[0])) * kPhotos);
}

// The pictures copied into a new folder by std::filesystem::copy, each flushed to the disk
// when asked (as the copies of a package that replaces another are).
void copyPhotos(benchmark::State& state, bool flushed) {
  (void)photos();
  BenchFolder out;
  int n = 0;
  for (auto _ : state) {
    const fs::path folder = fs::path(out.path) / ("copy" + std::to_string(n++));
    fs::create_directory(folder);
    for (const std::string& p : photos().paths) {
      const fs::path to = folder / fs::path(p).filename();
      fs::copy(p, to);
      if (!flushed) continue;
      const int fd = ::open(to.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
      }
    }
    state.PauseTiming();
    fs::remove_all(folder);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(fs::file_size(photos().paths[0])) * kPhotos);
}

void BM_PackageSave_FilesystemCopy(benchmark::State& state) { copyPhotos(state, false); }
void BM_PackageSave_FilesystemCopyFlushed(benchmark::State& state) { copyPhotos(state, true); }

void BM_CanvasRedraw_Ours(benchmark::State& state) {
  auto collage = collageOfPhotos();
  od::ODCollageCanvasView canvas(collage);
  canvas.resize(kCanvasWidth, kCanvasHeight);
  canvas.show();
  QApplication::processEvents();
  QImage screen(canvas.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  canvas.viewport()->render(&screen);  // the previews are read once
  for (auto _ : state) {
    canvas.viewport()->render(&screen);
    benchmark::DoNotOptimize(screen.constBits());
  }
}

void BM_CanvasRedraw_Cairo(benchmark::State& state) {
  auto collage = collageOfPhotos();
  od::ODCollagePreviewCache previews;
  // The same previews as cairo surfaces, and the same place of each slide on the screen.
  std::vector<QImage> images;
  std::vector<cairo_surface_t*> surfaces;
  for (const std::string& p : photos().paths) {
    images.push_back(previews.previewForPath(p).image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    const QImage& im = images.back();
    surfaces.push_back(cairo_image_surface_create_for_data(const_cast<uchar*>(im.constBits()), CAIRO_FORMAT_ARGB32,
                                                           im.width(), im.height(), int(im.bytesPerLine())));
  }
  const od::CGSize page = collage->pageSize();
  const double scale = std::min(kCanvasWidth / page.width, kCanvasHeight / page.height);
  cairo_surface_t* screen = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kCanvasWidth, kCanvasHeight);
  for (auto _ : state) {
    cairo_t* cr = cairo_create(screen);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    for (std::size_t i = 0; i < collage->elementStack().size(); ++i) {
      const od::CGRect b = collage->elementStack()[i]->bounds();
      const double angle = collage->elementStack()[i]->rotationAngle();
      cairo_surface_t* source = surfaces[i % surfaces.size()];
      const int w = cairo_image_surface_get_width(source), h = cairo_image_surface_get_height(source);
      cairo_save(cr);
      cairo_scale(cr, scale, scale);
      cairo_translate(cr, b.origin.x + b.size.width / 2, page.height - (b.origin.y + b.size.height / 2));
      cairo_rotate(cr, -angle * M_PI / 180);
      cairo_rectangle(cr, -b.size.width / 2, -b.size.height / 2, b.size.width, b.size.height);
      cairo_clip(cr);
      const double fit = std::max(b.size.width / w, b.size.height / h);
      cairo_scale(cr, fit, fit);
      cairo_set_source_surface(cr, source, -w / 2.0, -h / 2.0);
      cairo_paint(cr);
      cairo_restore(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(screen);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(screen));
  }
  cairo_surface_destroy(screen);
  for (cairo_surface_t* s : surfaces) cairo_surface_destroy(s);
}

BENCHMARK(BM_PackageSave_Ours)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PackageSave_FilesystemCopy)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PackageSave_FilesystemCopyFlushed)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CanvasRedraw_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CanvasRedraw_Cairo)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return od::bench::runWidgetBenchmarks(argc, argv); }
