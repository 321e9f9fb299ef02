#include "Backend/Shared/Editing/SliceFiles.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/StringConversions.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Platform/CarbonCore/MacErrors.h"

namespace od {
namespace {

constexpr std::size_t kMagicSize = 12;
constexpr std::size_t kRecordSizeRev1 = 24;
constexpr std::size_t kRecordSizeRev2 = 8 + 256 + 256;
/// The table holds 401 entries; loading fills at most 400 of them.
constexpr SInt32 kSliceLimit = 400;

SInt16 readLE16(const std::uint8_t* p) { return SInt16(std::uint16_t(p[0] | (p[1] << 8))); }

/// Reads exactly count bytes; a short read answers the fork's error (-39 at the end).
OSErr readExactly(FSIORefNum fork, std::size_t count, std::uint8_t* buffer) {
  UInt32 n = UInt32(count);
  const OSErr e = readFromForkAtMark(fork, &n, buffer);
  if (e != noErr) return e;
  return n == count ? OSErr(noErr) : OSErr(eofErr);
}

bool sectRect(const Rect& a, const Rect& b) {
  return std::max(a.top, b.top) < std::min(a.bottom, b.bottom) && std::max(a.left, b.left) < std::min(a.right, b.right);
}

bool overlapsSliceInTable(const T_BildRecS* r, const Rect& rect) {
  for (SInt32 i = 0; i < r->SliceAnz && i < kMaxSlices; ++i)
    if (sectRect(r->SliceArr[i].FrameRect, rect)) return true;
  return false;
}

Handle handleFromRecordString(const std::uint8_t* str255) {
  if (str255[0] == 0) return nullptr;
  return newHandleFromPascalString(str255);
}

/// One whole record: the rectangle is checked and clamped, the slice appended.
void takeRecord(T_BildRecS* r, const std::uint8_t* record, bool revision2) {
  Rect rect{readLE16(record), readLE16(record + 2), readLE16(record + 4), readLE16(record + 6)};
  if (r->SliceAnz >= kSliceLimit) return;
  // A slice needs a rectangle of its own: inverted or negative ones come from damaged
  // files, and an empty one would overlap nothing and pile up in the table.
  if (rect.top < 0 || rect.left < 0 || rect.bottom <= rect.top || rect.right <= rect.left) return;
  if (rect.left >= r->Breite - 1 || rect.top >= r->Hoehe - 1) return;
  rect.right = SInt16(std::min<SInt32>(rect.right, r->Breite));
  rect.bottom = SInt16(std::min<SInt32>(rect.bottom, r->Hoehe));
  if (overlapsSliceInTable(r, rect)) return;
  T_SliceRecS& slice = r->SliceArr[r->SliceAnz];
  slice.FrameRect = rect;
  slice.URLStr = revision2 ? handleFromRecordString(record + 8) : nullptr;
  slice.NameStr = revision2 ? handleFromRecordString(record + 8 + 256) : nullptr;
  ++r->SliceAnz;
}

}  // namespace

void loadSliceFileIntoDocument(ODBContextManager* context, const FSRef* file, ODDocumentData* document) {
  if (!file || !document) return;
  const std::string name = getNameStringOfFSRef(file);
  FSIORefNum fork = 0;
  OSErr err = openDataFork(file, fsRdPerm, &fork);
  if (err != noErr) {
    reportFileError(context, err, name, 0);
    return;
  }
  std::array<std::uint8_t, kMagicSize> magic{};
  err = readExactly(fork, magic.size(), magic.data());
  const std::string_view text(reinterpret_cast<const char*>(magic.data()), magic.size());
  const bool revision1 = err == noErr && text == "SLICES REV.1";
  const bool revision2 = err == noErr && text == "SLICES REV.2";
  if (!revision1 && !revision2) {
    if (context) reportNumberedMessage(*context, kNotASliceFileMessage, name, std::string_view(), 0);
  } else {
    std::uint8_t countBytes[4];
    err = readExactly(fork, 4, countBytes);
    const SInt32 count = err == noErr ? SInt32(std::uint32_t(countBytes[0]) | (std::uint32_t(countBytes[1]) << 8) |
                                               (std::uint32_t(countBytes[2]) << 16) |
                                               (std::uint32_t(countBytes[3]) << 24))
                                      : 0;
    const std::size_t recordSize = revision2 ? kRecordSizeRev2 : kRecordSizeRev1;
    std::array<std::uint8_t, kRecordSizeRev2> record{};
    T_BildRecS* r = document->bildPtr();
    // Whatever the count claims, reading ends with the file: a record read only in part
    // is dropped rather than completed from the previous one's bytes.
    for (SInt32 i = 0; i < count && err == noErr; ++i) {
      err = readExactly(fork, recordSize, record.data());
      if (err == noErr) takeRecord(r, record.data(), revision2);
    }
    markDocumentChanged(document);
  }
  closeFork(fork);
  if (err != noErr) reportFileError(context, err, name, 0);
}

}  // namespace od
