#include "Backend/Formats/Metadata/EXIFWriter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "Backend/Utils/ByteStreams.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/SizedBlock.h"

namespace od {
namespace {

constexpr UInt16 kTagExifPointer = 34665;
constexpr UInt16 kTagGPSPointer = 34853;
constexpr UInt16 kTagInteropPointer = 40965;
constexpr UInt16 kWriterTagMakerNote = 37500;
constexpr UInt16 kTagUserComment = 37510;
constexpr SInt64 kHeaderLength = 14;     // "Exif\0\0", byte order, 42, IFD0 offset
constexpr SInt64 kTIFFStart = 6;         // offsets count from the TIFF header
constexpr SInt64 kThumbnailDirLength = 78;

// The directories in the order they are written.
enum Dir { kIFD0, kExif, kInterop, kGPS, kMakerNotes, kDirCount };
constexpr UInt16 kDirSection[kDirCount] = {kEXIFSectionMain, kEXIFSectionExif, kEXIFSectionInterop, kEXIFSectionGPS,
                                           kEXIFSectionMakerNote};

SInt64 dirLength(SInt64 entries) { return entries ? 12 * entries + 6 : 0; }
SInt64 even(SInt64 n) { return n + (n & 1); }

/// How one entry appears in its directory.
enum class EntryForm {
  kSkip,     // not written
  kPointer,  // the offset of another directory
  kData,     // its bytes in the value data, the value field their offset
  kInData,   // its data block of at most 4 bytes, in the value field
  kInline,   // its inline value, in the value field
};

struct Slot {
  EntryForm form = EntryForm::kSkip;
  SInt64 length = 0;  // bytes of a data block written
  Dir target = kIFD0; // of a pointer
};

struct Writer {
  EXIFStructRec* r;
  bool intel;
  bool keepMakerNote;
  bool keepUserComment;
  bool makerNoteDir;
  std::vector<Slot> slots;
  std::array<SInt64, kDirCount> counts{};

  bool inDir(const EXIFRec& e, Dir d) const {
    return e.section == kDirSection[d] && (d != kMakerNotes || makerNoteDir);
  }

  /// A pointer to a directory is written only when that directory is.
  Slot pointerTo(Dir target) const { return counts[target] ? Slot{EntryForm::kPointer, 0, target} : Slot{}; }

  /// The value of an entry: its data block (whole values only), or its inline value when
  /// the type's values fit the 4-byte field. A value that needs more room but has no data
  /// block has nothing to point at and is left out.
  Slot valueSlot(const EXIFRec& e) const {
    const UInt64 size = exifTypeSize(e.type);
    if (size == 0) return {};
    if (e.data && e.dataLength) {
      const UInt64 length = e.dataLength - e.dataLength % size;
      if (length == 0) return {};
      return {length <= 4 ? EntryForm::kInData : EntryForm::kData, SInt64(length)};
    }
    if (e.count > 4 / size) return {};
    return {EntryForm::kInline};
  }

  Slot classify(const EXIFRec& e, Dir d) const {
    if (d == kIFD0 || d == kExif) {
      if (e.tag == kWriterTagMakerNote && !keepMakerNote) return {};
      if (e.tag == kTagUserComment && !keepUserComment) return {};
      if (d == kIFD0 && e.tag == kTagExifPointer) return pointerTo(kExif);
      if (e.tag == kTagInteropPointer) return pointerTo(kInterop);
      if (e.tag == kTagGPSPointer) return pointerTo(kGPS);
      if (e.tag == kWriterTagMakerNote && makerNoteDir) return pointerTo(kMakerNotes);
    }
    return valueSlot(e);
  }

  /// Classifies the entries of a directory and counts those written; directories that
  /// others point to are done first.
  void plan(Dir d) {
    for (SInt64 i = 0; i < r->entryCount; ++i) {
      const EXIFRec& e = r->entries[i];
      if (!inDir(e, d)) continue;
      slots[std::size_t(i)] = classify(e, d);
      if (slots[std::size_t(i)].form != EntryForm::kSkip) counts[d] += 1;
    }
  }

