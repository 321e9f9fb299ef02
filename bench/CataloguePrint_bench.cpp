// File > Print Catalog of 120 camera-size JPEGs (4,000 x 3,000, quality 90) as a grid of
// 4 columns and 5 rows on Letter pages into a PDF, the pictures reduced to 150 dpi,
// beside ImageMagick's Magick++ making the same pages in this process:
//   OurCatalogue        the catalogue print view run through the print operation into a
//                       PDF, pictures only (no captions, no header or footer lines);
//   MagickMontage       Magick++ reading each file, reducing it to the tile (the picture
//                       rectangle of the catalogue's cell at 150 dpi), then
//                       `montageImages` with tiles "4x5" and the same cell spacing, and
//                       the pages written as one PDF at 150 dpi.
// Both decode every picture whole, one at a time: the catalogue holds one open document
// and one page of reduced cells; ImageMagick keeps the reduced tiles for `montageImages`.
// Debian's ImageMagick policy keeps 256 MiB of pixels in memory (one camera picture at 16
// bits a sample fits; 20 of a page would not, which is why the tiles are reduced as they
// are read) and forbids the PDF coder; the benchmark's own configuration folder allows
// writing PDF for this process only.
// Each run reports its CPU time, the machine's load when it started, and the resident
// memory when it started and at its peak (the process's high-water mark reset before it).
//
//   od_bench_CataloguePrint [--files 120] [benchmark flags]
#include <Magick++.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <list>
#include <string>
#include <vector>

#include "Controllers/AppCore/ODBridge.h"
#include "Platform/Foundation/UserDefaults.h"
#include "PrintSupport/ODImageCatalogPrintView.h"
#include "bench/CameraPhotos.h"
#include "bench/ResidentMemory.h"
#include "tests/UserFoldersSupport.h"

namespace {

namespace fs = std::filesystem;
using od::CGRect;
using od::CGRectIsEmpty;
using od::CGRectZero;

constexpr int kPictures = 20, kColumns = 4, kRows = 5, kDpi = 150;
int files = 120;

using Photos = bench::CameraPhotos;

const Photos& photos() {
  static const Photos p("od-bench-catalogueprint", "pdf", kPictures, files);
  return p;
}

std::shared_ptr<od::NSPrintInfo> catalogueInfo(const std::string& pdf) {
  auto info = std::make_shared<od::NSPrintInfo>();
  info->setOutputPath(pdf);
  info->setSetting("ODPrintCatalogArrangeType", od::PropertyValue(std::int64_t(1)));
  info->setSetting("ODPrintCatalogArrangeImagesByHorizontal", od::PropertyValue(std::int64_t(kColumns)));
  info->setSetting("ODPrintCatalogArrangeImagesByVertical", od::PropertyValue(std::int64_t(kRows)));
  return info;
}

// Pictures only, on portrait pages (the grid is the same for both programs), reduced to
// 150 dpi.
void setCatalogueSettings() {
  auto& prefs = od::UserDefaults::standardUserDefaults();
  prefs.setBool(false, "ODPrintImageUseSmartPrintOrientation");
  prefs.setBool(true, "ODPrintCatalogReduceToPrinterResolution");
  prefs.setInteger(kDpi, "ODPrintCatalogReduceImagesResolutionValue");
  prefs.setBool(false, "ODPrintCatalogUseMetaData");
  prefs.setBool(false, "ODCatalogPrintHeaderAndFooter");
}

// The catalogue's first cell on a page of the first picture: the cell and the picture's
// rectangle in it, in points.
struct CellGeometry {
  CGRect cell = CGRectZero, picture = CGRectZero;
};

CellGeometry catalogueCell(const Photos& p) {
  setCatalogueSettings();
  auto info = catalogueInfo(p.destination + "/probe.pdf");
  auto view = std::make_shared<od::ODImageCatalogPrintView>();
  view->setPrintInfo(info);
  view->setFilePaths({p.files.front()}, p.source);
  od::NSRange range{1, 0};
  view->knowsPageRange(range);
  CellGeometry g;
  if (CGRectIsEmpty(view->rectForPage(1)) || view->cachedInfoForCurrentPage().empty()) return g;
  g.cell = view->cachedInfoForCurrentPage().front().frame;
  g.picture = view->cachedInfoForCurrentPage().front().imageFrame;
  return g;
}

using odbench::residentMiB;
using odbench::resetPeakResident;

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Load, CPU time and peak memory of the iterations, as counters of the run.
class RunCost {
 public:
  RunCost() {
    getloadavg(&load_, 1);
    resetPeakResident();
    start_ = residentMiB("VmRSS:");
    cpu_ = cpuSeconds();
  }
  void report(benchmark::State& state, std::int64_t pages) const {
    state.counters["load"] = load_;
    state.counters["cpu_s"] = benchmark::Counter((cpuSeconds() - cpu_), benchmark::Counter::kAvgIterations);
    state.counters["start_MiB"] = start_;
    state.counters["peak_MiB"] = residentMiB("VmHWM:");
    state.counters["pages"] = double(pages);
    state.counters["files"] = double(files);
  }

