// The logical folders a browser fills from outside its directories and shows with a
// header above the file area: "Versions View", the stored versions of one document,
// and (derived from it) "Flat View", every file of a folder tree. Each is made once by
// the root item and is no entry of the folder tree. Every change of their file lists is
// announced to the views on the main thread, so they may be filled from a worker.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "Backend/Utils/Files/PresetFiles.h"
#include "Browser/FileSystemModel/BaseModel/ODListFolderItem.h"

namespace od {

class ODVersionsFolderItem : public ODListFolderItem {
 public:
  /// The folder under the parent; none without a parent that has a URL.
  static std::shared_ptr<ODVersionsFolderItem> make(const Ptr& parent);

  void setFiles(const std::vector<Ptr>& files) override;
  void addFiles(const std::vector<Ptr>& files) override;
  void removeFiles(const std::vector<Ptr>& files) override;
  /// Drops the files no longer on disk and every folder.
  void reloadContents() override;
  void reloadContentsAsync() override { reloadContents(); }
  /// Every file reads its information again and announces a change.
  void refresh() override;

  /// The view's icon: the resources' "Versions.icns" (the flat view's "SearchResults.icns").
  std::string iconPath() const override { return resourcesFilePath(iconFileName()); }
  /// That icon's picture, read on first use and kept; null when it cannot be read.
  CGImageRef finderIcon() const { return resourceIcon(iconFileName()); }
  /// The icon fitted to the size, named by the title; none without an icon. The
  /// requested type does not apply: the view has only its icon.
  std::shared_ptr<ODPreviewImage> previewImageAtPath(const std::string& path, const std::string& title, CGSize size,
                                                     std::uint32_t type) override;

 protected:
  ODVersionsFolderItem(const std::string& title, const Ptr& parent);
  virtual const char* iconFileName() const { return "Versions.icns"; }
  /// The folder note for the views, queued for the main thread.
  void noteChangeOnMainThread();
};

class ODFlatFolderItem : public ODVersionsFolderItem {
 public:
  static std::shared_ptr<ODFlatFolderItem> make(const Ptr& parent);

  /// A fill runs: the folder tree's cell shows progress.
  void setUpdatingInProgress(bool updating) { progressCell_.setDisplaysProgress(updating); }
  bool isUpdatingInProgress() const { return progressCell_.displaysProgress(); }
  /// The item's cell in the folder tree, its text truncated at the tail.
  ODBrowserOutlineViewProgressCell& progressCell() { return progressCell_; }
  ODBrowserOutlineViewProgressCell* treeViewDataCell() override { return &progressCell(); }

 protected:
  const char* iconFileName() const override { return "SearchResults.icns"; }

 private:
  explicit ODFlatFolderItem(const Ptr& parent);
  ODBrowserOutlineViewProgressCell progressCell_;
};

}  // namespace od