  void writeValueField(UInt8* block, SInt64* pos, const EXIFRec& e, const Slot& s,
                       const std::array<SInt64, kDirCount>& dirOffsets) const {
    switch (s.form) {
      case EntryForm::kPointer: writeTiffLong(intel, block, pos, long(dirOffsets[s.target])); return;
      case EntryForm::kData: writeTiffLong(intel, block, pos, long(e.writeOffset)); return;
      case EntryForm::kInData:
        std::memcpy(block + *pos, e.data, std::size_t(s.length));
        toOutputOrder(block + *pos, s.length, e.type);
        *pos += 4;
        return;
      case EntryForm::kInline:
        if (e.type == kEXIFTypeByte || e.type == kEXIFTypeASCII || e.type == kEXIFTypeSByte ||
            e.type == kEXIFTypeUndefined) {
          for (int k = 0; k < 4; ++k) writeTiffByte(block, pos, long((e.value >> (8 * k)) & 0xFF));
        } else if (e.type == kEXIFTypeShort && e.count == 1) {
          writeTiffShort(intel, block, pos, long(e.value));
          *pos += 2;
        } else {
          // Everything else inline was read as one 32-bit number in this byte order.
          writeTiffLong(intel, block, pos, long(e.value));
        }
        return;
      case EntryForm::kSkip: return;
    }
  }

  /// The record keeps SHORT, LONG, RATIONAL, SLONG and SRATIONAL numbers big-endian.
  void toOutputOrder(UInt8* bytes, SInt64 length, UInt16 type) const {
    if (!intel) return;
    if (type == kEXIFTypeShort) swapShortBytesInBuffer(bytes, length);
    if (type == kEXIFTypeLong || type == kEXIFTypeRational || type == kEXIFTypeSLong || type == kEXIFTypeSRational)
      swapLongBytesInBuffer(bytes, length);
  }

  UInt64 writtenCount(const EXIFRec& e, const Slot& s) const {
    switch (s.form) {
      case EntryForm::kPointer: return s.target == kMakerNotes ? UInt64(dirLength(counts[kMakerNotes])) : 1;
      case EntryForm::kData:
      case EntryForm::kInData: return UInt64(s.length) / exifTypeSize(e.type);
      default: return e.count;
    }
  }

  UInt16 writtenType(const EXIFRec& e, const Slot& s) const {
    if (s.form == EntryForm::kPointer && s.target != kMakerNotes) return kEXIFTypeLong;
    return e.type;
  }

  /// One directory at *pos: its entries in ascending tag order (as TIFF readers expect)
  /// and the link to the next one.
  void writeDir(UInt8* block, SInt64* pos, Dir d, const std::array<SInt64, kDirCount>& dirOffsets,
                SInt64 link) const {
    if (!counts[d]) return;
    std::vector<SInt64> order;
    for (SInt64 i = 0; i < r->entryCount; ++i)
      if (inDir(r->entries[i], d) && slots[std::size_t(i)].form != EntryForm::kSkip) order.push_back(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](SInt64 a, SInt64 b) { return r->entries[a].tag < r->entries[b].tag; });
    writeTiffShort(intel, block, pos, long(order.size()));
    for (SInt64 i : order) {
      const EXIFRec& e = r->entries[i];
      const Slot& s = slots[std::size_t(i)];
      writeTiffShort(intel, block, pos, e.tag);
      writeTiffShort(intel, block, pos, writtenType(e, s));
      writeTiffLong(intel, block, pos, long(writtenCount(e, s)));
      writeValueField(block, pos, e, s, dirOffsets);
    }
    writeTiffLong(intel, block, pos, long(link));
  }
};

void removeFirstWithTag(EXIFStructRec* r, UInt16 tag) {
  SInt64 index = 0;
  UInt16 section = 0;
  if (findNextEXIFEntryWithTag(&index, tag, &section, r)) removeEXIFEntryAt(index, r);
}

/// The thumbnail pointers never pass through; the main directory points at the Exif
/// directory, and at the GPS directory exactly when that one has entries.
void prepareRecord(EXIFStructRec* r) {
  for (UInt16 tag : {UInt16(512), UInt16(513), UInt16(514)}) removeFirstWithTag(r, tag);
  setEXIFEntry(r, kEXIFSectionMain, kTagExifPointer, kEXIFTypeLong, 0, 1);
  if (countEXIFEntriesInSection(kEXIFSectionGPS, r) > 0) {
    if (!hasEXIFEntry(r, kEXIFSectionMain, kTagGPSPointer))
      appendEXIFEntry(r, kEXIFSectionMain, kTagGPSPointer, kEXIFTypeLong, 0, 1);
  } else {
    removeFirstWithTag(r, kTagGPSPointer);
  }
}

}  // namespace

