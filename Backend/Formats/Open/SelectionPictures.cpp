#include "Backend/Formats/Open/SelectionPictures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <cctype>
#include <string_view>
#include <filesystem>

#include "Backend/Formats/Open/LoadDocument.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/StringLists/NoticeNames.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/HostServices.h"
#include "Platform/CarbonCore/PathKinds.h"

namespace od {
namespace {

/// The report mode of a selection's loads: a reader reports as to an export, whose
/// caller names the file itself.
constexpr int kSelectionReportMode = 4;

std::string nameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

constexpr const char* kReachedTwice =
    "was reached by more than one selected entry (a link and the file it leads to); it was taken once.";

}  // namespace

std::string saidLeftAsItWas(std::string sentence) {
  const std::string skipped = "and was skipped.", said = "left as it was.";
  const auto endsWith = [&sentence](const std::string& end) {
    return sentence.size() >= end.size() && sentence.compare(sentence.size() - end.size(), end.size(), end) == 0;
  };
  if (endsWith(skipped)) return sentence.replace(sentence.size() - skipped.size(), skipped.size(), "and was " + said);
  if (endsWith(said)) return sentence;
  return sentence + " It was " + said;
}

void LeftOutFiles::add(const std::string& path, const std::string& sentence) {
  if (!sentence.empty()) files_.push_back({path, sentence});
}

void LeftOutFiles::addWithReason(const std::string& path, const std::string& reason) {
  add(path, "The file " + nameOf(path) + " " + reason);
}

std::string LeftOutFiles::notice() const {
  // Files of one name in different folders are told apart by their paths.
  std::vector<NamedSentence> sentences;
  for (const File& file : files_) sentences.push_back({file.path, file.sentence});
  return sentencesNamingFilesApart(sentences, " ");
}

std::string entryKindReason(const std::string& path) {
  struct stat own {}, st {};
  if (::lstat(path.c_str(), &own) != 0) return "is missing and was skipped.";
  if (::stat(path.c_str(), &st) != 0) {
    const int error = errno;
    if (error == ELOOP) return "is a loop of links, which leads to no file, and was skipped.";
    if (error != ENOENT) return std::string("could not be reached (") + std::strerror(error) + ") and was skipped.";
    return S_ISLNK(own.st_mode) ? "is a link whose target is missing and was skipped." : "is missing and was skipped.";
  }
  if (S_ISDIR(st.st_mode)) return "is a folder, not a picture, and was skipped.";
  if (S_ISFIFO(st.st_mode)) return "is not a regular file (a pipe) and was skipped.";
  if (S_ISSOCK(st.st_mode)) return "is not a regular file (a socket) and was skipped.";
  if (!S_ISREG(st.st_mode)) return "is not a regular file (a device) and was skipped.";
  if (st.st_size == 0) return "is empty and was skipped.";
  // A regular file: opening it for reading waits on nothing.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int error = errno;
    return std::string("could not be read (") + std::strerror(error) + ") and was skipped.";
  }
  ::close(fd);
  return {};
}

std::string oddEntryKindName(const std::string& path) {
  struct stat own {}, st {};
  if (::lstat(path.c_str(), &own) != 0) return {};
  if (::stat(path.c_str(), &st) != 0)
    return !S_ISLNK(own.st_mode) ? std::string() : errno == ELOOP ? "loop of links" : "dangling link";
  if (S_ISFIFO(st.st_mode)) return "named pipe";
  if (S_ISSOCK(st.st_mode)) return "socket";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "device";
  return {};
}

namespace {

/// Why the entry cannot be written with the program's own (effective) rights; empty
/// when it can.
std::string unwritableReason(const std::string& path, const char* what) {
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) return {};
  const int error = errno;
  if (error == EROFS) return std::string(what) + " on a read-only volume and was left as it was.";
  if (error == EACCES || error == EPERM) return std::string(what) + " read-only and was left as it was.";
  return std::string(what) + " not writable (" + std::strerror(error) + ") and was left as it was.";
}

}  // namespace

std::string unwritableEntryReason(const std::string& path) {
  if (std::string reason = unwritableReason(path, "is"); !reason.empty()) return reason;
  // A writer replaces the file by a new one beside it, in its folder.
  const std::string folder = std::filesystem::path(path).parent_path().string();
  if (std::string reason = unwritableReason(folder.empty() ? "." : folder, "is in a folder that is"); !reason.empty())
    return reason;
  return {};
}

