// Copy and Paste of the browser container, for when the keyboard focus is outside the
// item views (the folder tree, the links table): Copy puts the folder being shown on the
// pasteboard, Paste copies files into it through an undoable action (moves them when a
// file manager cut them, downloads them when they are a camera's pictures).
#include <filesystem>
#include <string_view>

#include "Backend/Utils/Pasteboard/ODPasteboardExtensions.h"
#include "Browser/Controllers/ODBrowserContainer.h"
#include "Browser/FileOperations/ODBrowserAction.h"
#include "Browser/FileOperations/ODBrowserFileOperationAction.h"
#include "Browser/FileSystemModel/ODFileOperationQueue.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Shared/PhotoServices/ODPhotoServiceItems.h"

namespace od {

namespace {

ODPasteboardData clipboardBytes(std::string_view text) { return ODPasteboardData(text.begin(), text.end()); }

/// The lines of a list on the pasteboard ("\n" or "\r\n" ended), empty lines and the
/// comment lines of a URI list left out.
std::vector<std::string> clipboardLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() != '#') lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

}  // namespace

bool ODBrowserContainer::copyShownFolder(ODPasteboard& pasteboard) const {
  const ODItem::Ptr item = currentItem();
  if (!item || !canCopy() || item->url().empty()) return false;
  ODPasteboardItems items;
  if (item->isICA())
    items.emplace_back(kODItemsPboardType, clipboardBytes(item->url() + "\n"));
  else
    items.emplace_back(kODFileNamesPboardType, clipboardBytes(ArchivedURL::fileURLStringFromPath(item->url()) + "\r\n"));
  pasteboard.writeItems(items);
  return true;
}

std::optional<std::string> ODBrowserContainer::pasteDestination() const {
  const ODItem::Ptr item = currentItem();
  if (!item || item->isLogical() || !item->canBeWritten()) return std::nullopt;
  const std::string destination = item->resolvedPath();
  if (destination.empty()) return std::nullopt;
  return destination;
}

ODBrowserFolderPaste ODBrowserContainer::planFolderPaste(const ODPasteboard& pasteboard) const {
  ODBrowserFolderPaste plan;
  const std::optional<std::string> destination = pasteDestination();
  if (!destination) return plan;
  plan.destination = *destination;
  // A list of item paths never falls back to file names, even when none is known here.
  if (const std::optional<std::string> list = pasteboard.stringForType(kODItemsPboardType)) {
    const std::vector<std::string> paths = clipboardLines(*list);
    if (!paths.empty()) {
      plan.itemList = true;
      for (const std::string& path : paths) {
        const ODItem::Ptr item = dataSource_ ? dataSource_->browserViewObjectForKey(path) : nullptr;
        if (!item) continue;
        if (item->isService())
          plan.serviceItems.push_back(item);
        else if (item->isICA())
          plan.cameraItems.push_back(item);
      }
      return plan;
    }
  }
  const auto addFiles = [&plan](const std::vector<std::string>& lines, std::size_t first) {
    for (std::size_t i = first; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      std::string path = line.rfind("file://", 0) == 0 ? ArchivedURL::pathFromFileURLString(line) : line;
      if (!path.empty() && path.front() == '/') plan.files.push_back(std::move(path));
    }
  };
  // A file manager's copy or cut says which it was on its first line.
  if (const std::optional<std::string> copied = pasteboard.stringForType(kODCopiedFilesPboardType)) {
    const std::vector<std::string> lines = clipboardLines(*copied);
    if (!lines.empty() && (lines.front() == "copy" || lines.front() == "cut")) {
      plan.move = lines.front() == "cut";
      addFiles(lines, 1);
      return plan;
    }
  }
  if (const std::optional<std::string> list = pasteboard.stringForType(kODFileNamesPboardType)) addFiles(clipboardLines(*list), 0);
  return plan;
}

std::string importDestinationFolder(const std::string& shownFolder, const std::string& chosen) {
  const auto normal = [](const std::string& path) {
    std::string folder = std::filesystem::path(path).lexically_normal().string();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
  };
  const std::string shown = normal(shownFolder), typed = normal(chosen);
  if (typed.empty() || typed == ".") return shown;
  if (shown.empty()) return typed;
  // A name alone, or a folder of the shown one, is a selection in the panel.
  const std::filesystem::path path(typed);
  if (path.is_relative() || typed == shown || path.parent_path() == std::filesystem::path(shown)) return shown;
  return typed;
}

ODBrowserImportItems ODBrowserContainer::importItems(bool all) const {
  ODBrowserImportItems taken;
  std::vector<ODItem::Ptr> items;
  if (all) {
    if (const ODItemDataSource::Items sorted = dataSource_ ? dataSource_->sortedItems() : nullptr) items = *sorted;
  } else if (const std::shared_ptr<ODBrowserItemView> view = currentView()) {
    items = view->selectedItems();
  }
  for (const ODItem::Ptr& item : items) {
    if (item && item->isICA()) taken.camera.push_back(item);
    else if (item && item->isService()) taken.service.push_back(item);
  }
  // Every item of a folder: the camera's when there are any, else the service's.
  if (all && !taken.camera.empty()) taken.service.clear();
  return taken;
}

bool ODBrowserContainer::importItemsIntoFolder(const ODBrowserImportItems& items, const std::string& folder) {
  if (items.empty() || folder.empty()) return false;
  bool started = false;
  if (!items.camera.empty()) {
    std::vector<std::string> urls;
    for (const ODItem::Ptr& item : items.camera) urls.push_back(item->url());
    const auto transfer = ODBrowserFileOperationAction::actionWithType(10, urls, folder, false);
    started = transfer && ODBrowserActionsController::sharedController()->performAction(transfer);
  }
  // Then the service's pictures, downloaded by the service's own transfer.
  if (const ODFileOperation::Ptr download = operationTransferServiceItems(items.service, folder)) {
    ODFileOperationQueue::defaultQueue().addFileOperation(download);
    started = true;
  }
  return started;
}

bool ODBrowserContainer::pasteIntoShownFolder(const ODPasteboard& pasteboard) {
  const ODBrowserFolderPaste plan = planFolderPaste(pasteboard);
  if (plan.destination.empty()) return false;
  // Camera pictures are downloaded into the folder by the camera's transfer, undoable
  // as every copy; photo-service items have no transfer here.
  if (plan.itemList) {
    ODBrowserImportItems camera;
    camera.camera = plan.cameraItems;
    return importItemsIntoFolder(camera, plan.destination);
  }
  if (plan.files.empty()) return false;
  const auto action = plan.move ? ODBrowserFileOperationAction::actionMoveFiles(plan.files, plan.destination, false)
                                : ODBrowserFileOperationAction::actionCopyFiles(plan.files, plan.destination, false);
  return action && ODBrowserActionsController::sharedController()->performAction(action);
}

}  // namespace od
