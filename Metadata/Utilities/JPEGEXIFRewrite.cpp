/*
 * Turns an EXIF record in memory into a block of bytes and puts that block into an existing JPEG
 * file. The thumbnail is looked up first, its size is settled, its bytes are copied, and only then
 * is the block built, since building alters the record. The block is owned here and freed once the
 * insertion has returned.
 */
#include "Metadata/Utilities/JPEGEXIFRewrite.h"

#include <vector>

#include "Backend/Formats/JPEG/LosslessJPEG.h"
#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/JPEGFiles/JPEGMetadataInsertion.h"
#include "Backend/Formats/Metadata/EXIFWriter.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacErrors.h"

namespace od {
namespace {

constexpr UInt16 kThumbnailOffsetTag = 513;
constexpr UInt16 kImageWidthTag = 256;
constexpr UInt16 kImageHeightTag = 257;

}  // namespace

FileEXIFRecord::FileEXIFRecord(const FSRef* file) {
  if (file) readEXIFFromFile(file, &record);
}

bool readJPEGStreamSize(const UInt8* bytes, SInt64 length, SInt64* width, SInt64* height) {
  jpegcodec::FrameInfo frame;
  // The negative test comes before the cast, which would turn -1 into the largest std::size_t.
  if (!bytes || length < 0 || !jpegcodec::scanFrame(bytes, std::size_t(length), &frame)) return false;
  *width = frame.width;
  *height = frame.height;
  // A zero side counts as failure, though both outputs have been written by then.
  return *width > 0 && *height > 0;
}

OSErr writeEXIFRecordIntoJPEGFile(ODBContextManager* context, EXIFStructRec* record, const FSRef* file) {
  if (!record || !file) return paramErr;
  UInt64 thumbnailLength = 0;
  UInt8* thumbnail = nullptr;
  UInt16 type = 0;
  findEXIFEntryData(record, kEXIFSectionThumbnail, kThumbnailOffsetTag, &thumbnailLength, &thumbnail, &type);
  UInt64 w = 0, h = 0;
  SInt64 width = 0, height = 0;
  if (thumbnail && thumbnailLength > 0) {
    // Both directory values must be present and non-zero: 160 by 0 falls through to the
    // thumbnail's own frame header, so a directory value is never paired with a parsed one.
    if (getEXIFEntryValue(record, kEXIFSectionThumbnail, kImageWidthTag, &w) &&
        getEXIFEntryValue(record, kEXIFSectionThumbnail, kImageHeightTag, &h) && w && h) {
      width = SInt64(w);
      height = SInt64(h);
    } else if (!readJPEGStreamSize(thumbnail, SInt64(thumbnailLength), &width, &height)) {
      thumbnail = nullptr;
      thumbnailLength = 0;
    }
  }
  // Without a context both choices fall back to false.
  ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr;
  const bool keepMakerNote = defaults && defaults->boolForKey("ODShouldKeepMakerComment");
  const bool dataBehind = defaults && defaults->integerForKey("ODSaveOptionJPEGStoreExifDataBehindDirectory") != 0;
  // The writer drops the old thumbnail entries (and their data) from the record while it
  // works: it is handed a copy of the bytes.
  const std::vector<UInt8> thumbnailCopy(thumbnail, thumbnail + (thumbnail ? thumbnailLength : 0));
  SInt64 blockLength = 0;
  UInt8* block = buildEXIFBlock(record, &blockLength, thumbnailCopy.empty() ? nullptr : thumbnailCopy.data(),
                                SInt64(thumbnailCopy.size()), width, height,
                                keepMakerNote, true, dataBehind);
  // A missing block has two causes, told apart by the length the builder reported: too large, or a
  // record it could not use.
  if (!block) return exifBlockOutgrows(block, blockLength) ? kEXIFTooLargeErr : OSErr(paramErr);
  const OSErr result = insertMetadataIntoJPEGFile(context, nullptr, false, nullptr, false, nullptr, file, 0, false,
                                                  block, std::size_t(blockLength), nullptr, false, FOUR_CHAR_CODE("JPEG"));
  freeSizedBlock(&block);
  return result;
}

}  // namespace od
