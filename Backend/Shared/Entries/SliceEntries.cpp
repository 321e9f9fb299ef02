/*
 * Reads and edits the slice table inside the image record. Calls that take an index go through
 * usedSlot, which answers a slot only while the index is below the clamped count, so a null result
 * is the one test they need. A slot owns its two text handles: replacing or clearing disposes of
 * them, and a removal hands the later ones down a place. Slots above the count must hold null
 * handles or handles of their own, because growing the count clears them too.
 */
#include "Backend/Shared/Entries/SliceEntries.h"

#include <algorithm>
#include <cstring>

#include "Backend/Shared/Editing/SliceFiles.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/Pasteboard/ODPasteboard.h"
#include "Backend/Utils/Pasteboard/ODPasteboardExtensions.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {

namespace {

// SliceAnz is clamped at each read: a stored -3 counts as 0 and 1000 as 400, so loops bounded by
// it stay within SliceArr.
std::int64_t slotsInUse(const T_BildRecS* r) { return std::clamp<std::int64_t>(r->SliceAnz, 0, kODMaxSliceCount); }

T_SliceRecS* usedSlot(ODDocumentData* document, std::int64_t index) {
  if (!document || index < 0 || index >= slotsInUse(document->bildPtr())) return nullptr;
  return &document->bildPtr()->SliceArr[index];
}

const T_SliceRecS* usedSlot(const ODDocumentData* document, std::int64_t index) {
  if (!document || index < 0 || index >= slotsInUse(document->bildPtr())) return nullptr;
  return &document->bildPtr()->SliceArr[index];
}

std::string textOfSlotHandle(Handle h) {
  if (!h || !*h || GetHandleSize(h) < 1) return {};
  const auto* p = reinterpret_cast<const unsigned char*>(*h);
  // The length byte may claim more than the handle holds, so the handle's size less that byte
  // bounds it: a 4-byte handle marked 10 yields 3 bytes.
  const std::size_t length = std::min<std::size_t>(p[0], std::size_t(GetHandleSize(h)) - 1);
  return std::string(reinterpret_cast<const char*>(p + 1), length);
}

void replaceSlotText(Handle* slot, const std::string& text) {
  if (*slot) DisposeHandle(*slot);
  *slot = nullptr;
  // The slot is already null here, so an empty text or a failed allocation leaves it without text
  // rather than with a disposed handle.
  const std::size_t length = utf8PrefixLength(text, kODSliceTextLimit);
  if (length == 0) return;
  Handle h = NewHandleClear(Size(length + 1));
  if (!h) return;
  auto* p = reinterpret_cast<unsigned char*>(*h);
  p[0] = static_cast<unsigned char>(length);
  std::memcpy(p + 1, text.data(), length);
  *slot = h;
}

void clearSlot(T_SliceRecS* slot) {
  if (slot->NameStr) DisposeHandle(slot->NameStr);
  if (slot->URLStr) DisposeHandle(slot->URLStr);
  slot->NameStr = nullptr;
  slot->URLStr = nullptr;
  slot->FrameRect = Rect{};
}

}  // namespace

std::int64_t getDocSliceCount(const ODDocumentData* document) {
  return document ? slotsInUse(document->bildPtr()) : 0;
}

void setDocSliceCount(ODDocumentData* document, std::int64_t count) {
  if (!document) return;
  T_BildRecS* r = document->bildPtr();
  const std::int64_t from = slotsInUse(r), to = std::clamp<std::int64_t>(count, 0, kODMaxSliceCount);
  // The same loop serves both directions: going from 5 to 3 or from 3 to 5 clears slots 3 and 4.
  for (std::int64_t i = std::min(from, to); i < std::max(from, to); ++i) clearSlot(&r->SliceArr[i]);
  r->SliceAnz = SInt32(to);
}

Rect getDocSliceRect(const ODDocumentData* document, std::int64_t index) {
  const T_SliceRecS* slot = usedSlot(document, index);
  return slot ? slot->FrameRect : Rect{};
}

void setDocSliceRect(ODDocumentData* document, std::int64_t index, const Rect& frame) {
  if (T_SliceRecS* slot = usedSlot(document, index)) slot->FrameRect = frame;
}

std::string getDocSliceName(const ODDocumentData* document, std::int64_t index) {
  const T_SliceRecS* slot = usedSlot(document, index);
  return slot ? textOfSlotHandle(slot->NameStr) : std::string();
}

std::string getDocSliceURL(const ODDocumentData* document, std::int64_t index) {
  const T_SliceRecS* slot = usedSlot(document, index);
  return slot ? textOfSlotHandle(slot->URLStr) : std::string();
}

void setDocSliceName(ODDocumentData* document, std::int64_t index, const std::string& name) {
  if (T_SliceRecS* slot = usedSlot(document, index)) replaceSlotText(&slot->NameStr, name);
}

void setDocSliceURL(ODDocumentData* document, std::int64_t index, const std::string& url) {
  if (T_SliceRecS* slot = usedSlot(document, index)) replaceSlotText(&slot->URLStr, url);
}

void removeDocSliceAt(ODDocumentData* document, std::int64_t index) {
  T_SliceRecS* slot = usedSlot(document, index);
  if (!slot) return;
  T_BildRecS* r = document->bildPtr();
  const std::int64_t n = slotsInUse(r);
  clearSlot(slot);
  // Each assignment copies the handles along with the frame. With 4 slots and index 1, slot 2
  // moves to 1 and 3 to 2, which leaves slot 3 sharing its handles with slot 2 until they are
  // nulled below.
  for (std::int64_t i = index; i + 1 < n; ++i) r->SliceArr[i] = r->SliceArr[i + 1];
  // The last slot's handles now live one place down: forget them without disposing.
  r->SliceArr[n - 1].NameStr = nullptr;
  r->SliceArr[n - 1].URLStr = nullptr;
  r->SliceArr[n - 1].FrameRect = Rect{};
  r->SliceAnz = SInt32(n - 1);
}

void copySlicesAsImageMap(const ODDocumentData* document) {
  const std::string map = sliceImageMap(document);
  generalPasteboard()->writeItems({{kODPasteboardTypeString, ODPasteboardData(map.begin(), map.end())}});
}

}  // namespace od
