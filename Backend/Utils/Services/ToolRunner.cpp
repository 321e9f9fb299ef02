#include "Backend/Utils/Services/ToolRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "Backend/Utils/Files/FileEditLock.h"
#include "Backend/Utils/Files/FileOperations.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Backend/Utils/StringLists/StringLists.h"
#include "Platform/CarbonCore/MacErrors.h"
#include "Platform/CarbonCore/ReplacingFile.h"
#include "Platform/CarbonCore/PathKinds.h"

extern char** environ;

namespace od {

namespace {

// ---- Starting a child and reading its output --------------------------------------

class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  /// The child starts with default signal handling and nothing blocked, whatever the
  /// calling thread has set up.
  void resetChildSignals() {
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes_, &defaults);
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

/// The address space the children started on this thread get (0: the parent's limits).
thread_local SInt64 tChildAddressSpace = 0;
/// The processor seconds the children started on this thread get (0: no limit).
thread_local SInt64 tChildCpuSeconds = 0;

/// Starts program with its argument vector, each of the child's streams 0-2 given a
/// descriptor of ours (-1: inherited). Without a memory limit through posix_spawn;
/// with one the child is forked, sets its address-space limit and then executes the
/// program, so that the limit holds from the program's first allocation on. Between
/// fork and exec only async-signal-safe calls are made. False when the program cannot
/// be started.
bool spawnChild(const char* program, char* const argv[], const int streams[3], pid_t* pid) {
  const SInt64 limit = tChildAddressSpace, seconds = tChildCpuSeconds;
  if (limit <= 0 && seconds <= 0) {
    SpawnSetup setup;
    for (int s = 0; s < 3; ++s)
      if (streams[s] >= 0) posix_spawn_file_actions_adddup2(&setup.actions_, streams[s], s);
    setup.resetChildSignals();
    return posix_spawn(pid, program, &setup.actions_, &setup.attributes_, argv, environ) == 0;
  }
  // The child tells a failed exec through this pipe; a successful one closes it.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return false;
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);  // no handler of ours runs in the child
  const pid_t child = fork();
  if (child == 0) {
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &defaults, nullptr);
    for (int s = 0; s < 3; ++s) {
      if (streams[s] < 0) continue;
      if (streams[s] == s)
        fcntl(s, F_SETFD, 0);
      else
        dup2(streams[s], s);
    }
    if (limit > 0) {
      const rlimit space{rlim_t(limit), rlim_t(limit)};
      setrlimit(RLIMIT_AS, &space);
    }
    if (seconds > 0) {
      const rlimit cpu{rlim_t(seconds), rlim_t(seconds)};
      setrlimit(RLIMIT_CPU, &cpu);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(program, argv, environ);
    const int error = errno;
    [[maybe_unused]] const ssize_t written = write(report[1], &error, sizeof error);
    _exit(127);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  close(report[1]);
  if (child < 0) {
    close(report[0]);
    return false;
  }
  int error = 0;
  ssize_t n;
  while ((n = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  if (n > 0) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return false;
  }
  *pid = child;
  return true;
}

/// Starts program with its argument vector, standard output and standard error joined
/// to one pipe; the read end goes to *readEnd. False when it cannot be started.
bool startTool(const char* program, const ToolArguments& arguments, pid_t* pid, int* readEnd) {
  if (!program || !*program) return false;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  // The write end must not be 1 or 2 itself (when the host has closed its own
  // streams): dup2 onto the same number would keep its close-on-exec flag.
  if (ends[1] <= 2) {
    int moved = fcntl(ends[1], F_DUPFD_CLOEXEC, 3);
    close(ends[1]);
    if (moved < 0) {
      close(ends[0]);
      return false;
    }
    ends[1] = moved;
  }

  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(program));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  const int streams[3] = {-1, ends[1], ends[1]};
  const bool started = spawnChild(program, argv.data(), streams, pid);
  close(ends[1]);
  if (!started) {
    close(ends[0]);
    return false;
  }
  *readEnd = ends[0];
  return true;
}

/// Reads the pipe to its end, keeping the first capacity bytes in destination and
/// dropping the rest: a child that writes more than we keep must never block on a
/// full pipe. Answers the number of bytes kept.
std::size_t drainPipe(int fd, char* destination, std::size_t capacity) {
  std::size_t kept = 0;
  char discard[16384];
  for (;;) {
    char* target = kept < capacity ? destination + kept : discard;
    std::size_t room = kept < capacity ? capacity - kept : sizeof discard;
    ssize_t n = read(fd, target, room);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (n == 0) break;
    if (kept < capacity) kept += static_cast<std::size_t>(n);
  }
  close(fd);
  return kept;
}

int waitForTool(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

std::string commandEcho(const char* program, const ToolArguments& arguments) {
  std::string echo = program ? program : "";
  for (const std::string& a : arguments) {
    echo += ' ';
    echo += a;
  }
  return echo;
}

// ---- Stored tool paths ------------------------------------------------------------

constexpr std::size_t kToolPathBlockSize = 2048;

struct StoredPath {
  char* block = nullptr;  // a SizedBlock, made on the first set and kept
};

std::mutex gPathMutex;
StoredPath gExifToolScript, gDiscraster, gVectorprint, gWavedump;

void storePath(StoredPath& stored, const char* path) {
  std::lock_guard lock(gPathMutex);
  if (!stored.block) stored.block = static_cast<char*>(allocateSizedBlock(kToolPathBlockSize));
  if (!stored.block) return;
  std::size_t n = path ? std::min(std::strlen(path), kToolPathBlockSize - 1) : 0;
  if (n) std::memcpy(stored.block, path, n);
  stored.block[n] = '\0';
}

const char* storedPath(const StoredPath& stored) {
  std::lock_guard lock(gPathMutex);
  return stored.block;
}

// ---- Helpers of the wrappers -------------------------------------------------------

std::string formatInteger(long long value) {
  char text[24];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  return std::string(text, ec == std::errc() ? end : text);
}

/// One decimal with a point whatever the locale: the tools parse a point.
std::string formatOneDecimal(double value) {
  char text[64];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
  return std::string(text, ec == std::errc() ? end : text);
}

void logCapturedText(bool log, const char* text) {
  if (!log) return;
  std::fputs(text, stderr);
  std::fputc('\n', stderr);
}

/// The tool's own output inside a small capture: what follows the echo and its CR.
std::string_view outputAfterEcho(const char* text, SInt32 length, std::size_t echoLength) {
  std::size_t total = static_cast<std::size_t>(std::max<SInt32>(length, 0));
  std::size_t start = std::min(echoLength + 1, total);
  return std::string_view(text + start, total - start);
}

/// Whether a tool may be given the path: not a named pipe, device or socket (links
/// followed). The tool's read of a named pipe waits for a writer for ever, and of a
/// device it may never end. A path that names nothing is the tool's to report.
bool isToolInput(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
}

bool fileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

int runConverter(const char* toolPath, const std::string& sourcePath, const std::string& destinationPath,
                 bool log) {
  if (!isToolInput(sourcePath)) return -1;
  unlink(destinationPath.c_str());
  char text[2048];
  SInt32 length = 0;
  runShellCommandCaptureOutput(toolPath, {sourcePath, destinationPath}, text, &length);
  logCapturedText(log, text);
  return 0;
}

int runExifTool(ToolArguments arguments, char* text, SInt32* length) {
  const char* script = getExifToolScriptPath();
  if (!script || !*script) {
    if (text) text[0] = '\0';
    if (length) *length = 0;
    return -1;
  }
  arguments.insert(arguments.begin(), {"-w", script});
  return runShellCommandCaptureOutput(kPerlPath, arguments, text, length);
}

// ---- The raw decoder's work place -----------------------------------------------

/// A link to the source under a fresh name in the work folder, keeping the source's
/// extension (the decoder names its result after the name it is given). Falls back
/// to a copy where links cannot be made. Empty on failure.
std::string linkSourceForRawDecoder(const std::string& sourcePath) {
  static std::atomic<unsigned> counter{0};
  // The private temporary folder (mode 0700): the decoder's results land there.
  std::string folder = makeTemporaryFolderPath();
  if (folder.empty() || sourcePath.empty()) return {};
  std::error_code ec;
  std::filesystem::path source = std::filesystem::absolute(sourcePath, ec);
  if (ec) return {};
  std::string extension = source.extension().string();
  if (extension.size() < 2 || extension.find('/') != std::string::npos) extension = ".raw";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string link = folder + "/raw-" + formatInteger(getpid()) + "-" + formatInteger(counter++) + extension;
    if (symlink(source.c_str(), link.c_str()) == 0) return link;
    if (errno == EEXIST) continue;
    if (std::filesystem::copy_file(source, link, ec)) return link;
    if (ec == std::errc::file_exists) continue;
    return {};
  }
  return {};
}

/// Runs the decoder on a link to the source and answers the path of the result named
/// by replacement; fnfErr when there is none.
OSErr runRawDecoderOnLink(const std::string& decoderPath, ToolArguments arguments, const std::string& sourcePath,
                          std::string* resultPath, const std::vector<std::string>& replacements) {
  if (!isToolInput(sourcePath)) return notAFileErr;
  if (resultPath) resultPath->clear();
  std::string link = linkSourceForRawDecoder(sourcePath);
  if (link.empty()) return fnfErr;
  // Results of an earlier run under this name are ours; clear them first.
  for (const std::string& r : replacements) unlink(rawDecoderResultPath(link, r).c_str());
  arguments.push_back(link);
  runShellCommandCaptureOutput(decoderPath.c_str(), arguments);
  unlink(link.c_str());
  std::string result;
  for (const std::string& r : replacements) {
    result = rawDecoderResultPath(link, r);
    if (fileExists(result)) break;
  }
  if (!fileExists(result)) return fnfErr;
  if (resultPath) *resultPath = result;
  return noErr;
}

}  // namespace

// ---- Runner ------------------------------------------------------------------------

int runShellCommandCaptureOutput(const char* program, const ToolArguments& arguments, char* buffer,
                                 SInt32* outLength) {
  if (outLength) *outLength = 0;
  pid_t pid = 0;
  int readEnd = -1;
  if (!startTool(program, arguments, &pid, &readEnd)) {
    if (buffer) buffer[0] = '\0';
    return -1;
  }
  std::size_t used = 0;
  if (buffer) {
    std::string echo = commandEcho(program, arguments);
    used = std::min(echo.size(), kToolCaptureLimit);
    std::memcpy(buffer, echo.data(), used);
    if (used < kToolCaptureLimit) buffer[used++] = '\r';
    used += drainPipe(readEnd, buffer + used, kToolCaptureLimit - used);
    buffer[used] = '\0';
  } else {
    drainPipe(readEnd, nullptr, 0);
  }
  int status = waitForTool(pid);
  if (outLength) *outLength = static_cast<SInt32>(used);
  return status;
}

int runShellCommandFromBytes(const char* program, const ToolArguments& arguments, char* buffer,
                             SInt32* outLength) {
  runShellCommandCaptureOutput(program, arguments, buffer, outLength);
  return 0;
}

void runShellCommandLargeOutput(const char* program, const ToolArguments& arguments, char* buffer,
                                SInt32* outCount) {
  if (outCount) *outCount = 0;
  pid_t pid = 0;
  int readEnd = -1;
  if (!buffer || !startTool(program, arguments, &pid, &readEnd)) return;
  std::size_t count = drainPipe(readEnd, buffer, kToolLargeCaptureLimit);
  waitForTool(pid);
  if (count > 0)
    buffer[count - 1] = '\0';
  else
    buffer[0] = '\0';
  if (outCount) *outCount = static_cast<SInt32>(count);
}

int escapeDoubleQuotes(const char* text, std::string* out) {
  if (!out) return 0;
  out->clear();
  for (const char* p = text; p && *p; ++p) {
    if (*p == '"') out->push_back('\\');
    out->push_back(*p);
  }
  return 0;
}

bool containsCString(const char* needle, const char* text) {
  if (!needle || !*needle) return true;
  if (!text) return false;
  return std::strstr(text, needle) != nullptr;
}

SInt32 countCStringChars(const char* text) { return text ? static_cast<SInt32>(std::strlen(text)) : 0; }

// ---- Tool paths ------------------------------------------------------------------

void setExifToolScriptPath(const char* path) { storePath(gExifToolScript, path); }
const char* getExifToolScriptPath() { return storedPath(gExifToolScript); }
void setDiscrasterToolPath(const char* path) { storePath(gDiscraster, path); }
const char* getDiscrasterToolPath() { return storedPath(gDiscraster); }
void setVectorprintToolPath(const char* path) { storePath(gVectorprint, path); }
const char* getVectorprintToolPath() { return storedPath(gVectorprint); }
void setWavedumpToolPath(const char* path) { storePath(gWavedump, path); }
const char* getWavedumpToolPath() { return storedPath(gWavedump); }

bool ownHelperPresent(ODBContextManager* context, const char* path, const char* helper, const std::string& files,
                      SInt16 reportMode) {
  if (path && *path && ::access(path, X_OK) == 0) return true;
  const std::string message = files + " files need the " + std::string(helper) + " helper beside ordalith, which is missing.";
  if (context) reportMessageByMode(*context, message, reportMode);
  else std::fprintf(stderr, "[OD] %s\n", message.c_str());
  return false;
}

ToolArguments exifToolLanguageArguments() {
  // The option is kept as one text ("-lang de "); handed to ExifTool as one argument
  // it would be an unknown option, so it travels as its words.
  char option[32];
  makeExifToolLanguageOption(option, sizeof option);
  ToolArguments words;
  std::string_view rest(option);
  while (!rest.empty()) {
    std::size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    std::size_t end = std::min(rest.find(' '), rest.size());
    words.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end);
  }
  return words;
}

