/*
 * Asks whether a gzip file should be unpacked, unpacks it in process into a new numbered folder on
 * the desktop, and handles files that stayed unreadable. unpackArchiveIntoFolder tries the data as
 * tar first and falls back to a single compressed file; both ways write through writeMember, which
 * adds to one ArchiveResult, so the byte limit covers the whole run. Members pass checks of name,
 * type and folder before their bytes are written. A refused member is counted and the run goes on,
 * while a failed write or a passed limit ends it; either way ok is false.
 */
#include "Backend/Formats/Intake/ArchiveUnpacking.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Backend/Formats/Intake/ArchiveApi.h"
#include "Backend/Formats/Intake/TransferDecoding.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/ImportQuestions.h"
#include "Backend/Utils/StringLists/MessageReporting.h"

namespace od {
namespace {

// archive_read_free goes through the function table, so a non-null ArchivePtr needs the loaded
// library. unique_ptr does not call the closer for null, which lets openArchive return an empty
// pointer when the library is missing.
struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveCloser>;

// Replaces the first %@ only, so a %@ inside the inserted name stays as it is.
std::string replaceFileName(std::string text, const std::string& name) {
  std::size_t at = text.find("%@");
  if (at != std::string::npos) text.replace(at, 2, name);
  return text;
}

// Shows an alert on the main thread and waits for the answer (the button index).
int askOnMainThread(const HostAlert& alert) {
  // The lambda writes to this local by reference, so runOnMain has to finish the alert before it
  // returns.
  int answer = 0;
  hostServices().runOnMain([&] { answer = hostServices().alert(alert); });
  return answer;
}

// A member's name as relative components below the folder; empty when the name is
// unsafe (a ".." component) or names nothing. A leading "/" or "./" is dropped, so an
// absolute name lands inside the folder too.
std::vector<std::string> safeMemberPath(const char* name) {
  std::vector<std::string> parts;
  if (!name) return parts;
  std::string_view rest(name);
  while (!rest.empty()) {
    // Without a slash, find gives npos and substr takes the whole rest as the last part.
    std::size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    // The name is refused as a whole, not resolved: "ok/../../evil2" gives an empty list although
    // "ok" was already collected, and so does "a/../b".
    if (part == "..") return {};
    parts.emplace_back(part);
  }
  return parts;
}

// Makes the folders of parts[0 .. count) below the base; false when one of them
// exists as something other than a folder.
bool makeFolders(const std::string& base, const std::vector<std::string>& parts, std::size_t count) {
  std::string path = base;
  for (std::size_t i = 0; i < count; ++i) {
    path += "/" + parts[i];
    // EEXIST is accepted because members share folders. mkdir gives it for a file or a link of
    // that name too, so the lstat below has to decide.
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return false;
    struct stat st;
    // lstat looks at a link itself, so a symbolic link to a folder fails S_ISDIR and no member is
    // written through it.
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  }
  return true;
}

std::string joinPath(const std::string& base, const std::vector<std::string>& parts) {
  std::string path = base;
  for (const std::string& p : parts) path += "/" + p;
  return path;
}

// Copies the current member's bytes into a new file; false on a read or write error
// or when the total would pass the limit (the partial file is removed then).
bool writeMember(archive* a, const std::string& path, const ArchiveLimits& limits, ArchiveResult* result) {
  // O_EXCL makes the open fail when the name is taken, so the caller has to remove an older file
  // first.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  for (;;) {
    const void* buffer = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    int r = archive_read_data_block(a, &buffer, &size, &offset);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK || offset < 0) {
      ok = false;
      break;
    }
    // Tested before the write, so the total stays within the limit. With a limit of 1048576 and
    // 1000000 bytes counted, a block of 65536 would give 1065536 and ends the copy.
    if (result->bytesWritten + size > limits.maxTotalBytes) {
      ok = false;
      break;
    }
    // Sparse members give offsets with holes: write at the offset the block names.
    const char* p = static_cast<const char*>(buffer);
    std::size_t done = 0;
    // pwrite may take fewer bytes than asked, so the loop goes on behind those already written. An
    // interrupted call is repeated; a return of 0 counts as an error, or the loop would not end.
    while (ok && done < size) {
      ssize_t w = pwrite(fd, p + done, size - done, offset + la_int64_t(done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) ok = false;
      else done += std::size_t(w);
    }
    // The total runs over all members, and the bytes of a file removed below stay in it.
    result->bytesWritten += size;
    if (!ok) break;
  }
  // close can report a late write error, so its result counts too. It stands first in the
  // expression so that the descriptor is closed even when ok is already false.
  ok = (::close(fd) == 0) && ok;
  if (!ok) unlink(path.c_str());
  return ok;
}

// libarchive reads straight from data, so the caller keeps the bytes alive as long as the returned
// archive. The result is empty when the library is missing or the open fails.
ArchivePtr openArchive(const UInt8* data, std::size_t length, bool raw) {
  if (!archiveLibraryAvailable()) return ArchivePtr();
  ArchivePtr a(archive_read_new());
  if (!a) return a;
  archive_read_support_filter_gzip(a.get());
  archive_read_support_filter_none(a.get());
  // The raw format accepts nearly any data as one nameless member, so it is chosen instead of tar
  // and not registered beside it.
  if (raw)
    archive_read_support_format_raw(a.get());
  else
    archive_read_support_format_tar(a.get());
  if (archive_read_open_memory(a.get(), data, length) != ARCHIVE_OK) a.reset();
  return a;
}

// If safeDecodedFileName keeps the name, "photo.png.gz" gives "photo.png" and "notes" gives
// "notes.out". A dot at the very start begins no extension: ".gz" becomes ".gz.out".
std::string rawMemberName(const std::string& fileName) {
  std::string name = safeDecodedFileName(fileName);
  std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) {
    std::string ext = name.substr(dot + 1);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "gz" || ext == "gzip" || ext == "z") return name.substr(0, dot);
  }
  return name + ".out";
}

}  // namespace

