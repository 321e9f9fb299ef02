// Importing a whole camera into a folder, as the user waits for it: 200 files of 8 MB on
// a camera served by libgphoto2's "Directory Browse" driver, downloaded by the camera
// transfer operation (through the camera's worker, a temporary beside each target and a
// rename), beside `gphoto2 --get-all-files` on the same camera. OD_BENCH_CAMERA_FILES
// sets another count.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Acquisition/Cameras/ODICADeviceController.h"
#include "Acquisition/Cameras/ODICAFileOperation.h"
#include "Bridge/Runtime/ODMainQueue.h"

namespace {

namespace fs = std::filesystem;

// Builds a make-believe camera card in a temporary folder and times two ways of emptying it into a
// fresh folder. The first benchmark to ask for the card creates it and publishes its port in the
// environment; both then read the same files and write to separate folders under the same root.
// Each round clears its target with the clock stopped, so the timings cover the transfer and, for
// the command line tool, its start-up too.
struct CameraBenchFolders {
  fs::path root, camera;
  int count = 200;
  CameraBenchFolders() {
    // Text that is no number gives 0 from atoi, which max lifts to 1, so the card holds at least
    // one file.
    if (const char* n = std::getenv("OD_BENCH_CAMERA_FILES")) count = std::max(1, std::atoi(n));
    std::string pattern = (fs::temp_directory_path() / "od-camera-bench-XXXXXX").string();
    root = mkdtemp(pattern.data());
    camera = root / "card";
    fs::create_directories(camera / "DCIM" / "100BENCH");
    // One 8 MB picture, linked under every name: the camera's files cost the disk once.
    const fs::path original = root / "original.jpg";
    {
      std::vector<char> bytes(8u << 20);
      // The fixed seed gives the same bytes in every run; being noise after the two-byte JPEG
      // start marker, they serve for copying, not for decoding.
      std::mt19937 random(7);
      for (auto& b : bytes) b = char(random());
      bytes[0] = char(0xFF), bytes[1] = char(0xD8);
      std::ofstream(original, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    for (int i = 0; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "IMG_%04d.JPG", i);
      fs::create_hard_link(original, camera / "DCIM" / "100BENCH" / name);
    }
    // Set before the device controller is made in the transfer benchmark, so that the port is
    // already there when cameras are looked for.
    setenv("OD_GPHOTO_PORTS", ("disk:" + camera.string()).c_str(), 1);
  }
  ~CameraBenchFolders() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

CameraBenchFolders& benchFolders() {
  static CameraBenchFolders folders;
  return folders;
}

void BM_TransferWholeCamera(benchmark::State& state) {
  CameraBenchFolders& f = benchFolders();
  od::installCameraFileOperations();
  const auto devices = od::ODICADeviceController::make(nullptr);
  const auto camera = std::dynamic_pointer_cast<od::ODICADeviceItem>(devices->folderAtIndex(0, true));
  if (!camera) {
    state.SkipWithError("no camera");
    return;
  }
  // The listing grows while this thread drains the main queue, so a plain sleep here could wait
  // for ever. Timing starts once all the files are listed.
  while (camera->numberOfFilesOnlyVisible(true) < f.count) {
    if (od::drainMainQueue() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path target = f.root / "ours";
    fs::remove_all(target);
    fs::create_directories(target);
    state.ResumeTiming();
    auto operation = od::operationTransferICAItems(camera->filesOnlyVisible(true), target.string());
    operation->start();
    // Sleeps only when the queue had nothing to run, so the end may be noticed about 200
    // microseconds late, little beside a transfer counted in milliseconds.
    while (!operation->finished())
      if (od::drainMainQueue() == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(camera->cameraFileSize()));
  fs::remove_all(f.root / "ours");
}
BENCHMARK(BM_TransferWholeCamera)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Gphoto2GetAllFiles(benchmark::State& state) {
  CameraBenchFolders& f = benchFolders();
  // The tool saves into its current directory, hence the cd; the folder must exist before each
  // run, or the && stops the command and the benchmark reports a failure.
  const std::string command = "cd '" + (f.root / "peer").string() +
                              "' && gphoto2 --quiet --camera 'Directory Browse' --port 'disk:" + f.camera.string() +
                              "' --get-all-files >/dev/null 2>&1";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(f.root / "peer");
    fs::create_directories(f.root / "peer");
    state.ResumeTiming();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("gphoto2 failed");
      return;
    }
  }
  fs::remove_all(f.root / "peer");
}
// Wall time is what counts, as the copying happens in a child process whose CPU time this thread's
// clock would miss.
BENCHMARK(BM_Gphoto2GetAllFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