// ---- Wrappers -----------------------------------------------------------------------

int runDjvuDecoder(const std::string& sourcePath, const std::string& destinationPath, SInt32 pageIndex,
                   bool preview, char* text, SInt32* outLength, bool log) {
  if (!isToolInput(sourcePath)) return -1;
  ToolArguments arguments{"-format=tiff"};
  if (preview) {
    arguments.insert(arguments.end(), {"-page=1", "-4"});
  } else if (pageIndex == -1) {
    arguments.push_back("-16");
  } else {
    arguments.push_back("-page=" + formatInteger(static_cast<long long>(pageIndex) + 1));
  }
  arguments.push_back(sourcePath);
  arguments.push_back(destinationPath);
  char local[2048];
  char* capture = text ? text : local;
  const int status = runShellCommandCaptureOutput(kDjvuDecoderPath, arguments, capture, outLength);
  if (log) {
    std::fprintf(stderr, "[OD] DJVU call: %s\n", commandEcho(kDjvuDecoderPath, arguments).c_str());
    std::fprintf(stderr, "[OD] DJVU result: %s\n", capture);
  }
  return status;
}

int runExifToolListing(const std::string& itemPath, void** outText, SInt32* outCount, const ToolArguments& options,
                       const ToolArguments& extraArguments) {
  if (outCount) *outCount = 0;
  if (outText) *outText = nullptr;
  if (!isToolInput(itemPath)) return 0;
  if (outCount) *outCount = 0;
  if (!outText) return 0;
  *outText = nullptr;
  SInt32 count = 0;
  std::vector<char> buffer(kToolLargeCaptureLimit);
  const char* script = getExifToolScriptPath();
  if (script && *script) {
    ToolArguments arguments{"-w", script};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    arguments.insert(arguments.end(), {"-a", "-g1", "-t"});
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(itemPath);
    runShellCommandLargeOutput(kPerlPath, arguments, buffer.data(), &count);
  }
  std::replace(buffer.begin(), buffer.begin() + count, '\n', '\r');
  char* block = static_cast<char*>(allocateSizedBlock(static_cast<std::uint64_t>(count)));
  if (!block) return 0;
  std::memcpy(block, buffer.data(), static_cast<std::size_t>(count));
  *outText = block;
  if (outCount) *outCount = count;
  return 0;
}

