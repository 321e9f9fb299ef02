#include "Bridge/DataBridge/ODDataBridgeStandIns.h"

#include "Backend/Shared/Document/DocumentProperties.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"

#include "Platform/CarbonCore/MacMemory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace od {

namespace {
ODDocumentData* dataOf(ODImageDocumentDataBridge* bridge) { return bridge ? bridge->docData().get() : nullptr; }
}  // namespace

void setImageDisplayNameStandIn(ODImageDocumentDataBridge* data, const std::string& name) {
  if (ODDocumentData* d = dataOf(data)) d->setDisplayName(name);
}

void setImageFileNameStandIn(ODImageDocumentDataBridge* data, const std::string& name) {
  if (ODDocumentData* d = dataOf(data)) setDocImageFileName(d, name);
}


bool hasMovieStandIn(ODImageDocumentDataBridge* data) {
  ODDocumentData* d = dataOf(data);
  return d && d->movie() != nullptr;
}

OSType fileFormatStandIn(ODImageDocumentDataBridge* data) {
  ODDocumentData* d = dataOf(data);
  return d ? d->bildPtr()->Format : 0;
}

void setFileFormatStandIn(ODImageDocumentDataBridge* data, OSType format) {
  if (ODDocumentData* d = dataOf(data)) d->bildPtr()->Format = format;
}

// ---- Slices ---------------------------------------------------------------------------

namespace {

// The slots in use; a damaged count never reaches past the table.
std::int64_t usedSliceSlots(const T_BildRecS* r) {
  return std::clamp<std::int64_t>(r->SliceAnz, 0, kODMaxSliceCount);
}

std::string textOfSliceHandle(Handle h) {
  if (!h || !*h || GetHandleSize(h) < 1) return {};
  const auto* p = reinterpret_cast<const unsigned char*>(*h);
  const std::size_t length = std::min<std::size_t>(p[0], std::size_t(GetHandleSize(h)) - 1);
  return std::string(reinterpret_cast<const char*>(p + 1), length);
}

// A Pascal string of at most 254 bytes, or no handle for an empty text.
Handle newSliceTextHandle(const std::string& text) {
  if (text.empty()) return nullptr;
  const std::size_t length = std::min<std::size_t>(text.size(), 254);
  Handle h = NewHandleClear(Size(length + 1));
  if (!h) return nullptr;
  auto* p = reinterpret_cast<unsigned char*>(*h);
  p[0] = static_cast<unsigned char>(length);
  std::memcpy(p + 1, text.data(), length);
  return h;
}

}  // namespace

std::int64_t sliceCountStandIn(ODImageDocumentDataBridge* data) {
  ODDocumentData* d = dataOf(data);
  return d ? usedSliceSlots(d->bildPtr()) : 0;
}

std::shared_ptr<ODSlice> sliceAtIndexStandIn(ODImageDocumentDataBridge* data, std::int64_t index) {
  ODDocumentData* d = dataOf(data);
  if (!d || index < 0 || index >= usedSliceSlots(d->bildPtr())) return nullptr;
  const T_SliceRecS& slot = d->bildPtr()->SliceArr[index];
  auto slice = ODSlice::sliceWithRect(rectOfSliceFrame(slot.FrameRect, double(getDocImageHeight(d))));
  slice->setName(textOfSliceHandle(slot.NameStr));
  slice->setURL(textOfSliceHandle(slot.URLStr));
  return slice;
}

std::vector<std::shared_ptr<ODSlice>> sliceArrayStandIn(ODImageDocumentDataBridge* data) {
  std::vector<std::shared_ptr<ODSlice>> slices;
  for (std::int64_t i = 0; i < sliceCountStandIn(data); ++i) slices.push_back(sliceAtIndexStandIn(data, i));
  return slices;
}

void addSliceStandIn(ODImageDocumentDataBridge* data, const ODSlice* slice) {
  ODDocumentData* d = dataOf(data);
  if (!d) return;
  T_BildRecS* r = d->bildPtr();
  const std::int64_t n = usedSliceSlots(r);
  if (n >= kODMaxSliceCount) return;
  T_SliceRecS& slot = r->SliceArr[n];
  if (slot.NameStr) DisposeHandle(slot.NameStr);
  if (slot.URLStr) DisposeHandle(slot.URLStr);
  slot.NameStr = slice ? newSliceTextHandle(slice->name()) : nullptr;
  slot.URLStr = slice ? newSliceTextHandle(slice->URL()) : nullptr;
  slot.FrameRect = sliceFrameOfRect(slice ? slice->rect() : CGRect{}, double(getDocImageHeight(d)));
  r->SliceAnz = SInt32(n + 1);
}

void removeSliceAtIndexStandIn(ODImageDocumentDataBridge* data, std::int64_t index) {
  ODDocumentData* d = dataOf(data);
  if (!d) return;
  T_BildRecS* r = d->bildPtr();
  const std::int64_t n = usedSliceSlots(r);
  if (index < 0 || index >= n) return;
  if (r->SliceArr[index].NameStr) DisposeHandle(r->SliceArr[index].NameStr);
  if (r->SliceArr[index].URLStr) DisposeHandle(r->SliceArr[index].URLStr);
  for (std::int64_t i = index; i + 1 < n; ++i) r->SliceArr[i] = r->SliceArr[i + 1];
  r->SliceArr[n - 1].NameStr = nullptr;
  r->SliceArr[n - 1].URLStr = nullptr;
  r->SliceArr[n - 1].FrameRect = Rect{};
  r->SliceAnz = SInt32(n - 1);
}

void setSliceRectAtIndexStandIn(ODImageDocumentDataBridge* data, CGRect rect, std::int64_t index) {
  ODDocumentData* d = dataOf(data);
  if (!d || index < 0 || index >= usedSliceSlots(d->bildPtr())) return;
  d->bildPtr()->SliceArr[index].FrameRect = sliceFrameOfRect(rect, double(getDocImageHeight(d)));
}

}  // namespace od
