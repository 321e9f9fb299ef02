// Linked into every test program and the fuzzers' regression runner: no test writes into
// the folders of the user running it (preferences, the desktop's thumbnails, the colour
// profiles, recent files, the search index). HOME and the XDG folders point into a
// scratch folder of the run's own, made before any other static of the program and
// removed when the program ends; Qt's platform is the offscreen one unless one is named.
//
// Tests point the user's folders elsewhere again with setenv while workers of earlier
// tests may still read the environment. Replacing a variable only swaps a pointer, but
// adding one reallocates the environment's array under a reader's feet; so the folders'
// variables are all defined here, before any thread starts.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

namespace {

char gRunFolder[PATH_MAX];
pid_t gRunFolderOwner = 0;

void removeRunFolder() {
  // A child that was forked from the program (and ends through exit) leaves it to the parent.
  if (!gRunFolder[0] || getpid() != gRunFolderOwner) return;
  std::error_code ec;
  std::filesystem::remove_all(gRunFolder, ec);
}

// Before the statics of the program's own libraries, which may read the folders.
[[gnu::constructor(101)]] void defineUserFolders() {
  if (!std::getenv("TMPDIR")) setenv("TMPDIR", "/tmp", 0);
  const std::string base = std::string(std::getenv("TMPDIR")) + "/od-test-run-XXXXXX";
  if (base.size() >= sizeof gRunFolder) std::abort();
  std::memcpy(gRunFolder, base.c_str(), base.size() + 1);
  if (!mkdtemp(gRunFolder)) {
    std::fprintf(stderr, "No scratch folder for the user's folders in %s: %s\n", std::getenv("TMPDIR"),
                 std::strerror(errno));
    std::abort();
  }
  gRunFolderOwner = getpid();
  std::atexit(removeRunFolder);
  for (const auto& [name, sub] : {std::pair<const char*, const char*>{"HOME", "/home"},
                                  {"XDG_CONFIG_HOME", "/home/.config"},
                                  {"XDG_DATA_HOME", "/home/.local/share"},
                                  {"XDG_CACHE_HOME", "/home/.cache"},
                                  {"XDG_STATE_HOME", "/home/.local/state"}}) {
    const std::string path = std::string(gRunFolder) + sub;
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    setenv(name, path.c_str(), 1);
  }
  // The interface tests are written for Qt's offscreen platform, which CTest gives them; a
  // program started by hand from a desktop's terminal takes it too unless told otherwise.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

}  // namespace
