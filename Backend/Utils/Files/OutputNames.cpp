/*
 * Picks the name each output is written under, so that an item already on disk is replaced only
 * when the answer to a question allows it. Both naming classes test names with lstat through the
 * helpers at the top. OutputNames asks about a clash and carries a standing answer over to later
 * ones, while MadeOutputNames asks nothing and counts upwards. Nothing is created on disk here: a
 * returned name is only free until something is written there, and only MadeOutputNames remembers
 * the names it gave.
 */
#include "Backend/Utils/Files/OutputNames.h"

#include <sys/stat.h>

#include "Backend/Utils/Files/PlainFileNames.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/StringLists/BackendLog.h"

namespace od {
namespace {

// The file-exists question's answers.
constexpr int kSkip = 1, kStop = 2, kReplace = 3, kReplaceAll = 4, kSkipAll = 5, kRenameTyped = 10, kRenameAll = 11;

// An empty folder leaves the name relative, and a trailing slash is not doubled. "out" and "out/"
// thus give the same string, which given_ relies on when it compares paths.
std::string joined(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

bool outputPathIsTaken(const std::string& path) {
  struct stat st {};
  // lstat looks at the link itself; stat would follow a dangling link, fail, and make the name
  // look free.
  return ::lstat(path.c_str(), &st) == 0;
}

bool outputPathIsPlainFile(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool outputPathIsSoleNameOfFile(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
}

std::string MadeOutputNames::place(const std::string& folder, const std::string& name) {
  return place(folder, name, nullptr);
}

std::string MadeOutputNames::place(const std::string& folder, const std::string& name,
                                   const std::function<bool(const std::string& path)>& mayAddTo) {
  // mayAddTo runs last in the test below, so it is only ever handed a regular file with a single
  // link.
  const std::string first = joined(folder, name);
  // Asked before the lock is taken: the answer reads the file. A file with another name
  // elsewhere (a hard link) is never added to: writing it would change that other file.
  const bool addTo = mayAddTo && outputPathIsSoleNameOfFile(first) && mayAddTo(first);
  // Only the last dot splits, and a leading dot does not count: "a.tar.gz" becomes "a.tar_2.gz"
  // and ".hidden" becomes ".hidden_2".
  const std::size_t dot = name.rfind('.');
  const bool hasExtension = dot != std::string::npos && dot != 0;
  const std::string base = hasExtension ? name.substr(0, dot) : name, extension = hasExtension ? name.substr(dot) : "";
  // Held from the first test to the insert, so two threads can't both find one name free and take
  // it.
  const std::lock_guard guard(lock_);
  std::string chosen = name;
  // The first pass tests the name as given, and n is 2 only then, so addTo can't let a numbered
  // name through. With busy.kml and busy_2.kml on disk the passes test busy.kml, busy_2.kml and
  // busy_3.kml, and the last is chosen. A name in given_ is refused even when addTo holds.
  for (std::size_t n = 2;; ++n) {
    const std::string path = joined(folder, chosen);
    if (!given_.count(path) && (!outputPathIsTaken(path) || (n == 2 && addTo))) break;
    chosen = base + "_" + std::to_string(n) + extension;
  }
  given_.insert(joined(folder, chosen));
  return chosen;
}

std::string MadeOutputNames::placePath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return place("", path);
  // The folder keeps its slash, so "/a.kml" splits into "/" and "a.kml" and the result is put
  // together again without adding one.
  const std::string folder = path.substr(0, slash + 1);
  return folder + place(folder, path.substr(slash + 1));
}

// The number moves only past taken names. A second call before anything is written under the
// returned name gives that name again. nameOf has to vary with its number, or the loop would not
// end on a taken name.
std::string nextFreeNumberedName(const std::string& folder, std::size_t* number,
                                 const std::function<std::string(std::size_t)>& nameOf) {
  for (;; ++*number) {
    std::string name = nameOf(*number);
    if (!outputPathIsTaken(joined(folder, name))) return name;
  }
}

std::string freeNameBeside(const std::string& folder, const std::string& name) {
  const std::size_t dot = name.rfind('.');
  const bool hasExtension = dot != std::string::npos && dot != 0;
  const std::string base = hasExtension ? name.substr(0, dot) : name, extension = hasExtension ? name.substr(dot) : "";
  // Starts at 2 without testing the name itself, and looks only at the disk.
  for (std::size_t n = 2;; ++n) {
    std::string free = base + "_" + std::to_string(n) + extension;
    if (!outputPathIsTaken(joined(folder, free))) return free;
  }
}

std::optional<std::string> OutputNames::claim(const std::string& folder, const std::string& name) {
  // Once stopped, later names are refused without being listed in skipped_.
  if (stopped_) return std::nullopt;
  const std::string path = joined(folder, name);
  if (!outputPathIsTaken(path)) return name;
  // A link, a folder or a FIFO at the name is no file to replace: nothing is asked and the
  // output goes beside it.
  if (!outputPathIsPlainFile(path)) {
    std::string free = freeNameBeside(folder, name);
    besideItems_.emplace_back(path, free);
    return free;
  }
  // A standing answer from an earlier clash is turned into the single answer it implies; 0 means
  // that the question must be asked.
  int answer = all_ == All::replace ? kReplace : all_ == All::skip ? kSkip : all_ == All::rename ? kRenameAll : 0;
  std::string typed;
  if (!answer) {
    // Stop is the answer that remains if the dialog never gets to set one.
    answer = kStop;
    // The question is the main thread's, and no lock is held while it is asked.
    runOnMainThreadSync([&] { answer = hostServices().fileExistsDialog(path, &typed); });
  }
  // A case that returns gives a name to write; one that breaks falls to the end, where the path is
  // listed as skipped.
  switch (answer) {
    case kReplaceAll:
      all_ = All::replace;
      [[fallthrough]];
    case kReplace:
      return name;
    case kRenameAll:
      all_ = All::rename;
      return freeNameBeside(folder, name);
    case kRenameTyped:
      // A typed name that is no plain name or is itself taken writes nothing.
      if (isPlainFileName(typed) && !outputPathIsTaken(joined(folder, typed))) return typed;
      break;
    case kSkipAll:
      all_ = All::skip;
      break;
    case kSkip:
      break;
    // Stop and any unknown answer end the run. The clash that was asked about is still listed
    // below.
    default:
      stopped_ = true;
      break;
  }
  skipped_.push_back(path);
  return std::nullopt;
}

std::string OutputNames::notice() const {
  std::string notice;
  for (const std::string& path : skipped_) {
    const std::size_t slash = path.rfind('/');
    notice += (notice.empty() ? "" : " ") + std::string("An item named ") +
              (slash == std::string::npos ? path : path.substr(slash + 1)) +
              " already exists; it was left as it was and nothing was written in its place.";
  }
  // For a link a.jpg whose output went to a_2.jpg, the sentence names both, the first without its
  // folder.
  for (const auto& [path, written] : besideItems_) {
    const std::size_t slash = path.rfind('/');
    notice += (notice.empty() ? "" : " ") + std::string("The item named ") +
              (slash == std::string::npos ? path : path.substr(slash + 1)) +
              " is no file to replace (a link, a folder or the like); it was left as it was and the output was "
              "written as " + written + ".";
  }
  return notice;
}

}  // namespace od
