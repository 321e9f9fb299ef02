// The Velcron dialog in Qt: a zoomable, pannable preview of the corrected image, the
// three circular controls of the global correction (field point and correction arrow;
// brightness and contrast; tint), the zoom slider, the colour-shift pane (eyedropper in
// the preview, colour field with its marker, picked and target swatches), a 20-step undo
// history, default values and a preview switch. The caller's two records are edited in
// place; OK leaves them for the caller to apply.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "Controllers/Windows/ODWindowController.h"
#include "Effects/Dialogs/States/ODVelcronPlusState.h"

class QPushButton;
class QCheckBox;

namespace od {

class ODImageDocumentDataBridge;
class ODVelcronSetTopView;
class ODVelcronSetLeftView;
class ODVelcronSetRightView;
class ODVelcronColorShiftView;
class ODVelcronColorSwatch;

/// The preview: holds the two records the controls edit, cuts the visible part for zoom
/// and pan, corrects it from a copy of both records, picks colours in pane 2 and keeps
/// the undo history.
class ODVelcronPlusView : public QWidget {
  Q_OBJECT
 public:
  explicit ODVelcronPlusView(QWidget* parent = nullptr);

  void setVelcronParms(VelcronParms* parms, VelcronParms* parms2);
  void setVelcronParms2Used(bool used) { parms2Used_ = used; }
  VelcronParms* parms() const { return parms_; }
  VelcronParms* parms2() const { return parms2_; }
  void setControls(ODVelcronSetTopView* top, ODVelcronSetLeftView* left, ODVelcronSetRightView* right,
                   ODVelcronColorShiftView* shift, ODVelcronColorSwatch* picked, ODVelcronColorSwatch* target,
                   QPushButton* undo, QPushButton* redo);
  /// Shows pane 1 (0) or pane 2 (1), as the dialog does; used by undo restores.
  std::function<void(int pane)> showPane;
  std::function<bool()> pane2Showing;

  /// The whole image (8-bit RGB) and the largest preview in backing pixels; the preview
  /// takes the image's aspect, never enlarged. Answers by how many points it narrowed.
  int setPreviewImage(QImage full, QSize available);
  QSize previewPixels() const { return previewSize_; }
  const QImage& shownBitmap() const { return shown_; }

  // Values of the controls.
  void setVelcronField(double radius, double angle);
  void setTint(double factor, double angle);
  void setCorrection(std::int64_t c);
  void setBrightness(std::int64_t b);
  void setContrast(std::int64_t k);
  std::int64_t correction() const;
  std::int64_t brightness() const;
  std::int64_t contrast() const;
  // Positions of the controls, kept for the undo entries.
  void setTopParms(double arrowAngle, double angle, double radius);
  void setLeftParms(double angle, double radius);
  void setRightParms(double angle, double radius);
  void setSccParms(double angle, double radius, std::int64_t status);

  bool showPreview() const { return showPreview_; }
  void setShowPreview(bool on);
  void setSelectiveCorrectionActive(bool on);

  double zoom() const { return zoom_; }
  void setZoom(double z);
  /// Zoom history and pan cleared, a new cut and computation.
  void adjustZoom();
  /// A new cut of the visible part.
  void updatePreviewImage();
  /// Asks for a computation of the shown preview; requests while one waits coalesce.
  void startPreviewThread();
  /// Runs a waiting computation now (tests and the first paint).
  void computeNow();

  // Undo.
  void storeParmsBeforeChange();
  void executeUndo();
  void executeRedo();
  bool undoAvailable() const { return ring_.undoAvailable(); }
  bool redoAvailable() const { return ring_.redoAvailable(); }
  void checkButtonStatus();

  /// The eyedropper at a view point in pane 2.
  void setPickedColor(QPointF point);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  VelcronUndo current() const;
  void restore(const VelcronUndo& entry);
  double scale() const;

