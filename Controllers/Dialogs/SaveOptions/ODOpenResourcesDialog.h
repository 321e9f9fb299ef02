// The resources of a resource file: its pictures and icons listed by type and ID, the
// first selected one previewed at most at its own size, and the chosen ones opened as
// new images. One shared, non-modal window; the document controller opens it when a
// file's picture lives only in its resource fork and hands it the way to open one.
#pragma once

#include <QPointer>
#include <functional>
#include <vector>

#include "Backend/Formats/Codec/ResourceFiles.h"
#include "Controllers/Windows/ODWindowController.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/Quartz/CoreGraphics.h"

class QListWidget;

namespace od {

class ODImagePreviewView;
class ODImageDocumentDataBridge;

class ODOpenResourcesDialog : public ODWindowController {
  Q_OBJECT

 public:
  /// Opens the resource of the file as a new document; false when it could not.
  using ResourceOpener = std::function<bool(const ResourceListEntry& item, const FSRef& file)>;

  ODOpenResourcesDialog();
  ~ODOpenResourcesDialog() override;
  /// Made on first use and kept.
  static ODOpenResourcesDialog& sharedOpenResourcesDialog();

  const std::vector<ResourceListEntry>& resources() const { return resources_; }
  /// Lists the items (nothing selected, no preview).
  void setResources(std::vector<ResourceListEntry> resources);
  const FSRef& resourcesRef() const { return resourcesRef_; }
  /// Stores the file and titles the window "Resources from <name>".
  void setResourcesRef(const FSRef& file);
  void setResourceOpener(ResourceOpener opener) { opener_ = std::move(opener); }

  /// The rows selected in the list, ascending.
  std::vector<int> selectedRows() const;
  void selectRows(const std::vector<int>& rows);

  /// Opens every selected item; the ones that opened leave the list.
  void takeResource();
  /// Loads the first selected item and shows its ready-to-draw image (none without one).
  void tableViewSelectionDidChange();
  /// Replaces the preview image by a new ready-to-draw image of the document data and
  /// answers it (owned by the dialog; null for no data).
  CGImageRef cachedImageForDocData(ODImageDocumentDataBridge* data);
  CGImageRef previewImage() const { return previewImage_.get(); }

  /// The list text of an item: its type and ID ("PICT 128").
  static QString titleOfResource(const ResourceListEntry& item);

 protected:
  bool buildWindow(QDialog* window) override;
  void initializeWindow() override;

 private:
  void fillList();

  std::vector<ResourceListEntry> resources_;
  FSRef resourcesRef_{};
  CGPtr<CGImage> previewImage_;
  ResourceOpener opener_;
  QPointer<QListWidget> list_;
  QPointer<ODImagePreviewView> imageView_;
};

}  // namespace od
