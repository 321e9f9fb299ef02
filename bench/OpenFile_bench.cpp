// Opens one file through the load routine (intake, format detection or the dispatch
// table's reader, post-load finishing), as the application does. Run under
// `/usr/bin/time -f %M` it gives the peak memory of one open; timing comes from Google
// Benchmark as usual.
//
//   od_bench_OpenFile FILE [--index N] [--repeat N] [benchmark flags]
//
// --index is the load format index (default 1: format detection); --repeat the number
// of opens timed (default 1, so that the peak memory is that of a single open).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "Backend/Formats/Intake/IntakeTestSupport.h"
#include "Backend/Formats/Open/BuiltInReaders.h"
#include "Backend/Formats/Open/LoadDocument.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/ODQContexts.h"

namespace {

struct Options {
  std::string path;
  od::SInt32 index = 1;
  int repeat = 1;
};

void openFile(benchmark::State& state, const Options& options) {
  auto context = od::test::makeQuietContext();
  od::FSRef file{};
  od::FSRefFromPOSIXPath(options.path, &file);
  std::size_t width = 0, height = 0, bitsPerPixel = 0;
  for (auto _ : state) {
    std::shared_ptr<od::ODDocumentData> document;
    const bool ok = od::openDocumentFromFile(context.get(), options.index, &document, true, false, file, 1, nullptr,
                                             false, 0, 0, nullptr, nullptr, 0);
    if (!ok || !document) {
      state.SkipWithError("the file did not open");
      break;
    }
    od::CGContextRef image = od::getCurrentImageContext(document.get());
    width = od::CGBitmapContextGetWidth(image);
    height = od::CGBitmapContextGetHeight(image);
    bitsPerPixel = od::CGBitmapContextGetBitsPerPixel(image);
    benchmark::DoNotOptimize(image);
  }
  state.counters["width"] = double(width);
  state.counters["height"] = double(height);
  state.counters["bits_per_pixel"] = double(bitsPerPixel);
  state.counters["image_MiB"] = double(width * height * bitsPerPixel / 8) / double(1 << 20);
  state.counters["file_MiB"] = double(std::filesystem::file_size(options.path)) / double(1 << 20);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Options options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--index") == 0 && i + 1 < argc)
      options.index = od::SInt32(std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc)
      options.repeat = std::max(1, std::atoi(argv[++i]));
    else
      options.path = argv[i];
  }
  if (options.path.empty() || !std::filesystem::is_regular_file(options.path)) {
    std::fprintf(stderr, "usage: %s FILE [--index N] [--repeat N] [benchmark flags]\n", argv[0]);
    return 2;
  }
  od::registerBuiltInReaders();
  benchmark::RegisterBenchmark("BM_OpenFile", [options](benchmark::State& state) { openFile(state, options); })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(options.repeat);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
