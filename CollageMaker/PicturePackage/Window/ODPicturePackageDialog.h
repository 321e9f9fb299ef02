// The picture package window: the page of the current layout with the pictures in its
// zones, the page sizes and the presets of the chosen size, the list of gathered
// pictures, and Apply, which renders the page into a new image document. One window for
// the program's life, shown by File > Picture Package… and the browser's commands.
#pragma once

#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CollageMaker/PicturePackage/ODPicturePackageGeometry.h"
#include "CollageMaker/PicturePackage/ODPicturePackageRenderer.h"
#include "CollageMaker/PicturePackage/ODPicturePackageState.h"

class QComboBox;
class QListWidget;
class QPushButton;

namespace od {

/// Small pictures of files for the page and the list, read once each by the program's
/// own readers.
class ODPicturePackagePreviews {
 public:
  /// The preview of the file; a null image when it cannot be read.
  const QImage& previewOf(const std::string& path);
  void forget(const std::string& path) { previews_.erase(path); }

 private:
  std::map<std::string, QImage> previews_;
};

/// The page: the layout fitted into the view with a margin, every zone outlined, its
/// picture placed by the zone rule; files dropped on a zone go into it, elsewhere they
/// are shared out; a context menu adds and clears pictures.
class ODPicturePackageComposeView : public QWidget {
  Q_OBJECT
 public:
  ODPicturePackageComposeView(ODPicturePackageState& state, ODPicturePackagePreviews& previews, QWidget* parent);
  /// The zone under a point of the view (the first zone wins where zones overlap).
  ODPicturePackageZonePtr zoneAt(QPointF point) const;
  /// The view rectangle of a zone's part inside the page.
  QRectF zoneRect(const ODPicturePackageZone& zone) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 public:
  /// The page fitted into the view inside its margin.
  ODPackageViewTransform pageToViewTransform() const;
  QRectF pageViewBounds() const;
  /// The page size that 5 x 5 view points cover.
  CGSize minimumZoneSize() const;
  const ODPicturePackageZonePtr& currentDropZone() const { return currentDropZone_; }
  bool highlightForDropFlag() const { return highlightForDropFlag_; }
  /// Open panels for pictures: several, or one (empty when cancelled).
  std::vector<std::string> askImageURLList();
  std::string askImageURL();

 private:

  ODPicturePackageState& state_;
  ODPicturePackagePreviews& previews_;
  ODPicturePackageZonePtr currentDropZone_;
  bool highlightForDropFlag_ = false;
};

class ODPicturePackageDialog : public QWidget {
  Q_OBJECT
 public:
  static ODPicturePackageDialog& picturePackageDialog();
  /// Installs the program's ways into the window (the entry the browser and the image
  /// windows use).
  static void installPicturePackageDialog();

  /// Shows the window with the list emptied and refilled with the files.
  void showWithPaths(const std::vector<std::string>& paths);
  ODPicturePackageState& state() { return state_; }
  /// Renders the current layout into a new image document (Apply).
  void apply();

 private:
  ODPicturePackageDialog();
  /// Reads the user's presets and the built-in layouts into the state.
  void loadLayoutList();
  void reloadControls();
  void updatePresetSelectionPopupMenu();
  void reloadList();
  /// The image list has selected pictures.
  bool canRemoveImage() const;
  void removeSelectedFromList();

  ODPicturePackageState state_;
  ODPicturePackagePreviews previews_;
  ODPicturePackageComposeView* page_ = nullptr;
  QComboBox* pageSizes_ = nullptr;
  QComboBox* presets_ = nullptr;
  QListWidget* list_ = nullptr;
  QPushButton* remove_ = nullptr;
  QPushButton* apply_ = nullptr;
  bool reloading_ = false;
  bool running_ = false;
};

}  // namespace od
