/*
 * Reads, writes and exports web slices. Both loaders go through readSliceRecords, which checks the
 * magic, reads records one by one, fits them with fittedRecord and hands them to a callback; the
 * callback decides what is kept, the document's slice table or a plain vector. Saving builds the
 * whole file in memory and writes it in one go, and the image map is made straight from the table.
 * Texts are Pascal strings throughout: a length byte, then at most 255 bytes, with a null handle
 * in the table standing for an empty text.
 */
#include "Backend/Shared/Editing/SliceFiles.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/StringConversions.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Platform/CarbonCore/MacErrors.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {
namespace {

constexpr std::size_t kMagicSize = 12;
constexpr std::size_t kRecordSizeRev1 = 24;
constexpr std::size_t kRecordSizeRev2 = 8 + 256 + 256;
/// The table holds 401 entries; loading fills at most 400 of them.
constexpr SInt32 kSliceLimit = 400;

// The bytes are joined unsigned and only then made signed, so FB FF reads as -5 whatever the byte
// order of the host.
SInt16 readLE16(const std::uint8_t* p) { return SInt16(std::uint16_t(p[0] | (p[1] << 8))); }

/// Reads exactly count bytes; a short read answers the fork's error (-39 at the end).
OSErr readExactly(FSIORefNum fork, std::size_t count, std::uint8_t* buffer) {
  // n goes in as the wanted count and comes back as the count read, which is how a short read
  // without an error is noticed.
  UInt32 n = UInt32(count);
  const OSErr e = readFromForkAtMark(fork, &n, buffer);
  if (e != noErr) return e;
  return n == count ? OSErr(noErr) : OSErr(eofErr);
}

// The comparisons are strict, so slices that only share an edge do not overlap: 0 to 50 and 50 to
// 100 give 50 < 50, which is false.
bool sectRect(const Rect& a, const Rect& b) {
  return std::max(a.top, b.top) < std::min(a.bottom, b.bottom) && std::max(a.left, b.left) < std::min(a.right, b.right);
}

// The second bound keeps the loop inside the array should SliceAnz exceed it.
bool overlapsSliceInTable(const T_BildRecS* r, const Rect& rect) {
  for (SInt32 i = 0; i < r->SliceAnz && i < kMaxSlices; ++i)
    if (sectRect(r->SliceArr[i].FrameRect, rect)) return true;
  return false;
}

// The length byte cannot exceed 255, so the copy stays inside the 256-byte field.
std::string recordString(const std::uint8_t* str255) {
  return std::string(reinterpret_cast<const char*>(str255 + 1), str255[0]);
}

// The text may hold at most 255 bytes, as recordString's results do; a longer one would overrun
// the buffer. An empty text gives no handle at all.
Handle handleFromText(const std::string& text) {
  if (text.empty()) return nullptr;
  std::uint8_t str255[256] = {};
  str255[0] = std::uint8_t(text.size());
  std::memcpy(str255 + 1, text.data(), text.size());
  return newHandleFromPascalString(str255);
}

/// The record's slice fitted to the image, or nothing when it is dropped. A slice needs a
/// rectangle of its own: inverted or negative ones come from damaged files, and an empty
/// one would overlap nothing and pile up in the table.
std::optional<SliceFileEntry> fittedRecord(const std::uint8_t* record, bool revision2, SInt32 width, SInt32 height) {
  Rect rect{readLE16(record), readLE16(record + 2), readLE16(record + 4), readLE16(record + 6)};
  if (rect.top < 0 || rect.left < 0 || rect.bottom <= rect.top || rect.right <= rect.left) return std::nullopt;
  // A slice must start before the last column and row: at width 100, left 98 is kept and left 99
  // dropped.
  if (rect.left >= width - 1 || rect.top >= height - 1) return std::nullopt;
  // Only the far edges are cut, so the rectangle cannot become empty: left is already below width
  // - 1. At width 100 a right edge of 300 becomes 100. The smaller value also still fits 16 bits.
  rect.right = SInt16(std::min<SInt32>(rect.right, width));
  rect.bottom = SInt16(std::min<SInt32>(rect.bottom, height));
  SliceFileEntry entry;
  entry.frame = rect;
  // Revision 1 records carry no texts, so both strings stay empty.
  if (revision2) {
    entry.url = recordString(record + 8);
    entry.name = recordString(record + 8 + 256);
  }
  return entry;
}

/// Reads the file's records in order, each whole record that fits handed to take (which
/// answers whether it kept it) until 400 are kept. False when the file is no slice file
/// or cannot be opened (reported).
bool readSliceRecords(ODBContextManager* context, const FSRef* file, SInt32 width, SInt32 height,
                      const std::function<bool(const SliceFileEntry&)>& take) {
  const std::string name = getNameStringOfFSRef(file);
  FSIORefNum fork = 0;
  OSErr err = openDataFork(file, fsRdPerm, &fork);
  if (err != noErr) {
    reportFileError(context, err, name, 0);
    return false;
  }
  std::array<std::uint8_t, kMagicSize> magic{};
  err = readExactly(fork, magic.size(), magic.data());
  const std::string_view text(reinterpret_cast<const char*>(magic.data()), magic.size());
  const bool revision1 = err == noErr && text == "SLICES REV.1";
  const bool revision2 = err == noErr && text == "SLICES REV.2";
  // A file too short for the magic also ends here and gets two reports: that it is no slice file,
  // and the read error.
  if (!revision1 && !revision2) {
    closeFork(fork);
    if (context) reportNumberedMessage(*context, kNotASliceFileMessage, name, std::string_view(), 0);
    if (err != noErr) reportFileError(context, err, name, 0);
    return false;
  }
  std::uint8_t countBytes[4];
  err = readExactly(fork, 4, countBytes);
  // A count with its top bit set turns negative and the loop below does not run. A count that
  // cannot be read becomes 0, and its error is still reported at the end.
  const SInt32 count = err == noErr ? SInt32(std::uint32_t(countBytes[0]) | (std::uint32_t(countBytes[1]) << 8) |
                                             (std::uint32_t(countBytes[2]) << 16) |
                                             (std::uint32_t(countBytes[3]) << 24))
                                    : 0;
  const std::size_t recordSize = revision2 ? kRecordSizeRev2 : kRecordSizeRev1;
  // Sized for the larger revision; revision 1 fills only the first 24 bytes.
  std::array<std::uint8_t, kRecordSizeRev2> record{};
  SInt32 kept = 0;
  // Whatever the count claims, reading ends with the file: a record read only in part
  // is dropped rather than completed from the previous one's bytes.
  for (SInt32 i = 0; i < count && err == noErr && kept < kSliceLimit; ++i) {
    err = readExactly(fork, recordSize, record.data());
    if (err != noErr) break;
    // Records that are dropped here or refused by take do not use up the limit of 400, so later
    // ones still get their chance.
    if (const std::optional<SliceFileEntry> entry = fittedRecord(record.data(), revision2, width, height))
      if (take(*entry)) ++kept;
  }
  closeFork(fork);
  // An early end is reported, yet the answer is true: the whole records read before it have
  // already been taken.
  if (err != noErr) reportFileError(context, err, name, 0);
  return true;
}

// The value is made unsigned before the shift, so -5 is written as FB FF, the form readLE16
// expects.
void putLE16(std::uint8_t* p, SInt16 v) {
  p[0] = std::uint8_t(std::uint16_t(v));
  p[1] = std::uint8_t(std::uint16_t(v) >> 8);
}

/// The handle's Pascal string as a zero-filled Str255 field.
void putRecordString(std::uint8_t* field, Handle h) {
  // Clearing the whole field first leaves zeros behind the text, so equal slices give equal bytes
  // in the file.
  std::memset(field, 0, 256);
  if (!h || !*h || GetHandleSize(h) < 1) return;
  const auto* p = reinterpret_cast<const std::uint8_t*>(*h);
  // The length is held to what the handle really contains: a 4-byte handle whose length byte says
  // 10 yields 3 characters.
  const std::size_t length = std::min<std::size_t>(p[0], std::size_t(GetHandleSize(h)) - 1);
  field[0] = std::uint8_t(length);
  std::memcpy(field + 1, p + 1, length);
}

// Going through a record field gives null and short handles the same treatment as in a saved file.
std::string handleText(Handle h) {
  std::uint8_t field[256];
  putRecordString(field, h);
  return recordString(field);
}

// Keeps a negative or too large SliceAnz from sizing the file or indexing the table.
SInt32 usedSlices(const T_BildRecS* r) { return std::clamp<SInt32>(r->SliceAnz, 0, kSliceLimit); }

}  // namespace

