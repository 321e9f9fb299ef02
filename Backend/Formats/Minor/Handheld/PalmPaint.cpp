#include "Backend/Formats/Minor/Handheld/PalmPaint.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Backend/Formats/JPEGFiles/JPEGReader.h"
#include "Backend/Formats/Minor/Handheld/PalmDatabase.h"
#include "Backend/Formats/Minor/MinorSupport.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/ODGWorld.h"

namespace od {

bool readPalmPhotoDatabase(const CodecReadArgs& args) {
  PalmDatabase db;
  if (!args.document || !readPalmDatabase(args.bytes, args.length, false, kPalmMaxRecords, &db)) return false;
  const bool foto = db.type == FOUR_CHAR_CODE("Foto") && db.creator == FOUR_CHAR_CODE("Foto");
  if (!foto && db.type != FOUR_CHAR_CODE(".jpg")) return false;
  if (kPalmHeaderBytes + 8 * SInt64(db.count) >= args.length) return false;
  // The records' JPEG data joined in list order; a record the file does not hold whole
  // makes the database unreadable.
  std::vector<UInt8> jpeg;
  for (SInt32 i = 0; i < db.count; ++i) {
    const SInt64 at = db.entries[std::size_t(i)].offset;
    if (at < 0 || at + 8 > args.length) return false;
    if (std::memcmp(args.bytes + at, "DBLK", 4) != 0) continue;
    const SInt64 size = minorBE32(args.bytes + at + 4);
    if (size > args.length - at - 8) return false;
    jpeg.insert(jpeg.end(), args.bytes + at + 8, args.bytes + at + 8 + size);
  }
  if (jpeg.size() < 2 || jpeg[0] != 0xFF || jpeg[1] != 0xD8 || jpeg.size() >= 0x7FFFFFFF) return false;
  if (!readJPEGImage(args.context, args.document, jpeg.data(), SInt32(jpeg.size()), nullptr, FOUR_CHAR_CODE("JPEG"), 0,
                     false, 0, SInt16(args.alertKind), 0, false, 0, 0))
    return false;
  codecSetFormat(args.document, "PDB (Palm)", FOUR_CHAR_CODE("Foto"));
  return true;
}

bool readNokiaOTABitmap(const CodecReadArgs& args) {
  const UInt8* b = args.bytes;
  if (!args.document || !b || args.length < 4 || minorExtension(args) != "OTA") return false;
  const bool wide = (b[0] & 0x10) != 0;
  const SInt64 header = wide ? 6 : 4;
  if (args.length < header) return false;
  const SInt64 width = wide ? minorBE16(b + 1) : b[1], height = wide ? minorBE16(b + 3) : b[2];
  if (width < 1 || height < 1 || args.length != header + (width * height + 7) / 8) return false;
  ODGWorld* world = startMinorWorld(args, width, height, 1);
  if (!world) return false;
  RGBColor* palette = args.document->bildPtr()->Palette;
  assignRGBColor8(&palette[0], 255, 255, 255);
  assignRGBColor8(&palette[1], 0, 0, 0);
  // One continuous bit stream: row y's pixels start at bit y × width.
  for (SInt64 y = 0; y < height; ++y) {
    UInt8* row = world->pixels + y * world->rowBytes;
    std::memset(row, 0, std::size_t(world->rowBytes));
    for (SInt64 x = 0; x < width; ++x) {
      const SInt64 bit = y * width + x;
      if ((b[header + bit / 8] >> (7 - bit % 8)) & 1) row[x >> 3] = UInt8(row[x >> 3] | 0x80 >> (x & 7));
    }
  }
  finishMinorWorld(args, "OTA", FOUR_CHAR_CODE(".OTA"));
  return true;
}

}  // namespace od
