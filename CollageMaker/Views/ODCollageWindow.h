// The collage window in its least form: the canvas, File > New Collage, Open…, Close,
// Save and Save As…, Edit > Undo, Redo and Delete, and the tool bar's "Image Settings…"
// (page size in pixels, millimetres, centimetres or inches and the resolution). Closing
// an edited collage asks first.
#pragma once

#include <QDialog>
#include <QMainWindow>
#include <memory>

#include "CollageMaker/Document/ODCollage.h"
#include "CollageMaker/Document/ODCollageImageSettings.h"

class QComboBox;
class QDoubleSpinBox;
class QSpinBox;

namespace od {

class ODCollageCanvasView;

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

class ODCollageWindow : public QMainWindow {
 public:
  explicit ODCollageWindow(ODCollage& collage);
  ODCollageCanvasView* canvas() const { return canvas_; }
  ODCollageImageSettingsDialog* imageSettingsDialog() const { return settings_; }
  void closeForGood();
  void showImageSettings();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  ODCollage& collage_;
  ODCollageCanvasView* canvas_;
  ODCollageImageSettingsDialog* settings_;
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

/// File > New Collage: a new collage in its window.
std::shared_ptr<ODCollage> newCollageDocument();
/// The collage windows, their save panel and the collage types' opening (once).
void installCollageWindows();

}  // namespace od
