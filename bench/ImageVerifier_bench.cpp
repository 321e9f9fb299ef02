// What the image verifier makes a user's machine do: the SHA-1 of a 1 GB file through the
// checker's chunked reads beside OpenSSL's one-shot digest over a mapping of the same file
// (goal: at least 0.9 times its throughput), and the first scan of a root location of
// 20,000 files into the store beside a bare std::filesystem walk with one transaction of
// inserts into a table of the same columns (goal: within 1.5 times). The figures, before
// and after the chunks were read on the pool while hashing and the scan went to the store
// in batches with its path indexes built at the end, are in docs/DEVELOPING.md.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Browser/ImageVerifier/ODImageVerifierDBManager.h"
#include "Browser/ImageVerifier/ODLocationsMonitor.h"
#include "Browser/ImageVerifier/ODVerifyController.h"

namespace {

namespace fs = std::filesystem;

std::string scratch(const char* name) {
  static const std::string folder = [] {
    std::string f = (fs::temp_directory_path() / "od-verifier-bench-XXXXXX").string();
    if (!mkdtemp(f.data())) std::abort();
    static struct Removal {
      std::string path;
      ~Removal() {
        std::error_code e;
        fs::remove_all(path, e);
      }
    } removal{f};
    return f;
  }();
  return folder + "/" + name;
}

const std::string& bigFile() {
  static const std::string path = [] {
    const std::string p = scratch("big.bin");
    std::ofstream out(p, std::ios::binary);
    std::string chunk(1 << 20, '\0');
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = char(i * 31 + (i >> 9));
    for (int i = 0; i < 1024; ++i) out.write(chunk.data(), std::streamsize(chunk.size()));
    return p;
  }();
  return path;
}

const std::string& manyFiles() {
  static const std::string folder = [] {
    const std::string root = scratch("root");
    for (int d = 0; d < 20; ++d) {
      const std::string dir = root + "/d" + std::to_string(d);
      fs::create_directories(dir);
      for (int i = 0; i < 1000; ++i) std::ofstream(dir + "/f" + std::to_string(i) + ".jpg") << i;
    }
    return root;
  }();
  return folder;
}

/// With argument 1 the file's pages leave the page cache before each run, so that the
/// digest waits on the disk as it does for most files a check reads; with 0 they stay.
void dropFromCacheIfAsked(benchmark::State& state, const std::string& path) {
  if (state.range(0) == 0) return;
  state.PauseTiming();
  const int fd = ::open(path.c_str(), O_RDONLY);
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
  state.ResumeTiming();
}

void BM_Sha1ChunkedReads(benchmark::State& state) {
  const std::string& path = bigFile();
  for (auto _ : state) {
    dropFromCacheIfAsked(state, path);
    benchmark::DoNotOptimize(od::sha1OfFile(path));
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(fs::file_size(path)));
}

void BM_Sha1OneShotMapping(benchmark::State& state) {
  const std::string& path = bigFile();
  for (auto _ : state) {
    dropFromCacheIfAsked(state, path);
    const int fd = ::open(path.c_str(), O_RDONLY);
    struct stat st;
    ::fstat(fd, &st);
    void* map = ::mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(map, std::size_t(st.st_size), digest, &length, EVP_sha1(), nullptr);
    benchmark::DoNotOptimize(digest);
    ::munmap(map, std::size_t(st.st_size));
    ::close(fd);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(fs::file_size(path)));
}

void BM_RootScanIntoTheStore(benchmark::State& state) {
  const std::string& root = manyFiles();
  for (auto _ : state) {
    // A new store and monitor each time, made and ended outside the timed part.
    state.PauseTiming();
    const std::string path = scratch("scan.storedata");
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path + suffix);
    auto store = od::ODImageVerifierDBManager::openAt(path);
    store->setMainQueuePosterForTesting([](std::function<void()>) {});
    auto monitor = std::make_unique<od::ODLocationsMonitor>(store.get());
    state.ResumeTiming();
    monitor->addRootLocation(root);
    monitor->drain();
    state.PauseTiming();
    benchmark::DoNotOptimize(store->fileItemCount());
    monitor->finishProcessing();
    monitor.reset();
    state.ResumeTiming();
  }
}

void BM_FilesystemWalkAndOneTransaction(benchmark::State& state) {
  const std::string& root = manyFiles();
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = scratch("walk.sqlite");
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path + suffix);
    state.ResumeTiming();
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; CREATE TABLE f (folderPath TEXT, name TEXT, resolvedPath TEXT, isFolder "
                 "INTEGER, fileType TEXT, fileNumber INTEGER, fileSize INTEGER, modDate REAL, addedDate REAL);"
                 "BEGIN",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO f VALUES (?1, ?2, ?3, ?4, 'f', ?5, ?6, ?7, 0)", -1, &insert, nullptr);
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      struct stat st;
      ::lstat(entry.path().c_str(), &st);
      const std::string folder = entry.path().parent_path().string(), name = entry.path().filename().string(),
                        full = entry.path().string();
      sqlite3_bind_text(insert, 1, folder.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 3, full.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(insert, 4, S_ISDIR(st.st_mode));
      sqlite3_bind_int64(insert, 5, std::int64_t(st.st_ino));
      sqlite3_bind_int64(insert, 6, st.st_size);
      sqlite3_bind_double(insert, 7, double(st.st_mtim.tv_sec));
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
}

}  // namespace

BENCHMARK(BM_Sha1ChunkedReads)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(0)->Arg(1);
BENCHMARK(BM_Sha1OneShotMapping)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(0)->Arg(1);
BENCHMARK(BM_RootScanIntoTheStore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_FilesystemWalkAndOneTransaction)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
