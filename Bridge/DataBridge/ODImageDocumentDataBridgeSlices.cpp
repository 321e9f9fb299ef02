// Slice files, the slices as an HTML image map, and the image as a custom icon.
#include <filesystem>

#include "Backend/Shared/Editing/SliceFiles.h"
#include "Backend/Shared/Entries/FolderIcons.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Document/DocumentProperties.h"
#include "Backend/Utils/Pasteboard/ODPasteboard.h"
#include "Backend/Utils/Pasteboard/ODPasteboardExtensions.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/DataBridge/ODSlice.h"
#include "Platform/AppKit/Workspace.h"
#include "Platform/CarbonCore/Files.h"

namespace od {

bool ODImageDocumentDataBridge::saveSlicesAtURL(const std::string& path) {
  return writeSliceFile(sharedContext(), path, _docData.get());
}

std::vector<std::shared_ptr<ODSlice>> ODImageDocumentDataBridge::loadSlicesFromURL(const std::string& path) {
  std::vector<std::shared_ptr<ODSlice>> slices;
  FSRef file{};
  if (path.empty() || FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &file, nullptr) != noErr)
    return slices;
  const SInt32 width = SInt32(getDocImageWidth(_docData.get())), height = SInt32(getDocImageHeight(_docData.get()));
  for (const SliceFileEntry& entry : readSliceFile(sharedContext(), &file, width, height)) {
    auto slice = ODSlice::sliceWithRect(rectOfSliceFrame(entry.frame, double(height)));
    slice->setURL(entry.url);
    slice->setName(entry.name);
    slices.push_back(std::move(slice));
  }
  return slices;
}

void ODImageDocumentDataBridge::copySlicesAsMAP() {
  const std::string map = sliceImageMap(_docData.get());
  generalPasteboard()->writeItems({{kODPasteboardTypeString, ODPasteboardData(map.begin(), map.end())}});
}

bool ODImageDocumentDataBridge::setImageAsFolderIcon(const std::string& path, CGImageRef folderPicture) {
  if (path.empty()) return false;
  CGPtr<CGContext> canvas(makeDocCustomIconCanvas(_docData.get(), folderPicture));
  if (!canvas) return false;
  CGPtr<CGImage> icon(CGBitmapContextCreateImage(canvas.get()));
  // Option 2: no old-style icon elements (they mean nothing on this desktop).
  return icon && setWorkspaceIconForFile(icon.get(), path, 2);
}

}  // namespace od
