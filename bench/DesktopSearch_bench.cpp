// The desktop search over a tree of image files (20,000 by default; OD_BENCH_SEARCH_FILES
// sets another count), a hundredth of them carrying the keyword "Beach": the cold crawl
// into a new index, a warm crawl that finds nothing changed, and the query for the word
// alone, beside ExifTool's recursive pick of the same files and, where it is installed,
// tracker3's search. Goals: a warm query under 200 ms; a cold crawl within 1.2x of
// ExifTool's time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Backend/Shared/Core/StartCore.h"
#include "Browser/Caches/ODSearchIndex.h"
#include "bench/ChildRun.h"

namespace {

namespace fs = std::filesystem;

// Measures crawling and querying a search index over a generated tree, next to two command-line
// tools. The tree is built once, on the first call of searchTree, and shared by the benchmarks
// that need it. Index files lie in scratch, outside root, so a crawl never meets them. Each index
// query goes through checkFound, which compares its result with beach, the number of keyword files
// counted while the tree was made.
struct SearchTree {
  std::string scratch, root;
  std::size_t files = 0, beach = 0;
};

// The static is filled by the first caller, ahead of that benchmark's timed loop. It also starts
// the core, so a benchmark has to call this before it opens an index. A failed setup step aborts
// the run, as no figure would mean anything without the tree.
const SearchTree& searchTree() {
  static const SearchTree tree = [] {
    od::startCore();
    SearchTree t;
    const char* count = std::getenv("OD_BENCH_SEARCH_FILES");
    t.files = count ? std::size_t(std::atol(count)) : 20000;
    std::string pattern = (fs::temp_directory_path() / "od-bench-search-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so the string has to be writable and holds
    // the real path afterwards.
    if (!mkdtemp(pattern.data())) std::abort();
    t.scratch = pattern;
    t.root = t.scratch + "/tree";
    const std::string unique = t.scratch + "/unique";
    fs::create_directories(unique);
    std::ofstream(t.scratch + "/make.py") << "import sys\nfrom PIL import Image\n"
                                          << "for i in range(100):\n"
                                          << "    Image.new('RGB', (64, 48), (i, 90, 160)).save('%s/u%03d.jpg' % "
                                             "(sys.argv[1], i), quality=85)\n";
    // Of the 100 pictures only u000 gets Beach. The glob matches u010 to u099, which get Sea and a
    // caption, while u001 to u009 stay without keywords. The glob stands outside the quotes
    // because the shell has to expand it.
    if (std::system(("/usr/bin/python3 " + odbench::quoted(t.scratch + "/make.py") + " " + odbench::quoted(unique)).c_str()) != 0 ||
        std::system(("exiftool -q -q -overwrite_original -IPTC:Keywords=Beach -IPTC:Keywords=Sun " +
                     odbench::quoted(unique + "/u000.jpg") + " && exiftool -q -q -overwrite_original -IPTC:Keywords=Sea " +
                     "-IPTC:Caption-Abstract='Harbour at noon' " + odbench::quoted(unique) + "/u0[1-9]*.jpg")
                        .c_str()) != 0)
      std::abort();
    // The files are hard links to the 100 pictures, so a large tree costs little disk space; links
    // need one file system, hence both folders under scratch. File 12345 becomes d24/p12345.jpg
    // and links to u045.jpg.
    for (std::size_t i = 0; i < t.files; ++i) {
      const std::string folder = t.root + "/d" + std::to_string(i / 500);
      // Every 500th file opens a new folder, which must exist before the first link into it;
      // 20,000 files give 40 folders.
      if (i % 500 == 0) fs::create_directories(folder);
      char name[32];
      std::snprintf(name, sizeof name, "/u%03zu.jpg", i % 100);
      fs::create_hard_link(unique + name, folder + "/p" + std::to_string(i) + ".jpg");
      // Counts the links to u000: 200 for 20,000 files, and 3 for 250 (files 0, 100 and 200).
      if (i % 100 == 0) ++t.beach;
    }
    return t;
  }();
  return tree;
}

void checkFound(benchmark::State& state, std::size_t found) {
  if (found != searchTree().beach) state.SkipWithError("the index found another number of files");
  state.counters["found"] = double(found);
}

void BM_ColdCrawlThenQuery(benchmark::State& state) {
  const SearchTree& tree = searchTree();
  for (auto _ : state) {
    const std::string file = tree.scratch + "/cold.sqlite";
    // SQLite keeps its write-ahead log and shared memory beside the database, so all three go to
    // make the crawl truly start from nothing. Removing a file that is not there is no error.
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file + suffix);
    const auto index = od::ODSearchIndex::open(file);
    index->crawl({tree.root}, od::ODSearchIndex::programAttributes, {});
    checkFound(state, index->find({"beach"}, {tree.root}).size());
  }
}
BENCHMARK(BM_ColdCrawlThenQuery)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_WarmCrawlThenQuery(benchmark::State& state) {
  const SearchTree& tree = searchTree();
  const auto index = od::ODSearchIndex::open(tree.scratch + "/warm.sqlite");
  // This untimed crawl fills the index, so the timed ones meet a tree that is already recorded.
  index->crawl({tree.root}, od::ODSearchIndex::programAttributes, {});
  for (auto _ : state) {
    index->crawl({tree.root}, od::ODSearchIndex::programAttributes, {});
    checkFound(state, index->find({"beach"}, {tree.root}).size());
  }
}
BENCHMARK(BM_WarmCrawlThenQuery)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_WarmQuery(benchmark::State& state) {
  const SearchTree& tree = searchTree();
  const auto index = od::ODSearchIndex::open(tree.scratch + "/warm.sqlite");
  // Both warm benchmarks use the same index file; crawling here as well lets this one run alone
  // under a filter.
  index->crawl({tree.root}, od::ODSearchIndex::programAttributes, {});
  for (auto _ : state) checkFound(state, index->find({"beach"}, {tree.root}).size());
}
BENCHMARK(BM_WarmQuery)->Unit(benchmark::kMillisecond);

void BM_ExifToolPick(benchmark::State& state) {
  const SearchTree& tree = searchTree();
  for (auto _ : state) {
    // Single quotes keep the shell from expanding $Keywords and $Directory, which ExifTool itself
    // must read.
    const odbench::ChildRun run = odbench::measureChild(
        "exiftool -r -q -if '$Keywords=~/beach/i' -p '$Directory/$FileName' " + odbench::quoted(tree.root) + " > /dev/null");
    // With UseManualTime the reported time is the value set here, the child's own wall time.
    state.SetIterationTime(run.wall);
    state.counters["load"] = run.load;
  }
}
BENCHMARK(BM_ExifToolPick)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_TrackerSearch(benchmark::State& state) {
  // The shell's lookup fails when the program is absent, and the benchmark is then reported as
  // skipped instead of timing a failed command.
  if (std::system("command -v tracker3 > /dev/null 2>&1") != 0) {
    state.SkipWithError("tracker3 is not installed");
    return;
  }
  for (auto _ : state) state.SetIterationTime(odbench::measureChild("tracker3 search beach > /dev/null 2>&1").wall);
}
BENCHMARK(BM_TrackerSearch)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
