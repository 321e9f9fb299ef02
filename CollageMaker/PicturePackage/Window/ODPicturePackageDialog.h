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

#include "CollageMaker/PicturePackage/ODPicturePackageEditor.h"
#include "CollageMaker/PicturePackage/ODPicturePackageGeometry.h"
#include "CollageMaker/PicturePackage/ODPicturePackageRenderer.h"
#include "CollageMaker/PicturePackage/ODPicturePackageState.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QListWidget;
class QMenu;
class QPushButton;

namespace od {

class ODPicturePackageAdvancedSettingsDialog;
class ODPicturePackageSavePresetDialog;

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
/// are shared out; a context menu adds and clears pictures. While the layout editor
/// runs, the page shows the edited copy instead: a click selects a zone, a drag moves
/// it and a drag of a corner knob resizes it, kept inside the page.
class ODPicturePackageComposeView : public QWidget {
  Q_OBJECT
 public:
  ODPicturePackageComposeView(ODPicturePackageState& state, ODPicturePackagePreviews& previews, QWidget* parent);
  /// The editor whose copy the page shows while it edits; none for the plain page.
  void setEditor(ODPicturePackageEditor* editor) { editor_ = editor; }
  /// The layout shown: the edited copy while editing, else the current layout.
  ODPicturePackageLayoutPtr shownLayout() const;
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
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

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
  /// The menu a right click at the view point opens: a zone's, or the page's outside the
  /// zones; none while there is no layout or the layout is being edited.
  std::unique_ptr<QMenu> contextMenuAt(QPointF point);

 private:
  bool isEditing() const { return editor_ && editor_->isEditing(); }
  /// The resize sides of the selected zone's corner knob under the point; 0 for none.
  std::uint32_t knobSidesAt(QPointF point) const;

  ODPicturePackageState& state_;
  ODPicturePackageEditor* editor_ = nullptr;
  // A drag in the editor: the sides it resizes (none for a move), where it began and
  // the zone's bounds then.
  bool dragging_ = false;
  std::uint32_t dragSides_ = 0;
  QPointF dragStart_;
  CGRect dragOriginal_{};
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

  /// Shows the window with the list emptied and refilled with the files that read as
  /// whole pictures, each once, once a worker has read them; the others are named in
  /// one notice.
  void showWithPaths(const std::vector<std::string>& paths);
  /// Whether a list given to showWithPaths is still being read.
  bool fillingList() const { return pendingShows_ > 0; }
  ODPicturePackageState& state() { return state_; }
  /// Renders the current layout into a new image document (Apply).
  void apply();
  /// The rendered page's resolution (pixels per inch) and colour mode.
  double resolution() const { return resolution_; }
  std::int64_t colorMode() const { return colorMode_; }
  ODPicturePackageEditor& editor() { return editor_; }
  /// The image list's side, and the editor's in its place while the editor runs.
  QWidget* imageListPane() const { return imageListPane_; }
  QWidget* editorModePane() const { return editorModePane_; }
  QComboBox* pageSizeSelectorPopup() const { return pageSizeSelector_; }

  // The advanced settings sheet.
  void modifyAdvancedSettings();
  void manageAdvancedSettingsSheet(ODPicturePackageAdvancedSettingsDialog* sheet, long code);
  // The layout editor.
  void beginLayoutEditorMode();
  void exitLayoutEditorModeAndSaveChanges();
  void cancelLayoutEditorMode();
  void addZoneAction() { editor_.addZone(); }
  void deleteZoneAction() { editor_.deleteZone(); }
  void savePresetAction();
  void savePresetSheet(ODPicturePackageSavePresetDialog* sheet, long code);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  ODPicturePackageDialog();
  ~ODPicturePackageDialog() override;
  /// Reads the user's presets and the built-in layouts into the state.
  void loadLayoutList();
  void reloadControls();
  void updatePresetSelectionPopupMenu();
  void reloadList();
  QWidget* buildEditorModePane();
  /// Shows a sheet held by the window; its end goes to didEnd.
  template <typename Sheet>
  void beginSheet(std::unique_ptr<Sheet>& holder, void (ODPicturePackageDialog::*didEnd)(Sheet*, long));
  void exitLayoutEditorMode();
  /// The editor's fields, page-size selector and title from the edited copy.
  void updateEditorControls();
  /// Selects the edited page's size, or "Custom", in the editor's page-size menu.
  void updatePageSizeSelectorPopup();
  /// Writes the edit as a new preset; a failure is shown and answered false.
  bool saveEditorLayout();
  /// The editor holds an edit that is not the current layout's.
  bool editedLayoutDiffers() const;
  static std::string layoutName(const ODPicturePackageLayout& layout);
  /// The number fields' format: lengths from 0, two fraction digits.
  static void zoneCoordinateFormatter(QDoubleSpinBox* box);
  /// The image list has selected pictures.
  bool canRemoveImage() const;
  void updateRemoveImage();
  void removeSelectedFromList();

  ODPicturePackageState state_;
  ODPicturePackagePreviews previews_;
  ODPicturePackageComposeView* page_ = nullptr;
  QComboBox* pageSizes_ = nullptr;
  QComboBox* presets_ = nullptr;
  QListWidget* list_ = nullptr;
  QPushButton* remove_ = nullptr;
  QPushButton* apply_ = nullptr;
  QPushButton* advanced_ = nullptr;
  QPushButton* editLayout_ = nullptr;
  QWidget* imageListPane_ = nullptr;
  QWidget* editorModePane_ = nullptr;
  QComboBox* pageSizeSelector_ = nullptr;
  QComboBox* unitPopup_ = nullptr;
  QDoubleSpinBox* pageWidth_ = nullptr;
  QDoubleSpinBox* pageHeight_ = nullptr;
  QDoubleSpinBox* zoneX_ = nullptr;
  QDoubleSpinBox* zoneY_ = nullptr;
  QDoubleSpinBox* zoneWidth_ = nullptr;
  QDoubleSpinBox* zoneHeight_ = nullptr;
  QCheckBox* keepAspectRatio_ = nullptr;
  QPushButton* deleteZone_ = nullptr;
  ODPicturePackageEditor editor_;
  double resolution_ = 300;
  std::int64_t colorMode_ = 6;
  // Held only while their sheet is up.
  std::unique_ptr<ODPicturePackageAdvancedSettingsDialog> advancedSettingsDialog_;
  std::unique_ptr<ODPicturePackageSavePresetDialog> savePresetDialog_;
  bool reloading_ = false;
  bool running_ = false;
  std::uint64_t showSerial_ = 0;
  int pendingShows_ = 0;
};

}  // namespace od
