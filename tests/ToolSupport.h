// Shared by every test suite: a scratch folder removed at the end of the test, whole-file
// reads and writes, and the outside tools used as oracles (Debian's Python with Pillow and
// numpy, ImageMagick, libtiff's and libjpeg-turbo's tools, ExifTool, netpbm ...).
// Use with OD_REQUIRE_INSTALLED (tests/RequiredTools.h) so a missing tool fails under CI.
#pragma once

#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace od::test {

/// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "od-test-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }
  /// A path inside the folder.
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

/// A smaller limit on the size of the files this process writes, while it lives: the
/// stand-in for a full disk. A write past it fails with EFBIG (SIGXFSZ is ignored
/// meanwhile) instead of ending the process; the old limit and signal answer come back
/// at the end. set() is false when the limit could not be changed.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    if (::getrlimit(RLIMIT_FSIZE, &kept_) != 0 || ::sigaction(SIGXFSZ, &ignore, &previous_) != 0) return;
    struct rlimit small = kept_;
    small.rlim_cur = bytes;
    set_ = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &kept_);
    ::sigaction(SIGXFSZ, &previous_, nullptr);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool set() const { return set_; }

 private:
  struct rlimit kept_ {};
  struct sigaction previous_ {};
  bool set_ = false;
};

/// The file's bytes, in one read where its size is known (a byte at a time is slow under
/// the sanitizers); files without a size (pipes, /proc) are read to their end.
inline std::vector<std::uint8_t> readFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const std::streamoff size = in ? std::streamoff(in.tellg()) : -1;
  if (size <= 0) {
    in.clear();
    in.seekg(0);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

inline bool writeFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

/// True when `name` is a program on PATH.
inline bool haveTool(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

/// Debian's Python with the given module (the python3 first on PATH may be another one).
inline bool havePythonModule(const char* module) {
  return std::filesystem::exists("/usr/bin/python3") &&
         std::system((std::string("/usr/bin/python3 -c 'import ") + module + "' >/dev/null 2>&1").c_str()) == 0;
}
inline bool havePillow() { return havePythonModule("PIL"); }

/// Runs a shell command (the test builds it from its own fixed text and scratch paths);
/// true on exit status 0. Its output goes to `logPath` when one is given, else nowhere.
inline bool runCommand(const std::string& command, const std::string& logPath = "/dev/null") {
  return std::system((command + " >" + logPath + " 2>&1").c_str()) == 0;
}

/// Runs a shell command (fixed text and scratch paths) with its output dropped; its exit
/// status, or -1 when it could not be started or was ended by a signal. A judge that says
/// "no" exits with a status; one the machine could not run says nothing about the file.
inline int commandExitStatus(const std::string& command) {
  const int status = std::system((command + " >/dev/null 2>&1").c_str());
  if (status == -1 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

/// Runs a shell command and returns what it wrote to standard output; `ok` tells whether it
/// ended with status 0.
inline std::string captureCommand(const std::string& command, bool* ok = nullptr) {
  std::string out;
  std::FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) {
    if (ok) *ok = false;
    return out;
  }
  std::array<char, 4096> buffer;
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
  const int status = pclose(pipe);
  if (ok) *ok = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return out;
}

/// The text between single quotes for the shell.
inline std::string shellQuoted(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

/// The file's sha256sum digest; empty when it cannot be read.
inline std::string sha256Of(const std::string& path) {
  bool ok = false;
  const std::string out = captureCommand("sha256sum -- " + shellQuoted(path), &ok);
  return ok ? out.substr(0, out.find(' ')) : std::string();
}

/// The mean absolute difference of two byte runs of the same length (pixels against an
/// oracle's); a huge value when the lengths differ or both are empty.
inline double meanDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 1e9;
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
  return sum / double(a.size());
}

/// Runs a Python script with Debian's interpreter; true on exit status 0.
inline bool runPython(const std::string& folder, const std::string& script, const std::string& args) {
  const std::string path = folder + "/script.py";
  std::ofstream(path) << script;
  return runCommand("/usr/bin/python3 " + path + " " + args, folder + "/python.log");
}

}  // namespace od::test
