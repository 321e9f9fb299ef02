// Linked into every test program. Test data is named from the program's own folder in the
// build tree (OD_SOURCE_DIR is the source tree's path relative to it, so that the compiler
// cache serves any checkout). CTest starts each program there; this makes a program
// started by hand from any other folder find its data the same way.
//
// It also ends a test program as the program ends: the browser items' preview workers and
// the browser's background queue are stopped once the tests have run, before the process's statics are destroyed (a worker
// in the middle of a preview uses the log, the caches and the time-zone tables; the stop
// registered with atexit comes only after statics made later are already gone).
//
// The user's folders of the run are set up beside it (tests/ScratchUserFolders.cpp).
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

// Defined with the preview workers and the browser's background queue; absent from test
// programs that have none.
namespace od {
[[gnu::weak]] void stopItemPreviewWorkers();
[[gnu::weak]] void stopBackgroundWork();
}  // namespace od

namespace {

const bool kStartedInOwnFolder = [] {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return false;
  const std::string exe(path, std::size_t(n));
  const std::size_t slash = exe.rfind('/');
  return slash != std::string::npos && chdir(exe.substr(0, slash + 1).c_str()) == 0;
}();

// A threadsafe death test starts the program again by its argv[0], from the folder the
// program was in when its first test was registered: this folder, once the move above
// came first. A program started by hand by a relative path from another folder
// (build/release/.../od_App_tests) would not be found from here, so argv[0] becomes the
// program's absolute path before main sees it (glibc hands these functions main's argv).
[[gnu::constructor]] void giveArgvTheProgramsAbsolutePath(int argc, char** argv, char**) {
  if (argc < 1 || !argv || !argv[0] || argv[0][0] == '/') return;
  static char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return;
  path[n] = '\0';
  argv[0] = path;
}

class StopPreviewWorkers final : public ::testing::Environment {
 public:
  void TearDown() override {
    if (od::stopItemPreviewWorkers) od::stopItemPreviewWorkers();
    // A folder listing still running (a file changed late in a test) reads the path
    // tables that the statics' destruction frees.
    if (od::stopBackgroundWork) od::stopBackgroundWork();
  }
};

const auto* const kStopPreviewWorkers = ::testing::AddGlobalTestEnvironment(new StopPreviewWorkers);

}  // namespace
