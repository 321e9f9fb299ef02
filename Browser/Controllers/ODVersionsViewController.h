// The versions view: the stored versions of one document shown as the contents of
// "Versions View", with a header above the file area that names the document, tells
// how many versions it has and can be closed.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Browser/FileSystemModel/BaseModel/ODFileItem.h"
#include "Browser/FileSystemModel/BaseModel/ODVersionsFolderItem.h"

namespace od {

class ODVersionsViewController {
 public:
  /// The controller filling the folder; none without a folder.
  static std::unique_ptr<ODVersionsViewController> make(const std::shared_ptr<ODVersionsFolderItem>& folder);

  static constexpr const char* kNibName = "ODVersionsHeaderView";

  const std::shared_ptr<ODVersionsFolderItem>& versionsFolderItem() const { return folder_; }
  bool isVisible() const { return visible_; }
  void setVisible(bool visible);
  const std::shared_ptr<ODFileItem>& originalFileItem() const { return original_; }
  /// Another document: its versions become the folder's files (the same one again
  /// leaves the list as it is).
  void setOriginalFileItem(const std::shared_ptr<ODFileItem>& item);
  /// The shown document's path, for the header.
  std::string fileInformation() const { return original_ ? original_->path() : std::string(); }
  long versionsCount() const { return folder_->numberOfFilesOnlyVisible(false); }
  /// The header's close control.
  void hideVersionsHeaderView() { setVisible(false); }

  /// Called when the visibility or the document changed (the browser shows, hides or
  /// updates the header).
  void setChangeHandler(std::function<void()> handler) { changeHandler_ = std::move(handler); }

 private:
  explicit ODVersionsViewController(std::shared_ptr<ODVersionsFolderItem> folder) : folder_(std::move(folder)) {}

  std::shared_ptr<ODVersionsFolderItem> folder_;
  std::shared_ptr<ODFileItem> original_;
  bool visible_ = false;
  std::function<void()> changeHandler_;
};

}  // namespace od
