// Slice files, the slices as an HTML image map, and the image as a custom icon.
#include <filesystem>

#include "Backend/Shared/Editing/SliceFiles.h"
#include "Backend/Shared/Entries/FolderIcons.h"
#include "Backend/Shared/Entries/SliceEntries.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Document/DocumentProperties.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/DataBridge/ODSlice.h"
#include "Platform/AppKit/Workspace.h"
#include "Platform/CarbonCore/Files.h"

namespace od {

// The count is bounded to the slice table, whatever the record stores: 5000 gives 400 and -3 gives
// 0. Loops up to it therefore stay inside the table.
std::int64_t ODImageDocumentDataBridge::sliceCount() { return getDocSliceCount(_docData.get()); }

// Builds a new slice on each call, with nothing tying it to the record; an edit has to come back
// through the setters below. In an image 100 high, a frame with top 40 and bottom 80 becomes y =
// 100 - 80 = 20 with height 40.
std::shared_ptr<ODSlice> ODImageDocumentDataBridge::sliceAtIndex(std::int64_t index) {
  ODDocumentData* d = _docData.get();
  if (!d || index < 0 || index >= getDocSliceCount(d)) return nullptr;
  auto slice = ODSlice::sliceWithRect(rectOfSliceFrame(getDocSliceRect(d, index), double(getDocImageHeight(d))));
  slice->setName(getDocSliceName(d, index));
  slice->setURL(getDocSliceURL(d, index));
  return slice;
}

std::vector<std::shared_ptr<ODSlice>> ODImageDocumentDataBridge::sliceArray() {
  std::vector<std::shared_ptr<ODSlice>> slices;
  for (std::int64_t i = 0; i < sliceCount(); ++i) slices.push_back(sliceAtIndex(i));
  return slices;
}

// Appends a copy of the slice's values; a null slice adds an unnamed, empty one. With a full table
// it returns without a sign to the caller.
void ODImageDocumentDataBridge::addSlice(const ODSlice* slice) {
  ODDocumentData* d = _docData.get();
  if (!d) return;
  const std::int64_t n = getDocSliceCount(d);
  if (n >= kODMaxSliceCount) return;
  // The count grows first because the setters ignore an index outside the count; slot n would
  // otherwise stay blank.
  setDocSliceCount(d, n + 1);
  setDocSliceName(d, n, slice ? slice->name() : std::string());
  setDocSliceURL(d, n, slice ? slice->URL() : std::string());
  setDocSliceRect(d, n, sliceFrameOfRect(slice ? slice->rect() : CGRect{}, double(getDocImageHeight(d))));
}

// Later slices move down by one, so indices held by a caller shift: the slice at 1 is at 0 after
// removing 0.
void ODImageDocumentDataBridge::removeSliceAtIndex(std::int64_t index) { removeDocSliceAt(_docData.get(), index); }

void ODImageDocumentDataBridge::setSliceName(const std::string& name, std::int64_t index) {
  setDocSliceName(_docData.get(), index, name);
}

void ODImageDocumentDataBridge::setSliceURL(const std::string& url, std::int64_t index) {
  setDocSliceURL(_docData.get(), index, url);
}

void ODImageDocumentDataBridge::setSliceRect(CGRect rect, std::int64_t index) {
  ODDocumentData* d = _docData.get();
  if (d) setDocSliceRect(d, index, sliceFrameOfRect(rect, double(getDocImageHeight(d))));
}

bool ODImageDocumentDataBridge::saveSlicesAtURL(const std::string& path) {
  return saveSlicesToFile(sharedContext(), path, _docData.get());
}

// Returns the slices without adding them to the document. An empty or unresolvable path gives the
// same empty list as a file without entries.
std::vector<std::shared_ptr<ODSlice>> ODImageDocumentDataBridge::loadSlicesFromURL(const std::string& path) {
  std::vector<std::shared_ptr<ODSlice>> slices;
  FSRef file{};
  if (path.empty() || FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &file, nullptr) != noErr)
    return slices;
  // The flip to bottom-up rectangles uses the height of the current document, the same one handed
  // to the loader.
  const SInt32 width = SInt32(getDocImageWidth(_docData.get())), height = SInt32(getDocImageHeight(_docData.get()));
  for (const SliceFileEntry& entry : loadSlicesFromFile(sharedContext(), &file, width, height)) {
    auto slice = ODSlice::sliceWithRect(rectOfSliceFrame(entry.frame, double(height)));
    slice->setURL(entry.url);
    slice->setName(entry.name);
    slices.push_back(std::move(slice));
  }
  return slices;
}

void ODImageDocumentDataBridge::copySlicesAsMAP() {
  copySlicesAsImageMap(_docData.get());
}

// Returns false as soon as a stage yields nothing: document or path, canvas, image, or the final
// write. The CGPtr holders release canvas and image on each of these ways out.
bool setImageAsCustomIcon(ODDocumentData* document, const std::string& path, CGImageRef folderPicture) {
  if (!document || path.empty()) return false;
  CGPtr<CGContext> canvas(makeDocCustomIconCanvas(document, folderPicture));
  if (!canvas) return false;
  CGPtr<CGImage> icon(CGBitmapContextCreateImage(canvas.get()));
  // Option 2: no old-style icon elements (they mean nothing on this desktop).
  return icon && setWorkspaceIconForFile(icon.get(), path, 2);
}

bool ODImageDocumentDataBridge::setImageAsFolderIcon(const std::string& path, CGImageRef folderPicture) {
  return setImageAsCustomIcon(_docData.get(), path, folderPicture);
}

}  // namespace od
