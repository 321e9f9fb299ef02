#include "Metadata/Utilities/JPEGEXIFRewrite.h"

#include <vector>

#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/JPEGFiles/JPEGMetadataInsertion.h"
#include "Backend/Formats/Metadata/EXIFWriter.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacErrors.h"

namespace od {
namespace {

constexpr UInt16 kThumbnailOffsetTag = 513;
constexpr UInt16 kImageWidthTag = 256;
constexpr UInt16 kImageHeightTag = 257;

bool isFrameHeader(UInt8 marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

}  // namespace

FileEXIFRecord::FileEXIFRecord(const FSRef* file) {
  if (file) readEXIFFromFile(file, &record);
}

bool readJPEGStreamSize(const UInt8* bytes, SInt64 length, SInt64* width, SInt64* height) {
  if (!bytes || length < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return false;
  SInt64 i = 2;
  while (i + 4 <= length) {
    if (bytes[i] != 0xFF) return false;
    const UInt8 marker = bytes[i + 1];
    if (marker == 0xFF) {
      ++i;
      continue;
    }
    const SInt64 segment = (SInt64(bytes[i + 2]) << 8) | bytes[i + 3];
    if (segment < 2) return false;
    if (isFrameHeader(marker)) {
      if (i + 9 > length) return false;
      *height = (SInt64(bytes[i + 5]) << 8) | bytes[i + 6];
      *width = (SInt64(bytes[i + 7]) << 8) | bytes[i + 8];
      return *width > 0 && *height > 0;
    }
    i += 2 + segment;
  }
  return false;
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
    if (getEXIFEntryValue(record, kEXIFSectionThumbnail, kImageWidthTag, &w) &&
        getEXIFEntryValue(record, kEXIFSectionThumbnail, kImageHeightTag, &h) && w && h) {
      width = SInt64(w);
      height = SInt64(h);
    } else if (!readJPEGStreamSize(thumbnail, SInt64(thumbnailLength), &width, &height)) {
      thumbnail = nullptr;
      thumbnailLength = 0;
    }
  }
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
  if (!block) return paramErr;
  const OSErr result = insertMetadataIntoJPEGFile(context, nullptr, false, nullptr, false, nullptr, file, 0, false,
                                                  block, std::size_t(blockLength), nullptr, false, FOUR_CHAR_CODE("JPEG"));
  freeSizedBlock(&block);
  return result;
}

}  // namespace od
