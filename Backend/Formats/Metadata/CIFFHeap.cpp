#include "Backend/Formats/Metadata/CIFFHeap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "Backend/Formats/Metadata/EXIFBlockBounds.h"

namespace od {
namespace {

// Real files nest two or three heaps deep. Sub-heaps point anywhere, also back at
// their own directory, so both the depth and the number of directories read are capped.
constexpr int kMaxHeapDepth = 8;
constexpr int kMaxHeapDirectories = 256;
constexpr UInt64 kTextFieldLength = 64;

struct HeapWalk {
  BlockBounds in;
  UInt16 section;
  EXIFStructRec** record;
  int directoriesLeft;
};

/// The NUL-terminated text at pos, which must end within its 64-byte field and the
/// block; false when it does not.
bool readFieldText(const BlockBounds& in, UInt64 pos, std::string* text) {
  if (pos >= in.length) return false;
  const UInt64 field = std::min(kTextFieldLength, in.length - pos);
  const void* nul = std::memchr(in.bytes + pos, 0, field);
  if (!nul) return false;
  text->assign(reinterpret_cast<const char*>(in.bytes + pos), static_cast<const UInt8*>(nul) - (in.bytes + pos));
  return true;
}

void walkHeap(HeapWalk& h, UInt64 directoryStart, UInt64 heapBase, int depth) {
  const BlockBounds& in = h.in;
  if (depth > kMaxHeapDepth || h.directoriesLeft <= 0 || directoryStart < 8 || !in.fits(directoryStart, 2)) return;
  const UInt64 n = in.u16(directoryStart);
  if (n < 2 || n > 256) return;
  h.directoriesLeft -= 1;
  createEXIFStructIfNeeded(h.record);
  EXIFStructRec* r = *h.record;
  if (!r) return;
  r->isIntel = in.intel;

  for (UInt64 k = 0, pos = directoryStart + 2; k < n && in.fits(pos, 10); ++k, pos += 10) {
    const UInt16 tag = in.u16(pos);
    const UInt64 size = in.u32(pos + 2);
    const UInt64 start = heapBase + in.u32(pos + 6);
    switch (tag) {
      case 0x080A: {
        std::string make, model;
        if (!readFieldText(in, start, &make)) break;
        appendEXIFString(r, h.section, 271, make.c_str());
        if (readFieldText(in, start + make.size() + 1, &model)) appendEXIFString(r, h.section, 272, model.c_str());
        break;
      }
      case 0x1031:
        if (!in.fits(start, 6)) break;
        appendEXIFEntry(r, h.section, 256, kEXIFTypeLong, in.u16(start + 2), 1);
        appendEXIFEntry(r, h.section, 257, kEXIFTypeLong, in.u16(start + 4), 1);
        break;
      case 0x120A: {
        if (!in.fits(start, 6)) break;
        const double iso = 50.0 * std::pow(2.0, in.u16(start + 4) * 0.03125 - 4.0);
        // A speed that no SHORT can hold is no speed.
        if (iso <= 65535.0) appendEXIFEntry(r, h.section, 34855, kEXIFTypeShort, UInt64(iso), 1);
        break;
      }
      case 0x1810:
        if (in.fits(start, 16)) appendEXIFEntry(r, h.section, 274, kEXIFTypeShort, in.u32(start + 12), 1);
        break;
      default:
        // A sub-heap keeps its directory offset in its last 4 bytes: it needs at least
        // those, inside the block.
        if ((tag >> 8) == 0x28 || (tag >> 8) == 0x30) {
          if (size < 4 || !in.fits(start, size)) break;
          walkHeap(h, start + in.u32(start + size - 4), start, depth + 1);
        }
        break;
    }
  }
}

}  // namespace

void parseCIFFHeap(const void* block, SInt64 length, SInt64 section, SInt64 isIntel, SInt64 directoryStart,
                   SInt64 heapBase, EXIFStructRec** record) {
  if (!block || length <= 0 || !record || directoryStart < 0 || heapBase < 0) return;
  HeapWalk h{BlockBounds{static_cast<const UInt8*>(block), UInt64(length), isIntel != 0 ? 1 : 0}, UInt16(section),
             record, kMaxHeapDirectories};
  walkHeap(h, UInt64(directoryStart), UInt64(heapBase), 0);
}

}  // namespace od
