#include "Controllers/DocumentModel/ODRecoveryCopies.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Platform/CarbonCore/PathKinds.h"
#include "Platform/CarbonCore/ReplacingFile.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>
#include <cerrno>

#include "AdjustmentsComposer/Effects/ODAdjustmentsComposerEntry.h"
#include "Backend/Utils/StringLists/ReportedFileNames.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/DocumentModel/ODDocumentController.h"
#include "Controllers/DocumentModel/ODImageDocument.h"
#include "Controllers/DocumentModel/ODInterfaceServices.h"

namespace od {

namespace {

// The note of a run told to end that kept its copies: ".<process id>.ended".
std::string endedNote(const std::string& folder, long process) {
  return (std::filesystem::path(folder) / ("." + std::to_string(process) + ".ended")).string();
}

// The record of what a run told to end could not keep: "<process id>.not-kept" in the
// state folder's "Ended Runs", made blank at the start at this size and written over in
// place at the end (lines of "name<TAB>reason").
constexpr std::size_t kEndRecordSize = 4096;
std::string endRecordFolder() { return getStateSubfolderPath("Ended Runs"); }
std::string endRecord(const std::string& folder, long process) {
  return (std::filesystem::path(folder) / (std::to_string(process) + ".not-kept")).string();
}

// The note of a run that kept its copies before calling into a plug-in:
// ".<process id>.plug-in"; it goes once the plug-in returned.
std::string pluginNote(const std::string& folder, long process) {
  return (std::filesystem::path(folder) / ("." + std::to_string(process) + ".plug-in")).string();
}

// The note beside a copy that names the file its work is of: ".<copy's name>.source".
std::string sourceNote(const std::string& copy) {
  const std::filesystem::path file(copy);
  return (file.parent_path() / ("." + file.filename().string() + ".source")).string();
}

std::string sourceOfCopy(const std::string& copy) {
  // A path, read as any file of the folder would be (a regular file only).
  std::string source = readUserFileHead(sourceNote(copy), 4096);
  if (const std::size_t end = source.find('\0'); end != std::string::npos) source.resize(end);
  return source;
}

// A copy goes with its note.
void removeCopy(const std::string& copy) {
  std::error_code ec;
  std::filesystem::remove(copy, ec);
  std::filesystem::remove(sourceNote(copy), ec);
}

// The process id a copy's name begins with.
long processOfCopy(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  return std::strtol(name.c_str(), nullptr, 10);
}


// A name a file may carry: no folder separators, nothing hidden.
std::string fileNamePart(std::string name) {
  std::replace(name.begin(), name.end(), '/', '-');
  while (!name.empty() && name.front() == '.') name.erase(name.begin());
  // Cut at a whole character: a name is written as UTF-8, and half a character would be
  // written under another name than the one the copy is renamed from.
  name.resize(utf8PrefixLength(name, 120));
  return name.empty() ? std::string("Untitled") : name;
}

// A copy written beside its place, not yet renamed over: ".<process id>-<number>…", never
// a note (".<copy's name>.source", ".<process id>.ended", ".<process id>.plug-in").
bool isPartial(const std::string& name) {
  if (name.size() < 2 || name.front() != '.' || name.ends_with(".source")) return false;
  const std::size_t digits = name.find_first_not_of("0123456789", 1);
  return digits != 1 && digits != std::string::npos && name[digits] == '-';
}

// The partials whose names begin with the prefix given (all of the folder's when empty,
// those of runs still going excepted): whatever name the writer gave a partial, it began
// with the copy's own number.
void removePartials(const std::string& where, const std::string& prefix) {
  std::error_code ec;
  std::vector<std::filesystem::path> found;
  for (const auto& item : std::filesystem::directory_iterator(where, ec)) {
    const std::string name = item.path().filename().string();
    if (!isPartial(name)) continue;
    if (prefix.empty() ? processOfCopy(name.substr(1)) == long(::getpid()) ||
                             ::kill(pid_t(processOfCopy(name.substr(1))), 0) == 0
                       : name.rfind(prefix, 0) != 0)
      continue;
    found.push_back(item.path());
  }
  for (const auto& path : found) std::filesystem::remove(path, ec);
}

// While it lives, what the shared context would report is kept for the caller instead of
// shown: a copy that cannot be written is said once, by its keeper, with its picture's name.
class HeldReports {
 public:
  HeldReports() : context_(ODImageDocumentDataBridge::sharedContext()) {
    if (!context_) return;
    normal_ = context_->messageNormal;
    kept_ = std::move(context_->messageStr);
    context_->messageNormal = false;
    context_->messageStr.clear();
  }
  ~HeldReports() {
    if (!context_) return;
    context_->messageNormal = normal_;
    context_->messageStr = std::move(kept_);
  }
  HeldReports(const HeldReports&) = delete;
  HeldReports& operator=(const HeldReports&) = delete;
  /// The last report held, and none from now on.
  std::string take() {
    if (!context_) return {};
    std::string said = std::move(context_->messageStr);
    context_->messageStr.clear();
    return said;
  }

