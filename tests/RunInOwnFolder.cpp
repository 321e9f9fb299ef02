// Linked into every test program. Test data is named from the program's own folder in the
// build tree (OD_SOURCE_DIR is the source tree's path relative to it, so that the compiler
// cache serves any checkout). CTest starts each program there; this makes a program
// started by hand from any other folder find its data the same way.
#include <unistd.h>

#include <climits>
#include <string>

namespace {

const bool kStartedInOwnFolder = [] {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return false;
  const std::string exe(path, std::size_t(n));
  const std::size_t slash = exe.rfind('/');
  return slash != std::string::npos && chdir(exe.substr(0, slash + 1).c_str()) == 0;
}();

}  // namespace
