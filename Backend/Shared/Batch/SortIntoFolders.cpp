/*
 * Moves files into folders named after their date, their extension or a shared name prefix, made
 * beside the files. sortPathsIntoFolders turns paths into file references and passes them to
 * sortFilesIntoFolders, which picks the sort by kind. The date and extension sorts take one file
 * at a time, while the prefix sort needs the whole list to count. The list of left-out files is
 * reached through a thread-local pointer set for the length of a run, so the helpers can name a
 * file that stays without taking the list as a parameter.
 */
#include "Backend/Shared/Batch/SortIntoFolders.h"

#include <unicode/datefmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Backend/Formats/MetadataFiles/FileMoving.h"
#include "Backend/Formats/Open/SelectionPictures.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/MacTypesExtensions.h"

namespace od {
namespace {

// Names taken from file names can turn out empty or a bare dot. A slash would make the name a
// path; nested folders are made one level at a time instead.
bool isPlainSortFolderName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

/// The folder named name beside file (made when missing, an existing item used).
bool sortFolderBeside(const FSRef* file, const std::string& name, FSRef* out) {
  FSRef parent;
  if (!isPlainSortFolderName(name) || getParentFSRef(file, &parent) != noErr) return false;
  // An existing item of that name may be a plain file, such as a file called "2024" beside the
  // picture. The folder test refuses it as a target.
  return createFolderIfNeeded(&parent, name, out) == noErr && isFSRefFolder(out);
}

bool sortFolderIn(const FSRef* folder, const std::string& name, FSRef* out) {
  return isPlainSortFolderName(name) && createFolderIfNeeded(folder, name, out) == noErr && isFSRefFolder(out);
}

/// The run's list of the files left where they were (the calling thread's run only).
thread_local LeftOutFiles* tLeftOut = nullptr;

/// Names the file that stayed, with the system's own reason.
void noteNotMoved(const FSRef* file, const FSRef* folder, OSErr err) {
  // sortMoveInto passes successful moves through here too; they add nothing.
  if (!tLeftOut || err == noErr) return;
  const std::string folderName = folder ? getNameStringOfFSRef(folder) : std::string();
  std::string why;
  switch (err) {
    case dupFNErr: why = "an item of its name is already in \u201C" + folderName + "\u201D"; break;
    case -5000:
    case -54: why = "permission to move it was refused"; break;
    case -34: why = "the volume is full"; break;
    case -43: why = "it is no longer there"; break;
    default: why = "the system refused the move"; break;
  }
  tLeftOut->addWithReason(POSIXPathOfFSRef(file), "was not moved: " + why + "; it stays where it was.");
}

/// Names the file the sort could not place, with the reason, as it stays where it was.
void noteStays(const FSRef* file, const std::string& why) {
  if (tLeftOut) tLeftOut->addWithReason(POSIXPathOfFSRef(file), "was not moved: " + why + "; it stays where it was.");
}

std::string folderNotMade(const std::string& name) {
  return "the folder \u201C" + name + "\u201D could not be made beside it";
}

/// The file's date, or false with the file named.
bool sortDate(ODBContextManager* context, const FSRef* file, SInt64* year, SInt64* month, SInt64* day) {
  // When this fails the file has already been named, so the callers simply return.
  if (getCaptureYearMonthDay(context, file, year, month, day)) return true;
  noteStays(file, "no date could be read from it");
  return false;
}

void sortMoveInto(ODBContextManager* context, const FSRef* file, const FSRef& folder) {
  // The move works on its own copy of the reference, so the caller's one can still name the file
  // if it stayed.
  FSRef moving = *file;
  noteNotMoved(file, &folder, moveFileWithSidecars(context, &moving, folder));
}

/// The month's full name in the user's locale (ICU's default).
std::string sortMonthName(SInt64 month) {
  UErrorCode status = U_ZERO_ERROR;
  icu::DateFormatSymbols symbols(icu::Locale::getDefault(), status);
  int32_t count = 0;
  const icu::UnicodeString* names = symbols.getMonths(count);
  // Months count from 1 and the array from 0, so month 4 is names[3]. The range test has to come
  // before that access.
  if (U_FAILURE(status) || !names || month < 1 || month > count) return {};
  std::string out;
  names[month - 1].toUTF8String(out);
  return out;
}

std::string sortedFileExtension(const std::string& name) {
  // Only the part after the last dot counts: "a.tar.gz" gives "gz". A name whose only dot comes
  // first, such as ".profile", gives an empty result, and so does one that ends in a dot.
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

}  // namespace

// The blank wins when both flags are set. "4" becomes " 4" or "04", or stays "4" with neither
// flag; text of two or more characters passes unchanged.
std::string padDatePart(ODBContextManager* context, const std::string& text) {
  if (text.size() >= 2) return text;
  if (standardUserDefaultFlag(context, "ODImageCaptureLeadingSpaces")) return " " + text;
  if (standardUserDefaultFlag(context, "ODImageCaptureLeadingZeros")) return "0" + text;
  return text;
}

namespace {

/// A month or day number as a folder's name: padded as the user asks, but with a zero
/// where the blank would begin the name (a folder named " 4" is hard to tell and to type).
std::string dateFolderPart(ODBContextManager* context, SInt64 number) {
  std::string part = padDatePart(context, std::to_string(number));
  // With either padding flag set, April's folder is thus "04"; with neither it stays "4".
  if (!part.empty() && part.front() == ' ') part.front() = '0';
  return part;
}

}  // namespace

// With zero padding and month names on, 9 April 2024 goes to "2024/04 April/09" in an English
// locale. A nonzero monthOnly stops at the month folder, and no day folder is made.
void sortIntoDateFolders(ODBContextManager* context, const FSRef* file, int monthOnly) {
  SInt64 year = 0, month = 0, day = 0;
  if (!sortDate(context, file, &year, &month, &day)) return;
  std::string monthFolder = dateFolderPart(context, month);
  if (standardUserDefaultFlag(context, "ODImageCaptureAddMonthName")) monthFolder += " " + sortMonthName(month);
  const std::string yearFolder = std::to_string(year), dayFolder = dateFolderPart(context, day);
  FSRef yearRef, monthRef, dayRef;
  // The order matters: the month folder is made inside yearRef, which is set only once the year
  // folder is there.
  if (!sortFolderBeside(file, yearFolder, &yearRef) || !sortFolderIn(&yearRef, monthFolder, &monthRef)) {
    noteStays(file, folderNotMade(yearFolder + "/" + monthFolder));
    return;
  }
  if (monthOnly) {
    sortMoveInto(context, file, monthRef);
    return;
  }
  if (sortFolderIn(&monthRef, dayFolder, &dayRef))
    sortMoveInto(context, file, dayRef);
  else
    noteStays(file, folderNotMade(yearFolder + "/" + monthFolder + "/" + dayFolder));
}

void sortIntoDayFolder(ODBContextManager* context, const FSRef* file) {
  SInt64 year = 0, month = 0, day = 0;
  if (!sortDate(context, file, &year, &month, &day)) return;
  // Gives "2024_04_09" with padding and "2024_4_9" without. The flag for month names has no effect
  // here.
  const std::string name =
      std::to_string(year) + "_" + dateFolderPart(context, month) + "_" + dateFolderPart(context, day);
  FSRef folder;
  if (sortFolderBeside(file, name, &folder))
    sortMoveInto(context, file, folder);
  else
    noteStays(file, folderNotMade(name));
}

void sortIntoCompactDateFolder(ODBContextManager* context, const FSRef* file) {
  SInt64 year = 0, month = 0, day = 0;
  if (!sortDate(context, file, &year, &month, &day)) return;
  char name[48];
  // Pads with zeros whatever the user's flags say: 9 April 2024 gives "20240409". snprintf cuts a
  // result too long for the buffer instead of running over it.
  std::snprintf(name, sizeof name, "%04lld%02lld%02lld", static_cast<long long>(year), static_cast<long long>(month),
                static_cast<long long>(day));
  FSRef folder;
  if (sortFolderBeside(file, name, &folder))
    sortMoveInto(context, file, folder);
  else
    noteStays(file, folderNotMade(name));
}

void sortIntoExtensionFolder(ODBContextManager* context, const FSRef* file) {
  std::string extension = sortedFileExtension(getNameStringOfFSRef(file));
  if (extension.empty()) {
    noteStays(file, "its name has no extension");
    return;
  }
  // Upper case lets "jpg" and "JPG" share one folder. Only a to z change; the bytes of other UTF-8
  // letters lie outside that range and stay as they are.
  for (char& c : extension)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  FSRef folder;
  if (sortFolderBeside(file, extension, &folder))
    sortMoveInto(context, file, folder);
  else
    noteStays(file, folderNotMade(extension));
}

// The first pass finds each file's prefix and counts it, the second moves files whose prefix
// occurs at least twice. "IMG_0001.jpg" and "IMG_0002.jpg" both give "IMG_", count 2, and go to
// the folder "IMG". "Notes.txt" has no trailing digits and stays without a note.
void groupByNamePrefix(ODBContextManager* context, const FSRef* files, int count) {
  constexpr std::size_t kMaximumPrefixes = 1000;
  // Slot i belongs to files[i]; an empty slot marks a file that takes no part. A negative count is
  // treated as 0.
  std::vector<std::string> prefixes(std::size_t(count > 0 ? count : 0));
  std::map<std::string, int> counted;
  for (int i = 0; files && i < count; ++i) {
    std::string base = getNameStringOfFSRef(&files[i]);
    // The extension goes first, so the digit in "song.mp3" does not count as a trailing number.
    if (const std::size_t dot = base.rfind('.'); dot != std::string::npos && dot > 0) base.resize(dot);
    std::size_t end = base.size();
    while (end > 0 && base[end - 1] >= '0' && base[end - 1] <= '9') --end;
    if (end == base.size() || end == 0) continue;  // no trailing digits, or nothing before them
    std::string prefix = base.substr(0, end);
    // Cut to at most 20 bytes at a character boundary, so longer prefixes that agree that far fall
    // into one group.
    prefix.resize(utf8PrefixLength(prefix, 20));
    prefixes[std::size_t(i)] = prefix;
    // Once 1,000 prefixes are known, new ones are not counted and their files stay, while known
    // ones still count up.
    if (counted.count(prefix) || counted.size() < kMaximumPrefixes) ++counted[prefix];
  }
  for (int i = 0; files && i < count; ++i) {
    const std::string& prefix = prefixes[std::size_t(i)];
    const auto found = counted.find(prefix);
    if (prefix.empty() || found == counted.end() || found->second < 2) continue;
    // Separators are dropped from the folder name but not from the counted key. "IMG_1" and
    // "IMG-1" are therefore counted apart, although both lead to a folder named "IMG".
    std::string name = prefix;
    while (!name.empty() && (name.back() == '_' || name.back() == '-')) name.pop_back();
    FSRef folder, parent, moving = files[i];
    // Stripping "__" leaves an empty name, and ".5.jpg" gives the prefix "."; both are refused
    // here. The count covers the whole list but the folder is made beside each file, so two
    // matching files from different folders each get a folder of their own.
    if (!isPlainSortFolderName(name) || getParentFSRef(&files[i], &parent) != noErr ||
        createFolderIfNeeded(&parent, name, &folder) != noErr || !isFSRefFolder(&folder)) {
      if (tLeftOut)
        noteStays(&files[i], folderNotMade(name));
      else
        reportFileError(context, dupFNErr, "", kReportToBatch);
      continue;
    }
    // Calls FSMoveObject directly, so the sidecar handling that sortMoveInto brings to the other
    // kinds does not run here.
    const OSErr err = FSMoveObject(&moving, &folder, nullptr);
    if (err != noErr && tLeftOut)
      noteNotMoved(&files[i], &folder, err);
    else if (err != noErr)
      reportFileError(context, err, "", kReportToBatch);
  }
}

void sortPathsIntoFolders(ODBContextManager* context, const std::vector<std::string>& paths, int kind,
                          LeftOutFiles* leftOut) {
  std::vector<FSRef> refs;
  refs.reserve(paths.size());
  // Each file once, and only files: what is no file (a dangling link, a pipe, a socket, a
  // device) or no longer there is named and stays, and nothing of it is read. A link moves
  // as a link; a link whose file moves too (or that moves alone) is kept reaching it.
  const SelectionLinks links(paths);
  for (const std::string& path : distinctSelectionFiles(SelectionLinks::filesBeforeLinks(paths), leftOut)) {
    FSRef ref{};
    // Asked before a reference is made, so such an entry does not get into refs.
    if (const std::string odd = oddEntryKindName(path); !odd.empty()) {
      if (leftOut)
        leftOut->addWithReason(path, "was not moved: it is a " + odd + ", not a file; it stays where it was.");
    } else if (FSRefFromPOSIXPath(path, &ref) != noErr) {
      if (leftOut) leftOut->addWithReason(path, "was not moved: it is missing.");
    } else {
      refs.push_back(ref);
    }
  }
  sortFilesIntoFolders(context, refs.data(), int(refs.size()), kind, leftOut);
  // Has to follow the moves, while links was built from the original paths before them.
  links.mend(leftOut);
}

void sortFilesIntoFolders(ODBContextManager* context, const FSRef* files, int count, int kind,
                          LeftOutFiles* leftOut) {
  // Sets the thread's list for this run and puts the earlier one back on every return, so a nested
  // run does not lose the outer list. With a null list the notes are dropped, and
  // groupByNamePrefix reports to the batch instead.
  struct Collect {
    LeftOutFiles* before;
    explicit Collect(LeftOutFiles* into) : before(tLeftOut) { tLeftOut = into; }
    ~Collect() { tLeftOut = before; }
  } const collect(leftOut);
  if (kind == 0) {
    groupByNamePrefix(context, files, count);
    return;
  }
  for (int i = 0; files && i < count; ++i) {
    switch (kind) {
      case 1: sortIntoDateFolders(context, &files[i], 0); break;
      case 2: sortIntoDayFolder(context, &files[i]); break;
      case 3: sortIntoExtensionFolder(context, &files[i]); break;
      case 4: sortIntoCompactDateFolder(context, &files[i]); break;
      case 5: sortIntoDateFolders(context, &files[i], 1); break;
      // An unknown kind ends the run at the first file, with nothing moved.
      default: return;
    }
  }
}

}  // namespace od
