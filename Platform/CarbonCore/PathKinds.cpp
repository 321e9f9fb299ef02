/*
 * Judges whether a path can serve as an input or output file and puts the reason into words when
 * it cannot; an empty string means no problem was found. The problem functions only inspect the
 * path, while openUserFile also opens it and checks the kind again on the descriptor.
 * UserFileName, openUserFileStream and readUserFileHead all open through that function, so they
 * share its refusal of anything but regular files.
 */
#include "Platform/CarbonCore/PathKinds.h"

#include "Platform/CarbonCore/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace od {

namespace {

/// The kind of a status that is no regular file, in words; empty for a regular file.
std::string kindProblem(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return {};
  if (S_ISDIR(st.st_mode)) return "it is a folder";
  if (S_ISFIFO(st.st_mode)) return "it is a named pipe (FIFO)";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "it is a device";
  if (S_ISSOCK(st.st_mode)) return "it is a socket";
  return "it is not a regular file";
}

const char* const kLockedProblem = "it is locked (its owner may not write it)";

// A locked file's reason: an immutable one no one may change, whatever its mode says.
std::string lockedProblem(const std::string& path) {
  return isItemImmutable(path) ? "it is immutable (no one may change it)" : kLockedProblem;
}

std::string danglingLinkProblem(const std::string& path) {
  char target[PATH_MAX];
  const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
  // readlink adds no terminating zero, so the text is cut by the returned length; if the call
  // fails, the quoted name is empty.
  return "it is a symbolic link to \"" + std::string(target, n > 0 ? std::size_t(n) : 0) + "\", which does not exist";
}

}  // namespace

std::string outputFileProblem(const std::string& path) {
  struct stat link {};
  // An output need not exist yet, so a path that lstat cannot find is no problem.
  if (::lstat(path.c_str(), &link) != 0) return {};
  if (!S_ISLNK(link.st_mode)) {
    if (std::string kind = kindProblem(link); !kind.empty()) return kind;
    return isItemLocked(path) ? lockedProblem(path) : std::string();
  }
  struct stat st {};
  // lstat has already found the link itself, so ENOENT here means that its target is missing.
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ELOOP) return "it is a loop of symbolic links";
    if (errno == ENOENT) return danglingLinkProblem(path);
    return std::string("it cannot be reached (") + std::strerror(errno) + ")";
  }
  if (std::string kind = kindProblem(st); !kind.empty()) return kind;
  // Written through, the file the link leads to is the one that must not be locked.
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) && isItemLocked(resolved) ? lockedProblem(resolved) : std::string();
}

std::string outputFileProblemText(const std::string& path, const std::string& problem) {
  return "The file \"" + path + "\" cannot be written: " + problem + ".";
}

// The tests run from general to specific, and the first that fails gives the message. Unlike for
// an output, a missing file is a problem here, and so is an empty one.
std::string inputFileProblem(const std::string& path) {
  if (path.empty() || path.front() != '/') return "it is not an absolute path";
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0) {
    if (errno == ENOENT) return "it does not exist";
    return std::string("it cannot be reached (") + std::strerror(errno) + ")";
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ELOOP) return "it is a loop of symbolic links";
    if (S_ISLNK(link.st_mode) && errno == ENOENT) {
      char target[PATH_MAX];
      const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
      return "it is a symbolic link to \"" + std::string(target, n > 0 ? std::size_t(n) : 0) +
             "\", which does not exist";
    }
    return std::string("it cannot be reached (") + std::strerror(errno) + ")";
  }
  if (!S_ISREG(st.st_mode)) return fileKindProblem(unsigned(st.st_mode));
  if (::access(path.c_str(), R_OK) != 0) return std::string("it cannot be read (") + std::strerror(errno) + ")";
  if (st.st_size == 0) return "it is empty (0 bytes)";
  return {};
}

std::string fileKindProblem(unsigned mode) {
  const mode_t m = mode_t(mode);
  if (S_ISREG(m)) return {};
  if (S_ISDIR(m)) return "it is a folder";
  if (S_ISFIFO(m)) return "it is a named pipe (FIFO)";
  if (S_ISCHR(m) || S_ISBLK(m)) return "it is a device";
  if (S_ISSOCK(m)) return "it is a socket";
  // Reached only with a mode from lstat, as openUserFile uses under O_NOFOLLOW; stat reports the
  // target's kind instead.
  if (S_ISLNK(m)) return "it is a symbolic link";
  return "it is not a regular file";
}