  VelcronParms* parms_ = nullptr;
  VelcronParms* parms2_ = nullptr;
  bool parms2Used_ = false;
  bool showPreview_ = true;
  bool selectiveActive_ = false;
  bool pending_ = false;
  QImage full_, cut_, shown_;
  QSize previewSize_;
  double zoom_ = 0;
  VelcronPan pan_;
  QPointF lastClick_;
  bool panning_ = false;
  VelcronUndoRing ring_;
  double temperatureAngle_ = 90, velcronAngle_ = 0, velcronRadius_ = 0, contrastBrightnessAngle_ = 0,
         contrastBrightnessRadius_ = 0, tintAngle_ = 0, tintRadius_ = 0, sccAngle_ = 0, sccRadius_ = 0;
  std::int64_t selectiveStatus_ = 0;
  QPointer<ODVelcronSetTopView> top_;
  QPointer<ODVelcronSetLeftView> left_;
  QPointer<ODVelcronSetRightView> right_;
  QPointer<ODVelcronColorShiftView> shift_;
  QPointer<ODVelcronColorSwatch> picked_, target_;
  QPointer<QPushButton> undoButton_, redoButton_;
};

/// Shared parts of the circular controls: the preview they edit and the cursor hiding.
class ODVelcronControl : public QWidget {
  Q_OBJECT
 public:
  explicit ODVelcronControl(QWidget* parent = nullptr);
  void setImageView(ODVelcronPlusView* view) { view_ = view; }

 protected:
  bool active() const { return view_ && view_->showPreview(); }
  void hideMouse();
  void showMouse();
  /// The pointer's offset from a centre given in unflipped coordinates (y up).
  QPointF offsetFrom(QPointF qtPoint, QPointF centreUp) const;
  QPointF toQt(QPointF up) const { return {up.x(), height() - up.y()}; }
  static void drawMarker(QPainter& p, QPointF centre, double size, int state);
  QPointer<ODVelcronPlusView> view_;
  bool mouseVisible_ = true;
};

/// The field point (colour mood and strength) and the correction arrow around it.
class ODVelcronSetTopView : public ODVelcronControl {
  Q_OBJECT
 public:
  explicit ODVelcronSetTopView(QWidget* parent = nullptr);
  void setLeftView(ODVelcronSetLeftView* left) { left_ = left; }
  const VelcronTopControl& control() const { return c_; }
  void setAngleAndRadius(double angle, double radius);
  /// The arrow angle (undo restores).
  void setColorTemperature(double arrowAngle);
  void calculateAndSetDependingValues();
  void resetRadiusAndAngle();
  /// The hit-test centre (y up) in points.
  QPointF hitCentre() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  void act(QPointF pos, bool down);
  void checkOverStatus(QPointF pos);
  VelcronTopControl c_;
  std::int64_t overStatus_ = 0;
  QPointer<ODVelcronSetLeftView> left_;
};

/// A point in a small circle: brightness and contrast (left) or tint (right).
class ODVelcronSetPointView : public ODVelcronControl {
  Q_OBJECT
 public:
  ODVelcronSetPointView(double circleRadius, QWidget* parent);
  void setAngleAndRadius(double angle, double radius);
  double radius() const { return radius_; }
  double angle() const { return angle_; }
  QPointF hitCentre() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;
  virtual void apply() = 0;

 private:
  void track(QPointF pos);
  void checkOverStatus(QPointF pos);
  double circleRadius_;
  double radius_ = 0, angle_ = 0, currentRadius_ = 0;
  std::uint64_t overStatus_ = 0;
};

class ODVelcronSetLeftView : public ODVelcronSetPointView {
  Q_OBJECT
 public:
  explicit ODVelcronSetLeftView(QWidget* parent = nullptr);

 protected:
  void apply() override;
};

class ODVelcronSetRightView : public ODVelcronSetPointView {
  Q_OBJECT
 public:
  explicit ODVelcronSetRightView(QWidget* parent = nullptr);
  void resetAngleAndRadius();

