// The collage window: the image list, the canvas and the tabs that edit the collage;
// File > New Collage, Open…, Close, Save and Save As…; Edit > Undo, Redo, Copy, Paste
// and Delete; the tool bar's "Image Settings…" (page size in pixels, millimetres,
// centimetres or inches and the resolution) and "Make Collage". Closing an edited
// collage asks first.
#pragma once

#include <QDialog>
#include <QMainWindow>
#include <memory>

#include "CollageMaker/Document/ODCollage.h"
#include "CollageMaker/Composition/ODCollageTemplates.h"
#include "CollageMaker/Document/ODCollageImageSettings.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QSpinBox;
class QTabWidget;

namespace od {

class ODCollageCanvasView;
class ODCollageTemplateView;
class ODPicturePackageImageListView;

/// The image settings dialog: width and height in a unit, the resolution and the paper
/// presets, over the dialog's rules (which it keeps between showings).
class ODCollageImageSettingsDialog : public QDialog {
 public:
  explicit ODCollageImageSettingsDialog(QWidget* parent = nullptr);
  ODCollageImageSettings& settings() { return settings_; }
  /// Shows the settings' values in the fields.
  void showSettings();
  QComboBox* unitPopup() const { return unit_; }
  QComboBox* presetPopup() const { return preset_; }
  QDoubleSpinBox* widthField() const { return width_; }
  QDoubleSpinBox* heightField() const { return height_; }
  QSpinBox* resolutionField() const { return resolution_; }
  /// The presets' titles, kind 1 first.
  static const std::vector<const char*>& presetTitles();

 private:
  void fieldEdited(QDoubleSpinBox* field, bool width);
  ODCollageImageSettings settings_;
  QComboBox* unit_;
  QComboBox* preset_;
  QDoubleSpinBox* width_;
  QDoubleSpinBox* height_;
  QSpinBox* resolution_;
  bool showing_ = false;
};

/// Gives the collage a new page size and resolution (the elements follow the page) as
/// one undoable step.
void applyCollageImageSettings(ODCollage& collage, CGSize pageSize, std::int64_t resolution);

/// The collage window: on the left the image list (pictures gathered for the collage,
/// its "+" and "−" buttons), in the centre the canvas, on the right the tabs "Canvas"
/// (background kind and picture, page size), "Layout" (layout kind, slide count, the six
/// templates, shuffles) and "Effect" (border, shadow, frame masks). The tool bar holds "Image
/// Settings…" and "Make Collage", which renders the page into a new image window.
class ODCollageWindow : public QMainWindow {
 public:
  explicit ODCollageWindow(ODCollage& collage);
  ~ODCollageWindow() override;
  ODCollageCanvasView* canvas() const { return canvas_; }
  ODCollageImageSettingsDialog* imageSettingsDialog() const { return settings_; }
  ODPicturePackageImageListView* listView() const { return list_; }
  void closeForGood();
  void showImageSettings();

  // The tabs: 0 "Canvas", 1 "Layout", 2 "Effect".
  std::int64_t selectedControlTab() const;
  void setSelectedControlTab(std::int64_t tab);
  /// "Canvas", "Layout", "Effect" for the three tabs, empty for any other number.
  static std::string controlTabIdentifier(std::int64_t tab);
  std::string selectedControlTabIdentifier() const { return controlTabIdentifier(selectedControlTab()); }

  // The page presets of the "Canvas" tab: 1 user defined, 2 to 7 the papers of the image
  // settings. Choosing one is one undoable step; the user-defined kind brings back the
  // last page size and resolution given with it, not the paper's.
  std::int32_t presetKind() const;
  void setPresetKind(std::int32_t kind);
  /// "%ld x %ld pixels, %ld ppi" of the last user-defined page size and resolution.
  std::string pageSizeUserDefinedString() const { return ODCollage::sizeString(pageSizeUserDefined_, resolutionUserDefined_); }

  // The image list.
  /// Open panel for several pictures; their paths join the list (new ones only).
  void addImageToList();
  void removeImageFromList();
  bool canRemoveImage() const;
  void updateRemoveImage();
  /// The collage's image background takes the first selected picture of the list.
  void setupBackgroundImage();

  /// Pictures dropped on the page: they join the list, and the collage gets as many new
  /// slides holding them, in drop order, as one "Add Images" step.
  void addToCollageImagesInArray(const std::vector<std::string>& paths);

  // Edit > Copy, Paste (freestyle only, 10 points right and down of the copied slide)
  // and Delete of the selected slide.
  void copySelection();
  void paste();
  void deleteSelection();
  bool canCopy() const;
  bool canPaste() const;

  /// A template of the layout tab chosen: the active layout takes its data ("Change
  /// Layout").
  void changeLayoutData(const ODCollageLayoutDataPtr& data);
  /// The page rendered at full size into a new image document named after the collage.
  void makeCollageAction();
  bool isRendering() const { return rendering_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* buildCanvasTab();
  QWidget* buildLayoutTab();
  QWidget* buildEffectTab();
  /// The tabs' controls from the collage.
  void updateControls();
  void refreshTemplates();
  void changePresetKind(std::int32_t kind, std::int32_t oldKind, CGSize userSize, std::int64_t userResolution);
  void observe(ODKeyValueObservable* object, const char* key, std::function<void()> changed);

  ODCollage& collage_;
  ODCollageCanvasView* canvas_;
  ODCollageImageSettingsDialog* settings_;
  ODPicturePackageImageListView* list_ = nullptr;
  QAbstractButton* removeImage_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  std::vector<QAbstractButton*> backgroundButtons_;
  std::vector<QAbstractButton*> layoutButtons_;
  QLabel* pageSize_ = nullptr;
  QComboBox* preset_ = nullptr;
  QLabel* userDefinedSize_ = nullptr;
  CGSize pageSizeUserDefined_{};
  std::int64_t resolutionUserDefined_ = 72;
  QSpinBox* count_ = nullptr;
  QSpinBox* rows_ = nullptr;
  QSpinBox* columns_ = nullptr;
  QCheckBox* border_ = nullptr;
  QCheckBox* shadow_ = nullptr;
  std::vector<ODCollageTemplateView*> templateViews_;
  std::vector<ODCollageLayoutDataPtr> templates_;
  std::int64_t templatesType_ = -1;
  std::size_t templatesCount_ = 0;
  CGSize templatesPage_{};
  ODCollagePredefinedLayouts predefined_;
  ODCollageBackgroundLoadPtr predefinedLoad_;
  QListWidget* masks_ = nullptr;
  ODCollageBackgroundLoadPtr masksLoad_;
  QAction* makeCollage_ = nullptr;
  std::vector<std::pair<ODKeyValueObservable*, ODKeyValueObservable::Token>> observations_;
  bool updating_ = false;
  bool changingPreset_ = false;
  bool rendering_ = false;
  bool closing_ = false;
};

class ODCollageWindowController : public ODDocumentWindowController {
 public:
  explicit ODCollageWindowController(ODCollage& collage);
  ~ODCollageWindowController() override;
  ODCollageWindow* window() const { return window_.get(); }
  void showWindow() override;
  void close() override;
  void synchronizeWindowTitleWithDocumentName() override;
  void updateDocumentData() override;
  void* hostWindow() override { return window_.get(); }

 private:
  std::unique_ptr<ODCollageWindow> window_;
};

/// File > New Collage: a new collage in its window, through the document controller's one
/// road of new documents (none without that controller).
std::shared_ptr<ODCollage> newCollageDocument();
/// The collage windows, their save panel and the collage types' opening (once).
void installCollageWindows();

}  // namespace od
