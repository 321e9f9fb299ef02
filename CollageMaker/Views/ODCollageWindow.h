// The collage window in its least form: the canvas, File > New Collage, Open…, Close,
// Save and Save As…, Edit > Undo, Redo and Delete, and the tool bar's "Image Settings…"
// (page size in pixels, millimetres, centimetres or inches and the resolution). Closing
// an edited collage asks first.
#pragma once

#include <QDialog>
#include <QMainWindow>
#include <memory>

#include "CollageMaker/Document/ODCollage.h"

class QComboBox;
class QDoubleSpinBox;
class QSpinBox;

namespace od {

class ODCollageCanvasView;

/// The page's size in pixels for a size in a unit (1 pixel, 2 mm, 3 cm, 4 inch) at a
/// resolution, each side at least 100 pixels.
CGSize collagePageSizeInPixels(double width, double height, int unit, std::int64_t resolution);
/// A size in pixels in the unit at the resolution.
double collageLengthInUnit(double pixels, int unit, std::int64_t resolution);

/// The image settings dialog: width, height, unit and resolution, with paper presets.
class ODCollageImageSettingsDialog : public QDialog {
 public:
  ODCollageImageSettingsDialog(CGSize pageSize, std::int64_t resolution, QWidget* parent = nullptr);
  CGSize pageSize() const;
  std::int64_t resolution() const;
  QComboBox* unitPopup() const { return unit_; }
  QComboBox* presetPopup() const { return preset_; }
  QDoubleSpinBox* widthField() const { return width_; }
  QDoubleSpinBox* heightField() const { return height_; }
  QSpinBox* resolutionField() const { return resolution_; }

 private:
  void unitChanged();
  void presetChosen(int index);
  QComboBox* unit_;
  QComboBox* preset_;
  QDoubleSpinBox* width_;
  QDoubleSpinBox* height_;
  QSpinBox* resolution_;
  int shownUnit_ = 1;
};

/// Gives the collage a new page size and resolution (the elements follow the page) as
/// one undoable step.
void applyCollageImageSettings(ODCollage& collage, CGSize pageSize, std::int64_t resolution);

class ODCollageWindow : public QMainWindow {
 public:
  explicit ODCollageWindow(ODCollage& collage);
  ODCollageCanvasView* canvas() const { return canvas_; }
  void closeForGood();
  void showImageSettings();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  ODCollage& collage_;
  ODCollageCanvasView* canvas_;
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
