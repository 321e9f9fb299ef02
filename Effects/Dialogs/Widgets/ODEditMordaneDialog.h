// The Mordane black-and-white dialog in Qt: a live preview beside three circular
// controls (channel mix, tint, brightness and contrast), default values, a preview switch
// and a copy of the six values as text for the Mordane batch function. The caller's record
// is edited in place, so OK applies exactly what the preview last showed.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "Controllers/Windows/ODWindowController.h"
#include "Effects/Dialogs/States/ODMordaneState.h"

class QCheckBox;

namespace od {

class ODImageDocumentDataBridge;

/// The preview: the image fitted to the view, converted with the record when shown.
class ODMordaneView : public QWidget {
  Q_OBJECT
 public:
  explicit ODMordaneView(QWidget* parent = nullptr);
  void setMordaneParms(MordaneRec* rec) { rec_ = rec; }
  /// 8-bit XRGB rows of the preview image.
  void setPreviewImage(std::vector<std::uint8_t> xrgb, int width, int height);
  void setShowPreview(bool on);
  bool showPreview() const { return showPreview_; }
  /// The bitmap as drawn now (RGB).
  QImage shownBitmap() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  MordaneRec* rec_ = nullptr;
  std::vector<std::uint8_t> pixels_;
  int width_ = 0, height_ = 0;
  bool showPreview_ = true;
};

/// One circular control: its point's radius and angle go to `apply`.
class ODMordaneCircleView : public QWidget {
  Q_OBJECT
 public:
  ODMordaneCircleView(double circleRadius, double topMargin, QColor point, QWidget* parent);
  std::function<void(double radius, double angle)> apply;
  void setAngleAndRadius(double angle, double radius);
  double radius() const { return radius_; }
  double angle() const { return angle_; }
  QPointF hitCentre() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  void track(QPointF pos);
  double circleRadius_, topMargin_;
  QColor point_;
  double radius_ = 0, angle_ = 0;
};

/// The channel mixer's control: the factor is the point's distance from the centre, the
/// alpha its angle.
class ODMordaneTopView : public ODMordaneCircleView {
 public:
  using ODMordaneCircleView::ODMordaneCircleView;
};
/// Brightness (the distance) and contrast (the angle).
class ODMordaneLeftView : public ODMordaneCircleView {
 public:
  using ODMordaneCircleView::ODMordaneCircleView;
};
/// The tint's factor (the distance) and alpha (the angle).
class ODMordaneRightView : public ODMordaneCircleView {
 public:
  using ODMordaneCircleView::ODMordaneCircleView;
};

class ODEditMordaneDialog : public ODWindowController {
  Q_OBJECT
 public:
  ODEditMordaneDialog(std::shared_ptr<ODImageDocumentDataBridge> data, MordaneRec* parms);
  ~ODEditMordaneDialog() override;
  static std::unique_ptr<ODEditMordaneDialog> editMordaneDialog(std::shared_ptr<ODImageDocumentDataBridge> data,
                                                                 MordaneRec* parms) {
    return std::make_unique<ODEditMordaneDialog>(std::move(data), parms);
  }
  bool showPreview() const { return showPreview_; }
  void setShowPreview(bool on);
  void defaultValues();
  /// The six values as text on the clipboard.
  void copyToClipboard();

  ODMordaneView* previewView() const { return preview_; }
  ODMordaneCircleView* topView() const { return top_; }
  ODMordaneCircleView* leftView() const { return left_; }
  ODMordaneCircleView* rightView() const { return right_; }

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  std::shared_ptr<ODImageDocumentDataBridge> data_;
  MordaneRec* parms_;
  double defaultFactor_ = 0;
  std::int16_t defaultBrightness_ = 0, defaultContrast_ = 80;
  std::int32_t defaultAlpha_ = 0;
  bool showPreview_ = true;
  QPointer<ODMordaneView> preview_;
  QPointer<ODMordaneCircleView> top_, left_, right_;
  QPointer<QCheckBox> previewBox_;
};

}  // namespace od