void loadSliceFileIntoDocument(ODBContextManager* context, const FSRef* file, ODDocumentData* document) {
  if (!file || !document) return;
  T_BildRecS* r = document->bildPtr();
  const bool read = readSliceRecords(context, file, r->Breite, r->Hoehe, [r](const SliceFileEntry& entry) {
    // The overlap is tested against the table as it grows, so of two overlapping records in one
    // file the earlier wins. Refused slices are not reported.
    if (r->SliceAnz >= kSliceLimit || overlapsSliceInTable(r, entry.frame)) return false;
    T_SliceRecS& slice = r->SliceArr[r->SliceAnz];
    slice.FrameRect = entry.frame;
    slice.URLStr = handleFromText(entry.url);
    slice.NameStr = handleFromText(entry.name);
    // The count goes up last, once the entry is filled; until then the overlap test does not see
    // it.
    ++r->SliceAnz;
    return true;
  });
  // Having been read as a slice file is enough: the document is marked even when every record was
  // refused.
  if (read) markDocumentChanged(document);
}

std::vector<SliceFileEntry> loadSlicesFromFile(ODBContextManager* context, const FSRef* file, SInt32 width,
                                          SInt32 height) {
  std::vector<SliceFileEntry> entries;
  if (!file) return entries;
  // Everything that fits is kept, so unlike in the document's table, overlapping and identical
  // slices stay in the list.
  readSliceRecords(context, file, width, height, [&entries](const SliceFileEntry& entry) {
    entries.push_back(entry);
    return true;
  });
  return entries;
}