namespace {

// The tool's wait status: 0 when it rewrote the file, else its failure (-1 when it
// could not be started), so that a file it refused is not reported as done.
int runMetadataRebuild(const std::string& itemPath, bool log) {
  if (!isToolInput(itemPath)) return -1;
  // The tool rewrites the file in place: never under another program's edit of it.
  const FileEditLock lock(itemPath);
  if (lock.busy()) return fBsyErr;
  char text[2048];
  SInt32 length = 0;
  // Rewritten in place: ExifTool keeps no "_original" copy beside the file, and writes
  // into the file itself (its inode, so every other hard link of it sees the change).
  const int status =
      runExifTool({"-overwrite_original_in_place", itemPath, "-all=", "-tagsfromfile", "@", "-all:all", "-unsafe"}, text, &length);
  logCapturedText(log, text);
  return status;
}

}  // namespace

int rebuildMetadataWithExifTool(const std::string& itemPath, bool log, bool setModification) {
  // Only the modification date can be put back on this system.
  std::error_code ec;
  auto modified = std::filesystem::last_write_time(itemPath, ec);
  bool haveDate = !ec;
  const int status = runMetadataRebuild(itemPath, log);
  if (setModification && haveDate) std::filesystem::last_write_time(itemPath, modified, ec);
  return status;
}

