/*
 * Finds, describes, ends and launches processes with /proc and plain system calls. No table of
 * processes is kept: a call looks at /proc afresh, so a process seen by one call may be gone at
 * the next. pidOf turns a serial number into the id the others look up. Folder announcements stand
 * apart: FNNotify passes a path to the one handler kept under gFolderHandlerLock.
 */
#include "Platform/CarbonCore/Processes.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "Platform/CarbonCore/MacErrors.h"

namespace od {
namespace {

pid_t pidOf(const ProcessSerialNumber* psn) {
  if (psn->highLongOfPSN == 0 && psn->lowLongOfPSN == kCurrentProcess) return getpid();
  return pid_t(psn->lowLongOfPSN);
}

std::mutex gFolderHandlerLock;
std::function<void(const std::string&)> gFolderHandler;

}  // namespace

OSErr GetNextProcess(ProcessSerialNumber* psn) {
  if (!psn) return paramErr;
  const long after = psn->highLongOfPSN == 0 && psn->lowLongOfPSN == kNoProcess ? 0 : long(pidOf(psn));
  DIR* d = opendir("/proc");
  if (!d) return procNotFound;
  // readdir promises no order, so the whole folder is read for the smallest id above after: with
  // 950, 7 and 40 listed and after at 7, next ends at 40.
  long next = LONG_MAX;
  while (struct dirent* e = readdir(d)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    // A name such as "self" stops strtol before its end and is passed over.
    if (end && *end == '\0' && pid > after && pid < next) next = pid;
  }
  closedir(d);
  if (next == LONG_MAX) return procNotFound;
  psn->highLongOfPSN = 0;
  psn->lowLongOfPSN = UInt32(next);
  return noErr;
}

OSErr GetCurrentProcess(ProcessSerialNumber* psn) {
  if (!psn) return paramErr;
  psn->highLongOfPSN = 0;
  psn->lowLongOfPSN = UInt32(getpid());
  return noErr;
}

OSErr GetProcessInformation(const ProcessSerialNumber* psn, ProcessInfoRec* info) {
  if (!psn || !info) return paramErr;
  const pid_t pid = pidOf(psn);
  const std::string proc = "/proc/" + std::to_string(pid);
  struct stat st;
  if (stat(proc.c_str(), &st) != 0) return procNotFound;
  // These two pointers are the caller's input, saved because the memset clears the whole record.
  FSRef* app = info->processAppRef;
  StringPtr name = info->processName;
  std::memset(info, 0, sizeof *info);
  info->processInfoLength = 72;
  info->processName = name;
  info->processAppRef = app;
  info->processNumber = {0, UInt32(pid)};
  if (app) {
    char exe[PATH_MAX];
    // readlink adds no terminator, hence the spare byte. When the link cannot be read, the
    // reference stays zeroed and the call still succeeds.
    const ssize_t n = readlink((proc + "/exe").c_str(), exe, sizeof exe - 1);
    std::memset(app, 0, sizeof *app);
    if (n > 0) {
      exe[n] = '\0';
      FSRefFromPOSIXPathUnchecked(exe, app);
    }
  }
  return noErr;
}

OSErr KillProcess(const ProcessSerialNumber* psn) {
  if (!psn) return paramErr;
  const pid_t pid = pidOf(psn);
  struct stat st;
  if (stat(("/proc/" + std::to_string(pid)).c_str(), &st) != 0) return procNotFound;
  // Refuses the superuser too, whom kill would let through.
  if (st.st_uid != getuid()) return afpAccessDenied;
  if (kill(pid, SIGTERM) == 0) return noErr;
  // The process may end between the stat and the signal.
  return errno == ESRCH ? OSErr(procNotFound) : OSErr(afpAccessDenied);
}

OSErr launchApplicationWithArguments(const std::string& application, const std::vector<std::string>& arguments) {
  if (access(application.c_str(), X_OK) != 0) return fnfErr;
  // Everything the child needs is made before the fork.
  std::vector<std::string> words = {application};
  words.insert(words.end(), arguments.begin(), arguments.end());
  // The pointers lead into the strings of words, which must not change from here on.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const pid_t middle = fork();
  if (middle < 0) return memFullErr;
  if (middle == 0) {
    // A grandchild runs the application, so that it is nobody's child here.
    setsid();
    if (fork() == 0) {
      execv(argv[0], argv.data());
      // Unlike exit, this runs no exit handlers and flushes no stdio buffers copied from the
      // parent.
      _exit(127);
    }
    _exit(0);
  }
  int status = 0;
  // Reaps the middle process, which exits at once, so no zombie stays.
  while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  return noErr;
}

OSErr FNNotify(const FSRef* folder, UInt32, UInt32) {
  const std::string path = POSIXPathOfFSRef(folder);
  if (path.empty()) return paramErr;
  std::function<void(const std::string&)> handler;
  {
    std::lock_guard guard(gFolderHandlerLock);
    // Copied under the lock and called outside it, so a handler may install another without a
    // deadlock.
    handler = gFolderHandler;
  }
  if (handler) handler(path);
  return noErr;
}

void setFolderChangeHandler(std::function<void(const std::string& folderPath)> handler) {
  std::lock_guard guard(gFolderHandlerLock);
  gFolderHandler = std::move(handler);
}

}  // namespace od
