/*
 * Reads the list of a Palm database and supplies the steps its picture readers share: choosing a
 * picture, converting 16-bit pixels, loading colour tables and unpacking rows into a world.
 * readPalmDatabase stores the offsets as found, without checking them, so callers must ask inside
 * or recordLength before touching a record's bytes.
 */
#include "Backend/Formats/Minor/Handheld/PalmDatabase.h"

#include <algorithm>
#include <cstring>

#include "Backend/Formats/Minor/MinorSupport.h"
#include "Backend/Shared/Editing/BitmapFlips.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/ODGWorld.h"

namespace od {

bool PalmDatabase::inside(SInt32 i) const {
  // Offset 0 counts as outside, which also rules out entries the file's list ended before.
  return i >= 0 && i < count && entries[std::size_t(i)].offset > 0 && entries[std::size_t(i)].offset < fileLength;
}

SInt64 PalmDatabase::recordLength(SInt32 i) const {
  if (!inside(i)) return 0;
  const SInt64 start = entries[std::size_t(i)].offset;
  SInt64 end = fileLength;
  // Offsets 100 and 160 give 60 bytes. A next offset that is smaller, or 0 from a cut list, would
  // give a negative length, which the last line turns into 0.
  if (i + 1 < count) end = std::min(entries[std::size_t(i + 1)].offset, fileLength);
  return std::max<SInt64>(end - start, 0);
}

bool readPalmDatabase(const UInt8* bytes, SInt64 length, bool resourceList, SInt32 maxCount, PalmDatabase* out) {
  if (!bytes || length < kPalmHeaderBytes || !out) return false;
  // The count is read as signed, so 0x8000 and above turn negative and are refused with 0.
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
  // Sized to the full count even if the list is cut short, because inside indexes entries by any
  // number below count.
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
      e.attributes = p[4];
    }
  }
  *out = std::move(d);
  return true;
}

SInt32 chooseSubImage(const CodecReadArgs& args, SInt32 count, bool alwaysCount) {
  // The chooser is asked only when there is a choice, and its answer is clamped so that callers
  // can index with it directly.
  const SInt32 index = count >= 2 ? std::clamp(nextSubImageIndex(count, args.alertKind, args.subImageState), 0, count - 1) : 0;
  if (args.document && (count >= 2 || alwaysCount)) {
    T_BildRecS* rec = args.document->bildPtr();
    rec->Seiten = count;
    rec->AktSeite = index;
  }
  return index;
}

void convertRGB565ToRGB555(UInt8* pixel) {
  const UInt32 w = UInt32(pixel[0]) << 8 | pixel[1];
  // Full green 0x07E0 becomes 0x03E0, and white 0xFFFF becomes 0x7FFF.
  const UInt32 v = (w >> 11) << 10 | ((w >> 6) & 0x1F) << 5 | (w & 0x1F);
  pixel[0] = UInt8(v >> 8), pixel[1] = UInt8(v);
}

void convertRGB555ToRGB565(UInt8* pixel) {
  const UInt32 w = UInt32(pixel[0]) << 8 | pixel[1];
  // The way back does not restore the dropped green bit: 0x03E0 becomes 0x07C0, not 0x07E0.
  const UInt32 v = ((w >> 10) & 0x1F) << 11 | ((w >> 5) & 0x1F) << 6 | (w & 0x1F);
  pixel[0] = UInt8(v >> 8), pixel[1] = UInt8(v);
}

void loadPalmColorTable(RGBColor* palette) {
  if (palette) loadPalmPalette(palette);
}

void loadBundleColorTable(SInt32 code, RGBColor* palette) {
  if (!palette) return;
  switch (code) {
    case 130: loadResourceColorTable("acorn_256.clut", 256, palette); break;
    case 131: loadPalmColorTable(palette); break;  // "palm.clut" is the same table as "palm"
    case 132: loadResourceColorTable("acorn_16.clut", 256, palette); break;
    case 133: loadResourceColorTable("acorn_4.clut", 256, palette); break;
    default: break;
  }
}

SInt64 packedSourceRowBytes(SInt64 width, SInt64 depth, SInt32 colourKind) {
  const SInt64 packed = computePackedRowBytes(depth, width);
  // A packed row of 5 bytes takes 6 in the source, or 8 when it is 1-bit with a non-zero colour
  // kind.
  return depth == 1 && colourKind != 0 ? (packed + 3) / 4 * 4 : (packed + 1) / 2 * 2;
}

bool createODGWorldFromPackedRows(ODBContextManager* context, ODGWorld** world, SInt64 width, SInt64 height,
                                  SInt64 depth, const UInt8* rows, SInt64 rowsLength, SInt32 colourKind,
                                  int alertKind) {
  if (!world) return false;
  const int created = createODGWorld(world, width, height, depth);
  if (created != 0 || !*world) {
    // A missing world with no error code is reported as lack of memory.
    reportFileError(context, OSErr(created != 0 ? created : memFullErr), "", alertKind);
    return false;
  }
  const SInt64 sourceRow = packedSourceRowBytes(width, depth, colourKind);
  // Source rows may carry padding, so copying stops at the pixels' own bytes and never passes the
  // world's row.
  const SInt64 used = std::min<SInt64>(computePackedRowBytes(depth, width), (*world)->rowBytes);
  // Depth 8 gets no table and is copied as it is, one pixel already filling a byte.
  const UInt8* flip = depth == 1 ? getPixelReversalTable(130) : depth == 2 ? getPixelReversalTable(129)
                                                              : depth == 4 ? getPixelReversalTable(128) : nullptr;
  if (!rows) rowsLength = 0;
  for (SInt64 y = 0; y < height; ++y) {
    UInt8* out = (*world)->pixels + y * (*world)->rowBytes;
    const SInt64 at = y * sourceRow;
    // The bytes of this row the data holds; the rest of the row stays 0.
    const SInt64 have = std::clamp<SInt64>(rowsLength - at, 0, sourceRow);
    // Once a row finds no data, the rows after it cannot have any either.
    if (have == 0) break;
    const UInt8* in = rows + at;
    if (depth <= 8) {
      const SInt64 n = std::min(used, have);
      if (flip)
        for (SInt64 i = 0; i < n; ++i) out[i] = flip[in[i]];
      else
        std::memcpy(out, in, std::size_t(n));
    } else if (depth == 16) {
      // Counts whole units only; an odd byte at the end of the data is ignored.
      const SInt64 n = std::min(width, have / 2);
      for (SInt64 x = 0; x < n; ++x) out[2 * x] = in[2 * x + 1], out[2 * x + 1] = in[2 * x];
    } else if (depth == 32) {
      const SInt64 n = std::min(width, have / 4);
      for (SInt64 x = 0; x < n; ++x) {
        const UInt8* p = in + 4 * x;
        UInt8* o = out + 4 * x;
        o[0] = 0;
        if (colourKind == 7) {
          // What black leaves over scales each colour: C, M, Y, K of 0, 255, 255, 0 gives red 255,
          // 0, 0, and K of 255 gives black whatever the inks.
          const UInt32 k = 255 - p[3];
          o[1] = UInt8((255 - p[0]) * k / 255), o[2] = UInt8((255 - p[1]) * k / 255), o[3] = UInt8((255 - p[2]) * k / 255);
        } else {
          o[1] = p[0], o[2] = p[1], o[3] = p[2];
        }
      }
    }
  }
  return true;
}

}  // namespace od
