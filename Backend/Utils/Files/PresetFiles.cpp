#include "Backend/Utils/Files/PresetFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/SupportFolders.h"

namespace od {
namespace {

bool isPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

std::string failure(const std::string& path, int code) {
  return "The file \u201c" + path + "\u201d could not be written: " + std::strerror(code);
}

}  // namespace

std::string presetsFolderPath(const std::string& subfolder, std::string* error) {
  std::string reason;
  const std::string root = getSupportFolderURL(1, &reason);
  if (root.empty()) {
    if (error) *error = reason;
    return {};
  }
  if (!isPlainName(subfolder)) {
    if (error) *error = "Cannot create the folder " + root + "/" + subfolder;
    return {};
  }
  const std::string folder = root + "/" + subfolder;
  if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
    if (error) *error = "Cannot create the folder " + folder + ": " + std::strerror(errno);
    return {};
  }
  struct stat st;
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (error) *error = "Cannot create the folder " + folder + ": " + std::strerror(ENOTDIR);
    return {};
  }
  return folder;
}

std::string presetFilePath(const std::string& subfolder, const std::string& name) {
  const char* data = std::getenv("XDG_DATA_HOME");
  std::string base = data && *data == '/' ? std::string(data) : std::string();
  if (base.empty()) {
    const char* home = std::getenv("HOME");
    if (!home || *home != '/') return {};
    base = std::string(home) + "/.local/share";
  }
  return base + "/Ordalith/" + subfolder + "/" + name;
}

std::optional<std::vector<std::uint8_t>> readPresetFile(const std::string& path, std::size_t maxBytes) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer for ever; the check below
  // refuses anything but a regular file, which reads the same either way.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 || std::uint64_t(st.st_size) > maxBytes) {
    close(fd);
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes(std::size_t(st.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += std::size_t(n);
  }
  close(fd);
  // A file that changed length while it was read is taken as what was read, never more.
  bytes.resize(done);
  return bytes;
}

namespace {

// Writes a flushed temporary beside the path, then renames it over the path, or with
// !replace links it to the path (which fails on an existing file) and drops the name
// of the temporary.
bool writeWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* error, bool replace,
                    bool* taken) {
  if (taken) *taken = false;
  const std::size_t slash = path.rfind('/');
  if (path.empty() || slash == std::string::npos || slash + 1 == path.size()) {
    if (error) *error = failure(path, EINVAL);
    return false;
  }
  std::string temporary = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) {
    if (error) *error = failure(path, errno);
    return false;
  }
  int code = 0;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      code = n < 0 ? errno : EIO;
      break;
    }
    done += std::size_t(n);
  }
  if (!code && fchmod(fd, 0644) != 0) code = errno;
  if (!code && fsync(fd) != 0) code = errno;
  if (close(fd) != 0 && !code) code = errno;
  if (!code && replace && rename(temporary.c_str(), path.c_str()) != 0) code = errno;
  if (!code && !replace && link(temporary.c_str(), path.c_str()) != 0) code = errno;
  if (code || !replace) unlink(temporary.c_str());
  if (code) {
    if (taken) *taken = code == EEXIST;
    if (error) *error = failure(path, code);
    return false;
  }
  return true;
}

}  // namespace

bool writePresetFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* error) {
  return writeWholeFile(path, bytes, error, true, nullptr);
}

bool writeNewPresetFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* error,
                                  bool* taken) {
  return writeWholeFile(path, bytes, error, false, taken);
}

std::string resourcesFilePath(const std::string& name) { return resourcesFilePath(std::string(), name); }

std::string resourcesFilePath(const std::string& subfolder, const std::string& name) {
  FSRef folder;
  if (!isPlainName(name) || (!subfolder.empty() && !isPlainName(subfolder)) || getResourcesFolderFSRef(&folder) != noErr)
    return {};
  const std::string path = POSIXPathOfFSRef(&folder) + (subfolder.empty() ? "" : "/" + subfolder) + "/" + name;
  return access(path.c_str(), R_OK) == 0 ? path : std::string();
}

}  // namespace od
