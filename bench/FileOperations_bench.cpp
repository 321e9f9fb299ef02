// The file operations' copy beside `cp -r` on the same trees: 10,000 files of 1-64 KB
// in 100 folders, and one 2 GB file of random data. Both run on a disk file system (the
// system's temporary folder; not tmpfs, whose copies say nothing about disks) and need
// 5 GB free there: otherwise the benchmarks are skipped with a note.
#include <benchmark/benchmark.h>
#include <sys/statfs.h>
#include <sys/vfs.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Bridge/Runtime/ODMainQueue.h"
#include "Browser/FileSystemModel/ODFileOperation.h"

namespace {

namespace fs = std::filesystem;

constexpr long kTmpfsMagic = 0x01021994;
// Room for the 2 GiB file, the small files (at most 625 MiB) and one copy of either tree, as
// runCopy removes each copy before the next. The ull suffix matters: 5 << 30 overflows an int.
constexpr std::uint64_t kNeededFree = 5ull << 30;

// Fills whole 8-byte words from a xorshift generator; a tail shorter than 8 bytes stays as it was.
// The seed carries on from call to call, so successive blocks differ. It must not start at 0,
// which the shifts and xors would leave at 0 forever.
void fillRandom(std::vector<char>& bytes, std::uint64_t& seed) {
  for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
    seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
    std::memcpy(bytes.data() + i, &seed, 8);
  }
}

// Either skipReason is set and root stays empty, or the source trees lie under root. Callers check
// skipReason before using the paths.
struct Trees {
  std::string root, many, big, skipReason;

  Trees() {
    const fs::path base = fs::temp_directory_path();
    struct statfs info;
    if (statfs(base.c_str(), &info) != 0) {
      skipReason = "cannot read the file system of " + base.string();
      return;
    }
    if (long(info.f_type) == kTmpfsMagic) {
      skipReason = base.string() + " is tmpfs; the copy benchmarks need a disk file system";
      return;
    }
    // Widened before multiplying so that the byte count is computed in 64 bits.
    if (std::uint64_t(info.f_bavail) * std::uint64_t(info.f_bsize) < kNeededFree) {
      skipReason = "less than 5 GB free in " + base.string();
      return;
    }
    std::string pattern = (base / "od-bench-fileops-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      skipReason = "cannot make a folder in " + base.string();
      return;
    }
    // mkdtemp has written the real name into pattern. Setting root only now means the destructor
    // removes nothing but a folder made here.
    root = pattern;
    many = root + "/many";
    big = root + "/big.bin";
    std::uint64_t seed = 0x9E3779B97F4A7C15ull;
    std::vector<char> bytes(64 * 1024);
    for (int folder = 0; folder < 100; ++folder) {
      const std::string dir = many + "/folder " + std::to_string(folder);
      fs::create_directories(dir);
      for (int file = 0; file < 100; ++file) {
        fillRandom(bytes, seed);
        // The remainder is 0 to 64512, so sizes run from 1024 to 65536 and never pass the end of
        // bytes. With the fixed starting seed, each run gets the same sizes.
        const std::size_t size = 1024 + std::size_t(seed % (63 * 1024 + 1));
        std::ofstream(dir + "/file " + std::to_string(file) + ".bin", std::ios::binary)
            .write(bytes.data(), std::streamsize(size));
      }
    }
    std::vector<char> block(8 << 20);
    std::ofstream out(big, std::ios::binary);
    // 256 blocks of 8 MiB make 2 GiB.
    for (int i = 0; i < 256; ++i) {
      fillRandom(block, seed);
      out.write(block.data(), std::streamsize(block.size()));
    }
  }
  ~Trees() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (!root.empty()) fs::remove_all(root, ec);
  }
};

// Built on first use, so the trees are written only once a benchmark runs, and removed at normal
// exit.
Trees& trees() {
  static Trees t;
  return t;
}

void copyWithOperation(const std::string& source, const std::string& destination) {
  fs::create_directories(destination);
  auto op = od::ODFileOperation::operationCopyFiles({source}, destination);
  op->start();
  // This thread has to keep draining the main queue while it waits. It sleeps only when the queue
  // was empty, so the end may be noticed some 200 microseconds late.
  while (!op->finished())
    if (od::drainMainQueue() == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

void copyWithCp(const std::string& source, const std::string& destination) {
  fs::create_directories(destination);
  // The quotes keep paths with spaces whole; the source lands inside the destination under its own
  // name.
  const std::string command = "cp -r '" + source + "' '" + destination + "/'";
  if (std::system(command.c_str()) != 0) std::abort();
}

template <void (*Copy)(const std::string&, const std::string&)>
void runCopy(benchmark::State& state, bool bigFile) {
  Trees& t = trees();
  if (!t.skipReason.empty()) {
    state.SkipWithError(t.skipReason.c_str());
    return;
  }
  const std::string source = bigFile ? t.big : t.many;
  const std::string destination = t.root + "/copy";
  for (auto _ : state) {
    Copy(source, destination);
    // The removal is untimed but needed: the next copy must start without the files of the last
    // one, and the space check allows for a single copy.
    state.PauseTiming();
    fs::remove_all(destination);
    state.ResumeTiming();
  }
}

void BM_CopyManySmallFiles_Operation(benchmark::State& state) { runCopy<copyWithOperation>(state, false); }
void BM_CopyManySmallFiles_cpR(benchmark::State& state) { runCopy<copyWithCp>(state, false); }
void BM_CopyTwoGigabyteFile_Operation(benchmark::State& state) { runCopy<copyWithOperation>(state, true); }
void BM_CopyTwoGigabyteFile_cpR(benchmark::State& state) { runCopy<copyWithCp>(state, true); }

// Real time, because cp works in a child process whose CPU time this thread's clock would miss.
BENCHMARK(BM_CopyManySmallFiles_cpR)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyManySmallFiles_Operation)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyTwoGigabyteFile_cpR)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyTwoGigabyteFile_Operation)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