bool SelectionFiles::takeOnce(const std::string& path, LeftOutFiles* leftOut) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return true;
  const std::lock_guard guard(lock_);
  const auto [at, added] = seen_.try_emplace({static_cast<unsigned long long>(st.st_dev),
                                               static_cast<unsigned long long>(st.st_ino)},
                                              path);
  if (added) return true;
  // An entry that is no regular file is never taken (its command names it for what it
  // is when first met): it is not said to be taken once.
  if (!S_ISREG(st.st_mode)) {
    if (leftOut)
      leftOut->addWithReason(path, (at->second == path ? std::string("was reached by more than one selected entry")
                                                       : "is the same entry as " + nameOf(at->second)) +
                                       "; it is no regular file and was not taken.");
    return false;
  }
  // The same path met again: the selection's links were followed to it (the browser hands
  // on the files its entries lead to).
  if (leftOut)
    leftOut->addWithReason(path, at->second == path ? kReachedTwice
                                                    : "is the same file as " + nameOf(at->second) + "; it was taken once.");
  return false;
}

bool SelectionRun::take(const std::string& path, LeftOutFiles* leftOut) {
  std::call_once(read_, [this] {
    SelectionFiles files;
    LeftOutFiles same;
    std::vector<std::string> seen;
    for (const std::string& entry : paths_) {
      const bool again = std::find(seen.begin(), seen.end(), entry) != seen.end();
      seen.push_back(entry);
      if (files.takeOnce(entry, &same)) continue;
      (again ? repeated_ : sameAs_).emplace(entry, same.files().back().sentence);
    }
  });
  if (const auto found = sameAs_.find(path); found != sameAs_.end()) {
    if (leftOut) leftOut->add(path, found->second);
    return false;
  }
  const std::lock_guard guard(lock_);
  if (std::find(met_.begin(), met_.end(), path) == met_.end()) {
    met_.push_back(path);
    return true;
  }
  // Met again: named once, however often.
  if (const auto found = repeated_.find(path); found != repeated_.end()) {
    if (leftOut) leftOut->add(path, found->second);
    repeated_.erase(found);
  }
  return false;
}

std::vector<std::string> distinctSelectionFiles(const std::vector<std::string>& paths, LeftOutFiles* leftOut) {
  SelectionFiles files;
  std::vector<std::string> distinct;
  for (const std::string& path : paths)
    if (files.takeOnce(path, leftOut)) distinct.push_back(path);
  return distinct;
}

namespace {

/// The entry under root (root itself, or at most three folders down) whose own node is
/// node; empty when none is.
std::string findEntryOfNode(const std::string& root, unsigned long long device, unsigned long long node) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (it.depth() >= 3) it.disable_recursion_pending();
    struct stat st {};
    const std::string path = it->path().string();
    if (::lstat(path.c_str(), &st) == 0 && static_cast<unsigned long long>(st.st_dev) == device &&
        static_cast<unsigned long long>(st.st_ino) == node)
      return path;
  }
  return {};
}

std::string folderOf(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

}  // namespace

SelectionLinks::SelectionLinks(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    struct stat own {}, file {};
    if (::lstat(path.c_str(), &own) != 0 || !S_ISLNK(own.st_mode) || ::stat(path.c_str(), &file) != 0) continue;
    std::error_code ec;
    const std::filesystem::path reached = std::filesystem::canonical(path, ec);
    const std::filesystem::path written = std::filesystem::read_symlink(path, ec);
    if (ec || reached.empty()) continue;
    links_.push_back({path, reached.string(), static_cast<unsigned long long>(own.st_dev),
                      static_cast<unsigned long long>(own.st_ino), static_cast<unsigned long long>(file.st_dev),
                      static_cast<unsigned long long>(file.st_ino),
                      written.is_relative()});
  }
}

std::vector<std::string> SelectionLinks::filesBeforeLinks(const std::vector<std::string>& paths) {
  std::vector<std::string> ordered = paths;
  std::stable_partition(ordered.begin(), ordered.end(), [](const std::string& path) {
    struct stat own {};
    return ::lstat(path.c_str(), &own) != 0 || !S_ISLNK(own.st_mode);
  });
  return ordered;
}

