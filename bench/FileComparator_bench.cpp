// The duplicate finder's searches as the user waits for them. Exact: a tree of 2,000
// files of about 1 MB each (OD_BENCH_DUPLICATE_FILES sets another count) holding 200
// copied pairs and 100 pairs of equal size with other bytes, searched to its groups
// beside `fdupes -r -A -H` on the same tree (a child process; the cache warm for both).
// Goal: within 1.2x of fdupes. Similar: the compare data of 40 camera-size JPEGs beside
// libvips' vips_thumbnail of the same files to 200 pixels (both decode DCT-scaled).
// Goal: within 1.5x of vips.
#include <benchmark/benchmark.h>

#include <vips/vips.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "Backend/Shared/Core/StartCore.h"
#include "Bridge/BrowserBridge/ODBrowserBridge.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Browser/Duplicates/ODFileComparator.h"
#include "bench/ChildRun.h"

namespace {

namespace fs = std::filesystem;

std::string scratchFolder(const char* name) {
  std::string pattern = (fs::temp_directory_path() / name).string();
  if (!mkdtemp(pattern.data())) std::abort();
  return pattern;
}

struct ExactTree {
  std::string root;
  std::size_t files = 0, pairs = 0;
};

const ExactTree& exactTree() {
  static const ExactTree tree = [] {
    od::startCore();
    ExactTree t;
    const char* count = std::getenv("OD_BENCH_DUPLICATE_FILES");
    t.files = count ? std::size_t(std::atol(count)) : 2000;
    t.pairs = t.files / 10;
    t.root = scratchFolder("od-bench-duplicates-XXXXXX");
    std::mt19937_64 random(7);
    std::vector<char> bytes;
    std::size_t made = 0, copies = 0;
    for (std::size_t i = 0; made < t.files; ++i) {
      const std::string folder = t.root + "/d" + std::to_string(i / 200);
      if (i % 200 == 0) fs::create_directories(folder);
      // Sizes of their own, except that every tenth file shares its size with the next.
      const std::size_t size = 1'000'000 + (i % 10 == 1 ? i - 1 : i) * 13;
      bytes.resize(size);
      for (std::size_t k = 0; k < size; k += 8) {
        const std::uint64_t v = random();
        std::memcpy(bytes.data() + k, &v, std::min<std::size_t>(8, size - k));
      }
      const std::string path = folder + "/IMG_" + std::to_string(i) + ".jpg";
      std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(size));
      ++made;
      // Every ninth file gets a copy beside it until the pairs are made.
      if (i % 9 == 5 && made < t.files && copies < t.pairs) {
        ++copies;
        fs::copy_file(path, folder + "/IMG_" + std::to_string(i) + " copy.jpg");
        ++made;
      }
    }
    return t;
  }();
  return tree;
}

void BM_ExactSearch(benchmark::State& state) {
  const ExactTree& tree = exactTree();
  std::size_t groups = 0;
  for (auto _ : state) {
    const od::ODFileComparator::Ptr comparator = od::ODFileComparator::initAtRootPath(tree.root);
    comparator->start();
    comparator->waitUntilFinished();
    groups = comparator->groups().size();
    od::drainMainQueue();
  }
  if (groups != tree.pairs) state.SkipWithError("another number of groups than of copied pairs");
  state.counters["groups"] = double(groups);
  state.counters["files"] = double(tree.files);
}
BENCHMARK(BM_ExactSearch)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExactSearchFdupes(benchmark::State& state) {
  const ExactTree& tree = exactTree();
  for (auto _ : state) {
    const odbench::ChildRun run = odbench::measureChild("fdupes -q -r -A -H " + odbench::quoted(tree.root) + " > /dev/null");
    if (run.status != 0) state.SkipWithError("fdupes failed");
    state.SetIterationTime(run.wall);
  }
}
BENCHMARK(BM_ExactSearchFdupes)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();

struct Photos {
  std::string folder;
  std::vector<std::string> paths;
};

const Photos& photos() {
  static const Photos p = [] {
    od::startCore();
    Photos out;
    out.folder = scratchFolder("od-bench-similar-XXXXXX");
    const std::string script = out.folder + "/make.py";
    std::ofstream(script) << "import sys\nfrom PIL import Image\n"
                             "for i in range(40):\n"
                             "    Image.effect_mandelbrot((4000, 3000), (-2.0 + i * 0.01, -1.2, 1.0, 1.2), 40)"
                             ".convert('RGB').save('%s/p%02d.jpg' % (sys.argv[1], i), quality=90)\n";
    if (std::system(("/usr/bin/python3 " + odbench::quoted(script) + " " + odbench::quoted(out.folder)).c_str()) != 0)
      std::abort();
    for (int i = 0; i < 40; ++i) out.paths.push_back(out.folder + "/p" + (i < 10 ? "0" : "") + std::to_string(i) + ".jpg");
    return out;
  }();
  return p;
}

void BM_SimilarCompareData(benchmark::State& state) {
  const Photos& p = photos();
  for (auto _ : state) {
    if (!od::ODBrowserBridge::beginFilesComparing()) state.SkipWithError("no comparison buffers");
    for (const std::string& path : p.paths) {
      od::ODFileCompareWrapper file(path, 0, std::nullopt, std::nullopt);
      if (!file.loadCompareData()) state.SkipWithError("no compare data");
    }
    od::ODBrowserBridge::endFilesComparing();
  }
  state.counters["files"] = double(p.paths.size());
}
BENCHMARK(BM_SimilarCompareData)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SimilarVipsThumbnail(benchmark::State& state) {
  const Photos& p = photos();
  if (VIPS_INIT("bench")) std::abort();
  vips_concurrency_set(1);
  for (auto _ : state) {
    for (const std::string& path : p.paths) {
      VipsImage* out = nullptr;
      if (vips_thumbnail(path.c_str(), &out, 200, "height", 200, nullptr) != 0) state.SkipWithError("vips failed");
      void* pixels = out ? vips_image_write_to_memory(out, nullptr) : nullptr;
      g_free(pixels);
      if (out) g_object_unref(out);
    }
  }
}
BENCHMARK(BM_SimilarVipsThumbnail)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
