// The rename dialog's preview: one pass naming 10,000 JPEGs with a four-digit counter,
// the capture date (EXIF DateTimeOriginal) as "_YYYY-MM-DD" after the name and a find
// and replace on. The first pass of a showing reads every file's capture date; the
// passes after an option change take the dates kept by the first (1,000 and 10,000
// files). Beside them, one exiftool process printing the same files' DateTimeOriginal,
// the cost of reading the dates alone. The files are hard links over one small JPEG
// whose date exiftool wrote. The program's user folders go below the benchmark's own
// folder. Needs exiftool.
#include <Magick++.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Batch/Editor/ODRunOptionStates.h"
#include "Controllers/AppCore/ODBridge.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 10000;

struct Photos {
  std::string root, skipReason;
  std::vector<std::string> files;
  Photos() {
    std::string pattern = (fs::temp_directory_path() / "od-bench-rename-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      skipReason = "cannot make the folder";
      return;
    }
    root = pattern;
    if (std::system("command -v exiftool >/dev/null") != 0) {
      skipReason = "needs exiftool";
      return;
    }
    fs::create_directories(root + "/photos");
    const std::string picture = root + "/picture.jpg";
    Magick::Image image(Magick::Geometry(160, 120), Magick::Color("steelblue"));
    image.quality(85);
    image.write(picture);
    const std::string date = "exiftool -q -overwrite_original '-DateTimeOriginal=2024:03:07 10:11:12' '" + picture + "'";
    if (std::system(date.c_str()) != 0) {
      skipReason = "exiftool could not write the date";
      return;
    }
    for (int i = 0; i < kFiles; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/photos/IMG_%05d.jpg", i + 1);
      files.push_back(root + name);
      fs::create_hard_link(picture, files.back());
    }
  }
  ~Photos() {
    std::error_code ec;
    if (!root.empty()) fs::remove_all(root, ec);
  }
};

Photos& photos() {
  static Photos p;
  return p;
}

/// Counter, capture date and find-and-replace on, every other option off.
void setUpRename() {
  static bool done = false;
  if (done) return;
  done = true;
  od::ODBContextManager* context = od::ODBContextManager::sharedInstance();
  od::uncheckAllRenameOptions(context);
  od::T_ParameterRec* p = context->paramPtr();
  od::ODUserDefaultsStore* d = context->stdUserDefaults();
  od::setParamRenameAddIndex(p, 1);
  od::setParamRenameIndexDigits(p, 4);
  od::setParamRenameAddIndexPosition(p, 0);
  od::setParamRenameAddDate(p, 1);
  od::setParamRenameAddDateKindFirst(p, 2);
  od::setParamRenameAddDateWhereFirst(p, 1);
  d->setObject(od::PropertyValue(std::string("_YYYY-MM-DD")), "ODDateFormat");
  od::setParamRenameReplace(p, 1);
  d->setObject(od::PropertyValue(std::string("IMG")), "ODRenameFind");
  d->setObject(od::PropertyValue(std::string("trip")), "ODRenameReplace");
}

bool ready(benchmark::State& state) {
  const Photos& p = photos();
  if (!p.skipReason.empty()) {
    state.SkipWithError(p.skipReason.c_str());
    return false;
  }
  setUpRename();
  return true;
}

bool expected(benchmark::State& state, const std::vector<od::ODRenamePreviewLine>& lines) {
  if (lines.empty() || lines.front().name != "0001trip_00001_2024-03-07.jpg") {
    state.SkipWithError(("unexpected first name " + (lines.empty() ? std::string() : lines.front().name)).c_str());
    return false;
  }
  return true;
}

void firstPass(benchmark::State& state) {
  if (!ready(state)) return;
  od::ODBContextManager* context = od::ODBContextManager::sharedInstance();
  for (auto _ : state) {
    const od::ODRenamePreviewPass pass(photos().files);
    const std::vector<od::ODRenamePreviewLine> lines = pass.lines(context);
    if (!expected(state, lines)) return;
    benchmark::DoNotOptimize(lines.data());
  }
}

void optionChange(benchmark::State& state) {
  if (!ready(state)) return;
  od::ODBContextManager* context = od::ODBContextManager::sharedInstance();
  const std::vector<std::string> files(photos().files.begin(), photos().files.begin() + state.range(0));
  const od::ODRenamePreviewPass pass(files);
  pass.lines(context);  // the showing's first pass keeps the dates
  for (auto _ : state) {
    const std::vector<od::ODRenamePreviewLine> lines = pass.lines(context);
    if (!expected(state, lines)) return;
    benchmark::DoNotOptimize(lines.data());
  }
}

void exiftoolDates(benchmark::State& state) {
  if (!ready(state)) return;
  const std::string arguments = photos().root + "/exiftool.args";
  {
    std::ofstream out(arguments);
    for (const std::string& file : photos().files) out << file << '\n';
  }
  const std::string command = "exiftool -q -p '$DateTimeOriginal' -@ '" + arguments + "' >/dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("exiftool failed");
      return;
    }
}

}  // namespace

BENCHMARK(firstPass)->Name("RenamePreview/first_pass_10000")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(optionChange)
    ->Name("RenamePreview/option_change")
    ->Arg(1000)
    ->Arg(kFiles)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(exiftoolDates)->Name("RenamePreview/exiftool_dates_10000")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv) {
  Magick::InitializeMagick(*argv);
  const std::string& root = photos().root;
  if (!root.empty())
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
      const std::string folder = root + "/user/" + name;
      fs::create_directories(folder);
      setenv(name, folder.c_str(), 1);
    }
  od::ODBridge::ODBackendInitialize();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