 private:
  ODBContextManager* context_;
  bool normal_ = true;
  std::string kept_;
};

}  // namespace

ODRecoveryCopies& ODRecoveryCopies::shared() {
  static ODRecoveryCopies copies;
  return copies;
}

std::string ODRecoveryCopies::folder() {
  return getStateSubfolderPath("Unsaved Pictures");
}

std::uint64_t ODRecoveryCopies::addHolder(Holder holder) {
  holders_.emplace_back(++nextHolder_, std::move(holder));
  return nextHolder_;
}

void ODRecoveryCopies::removeHolder(std::uint64_t token) {
  std::erase_if(holders_, [token](const auto& entry) { return entry.first == token; });
}

std::vector<ODRecoveryCopies::Work> ODRecoveryCopies::unsavedWork() const {
  std::vector<Work> work;
  if (auto* controller = ODDocumentController::sharedDocumentController())
    for (const ODDocumentPtr& document : controller->documents()) {
      if (!document->isDocumentEdited() || document->recoveryCopyExtension().empty()) continue;
      work.push_back({document->displayName(), document->recoveryCopyExtension(),
                      [document](const std::string& path) { return document->writeRecoveryCopy(path); }, false,
                      document.get(), document->fileURL()});
    }
  // The composer's changes not yet written to their photo.
  const ODAdjustmentsComposerEntry& composer = adjustmentsComposerEntry();
  if (composer.unsavedChanges && composer.writeUnsavedChanges)
    if (const auto [name, extension] = composer.unsavedChanges(); !extension.empty())
      work.push_back({name, extension, composer.writeUnsavedChanges, true, nullptr,
                      composer.unsavedPhoto ? composer.unsavedPhoto() : std::string()});
  for (const auto& entry : holders_)
    if (entry.second)
      for (Work& piece : entry.second()) work.push_back(std::move(piece));
  return work;
}

std::size_t ODRecoveryCopies::keepUnsavedWork() {
  notKept_.clear();
  const std::string where = folder();
  if (where.empty()) {
    for (const Work& piece : unsavedWork())
      if (piece.write)
        notKept_.push_back({piece.name, "the folder \"Unsaved Pictures\" for the copies can't be made"});
    return 0;
  }
  std::vector<std::string> written;
  std::vector<std::pair<const ODDocument*, std::string>> keptPaths;
  std::size_t number = 0;
  keptDocuments_.clear();
  keptComposer_ = false;
  HeldReports reports;
  for (const Work& piece : unsavedWork()) {
    if (!piece.write) continue;
    const std::string numbered =
        std::to_string(long(::getpid())) + "-" + std::to_string(++number) + (piece.inComposer ? "c " : " ");
    const std::string path =
        (std::filesystem::path(where) / (numbered + fileNamePart(piece.name) + "." + piece.extension)).string();
    // Written beside, then renamed over: a copy is whole or not there.
    const std::string partial = (std::filesystem::path(where) / ("." + std::filesystem::path(path).filename().string()))
                                    .string();
    std::error_code ec;
    // The copies are the program's own files: a name there that is a link (to a photo) is
    // replaced, never written through. A writer's report names the picture, never the
    // hidden file it writes.
    bool wrote = false;
    {
      const ScopedLinkReplacement ownFiles;
      const ReportedFileName shown(std::filesystem::path(partial).filename().string(), piece.name);
      wrote = piece.write(partial);
    }
    std::string said = reports.take();
    if (wrote) {
      if (!piece.source.empty()) {
        // The note first: a copy is never there without the file it is of.
        const std::string note = sourceNote(path);
        replaceFileContents(note, piece.source.data(), piece.source.size(), LinkAtTarget::replaced);
        written.push_back(note);
      }
      std::filesystem::rename(partial, path, ec);
      if (!ec) written.push_back(path);
      if (!ec && piece.document) {
        keptDocuments_.push_back(piece.document);
        keptPaths.emplace_back(piece.document, path);
      }
      if (!ec && piece.inComposer) keptComposer_ = true;
    }
    if (ec || !std::filesystem::exists(path, ec)) {
      std::filesystem::remove(partial, ec);
      // The one it wrote, should the writer have spelt the name otherwise.
      removePartials(where, "." + numbered);
      if (said.empty()) said = "its copy could not be written into " + where;
      notKept_.push_back({piece.name, std::move(said)});
    }
  }
  // A document given back from a copy has its new copy now, which takes the old one's
  // place (the old one would be offered beside it should this run end unasked).
  std::error_code removed;
  for (auto& [document, copy] : adopted_) {
    const std::shared_ptr<ODDocument> held = document.lock();
    if (!held) continue;
    const auto kept = std::find_if(keptPaths.begin(), keptPaths.end(),
                                   [&](const auto& entry) { return entry.first == held.get(); });
    if (kept == keptPaths.end() || kept->second == copy) continue;
    if (std::find(written.begin(), written.end(), copy) == written.end()) {
      // The note of the file the work is of goes to the new copy, unless it has its own.
      if (std::filesystem::exists(sourceNote(copy), removed) && !std::filesystem::exists(sourceNote(kept->second), removed))
        std::filesystem::rename(sourceNote(copy), sourceNote(kept->second), removed);
      removeCopy(copy);
    }
    copy = kept->second;
  }
  // The copies the run lets go when the module returned: not those documents hold now.
  std::vector<std::string> runs = written;
  std::erase_if(runs, [&](const std::string& path) {
    return std::any_of(adopted_.begin(), adopted_.end(), [&](const auto& entry) { return entry.second == path; });
  });
  std::vector<std::string> earlier;
  {
    std::lock_guard lock(mutex_);
    earlier.swap(written_);
    written_ = std::move(runs);
    running_ = true;
  }
  // The copies of an earlier moment of this run that were not written again.
  std::error_code ec;
  replaceFileContents(pluginNote(where, long(::getpid())), "plug-in\n", 8, LinkAtTarget::replaced);
  for (const std::string& path : earlier)
    if (std::find(written.begin(), written.end(), path) == written.end()) std::filesystem::remove(path, ec);
  // A temporary a failed write left under the writer's own name (".odsave-…").
  removeUnheldTemporaries(where);
  return std::size_t(std::count_if(written.begin(), written.end(),
                                   [](const std::string& path) { return !path.ends_with(".source"); }));
}

std::size_t ODRecoveryCopies::keepWhenEnded() {
  const std::size_t kept = keepUnsavedWork();
  // A document given back from a copy has its new copy in the old one's place (the keep
  // put it there): the copy is the next start's now, no longer this run's.
  std::error_code ec;
  std::erase_if(adopted_, [&](const auto& entry) {
    const std::shared_ptr<ODDocument> document = entry.first.lock();
    return document && std::find(keptDocuments_.begin(), keptDocuments_.end(), document.get()) != keptDocuments_.end();
  });
  // So do the composer's changes given back, kept again.
  if (keptComposer_) {
    for (const std::string& path : adoptedComposer_) removeCopy(path);
    adoptedComposer_.clear();
  }
  {
    // Kept: the run's copies are no longer this run's to remove.
    std::lock_guard lock(mutex_);
    written_.clear();
    running_ = false;
  }
  if (const std::string where = folder(); !where.empty()) {
    std::filesystem::remove(pluginNote(where, long(::getpid())), ec);
    if (kept > 0) replaceFileContents(endedNote(where, long(::getpid())), "ended\n", 6, LinkAtTarget::replaced);
  }
  // What could not be kept goes into the record made at the start, written over in place
  // (it needs no new room on the disk); the next start tells it.
  if (!notKept_.empty()) {
    std::string text;
    for (const NotKept& piece : notKept_) {
      std::string line = piece.name + "\t" + piece.reason;
      std::replace(line.begin(), line.end(), '\n', ' ');
      if (text.size() + line.size() + 1 > kEndRecordSize) break;
      text += line + "\n";
    }
    const std::string record = endRecord(endRecordFolder(), long(::getpid()));
    const int fd = ::open(record.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      std::size_t done = 0;
      while (done < text.size()) {
        const ssize_t n = ::pwrite(fd, text.data() + done, text.size() - done, off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += std::size_t(n);
      }
      ::fsync(fd);
      ::close(fd);
    }
  }
  return kept;
}

bool ODRecoveryCopies::reserveEndRecord() {
  const std::string where = endRecordFolder();
  int reason = 0;
  bool made = false;
  if (where.empty()) {
    reason = errno ? errno : EACCES;
  } else {
    const std::string record = endRecord(where, long(::getpid()));
    const int fd = ::open(record.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      reason = errno;
    } else {
      const std::string blank(kEndRecordSize, '\n');
      std::size_t done = 0;
      while (done < blank.size()) {
        const ssize_t n = ::write(fd, blank.data() + done, blank.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          reason = n < 0 ? errno : ENOSPC;
          break;
        }
        done += std::size_t(n);
      }
      if (done == blank.size() && ::fsync(fd) != 0) {
        reason = errno;
        done = 0;
      }
      ::close(fd);
      made = done == blank.size();
      // A record that could not be made whole is of no use at the end: none rather than part.
      if (!made) {
        std::error_code ec;
        std::filesystem::remove(record, ec);
      }
    }
  }
  // Without its record an end by a signal could not say what it failed to keep: the user
  // hears it now, while the program can still say it, and can save the work meanwhile.
  if (!made)
    interfaceServices().showNotice(
        "Unsaved work could not be kept if Ordalith is ended",
        "If Ordalith is ended without a Quit (a logout, a crash), the unsaved work may be lost without a word: "
        "the record of what was not kept could not be made in \u201C" + (where.empty() ? std::string("Ended Runs") : where) +
            "\u201D (" + std::generic_category().message(reason ? reason : ENOSPC) +
            "). Save your work, or make room on the disk and start Ordalith again.");
  return made;
}

void ODRecoveryCopies::dropEndRecord() {
  const std::string where = endRecordFolder();
  if (where.empty()) return;
  std::error_code ec;
  std::filesystem::remove(endRecord(where, long(::getpid())), ec);
}

void ODRecoveryCopies::tellNotKeptAtEnd() {
  const std::string where = endRecordFolder();
  if (where.empty()) return;
  std::error_code ec;
  std::vector<std::filesystem::path> over;
  std::string lines;
  for (const auto& item : std::filesystem::directory_iterator(where, ec)) {
    const std::string name = item.path().filename().string();
    if (!name.ends_with(".not-kept")) continue;
    const long process = std::strtol(name.c_str(), nullptr, 10);
    // A running program's record is its own (another Ordalith, or this run's).
    if (process <= 0 || process == long(::getpid()) || ::kill(pid_t(process), 0) == 0 || errno != ESRCH) continue;
    over.push_back(item.path());
    std::string text = readUserFileHead(item.path().string(), kEndRecordSize);
    // A record shorter than the one the start makes was made at the end, when the start
    // could not make it, and its lines could not be written: work was not kept.
    const std::size_t linesBefore = lines.size();
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(at, end - at);
      at = end + 1;
      line.erase(std::remove(line.begin(), line.end(), '\0'), line.end());
      const std::size_t tab = line.find('\t');
      if (line.empty() || tab == std::string::npos) continue;
      lines += "\u201C" + line.substr(0, tab) + "\u201D: " + line.substr(tab + 1) + "\n";
    }
    if (lines.size() == linesBefore && text.size() < kEndRecordSize)
      lines += "Work of a run that ended: what it was, and why it was not kept, could not be written (the disk was "
               "full).\n";
  }
  if (!lines.empty()) {
    ODAlertRequest note;
    note.message = "Some unsaved work could not be kept when Ordalith was ended.";
    note.informative = lines + "\nIts changes are lost; the work that could be kept is offered back.";
    note.defaultButton = "OK";
    interfaceServices().alert(note);
  }
  for (const auto& record : over) std::filesystem::remove(record, ec);
}

void ODRecoveryCopies::letGo() {
  std::vector<std::string> written;
  {
    std::lock_guard lock(mutex_);
    written.swap(written_);
    running_ = false;
  }
  std::error_code ec;
  for (const std::string& path : written) std::filesystem::remove(path, ec);
  if (const std::string where = folder(); !where.empty()) std::filesystem::remove(pluginNote(where, long(::getpid())), ec);
}

void ODRecoveryCopies::refreshWhileRunning() {
  bool running = false;
  {
    std::lock_guard lock(mutex_);
    running = running_;
  }
  if (running) (void)keepUnsavedWork();
}

void ODRecoveryCopies::adoptCopy(const std::shared_ptr<ODDocument>& document, const std::string& path) {
  const std::filesystem::path file(path);
  const std::string name = file.filename().string();
  const std::size_t blank = name.find(' ');
  // This run's from now on: not offered again by this run, and offered by the next start
  // when this run ends without a word.
  const std::filesystem::path own =
      file.parent_path() / (std::to_string(long(::getpid())) + "-a" + std::to_string(++nextAdopted_) +
                            (blank == std::string::npos ? " " + name : name.substr(blank)));
  std::error_code ec;
  // The note of the file the work is of goes along, first.
  const bool noted = std::filesystem::exists(sourceNote(path), ec);
  if (noted) std::filesystem::rename(sourceNote(path), sourceNote(own.string()), ec);
  if (!ec) std::filesystem::rename(file, own, ec);
  if (ec && noted) {
    std::error_code back;
    std::filesystem::rename(sourceNote(own.string()), sourceNote(path), back);
  }
  adopted_.emplace_back(document, ec ? path : own.string());
}

std::string ODRecoveryCopies::adoptComposerCopy(const std::string& path) {
  const std::filesystem::path file(path);
  const std::string name = file.filename().string();
  const std::size_t blank = name.find(' ');
  if (blank == std::string::npos) return path;
  const std::filesystem::path own = file.parent_path() / (std::to_string(long(::getpid())) + "-a" +
                                                          std::to_string(++nextAdopted_) + "c" + name.substr(blank));
  std::error_code ec;
  // The note first: a copy is never there without the file it is of.
  std::filesystem::rename(sourceNote(path), sourceNote(own.string()), ec);
  if (ec) return path;
  std::filesystem::rename(file, own, ec);
  if (ec) {
    std::filesystem::rename(sourceNote(own.string()), sourceNote(path), ec);
    return path;
  }
  adoptedComposer_.push_back(own.string());
  return own.string();
}

void ODRecoveryCopies::composerCopyGone(const std::string& path) {
  removeCopy(path);
  std::erase(adoptedComposer_, path);
}

void ODRecoveryCopies::documentLetGo(const ODDocument* document) {
  std::erase_if(adopted_, [&](const auto& entry) {
    const std::shared_ptr<ODDocument> held = entry.first.lock();
    if (held && held.get() != document) return false;
    if (held) removeCopy(entry.second);
    return true;
  });
}

std::vector<std::string> ODRecoveryCopies::leftovers() {
  const std::string where = folder();
  std::vector<std::string> found;
  if (where.empty()) return found;
  const std::string own = std::to_string(long(::getpid())) + "-";
  std::error_code ec;
  for (const auto& item : std::filesystem::directory_iterator(where, ec)) {
    const std::string name = item.path().filename().string();
    // A copy's name begins with its run's process id; the composer's copies given back
    // keep the photo's own name and are no offer any more.
    const std::size_t digits = name.find_first_not_of("0123456789");
    if (digits == 0 || digits == std::string::npos || name[digits] != '-' || !item.is_regular_file(ec) ||
        name.rfind(own, 0) == 0)
      continue;
    found.push_back(item.path().string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::set<std::string> ODRecoveryCopies::leftoverSources() {
  std::set<std::string> sources;
  for (const std::string& copy : leftovers()) {
    // The composer's changes are its photo's, not a picture window's.
    const std::string stem = std::filesystem::path(copy).stem().string();
    const std::size_t blank = stem.find(' ');
    if (blank == std::string::npos || (blank > 0 && stem[blank - 1] == 'c')) continue;
    if (std::string source = sourceOfCopy(copy); !source.empty()) sources.insert(std::move(source));
  }
  return sources;
}

void ODRecoveryCopies::offerLeftovers() {
  tidyLeftovers();
  askAboutLeftovers();
}

void ODRecoveryCopies::tidyLeftovers() {
  // A run that ended while writing a copy left it half written: never a copy.
  if (const std::string where = folder(); !where.empty()) {
    removePartials(where, std::string());
    removeUnheldTemporaries(where);
    // A note whose copy is gone (a run ended between the two) goes too.
    std::error_code ec;
    std::vector<std::filesystem::path> orphans;
    for (const auto& item : std::filesystem::directory_iterator(where, ec)) {
      const std::string name = item.path().filename().string();
      if (name.size() > 8 && name.front() == '.' && name.ends_with(".source") &&
          !std::filesystem::exists(item.path().parent_path() / name.substr(1, name.size() - 8), ec))
        orphans.push_back(item.path());
    }
    for (const auto& orphan : orphans) std::filesystem::remove(orphan, ec);
  }
}

void ODRecoveryCopies::askAboutLeftovers() {
  tellNotKeptAtEnd();
  const std::vector<std::string> copies = leftovers();
  if (copies.empty()) return;
  // Why the copies were kept, by the notes their runs left: told to end, or calling into
  // a plug-in that never returned; a run without either ended otherwise (its copies
  // given back to it, then a crash).
  bool ended = false, plugin = false, otherwise = false;
  std::error_code ec;
  for (const std::string& path : copies) {
    const long run = processOfCopy(path);
    if (std::filesystem::exists(endedNote(folder(), run), ec))
      ended = true;
    else if (std::filesystem::exists(pluginNote(folder(), run), ec))
      plugin = true;
    else
      otherwise = true;
  }
  std::string when;
  for (const auto& [why, words] : {std::pair{plugin, "when a plug-in ended Ordalith"},
                                   std::pair{ended, "when Ordalith was ended"},
                                   std::pair{otherwise, "when Ordalith ended unexpectedly"}})
    if (why) when += (when.empty() ? std::string(words) : " or " + std::string(words).substr(5));
  ODAlertRequest question;
  question.message = copies.size() == 1 ? "An unsaved item was kept " + when + "."
                                        : std::to_string(copies.size()) + " unsaved items were kept " + when + ".";
  question.informative = "Open shows them again as new, unsaved documents (a photo with its adjustments in Varnel). Keep leaves them in \u201C" + folder() +
                         "\u201D for the next start. Delete throws them away.";
  question.defaultButton = "Open";
  question.alternateButton = "Delete";
  question.otherButton = "Keep";
  const int answer = interfaceServices().alert(question);
  const auto dropNotes = [&] {
    // A note goes with the last copy of its run.
    std::set<long> runs;
    for (const std::string& path : copies) runs.insert(processOfCopy(path));
    for (const std::string& path : leftovers()) runs.erase(processOfCopy(path));
    for (long run : runs) {
      std::filesystem::remove(endedNote(folder(), run), ec);
      std::filesystem::remove(pluginNote(folder(), run), ec);
    }
  };
  if (answer == kODAlertAlternateReturn) {
    for (const std::string& path : copies) removeCopy(path);
    dropNotes();
    return;
  }
  if (answer != kODAlertDefaultReturn) return;
  auto* controller = ODDocumentController::sharedDocumentController();
  if (!controller) return;
  for (const std::string& path : copies) {
    // The work's own name, without the copy's number in front.
    const std::filesystem::path file(path);
    const std::string stem = file.stem().string();
    const std::size_t blank = stem.find(' ');
    const std::string name = blank == std::string::npos ? stem : stem.substr(blank + 1);
    if (blank != std::string::npos && blank > 0 && stem[blank - 1] == 'c') {
      // The composer's changes go back on their photo, as its unsaved changes there; the
      // copy goes once they are.
      const std::string photo = sourceOfCopy(path);
      if (!photo.empty() && file.extension() != ".xmp" && std::filesystem::is_regular_file(photo, ec) &&
          adjustmentsComposerEntry().openWithKeptChanges) {
        const std::string own = shared().adoptComposerCopy(path);
        adjustmentsComposerEntry().openWithKeptChanges(photo, own, [own] { shared().composerCopyGone(own); });
        continue;
      }
      // Without its photo the copy stays in the folder under the photo's name, no longer
      // an offer; the photo with its adjustments shows in the composer.
      std::filesystem::remove(sourceNote(path), ec);
      std::filesystem::path plain = file.parent_path() / (name + file.extension().string());
      for (int n = 2; std::filesystem::exists(plain, ec); ++n)
        plain = file.parent_path() / (name + " " + std::to_string(n) + file.extension().string());
      std::filesystem::rename(file, plain, ec);
      if (!ec && file.extension() != ".xmp" && adjustmentsComposerEntry().openUrl)
        adjustmentsComposerEntry().openUrl(plain.string());
      continue;
    }
    ODError error;
    const ODDocumentPtr opened = controller->openDocumentWithContentsOfURL(path, false, &error);
    if (!opened) {
      if (!isCancellation(error)) interfaceServices().presentError(error);
      continue;
    }
    const std::string shown = controller->availableDocumentNameForBaseName(name);
    if (auto image = std::dynamic_pointer_cast<ODImageDocument>(opened)) {
      const ODImageDocumentPtr copy = controller->makeDocumentCopy(image.get(), shown);
      image->close();
      // The copy stays until the new, unsaved picture is saved or discarded.
      if (copy) shared().adoptCopy(copy, path);
      continue;
    }
    // Another kind is its own copy: opened again as a file is, in its window, it leaves
    // the file and stays unsaved.
    opened->close();
    const ODDocumentPtr shownAgain = controller->openDocumentWithContentsOfURL(path, true, &error);
    if (!shownAgain) {
      if (!isCancellation(error)) interfaceServices().presentError(error);
      continue;
    }
    shownAgain->setFileURL(std::string());
    shownAgain->setDisplayName(shown);
    shownAgain->updateChangeCount(kODChangeDone);
    shared().adoptCopy(shownAgain, path);
  }
  dropNotes();
}

}  // namespace od
