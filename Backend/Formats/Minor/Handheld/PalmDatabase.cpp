#include "Backend/Formats/Minor/Handheld/PalmDatabase.h"

#include <algorithm>

#include "Backend/Formats/Minor/MinorSupport.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"

namespace od {

bool PalmDatabase::inside(SInt32 i) const {
  return i >= 0 && i < count && entries[std::size_t(i)].offset > 0 && entries[std::size_t(i)].offset < fileLength;
}

SInt64 PalmDatabase::recordLength(SInt32 i) const {
  if (!inside(i)) return 0;
  const SInt64 start = entries[std::size_t(i)].offset;
  SInt64 end = fileLength;
  if (i + 1 < count) end = std::min(entries[std::size_t(i + 1)].offset, fileLength);
  return std::max<SInt64>(end - start, 0);
}

bool readPalmDatabase(const UInt8* bytes, SInt64 length, bool resourceList, SInt32 maxCount, PalmDatabase* out) {
  if (!bytes || length < kPalmHeaderBytes || !out) return false;
  const SInt32 count = SInt16(minorBE16(bytes + 76));
  if (count < 1 || count > maxCount) return false;
  PalmDatabase d;
  std::size_t nameLength = 0;
  while (nameLength < 32 && bytes[nameLength] != 0) ++nameLength;
  d.name.assign(reinterpret_cast<const char*>(bytes), nameLength);
  d.type = minorBE32(bytes + 60);
  d.creator = minorBE32(bytes + 64);
  d.count = count;
  d.resources = resourceList;
  d.fileLength = length;
  d.entries.resize(std::size_t(count));
  const SInt64 step = resourceList ? 10 : 8;
  for (SInt32 i = 0; i < count; ++i) {
    const SInt64 at = kPalmHeaderBytes + step * i;
    if (at + step > length) break;  // the rest of the list is not in the file
    PalmRecordEntry& e = d.entries[std::size_t(i)];
    const UInt8* p = bytes + at;
    if (resourceList) {
      e.type = minorBE32(p);
      e.id = SInt16(minorBE16(p + 4));
      e.offset = minorBE32(p + 6);
    } else {
      e.offset = minorBE32(p);
    }
  }
  *out = std::move(d);
  return true;
}

void convertRGB565ToRGB555(UInt8* pixel) {
  const UInt32 w = UInt32(pixel[0]) << 8 | pixel[1];
  const UInt32 v = (w >> 11) << 10 | ((w >> 6) & 0x1F) << 5 | (w & 0x1F);
  pixel[0] = UInt8(v >> 8), pixel[1] = UInt8(v);
}

void convertRGB555ToRGB565(UInt8* pixel) {
  const UInt32 w = UInt32(pixel[0]) << 8 | pixel[1];
  const UInt32 v = ((w >> 10) & 0x1F) << 11 | ((w >> 5) & 0x1F) << 6 | (w & 0x1F);
  pixel[0] = UInt8(v >> 8), pixel[1] = UInt8(v);
}

void loadPalmColorTable(RGBColor* palette) {
  if (palette) loadPalmPalette(palette);
}

void loadBundleColorTable(SInt32 code, RGBColor* palette) {
  // "palm.clut" is the same table as "palm".
  if (code == 131) loadPalmColorTable(palette);
}

}  // namespace od
