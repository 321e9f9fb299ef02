/*
 * Moves image files into folders made beside them, named after date, extension or file name. Each
 * sorter only works out a list of folder names, and moveIntoFolders creates the chain and does the
 * move. Date sorters share dateOfFile, so they agree on a file's day. A file that yields no usable
 * date or folder name stays where it is, and nothing is returned to tell the caller.
 */
#include "Backend/Shared/Core/FolderSorting.h"

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "Backend/Shared/Core/BridgeHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/DateConversions.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/Services/ToolRunner.h"

namespace od {
namespace {

// Month and day count from 1. The zeros stand for no date and must not reach a folder name.
struct Day {
  int year = 0, month = 0, day = 0;
};

// "YYYY:MM:DD hh:mm:ss" from ExifTool, else the file's modification date.
bool dateOfFile(const FSRef* file, Day* out) {
  Str255 text = {};
  readDateTimeOriginalWithExifTool(file, text);
  // A Str255 holds its length in byte 0 and its text from byte 1, and "YYYY:MM:DD" takes ten
  // characters. "2015:06:01 12:00:00" gives 2015, 6 and 1, while "0000:00:00" fails the range test
  // and falls through to the file's date.
  if (text[0] >= 10 && std::sscanf(reinterpret_cast<const char*>(text + 1), "%4d:%2d:%2d", &out->year, &out->month,
                                   &out->day) == 3 &&
      out->year > 0 && out->month >= 1 && out->month <= 12 && out->day >= 1 && out->day <= 31)
    return true;
  UInt32 creation = 0, modification = 0;
  if (getFSRefDatesInSeconds(file, &creation, &modification) != noErr) return false;
  DateTimeRec rec{};
  ODQConvertSecondsToDateRec(modification, &rec);
  *out = Day{rec.year, rec.month, rec.day};
  return true;
}

std::string number(int value, char pad) {
  std::string text = std::to_string(value);
  // A pad of 0 means none and differs from the character '0'. With '0', 6 becomes "06" and 12
  // stays "12".
  if (pad && value < 10) text.insert(text.begin(), pad);
  return text;
}

std::string monthName(int month) {
  std::tm t{};
  // tm months count from 0, so June, 6, is stored as 5. The name follows the program's current C
  // locale.
  t.tm_mon = month - 1;
  char name[64];
  return std::strftime(name, sizeof name, "%B", &t) ? std::string(name) : std::string();
}

// Moves the file into the chain of folders beside it, made where missing.
void moveIntoFolders(ODBContextManager* context, const FSRef* file, const std::vector<std::string>& names) {
  FSRef folder;
  if (getParentFSRef(file, &folder) != noErr) return;
  for (const std::string& name : names) {
    FSRef next;
    // An empty name, a dot name or one with a slash would lead somewhere other than a direct
    // subfolder. The file "123.jpg" sorted by name gives an empty group and so stays put.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return;
    // An ordinary file may already hold the wanted name, so the result must prove to be a folder.
    // Folders made earlier in the chain remain after this return.
    if (createFolderIfNeeded(&folder, name, &next) != noErr || !isFSRefFolder(&next)) return;
    folder = next;
  }
  moveFileWithSidecars(context, file, &folder);
}

void sortByDate(ODBContextManager* context, const FSRef* file, bool yearAndMonthOnly, char pad) {
  Day d;
  if (!dateOfFile(file, &d)) return;
  std::string month = number(d.month, pad);
  // The name is added behind the number, as in "6 June" or, padded, "06 June".
  if (standardUserDefaultFlag(context, "ODImageCaptureAddMonthName")) month.append(" ").append(monthName(d.month));
  std::vector<std::string> names{std::to_string(d.year), month};
  if (!yearAndMonthOnly) names.push_back(number(d.day, pad));
  moveIntoFolders(context, file, names);
}

std::string nameWithoutExtension(const FSRef* file) {
  std::string name = getNameStringOfFSRef(file);
  // Only the last dot counts, and a leading one is part of the name: "a.tar.gz" gives "a.tar" and
  // ".hidden" stays whole.
  if (std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

}  // namespace

void sortFileIntoDateFolders(ODBContextManager* context, const FSRef* file, bool yearAndMonthOnly) {
  sortByDate(context, file, yearAndMonthOnly, 0);
}

void sortFileIntoPaddedDateFolders(ODBContextManager* context, const FSRef* file) {
  // Zeros win when both preferences are set.
  const char pad = standardUserDefaultFlag(context, "ODImageCaptureLeadingZeros")    ? '0'
                   : standardUserDefaultFlag(context, "ODImageCaptureLeadingSpaces") ? ' '
                                                                   : 0;
  sortByDate(context, file, false, pad);
}

void sortFileIntoDayStampFolder(ODBContextManager* context, const FSRef* file) {
  Day d;
  if (!dateOfFile(file, &d)) return;
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d", d.year, d.month, d.day);
  moveIntoFolders(context, file, {stamp});
}

void sortFileIntoExtensionFolder(ODBContextManager* context, const FSRef* file) {
  const std::string name = getNameStringOfFSRef(file);
  const std::size_t dot = name.rfind('.');
  // Skips names without a dot, names whose only dot comes first, and names ending in a dot, which
  // would give an empty folder name.
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return;
  std::string extension = name.substr(dot + 1);
  for (char& c : extension)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  moveIntoFolders(context, file, {extension});
}

void sortFilesIntoNameFolders(ODBContextManager* context, const FSRef* files, int count) {
  for (int i = 0; files && i < count; ++i) {
    std::string group = nameWithoutExtension(&files[i]);
    while (!group.empty() && group.back() >= '0' && group.back() <= '9') group.pop_back();
    // The cut comes after the digits are stripped, so a long name may end in a digit again.
    group.resize(utf8PrefixLength(group, 20));
    moveIntoFolders(context, &files[i], {group});
  }
}

void sortFilesIntoSubfolders(ODBContextManager* context, const FSRef* files, int count, int kind) {
  // Name sorting runs its own loop over the files, so it is handed the whole array once.
  if (kind == 0) {
    sortFilesIntoNameFolders(context, files, count);
    return;
  }
  for (int i = 0; files && i < count; ++i) {
    switch (kind) {
      case 1: sortFileIntoDateFolders(context, &files[i], false); break;
      case 2: sortFileIntoPaddedDateFolders(context, &files[i]); break;
      case 3: sortFileIntoExtensionFolder(context, &files[i]); break;
      case 4: sortFileIntoDayStampFolder(context, &files[i]); break;
      case 5: sortFileIntoDateFolders(context, &files[i], true); break;
      default: return;
    }
  }
}

}  // namespace od
