/*
 * Makes new files and folders for short-lived use and copies files into folders. Names are claimed
 * by creating the item in the same step that finds the name free, so a returned name already
 * exists, empty, and the caller fills and deletes it. One maker counts numbers up and the other
 * draws random letters; both try again only when the name was taken and give up on other errors.
 */
#include "Backend/Utils/Files/TemporaryFiles.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "Backend/Utils/Files/FileOperations.h"
#include "Platform/CarbonCore/PathKinds.h"
#include "Backend/Utils/Files/SaveFiles.h"

namespace od {
namespace {

constexpr std::size_t kMaxTempPathBytes = 1024;
constexpr int kMaxTempNameTries = 1000;

/// Creates the item only when nothing of that name exists: 0, EEXIST, or another errno.
int createExclusively(const std::string& path, bool isDirectory) {
  if (isDirectory) return mkdir(path.c_str(), 0700) == 0 ? 0 : errno;
  // O_EXCL makes the test and the creation one step, and also refuses a symbolic link standing
  // under the name. Only the owner may read or write the result.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  close(fd);
  return 0;
}

std::string randomPart() {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[13];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += std::size_t(n);
  }
  std::string out;
  // The remainder picks the letter: 0 gives "A", 61 gives "9" and 62 gives "A" again. The 13 bytes
  // become 13 letters, the number that makeUniqueTempURL adds in its length check.
  for (unsigned char b : bytes) out += kLetters[b % 62];
  return out;
}

std::string fileNameOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool copyBytes(const std::string& from, const std::string& to) {
  int in = openUserFile(from, O_RDONLY);
  if (in < 0) return false;
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  bool ok = out >= 0;
  char buffer[65536];
  while (ok) {
    ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    // write may take fewer bytes than offered, so the rest is offered again until the whole buffer
    // is out.
    for (ssize_t done = 0; ok && done < n;) {
      ssize_t w = write(out, buffer + done, std::size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) ok = false;
      else done += w;
    }
  }
  close(in);
  // A write error may show up only at the close, so its result counts as well.
  if (out >= 0 && close(out) != 0) ok = false;
  // Removes a partial copy, but only one made here: if the open failed because the name was taken,
  // that file is left alone.
  if (!ok && out >= 0) unlink(to.c_str());
  return ok;
}

}  // namespace

std::string getAppTempFolderURL() { return makeTemporaryFolderPath(); }

OSErr getTempFolderRef(FSRef* folderRef) {
  if (!folderRef) return paramErr;
  const std::string folder = makeTemporaryFolderPath();
  if (folder.empty() || FSRefFromPOSIXPath(folder, folderRef) != noErr) return fnfErr;
  return noErr;
}

std::optional<std::string> makeUniqueTempName(const std::string& base, const std::string& extension,
                                              FSRef* folderRef) {
  FSRef folder;
  if (getTempFolderRef(&folder) != noErr) return std::nullopt;
  if (folderRef) *folderRef = folder;
  const std::string dir = makeTemporaryFolderPath();
  for (long n = 1; n <= kMaxTempNameTries; ++n) {
    const std::string name = base + " " + std::to_string(n) + "." + extension;
    // A slash would lead out of the temporary folder. Base "scan" with extension "tif" gives "scan
    // 1.tif", then "scan 2.tif" and so on.
    if (name.find('/') != std::string::npos) return std::nullopt;
    int e = createExclusively(dir + "/" + name, false);
    if (e == 0) return name;
    if (e != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> makeUniqueTempURL(bool isDirectory, const std::string& folder, const std::string& prefix,
                                             const std::string& suffix) {
  if (folder.empty() || prefix.find('/') != std::string::npos || suffix.find('/') != std::string::npos)
    return std::nullopt;
  const std::string dir = folder.back() == '/' ? folder : folder + "/";
  // The sum must stay below 1024, which leaves room for a closing zero: a folder of 1000 bytes
  // takes 10 more for prefix and suffix together (1023), but not 11.
  if (dir.size() + prefix.size() + 13 + suffix.size() >= kMaxTempPathBytes) return std::nullopt;
  for (int i = 0; i < kMaxTempNameTries; ++i) {
    const std::string path = dir + prefix + randomPart() + suffix;
    int e = createExclusively(path, isDirectory);
    if (e == 0) return path;
    if (e != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> makeUniqueAppTempURL(bool isDirectory, const std::string& prefix, const std::string& suffix) {
  const std::string folder = makeTemporaryFolderPath();
  if (folder.empty()) return std::nullopt;
  return makeUniqueTempURL(isDirectory, folder, prefix, suffix);
}

OSErr deleteAppTempFolder() {
  // Only the folder this process made, and links in it are removed, never followed.
  const std::string path = releaseTemporaryFolder();
  FSRef folder;
  if (path.empty() || FSRefFromPOSIXPath(path, &folder) != noErr) return fnfErr;
  return deleteFolder(&folder);
}

bool copyFileIntoFolderReplacing(const FSRef* source, const FSRef* folder) {
  if (!source || !folder) return false;
  const std::string from = POSIXPathOfFSRef(source);
  const std::string dir = POSIXPathOfFSRef(folder);
  struct stat st;
  if (from.empty() || dir.empty() || stat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const std::string target = dir + "/" + fileNameOf(from);
  // A file already in the folder is done; going on would move the source itself aside before it
  // could be read.
  if (target == from) return true;
  const std::string aside = target + ".DeleteMe";
  // lstat makes a link under the target name count as the old item, so the link itself is moved
  // aside, not what it points to.
  const bool hadOld = lstat(target.c_str(), &st) == 0;
  if (hadOld && std::rename(target.c_str(), aside.c_str()) != 0) return false;
  // copyBytes creates its target exclusively, so the old item has to be out of the way first. It
  // is moved back if the copy fails and deleted only after a complete one.
  if (!copyBytes(from, target)) {
    if (hadOld) std::rename(aside.c_str(), target.c_str());
    return false;
  }
  if (hadOld) unlink(aside.c_str());
  return true;
}

ODTemporaryFile::ODTemporaryFile(const std::string& extension) {
  ready = prepareTempFile(extension, &folder, &name) == noErr;
  // When the preparation fails the path stays empty, which tells the destructor that there is
  // nothing to remove.
  if (ready) path = POSIXPathOfFSRef(&folder) + "/" + name;
}

ODTemporaryFile::~ODTemporaryFile() {
  if (!path.empty()) std::remove(path.c_str());
}

}  // namespace od
