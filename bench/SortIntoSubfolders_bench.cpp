// Sorting a camera's folder into year / month / day folders, as the user waits for it:
// 10,000 small JPEGs with EXIF capture dates over two years (OD_BENCH_SORT_FILES sets
// another count), moved into their date folders by the browser's sort (EXIF date only,
// leading zeros, one file system) beside `exiftool '-Directory<DateTimeOriginal' -d
// %Y/%m/%d` on a copy of the same tree. The pictures are 730 dated originals, hard-linked
// under every name, so that making each run's tree costs little; the sort reads every
// file's EXIF all the same.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Backend/Shared/Batch/SortIntoFolders.h"
#include "Backend/Shared/Core/StartCore.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "bench/ChildRun.h"

namespace {

namespace fs = std::filesystem;

struct SortBenchFolders {
  fs::path root, originals;
  int count = 10000;
  std::vector<std::string> names;
  bool ready = false;
  SortBenchFolders() {
    if (const char* n = std::getenv("OD_BENCH_SORT_FILES")) count = std::max(1, std::atoi(n));
    std::string pattern = (fs::temp_directory_path() / "od-sort-bench-XXXXXX").string();
    root = mkdtemp(pattern.data());
    originals = root / "originals";
    fs::create_directories(originals);
    const std::string script = (root / "make.py").string();
    std::ofstream(script) << "import sys, os\nfrom PIL import Image\n"
                             "for i in range(730):\n"
                             "    Image.new('RGB', (64, 48), (i % 255, 90, 160)).save(os.path.join(sys.argv[1], "
                             "'d%03d.jpg' % i), quality=80)\n";
    std::ofstream arguments(root / "dates.args");
    for (int i = 0; i < 730; ++i) {
      const int year = 2019 + i / 365, dayOfYear = i % 365;
      const int month = 1 + dayOfYear / 31 % 12, day = 1 + dayOfYear % 28;
      char line[4200];
      std::snprintf(line, sizeof line, "-q\n-q\n-overwrite_original\n-DateTimeOriginal=%04d:%02d:%02d 10:00:00\n%s/d%03d.jpg\n-execute\n",
                    year, month, day, originals.c_str(), i);
      arguments << line;
    }
    arguments.close();
    ready = std::system(("/usr/bin/python3 " + odbench::quoted(script) + " " + odbench::quoted(originals.string())).c_str()) == 0 &&
            std::system(("exiftool -q -q -@ " + odbench::quoted((root / "dates.args").string())).c_str()) == 0;
    for (int i = 0; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "IMG_%05d.jpg", i);
      names.push_back(name);
    }
  }
  ~SortBenchFolders() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  /// A fresh flat tree of the files, hard-linked to the originals.
  fs::path freshTree(const char* name) {
    const fs::path tree = root / name;
    fs::remove_all(tree);
    fs::create_directories(tree);
    for (int i = 0; i < count; ++i) fs::create_hard_link(originals / ("d" + threeDigits(i % 730) + ".jpg"), tree / names[std::size_t(i)]);
    return tree;
  }
  static std::string threeDigits(int n) {
    char text[8];
    std::snprintf(text, sizeof text, "%03d", n);
    return text;
  }
};

SortBenchFolders& sortFolders() {
  static SortBenchFolders folders;
  return folders;
}

void BM_SortIntoDateFolders(benchmark::State& state) {
  static const bool started = [] {
    od::startCore();
    return true;
  }();
  (void)started;
  SortBenchFolders& f = sortFolders();
  if (!f.ready) {
    state.SkipWithError("python3-pil or exiftool missing");
    return;
  }
  od::ODBContextManager* context = od::ODBContextManager::sharedInstance();
  od::ODUserDefaultsStore* defaults = context->stdUserDefaults();
  defaults->setBool(false, "ODImageCaptureLeadingSpaces");
  defaults->setBool(true, "ODImageCaptureLeadingZeros");
  defaults->setBool(false, "ODImageCaptureAddMonthName");
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path tree = f.freshTree("ours");
    std::vector<od::FSRef> refs(f.names.size());
    for (std::size_t i = 0; i < refs.size(); ++i) od::FSRefFromPOSIXPath((tree / f.names[i]).string(), &refs[i]);
    state.ResumeTiming();
    od::sortFilesIntoFolders(context, refs.data(), int(refs.size()), 1);
  }
  state.counters["files"] = double(f.count);
}
BENCHMARK(BM_SortIntoDateFolders)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ExiftoolDirectoryFromDate(benchmark::State& state) {
  SortBenchFolders& f = sortFolders();
  if (!f.ready) {
    state.SkipWithError("python3-pil or exiftool missing");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path tree = f.freshTree("exiftool");
    const std::string command = "exiftool -q -q '-Directory<DateTimeOriginal' -d " +
                                odbench::quoted(tree.string() + "/%Y/%m/%d") + " " + odbench::quoted(tree.string());
    state.ResumeTiming();
    if (std::system(command.c_str()) != 0) state.SkipWithError("exiftool failed");
  }
  state.counters["files"] = double(f.count);
}
BENCHMARK(BM_ExiftoolDirectoryFromDate)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