UInt8* buildEXIFBlock(EXIFStructRec* record, SInt64* outLength, const void* thumbnail, SInt64 thumbnailLength,
                      SInt64 thumbnailWidth, SInt64 thumbnailHeight, bool keepMakerNote, bool keepUserComment,
                      bool dataBehindDirectories, SInt64 maxLength) {
  if (outLength) *outLength = 0;
  if (!record || !outLength) return nullptr;
  prepareRecord(record);

  Writer w{record,
           record->isIntel == 1,
           keepMakerNote,
           keepUserComment,
           keepMakerNote && countEXIFEntriesInSection(kEXIFSectionMakerNote, record) > 0,
           std::vector<Slot>(std::size_t(std::max<SInt64>(record->entryCount, 0))),
           {}};
  const bool withThumbnail = thumbnail && thumbnailLength > 0;

  // Sizes first: the block holds exactly the payload, which its container must carry.
  // No value is ever cut to make it fit: a block too long is refused, and its length told.
  for (Dir d : {kInterop, kGPS, kMakerNotes, kExif, kIFD0}) w.plan(d);
  if (w.counts[kIFD0] == 0) return nullptr;
  SInt64 dataLength = withThumbnail ? even(thumbnailLength) : 0;
  for (const Slot& s : w.slots)
    if (s.form == EntryForm::kData) dataLength += even(s.length);
  SInt64 dirsLength = withThumbnail ? kThumbnailDirLength : 0;
  for (SInt64 n : w.counts) dirsLength += dirLength(n);
  const SInt64 total = kHeaderLength + dirsLength + dataLength;
  if (total > maxLength) {
    *outLength = total;
    return nullptr;
  }
  auto* block = static_cast<UInt8*>(allocateSizedBlock(UInt64(total)));
  if (!block) return nullptr;

  const SInt64 dataStart = dataBehindDirectories ? kHeaderLength + dirsLength : kHeaderLength;
  const SInt64 dirStart = dataBehindDirectories ? kHeaderLength : kHeaderLength + dataLength;
  std::array<SInt64, kDirCount> dirOffsets{};
  SInt64 at = dirStart - kTIFFStart;
  for (int d = 0; d < kDirCount; ++d) {
    dirOffsets[std::size_t(d)] = at;
    at += dirLength(w.counts[std::size_t(d)]);
  }
  const SInt64 thumbnailDirOffset = at;

  SInt64 pos = 0;
  std::memcpy(block, "Exif\0\0", 6);
  pos = 6;
  writeTiffShort(w.intel, block, &pos, w.intel ? 0x4949 : 0x4D4D);
  writeTiffShort(w.intel, block, &pos, 42);
  writeTiffLong(w.intel, block, &pos, long(dirOffsets[kIFD0]));

  pos = dataStart;
  for (SInt64 i = 0; i < record->entryCount; ++i) {
    EXIFRec& e = record->entries[i];
    const Slot& s = w.slots[std::size_t(i)];
    if (s.form != EntryForm::kData) continue;
    e.writeOffset = pos - kTIFFStart;
    std::memcpy(block + pos, e.data, std::size_t(s.length));
    w.toOutputOrder(block + pos, s.length, e.type);
    pos = even(pos + s.length);
  }
  const SInt64 thumbnailOffset = pos - kTIFFStart;
  if (withThumbnail) {
    std::memcpy(block + pos, thumbnail, std::size_t(thumbnailLength));
    pos = even(pos + thumbnailLength);
  }

  pos = dirStart;
  for (int d = 0; d < kDirCount; ++d)
    w.writeDir(block, &pos, Dir(d), dirOffsets, d == kIFD0 && withThumbnail ? thumbnailDirOffset : 0);
  if (withThumbnail) {
    struct ThumbnailEntry {
      UInt16 tag, type;
      SInt64 value;
    };
    const ThumbnailEntry entries[] = {{256, kEXIFTypeLong, thumbnailWidth},  {257, kEXIFTypeLong, thumbnailHeight},
                                      {259, kEXIFTypeShort, 6},              {274, kEXIFTypeShort, 1},
                                      {513, kEXIFTypeLong, thumbnailOffset}, {514, kEXIFTypeLong, thumbnailLength}};
    writeTiffShort(w.intel, block, &pos, long(std::size(entries)));
    for (const ThumbnailEntry& t : entries) {
      writeTiffShort(w.intel, block, &pos, t.tag);
      writeTiffShort(w.intel, block, &pos, t.type);
      writeTiffLong(w.intel, block, &pos, 1);
      if (t.type == kEXIFTypeShort) {
        writeTiffShort(w.intel, block, &pos, long(t.value));
        pos += 2;
      } else {
        writeTiffLong(w.intel, block, &pos, long(t.value));
      }
    }
    writeTiffLong(w.intel, block, &pos, 0);
  }
  *outLength = total;
  return block;
}

