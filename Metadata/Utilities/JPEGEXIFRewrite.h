// Reading a file's EXIF record, and putting a changed one back into a JPEG file without touching its image data:
// the thumbnail of the record's thumbnail directory is kept, the block is built with the
// user's maker-note and placement choices, and only the EXIF segment of the file is
// replaced, the whole file through a temporary and a rename.
#pragma once

#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Platform/CarbonCore/Files.h"

namespace od {

class ODBContextManager;

/// The EXIF record of a file (null when it has none), freed when the holder goes.
struct FileEXIFRecord {
  EXIFStructRec* record = nullptr;
  explicit FileEXIFRecord(const FSRef* file);
  ~FileEXIFRecord() { freeEXIFStruct(&record); }
  FileEXIFRecord(const FileEXIFRecord&) = delete;
  FileEXIFRecord& operator=(const FileEXIFRecord&) = delete;
};

/// Width and height of a JPEG stream from its first frame header; false when there is
/// none within the bytes.
bool readJPEGStreamSize(const UInt8* bytes, SInt64 length, SInt64* width, SInt64* height);

/// Builds the EXIF block of the record (the maker note kept as "ODShouldKeepMakerComment"
/// says, the data placed as "ODSaveOptionJPEGStoreExifDataBehindDirectory" says) with the
/// thumbnail of the thumbnail directory (its size from the directory, else from the
/// thumbnail's own frame header; a thumbnail of unknown size is dropped) and replaces the
/// EXIF segment of the JPEG file with it. 0, or the error; the file is unchanged on error.
OSErr writeEXIFRecordIntoJPEGFile(ODBContextManager* context, EXIFStructRec* record, const FSRef* file);

}  // namespace od
