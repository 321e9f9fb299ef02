#include "Metadata/ExifTool/ExifToolRunner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>
#include <vector>

#include "Backend/Utils/Files/FileEditLock.h"
#include "Backend/Utils/Files/FileOperations.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/HostServices.h"
#include "Platform/CarbonCore/ReplacingFile.h"
#include "Platform/CarbonCore/PathKinds.h"

namespace od {
namespace {

// ---- One run per file at a time ----------------------------------------------------

// Two runs on one file would each replace it with their own copy and the later one
// would silently undo the earlier; the paths being worked on are held here, and a run
// on a path that is held waits for it. Keyed by path text, never by an object's address.
struct BusyFiles {
  std::mutex mutex;
  std::condition_variable released;
  std::set<std::string> paths;
};

BusyFiles& busyFiles() {
  static BusyFiles files;
  return files;
}

class FileRunGuard {
 public:
  explicit FileRunGuard(std::string path) : path_(std::move(path)) {
    BusyFiles& b = busyFiles();
    std::unique_lock lock(b.mutex);
    b.released.wait(lock, [&] { return !b.paths.contains(path_); });
    b.paths.insert(path_);
  }
  ~FileRunGuard() {
    BusyFiles& b = busyFiles();
    {
      std::lock_guard lock(b.mutex);
      b.paths.erase(path_);
    }
    b.released.notify_all();
  }
  FileRunGuard(const FileRunGuard&) = delete;
  FileRunGuard& operator=(const FileRunGuard&) = delete;

