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

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Batch/ODConvertAndModifyBridge.h"
#include "Controllers/AppCore/ODBridge.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPictures = 20, kFiles = 200, kThumbnail = 160, kLinked = 1024;

// A smooth picture with a little noise, so that it compresses like a photograph.
std::vector<std::uint8_t> cameraPixels(std::uint32_t seed, std::size_t w, std::size_t h) {
  std::vector<std::uint8_t> bytes(w * h * 3);
  std::uint32_t noise = seed * 2654435761u + 1;
  for (std::size_t y = 0; y < h; ++y) {
    std::uint8_t* row = bytes.data() + y * w * 3;
    for (std::size_t x = 0; x < w; ++x) {
      noise = noise * 1664525u + 1013904223u;
      const int n = int(noise >> 28) - 8;
      row[x * 3] = std::uint8_t(std::clamp(int((x * 255) / w) + n, 0, 255));
      row[x * 3 + 1] = std::uint8_t(std::clamp(int((y * 255) / h) + n, 0, 255));
      row[x * 3 + 2] = std::uint8_t(std::clamp(int((seed * 5 + (x + y) / 40) % 256) + n, 0, 255));
    }
  }
  return bytes;
}

struct Photos {
  std::string root, source, destination;
  std::vector<std::string> files;
  Photos() {
    std::string pattern = (fs::temp_directory_path() / "od-bench-htmlcatalogue-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    root = pattern;
    source = root + "/photos";
    destination = root + "/catalogue";
    fs::create_directories(root + "/pictures");
    fs::create_directories(source);
    fs::create_directories(destination);
    for (int i = 0; i < kPictures; ++i) {
      const std::vector<std::uint8_t> pixels = cameraPixels(std::uint32_t(i), 4000, 3000);
      Magick::Image picture(4000, 3000, "RGB", Magick::CharPixel, pixels.data());
      picture.quality(90);
      picture.write(root + "/pictures/p" + std::to_string(i) + ".jpg");
    }
    for (int i = 0; i < kFiles; ++i) {
      const std::string file = source + "/photo" + std::to_string(i) + ".jpg";
      fs::create_hard_link(root + "/pictures/p" + std::to_string(i % kPictures) + ".jpg", file);
      files.push_back(file);
    }
  }
  ~Photos() {
    std::error_code ec;
    if (!root.empty()) fs::remove_all(root, ec);
  }
  void emptyDestination() const {
    for (const auto& entry : fs::directory_iterator(destination)) fs::remove_all(entry.path());
  }
  std::size_t filesIn(const std::string& folder) const {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return 0;
    return std::size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
  }
};

const Photos& photos() {
  static const Photos p;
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