ArchiveResult unpackArchiveIntoFolder(const UInt8* data, std::size_t length, const std::string& folder,
                                      const std::string& fileName, const ArchiveLimits& limits) {
  ArchiveResult result;
  if (!data || !length || folder.empty()) return result;
  ArchivePtr a = openArchive(data, length, false);
  archive_entry* entry = nullptr;
  // An archive that could not be opened is given ARCHIVE_FATAL, so it takes the same branch as one
  // whose first header is unreadable.
  int r = a ? archive_read_next_header(a.get(), &entry) : ARCHIVE_FATAL;
  if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
    // Not a tar archive: a single compressed file, when the data is gzip at all.
    if (length < 2 || data[0] != 0x1F || data[1] != 0x8B) return result;
    // The tar attempt has used up its reader, so a new one starts at the beginning of the same
    // bytes; the assignment frees the old one.
    a = openArchive(data, length, true);
    if (!a || archive_read_next_header(a.get(), &entry) != ARCHIVE_OK) return result;
    std::string path = folder + "/" + rawMemberName(fileName);
    if (!writeMember(a.get(), path, limits, &result)) return result;
    result.filesWritten = 1;
    result.ok = true;
    return result;
  }
  bool ok = true;
  std::uint64_t members = 0;
  // The first header was read above, so the loop begins with that entry and reads the next one
  // after each pass, also after a continue.
  for (; r == ARCHIVE_OK || r == ARCHIVE_WARN; r = archive_read_next_header(a.get(), &entry)) {
    // Counted before the checks, so folders and refused members use up the limit as well.
    if (++members > limits.maxMembers) {
      ok = false;
      break;
    }
    std::vector<std::string> parts = safeMemberPath(archive_entry_pathname(entry));
    mode_t type = archive_entry_filetype(entry);
    // A hard link in a tar can carry the type of a regular file, so the type alone would not show
    // it.
    bool isLink = archive_entry_hardlink(entry) != nullptr || archive_entry_symlink(entry) != nullptr;
    if (parts.empty() || isLink || (type != AE_IFREG && type != AE_IFDIR)) {
      ++result.membersRefused;
      archive_read_data_skip(a.get());
      continue;
    }
    if (type == AE_IFDIR) {
      if (!makeFolders(folder, parts, parts.size())) ++result.membersRefused;
      continue;
    }
    // A tar need not list the folders of its files, so they are made here: "ok/a.txt" has two
    // parts, and count 1 makes "ok". parts is not empty at this point, so size() - 1 cannot wrap.
    if (!makeFolders(folder, parts, parts.size() - 1)) {
      ++result.membersRefused;
      archive_read_data_skip(a.get());
      continue;
    }
    std::string path = joinPath(folder, parts);
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) {
      // A later member of the same name replaces a plain file, never anything else.
      if (!S_ISREG(st.st_mode) || unlink(path.c_str()) != 0) {
        ++result.membersRefused;
        archive_read_data_skip(a.get());
        continue;
      }
    }
    if (!writeMember(a.get(), path, limits, &result)) {
      ok = false;
      break;
    }
    ++result.filesWritten;
  }
  // After a break, r still holds the code of the last good header; the failure is then carried by
  // ok, cleared before the break.
  if (r == ARCHIVE_FATAL || r == ARCHIVE_RETRY) ok = false;
  result.ok = ok && result.membersRefused == 0;
  return result;
}

