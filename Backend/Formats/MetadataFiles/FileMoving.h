// File services the batch engine and the format writers share: moving an image file
// together with its THM and XMP sidecars, the day a picture was taken, and copying a
// file's resource fork to a new file.
#pragma once

#include <cstdint>
#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
struct EXIFStructRec;

/// Moves the file's thumbnail sidecar (THM, MSH), its XMP sidecar (raw and media files
/// only) and then the file into the folder; *file becomes the moved file. The result is
/// the file's own move: a different item of the same name in the folder is never
/// replaced (-48, both kept); across file systems the file is copied, checked and the
/// source deleted.
OSErr moveFileWithSidecars(ODBContextManager* context, FSRef* file, FSRef destinationFolder);
/// Year, month and day of the capture: the EXIF capture date, else the IPTC date
/// created, else the file's creation (or modification) date. False when none is known.
bool getCaptureYearMonthDay(ODBContextManager* context, const FSRef* file, SInt64* year, SInt64* month,
                            SInt64* day);
/// "YYYY:MM:DD hh:mm:ss" of DateTimeOriginal, DateTimeDigitized or DateTime, the first
/// present; empty when none is.
std::string readEXIFCaptureDateText(const EXIFStructRec* exif);
/// Copies the source's resource fork to a destination that has none; a destination with
/// a resource fork keeps it. Every error is ignored.
void copyResourceFork(SInt64 reserved1, SInt64 reserved2, SInt64 reserved3, SInt64 reserved4, FSRef source,
                      FSRef destination);

}  // namespace od