int readDateTimeOriginalWithExifTool(const std::string& itemPath, StringPtr out) {
  if (!out) return 0;
  out[0] = 0;
  char text[2048];
  SInt32 length = 0;
  if (!isToolInput(itemPath)) return 0;
  ToolArguments arguments{"-DateTimeOriginal", itemPath};
  if (runExifTool(arguments, text, &length) == -1) return 0;
  const char* script = getExifToolScriptPath();
  std::size_t echoLength = commandEcho(kPerlPath, {"-w", script ? script : "", "-DateTimeOriginal", itemPath}).size();
  std::string_view output = outputAfterEcho(text, length, echoLength);
  std::size_t colon = output.find(':');
  if (colon == std::string_view::npos || output.size() - colon < 22 || output[colon + 21] != '\n') return 0;
  std::memcpy(out + 1, output.data() + colon + 2, 19);
  out[0] = 19;
  return 0;
}

namespace {

/// The optimiser for the file's first bytes: PNG, GIF or JPEG; null for any other file.
const char* optimiserForFile(const std::string& path) {
  std::uint8_t head[8] = {};
  std::FILE* f = openUserFileStream(path.c_str(), "rb");
  if (!f) return nullptr;
  const std::size_t got = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  static constexpr std::uint8_t kPNG[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (got == 8 && std::memcmp(head, kPNG, 8) == 0) return kPNGOptimiserPath;
  if (got >= 6 && (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0))
    return kGIFOptimiserPath;
  if (got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return kJPEGOptimiserPath;
  return nullptr;
}

bool endedWell(int status) { return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0; }

}  // namespace

bool runImageOptimOnFile(const FSRef* savedFile) {
  if (!savedFile) return false;
  const std::string path = POSIXPathOfFSRef(savedFile);
  struct stat before{};
  // A link is left alone: the replacing rename would put a file in its place.
  if (path.empty() || ::lstat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode)) return false;
  const char* tool = optimiserForFile(path);
  if (!tool || ::access(tool, X_OK) != 0) return false;
  FileInfo finder{};
  const bool haveFinder = getFSRefFinderInfo(savedFile, &finder) == noErr;

  // The tool writes into a hidden folder of its own beside the file, so that the rename
  // replacing the file stays within one file system and no other file is met.
  const std::filesystem::path saved(path);
  std::string pattern = (saved.parent_path() / ("." + saved.filename().string() + ".optimised-XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) return false;
  const std::string folder = pattern, result = (std::filesystem::path(folder) / saved.filename()).string();
  int status = -1;
  {
    const ScopedChildCpuTime bounded(kOptimiserCpuSeconds);
    // One trial for PNG files: on a camera-size picture the further trials of -o2 cost
    // half as much time again and gained nothing.
    if (tool == kPNGOptimiserPath)
      status = runShellCommandCaptureOutput(tool, {"-quiet", "-o1", "-out", result, path});
    else if (tool == kGIFOptimiserPath)
      status = runShellCommandCaptureOutput(tool, {"--optimize=2", "--no-warnings", path, "--output", result});
    else  // jpegoptim keeps every marker; it writes nothing when it gains nothing
      status = runShellCommandCaptureOutput(tool, {"--quiet", "--dest=" + folder, path});
  }
  struct stat made{};
  const bool replaced = endedWell(status) && ::lstat(result.c_str(), &made) == 0 && S_ISREG(made.st_mode) &&
                        made.st_size > 0 && made.st_size < before.st_size &&
                        ::chmod(result.c_str(), before.st_mode & 07777) == 0 &&
                        // The writers' one placing step: the new file is on the disk
                        // before it takes the saved file's place.
                        placeWrittenFile(result, path, true) == 0;
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  if (!replaced) return false;
  // The Finder information lived on the old file.
  FSRef again{};
  if (haveFinder && (finder.fileType || finder.fileCreator) && FSRefFromPOSIXPath(path, &again) == noErr)
    changeFileTypeAndCreator(&again, finder.fileCreator, finder.fileType);
  return true;
}

bool optimiseSavedFile(const FSRef* folder, const std::string& name) {
  FSRef file{};
  return folder && makeFSRefForNamedChild(folder, name, &file) == noErr && runImageOptimOnFile(&file);
}

int runDiscraster(const std::string& sourcePath, const std::string& destinationPath, bool log) {
  return runConverter(getDiscrasterToolPath(), sourcePath, destinationPath, log);
}

int runVectorprint(const std::string& sourcePath, const std::string& destinationPath, bool log) {
  return runConverter(getVectorprintToolPath(), sourcePath, destinationPath, log);
}

int runBpgEncoder(const std::string& encoderPath, const std::string& inputPath, const std::string& outputPath,
                  int quality, int chromaSelector, int bitDepth, bool lossless, int compressionLevel) {
  const char* chroma = chromaSelector == 0 ? "420" : chromaSelector == 1 ? "422" : "444";
  ToolArguments arguments{"-o", outputPath, "-q", formatInteger(quality), "-f", chroma,
                          "-b", formatInteger(bitDepth), "-m", formatInteger(compressionLevel)};
  if (lossless) arguments.push_back("-lossless");
  arguments.push_back(inputPath);
  char text[2048];
  SInt32 length = 0;
  runShellCommandCaptureOutput(encoderPath.c_str(), arguments, text, &length);
  return 0;
}

std::string rawDecoderResultPath(const std::string& path, const std::string& replacement) {
  std::size_t point = path.rfind('.');
  if (point == std::string::npos) return path + "." + replacement;
  return path.substr(0, point + 1) + replacement;
}

OSErr runRawDecoderDevelop(const std::string& decoderPath, const std::string& sourcePath, std::string* resultPath,
                           bool cameraWhiteBalance, bool autoWhiteBalance, int quality, double brightness,
                           bool halfSize, bool fourColor, bool darkness, int darknessValue, bool sixteenBit) {
  ToolArguments arguments;
  if (sixteenBit) arguments.push_back("-6");
  arguments.push_back("-b");
  arguments.push_back(formatOneDecimal(brightness < 0.1 ? 1.0 : brightness));
  if (cameraWhiteBalance) arguments.push_back("-w");
  if (autoWhiteBalance) arguments.push_back("-a");
  arguments.push_back("-q");
  arguments.push_back(formatInteger(quality));
  if (halfSize) arguments.push_back("-h");
  if (fourColor) arguments.push_back("-f");
  if (darkness) {
    arguments.push_back("-k");
    arguments.push_back(formatInteger(darknessValue));
  }
  arguments.push_back("-T");
  return runRawDecoderOnLink(decoderPath, arguments, sourcePath, resultPath, {"tiff"});
}

OSErr runRawDecoderLinear(const std::string& decoderPath, const std::string& sourcePath, std::string* resultPath) {
  return runRawDecoderOnLink(decoderPath, {"-4", "-T"}, sourcePath, resultPath, {"tiff"});
}

OSErr runRawDecoderThumbnail(const std::string& decoderPath, const std::string& sourcePath,
                             std::string* resultPath) {
  // A camera's bitmap thumbnail comes as NetPBM.
  return runRawDecoderOnLink(decoderPath, {"-e"}, sourcePath, resultPath,
                             {"thumb.jpg", "thumb.tiff", "thumb.ppm", "thumb.pgm"});
}

bool isRawFileDecodable(const std::string& decoderPath, const std::string& itemPath) {
  if (!isToolInput(itemPath)) return false;
  char text[2048];
  SInt32 length = 0;
  ToolArguments arguments{"-i", itemPath};
  int status = runShellCommandCaptureOutput(decoderPath.c_str(), arguments, text, &length);
  // A decoder that could not start, ended abnormally or said nothing has identified
  // nothing: only a clean run whose answer lacks "Cannot" counts.
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  std::string_view output = outputAfterEcho(text, length, commandEcho(decoderPath.c_str(), arguments).size());
  return !output.empty() && output.find("Cannot") == std::string_view::npos;
}

// ---- Wrappers over file references -------------------------------------------------

namespace {

/// Makes *ref again from a path (cleared when nothing is there); answers the error.
OSErr remakeReference(const std::string& path, FSRef* ref) {
  if (!ref) return paramErr;
  OSErr error = path.empty() ? OSErr(fnfErr) : FSRefFromPOSIXPath(path, ref);
  if (error != noErr) clearFSRef(ref);
  return error;
}

OSErr rawResultReference(OSErr error, const std::string& resultPath, FSRef* outResult) {
  if (error != noErr) {
    if (outResult) clearFSRef(outResult);
    return error;
  }
  return remakeReference(resultPath, outResult);
}

}  // namespace

int runDjvuDecoder(const FSRef* source, const FSRef* destinationFolder, const std::string& destinationName,
                   SInt32 pageIndex, bool preview, char* text, SInt32* outLength, bool log, FSRef* outDestination) {
  FSRef made;
  clearFSRef(&made);
  constexpr OSType kAnything = 0x2A2A2A2A;  // '****'
  createFileWithTypeAndCreator(destinationFolder, destinationName, kAnything, kAnything, &made);
  std::string folderPath = POSIXPathOfFSRef(destinationFolder);
  std::string destinationPath = folderPath == "/" ? "/" + destinationName : folderPath + "/" + destinationName;
  const int status = runDjvuDecoder(POSIXPathOfFSRef(source), destinationPath, pageIndex, preview, text, outLength, log);
  if (outDestination) remakeReference(destinationPath, outDestination);
  return status;
}

int runExifToolListing(const FSRef* item, void** outText, SInt32* outCount, const ToolArguments& options,
                       const ToolArguments& extraArguments) {
  return runExifToolListing(POSIXPathOfFSRef(item), outText, outCount, options, extraArguments);
}

int rebuildMetadataWithExifTool(FSRef* item, bool log, bool setModification) {
  std::string path = POSIXPathOfFSRef(item);
  UInt32 created = 0, modified = 0;
  getFSRefDatesInSeconds(item, &created, &modified);
  const int status = runMetadataRebuild(path, log);
  if (status == fBsyErr) return fBsyErr;
  // The tool replaces the file: the reference is made again from the path.
  if (remakeReference(path, item) == noErr) setFSRefDatesFromSeconds(item, created, modified, setModification);
  return status == 0 ? 0 : -1;
}

int readDateTimeOriginalWithExifTool(const FSRef* item, StringPtr out) {
  return readDateTimeOriginalWithExifTool(POSIXPathOfFSRef(item), out);
}

int runDiscraster(const FSRef* source, FSRef* destination, bool log) {
  std::string path = POSIXPathOfFSRef(destination);
  deleteFSRef(destination);
  runDiscraster(POSIXPathOfFSRef(source), path, log);
  remakeReference(path, destination);
  return 0;
}

int runVectorprintTool(const FSRef* source, FSRef* destination, bool log) {
  std::string path = POSIXPathOfFSRef(destination);
  deleteFSRef(destination);
  runVectorprint(POSIXPathOfFSRef(source), path, log);
  remakeReference(path, destination);
  return 0;
}

OSErr runRawDecoderDevelop(const std::string& decoderPath, const FSRef* source, FSRef* outResult,
                           bool cameraWhiteBalance, bool autoWhiteBalance, int quality, double brightness,
                           bool halfSize, bool fourColor, bool darkness, int darknessValue, bool sixteenBit) {
  std::string result;
  OSErr error = runRawDecoderDevelop(decoderPath, POSIXPathOfFSRef(source), &result, cameraWhiteBalance,
                                     autoWhiteBalance, quality, brightness, halfSize, fourColor, darkness,
                                     darknessValue, sixteenBit);
  return rawResultReference(error, result, outResult);
}

OSErr runRawDecoderLinear(const std::string& decoderPath, const FSRef* source, FSRef* outResult) {
  std::string result;
  OSErr error = runRawDecoderLinear(decoderPath, POSIXPathOfFSRef(source), &result);
  return rawResultReference(error, result, outResult);
}

OSErr runRawDecoderThumbnail(const std::string& decoderPath, const FSRef* source, FSRef* outResult) {
  std::string result;
  OSErr error = runRawDecoderThumbnail(decoderPath, POSIXPathOfFSRef(source), &result);
  return rawResultReference(error, result, outResult);
}

bool isRawFileDecodable(const std::string& decoderPath, const FSRef* item) {
  std::string path = POSIXPathOfFSRef(item);
  return !path.empty() && isRawFileDecodable(decoderPath, path);
}

}  // namespace od

// ---- Tasks with separate streams --------------------------------------------------

namespace od {
namespace {

/// Both ends close on exec; the child's end is kept off 0, 1 and 2 so that dup2 onto
/// its stream never finds it there already (when the host has closed its own streams).
bool makeTaskPipe(int ends[2], int childSide) {
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  for (int side : {childSide, 1 - childSide}) {
    if (ends[side] > 2) continue;
    int moved = fcntl(ends[side], F_DUPFD_CLOEXEC, 3);
    close(ends[side]);
    if (moved < 0) {
      close(ends[1 - side]);
      return false;
    }
    ends[side] = moved;
  }
  return true;
}

void closeIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

/// The pipes of one run: for each stream the parent's and the child's end (-1 when
/// the stream is not connected).
struct TaskPipes {
  int parent[3] = {-1, -1, -1};
  int child[3] = {-1, -1, -1};
  ~TaskPipes() {
    for (int i = 0; i < 3; ++i) {
      closeIfOpen(parent[i]);
      closeIfOpen(child[i]);
    }
  }
  bool connect(int stream) {
    int ends[2];
    // The child reads standard input from the read end (0) and writes the others.
    const int childSide = stream == STDIN_FILENO ? 0 : 1;
    if (!makeTaskPipe(ends, childSide)) return false;
    child[stream] = ends[childSide];
    parent[stream] = ends[1 - childSide];
    return true;
  }
};

/// Feeds the input and drains output and error together until every connected
/// stream is done.
void exchangeWithTask(TaskPipes& pipes, const ToolData* input, ToolData* out, ToolData* err) {
  std::size_t written = 0;
  int& in = pipes.parent[STDIN_FILENO];
  if (in >= 0) fcntl(in, F_SETFL, fcntl(in, F_GETFL) | O_NONBLOCK);

  // A child that stops reading makes our write fail; the signal that comes with it
  // is held back on this thread and taken away below, so the host is not killed.
  sigset_t pipeSignal, previousMask;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previousMask);
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
  bool brokePipe = false;

  ToolData* sinks[3] = {nullptr, out, err};
  for (;;) {
    pollfd fds[3];
    int streams[3];
    nfds_t count = 0;
    if (in >= 0) {
      fds[count] = {in, POLLOUT, 0};
      streams[count++] = STDIN_FILENO;
    }
    for (int s : {STDOUT_FILENO, STDERR_FILENO}) {
      if (pipes.parent[s] < 0) continue;
      fds[count] = {pipes.parent[s], POLLIN, 0};
      streams[count++] = s;
    }
    if (count == 0) break;
    if (poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (!fds[i].revents) continue;
      const int s = streams[i];
      if (s == STDIN_FILENO) {
        const std::size_t left = input->size() - written;
        ssize_t n = write(in, input->data() + written, std::min<std::size_t>(left, 65536));
        if (n > 0) written += static_cast<std::size_t>(n);
        if (n < 0 && errno == EPIPE) brokePipe = true;
        if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input->size()) closeIfOpen(in);
      } else if (!appendAvailableData(pipes.parent[s], *sinks[s])) {
        closeIfOpen(pipes.parent[s]);
      }
    }
  }
  closeIfOpen(in);
  if (brokePipe && !wasPending) {
    timespec zero{0, 0};
    while (sigtimedwait(&pipeSignal, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
}

}  // namespace

ScopedChildAddressSpace::ScopedChildAddressSpace(SInt64 bytes) : previous_(tChildAddressSpace) {
  tChildAddressSpace = bytes > 0 ? bytes : 0;
}

ScopedChildAddressSpace::~ScopedChildAddressSpace() { tChildAddressSpace = previous_; }

SInt64 childAddressSpace() { return tChildAddressSpace; }

ScopedChildCpuTime::ScopedChildCpuTime(SInt64 seconds) : previous_(tChildCpuSeconds) {
  tChildCpuSeconds = seconds > 0 ? seconds : 0;
}

ScopedChildCpuTime::~ScopedChildCpuTime() { tChildCpuSeconds = previous_; }

bool appendAvailableData(int fd, ToolData& data) {
  std::uint8_t chunk[65536];
  for (;;) {
    // Asked before every read, so that a blocking descriptor never makes us wait.
    pollfd ready{fd, POLLIN, 0};
    int r = poll(&ready, 1, 0);
    if (r == 0) return true;
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n > 0) {
      data.insert(data.end(), chunk, chunk + n);
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
}

int runTask(const ToolTask* task, const ToolData* inData, std::optional<ToolData>* outData,
            std::optional<ToolData>* errorData) {
  if (outData) outData->reset();
  if (errorData) errorData->reset();
  if (!task || task->launchPath.empty()) return -1;

  const bool feed = inData && !inData->empty();
  TaskPipes pipes;
  if ((feed && !pipes.connect(STDIN_FILENO)) || (outData && !pipes.connect(STDOUT_FILENO)) ||
      (errorData && !pipes.connect(STDERR_FILENO)))
    return -1;

  std::vector<char*> argv;
  argv.reserve(task->arguments.size() + 2);
  argv.push_back(const_cast<char*>(task->launchPath.c_str()));
  for (const std::string& a : task->arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  const bool spawned = spawnChild(task->launchPath.c_str(), argv.data(), pipes.child, &pid);
  for (int s = 0; s < 3; ++s) closeIfOpen(pipes.child[s]);
  if (!spawned) return -1;

  ToolData out, err;
  exchangeWithTask(pipes, feed ? inData : nullptr, &out, &err);
  const int status = waitForTool(pid);
  if (outData) *outData = std::move(out);
  if (errorData) *errorData = std::move(err);
  return status;
}

}  // namespace od
