// One caption and two keywords written into 1,000 camera-size JPEGs (4,000 x 3,000,
// quality 90) by the browser's several-files information action, with only those two
// fields ticked (the other files' fields kept), beside one exiftool process writing the
// same values into the same files (-overwrite_original). Neither re-encodes the pictures
// and both replace each file whole. The files are hard links over four pictures, made
// anew before each run, so that both start from the page cache. The program's user
// folders (the undo copies) are moved into the benchmark's own folder. Needs exiftool.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Backend/Shared/Core/StartCore.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Browser/FileCommands/ODFileCommandActions.h"
#include "Browser/FileCommands/ODFilesInfoApplyFlags.h"
#include "Browser/FileOperations/ODBrowserAction.h"
#include "bench/CameraPhotos.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 1000, kPictures = 4;
constexpr const char* kCaption = "Harbour at dawn, the fishing fleet coming in";

struct Photos {
  bench::CameraPhotos photos{"od-bench-iptc", "user", kPictures, kFiles};
  std::string skipReason;
  Photos() {
    if (photos.root.empty()) skipReason = "cannot make the photos";
    else if (std::system("command -v exiftool >/dev/null") != 0) skipReason = "needs exiftool";
  }
  /// Every file a fresh link to its picture again.
  void relink() const {
    for (int i = 0; i < kFiles; ++i) {
      const std::string& file = photos.files[std::size_t(i)];
      fs::remove(file);
      fs::create_hard_link(photos.root + "/pictures/p" + std::to_string(i % kPictures) + ".jpg", file);
    }
  }
};

Photos& photos() {
  static Photos p;
  return p;
}

void writeOrdalith(benchmark::State& state) {
  Photos& p = photos();
  if (!p.skipReason.empty()) {
    state.SkipWithError(p.skipReason.c_str());
    return;
  }
  od::startCore();
  od::ODBContextManager* context = od::ODBContextManager::sharedInstance();
  od::ODFilesInfoApplyFlags flags;
  flags.setAll(0);
  flags.mark(od::ODFilesInfoApplyFlags::caption);
  flags.mark(od::ODFilesInfoApplyFlags::keywords);
  flags.store(context);
  const od::ODBrowserActionsController::Ptr controller = od::ODBrowserActionsController::initPrivate();
  for (auto _ : state) {
    state.PauseTiming();
    p.relink();
    state.ResumeTiming();
    const bool started = controller->performAction(od::ODFileCommandActions::actionWriteIPTCForFiles(
        {{"Caption", kCaption}, {"Keywords", "harbour; dawn"}}, p.photos.files));
    if (!started) {
      state.SkipWithError("the action did not start");
      return;
    }
    while (controller->actionInProgress() || controller->queuedActions() != 0 ||
           controller->undoManager().actionInProgress())
      if (od::drainMainQueue() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void writeExiftool(benchmark::State& state) {
  Photos& p = photos();
  if (!p.skipReason.empty()) {
    state.SkipWithError(p.skipReason.c_str());
    return;
  }
  const std::string arguments = p.photos.root + "/exiftool.args";
  {
    std::ofstream out(arguments);
    out << "-q\n-overwrite_original\n-Caption-Abstract=" << kCaption << "\n-Keywords=harbour\n-Keywords=dawn\n";
    for (const std::string& file : p.photos.files) out << file << '\n';
  }
  const std::string command = "exiftool -@ '" + arguments + "' >/dev/null";
  for (auto _ : state) {
    state.PauseTiming();
    p.relink();
    state.ResumeTiming();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("exiftool failed");
      return;
    }
  }
}

}  // namespace

BENCHMARK(writeOrdalith)->Name("MultiFileIPTC/ordalith")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(writeExiftool)->Name("MultiFileIPTC/exiftool")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv) {
  // The user folders go below the benchmark's own folder before any thread runs.
  const std::string& root = photos().photos.root;
  if (!root.empty())
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
      const std::string folder = root + "/user/" + name;
      fs::create_directories(folder);
      setenv(name, folder.c_str(), 1);
    }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
