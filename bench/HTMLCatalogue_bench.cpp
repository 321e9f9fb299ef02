// The HTML catalogue of 200 camera-size JPEGs (4,000 x 3,000, quality 90) with thumbnails
// of 160 pixels and linked images of 1,024 pixels, beside ImageMagick's Magick++ making
// the same thumbnails and linked images in this process:
//   OurHTMLCatalogue    the catalogue run as the browser starts it (index pages, sub
//                       pages, JPEG thumbnails and JPEG linked images), one file after
//                       the other as the catalogue works;
//   MagickThumbnails    Magick++ `read`, `thumbnail` to 1,024 and `write`, then
//                       `thumbnail` to 160 and `write`, of each file on one thread
//                       (ImageMagick's own threads limited to 1).
// The files are hard links over 20 pictures made when the benchmark starts, so that the
// page cache holds them; each run writes into an emptied folder.
#include <Magick++.h>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Batch/ODConvertAndModifyBridge.h"
#include "Controllers/AppCore/ODBridge.h"
#include "bench/CameraPhotos.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPictures = 20, kFiles = 200, kThumbnail = 160, kLinked = 1024;

using Photos = bench::CameraPhotos;

const Photos& photos() {
  static const Photos p("od-bench-htmlcatalogue", "catalogue", kPictures, kFiles);
  return p;
}

// The catalogue's settings: thumbnails and linked images in folders of their own, JPEG
// thumbnails of 160 pixels, linked images of at most 1,024 pixels, sub pages.
void setCatalogueSettings() {
  od::ODBContextManager* context = od::ODBContextManager::sharedInstance();
  od::T_ParameterRec* p = context->paramPtr();
  od::setParamKatalogThumbWidth(p, kThumbnail);
  od::setParamKatalogThumbHeight(p, kThumbnail);
  od::setParamLinkedImageWidth(p, kLinked);
  od::setParamLinkedImageHeight(p, kLinked);
  od::setParamCreateImagesFolder(p, 1);
  od::setParamLinkThumbsToImages(p, 1);
  od::setParamHtmlImagesOpenKind(p, 0);
  od::setParamHtmlKatalogThumbnailformat(p, 1);
  od::setParamKatalogThumbSharpen(p, 0);
  od::setParamKatalogThumbMakeSquare(p, 0);
}

void OurHTMLCatalogue(benchmark::State& state) {
  const Photos& p = photos();
  if (p.files.empty()) return state.SkipWithError("no pictures");
  setCatalogueSettings();
  for (auto _ : state) {
    state.PauseTiming();
    p.emptyDestination();
    state.ResumeTiming();
    const bool made =
        od::ODConvertAndModifyBridge::catalogImagesAtPaths(p.files, &p.destination, 0, nullptr, nullptr, true);
    if (!made || p.filesIn(p.destination + "/thumbnails") != p.files.size() ||
        p.filesIn(p.destination + "/images") < p.files.size())
      return state.SkipWithError("the catalogue failed");
  }
  state.counters["files"] = double(p.files.size());
}

void MagickThumbnails(benchmark::State& state) {
  const Photos& p = photos();
  if (p.files.empty()) return state.SkipWithError("no pictures");
  Magick::ResourceLimits::thread(1);
  for (auto _ : state) {
    state.PauseTiming();
    p.emptyDestination();
    fs::create_directories(p.destination + "/images");
    fs::create_directories(p.destination + "/thumbnails");
    state.ResumeTiming();
    for (const std::string& file : p.files) try {
        const std::string name = fs::path(file).filename().string();
        Magick::Image image;
        image.read(file);
        image.thumbnail(Magick::Geometry(kLinked, kLinked));
        image.write(p.destination + "/images/" + name);
        image.thumbnail(Magick::Geometry(kThumbnail, kThumbnail));
        image.write(p.destination + "/thumbnails/" + name);
      } catch (const Magick::Exception&) {
        // Counted below: the file is not written.
      }
    if (p.filesIn(p.destination + "/thumbnails") != p.files.size()) return state.SkipWithError("Magick++ failed");
  }
  state.counters["files"] = double(p.files.size());
}

BENCHMARK(OurHTMLCatalogue)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(MagickThumbnails)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  Magick::InitializeMagick(argv[0]);
  od::ODBridge::ODBackendInitialize();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
