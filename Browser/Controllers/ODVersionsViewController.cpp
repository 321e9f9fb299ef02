/*
 * Fills the versions folder from a document's stored versions and keeps the flag for its header.
 * Both setters return early when nothing changes and otherwise call the change handler last, when
 * the new state can already be read through the getters.
 */
#include "Browser/Controllers/ODVersionsViewController.h"

namespace od {

std::unique_ptr<ODVersionsViewController> ODVersionsViewController::make(
    const std::shared_ptr<ODVersionsFolderItem>& folder) {
  if (!folder) return nullptr;
  return std::unique_ptr<ODVersionsViewController>(new ODVersionsViewController(folder));
}

void ODVersionsViewController::setVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  if (changeHandler_) changeHandler_();
}

void ODVersionsViewController::setOriginalFileItem(const std::shared_ptr<ODFileItem>& item) {
  if (item == original_) return;
  original_ = item;
  std::vector<ODItem::Ptr> versions;
  if (item) {
    for (const std::shared_ptr<ODFileItem>& version : item->versions()) versions.push_back(version);
    // The document as it is now, beside its stored versions, so that each can be
    // compared with it.
    if (!versions.empty())
      if (std::shared_ptr<ODVersionFileItem> now = ODVersionFileItem::make(item->path())) versions.push_back(now);
  }
  folder_->setFolders({});
  // The list is empty for a null document or one without stored versions.
  folder_->setFiles(versions);
  if (changeHandler_) changeHandler_();
}

}  // namespace od
