// Sorting image files into folders beside them: by date (year, month and day), by a
// day stamp, by extension and by name. Each file moves with its THM and XMP sidecars.
// A file's date is its EXIF original date (read with ExifTool), else its
// modification date.
#pragma once

#include "Platform/CarbonCore/Files.h"

namespace od {

class ODBContextManager;

/// Year, month ("ODImageCaptureAddMonthName" adds the month's name) and, with
/// yearAndMonthOnly clear, day folders.
void sortFileIntoDateFolders(ODBContextManager* context, const FSRef* file, bool yearAndMonthOnly);
/// The same folders with one-digit months and days padded by a zero
/// ("ODImageCaptureLeadingZeros") or a blank ("ODImageCaptureLeadingSpaces").
void sortFileIntoPaddedDateFolders(ODBContextManager* context, const FSRef* file);
/// A folder named "YYYYMMDD".
void sortFileIntoDayStampFolder(ODBContextManager* context, const FSRef* file);
/// A folder named after the extension in upper case; nothing without an extension.
void sortFileIntoExtensionFolder(ODBContextManager* context, const FSRef* file);
/// Groups the files by name without extension and trailing digits, cut to 20
/// characters, each group into a folder of that name.
void sortFilesIntoNameFolders(ODBContextManager* context, const FSRef* files, int count);

/// Kind 0 by name, 1 date folders, 2 padded date folders, 3 extension, 4 day stamp,
/// 5 year and month only; other kinds do nothing.
void sortFilesIntoSubfolders(ODBContextManager* context, const FSRef* files, int count, int kind);

}  // namespace od
