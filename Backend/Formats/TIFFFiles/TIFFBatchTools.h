// Two batch actions over TIFF and JPEG structure: rebuilding a TIFF whose header and
// directories are damaged from an intact master file of the same layout, and writing
// every JFIF stream found inside a file to a file of its own.
#pragma once

#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;

/// Rebuilds the damaged TIFF from the master: the master's 8-byte header and its bytes
/// from its first directory d to its end, with the damaged file's bytes from 8 to d (its
/// image data) between them. The result has the master's length (a shorter damaged file
/// is padded with zeros) and is written as name into the folder, replacing a file of that
/// name once complete. -1 for a master that is not TIFF, -2 for a master whose directory
/// lies in its first half (nothing is written), -108 when memory is short, a read
/// error as it came, ioErr when the file could not be made (reported in batch mode),
/// else the result of closing it.
OSErr repairTIFFWithMaster(ODBContextManager* context, const FSRef* damaged, const std::string& name,
                           const FSRef* destinationFolder, const FSRef* master);

/// Writes each JFIF stream of the file, from its start-of-image marker up to the next
/// stream's, to "<name without extension>_<n>.JPG" (n from 1) in the folder; a stream
/// whose file cannot be made is reported in batch mode and skipped. -108 when the file
/// cannot be read into memory; else the result of closing the last file (0 for none).
OSErr extractJFIFStreamsToFiles(ODBContextManager* context, const FSRef* file, const FSRef* destinationFolder,
                                const std::string& name);

}  // namespace od
