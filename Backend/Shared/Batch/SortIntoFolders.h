// Sorting files into subfolders made beside them: per capture year, month and day, one
// folder per day, one per extension, and one per name prefix of a numbered series. The
// date-based sorts use the capture date (EXIF, else IPTC, else the file's date) and move
// each file with its THM and XMP sidecars; a folder that cannot be made, or a file with
// no date or extension, leaves the file where it is.
#pragma once

#include <string>
#include <vector>

#include "Platform/CarbonCore/Files.h"

namespace od {

class ODBContextManager;
class LeftOutFiles;

/// A one-character month or day number padded with a blank ("ODImageCaptureLeadingSpaces",
/// which wins) or a zero ("ODImageCaptureLeadingZeros"); other texts unchanged.
std::string padDatePart(ODBContextManager* context, const std::string& text);
/// Year, month (with its name in the user's language with "ODImageCaptureAddMonthName")
/// and, unless monthOnly, day folders; the file goes into the last.
void sortIntoDateFolders(ODBContextManager* context, const FSRef* file, int monthOnly);
/// One folder "year_month_day" (month and day padded).
void sortIntoDayFolder(ODBContextManager* context, const FSRef* file);
/// One folder "YYYYMMDD".
void sortIntoCompactDateFolder(ODBContextManager* context, const FSRef* file);
/// A folder named after the extension in upper case.
void sortIntoExtensionFolder(ODBContextManager* context, const FSRef* file);
/// Files whose names end in digits and share the text before them (at most 20
/// characters) with another of the files move into a folder of that text (trailing "_"
/// and "-" removed); failures are reported and the next file follows.
void groupByNamePrefix(ODBContextManager* context, const FSRef* files, int count);

/// The dispatcher: kind 0 by name prefix, 1 date folders to the day, 2 day folder,
/// 3 extension, 4 compact date, 5 date folders to the month; other kinds do nothing.
/// A file that cannot be moved (an item of its name is already in the folder, the
/// system refuses the move, it has no date or extension, its folder cannot be made)
/// stays where it is and is named in leftOut with the reason.
void sortFilesIntoFolders(ODBContextManager* context, const FSRef* files, int count, int kind,
                          LeftOutFiles* leftOut = nullptr);
/// The dispatcher over the selected entries: each file once (entries that reach one file
/// are named as the same file), and an entry that is no file named and left alone.
void sortPathsIntoFolders(ODBContextManager* context, const std::vector<std::string>& paths, int kind,
                          LeftOutFiles* leftOut);

}  // namespace od
