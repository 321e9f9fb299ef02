// The dialogs over the curve store: the tone curves (previewed by the image window over
// the whole picture), the centre brightness curve with a small preview of its own, and
// brightness with curve (a source curve, its plot as the strength scales it, and the
// strength). Each saves and loads its curves as "curve" files, resets them, and puts
// back on Cancel the curves it found.
#pragma once

#include <QPointer>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Effects/Dialogs/Widgets/ODCenterBrightnessCurveView.h"
#include "Effects/Dialogs/Widgets/ODCurvesView.h"
#include "Effects/Dialogs/Widgets/ODSourceCurveView.h"
#include "Effects/Dialogs/Widgets/ODValueDialogs.h"


namespace od {

class ODImagePreviewView;

/// Asks for a curves file in a dialog over the parent: a new one ("Untitled.curve"
/// proposed, folders may be made) or an existing one; empty when the user cancels.
QString chooseCurvesFile(QWidget* parent, bool forSaving);

/// Once the dialog's window is on screen (and only once per window): changed is told with
/// the old scale whenever the window moves to a display of another device pixel ratio,
/// measured on the widget.
void watchBackingScale(ODWindowController* dialog, QWidget* measured, std::function<void(double oldScale)> changed);

class ODCurvesDialog : public ODSettingsDialog {
  Q_OBJECT

 public:
  ODCurvesDialog();
  static std::unique_ptr<ODCurvesDialog> curvesDialog() { return std::make_unique<ODCurvesDialog>(); }
  ODCurvesView* curvesView() const { return curves_; }
  /// Images of fewer than 32 bits per pixel have one curve: the channel choice is hidden.
  bool hideChannels() const;
  /// Tells the image window to draw its preview anew ("ODCurvesDidChange").
  void updateImagePreview() const { post(); }
  void resetCurves();
  /// The four colour curves to and from a file; false when it could not be written.
  bool saveCurvesToPath(const std::string& path) const;
  void loadCurvesFromPath(const std::string& path);

  void prepareToShow() override;
  void performCancel() override;

 protected:
  QWidget* buildExtraView(QWidget* parent) override;

 private:
  QPointer<ODCurvesView> curves_;
  QPointer<QComboBox> channel_;
  std::array<std::vector<CGPoint>, 4> opened_;
};

class ODCenterBrightnessCorrectionDialog : public ODSettingsDialog {
  Q_OBJECT

 public:
  ODCenterBrightnessCorrectionDialog();
  ~ODCenterBrightnessCorrectionDialog() override;
  static std::unique_ptr<ODCenterBrightnessCorrectionDialog> centerBrightnessCorrectionDialog() {
    return std::make_unique<ODCenterBrightnessCorrectionDialog>();
  }
  ODCenterBrightnessCurveView* curveView() const { return curve_; }
  ODImagePreviewView* previewView() const { return preview_; }
  /// The uncorrected picture at the preview's size and its corrected copy shown.
  CGContextRef screenBufferBitmap() const { return buffer_; }
  CGContextRef screenBitmap() const { return shown_; }

  void startPreviewMode();
  void updateImagePreview();
  void stopPreviewMode();
  void restartPreviewMode();
  /// The window moved to a display of another scale: the preview is built anew.
  void backingScaleDidChange(double oldScale);
  void resetCurves();
  bool saveCurvesToPath(const std::string& path) const;
  void loadCurvesFromPath(const std::string& path);

  void prepareToShow() override;
  void prepareToClose() override;
  void performCancel() override;

 protected:
  QWidget* buildExtraView(QWidget* parent) override;

 private:
  double backingScale() const;
  QPointer<ODCenterBrightnessCurveView> curve_;
  QPointer<ODImagePreviewView> preview_;
  CGContextRef buffer_ = nullptr;
  CGContextRef shown_ = nullptr;
  double scale_ = 1;
};

class ODBrightnessWithCurveDialog : public ODSettingsDialog {
  Q_OBJECT

 public:
  ODBrightnessWithCurveDialog();
  static std::unique_ptr<ODBrightnessWithCurveDialog> brightnessWithCurveDialog() {
    return std::make_unique<ODBrightnessWithCurveDialog>();
  }
  ODSourceCurveView* sourceCurveView() const { return source_; }
  ODResultCurveView* resultCurveView() const { return result_; }
  /// The strength: 50 applies the curve as drawn. 0 in a new dialog.
  std::int64_t brightness() const { return brightness_; }
  void setBrightness(std::int64_t brightness);
  /// Writes the strength to "ODBrightnessWithCurveFactor" and tells the image window.
  void updateImagePreview() const;
  void resetCurve();
  bool saveCurveToPath(const std::string& path) const;
  void loadCurveFromPath(const std::string& path);

  void prepareToShow() override;
  void performCancel() override;

 protected:
  QWidget* buildExtraView(QWidget* parent) override;

 private:
  QPointer<ODSourceCurveView> source_;
  QPointer<ODResultCurveView> result_;
  QPointer<QSlider> slider_;
  QPointer<QLineEdit> field_;
  std::int64_t brightness_ = 0;
};

}  // namespace od
