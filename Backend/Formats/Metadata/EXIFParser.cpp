#include "Backend/Formats/Metadata/EXIFParser.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "Backend/Formats/Metadata/EXIFBlockBounds.h"
#include "Backend/Utils/ByteStreams.h"
#include "Backend/Utils/SizedBlock.h"

namespace od {
namespace {

// Bytes per value of the TIFF field types 0 to 12.
constexpr UInt8 kTypeSize[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
// A data block this long or longer is not kept (thumbnails excepted), unless it is text
// (an ASCII value, the user comment or a Windows title, comment, author, keywords or
// subject): the picture's own words are kept whole.
constexpr UInt64 kFirstDroppedDataLength = 50001;
// Sections are walked once each, so nesting stays shallow; this bounds it outright.
constexpr int kMaxDirectoryDepth = 8;

enum : UInt16 {
  kTagStripOffsets = 273,
  kTagStripByteCounts = 279,
  kTagMake = 271,
  kTagModel = 272,
  kTagDateTime = 306,
  kTagThumbnailOffset = 513,
  kTagThumbnailLength = 514,
  kTagISOSpeedRatings = 34855,
  kTagDateTimeOriginal = 36867,
  kTagDateTimeDigitized = 36868,
  kTagFocalLength = 37386,
  kTagMakerNote = 37500,
  kTagUserCommentOfExif = 37510,
  kTagFirstWindowsText = 40091,
  kTagLastWindowsText = 40095,
  kTagFocalLengthIn35mm = 41989,
};

struct Walk {
  BlockBounds in;
  EXIFStructRec* r;
  int depth;
};

bool sectionPresent(const EXIFStructRec* r, UInt16 section) {
  for (SInt64 i = 0; i < r->entryCount; ++i)
    if (r->entries[i].section == section) return true;
  return false;
}

bool tagPresent(const EXIFStructRec* r, UInt16 tag) {
  SInt64 i = 0;
  UInt16 section = 0;
  return findNextEXIFEntryWithTag(&i, tag, &section, r);
}

/// The text of the first entry with the tag (up to its NUL); empty without a data block.
std::string_view firstText(const EXIFStructRec* r, UInt16 tag) {
  SInt64 i = 0;
  UInt16 section = 0;
  if (!findNextEXIFEntryWithTag(&i, tag, &section, r)) return {};
  const EXIFRec& e = r->entries[i];
  if (!e.data) return {};
  const char* s = reinterpret_cast<const char*>(e.data);
  return std::string_view(s, strnlen(s, std::size_t(e.dataLength)));
}

UInt16 bigEndianShortAt(const UInt8* data, SInt64 pos) { return readTiffShort(0, data, &pos); }

void byteSwapToBigEndian(EXIFRec& e) {
  switch (e.type) {
    case kEXIFTypeLong:
    case kEXIFTypeRational:
    case kEXIFTypeSLong:
    case kEXIFTypeSRational:
      swapLongBytesInBuffer(e.data, SInt64(e.dataLength));
      break;
    case kEXIFTypeShort:
      swapShortBytesInBuffer(e.data, SInt64(e.dataLength));
      break;
    default:
      break;
  }
}

/// Drops the 513 entry just counted and the 514 entry being read.
void dropThumbnailPair(EXIFStructRec* r, EXIFRec& length) {
  disposeSizedBlock(&length.data);
  length.dataLength = 0;
  r->entryCount -= 1;
  EXIFRec& offset = r->entries[r->entryCount];
  disposeSizedBlock(&offset.data);
  offset = EXIFRec{};
}

/// Attaches the thumbnail's bytes to the 513 entry before a 514 entry. False when the
/// pair was dropped.
bool attachThumbnail(const Walk& w, EXIFRec& lengthEntry) {
  EXIFStructRec* r = w.r;
  const SInt64 i = r->entryCount;
  if (i == 0 || r->entries[i - 1].tag != kTagThumbnailOffset) return true;
  EXIFRec& offsetEntry = r->entries[i - 1];
  const UInt64 offset = UInt32(offsetEntry.value);
  UInt64 n = UInt32(lengthEntry.value);
  // Some writers declare a few bytes more than they stored: take what is there.
  if (offset <= w.in.length && offset + n > w.in.length && offset + n - w.in.length < 100) n = w.in.length - offset;
  if (n == 0) {
    dropThumbnailPair(r, lengthEntry);
    return false;
  }
  if (offset >= w.in.length || !w.in.fits(offset, n)) {
    std::fprintf(stderr,
                 "[OD] Reading EXIF found a bad JPEG stream (command 514), val is larger than exif blocklen; will "
                 "ignore tag \n");
    dropThumbnailPair(r, lengthEntry);
    return false;
  }
  disposeSizedBlock(&offsetEntry.data);
  offsetEntry.dataLength = 0;
  offsetEntry.data = static_cast<UInt8*>(newSizedBlock(n));
  if (offsetEntry.data) {
    std::memcpy(offsetEntry.data, w.in.bytes + offset, n);
    offsetEntry.dataLength = n;
  }
  return true;
}

/// An uncompressed thumbnail: the strip of a single-strip thumbnail directory goes to its
/// 273 entry.
void attachThumbnailStrip(const Walk& w, const EXIFRec& byteCounts) {
  EXIFStructRec* r = w.r;
  SInt64 j = r->entryCount >= 5 ? r->entryCount - 5 : 0;
  while (j < r->entryCount && r->entries[j].tag != kTagStripOffsets) ++j;
  if (j >= r->entryCount) return;
  EXIFRec& strip = r->entries[j];
  const UInt64 offset = UInt32(strip.value);
  const UInt64 n = UInt32(byteCounts.value);
  if (strip.section != kEXIFSectionThumbnail || offset == 0 || n == 0 || !w.in.fits(offset, n)) return;
  UInt8* block = static_cast<UInt8*>(newSizedBlock(n));
  if (!block) return;
  std::memcpy(block, w.in.bytes + offset, n);
  disposeSizedBlock(&strip.data);
  strip.data = block;
  strip.dataLength = n;
}

/// The entry with the tag in the maker-note section (looked for twice from the start, as
/// the main directories may hold the same small tag numbers), with a data block.
const EXIFRec* canonMakerNoteEntry(const EXIFStructRec* r, UInt16 tag) {
  SInt64 i = 0;
  UInt16 section = 0;
  if (!findNextEXIFEntryWithTag(&i, tag, &section, r)) return nullptr;
  if (section != kEXIFSectionMakerNote) {
    ++i;
    if (!findNextEXIFEntryWithTag(&i, tag, &section, r) || section != kEXIFSectionMakerNote) return nullptr;
  }
  return r->entries[i].data ? &r->entries[i] : nullptr;
}

SInt64 canonISO(const EXIFStructRec* r, SInt64 isoSoFar) {
  // Tag 1 (camera settings): the seventeenth number, when the data holds it.
  if (const EXIFRec* e = canonMakerNoteEntry(r, 1); e && e->dataLength >= 34) {
    switch (bigEndianShortAt(e->data, 32)) {
      case 16: case 4096: return 50;
      case 17: case 4352: return 100;
      case 18: case 4608: return 200;
      case 19: case 4864: return 400;
      default: break;
    }
  }
  if (isoSoFar != 0) return isoSoFar;
  // Tag 4 (shot info): the third number, an APEX speed in 1/32 steps.
  if (const EXIFRec* e = canonMakerNoteEntry(r, 4); e && e->dataLength >= 6) {
    const int v = SInt16(bigEndianShortAt(e->data, 4));
    const double iso = std::ldexp(1.0, v / 32) * 100.0 * 0.03125 + 0.5;
    if (iso >= 1.0 && iso <= 65535.0) return SInt64(iso);
  }
  return 0;
}

void walkDirectory(Walk& w, UInt16 section, UInt64 offset);

void applyMakerNoteRules(Walk& w, UInt64 makerNoteOffset, SInt64* iso) {
  const std::string_view make = firstText(w.r, kTagMake);
  if (make == "Apple") {
    parseAppleMakerNote(w.in.bytes, SInt64(w.in.length), SInt64(makerNoteOffset), &w.r, w.in.intel);
  } else if (make == "Canon") {
    walkDirectory(w, kEXIFSectionMakerNote, makerNoteOffset);
    *iso = canonISO(w.r, *iso);
  } else if (make == "NIKON CORPORATION") {
    const UInt64 p = makerNoteOffset + 42;
    if (p > 0 && p + 1 < w.in.length) *iso = w.in.u16(p);
  }
}

/// Cameras that record no 35 mm focal length: derived from the focal length.
void applyModelRules(Walk& w) {
  const std::string_view model = firstText(w.r, kTagModel);
  double factor = 0;
  if (model == "DSC-R1") factor = 1.68;
  else if (model == "Canon PowerShot G7") factor = 4.71327572663;
  else return;
  if (tagPresent(w.r, kTagFocalLengthIn35mm)) return;
  SInt64 i = 0;
  UInt16 section = 0;
  if (!findNextEXIFEntryWithTag(&i, kTagFocalLength, &section, w.r)) return;
  const EXIFRec& f = w.r->entries[i];
  if (!f.data || f.dataLength < 8) return;
  SInt64 pos = 0;
  const double numerator = UInt32(readTiffLong(0, f.data, &pos));
  const double denominator = UInt32(readTiffLong(0, f.data, &pos));
  if (denominator == 0) return;
  appendEXIFEntry(w.r, kEXIFSectionMain, kTagFocalLengthIn35mm, kEXIFTypeShort,
                  UInt64(std::lround(numerator / denominator * factor)), 1);
}

/// Reads the 12-byte entry at pos into the next free slot and keeps it (or not). Returns
/// the kept entry's slot, or null.
EXIFRec* readEntry(Walk& w, UInt16 section, UInt64 pos) {
  EXIFStructRec* r = w.r;
  const UInt16 tag = w.in.u16(pos);
  const UInt16 type = w.in.u16(pos + 2);
  UInt64 count = w.in.u32(pos + 4);
  const UInt64 field = pos + 8;
  if (type < 1 || type > 12 || count >= w.in.length) return nullptr;
  if (tag == 256 || tag == 257) count = 1;
  // 64-bit: a count near 2^32 times a type size must not wrap into a small length.
  const UInt64 byteCount = count * kTypeSize[type];

  UInt64 value;
  const UInt8* f = w.in.bytes + field;
  if ((type == kEXIFTypeByte || type == kEXIFTypeASCII || type == kEXIFTypeSByte || type == kEXIFTypeUndefined) &&
      byteCount <= 4)
    value = UInt64(f[0]) | UInt64(f[1]) << 8 | UInt64(f[2]) << 16 | UInt64(f[3]) << 24;
  else if (type == kEXIFTypeShort && count == 1)
    value = w.in.u16(field);
  else
    value = UInt64(SInt64(SInt32(w.in.u32(field))));

  EXIFRec& e = r->entries[r->entryCount];
  e = EXIFRec{tag, type, count, value, 0, nullptr, section, 0};

  bool isMakerNote = false;
  if (byteCount > 4) {
    const UInt64 offset = UInt32(value);
    if (!w.in.fits(offset, byteCount)) {
      e.count = 1;
    } else if ((e.data = static_cast<UInt8*>(newSizedBlock(byteCount))) == nullptr) {
      e.count = 1;
    } else {
      e.dataLength = byteCount;
      if (offset != 0)
        std::memcpy(e.data, w.in.bytes + offset, byteCount);
      else
        std::fprintf(stderr, "[OD] Reading EXIF found incomplete datablock Offset:%ld, Bytes:%ld\n", long(offset),
                     long(byteCount));
      if (tag == kTagMakerNote) {
        r->makerNoteOffset = SInt64(offset);
        isMakerNote = true;
      } else if (w.in.intel) {
        byteSwapToBigEndian(e);
      }
    }
  }
  if (!isMakerNote) {
    if ((tag == kTagDateTime || tag == kTagDateTimeOriginal || tag == kTagDateTimeDigitized) && e.data)
      normalizeEXIFDateValue(&e.data, &e.dataLength);
    if (tag == kTagThumbnailLength) {
      if (!attachThumbnail(w, e)) return nullptr;
    } else if (section == kEXIFSectionThumbnail && tag == kTagStripByteCounts && count == 1) {
      attachThumbnailStrip(w, e);
    }
  }
  const bool text = type == kEXIFTypeASCII || (tag == kTagUserCommentOfExif && section == kEXIFSectionExif) ||
                    (tag >= kTagFirstWindowsText && tag <= kTagLastWindowsText && section == kEXIFSectionMain);
  if (e.dataLength >= kFirstDroppedDataLength && !text) {
    disposeSizedBlock(&e.data);
    e = EXIFRec{};
    return nullptr;
  }
  r->entryCount += 1;
  return &e;
}

void walkDirectory(Walk& w, UInt16 section, UInt64 offset) {
  if (w.depth >= kMaxDirectoryDepth || offset < 8 || !w.in.fits(offset, 2)) return;
  const UInt64 n = w.in.u16(offset);
  // One entry is a whole directory too: writers that only record the orientation make
  // exactly that.
  if (n < 1 || n > 256) return;
  w.depth += 1;
  EXIFStructRec* r = w.r;
  SInt64 iso = 0;
  UInt64 pos = offset + 2;
  bool complete = true;
  for (UInt64 k = 0; k < n; ++k, pos += 12) {
    // A directory running past the block ends at its last whole entry; a full record
    // takes no more entries.
    if (!w.in.fits(pos, 12) || r->entryCount >= kEXIFMaxEntries) {
      complete = false;
      break;
    }
    const EXIFRec* e = readEntry(w, section, pos);
    if (!e) continue;
    const UInt16 tag = e->tag;
    const UInt64 target = UInt32(e->value);
    const bool hasData = e->data != nullptr;
    if (tag == kEXIFSectionExif || tag == kEXIFSectionGPS || tag == kEXIFSectionInterop) {
      if (!sectionPresent(r, tag)) walkDirectory(w, tag, target);
    } else if (tag == kTagMakerNote && hasData && !sectionPresent(r, kEXIFSectionMakerNote)) {
      applyMakerNoteRules(w, UInt64(r->makerNoteOffset), &iso);
    }
  }
  if (iso != 0 && !tagPresent(r, kTagISOSpeedRatings))
    appendEXIFEntry(r, section, kTagISOSpeedRatings, kEXIFTypeShort, UInt64(iso), 1);
  if (section == kEXIFSectionMain) {
    applyModelRules(w);
    if (complete && w.in.fits(pos, 4)) {
      const UInt64 next = w.in.u32(pos);
      if (next > 0 && next < w.in.length) walkDirectory(w, kEXIFSectionThumbnail, next);
    }
  }
  w.depth -= 1;
}

}  // namespace

void parseEXIFBlock(const void* block, SInt64 length, SInt64 section, SInt64 isIntel, SInt64 directoryOffset,
                    EXIFStructRec** record) {
  if (!block || length <= 0 || !record || directoryOffset < 0) return;
  const UInt8* b = static_cast<const UInt8*>(block);
  Walk w{BlockBounds{b, UInt64(length), isIntel != 0 ? 1 : 0}, nullptr, 0};
  UInt64 directory = UInt64(directoryOffset);
  if (directoryOffset == 0) {
    if (length < 9) return;
    w.in.intel = (b[0] == 'M' && b[1] == 'M') ? 0 : 1;
    directory = w.in.u32(4);
  }
  createEXIFStructIfNeeded(record);
  if (!*record) return;
  w.r = *record;
  w.r->isIntel = w.in.intel;
  walkDirectory(w, UInt16(section), directory);
}

void parseNextDecimal(const UInt8* text, SInt64 length, SInt64* position, SInt64* number) {
  if (*position < 0) *position = 0;
  if (*position >= length) return;
  auto isDigit = [](UInt8 c) { return c >= '0' && c <= '9'; };
  while (*position < length && !isDigit(text[*position])) ++*position;
  *number = 0;
  for (; *position < length && isDigit(text[*position]); ++*position)
    if (*number < 100000000) *number = *number * 10 + (text[*position] - '0');
}

void normalizeEXIFDateValue(UInt8** data, UInt64* length) {
  if (!data || !*data || !length || *length <= 4 || *length == 20) return;
  SInt64 field[6] = {2004, 1, 1, 0, 0, 0};
  SInt64 pos = 0;
  for (SInt64& f : field) parseNextDecimal(*data, SInt64(*length), &pos, &f);
  UInt8* out = static_cast<UInt8*>(newSizedBlock(20));
  if (!out) return;
  auto digit = [](SInt64 v) { return UInt8('0' + v % 10); };
  const SInt64 y = field[0];
  const UInt8 text[20] = {digit(y / 1000), digit(y / 100), digit(y / 10), digit(y), ':',
                          digit(field[1] / 10), digit(field[1]), ':', digit(field[2] / 10), digit(field[2]), ' ',
                          digit(field[3] / 10), digit(field[3]), ':', digit(field[4] / 10), digit(field[4]), ':',
                          digit(field[5] / 10), digit(field[5]), 0};
  std::memcpy(out, text, 20);
  disposeSizedBlock(data);
  *data = out;
  *length = 20;
}

void parseAppleMakerNote(const void* block, SInt64 length, SInt64 makerNoteOffset, EXIFStructRec** record,
                         SInt64 isIntel) {
  if (!block || length <= 0 || makerNoteOffset < 0 || !record) return;
  const BlockBounds in{static_cast<const UInt8*>(block), UInt64(length), isIntel != 0 ? 1 : 0};
  const UInt64 note = UInt64(makerNoteOffset);
  if (!in.fits(note, 9) || std::memcmp(in.bytes + note, "Apple iOS", 9) != 0) return;
  const UInt64 directory = note + 14;
  if (!in.fits(directory, 2)) return;
  const UInt64 n = in.u16(directory);
  if (n < 2 || n > 256) return;
  for (UInt64 k = 0, pos = directory + 2; k < n && in.fits(pos, 12); ++k, pos += 12) {
    if (in.u16(pos) == 10 && in.u32(pos + 8) == 3) {
      createEXIFStructIfNeeded(record);
      if (*record) (*record)->isAppleHDR = 1;
    }
  }
}

void parseContainerEXIFBlock(const void* block, SInt64 length, EXIFStructRec** record) {
  const auto* bytes = static_cast<const UInt8*>(block);
  if (bytes && length >= 6 && std::memcmp(bytes, "Exif\0\0", 6) == 0) {
    bytes += 6;
    length -= 6;
  }
  parseEXIFBlock(bytes, length, 0, 0, 0, record);
}

}  // namespace od
