// Stepping to the next file of a folder of 20,000 pictures with numeric name sorting,
// beside a plain std::sort of the same names with ICU's numeric collator.
#include <benchmark/benchmark.h>

#include <unicode/coll.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Controllers/ImageWindow/ODFolderStep.h"

namespace {

namespace fs = std::filesystem;
constexpr int kFiles = 20000;

/// A folder of kFiles empty pictures "img<n>.jpg", made once and removed at exit.
struct Folder {
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "od-bench-step-XXXXXX").string();
    path = mkdtemp(pattern.data()) ? pattern : std::string();
    for (int i = 0; i < kFiles && !path.empty(); ++i) {
      names.push_back("img" + std::to_string(i) + ".jpg");
      std::ofstream(path + "/" + names.back());
    }
  }
  ~Folder() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
  std::string path;
  std::vector<std::string> names;
};

Folder& folder() {
  static Folder f;
  return f;
}

void BM_NextImageNumeric(benchmark::State& state) {
  Folder& f = folder();
  od::ODFolderStepOptions options;
  options.numberSorting = true;
  const std::string current = f.path + "/img10000.jpg";
  for (auto _ : state) benchmark::DoNotOptimize(od::nextImagePath(current, options));
}
BENCHMARK(BM_NextImageNumeric)->Unit(benchmark::kMillisecond);

void BM_ICUCollatorSort(benchmark::State& state) {
  Folder& f = folder();
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale::getRoot(), status));
  collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
  collator->setStrength(icu::Collator::SECONDARY);
  for (auto _ : state) {
    std::vector<std::string> names = f.names;
    std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
      UErrorCode s = U_ZERO_ERROR;
      return collator->compareUTF8(a, b, s) == UCOL_LESS;
    });
    benchmark::DoNotOptimize(names.data());
  }
}
BENCHMARK(BM_ICUCollatorSort)->Unit(benchmark::kMillisecond);

}  // namespace