 private:
  std::string path_;
};

// ---- The private folder beside the file --------------------------------------------

/// A new folder (mode 0700) in the file's own folder, so that the copy can replace the
/// file by a rename; removed with everything in it when the run ends.
class ReplacementFolder {
 public:
  explicit ReplacementFolder(const std::filesystem::path& file) {
    std::string pattern = (file.parent_path() / ".od-exiftool-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~ReplacementFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  ReplacementFolder(const ReplacementFolder&) = delete;
  ReplacementFolder& operator=(const ReplacementFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

bool outputHas(const std::string& captured, const char* marker) { return captured.find(marker) != std::string::npos; }

void logLine(const std::string& line) { hostServices().log(line); }

/// The number ExifTool prints before a summary text ("    1 image files created"), or
/// -1 when the output holds no such line.
long summaryCount(const std::string& captured, const char* text) {
  const std::size_t at = captured.find(text);
  if (at == std::string::npos || at < 2 || captured[at - 1] != ' ') return -1;
  std::size_t first = at - 1;
  while (first > 0 && std::isdigit(static_cast<unsigned char>(captured[first - 1])) && at - first < 10) --first;
  if (first == at - 1) return -1;
  return std::strtol(captured.substr(first, at - 1 - first).c_str(), nullptr, 10);
}

/// What ExifTool's summary says of the run: a file written with changes, none, or
/// nothing (no summary in the output).
enum class Summary { changed, unchanged, absent };
Summary exifToolSummary(const std::string& captured) {
  const long updated = summaryCount(captured, "image files updated");
  const long created = summaryCount(captured, "image files created");
  if (updated > 0 || created > 0) return Summary::changed;
  if (updated == 0 || created == 0 || outputHas(captured, kExifToolUnchangedMarker) ||
      outputHas(captured, "image files copied"))
    return Summary::unchanged;
  return Summary::absent;
}

/// Whether the two files hold the same bytes (false when either cannot be read).
bool sameBytes(const std::string& a, const std::string& b) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(a, ec);
  if (ec || std::filesystem::file_size(b, ec) != size || ec) return false;
  std::FILE* fa = openUserFileStream(a.c_str(), "rb");
  std::FILE* fb = fa ? openUserFileStream(b.c_str(), "rb") : nullptr;
  bool same = fa && fb;
  static constexpr std::size_t kBlock = 1 << 16;
  std::vector<char> ba(same ? kBlock : 0), bb(same ? kBlock : 0);
  while (same) {
    const std::size_t na = std::fread(ba.data(), 1, kBlock, fa), nb = std::fread(bb.data(), 1, kBlock, fb);
    if (na != nb || std::memcmp(ba.data(), bb.data(), na) != 0) same = false;
    if (na < kBlock) break;
  }
  if (same && (std::ferror(fa) || std::ferror(fb))) same = false;
  if (fa) std::fclose(fa);
  if (fb) std::fclose(fb);
  return same;
}

/// The new file keeps the old one's permissions (and owner, where we may set it).
void carryPermissions(const std::string& newItem, const struct stat& old) {
  if (chmod(newItem.c_str(), old.st_mode & 07777) != 0) return;
  if (lchown(newItem.c_str(), old.st_uid, old.st_gid) != 0) {
    // Only the owner's own files or root may change owners; the mode is kept anyway.
  }
}

void putDatesBack(const std::string& path, bool keepModificationDate, const KeptFileDates& dates) {
  if (!keepModificationDate) return;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1] = dates.modification;
  // An error here is ignored: the new file is in place either way.
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

SInt16 finishReplacement(const std::string& path, FSRef* file, bool keepModificationDate,
                         const KeptFileDates& dates) {
  putDatesBack(path, keepModificationDate, dates);
  if (file) {
    FSRef replaced;
    if (FSRefFromPOSIXPath(path, &replaced) == noErr) *file = replaced;
  }
  return kExifToolSuccess;
}

SInt16 replacePlainly(const std::string& path, const std::string& newItem, FSRef* file, bool keepModificationDate,
                      const KeptFileDates& dates) {
  // A locked file is said to be locked, not that the tool failed.
  if (const int e = placeWrittenFile(newItem, path, true); e != 0)
    return e == kLockedFileError ? SInt16(fLckdErr) : SInt16(kExifToolFailed);
  return finishReplacement(path, file, keepModificationDate, dates);
}

SInt16 runOnCopy(const std::string& givenPath, FSRef* file, const ExifToolRun& run) {
  if (run.output) run.output->clear();
  if (givenPath.empty()) return kExifToolFailed;
  std::error_code ec;
  // An absolute path: a name beginning with "-" can never be read as an option.
  const std::filesystem::path absolute = std::filesystem::absolute(givenPath, ec).lexically_normal();
  if (ec || !absolute.has_filename()) return kExifToolFailed;
  const std::string path = absolute.string();

  struct stat before;
  // Only a regular file: the tool's read of a named pipe or a device never ends.
  if (stat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode)) return kExifToolFailed;
  KeptFileDates dates;
  dates.modification = before.st_mtim;

  FileRunGuard guard(path);
  // Another program's read-modify-write of the file is waited for (a while, off the
  // threads that never wait); one that goes on holding it leaves the file as it was.
  const FileEditLock lock(path);
  if (lock.busy()) return fBsyErr;
  ReplacementFolder folder(absolute);
  if (folder.path().empty()) return kExifToolFailed;
  const std::string output = folder.path() + "/" + absolute.filename().string();
  const std::string script = exifToolScriptForRuns();
  ToolArguments arguments;
  arguments.reserve(run.arguments.size() + 5);
  arguments.push_back("-w");
  arguments.push_back(script);
  arguments.insert(arguments.end(), run.arguments.begin(), run.arguments.end());
  arguments.push_back("-o");
  arguments.push_back(output);
  arguments.push_back(path);
  if (!exifToolCommandFits(arguments, 2)) return kExifToolFailed;

  char buffer[kToolCaptureLimit + 1];
  SInt32 length = 0;
  const int status = runShellCommandCaptureOutput(kPerlPath, arguments, buffer, &length);
  const std::string captured(buffer, std::size_t(std::max<SInt32>(length, 0)));
  if (run.output) *run.output = captured;
  if (run.verbose) {
    std::fputs(captured.c_str(), stderr);
    std::fputc('\n', stderr);
  }

  if (run.judging != ExifToolJudging::none && outputHas(captured, kExifToolErrorMarker)) return kExifToolFailed;
  if (run.judging == ExifToolJudging::errorAndUnchangedMarkers && outputHas(captured, kExifToolUnchangedMarker))
    return kExifToolUnchanged;
  // A run that did not end normally failed, whatever copy it may have left: its exit
  // status is trusted over its output, which the capture may have cut short.
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return kExifToolFailed;
  // ExifTool ends normally also when it wrote nothing (a tag it does not know or the
  // format cannot hold): its summary tells whether anything changed, and where the
  // capture cut the summary off, the copy's bytes do.
  if (run.judging == ExifToolJudging::changedFile) {
    // Only ExifTool's own text counts, not the command echoed before it (whose values
    // may read like a summary).
    std::size_t echoed = std::strlen(kPerlPath) + 1;
    for (const std::string& a : arguments) echoed += 1 + a.size();
    const Summary summary = exifToolSummary(captured.substr(std::min(echoed, captured.size())));
    if (summary == Summary::unchanged || (summary == Summary::absent && sameBytes(output, path)))
      return kExifToolUnchanged;
  }

  if (run.finishCopy && !run.finishCopy(output)) return kExifToolFailed;
  carryPermissions(output, before);
  if (run.replacement == ExifToolReplacement::trashFallback)
    return replaceFileKeepingDates(path, output, file, run.keepModificationDate, dates);
  return replacePlainly(path, output, file, run.keepModificationDate, dates);
}

/// Copies a file's bytes to a new file at target (which must not exist).
std::error_code copyNewFile(const std::string& source, const std::string& target) {
  std::error_code ec;
  std::filesystem::copy_file(source, target, std::filesystem::copy_options::none, ec);
  return ec;
}

}  // namespace

SInt16 runExifToolOnCopy(FSRef* file, const ExifToolRun& run) {
  if (!file) return kExifToolFailed;
  return runOnCopy(POSIXPathOfFSRef(file), file, run);
}

SInt16 runExifToolOnCopyAtPath(const std::string& path, const ExifToolRun& run) {
  return runOnCopy(path, nullptr, run);
}

SInt16 replaceFileKeepingDates(const std::string& path, const std::string& newItem, FSRef* file,
                               bool keepModificationDate, const KeptFileDates& dates) {
  const int renameError = placeWrittenFile(newItem, path, true);
  if (renameError == 0) return finishReplacement(path, file, keepModificationDate, dates);
  // A locked file stays as it is: it is neither replaced nor moved aside.
  if (renameError == kLockedFileError) return fLckdErr;
  logLine("replaceItemAtURL failed with error: " + std::generic_category().message(renameError));
  // The file goes to the Trash only when the new one has been checked; it is never
  // deleted.
  struct stat written;
  if (lstat(newItem.c_str(), &written) != 0 || !S_ISREG(written.st_mode) || written.st_size == 0) {
    logLine("copyItemAtURL failed with error: " + std::generic_category().message(ENOENT));
    return kExifToolFailed;
  }
  FSRef old;
  if (OSErr e = FSRefFromPOSIXPath(path, &old); e != noErr || (e = moveFSRefToTrash(&old)) != noErr) {
    logLine("copyItemAtURL failed with error: " + std::to_string(e));
    return kExifToolFailed;
  }
  if (std::error_code ec = copyNewFile(newItem, path)) {
    logLine("copyItemAtURL failed with error: " + ec.message());
    return kExifToolFailed;
  }
  unlink(newItem.c_str());
  return finishReplacement(path, file, keepModificationDate, dates);
}

bool exifToolCommandFits(const ToolArguments& arguments, std::size_t quotedPaths) {
  std::size_t n = std::strlen(kPerlPath) + 2 * quotedPaths;
  for (const std::string& a : arguments) n += 1 + a.size();
  return n <= kExifToolCommandLimit;
}

std::string exifToolScriptForRuns() {
  const char* set = getExifToolScriptPath();
  return set && *set ? std::string(set) : std::string(kSystemExifToolScriptPath);
}

std::string exifToolConfigurationPath() {
  FSRef folder;
  if (getResourcesFolderFSRef(&folder) != noErr) return "exiftool.config";
  return POSIXPathOfFSRef(&folder) + "/exiftool.config";
}

std::string exifToolErrorText(const std::string& captured) {
  const std::size_t at = captured.find("Error:");
  return at == std::string::npos ? captured : captured.substr(at);
}

}  // namespace od
