// The regression driver of the fuzz targets: every target's entry point, linked into one
// program without libFuzzer.
//   fuzz_regression <target> <folder>
// runs the target's initialisation (when it has one), then feeds it the empty input and
// every file of the folder (its seeds and saved findings, in name order), each in a heap
// buffer of exactly its size, as libFuzzer does: under the sanitizers a read outside the
// data or a leak stops the run. An input after which the process's peak memory passes
// libFuzzer's -rss_limit_mb of the long runs (2048 MiB) fails the run too, so that a budget
// lax enough to let a file buy that much is a finding here as well. An input still running
// after kInputSeconds (libFuzzer's -timeout of the short runs) is a hang: the run stops at
// once naming it, instead of at CTest's time-out. Exit 0 when every input passed.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace od::fuzz {

struct RegressionTarget {
  const char* name;
  int (*entry)(const std::uint8_t*, std::size_t);
  int (*init)(int*, char***);
};

}  // namespace od::fuzz

#include "FuzzTargets.inc"

namespace {

constexpr long kPeakLimitMiB = 2048;
constexpr int kInputSeconds = 10;

/// Ends the process (exit 1, a line naming the input) when the input being run is still
/// running kInputSeconds after it started.
class HangWatch {
 public:
  explicit HangWatch(const char* target) : target_(target), thread_([this] { watch(); }) {}
  ~HangWatch() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  void start(const std::string& label) {
    std::lock_guard<std::mutex> lock(mutex_);
    label_ = label;
    deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(kInputSeconds);
    running_ = true;
    wake_.notify_all();
  }
  void stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
  }

 private:
  void watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!done_) {
      if (!running_) {
        wake_.wait(lock);
      } else if (wake_.wait_until(lock, deadline_) == std::cv_status::timeout && running_ &&
                 std::chrono::steady_clock::now() >= deadline_) {
        std::fprintf(stderr, "fuzz_regression: %s: %s still running after %d s: it hangs\n", target_,
                     label_.c_str(), kInputSeconds);
        std::fflush(stderr);
        std::_Exit(1);
      }
    }
  }
  const char* target_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::string label_;
  std::chrono::steady_clock::time_point deadline_;
  bool running_ = false;
  bool done_ = false;
  std::thread thread_;
};

long peakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

/// Runs one input; false (with a line on stderr) when it passed the memory limit.
bool runInput(const od::fuzz::RegressionTarget& target, const std::vector<char>& bytes, const std::string& label,
              double* slowest, std::string* slowestLabel, HangWatch* watch) {
  // new[] of no bytes is a real allocation too: a read of the empty input is caught.
  auto copy = std::make_unique<std::uint8_t[]>(bytes.size());
  if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
  const auto start = std::chrono::steady_clock::now();
  watch->start(label);
  target.entry(copy.get(), bytes.size());
  watch->stop();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (seconds > *slowest) {
    *slowest = seconds;
    *slowestLabel = label;
  }
  const long peak = peakMiB();
  if (peak > kPeakLimitMiB) {
    std::fprintf(stderr, "fuzz_regression: %s: %s raised the peak memory to %ld MiB (limit %ld MiB)\n", target.name,
                 label.c_str(), peak, kPeakLimitMiB);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fuzz_regression <target> <folder>\n");
    return 2;
  }
  const std::string name = argv[1];
  const auto* target = std::find_if(std::begin(kFuzzTargets), std::end(kFuzzTargets),
                                    [&](const od::fuzz::RegressionTarget& t) { return name == t.name; });
  if (target == std::end(kFuzzTargets)) {
    std::fprintf(stderr, "fuzz_regression: no target %s\n", name.c_str());
    return 2;
  }
  std::error_code error;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(argv[2], error))
    if (entry.is_regular_file()) files.push_back(entry.path());
  if (error) {
    std::fprintf(stderr, "fuzz_regression: %s: no folder %s\n", target->name, argv[2]);
    return 2;
  }
  std::sort(files.begin(), files.end());
  if (target->init) target->init(&argc, &argv);

  double slowest = 0;
  std::string slowestLabel;
  HangWatch watch(target->name);
  bool passed = runInput(*target, {}, "the empty input", &slowest, &slowestLabel, &watch);
  for (const auto& path : files) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
      std::fprintf(stderr, "fuzz_regression: %s: cannot read %s\n", target->name, path.c_str());
      return 2;
    }
    passed = runInput(*target, bytes, path.filename().string(), &slowest, &slowestLabel, &watch) && passed;
  }
  std::printf("fuzz_regression: %s: %zu files, slowest %s (%.2f s), peak %ld MiB\n", target->name, files.size(),
              slowestLabel.c_str(), slowest, peakMiB());
  return passed ? 0 : 1;
}