void SelectionLinks::mend(LeftOutFiles* leftOut) const {
  for (const Link& link : links_) {
    struct stat own {}, file {};
    std::string at = link.path;
    if (::lstat(at.c_str(), &own) != 0 || static_cast<unsigned long long>(own.st_ino) != link.linkNode)
      at = findEntryOfNode(folderOf(link.path), link.device, link.linkNode);
    if (at.empty()) continue;  // the run took the link away (trashed, replaced)
    const auto reachesFile = [&link](const struct stat& st) {
      return static_cast<unsigned long long>(st.st_dev) == link.fileDevice &&
             static_cast<unsigned long long>(st.st_ino) == link.fileNode;
    };
    if (::stat(at.c_str(), &file) == 0 && reachesFile(file)) continue;
    std::string reached = link.fileBefore;
    if (::lstat(reached.c_str(), &file) != 0 || !reachesFile(file))
      reached = findEntryOfNode(folderOf(link.fileBefore), link.fileDevice, link.fileNode);
    bool mended = false;
    if (!reached.empty()) {
      // Written beside the link and put in its place in one step: the link is never gone.
      const std::filesystem::path target =
          link.relative ? std::filesystem::path(reached).lexically_relative(folderOf(at)) : std::filesystem::path(reached);
      const std::string fresh = at + ".relink~";
      mended = !target.empty() && ::symlink(target.c_str(), fresh.c_str()) == 0;
      if (mended && ::rename(fresh.c_str(), at.c_str()) != 0) {
        ::unlink(fresh.c_str());
        mended = false;
      }
      mended = mended && ::stat(at.c_str(), &file) == 0 && reachesFile(file);
    }
    if (!mended && leftOut)
      leftOut->addWithReason(at, "is a link that no longer reaches its file, which was moved; make the link again.");
  }
}

namespace {

/// The kind the file's extension names (JPEG, PNG, TIFF, WebP) when its first bytes are
/// not that kind's; empty for another extension, or a file that begins as its kind does.
std::string missingSignatureKind(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  const std::string head = readUserFileHead(path, 12);
  const auto begins = [&head](std::string_view signature) {
    return head.size() >= signature.size() && head.compare(0, signature.size(), signature) == 0;
  };
  if (extension == ".jpg" || extension == ".jpeg") return begins("\xFF\xD8\xFF") ? "" : "JPEG";
  if (extension == ".png") return begins("\x89PNG\r\n\x1A\n") ? "" : "PNG";
  if (extension == ".tif" || extension == ".tiff")
    return begins(std::string_view("II*\0", 4)) || begins(std::string_view("MM\0*", 4)) ||
                   begins(std::string_view("II+\0", 4)) || begins(std::string_view("MM\0+", 4))
               ? ""
               : "TIFF";
  if (extension == ".webp") return begins("RIFF") && head.size() >= 12 && head.compare(8, 4, "WEBP") == 0 ? "" : "WebP";
  return {};
}

}  // namespace

std::shared_ptr<ODDocumentData> openSelectionPicture(ODBContextManager* context, const std::string& path,
                                                     LeftOutFiles* leftOut) {
  // An entry that is no regular readable file is named by its kind, and never opened.
  if (const std::string reason = entryKindReason(path); !reason.empty()) {
    if (leftOut) leftOut->addWithReason(path, reason);
    return nullptr;
  }
  FSRef file{};
  std::shared_ptr<ODDocumentData> document;
  // What a reader finds is the notice's, never an alert: the consumer may run on a
  // worker, or be a slide show that must go on.
  const QuietAlertsOnThisThread quiet;
  const bool opened = FSRefFromPOSIXPath(path, &file) == noErr &&
                      openDocumentFromFile(context, 1, &document, true, false, file, kSelectionReportMode, nullptr,
                                           false, 0, 0, nullptr, nullptr, 0) &&
                      document;
  if (std::string skipped = skippedFileSentence(nameOf(path), opened); !skipped.empty()) {
    // A file that does not open at all, named as a kind of picture whose first bytes it
    // lacks, is said to be no such picture.
    if (!opened) {
      if (const std::string kind = missingSignatureKind(path); !kind.empty())
        skipped = "The file " + nameOf(path) + " is not a " + kind + " picture (it does not begin as one) and was skipped.";
    }
    if (leftOut) leftOut->add(path, skipped);
    return nullptr;
  }
  return document;
}

bool selectionPictureIsWhole(ODBContextManager* context, const std::string& path, LeftOutFiles* leftOut) {
  return openSelectionPicture(context, path, leftOut) != nullptr;
}

std::vector<std::string> wholeSelectionPictures(ODBContextManager* context, const std::vector<std::string>& paths,
                                                LeftOutFiles* leftOut) {
  std::vector<std::string> whole;
  for (const std::string& path : distinctSelectionFiles(paths, leftOut))
    if (selectionPictureIsWhole(context, path, leftOut)) whole.push_back(path);
  return whole;
}

}  // namespace od
