#include "Controllers/DocumentModel/ODHandedOverFiles.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Platform/CarbonCore/UserFileInput.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <utility>

#include "Controllers/DocumentModel/ODDocumentController.h"
#include "Platform/CarbonCore/ReplacingFile.h"
#include "Controllers/DocumentModel/ODInterfaceServices.h"

namespace od {

namespace {

bool processIsRunning(long process) {
  if (process <= 0) return false;
  return ::kill(pid_t(process), 0) == 0 || errno == EPERM;
}

// A "file://" argument as the path it names (percent escapes undone); other arguments as
// they are.
std::string argumentPath(const std::string& argument) {
  if (!argument.starts_with("file://")) return argument;
  std::string path;
  for (std::size_t i = 7; i < argument.size(); ++i) {
    if (argument[i] == '%' && i + 2 < argument.size() && std::isxdigit((unsigned char)argument[i + 1]) &&
        std::isxdigit((unsigned char)argument[i + 2])) {
      path += char(std::stoi(argument.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      path += argument[i];
    }
  }
  return path;
}

}  // namespace

bool ODHandedOverFiles::heldByAnotherProgram(const std::string& path) {
  // A program holds the copy while it has it open or was started on it (an editor that
  // read the file and closed it still saves back to the path it was given).
  std::error_code ec;
  const std::filesystem::path wanted = std::filesystem::weakly_canonical(path, ec);
  if (ec) return false;
  const long self = long(::getpid());
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    if (std::strtol(name.c_str(), nullptr, 10) == self) continue;
    {
      std::ifstream cmdline(entry.path() / "cmdline", std::ios::binary);
      std::string argument;
      while (std::getline(cmdline, argument, '\0'))
        if (!argument.empty()) {
          const std::string named = argumentPath(argument);
          if (named == path || std::filesystem::path(named) == wanted) return true;
        }
    }
    std::error_code fdError;
    for (const auto& fd : std::filesystem::directory_iterator(entry.path() / "fd", fdError)) {
      std::error_code linkError;
      if (std::filesystem::read_symlink(fd.path(), linkError) == wanted) return true;
    }
  }
  return false;
}

namespace {

}  // namespace

ODHandedOverFiles& ODHandedOverFiles::shared() {
  static ODHandedOverFiles files;
  return files;
}

std::string ODHandedOverFiles::folder() {
  return getStateSubfolderPath("Handed Over");
}

std::string ODHandedOverFiles::notePath(const std::string& path) {
  const std::filesystem::path file(path);
  return (file.parent_path() / ("." + file.filename().string() + ".handed-over")).string();
}

std::string ODHandedOverFiles::freshPath(const std::string& extension) {
  const std::string where = folder();
  if (where.empty()) return std::string();
  // Each hand-over gets a name no other hand-over had, of this run or any other: an editor
  // of an earlier picture may still have its file open and save over it at any time. The
  // run is told by its process and the moment it first handed a picture over.
  if (runName_.empty()) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    runName_ = std::to_string(long(::getpid())) + "-" +
               std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
  }
  std::error_code ec;
  while (handedOverCount_ < 1000000) {
    ++handedOverCount_;
    const std::string path =
        (std::filesystem::path(where) /
         ("Tmp" + runName_ + "-" + std::to_string(handedOverCount_) + "." + extension))
            .string();
    if (!std::filesystem::exists(path, ec) && !std::filesystem::exists(notePath(path), ec)) return path;
  }
  return std::string();
}

bool ODHandedOverFiles::writeNote(const std::string& path, const ODDocument::FileStamp& stamp,
                                  const std::optional<ODDocument::FileStamp>& kept, int* reason) {
  // The note goes in whole or not at all: written beside, then renamed over.
  const std::string note = notePath(path);
  const std::string partial = note + ".partial";
  std::ostringstream text;
  text << long(::getpid()) << ' ' << stamp.device << ' ' << stamp.inode << ' ' << stamp.size << ' '
       << stamp.modifiedNanoseconds;
  // The file as the user said Keep: no start offers it again, no Quit asks, until it
  // changes once more.
  if (kept) text << " kept " << kept->device << ' ' << kept->inode << ' ' << kept->size << ' ' << kept->modifiedNanoseconds;
  text << '\n';
  const std::string bytes = text.str();
  const auto failed = [&](int error) {
    if (reason) *reason = error ? error : EIO;
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    return false;
  };
  // Written by the system's own calls, so that the reason of a refusal (a full disk) is
  // the one the user is told.
  const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return failed(errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : ENOSPC;
      ::close(fd);
      return failed(error);
    }
    done += std::size_t(n);
  }
  if (::close(fd) != 0) return failed(errno);
  if (::rename(partial.c_str(), note.c_str()) != 0) return failed(errno);
  std::erase_if(entries_, [&path](const Entry& e) { return e.path == path; });
  entries_.push_back(Entry{path, stamp, kept});
  return true;
}

