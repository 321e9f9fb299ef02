// The animation palette's frame strip of a 120-frame 1920 x 1080 GIF at a strip height of
// 90 points (the GIF reader keeps a film within 1 GiB of frames, 32 bits per pixel: a
// film of 1920 x 1080 frames holds at most 129 of them), beside ImageMagick's Magick++ making the same thumbnails in this process:
//   OurFilmStripAllThumbnails  every frame's thumbnail as the strip makes them (the film
//                              decoded once beforehand, thumbnails on the process pool);
//   OurFilmStripFirstView      a fresh strip shown in a 600-point wide palette: the slots
//                              laid out and the visible thumbnails painted (goal: under
//                              150 ms);
//   MagickCoalesceThumbnail    coalesceImages over the same frames, then thumbnail of each
//                              to the same size (the decoding of the frames is not timed).
// Goal: the whole strip within 1.2 x of ImageMagick.
// Debian's ImageMagick policy keeps 256 MiB of pixels in memory (a 1920 x 1080 frame
// takes 16 MiB at its 16 bits per sample), so ImageMagick reads and coalesces the film a
// run of frames at a time, each run starting from the last frame the one before
// composed: the frames replace each other whole, so the result is the whole film's.
// The film is made once from ten frames (a coloured field with a box in another place
// each), joined in turn by gifsicle, so that neither tool holds the whole film to write
// it; ImageMagick takes each frame from its single-frame file.
#include <Magick++.h>
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QScrollArea>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Views/Palettes/ODFilmFramesView.h"
#include "bench/WidgetBenchmarks.h"
#include "tests/CoreContextSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace od;

constexpr int kFrames = 120, kWidth = 1920, kHeight = 1080;
constexpr double kStripHeight = 90;
constexpr int kDistinct = 10;

struct Film {
  std::string folder, path;
  std::shared_ptr<ODImageDocumentDataBridge> data;
  ~Film() {
    data.reset();
    std::error_code ec;
    if (!folder.empty()) fs::remove_all(folder, ec);
  }
};

Film& film() {
  static Film f = [] {
    Film made;
    std::string folder = (fs::temp_directory_path() / "od-bench-filmstrip-XXXXXX").string();
    if (!mkdtemp(folder.data())) return made;
    made.folder = folder;
    // Ten different frames, used in turn.
    for (int i = 0; i < kDistinct; ++i) {
      Magick::Image frame(Magick::Geometry(kWidth, kHeight),
                          Magick::ColorRGB(i / double(kDistinct), 0.3, 1.0 - i / double(kDistinct)));
      frame.fillColor(Magick::ColorRGB(1, 1, 0.2));
      const int x = (i * 137) % (kWidth - 300), y = (i * 83) % (kHeight - 200);
      frame.draw(Magick::DrawableRectangle(x, y, x + 300, y + 200));
      frame.animationDelay(10);
      frame.magick("GIF");
      frame.write(folder + "/f" + std::to_string(i) + ".gif");
    }
    std::string list;
    for (int i = 0; i < kFrames; ++i) list += " '" + folder + "/f" + std::to_string(i % kDistinct) + ".gif'";
    made.path = folder + "/film.gif";
    const std::string join = "gifsicle --no-warnings --loopcount=forever" + list + " -o '" + made.path + "'";
    if (std::system(join.c_str()) != 0) {
      std::fprintf(stderr, "gifsicle failed\n");
      return made;
    }
    std::shared_ptr<ODDocumentData> document;
    FSRef ref{};
    FSRefFromPOSIXPath(made.path, &ref);
    if (openDocumentFromFile(ODBContextManager::sharedInstance(), 1, &document, true, false, ref, 1, nullptr, false, 0,
                             0, nullptr, nullptr, 0))
      made.data = ODImageDocumentDataBridge::createWithDocumentData(document);
    if (!made.data || made.data->filmFrameCount() != kFrames)
      std::fprintf(stderr, "the film opened with %lld frames\n", made.data ? (long long)made.data->filmFrameCount() : -1LL);
    return made;
  }();
  return f;
}

