/*
 * Appends entries to the backend log and to conversion protocol files in the user's data folder,
 * and passes alerts and main-thread work to the host services. Log calls narrow down to
 * writeBackendLog, which builds the whole entry first and then writes it on the shared sync queue.
 * Protocol lines go straight to their own file, named by a label. Both create the folder on demand
 * and give up quietly when no path can be formed.
 */
#include "Backend/Utils/StringLists/BackendLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/FoundationDates.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/ODDateExtension.h"
#include "Backend/Utils/StringConversions.h"
#include "Backend/Utils/StringLists/StringLists.h"
#include "Platform/CarbonCore/ReplacingFile.h"

namespace od {
namespace {

// The longest file path an entry names; a longer one is left out.
constexpr std::size_t kMaxLoggedPathBytes = 2048;

// Creates each parent in turn: "/a/b" makes "/a", then "/a/b". The search starts at 1 because a
// leading slash would otherwise give an empty first part. EEXIST is also reported for a plain
// file, hence the final stat that asks for a directory.
bool makeFolder(const std::string& path) {
  if (path.empty()) return false;
  std::size_t at = 1;
  while (true) {
    at = path.find('/', at);
    std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (at == std::string::npos) break;
    ++at;
  }
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string pathOf(const FSRef* file) {
  if (!file || FSRefIsNull(file)) return {};
  std::string path = POSIXPathOfFSRef(file);
  // A path over the limit is dropped whole; a shortened one would name a different file.
  return path.size() > kMaxLoggedPathBytes ? std::string() : path;
}

}  // namespace

std::string backendLogFolderPath() {
  const char* data = std::getenv("XDG_DATA_HOME");
  // Only absolute values count. A relative one would make the log's place depend on the current
  // directory, so the next choice is tried instead.
  if (data && data[0] == '/') return std::string(data) + "/Ordalith";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.local/share/Ordalith";
  return {};
}

std::string backendLogFilePath() {
  std::string folder = backendLogFolderPath();
  return folder.empty() ? folder : folder + "/Ordalith.log";
}

bool appendStringToFile(const std::string& path, const std::string& text) {
  // O_APPEND puts each write at the current end of the file, even with several writers. O_NOFOLLOW
  // makes the open fail when the last path component is a symbolic link, and 0600 lets only the
  // owner read a newly created file.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  writeAllBytes(fd, text.data(), text.size());
  close(fd);
  return true;
}

void writeBackendLog(const std::string& message, const std::string* pathOrNull) {
  const std::string logPath = backendLogFilePath();
  if (logPath.empty()) return;
  // The clock is read once, so date and time cannot fall on different sides of midnight.
  const auto seconds = std::int64_t(timeIntervalSince1904(currentDate()));
  const std::string line1 = makeDateStringFrom1904Seconds(seconds, false) + " " +
                            makeTimeStringFrom1904Seconds(std::uint32_t(seconds), false) + " " +
                            (pathOrNull ? *pathOrNull : std::string()) + "\n";
  const std::string line2 = message + "\n";
  ODBContextManager::syncQueue().sync([&] {
    if (!makeFolder(backendLogFolderPath())) return;
    // One write per entry: even another process appending to the same file cannot
    // split it.
    appendStringToFile(logPath, line1 + line2);
  });
}

void logMessageForFile(const std::string& message, const FSRef* file) {
  const std::string path = pathOf(file);
  writeBackendLog(message, &path);
}

void logStringForFile(SInt32 labelNumber, const FSRef* file) { logMessageForFile(getGeneralLabel(labelNumber), file); }

void appendConversionProtocolLine(const std::string& text1, const std::string& text2, SInt32 labelNumber,
                                  const FSRef* first, const FSRef* second) {
  const std::optional<std::string> name = getProtocolFileName(labelNumber);
  const std::string folder = backendLogFolderPath();
  // The name is joined to the folder as a single component, so one with a slash is refused.
  // makeFolder comes last in the chain, and no folder is created when the name is unusable.
  if (!name || name->empty() || name->find('/') != std::string::npos || !makeFolder(folder)) return;
  const std::string path = folder + "/" + *name;
  struct stat st;
  // Must be asked before the append, which creates the file. Type and creator are set only then,
  // so an existing file keeps its own.
  const bool isNew = lstat(path.c_str(), &st) != 0;
  if (!appendStringToFile(path, pathOf(first) + text1 + pathOf(second) + text2 + "\r")) return;
  if (isNew) {
    FSRef ref;
    FSCatalogInfo info{};
    if (FSRefFromPOSIXPath(path, &ref) == noErr) {
      info.finderInfo.fileType = FOUR_CHAR_CODE("TEXT");
      info.finderInfo.fileCreator = FOUR_CHAR_CODE("ttxt");
      FSSetCatalogInfo(&ref, kFSCatInfoFinderInfo, &info);
    }
  }
}

SInt16 showStandardAlert(const std::string& title, const std::string& message, const std::string& defaultButton,
                         const std::string& alternateButton, const std::string& otherButton) {
  HostAlert alert{title, message, {}, false};
  std::vector<SInt16> answers;
  const std::pair<const std::string*, SInt16> buttons[] = {
      {&defaultButton, kAlertDefaultReturn}, {&alternateButton, kAlertAlternateReturn}, {&otherButton, kAlertOtherReturn}};
  // Empty titles are left out, so a button's index no longer tells its role; answers grows in step
  // with alert.buttons to map it back. With "OK", "" and "Cancel", index 1 yields
  // kAlertOtherReturn.
  for (const auto& [titleOfButton, answer] : buttons) {
    if (titleOfButton->empty()) continue;
    alert.buttons.push_back(*titleOfButton);
    answers.push_back(answer);
  }
  int chosen = 0;
  const HostServices& host = hostServices();
  // The work refers to locals of this function, so runOnMain has to finish it before returning.
  host.runOnMain([&] { chosen = host.alert(alert); });
  // Without titles there is nothing to map, and answers[0] below would not exist. Otherwise an
  // index out of range counts as the first button shown.
  if (answers.empty()) return kAlertDefaultReturn;
  return chosen >= 0 && std::size_t(chosen) < answers.size() ? answers[std::size_t(chosen)] : answers[0];
}

void runOnMainThreadSync(const std::function<void()>& work) {
  // Calling an empty std::function throws, so one is ignored here.
  if (work) hostServices().runOnMain(work);
}

}  // namespace od