bool ODHandedOverFiles::noteHandedOver(const std::string& path, int* reason) {
  const std::optional<ODDocument::FileStamp> stamp = ODDocument::stampOf(path);
  if (!stamp) {
    if (reason) *reason = errno ? errno : ENOENT;
    return false;
  }
  return writeNote(path, *stamp, std::nullopt, reason);
}

void ODHandedOverFiles::savedHere(const std::string& path) {
  // The user's own save onto a copy: the file is the user's work now, as any file saved
  // here, and no longer the other program's changes to offer, ask about or remove. Its
  // note goes at once (also one another running Ordalith wrote), so neither a Quit nor a
  // start after a crash counts the save as changed there. A save may end on a worker
  // thread: the list is let go of the copy by the next of its own calls.
  std::error_code ec;
  std::filesystem::remove(notePath(path), ec);
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
  if (!ec && resolved != std::filesystem::path(path)) std::filesystem::remove(notePath(resolved.string()), ec);
  const std::lock_guard<std::mutex> lock(savedMutex_);
  saved_.push_back(path);
}

void ODHandedOverFiles::letGoSaved() {
  std::vector<std::string> saved;
  {
    const std::lock_guard<std::mutex> lock(savedMutex_);
    saved.swap(saved_);
  }
  for (const std::string& path : saved) {
    std::error_code ec;
    std::vector<std::string> known;
    for (const Entry& e : entries_)
      if (e.path == path || std::filesystem::equivalent(e.path, path, ec)) known.push_back(e.path);
    for (const std::string& copy : known) forget(copy, false);
  }
}

void ODHandedOverFiles::keep(const std::string& path, const std::optional<ODDocument::FileStamp>& now) {
  const auto found = std::find_if(entries_.begin(), entries_.end(), [&path](const Entry& e) { return e.path == path; });
  if (found == entries_.end() || !now) return;
  const ODDocument::FileStamp stamp = found->stamp;
  // A note that cannot be written: this run at least asks no more.
  if (!writeNote(path, stamp, now)) found->kept = now;
}

std::optional<ODHandedOverFiles::Entry> ODHandedOverFiles::readNote(const std::string& path, long* process) {
  UserFileInput in(notePath(path));
  Entry entry;
  entry.path = path;
  long owner = 0;
  if (!(in >> owner >> entry.stamp.device >> entry.stamp.inode >> entry.stamp.size >> entry.stamp.modifiedNanoseconds))
    return std::nullopt;
  std::string word;
  ODDocument::FileStamp kept;
  if (in >> word && word == "kept" && in >> kept.device >> kept.inode >> kept.size >> kept.modifiedNanoseconds)
    entry.kept = kept;
  if (process) *process = owner;
  return entry;
}

bool ODHandedOverFiles::changedSinceHandedOver(const std::string& path) const {
  const auto found = std::find_if(entries_.begin(), entries_.end(), [&path](const Entry& e) { return e.path == path; });
  if (found == entries_.end()) return false;
  const std::optional<ODDocument::FileStamp> now = ODDocument::stampOf(path);
  return now && *now != found->stamp;
}

std::vector<std::string> ODHandedOverFiles::paths() {
  letGoSaved();
  std::vector<std::string> list;
  for (const Entry& e : entries_) list.push_back(e.path);
  return list;
}

void ODHandedOverFiles::forget(const std::string& path, bool removeFile) {
  std::error_code ec;
  if (removeFile) std::filesystem::remove(path, ec);
  std::filesystem::remove(notePath(path), ec);
  std::erase_if(entries_, [&path](const Entry& e) { return e.path == path; });
  std::erase(takenOver_, path);
}

