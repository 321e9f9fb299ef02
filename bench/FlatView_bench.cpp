// A flat view of 100,000 files in 1,000 folders (ten levels of a hundred), filled with
// its items (one per file, read as the browser reads them), beside
// std::filesystem::recursive_directory_iterator listing the same tree without items.
// The tree is made once in a temporary folder and removed at the end.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Browser/Controllers/ODFlatViewController.h"
#include "Browser/FileSystemModel/BaseModel/ODRootFolderItem.h"

namespace od {
namespace {

namespace fs = std::filesystem;

constexpr int kFolders = 1000, kFilesPerFolder = 100;

struct Tree {
  Tree() {
    std::string pattern = (fs::temp_directory_path() / "od-bench-flat-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    root = pattern;
    for (int f = 0; f < kFolders; ++f) {
      const fs::path folder = fs::path(root) / ("level " + std::to_string(f / 100)) / ("roll " + std::to_string(f));
      fs::create_directories(folder);
      for (int i = 0; i < kFilesPerFolder; ++i) std::ofstream(folder / ("IMG_" + std::to_string(i) + ".jpg")) << i;
    }
  }
  ~Tree() {
    std::error_code ec;
    if (!root.empty()) fs::remove_all(root, ec);
  }
  std::string root;
};

Tree& tree() {
  static Tree made;
  return made;
}

void BM_FlatViewFill(benchmark::State& state) {
  const std::shared_ptr<ODRootFolderItem> root = ODRootFolderItem::make();
  const auto controller = ODFlatViewController::make(root->flatFolderItem());
  controller->setSourcePath(tree().root);
  long files = 0;
  for (auto _ : state) {
    controller->searchFiles();
    files = controller->flatFolderItem()->numberOfFilesOnlyVisible(false);
  }
  state.counters["files"] = double(files);
}
BENCHMARK(BM_FlatViewFill)->Unit(benchmark::kMillisecond);

void BM_RecursiveDirectoryIterator(benchmark::State& state) {
  long files = 0;
  for (auto _ : state) {
    files = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(tree().root))
      if (!entry.is_directory()) ++files;
    benchmark::DoNotOptimize(files);
  }
  state.counters["files"] = double(files);
}
BENCHMARK(BM_RecursiveDirectoryIterator)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace od

BENCHMARK_MAIN();