std::string makeNumberedSubfolder(const std::string& folder) {
  for (int n = 1; n < 100000; ++n) {
    std::string path = folder + "/" + std::to_string(n);
    // mkdir itself tests whether the number is free, so two runs at the same time cannot get the
    // same folder. With "1" and "2" taken the result ends in "3"; an error other than EEXIST ends
    // the search.
    if (mkdir(path.c_str(), 0755) == 0) return path;
    if (errno != EEXIST) return {};
  }
  return {};
}

bool offerArchiveUnpacking(ODBContextManager*, const std::string& fileName, const UInt8* data, std::size_t length,
                           const FSRef*) {
  if (!data || length <= 99 || data[0] != 0x1F || data[1] != 0x8B) return false;
  HostAlert question;
  question.message =
      replaceFileName("The file %@ looks like an gzip/tar archive. Should Ordalith try to unarchive it?", fileName);
  question.buttons = {"Unarchive", "Cancel"};
  // Cancel also returns true, because the file was recognised and counts as dealt with.
  if (askOnMainThread(question) != 0) return true;

  const char* home = std::getenv("HOME");
  std::string items = std::string(home ? home : "") + "/Desktop/Unarchived Items";
  mkdir((std::string(home ? home : "") + "/Desktop").c_str(), 0755);
  mkdir(items.c_str(), 0755);
  std::string target = makeNumberedSubfolder(items);
  ArchiveResult result;
  // Without a target the result keeps its default ok of false, so the failure alert below covers
  // this case too.
  if (!target.empty()) result = unpackArchiveIntoFolder(data, length, target, fileName);
  if (!result.ok) {
    // The failure is reported, never passed off as success.
    HostAlert failed;
    failed.message = replaceFileName("The extraction of the file %@ failed.", fileName);
    failed.buttons = {"OK"};
    askOnMainThread(failed);
    return true;
  }
  HostAlert done;
  done.message = replaceFileName(
      "The file %@ was successfully extracted. You find the content on your desktop in the folder 'Unarchived "
      "Items'.",
      fileName);
  done.buttons = {"Open in Browser", "OK"};
  if (askOnMainThread(done) == 0) hostServices().dialogRequest("openPathInBrowser", target);
  return true;
}

bool reportUnreadableFile(ODBContextManager* context, const std::string& fileName, const UInt8* data,
                          std::size_t length) {
  // Tested before messageNormal, so a running script gets its answer in the result fields and no
  // dialog opens.
  if (context && context->scriptActive) {
    context->scriptResultStr = "Unknown file format";
    context->scriptFehler = -1;
    return false;
  }
  if (context && !context->messageNormal) {
    context->messageStr = "Unknown file format";
    return false;
  }
  std::string lower = fileName;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (lower != "winmail.dat") {
    const auto& ask = importQuestions().unknownFileFormat;
    const std::optional<std::int64_t> answer = ask ? ask(fileName, data, std::int64_t(length)) : std::nullopt;
    // Only the answer 5 gives true; another answer, none at all or no installed question gives
    // false.
    return answer && *answer == 5;
  }
  if (context) reportNumberedMessage(*context, 249, fileName, "", kReportByAlert);
  return false;
}

}  // namespace od