bool saveSlicesToFile(ODBContextManager* context, const std::string& path, const ODDocumentData* document) {
  if (!document || path.empty()) return false;
  const T_BildRecS* r = document->bildPtr();
  const SInt32 count = usedSlices(r);
  // The size must match the layout below: 12 bytes of magic, 4 of count and 520 per slice, so two
  // slices make 1,056 bytes.
  std::vector<std::uint8_t> bytes(kMagicSize + 4 + std::size_t(count) * kRecordSizeRev2, 0);
  std::memcpy(bytes.data(), "SLICES REV.2", kMagicSize);
  for (int k = 0; k < 4; ++k) bytes[kMagicSize + std::size_t(k)] = std::uint8_t(std::uint32_t(count) >> (8 * k));
  for (SInt32 i = 0; i < count; ++i) {
    std::uint8_t* record = bytes.data() + kMagicSize + 4 + std::size_t(i) * kRecordSizeRev2;
    const T_SliceRecS& slice = r->SliceArr[i];
    putLE16(record, slice.FrameRect.top);
    putLE16(record + 2, slice.FrameRect.left);
    putLE16(record + 4, slice.FrameRect.bottom);
    putLE16(record + 6, slice.FrameRect.right);
    putRecordString(record + 8, slice.URLStr);
    putRecordString(record + 8 + 256, slice.NameStr);
  }
  const std::filesystem::path target(path);
  FSRef folder{};
  // A bare file name has no parent path and is saved into the current folder.
  const std::string parent = target.parent_path().empty() ? std::string(".") : target.parent_path().string();
  OSErr err = FSPathMakeRef(reinterpret_cast<const UInt8*>(parent.c_str()), &folder, nullptr);
  if (err != noErr) {
    reportFileError(context, err, target.filename().string(), 0);
    return false;
  }
  FSIORefNum fork = 0;
  if (!createAndOpenSaveFile(context, target.filename().string(), FOUR_CHAR_CODE("8BIM"), FOUR_CHAR_CODE("SLIC"),
                             &fork, false, &folder, 0))
    return false;
  UInt32 written = 0;
  err = FSWriteFork(fork, fsFromStart, 0, UInt32(bytes.size()), bytes.data(), &written);
  // A write that stops short without an error is made one, so that the incomplete file is
  // abandoned below and not put in place.
  if (err == noErr && written != bytes.size()) err = ioErr;
  // A failed write leaves an existing file of the name as it was.
  if (err != noErr) FSAbandonFork(fork);
  else err = FSCloseFork(fork);
  // Closing can fail too, and then counts as a failed save.
  if (err != noErr) reportFileError(context, err, target.filename().string(), 0);
  return err == noErr;
}

std::string sliceImageMap(const ODDocumentData* document) {
  std::string map = "<MAP NAME=\"navmap\">\r";
  if (!document) return map + "</MAP>\r";
  const T_BildRecS* r = document->bildPtr();
  for (SInt32 i = 0; i < usedSlices(r); ++i) {
    const T_SliceRecS& slice = r->SliceArr[i];
    // The link stands inside quotes, so it is escaped; a raw quote in it would end the attribute.
    // Lines end in a carriage return, and the slice's name is not used.
    map += "<AREA SHAPE=RECT COORDS=\"" + std::to_string(slice.FrameRect.left) + "," +
           std::to_string(slice.FrameRect.top) + "," + std::to_string(slice.FrameRect.right) + "," +
           std::to_string(slice.FrameRect.bottom) + "\" HREF=\"" + htmlAttributeEscaped(handleText(slice.URLStr)) + "\">\r";
  }
  return map + "</MAP>\r";
}

}  // namespace od
