/*
 * Saves a file by writing a hidden temporary in the target's folder and renaming it over the
 * target, so the old contents stay until the new ones are complete. The calls go open, write,
 * commit. Whatever ends the attempt early, a failed commit or the destructor, goes through
 * discard, which closes and deletes the temporary.
 */
#include "Backend/Utils/ReplacingFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace od {

ReplacingFile::~ReplacingFile() { discard(); }

void ReplacingFile::discard() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
}

bool ReplacingFile::open(const std::string& path) {
  discard();
  failed_ = false;
  if (path.empty() || path.back() == '/') return false;
  const std::size_t slash = path.rfind('/');
  // "/a/b" gives folder "/a", "/b" gives "/", and "b" gives ".". The temporary must share the
  // target's folder because rename cannot cross file systems.
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string tmpl = folder + (folder.back() == '/' ? "." : "/.") + name + ".XXXXXX";
  const int fd = mkstemp(tmpl.data());
  if (fd < 0) return false;
  temporary_ = tmpl;
  // mkstemp makes owner-only files; a saved document gets the usual permissions.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  file_ = fdopen(fd, "wb");
  if (!file_) {
    close(fd);
    discard();
    return false;
  }
  target_ = path;
  return true;
}

bool ReplacingFile::write(const void* data, std::size_t size) {
  if (!file_ || failed_) return false;
  if (size && std::fwrite(data, 1, size, file_) != size) failed_ = true;
  return !failed_;
}

bool ReplacingFile::commit() {
  if (!file_) return false;
  bool ok = !failed_ && std::fflush(file_) == 0 && fsync(fileno(file_)) == 0;
  // fclose stands first so that the stream is closed even when flushing failed.
  ok = (std::fclose(file_) == 0) && ok;
  file_ = nullptr;
  ok = ok && std::rename(temporary_.c_str(), target_.c_str()) == 0;
  if (ok) temporary_.clear();
  discard();
  return ok;
}

bool replaceFileContents(const std::string& path, const void* data, std::size_t size) {
  ReplacingFile f;
  return f.open(path) && f.write(data, size) && f.commit();
}

}  // namespace od