bool filmReady(benchmark::State& state) {
  if (film().data && film().data->filmFrameCount() == kFrames) return true;
  state.SkipWithError("the film could not be made or opened (ImageMagick, gifsicle)");
  return false;
}

void OurFilmStripAllThumbnails(benchmark::State& state) {
  if (!filmReady(state)) return;
  std::vector<std::int64_t> frames(kFrames);
  for (int i = 0; i < kFrames; ++i) frames[std::size_t(i)] = i;
  for (auto _ : state) {
    std::vector<QImage> thumbnails = ODFilmFramesView::makeThumbnails(*film().data, frames, kStripHeight, 1.0);
    benchmark::DoNotOptimize(thumbnails.data());
    if (thumbnails.back().height() != int(kStripHeight)) state.SkipWithError("a thumbnail of another size");
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(OurFilmStripAllThumbnails)->Unit(benchmark::kMillisecond)->UseRealTime();

void OurFilmStripFirstView(benchmark::State& state) {
  if (!filmReady(state)) return;
  QImage target(600, int(kStripHeight), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QScrollArea area;
    area.resize(600, int(kStripHeight) + 20);
    auto* strip = new ODFilmFramesView;
    strip->resize(10, int(kStripHeight));
    area.setWidget(strip);
    strip->setDocumentData(film().data);
    strip->render(&target, QPoint(), QRegion(0, 0, 600, int(kStripHeight)));
    benchmark::DoNotOptimize(target.constBits());
    state.counters["thumbnails_made"] = double(strip->renderedThumbnailCount());
  }
}
BENCHMARK(OurFilmStripFirstView)->Unit(benchmark::kMillisecond)->UseRealTime();

void MagickCoalesceThumbnail(benchmark::State& state) {
  if (!filmReady(state)) return;
  const double frameBytes = double(kWidth) * kHeight * double(sizeof(MagickCore::PixelPacket));
  // A run read and coalesced, with the frame carried over, well within the allowance.
  const int run = std::max(1, int(double(Magick::ResourceLimits::memory()) / (6 * frameBytes)));
  const Magick::Geometry size(int(kStripHeight * kWidth / kHeight + 0.5), int(kStripHeight));
  try {
  for (auto _ : state) {
    std::vector<Magick::Image> thumbnails;
    Magick::Image last;
    bool haveLast = false;
    for (int first = 0; first < kFrames; first += run) {
      state.PauseTiming();
      // The film's frames from the single-frame files it was joined from (ImageMagick
      // reading a scene range of the joined film runs out of its allowance).
      std::vector<Magick::Image> frames;
      for (int i = first; i < std::min(kFrames, first + run); ++i)
        frames.emplace_back(film().folder + "/f" + std::to_string(i % kDistinct) + ".gif");
      state.ResumeTiming();
      if (haveLast) frames.insert(frames.begin(), last);
      std::vector<Magick::Image> composed;
      Magick::coalesceImages(&composed, frames.begin(), frames.end());
      frames.clear();
      if (haveLast) composed.erase(composed.begin());
      last = composed.back();
      haveLast = true;
      for (Magick::Image& frame : composed) {
        frame.thumbnail(size);
        thumbnails.push_back(frame);
      }
    }
    if (int(thumbnails.size()) != kFrames) state.SkipWithError("ImageMagick made another number of thumbnails");
    benchmark::DoNotOptimize(thumbnails.data());
  }
  } catch (const Magick::Exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
  state.counters["frames_per_run"] = run;
}
BENCHMARK(MagickCoalesceThumbnail)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  Magick::InitializeMagick(argv[0]);
  od::bench::OwnSettingsFolder settings;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  od::test::startCoreAsInstalled();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  film().data.reset();
  return 0;
}
