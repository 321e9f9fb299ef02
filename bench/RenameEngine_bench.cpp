// Building the new names of 50,000 files with numbering, a date pattern and a find and
// replace through the rename engine, beside the same rules written as a plain
// std::regex_replace and formatting loop (snprintf: Debian 12's compiler has no
// std::format).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "Backend/Shared/Batch/RenameEngine.h"

namespace {

constexpr int kFiles = 50000;

const std::vector<std::string>& names() {
  static const std::vector<std::string> list = [] {
    std::vector<std::string> v;
    v.reserve(kFiles);
    char name[32];
    for (int i = 0; i < kFiles; ++i) {
      std::snprintf(name, sizeof name, "IMG_%05d.JPG", i);
      v.push_back(name);
    }
    return v;
  }();
  return list;
}

/// One existing file stands for every listed one (the date step needs a file).
const od::FSRef& sampleFile() {
  static const od::FSRef ref = [] {
    const std::string path = (std::filesystem::temp_directory_path() / "od-rename-bench.jpg").string();
    std::ofstream(path) << "x";
    od::FSRef r{};
    od::FSRefFromPOSIXPath(path, &r);
    return r;
  }();
  return ref;
}

constexpr od::UInt32 kFileDate = 3455884800u;  // July 2013, seconds since 1904

void BM_RenameEngine(benchmark::State& state) {
  od::RenameSettings s;
  s.addIndex = 1;
  s.indexDigits = 3;
  s.addIndexPosition = 1;
  s.addDate = 1;
  s.addDateKindFirst = 1;
  s.dateFormat = "YYYY-MM-DD";
  s.addDateWithSpace = 1;
  s.replace = 1;
  s.find = "IMG";
  s.replaceWith = "Trip";
  const od::FSRef& file = sampleFile();
  for (auto _ : state) {
    od::RenameRunState run;
    for (std::size_t i = 0; i < names().size(); ++i)
      benchmark::DoNotOptimize(od::buildNewName(s, names()[i], kFileDate, &file, &run, std::int64_t(i)));
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * kFiles);
}
BENCHMARK(BM_RenameEngine)->Unit(benchmark::kMillisecond);

void BM_PlainRegexAndFormat(benchmark::State& state) {
  const std::regex find("IMG");
  for (auto _ : state) {
    std::int64_t counter = 0;
    for (const std::string& name : names()) {
      const std::time_t unixTime = std::time_t(std::int64_t(kFileDate) - 2082844800);
      std::tm d{};
      localtime_r(&unixTime, &d);
      const std::size_t dot = name.rfind('.');
      const std::string base = name.substr(0, dot), extension = name.substr(dot);
      char built[600];
      std::snprintf(built, sizeof built, "%04d-%02d-%02d %s%03lld%s", d.tm_year + 1900, d.tm_mon + 1, d.tm_mday,
                    base.c_str(), static_cast<long long>(++counter), extension.c_str());
      benchmark::DoNotOptimize(std::regex_replace(std::string(built), find, "Trip"));
    }
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * kFiles);
}
BENCHMARK(BM_PlainRegexAndFormat)->Unit(benchmark::kMillisecond);

}  // namespace