// Answers a descriptor the caller must close, or -1 with errno set and the reason in *problem when
// given. Since O_CREAT is masked out, a missing file is never created.
int openUserFile(const std::string& path, int flags, std::string* problem) {
  auto refuse = [&](int error, std::string why) {
    if (problem) *problem = std::move(why);
    // Set after the text is stored, so that nothing done for the message can overwrite the error
    // the caller sees.
    errno = error;
    return -1;
  };
  const bool follow = (flags & O_NOFOLLOW) == 0;
  struct stat st {};
  // The kind is tested before opening because merely opening a FIFO or a device can block or have
  // side effects.
  if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) {
    const int error = errno;
    return refuse(error, error == ENOENT ? "it does not exist" : std::string("it cannot be reached (") + std::strerror(error) + ")");
  }
  if (!S_ISREG(st.st_mode)) return refuse(S_ISDIR(st.st_mode) ? EISDIR : ENXIO, fileKindProblem(unsigned(st.st_mode)));
  // The path may have changed since the test above: O_NONBLOCK keeps a FIFO now in its place from
  // hanging the open, and O_NOCTTY keeps a terminal from becoming the controlling one.
  const int fd = ::open(path.c_str(), (flags & ~O_CREAT) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int error = errno;
    return refuse(error, std::string("it cannot be opened (") + std::strerror(error) + ")");
  }
  // Judges the file actually opened, which may differ from the one the path named a moment ago.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const std::string why = fileKindProblem(unsigned(st.st_mode));
    ::close(fd);
    // If fstat itself failed, st may still describe the earlier regular file and give an empty
    // reason, hence the fallback text.
    return refuse(ENXIO, why.empty() ? "it is not a regular file" : why);
  }
  const int status = ::fcntl(fd, F_GETFL);
  // Non-blocking mode was needed only for the open. It is cleared even if the caller had passed it
  // in flags.
  if (status != -1) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  if (problem) problem->clear();
  return fd;
}

UserFileName::UserFileName(const std::string& path, std::string* problem) : fd_(openUserFile(path, O_RDONLY, problem)) {
  // The name leads to the open descriptor, so code that accepts only file names gets the checked
  // file even if the path is replaced. It is usable only while this object keeps the descriptor
  // open, and is not set when opening failed.
  if (fd_ >= 0) name_ = "/proc/self/fd/" + std::to_string(fd_);
}

UserFileName::~UserFileName() {
  if (fd_ >= 0) ::close(fd_);
}

std::FILE* openUserFileStream(const std::string& path, const char* mode) {
  // Only a '+' in mode matters: "r+" opens for reading and writing, while other modes, and null,
  // open for reading. Nothing is truncated or created.
  const bool update = mode && std::strchr(mode, '+');
  const int fd = openUserFile(path, update ? O_RDWR : O_RDONLY);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, update ? "r+b" : "rb");
  // fdopen takes over the descriptor only on success; after a failure it must be closed here.
  if (!f) ::close(fd);
  return f;
}

std::string readUserFileHead(const std::string& path, std::size_t limit) {
  const int fd = openUserFile(path, O_RDONLY);
  if (fd < 0) return {};
  struct stat st {};
  // The buffer follows the file's size, not the limit asked for.
  const std::size_t size = ::fstat(fd, &st) == 0 && st.st_size > 0 ? std::size_t(st.st_size) : 0;
  std::string bytes(std::min(limit, size), '\0');
  std::size_t got = 0;
  // pread may deliver less than asked, so the loop goes on until the buffer is full, the file ends
  // or an error occurs. With a limit of 4096, a 100-byte file gives 100 bytes.
  while (got < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, off_t(got));
    if (n <= 0) break;
    got += std::size_t(n);
  }
  ::close(fd);
  bytes.resize(got);
  return bytes;
}

std::string inputFileProblemText(const std::string& path, const std::string& problem) {
  return "The file \"" + path + "\" cannot be used: " + problem + ".";
}

// Gives the place a write should go to so that a symbolic link survives: the link's final target,
// or the path unchanged when it is no link or does not exist. Empty means a link that cannot be
// resolved, such as a dangling one.
std::string writeThroughPath(const std::string& path) {
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return {};
  std::string target(resolved);
  std::free(resolved);
  return target;
}

// Compares device and inode, so hard links and symbolic links to one file match despite different
// names. If either path cannot be reached the answer is false, so a destination that does not
// exist yet never counts as the source.
bool isSameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string destinationOverSourceProblem(const std::string& destination, const std::string& source) {
  if (isSameFile(destination, source))
    return "the destination \"" + destination + "\" is the file \"" + source + "\" that is read; give another name";
  return {};
}

}  // namespace od