bool ODHandedOverFiles::mayQuit() {
  letGoSaved();
  // A copy, as an answer changes the list.
  const std::vector<Entry> entries = entries_;
  for (const Entry& entry : entries) {
    std::error_code ec;
    if (!std::filesystem::exists(entry.path, ec)) {
      forget(entry.path, false);
      continue;
    }
    if (!changedSinceHandedOver(entry.path)) continue;
    const std::optional<ODDocument::FileStamp> now = ODDocument::stampOf(entry.path);
    if (entry.kept && now && *now == *entry.kept) continue;
    const std::string name = std::filesystem::path(entry.path).filename().string();
    ODAlertRequest question;
    question.message = "The picture \u201C" + name + "\u201D handed to another program for editing was changed there.";
    question.informative = "Keep leaves it in \u201C" + std::filesystem::path(entry.path).parent_path().string() +
                           "\u201D, where you can open it. Delete throws the other program's changes away. Cancel "
                           "does not quit.";
    question.defaultButton = "Keep";
    question.alternateButton = "Delete";
    question.otherButton = "Cancel";
    switch (interfaceServices().alert(question)) {
      case kODAlertDefaultReturn:
        // Kept with its note: the next start's sweep still knows it for a copy changed
        // there, and neither a start nor a Quit asks again until the file changes again.
        keep(entry.path, now);
        break;
      case kODAlertAlternateReturn:
        forget(entry.path, true);
        break;
      default:
        // Cancel (Escape): the Quit stops, nothing changes.
        return false;
    }
  }
  return true;
}

void ODHandedOverFiles::removeUnchanged() {
  letGoSaved();
  const std::vector<Entry> entries = entries_;
  for (const Entry& entry : entries) {
    const std::optional<ODDocument::FileStamp> now = ODDocument::stampOf(entry.path);
    if (!now) {
      forget(entry.path, false);
      continue;
    }
    // One the editor still holds stays with its note: the editor may yet save there, and
    // a later start's sweep removes it once no program holds it and it is still unchanged.
    if (*now == entry.stamp && !heldByAnotherProgram(entry.path)) forget(entry.path, true);
  }
}

int ODHandedOverFiles::sweepLeftovers() {
  const std::string where = folder();
  if (where.empty()) return 0;
  // A hand-over whose write failed (a full disk) left its temporary: no writer holds
  // it, and the folder is the program's own.
  removeUnheldTemporaries(where);
  int removed = 0;
  std::error_code ec;
  std::vector<std::string> copies;
  for (const auto& item : std::filesystem::directory_iterator(where, ec)) {
    const std::string name = item.path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    copies.push_back(item.path().string());
  }
  for (const std::string& path : copies) {
    long owner = 0;
    const std::optional<Entry> entry = readNote(path, &owner);
    // A file without a note is not one this program handed over; one of a running
    // program stays that program's.
    if (!entry || owner == long(::getpid()) || processIsRunning(owner)) continue;
    const std::optional<ODDocument::FileStamp> now = ODDocument::stampOf(path);
    if (now && *now == entry->stamp) {
      // Still as handed over, but an editor may still have it: it stays for a later start.
      if (heldByAnotherProgram(path)) continue;
      forget(path, true);
      ++removed;
    } else if (now) {
      // Taken over with the stamp it was handed over with: still a changed copy, offered
      // unless the user kept it as it is now.
      if (writeNote(path, entry->stamp, entry->kept) && !(entry->kept && *now == *entry->kept) &&
          std::find(takenOver_.begin(), takenOver_.end(), path) == takenOver_.end())
        takenOver_.push_back(path);
    }
  }
  return removed;
}

void ODHandedOverFiles::offerTakenOver() {
  letGoSaved();
  std::vector<std::string> changed;
  for (const std::string& path : std::exchange(takenOver_, {}))
    if (changedSinceHandedOver(path)) changed.push_back(path);
  if (changed.empty()) return;
  const std::string where = std::filesystem::path(changed.front()).parent_path().string();
  ODAlertRequest question;
  question.message =
      changed.size() == 1
          ? "The picture \u201C" + std::filesystem::path(changed.front()).filename().string() +
                "\u201D handed to another program for editing was changed there since it was handed over."
          : std::to_string(changed.size()) +
                " pictures handed to another program for editing were changed there since they were handed over.";
  question.informative = "Open shows them in their windows. Keep leaves them in \u201C" + where +
                         "\u201D, where you can open them; they are not asked about again unless they change. "
                         "Delete throws the other program's changes away.";
  question.defaultButton = "Open";
  question.alternateButton = "Delete";
  question.otherButton = "Keep";
  const int answer = interfaceServices().alert(question);
  for (const std::string& path : changed) {
    if (answer == kODAlertAlternateReturn) {
      forget(path, true);
      continue;
    }
    if (answer == kODAlertDefaultReturn) {
      // Opened where it is: it stays a handed-over copy, which the Quit asks about.
      auto* controller = ODDocumentController::sharedDocumentController();
      ODError error;
      if (controller && !controller->openDocumentWithContentsOfURL(path, true, &error) && !isCancellation(error))
        interfaceServices().presentError(error);
      continue;
    }
    // Kept, as the Quit's Keep keeps it: asked again only once it changes.
    keep(path, ODDocument::stampOf(path));
  }
}

}  // namespace od
