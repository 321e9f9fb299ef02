// Moving the browser's thumbnail database (its store and its thumbnail files) to another
// folder, as the preferences' custom cache location does on OK, beside SQLite's own
// backup (the `.backup` of the sqlite3 shell) of the same store into the same target plus
// a copy of the thumbnail files, in this process:
//   SameFileSystem   to a sibling folder and back: renames, whatever the size;
//   OtherFileSystem  onto the shared-memory file system (timed one way): copied, checked,
//                    switched; the old folder's copied thumbnails are removed afterwards
//                    on the database's queue, timed apart as the counter cleanup_ms;
//   SQLiteBackup     sqlite3_backup of the store and a copy of the thumbnails across.
// The database holds OD_BENCH_CACHE_MB mebibytes (2048 unless set) of 512 x 512
// thumbnails, made once when the benchmark starts. The move runs on the database's own
// queue: the calling thread only waits for it.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Browser/Caches/ODDatabaseManager.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Quartz/CoreGraphics.h"
#include "Backend/Shared/Core/StartCore.h"

namespace fs = std::filesystem;

namespace {

std::string scratchRoot() {
  return (fs::temp_directory_path() / ("od-cache-move-bench-" + std::to_string(::getpid()))).string();
}

od::CGImageRef noisyPicture(std::size_t side, std::uint32_t seed) {
  auto* bytes = static_cast<std::uint8_t*>(std::malloc(side * side * 3));
  std::uint32_t n = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < side * side * 3; ++i) {
    n = n * 1664525u + 1013904223u;
    bytes[i] = std::uint8_t((i / 3 % side) + (n >> 27));
  }
  od::CGPtr<od::CGDataProvider> provider(od::CGDataProviderCreateWithData(
      nullptr, bytes, side * side * 3, [](void*, const void* d, std::size_t) { std::free(const_cast<void*>(d)); }));
  od::CGPtr<od::CGColorSpace> space(od::CGColorSpaceCreateDeviceRGB());
  return od::CGImageCreate(side, side, 8, 24, side * 3, space.get(), od::kCGImageAlphaNone, provider.get(), nullptr, false,
                           od::kCGRenderingIntentDefault);
}

struct Fixture {
  std::string root = scratchRoot();
  std::string home = root + "/home", sibling = root + "/sibling";
  std::string other;
  std::unique_ptr<od::ODDatabaseManager> db;
  std::string location;

  Fixture() {
    od::startCore();
    const char* mb = std::getenv("OD_BENCH_CACHE_MB");
    const std::uint64_t want = std::uint64_t(mb ? std::atoll(mb) : 2048) << 20;
    od::UserDefaults::standardUserDefaults().setInteger(std::int64_t(want >> 20) * 2, "ODBrowserCacheDiskSize");
    db = od::ODDatabaseManager::openAtLocation(home);
    if (!db) return;
    for (std::uint32_t i = 0; db->getDatabaseSize() < want; ++i) {
      od::CGPtr<od::CGImage> picture(noisyPicture(512, i));
      db->addCachedImage(picture.get(), {"/pictures/p" + std::to_string(i) + ".jpg", 100, i + 1}, {512, 512}, 8, 0);
      if (i % 256 == 255) db->saveChanges();
    }
    db->saveChanges();
    location = home;
    struct stat here {}, shm {};
    if (::stat(root.c_str(), &here) == 0 && ::stat("/dev/shm", &shm) == 0 && here.st_dev != shm.st_dev &&
        ::access("/dev/shm", W_OK) == 0)
      other = "/dev/shm/od-cache-move-bench-" + std::to_string(::getpid());
    od::UserDefaults::standardUserDefaults().setBool(true, "ODBrowserUsesCustomCacheLocation");
  }
  ~Fixture() {
    db.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
    if (!other.empty()) fs::remove_all(other, ec);
  }
  void moveTo(const std::string& folder) {
    od::ODDatabaseManager::setCustomLocationProvider([folder] { return std::optional<std::string>(folder); });
    db->updateLocation();
    location = db->location();
  }
  // Waits for the work the database's queue still holds (a move's removal of the old
  // folder's thumbnails): a question runs after it.
  void drain() { db->getDatabaseSize(); }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void SameFileSystem(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.db) return state.SkipWithError("no database");
  for (auto _ : state) {
    f.moveTo(f.location == f.home ? f.sibling : f.home);
    if (f.location != f.home && f.location != f.sibling) return state.SkipWithError("the move failed");
  }
  state.counters["MiB"] = double(f.db->getDatabaseSize() >> 20);
}

void OtherFileSystem(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.db || f.other.empty()) return state.SkipWithError("no second file system");
  f.moveTo(f.home);
  f.drain();
  double cleanup = 0;
  for (auto _ : state) {
    // Timed one way, as the backup is: from the home folder onto the other file system.
    f.moveTo(f.other);
    if (f.location != f.other) return state.SkipWithError("the move failed (space?)");
    state.PauseTiming();
    const auto start = std::chrono::steady_clock::now();
    f.drain();
    cleanup += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    f.moveTo(f.home);
    f.drain();
    state.ResumeTiming();
  }
  state.counters["cleanup_ms"] = cleanup / double(state.iterations());
}

void SQLiteBackup(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.db || f.other.empty()) return state.SkipWithError("no second file system");
  f.moveTo(f.home);
  f.db->saveChanges();
  const std::string target = f.other + "-backup";
  for (auto _ : state) {
    fs::create_directories(target + "/Thumbnails");
    sqlite3 *src = nullptr, *dst = nullptr;
    sqlite3_open_v2((f.home + "/cache.storedata").c_str(), &src, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_open((target + "/cache.storedata").c_str(), &dst);
    sqlite3_backup* b = sqlite3_backup_init(dst, "main", src, "main");
    if (b) {
      sqlite3_backup_step(b, -1);
      sqlite3_backup_finish(b);
    }
    sqlite3_close(dst);
    sqlite3_close(src);
    fs::copy(f.home + "/Thumbnails", target + "/Thumbnails", fs::copy_options::overwrite_existing | fs::copy_options::recursive);
    state.PauseTiming();
    fs::remove_all(target);
    state.ResumeTiming();
  }
}

}  // namespace

BENCHMARK(SameFileSystem)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(OtherFileSystem)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(SQLiteBackup)->Unit(benchmark::kMillisecond)->Iterations(2);