/// The EXIF user comment of a text: its character code, then the text: ASCII as it is,
/// other UTF-8 as UTF-16 in the file's order ("UNICODE"), and bytes of no known
/// encoding under the undefined code.
std::vector<UInt8> userCommentBytes(std::string_view text, bool le) {
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return UInt8(c) < 0x80; });
  const bool utf8 = !ascii && isValidUTF8(text);
  std::vector<UInt8> out;
  out.reserve(8 + text.size() * (utf8 ? 2 : 1));
  const char* code = ascii ? "ASCII\0\0\0" : utf8 ? "UNICODE\0" : "\0\0\0\0\0\0\0\0";
  out.insert(out.end(), code, code + 8);
  if (!utf8) {
    out.insert(out.end(), text.begin(), text.end());
    return out;
  }
  const auto unit = [&](UInt32 u) {
    out.push_back(UInt8(le ? u : u >> 8));
    out.push_back(UInt8(le ? u >> 8 : u));
  };
  for (std::size_t i = 0; i < text.size();) {
    const UInt8 lead = UInt8(text[i]);
    const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    UInt32 cp = n == 1 ? lead : n == 2 ? lead & 0x1Fu : n == 3 ? lead & 0x0Fu : lead & 0x07u;
    for (std::size_t k = 1; k < n; ++k) cp = cp << 6 | (UInt8(text[i + k]) & 0x3Fu);
    i += n;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(0xD800 | cp >> 10);
      unit(0xDC00 | (cp & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out;
}

void prepareContainerEXIFRecord(EXIFStructRec* record, SInt64 width, SInt64 height) {
  if (!record) return;
  for (UInt16 section : {kEXIFSectionMain, kEXIFSectionExif}) {
    setEXIFEntryValue(record, section, 40962, UInt64(width));
    setEXIFEntryValue(record, section, 40963, UInt64(height));
  }
  // BitsPerSample, Compression, Photometric, StripOffsets, RowsPerStrip,
  // StripByteCounts, SamplesPerPixel, PlanarConfiguration.
  static constexpr UInt16 kPixelLayoutTags[] = {258, 259, 262, 273, 278, 279, 277, 284};
  for (UInt16 tag : kPixelLayoutTags) {
    SInt64 index = 0;
    UInt16 section = 0;
    if (findNextEXIFEntryWithTag(&index, tag, &section, record)) removeEXIFEntryAt(index, record);
  }
}

UInt8* buildEXIFBlockWithComment(EXIFStructRec* record, std::string_view comment, SInt64* outLength,
                                 const void* thumbnail, SInt64 thumbnailLength, SInt64 thumbnailWidth,
                                 SInt64 thumbnailHeight, bool dataBehindDirectories, SInt64 maxLength) {
  if (!comment.empty() && !(record && hasEXIFEntry(record, kEXIFSectionExif, kTagUserComment))) {
    // A picture without EXIF gets a record of the comment alone.
    EXIFStructRec* withComment = nullptr;
    if (record) copyEXIFStruct(&withComment, record);
    else createEXIFStructIfNeeded(&withComment);
    if (withComment) {
      const std::vector<UInt8> bytes = userCommentBytes(comment, withComment->isIntel != 0);
      setEXIFEntryBytes(withComment, kEXIFSectionExif, kTagUserComment, 7, bytes.data(), UInt64(bytes.size()));
      UInt8* block = buildEXIFBlock(withComment, outLength, thumbnail, thumbnailLength, thumbnailWidth,
                                    thumbnailHeight, true, true, dataBehindDirectories, maxLength);
      freeEXIFStruct(&withComment);
      return block;
    }
    if (outLength) *outLength = 0;
    return nullptr;
  }
  return buildEXIFBlock(record, outLength, thumbnail, thumbnailLength, thumbnailWidth, thumbnailHeight, true, true,
                        dataBehindDirectories, maxLength);
}

}  // namespace od
