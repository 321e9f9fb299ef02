// The browser's quick convert of 200 camera-size JPEGs (4,000 x 3,000, quality 90) to PNG
// beside ImageMagick's Magick++ reading and writing the same files in this process:
//   OurQuickConvert   the engine's conversion as the quick convert runs it (no batch,
//                     save format 26, PNG), on the process pool's workers;
//   MagickQuickConvert Magick++ `read` then `write` of each file as PNG, as many threads
//                     as the pool has workers, each image on one thread (ImageMagick's
//                     own threads limited to 1 so that the two use the same cores).
// Debian's ImageMagick policy caps the pixels it keeps in memory (256 MiB); what does
// not fit goes to mapped files on disk, which makes it several times slower and no fair
// peer. The process keeps to as many processors as pictures fit in that memory (two
// camera pictures on Debian's policy, fewer processors on a smaller machine) before the
// core starts, so that the pool and the Magick++ threads are as many.
// The files are hard links over 20 pictures made when the benchmark starts, so that the
// page cache holds them; each run writes into an emptied folder.
#include <Magick++.h>
#include <benchmark/benchmark.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Backend/Shared/Batch/BatchRecords.h"
#include "Backend/Utils/OrderedDictionary.h"
#include "Batch/ODConvertAndModifyBridge.h"
#include "Controllers/AppCore/ODBridge.h"
#include "bench/CameraPhotos.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPictures = 20, kFiles = 200;

using Photos = bench::CameraPhotos;

const Photos& photos() {
  static const Photos p("od-bench-quickconvert", "converted", kPictures, kFiles);
  return p;
}

unsigned workers() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return unsigned(std::max(1, CPU_COUNT(&set)));
}

// Keeps the process to the first processors it may run on, as many as camera pictures
// fit in ImageMagick's memory allowance (at least one).
void keepToPicturesInMemory() {
  const double picture = 4000.0 * 3000.0 * double(sizeof(MagickCore::PixelPacket));
  const int fit = std::max(1, int(double(Magick::ResourceLimits::memory()) / picture));
  cpu_set_t set, kept;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return;
  CPU_ZERO(&kept);
  for (int cpu = 0, n = 0; cpu < CPU_SETSIZE && n < fit; ++cpu)
    if (CPU_ISSET(cpu, &set)) {
      CPU_SET(cpu, &kept);
      ++n;
    }
  sched_setaffinity(0, sizeof kept, &kept);
}

void OurQuickConvert(benchmark::State& state) {
  const Photos& p = photos();
  if (p.files.empty()) return state.SkipWithError("no pictures");
  od::ODOrderedDictionary parameters;
  parameters.setObject(od::PropertyValue(26), "ODConvertAndModifyDestinationFormat");  // PNG
  for (auto _ : state) {
    state.PauseTiming();
    p.emptyDestination();
    state.ResumeTiming();
    const bool converted = od::ODConvertAndModifyBridge::convertAndModifyImagesAtPaths(
        p.files, &p.source, &p.destination, nullptr, false, od::kBatchKindConvert, &parameters, nullptr, nullptr);
    if (!converted || Photos::filesIn(p.destination) != p.files.size())
      return state.SkipWithError("the conversion failed");
  }
  state.counters["files"] = double(p.files.size());
}

void MagickQuickConvert(benchmark::State& state) {
  const Photos& p = photos();
  if (p.files.empty()) return state.SkipWithError("no pictures");
  Magick::ResourceLimits::thread(1);
  for (auto _ : state) {
    state.PauseTiming();
    p.emptyDestination();
    state.ResumeTiming();
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < workers(); ++t)
      threads.emplace_back([&] {
        for (std::size_t i; (i = next.fetch_add(1)) < p.files.size();) try {
            Magick::Image image;
            image.read(p.files[i]);
            image.write(p.destination + "/" + fs::path(p.files[i]).stem().string() + ".png");
          } catch (const Magick::Exception&) {
            // Counted below: the file is not written.
          }
      });
    for (std::thread& t : threads) t.join();
    if (Photos::filesIn(p.destination) != p.files.size()) return state.SkipWithError("Magick++ failed");
  }
  state.counters["files"] = double(p.files.size());
}

BENCHMARK(OurQuickConvert)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(MagickQuickConvert)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  Magick::InitializeMagick(argv[0]);
  keepToPicturesInMemory();
  od::ODBridge::ODBackendInitialize();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