 private:
  double load_ = 0, cpu_ = 0, start_ = 0;
};

void OurCatalogue(benchmark::State& state) {
  const Photos& p = photos();
  if (p.files.empty()) return state.SkipWithError("no pictures");
  setCatalogueSettings();
  const std::string pdf = p.destination + "/ordalith.pdf";
  const RunCost cost;
  std::int64_t pages = 0;
  for (auto _ : state) {
    state.PauseTiming();
    p.emptyDestination();
    state.ResumeTiming();
    auto info = catalogueInfo(pdf);
    auto view = std::make_shared<od::ODImageCatalogPrintView>();
    view->setFilePaths(p.files, p.source);
    const od::ODPrintResult r = od::NSPrintOperation::printOperationWithView(view, info)->runOperation();
    if (!r.completed || !fs::exists(pdf)) return state.SkipWithError(("the catalogue failed: " + r.error).c_str());
    pages = r.pages;
  }
  cost.report(state, pages);
}

void MagickMontage(benchmark::State& state) {
  const Photos& p = photos();
  if (p.files.empty()) return state.SkipWithError("no pictures");
  const CellGeometry g = catalogueCell(p);
  if (CGRectIsEmpty(g.picture)) return state.SkipWithError("the catalogue laid out no cell");
  // The tile is the cell's picture rectangle at 150 dpi; the border around it makes up
  // the rest of the cell, so that the tiles stand as far apart as the cells do.
  const double px = kDpi / 72.0;
  const auto tileW = std::size_t(std::ceil(g.picture.size.width * px));
  const auto tileH = std::size_t(std::ceil(g.picture.size.height * px));
  const auto borderX = ::ssize_t(std::lround((g.cell.size.width - g.picture.size.width) * px / 2));
  const auto borderY = ::ssize_t(std::lround((g.cell.size.height - g.picture.size.height) * px / 2));
  const std::string pdf = p.destination + "/magick.pdf";
  const RunCost cost;
  std::int64_t pages = 0;
  for (auto _ : state) {
    state.PauseTiming();
    p.emptyDestination();
    state.ResumeTiming();
    try {
      std::list<Magick::Image> tiles;
      for (const std::string& file : p.files) {
        Magick::Image image;
        image.read(file);
        image.resize(Magick::Geometry(tileW, tileH));
        tiles.push_back(image);
      }
      Magick::Montage options;
      options.tile("4x5");
      options.geometry(Magick::Geometry(tileW, tileH, borderX, borderY));
      options.backgroundColor(Magick::Color("white"));
      std::list<Magick::Image> montage;
      Magick::montageImages(&montage, tiles.begin(), tiles.end(), options);
      for (Magick::Image& page : montage) {
        page.density(Magick::Geometry(kDpi, kDpi));
        page.resolutionUnits(MagickCore::PixelsPerInchResolution);
        page.compressType(MagickCore::JPEGCompression);
        page.quality(90);
      }
      Magick::writeImages(montage.begin(), montage.end(), pdf, true);
      pages = std::int64_t(montage.size());
    } catch (const Magick::Exception& e) {
      return state.SkipWithError(e.what());
    }
    if (!fs::exists(pdf)) return state.SkipWithError("Magick++ wrote no PDF");
  }
  cost.report(state, pages);
  state.counters["tile_w"] = double(tileW);
  state.counters["tile_h"] = double(tileH);
}

BENCHMARK(OurCatalogue)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(MagickMontage)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The preferences, and ImageMagick's configuration, in a folder of the run's own.
  od::test::OwnUserFolders users;
  fs::create_directories(users.config() + "/ImageMagick");
  std::ofstream(users.config() + "/ImageMagick/policy.xml")
      << "<policymap>\n  <policy domain=\"coder\" rights=\"write\" pattern=\"PDF\" />\n</policymap>\n";
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--files") == 0 && i + 1 < argc) {
      files = std::max(1, std::atoi(argv[i + 1]));
      for (int j = i; j + 2 <= argc; ++j) argv[j] = argv[j + 2];
      argc -= 2;
      break;
    }
  Magick::InitializeMagick(argv[0]);
  od::ODBridge::ODBackendInitialize();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
