#include "Platform/CarbonCore/PathKinds.h"

#include <sys/stat.h>
#include <unistd.h>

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

std::string danglingLinkProblem(const std::string& path) {
  char target[PATH_MAX];
  const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
  return "it is a symbolic link to \"" + std::string(target, n > 0 ? std::size_t(n) : 0) + "\", which does not exist";
}

}  // namespace

std::string outputFileProblem(const std::string& path) {
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0) return {};
  if (!S_ISLNK(link.st_mode)) return kindProblem(link);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ELOOP) return "it is a loop of symbolic links";
    if (errno == ENOENT) return danglingLinkProblem(path);
    return std::string("it cannot be reached (") + std::strerror(errno) + ")";
  }
  return kindProblem(st);
}

std::string outputFileProblemText(const std::string& path, const std::string& problem) {
  return "The file \"" + path + "\" cannot be written: " + problem + ".";
}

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
  if (S_ISDIR(st.st_mode)) return "it is a folder";
  if (S_ISFIFO(st.st_mode)) return "it is a named pipe (FIFO)";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "it is a device";
  if (S_ISSOCK(st.st_mode)) return "it is a socket";
  if (!S_ISREG(st.st_mode)) return "it is not a regular file";
  if (::access(path.c_str(), R_OK) != 0) return std::string("it cannot be read (") + std::strerror(errno) + ")";
  if (st.st_size == 0) return "it is empty (0 bytes)";
  return {};
}

std::string inputFileProblemText(const std::string& path, const std::string& problem) {
  return "The file \"" + path + "\" cannot be used: " + problem + ".";
}

std::string writeThroughPath(const std::string& path) {
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return {};
  std::string target(resolved);
  std::free(resolved);
  return target;
}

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