 protected:
  void apply() override;
};

/// The zoom knob: x 30 to 112 points is zoom 0 to 1; works whatever the preview switch.
class ODVelcronSlider : public ODVelcronControl {
  Q_OBJECT
 public:
  explicit ODVelcronSlider(QWidget* parent = nullptr);
  double value() const { return val_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  void track(QPointF pos);
  double val_ = 0;
  bool pressed_ = false;
};

/// A swatch of the pane-2 record's picked (corrected) or target colour.
class ODVelcronColorSwatch : public QWidget {
  Q_OBJECT
 public:
  ODVelcronColorSwatch(bool target, QWidget* parent = nullptr);
  void setVelcronParms(const VelcronParms* parms) {
    parms_ = parms;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool target_;
  const VelcronParms* parms_ = nullptr;
};

/// The colour field around the picked colour with the marker that chooses what it
/// becomes; before a pick it asks for one and ignores clicks.
class ODVelcronColorShiftView : public ODVelcronControl {
  Q_OBJECT
 public:
  explicit ODVelcronColorShiftView(QWidget* parent = nullptr);
  void setParts(VelcronParms* parms2, ODVelcronColorSwatch* picked, ODVelcronColorSwatch* target);
  /// The picked colour after correction: the field is rebuilt around it.
  void setSourceColor(int r, int g, int b);
  void updateColorField();
  /// The field drawn again for the record as it stands, the record unchanged (undo).
  void redrawColorField();
  std::int64_t selectiveStatus() const { return status_; }
  void setSelectiveStatus(std::int64_t status);
  /// Pane-2 record back to preset 6, status 0.
  void resetValues();
  /// Undo restores: the three values without a redraw.
  void setRadiusAndAngle(double radius, double angle, std::int64_t status);
  double radius() const { return radius_; }
  double angle() const { return angle_; }
  const std::vector<std::uint8_t>& field() const { return field_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  void track(QPointF pos);
  void changeColorAction();
  void report();
  VelcronParms* parms2_ = nullptr;
  QPointer<ODVelcronColorSwatch> picked_, target_;
  std::vector<std::uint8_t> field_;
  double radius_ = 0, angle_ = 0, currentRadius_ = 0;
  std::int64_t overStatus_ = 0, status_ = 0;
};

/// The dialog. Built on the caller's two records: the first analysed with preset 1, the
/// second the selective pass (preset 6), always used.
class ODEditVelcronPlusDialog : public ODWindowController {
  Q_OBJECT
 public:
  ODEditVelcronPlusDialog(std::shared_ptr<ODImageDocumentDataBridge> data, VelcronParms* parms,
                          VelcronParms* parms2);
  ~ODEditVelcronPlusDialog() override;
  static std::unique_ptr<ODEditVelcronPlusDialog> editVelcronPlusDialog(std::shared_ptr<ODImageDocumentDataBridge> data,
                                                                         VelcronParms* parms, VelcronParms* parms2) {
    return std::make_unique<ODEditVelcronPlusDialog>(std::move(data), parms, parms2);
  }
  /// Whether the second record is applied as well (always).
  bool parms2Used() const { return true; }
  /// The interface used below 990 points of screen height.
  static bool smallLayoutForScreenHeight(int height) { return height < 990; }

  bool showPreview() const { return showPreview_; }
  void setShowPreview(bool on);
  void switchToPane1();
  void switchToPane2();
  void undoPressed();
  void redoPressed();
  void defaultValues();

  ODVelcronPlusView* previewView() const { return preview_; }
  ODVelcronSetTopView* topView() const { return top_; }
  ODVelcronSetLeftView* leftView() const { return left_; }
  ODVelcronSetRightView* rightView() const { return right_; }
  ODVelcronSlider* slider() const { return slider_; }
  ODVelcronColorShiftView* colorShiftView() const { return shift_; }
  QPushButton* undoButton() const { return undo_; }
  QPushButton* redoButton() const { return redo_; }
  bool pane2Showing() const { return pane2_; }

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  void showPane(int pane);
  std::shared_ptr<ODImageDocumentDataBridge> data_;
  VelcronParms* parms_;
  VelcronParms* parms2_;
  bool showPreview_ = true;
  bool pane2_ = false;
  QPointer<ODVelcronPlusView> preview_;
  QPointer<ODVelcronSetTopView> top_;
  QPointer<ODVelcronSetLeftView> left_;
  QPointer<ODVelcronSetRightView> right_;
  QPointer<ODVelcronSlider> slider_;
  QPointer<ODVelcronColorShiftView> shift_;
  QPointer<ODVelcronColorSwatch> picked_, target_;
  QPointer<QWidget> pane1Box_, pane2Box_;
  QPointer<QPushButton> pane1Button_, pane2Button_, undo_, redo_;
  QPointer<QCheckBox> previewBox_;
};

}  // namespace od
