#include "Backend/Formats/SaveRoutine/MetadataOnlySave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/JPEGFiles/JPEGMetadataInsertion.h"
#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/Metadata/EXIFWriter.h"
#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/Pipeline/MetadataServices.h"
#include "Backend/Shared/ImageRecord/ImageRecordMetadata.h"
#include "Backend/Shared/ImageRecord/ODImageDocumentData.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/FileEditLock.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/Files.h"

namespace od {
namespace {

/// Whether the file at path starts as a JPEG stream does (a start of image, a marker).
bool startsAsJPEG(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  unsigned char head[3] = {};
  const ssize_t n = ::read(fd, head, sizeof head);
  ::close(fd);
  return n == 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
}

/// An EXIF block of the record (a copy of it: the block writer prepares its record) with
/// the thumbnail given; empty for none.
std::vector<UInt8> exifBlockOf(const EXIFStructRec* record, const std::vector<UInt8>& thumbnail, SInt64 width,
                               SInt64 height, bool* outgrows = nullptr) {
  EXIFStructRec* copy = nullptr;
  if (record) copyEXIFStruct(&copy, record);
  if (!copy) return {};
  SInt64 length = 0;
  UInt8* block = buildEXIFBlock(copy, &length, thumbnail.empty() ? nullptr : thumbnail.data(), SInt64(thumbnail.size()),
                                width, height, true, true, false);
  std::vector<UInt8> bytes;
  if (block && length > 0) bytes.assign(block, block + length);
  if (outgrows) *outgrows = exifBlockOutgrows(block, length);
  freeSizedBlock(&block);
  freeEXIFStruct(&copy);
  return bytes;
}

/// The size a JPEG stream's frame header gives (0 x 0 when it has none).
void jpegFrameSize(const std::vector<UInt8>& bytes, SInt64* width, SInt64* height) {
  *width = *height = 0;
  for (std::size_t at = 2; at + 9 <= bytes.size() && bytes[at] == 0xFF;) {
    const UInt8 marker = bytes[at + 1];
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      *height = SInt64(bytes[at + 5]) << 8 | bytes[at + 6];
      *width = SInt64(bytes[at + 7]) << 8 | bytes[at + 8];
      return;
    }
    at += 2 + (std::size_t(bytes[at + 2]) << 8 | bytes[at + 3]);
  }
}

/// The EXIF block to write when the document's EXIF is not the file's (an edit in the
/// window: a position, a date), the file's thumbnail kept; empty when they are alike and
/// the file's own EXIF stays as it is. *outgrows tells an edited EXIF too large for the
/// segment.
std::vector<UInt8> changedEXIF(const FSRef* file, const EXIFStructRec* edited, bool* outgrows) {
  *outgrows = false;
  EXIFStructRec* held = nullptr;
  readEXIFFromFile(file, &held);
  std::vector<UInt8> thumbnail;
  UInt64 length = 0;
  UInt8* data = nullptr;
  UInt16 type = 0;
  if (held) findEXIFEntryData(held, kEXIFSectionThumbnail, 513, &length, &data, &type);
  if (data && length > 0) thumbnail.assign(data, data + length);
  const std::vector<UInt8> editedBlock = exifBlockOf(edited, {}, 0, 0, outgrows);
  const bool alike = !*outgrows && exifBlockOf(held, {}, 0, 0) == editedBlock;
  freeEXIFStruct(&held);
  if (alike || !edited || *outgrows) return {};
  SInt64 width = 0, height = 0;
  jpegFrameSize(thumbnail, &width, &height);
  if (width <= 0 || height <= 0) thumbnail.clear();
  return exifBlockOf(edited, thumbnail, width, height, outgrows);
}

std::string nameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

MetadataOnlySave saveChangedMetadataIntoJPEGFile(ODBContextManager* context, ODDocumentData* document,
                                                 const std::string& path, int reportMode) {
  T_BildRecS* rec = document ? document->bildPtr() : nullptr;
  // The pixels are those the JPEG reader decoded: every edit of them clears the mark.
  if (!rec || !rec->LossLessSaveMoeglich || rec->Format != FOUR_CHAR_CODE("JPEG") || rec->Seiten >= 2)
    return MetadataOnlySave::notForThisSave;
  if (rec->FilmTyp != kBlankFourCharCode && rec->FilmTyp != 0 && rec->FilmBilderAnz > 0)
    return MetadataOnlySave::notForThisSave;
  FSRef file{};
  if (path.empty() || FSRefFromPOSIXPath(path, &file) != noErr || !startsAsJPEG(path))
    return MetadataOnlySave::notForThisSave;
  // A list the file held longer than the record takes was cut when it was read: written
  // back, the rest would be gone without a word.
  if (rec->IPTCPtr && rec->IPTCPtr->listOverCapacity) {
    reportFileError(context, kListOverCapacityErr, nameOf(path), reportMode);
    return MetadataOnlySave::failed;
  }
  // This save is the metadata's alone: every question was answered before, and the
  // caller's last look at the file (which takes its lock) comes right before the write.
  // A save that writes the picture whole takes it later, after the format's options.
  if (!checkBeforeWrite().empty()) return MetadataOnlySave::failed;
  // The IPTC every save writes: the file's own block with the fields changed since.
  T_IPTCRecS* toWrite = nullptr;
  const auto& toSave = metadataServices().documentIPTCToSave;
  const bool own = toSave && toSave(document, &toWrite);
  const T_IPTCRecS* iptc = own ? toWrite : rec->IPTCPtr;
  // The EXIF goes in only when the window changed it.
  bool exifOutgrows = false;
  const std::vector<UInt8> exif = changedEXIF(&file, rec->EXIFDataPtr, &exifOutgrows);
  if (exifOutgrows) {
    if (own && toWrite)
      if (const auto release = imageRecordMetadataReleasers().freeIPTCRecord) release(&toWrite);
    writeIsOver();
    reportFileError(context, kEXIFTooLargeErr, nameOf(path), reportMode);
    return MetadataOnlySave::failed;
  }
  const OSErr err = insertMetadataIntoJPEGFile(context, rec->KommentarPtr, true, iptc, iptc != nullptr, nullptr, &file,
                                               0, false, exif.empty() ? nullptr : exif.data(), exif.size(),
                                               rec->XMPHdl, rec->XMPHdl != nullptr, FOUR_CHAR_CODE("JPEG"));
  if (own && toWrite)
    if (const auto release = imageRecordMetadataReleasers().freeIPTCRecord) release(&toWrite);
  if (err != noErr) {
    writeIsOver();
    reportFileError(context, err, nameOf(path), reportMode);
    return MetadataOnlySave::failed;
  }
  // The dates of a save, as when the picture is written whole: the file's own creation
  // date, and the modification date of now unless the original one is asked for.
  ODUserDefaultsStore* store = context ? context->stdUserDefaults() : nullptr;
  const bool originalDate = store && store->boolForKey("ODShouldSaveWithOriginalDate");
  if (rec->fileCreationDateValid)
    setFSRefDatesFromSeconds(&file, rec->fileCreationDate, rec->fileModificationDate, originalDate);
  if (!originalDate) {
    const struct timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
    ::utimensat(AT_FDCWD, path.c_str(), now, 0);
  }
  // The file has another length: observers of the image's facts read it again.
  if (const std::shared_ptr<ODImageDocumentData> image = document->imageDataBackRef()) {
    image->willChangeValueForKey("fileLength");
    image->didChangeValueForKey("fileLength");
  }
  return MetadataOnlySave::written;
}

}  // namespace od
