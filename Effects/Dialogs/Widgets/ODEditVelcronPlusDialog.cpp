/*
 * Builds the Velcron dialog and its widgets, which edit two parameter records owned by the caller.
 * The three circles of the first pane turn a mouse position into a radius and an angle, store an
 * undo entry on the press, write the values through the preview widget and ask it to recompute.
 * The preview cuts the visible part out of the full image, applies a snapshot of the records to a
 * copy of that cut and paints the result. In the second pane a click in the preview picks a
 * colour, and dragging in the colour field writes straight into the second record. The preview
 * also keeps the undo ring, whose entries join both records with the marker positions and the
 * active pane, so that controls and values come back together.
 */
#include "Effects/Dialogs/Widgets/ODEditVelcronPlusDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Backend/Utils/DebugLog.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Effects/Dialogs/Widgets/ODXRGBImages.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

namespace {

constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;

/// The document's current layer as 8-bit RGB rows (top row first), and the statistics of
/// the pane-1 record from the layer's own samples. A null image for layouts the engine
/// does not read.
QImage velcronLayerImage(ODImageDocumentDataBridge* data, VelcronParms* parms) {
  // Past the null check all paths run down to the one release at the end, so an early return added
  // in between would leak the context.
  CGContextRef context = data ? data->newImageContext() : nullptr;
  if (!context) return {};
  QImage image;
  const std::size_t bpp = CGBitmapContextGetBitsPerPixel(context), bpc = CGBitmapContextGetBitsPerComponent(context);
  const std::int64_t w = std::int64_t(CGBitmapContextGetWidth(context)), h = std::int64_t(CGBitmapContextGetHeight(context));
  const std::int64_t stride = std::int64_t(CGBitmapContextGetBytesPerRow(context));
  const auto* pixels = static_cast<const std::uint8_t*>(CGBitmapContextGetData(context));
  const bool eight = bpp == 32 && bpc == 8, sixteen = bpp == 64 && bpc == 16;
  // The upper limit on the sides also keeps the casts to int below lossless.
  if (pixels && w > 0 && h > 0 && w <= 65535 && h <= 65535 && (eight || sixteen)) {
    if (parms) {
      // Statistics are cleared before they are accumulated, and they come from the full layer
      // rather than from the reduced preview, so zoom and window size have no influence on them.
      initVelcronEngine(parms, 1);
      clearVelcronStatistics(parms);
      accumulateVelcronStatistics(parms, pixels, stride, w, h, eight ? kVelcronLayoutXRGB8 : kVelcronLayoutRGBA16);
    }
    if (eight) {
      image = rgbImageFromXRGBRows(pixels, stride, int(w), int(h));
    } else {
      // The allocation can fail for a large layer. The loop then does not run, and the null image
      // makes buildWindow give up.
      image = QImage(int(w), int(h), QImage::Format_RGB888);
      for (std::int64_t y = 0; !image.isNull() && y < h; ++y) {
        const std::uint8_t* src = pixels + y * stride;
        std::uint8_t* dst = image.scanLine(int(y));
        for (std::int64_t x = 0; x < w; ++x)
          for (int c = 0; c < 3; ++c) {
            std::uint16_t v;
            // A pixel is four 16-bit samples, so channel 1 of pixel 2 lies at byte 18 of its row.
            // memcpy reads it without any demand on alignment, and the shift keeps the high byte:
            // 0xAB12 becomes 0xAB. The fourth sample is skipped.
            std::memcpy(&v, src + 8 * x + 2 * c, 2);
            dst[3 * x + c] = std::uint8_t(v >> 8);
          }
      }
    }
  }
  CGContextRelease(context);
  return image;
}

QPainterPath roundedPath(const QRectF& r, double radius) {
  QPainterPath path;
  path.addRoundedRect(r, radius, radius);
  return path;
}

}  // namespace

// ---- Preview ---------------------------------------------------------------------------

ODVelcronPlusView::ODVelcronPlusView(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  // The rounded clip in paintEvent leaves the corners unpainted, so Qt has to fill the background
  // first.
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

// Both records stay with the caller and must outlive this widget. The flag starts at false again;
// the dialog raises it with setVelcronParms2Used.
void ODVelcronPlusView::setVelcronParms(VelcronParms* parms, VelcronParms* parms2) {
  parms_ = parms;
  parms2_ = parms2;
  parms2Used_ = false;
}

void ODVelcronPlusView::setControls(ODVelcronSetTopView* top, ODVelcronSetLeftView* left, ODVelcronSetRightView* right,
                                    ODVelcronColorShiftView* shift, ODVelcronColorSwatch* picked,
                                    ODVelcronColorSwatch* target, QPushButton* undo, QPushButton* redo) {
  top_ = top;
  left_ = left;
  right_ = right;
  shift_ = shift;
  picked_ = picked;
  target_ = target;
  undoButton_ = undo;
  redoButton_ = redo;
  // Brings the two buttons in line with the ring at once, before the first change is stored.
  checkButtonStatus();
}

// Device pixels per point, at least 1. The cut and the picked position are in device pixels, while
// widget sizes and mouse positions are in points.
double ODVelcronPlusView::scale() const { return std::max(1.0, devicePixelRatioF()); }

// Takes the available area in device pixels and returns how many points narrower the widget
// became, or 0. With scale 2, a 3000 by 2000 image in 1520 by 1120 is fitted to 1520 by 1013
// pixels, and the widget becomes 760 by 507 points.
int ODVelcronPlusView::setPreviewImage(QImage full, QSize available) {
  full_ = std::move(full);
  if (full_.isNull() || available.isEmpty()) {
    previewSize_ = {};
    return 0;
  }
  // The image's aspect inside the available area, never enlarged.
  QSize fitted = full_.size().scaled(available, Qt::KeepAspectRatio);
  if (fitted.width() > full_.width() || fitted.height() > full_.height()) fitted = full_.size();
  // A very long, thin image can be fitted to a height or width of 0. One pixel is the minimum,
  // since an empty preview size stops updatePreviewImage.
  previewSize_ = fitted.expandedTo(QSize(1, 1));
  const double s = scale();
  const int oldWidth = width();
  const QSize points(int(std::ceil(previewSize_.width() / s)), int(std::ceil(previewSize_.height() / s)));
  setFixedSize(points);
  updatePreviewImage();
  startPreviewThread();
  return std::max(0, oldWidth - points.width());
}

// Radius and angle are remembered even without a record, because current() puts them into the undo
// entries. The engine's own values live in the record.
void ODVelcronPlusView::setVelcronField(double radius, double angle) {
  velcronRadius_ = radius;
  velcronAngle_ = angle;
  if (parms_) setVelcronFieldPosition(parms_, radius, angle);
}
void ODVelcronPlusView::setTint(double factor, double angle) {
  if (parms_) setVelcronTint(*parms_, factor, angle);
}
void ODVelcronPlusView::setCorrection(std::int64_t c) {
  if (parms_) setVelcronCorrection(*parms_, c);
}
void ODVelcronPlusView::setBrightness(std::int64_t b) {
  if (parms_) setVelcronBrightness(*parms_, b);
}
void ODVelcronPlusView::setContrast(std::int64_t k) {
  if (parms_) setVelcronContrast(*parms_, k);
}
// This getter and the next two convert the record's engine value back to control units, which lets
// a control follow a value that another control has changed. Without a record the answer is 100.
std::int64_t ODVelcronPlusView::correction() const {
  return parms_ ? velcronvalues::correctionValue(parms_->mCorrectionAmount) : 100;
}
std::int64_t ODVelcronPlusView::brightness() const {
  return parms_ ? velcronvalues::brightnessValue(parms_->mBrightnessFactor) : 100;
}
std::int64_t ODVelcronPlusView::contrast() const {
  return parms_ ? velcronvalues::contrastValue(parms_->mContrastStrength) : 100;
}

// The four setters from here on just remember marker positions for current(). They neither write
// to the records nor start a computation, so callers do both themselves.
void ODVelcronPlusView::setTopParms(double arrowAngle, double angle, double radius) {
  temperatureAngle_ = arrowAngle;
  velcronAngle_ = angle;
  velcronRadius_ = radius;
}
void ODVelcronPlusView::setLeftParms(double angle, double radius) {
  contrastBrightnessAngle_ = angle;
  contrastBrightnessRadius_ = radius;
}
void ODVelcronPlusView::setRightParms(double angle, double radius) {
  tintAngle_ = angle;
  tintRadius_ = radius;
}
void ODVelcronPlusView::setSccParms(double angle, double radius, std::int64_t status) {
  sccAngle_ = angle;
  sccRadius_ = radius;
  selectiveStatus_ = status;
}

void ODVelcronPlusView::setShowPreview(bool on) {
  if (showPreview_ == on) return;
  showPreview_ = on;
  startPreviewThread();
}

void ODVelcronPlusView::setSelectiveCorrectionActive(bool on) {
  selectiveActive_ = on;
  // The cursor of the previous mode is dropped; the next enter or release event sets the one for
  // the new mode.
  unsetCursor();
}

void ODVelcronPlusView::setZoom(double z) {
  // NaN has to be replaced before the clamp, which would let it through, and it would then compare
  // unequal to zoom_ on each call. So 1.7 becomes 1, while NaN and infinity become 0.
  z = std::clamp(std::isfinite(z) ? z : 0.0, 0.0, 1.0);
  if (z == zoom_) return;
  zoom_ = z;
  updatePreviewImage();
  startPreviewThread();
}

// Resets the pan state and keeps the zoom factor, then makes the cut again.
void ODVelcronPlusView::adjustZoom() {
  pan_.reset();
  updatePreviewImage();
  startPreviewThread();
}

// Refreshes cut_, the uncorrected visible part at preview size. The screen keeps showing the old
// result until a computation has run, so callers follow this with startPreviewThread.
void ODVelcronPlusView::updatePreviewImage() {
  if (full_.isNull() || previewSize_.isEmpty()) return;
  const VelcronCut c = pan_.cut(full_.width(), full_.height(), previewSize_.width(), previewSize_.height(), zoom_);
  const QRect r(int(std::floor(c.x)), int(std::floor(c.y)), std::max(1, int(std::lround(c.w))),
                std::max(1, int(std::lround(c.h))));
  // Clipping to the image keeps QImage::copy from padding the part with pixels that the layer does
  // not have.
  QImage part = full_.copy(r.intersected(full_.rect()));
  // Smooth scaling may return another pixel format, and computeNow hands the bytes to the engine
  // as RGB8, so the scaled image is converted back to three bytes per pixel.
  cut_ = part.size() == previewSize_
             ? part
             : part.scaled(previewSize_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                   .convertToFormat(QImage::Format_RGB888);
}

void ODVelcronPlusView::startPreviewThread() {
  // One computation at a time: a request while one waits joins it, and the computation
  // reads a copy of both records taken when it starts.
  if (pending_) return;
  pending_ = true;
  // No second thread is involved: the work runs on the widget's own thread when control returns to
  // the event loop, after the current handler has finished its writes. Passing this as the context
  // cancels the call if the widget is destroyed first.
  QTimer::singleShot(0, this, [this] { computeNow(); });
}

void ODVelcronPlusView::computeNow() {
  // paintEvent may already have done the waiting computation. The timer then finds the flag
  // cleared and does nothing.
  if (!pending_) return;
  pending_ = false;
  if (cut_.isNull()) return;
  // The deep copy keeps cut_ uncorrected. Otherwise corrections would pile up from one computation
  // to the next, and setPickedColor would read corrected pixels.
  QImage bitmap = cut_.copy();
  if (showPreview_ && parms_) {
    auto snapshot = takeVelcronSnapshot(*parms_, parms2_, parms2Used_);
    // The stride comes from the image because QImage pads its rows to multiples of four bytes: 5
    // RGB pixels take 16 bytes, not 15.
    applyVelcronSnapshot(*snapshot, bitmap.bits(), bitmap.bytesPerLine(), bitmap.width(), bitmap.height(),
                         kVelcronLayoutRGB8);
  }
  shown_ = std::move(bitmap);
  update();
}

void ODVelcronPlusView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setClipPath(roundedPath(QRectF(rect()), 10));
  // A paint that arrives before the timer computes first, so it does not show a stale result. The
  // update() inside schedules one more paint, which finds nothing pending, so the two do not chase
  // each other.
  if (pending_) computeNow();
  if (!shown_.isNull()) {
    QImage drawn = shown_;
    drawn.setDevicePixelRatio(1);
    p.drawImage(QRectF(rect()), drawn);
  }
}

void ODVelcronPlusView::mousePressEvent(QMouseEvent* e) {
  lastClick_ = e->position();
  // In selective mode a press picks a colour, even when the view is zoomed in, and does not start
  // a pan.
  if (selectiveActive_) {
    setPickedColor(e->position());
    return;
  }
  if (zoom_ > 0) {
    panning_ = true;
    setCursor(Qt::ClosedHandCursor);
  }
}

void ODVelcronPlusView::mouseMoveEvent(QMouseEvent* e) {
  if (!panning_ || !(e->buttons() & Qt::LeftButton) || zoom_ <= 0) return;
  // The distance is converted to device pixels, the unit of the preview size. Moving 10 points
  // right at scale 2 passes -20 to the pan.
  const QPointF d = (e->position() - lastClick_) * scale();
  // Dragging the picture right shows more of its left part.
  pan_.drag(-d.x(), -d.y(), zoom_);
  // Moving the reference point makes the next event add just its own step instead of the whole
  // distance since the press.
  lastClick_ = e->position();
  updatePreviewImage();
  startPreviewThread();
}

void ODVelcronPlusView::mouseReleaseEvent(QMouseEvent*) {
  if (panning_) {
    panning_ = false;
    setCursor(zoom_ > 0 ? Qt::OpenHandCursor : Qt::ArrowCursor);
    updatePreviewImage();
    startPreviewThread();
  }
  if (selectiveActive_) setCursor(Qt::CrossCursor);
}

void ODVelcronPlusView::wheelEvent(QWheelEvent* e) {
  if (zoom_ <= 0) return;
  // Qt reports wheel angles in eighths of a degree, so a common notch of 120 becomes 15. The
  // vertical part is negated, and a notch away from the user arrives as -15.
  const QPointF d = QPointF(e->angleDelta()) / 8.0;
  pan_.wheel(d.x(), -d.y(), zoom_);
  updatePreviewImage();
  startPreviewThread();
}

void ODVelcronPlusView::enterEvent(QEnterEvent*) {
  if (selectiveActive_)
    setCursor(Qt::CrossCursor);
  else if (zoom_ > 0)
    setCursor(Qt::OpenHandCursor);
}

void ODVelcronPlusView::leaveEvent(QEvent*) { unsetCursor(); }

// Averages the area around the clicked pixel in cut_, runs that colour through both records and
// makes it the source of the colour field. Because the correction is applied here, the picked
// colour does not depend on whether the preview switch is on.
void ODVelcronPlusView::setPickedColor(QPointF point) {
  if (cut_.isNull() || !parms_ || !shift_) return;
  const std::int64_t w = cut_.width(), h = cut_.height();
  const std::int64_t column = std::clamp<std::int64_t>(std::int64_t(point.x() * scale()), 0, w - 1);
  // The widget's size is rounded up to whole points and can reach past the last pixel. With 1013
  // rows at scale 2 the widget is 507 points high, so y 506.9 gives row 1013 and is clamped to
  // 1012.
  const std::int64_t row = std::clamp<std::int64_t>(std::int64_t(point.y() * scale()), 0, h - 1);
  logDebugMessage("Click location in preview image %ld %ld (w=%ld h=%ld)", long(column), long(row), long(w), long(h));
  // The average of the uncorrected preview.
  const std::vector<std::uint8_t> xrgb = xrgbRowsFromImage(cut_);
  const VelcronRGB average = velcronAverage5x5(xrgb.data(), w * 4, w, h, false, column, row);
  const VelcronRGB corrected = velcronCorrectColor(*parms_, parms2_, average);
  shift_->setSourceColor(corrected.r, corrected.g, corrected.b);
}

// Collects the whole state by value: both records, the remembered marker positions and the pane. A
// new control whose position should survive undo needs a field here and a matching line in
// restore().
VelcronUndo ODVelcronPlusView::current() const {
  VelcronUndo u;
  if (parms_) u.parms = *parms_;
  if (parms2_) u.parms2 = *parms2_;
  u.temperatureAngle = temperatureAngle_;
  u.velcronAngle = velcronAngle_;
  u.velcronRadius = velcronRadius_;
  u.contrastBrightnessAngle = contrastBrightnessAngle_;
  u.contrastBrightnessRadius = contrastBrightnessRadius_;
  u.tintAngle = tintAngle_;
  u.tintRadius = tintRadius_;
  u.sccAngle = sccAngle_;
  u.sccRadius = sccRadius_;
  u.selectiveStatus = selectiveStatus_;
  u.activePane = pane2Showing && pane2Showing() ? 1 : 0;
  return u;
}

// Must run before the first write of an action, since the entry copies the records as they are at
// this moment. During a drag it is called on the press alone, so one undo takes back the whole
// drag.
void ODVelcronPlusView::storeParmsBeforeChange() {
  ring_.storeBeforeChange(*std::make_unique<VelcronUndo>(current()));
  checkButtonStatus();
}

void ODVelcronPlusView::executeUndo() {
  if (ring_.undoAvailable()) {
    // The present state is captured and handed to the ring before restore() overwrites it.
    const auto now = std::make_unique<VelcronUndo>(current());
    if (const VelcronUndo* e = ring_.undo(*now)) restore(*e);
  }
  checkButtonStatus();
}

void ODVelcronPlusView::executeRedo() {
  // A null entry means there is nothing to redo, and the state stays as it is.
  if (const VelcronUndo* e = ring_.redo()) restore(*e);
  checkButtonStatus();
}

void ODVelcronPlusView::checkButtonStatus() {
  if (undoButton_) undoButton_->setVisible(ring_.undoAvailable());
  if (redoButton_) redoButton_->setVisible(ring_.redoAvailable());
}

// Puts the records back first, then the remembered positions, then the visible controls. The
// setters called on the controls move markers and repaint without writing engine values, so the
// restored records are not changed by their own controls.
void ODVelcronPlusView::restore(const VelcronUndo& e) {
  if (parms_) *parms_ = e.parms;
  if (parms2_) *parms2_ = e.parms2;
  setTopParms(e.temperatureAngle, e.velcronAngle, e.velcronRadius);
  setLeftParms(e.contrastBrightnessAngle, e.contrastBrightnessRadius);
  setRightParms(e.tintAngle, e.tintRadius);
  if (top_) {
    top_->setAngleAndRadius(e.velcronAngle, e.velcronRadius);
    top_->setColorTemperature(e.temperatureAngle);
  }
  if (left_) left_->setAngleAndRadius(e.contrastBrightnessAngle, e.contrastBrightnessRadius);
  if (right_) right_->setAngleAndRadius(e.tintAngle, e.tintRadius);
  // The pane is switched just when the entry's pane differs from the visible one, and when the
  // dialog has supplied both callbacks.
  const bool paneChanges = pane2Showing && showPane && (e.activePane == 1) != pane2Showing();
  if (paneChanges) showPane(int(e.activePane));
  // This has to follow the pane switch: opening pane 2 sets the field's status to 0 and reports
  // that to this widget, which would overwrite the restored values.
  setSccParms(e.sccAngle, e.sccRadius, e.selectiveStatus);
  // The colour field and its marker come back with the record they belong to.
  if (shift_) {
    shift_->setRadiusAndAngle(e.sccRadius, e.sccAngle, e.selectiveStatus);
    // A field with status 1 shows colours that belong to the old record, so its pixels are
    // rendered again. updateColorField would not do here, because it renders into the record
    // itself.
    if (e.selectiveStatus == 1) shift_->redrawColorField();
    shift_->update();
  }
  if (picked_) picked_->update();
  if (target_) target_->update();
  startPreviewThread();
}

// ---- Controls ------------------------------------------------------------------------

ODVelcronControl::ODVelcronControl(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

void ODVelcronControl::hideMouse() {
  // Qt keeps override cursors on a stack. The flag pairs one push with one pop; without it the
  // repeated calls during a drag would pile up blank cursors, and a single restore would not bring
  // the pointer back.
  if (!mouseVisible_) return;
  QApplication::setOverrideCursor(Qt::BlankCursor);
  mouseVisible_ = false;
}

void ODVelcronControl::showMouse() {
  if (mouseVisible_) return;
  QApplication::restoreOverrideCursor();
  mouseVisible_ = true;
}

// Gives the offset from the centre with y upwards, the direction the angle calculations use. In a
// widget 300 high with its centre at 143 from the bottom, a point at Qt y 57 lies 300 - 57 - 143 =
// 100 above the centre.
QPointF ODVelcronControl::offsetFrom(QPointF qtPoint, QPointF centreUp) const {
  return {qtPoint.x() - centreUp.x(), (height() - qtPoint.y()) - centreUp.y()};
}

void ODVelcronControl::drawMarker(QPainter& p, QPointF centre, double size, int state) {
  // Idle, hovered and pressed markers: a white ring, brighter and filled when held.
  const QColor fill = state == 2 ? QColor(255, 255, 255, 230) : state == 1 ? QColor(255, 255, 255, 150)
                                                                           : QColor(255, 255, 255, 70);
  p.setPen(QPen(QColor(30, 30, 30), 2));
  p.setBrush(fill);
  p.drawEllipse(centre, size, size);
  p.setPen(QPen(Qt::white, 1.5));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(centre, size - 2.5, size - 2.5);
}

ODVelcronSetTopView::ODVelcronSetTopView(QWidget* parent) : ODVelcronControl(parent) { setFixedSize(290, 300); }

QPointF ODVelcronSetTopView::hitCentre() const {
  // The centre is measured from the bottom, as offsetFrom expects, and cut to whole points: 290 by
  // 300 gives (145, 143).
  return {double(int(width() / 2.0)), double(int((height() - 13) / 2.0))};
}

void ODVelcronSetTopView::setAngleAndRadius(double angle, double radius) {
  c_.angle = angle;
  c_.radius = radius;
  update();
}

void ODVelcronSetTopView::setColorTemperature(double arrowAngle) {
  c_.redAngle = arrowAngle;
  update();
}

// Reads correction, brightness and contrast back from the record and moves the arrow and the left
// marker to match. It writes no engine values, because setAngleAndRadius does not call the left
// control's apply().
void ODVelcronSetTopView::calculateAndSetDependingValues() {
  if (!view_) return;
  c_.redAngle = velcronCorrectionToArrow(view_->correction());
  if (left_) {
    double r = 0, a = 0;
    // The helper fills in radius and then angle, while the setter below takes the angle first.
    velcronLeftPoint(view_->brightness(), view_->contrast(), &r, &a);
    left_->setAngleAndRadius(a, r);
  }
  update();
}

void ODVelcronSetTopView::resetRadiusAndAngle() {
  c_.radius = c_.angle = 0;
  // The field must be reset in the record before the dependent values are read back from it.
  if (view_) view_->setVelcronField(0, 0);
  calculateAndSetDependingValues();
}

// Handles a press (down) or a drag step. Answer 3 moves the arrow and sets the correction, answer
// 1 moves the point and sets the field, and other answers change no values. The current values go
// in as r, a and red so that they are defined whatever the hit test fills in. view_ is used
// without a null check, so the handlers test active() first.
void ODVelcronSetTopView::act(QPointF pos, bool down) {
  const QPointF d = offsetFrom(pos, hitCentre());
  double r = c_.radius, a = c_.angle, red = c_.redAngle;
  const int answer = c_.hitTest(d.x(), d.y(), true, &r, &a, &red);
  if (answer == 3) {
    c_.redAngle = red;
    // The arrow here has already moved, but the undo entry still gets the old angle: current()
    // reads the preview's own copy, which setTopParms replaces further down.
    if (down) view_->storeParmsBeforeChange();
    view_->setCorrection(velcronArrowToCorrection(red));
    view_->setTopParms(c_.redAngle, c_.angle, c_.radius);
  } else if (answer == 1) {
    c_.radius = r;
    c_.angle = a;
    if (down) view_->storeParmsBeforeChange();
    view_->setVelcronField(r, a);
    view_->setTopParms(c_.redAngle, c_.angle, c_.radius);
    // The arrow and the left marker are read back after the field has been written, so they show
    // the record's present values.
    calculateAndSetDependingValues();
  }
  if (answer == 1 || answer == 3) view_->startPreviewThread();
  if (down && answer != 0) hideMouse();
  if (!down) {
    if (answer == 3) {
      // The pointer is hidden while it stays near the arrow's part of the rim and shown once it
      // strays. At 1.3 radii and 90 degrees it is hidden; at 1.7 radii or at 30 degrees it is
      // visible.
      const bool near = c_.currentRadius >= 1.1 && c_.currentRadius <= 1.5 && c_.currentAngle >= 45 &&
                        c_.currentAngle <= 135;
      near ? hideMouse() : showMouse();
    } else if (answer == 1) {
      c_.currentRadius <= 1 ? hideMouse() : showMouse();
    }
  }
  update();
}

void ODVelcronSetTopView::mousePressEvent(QMouseEvent* e) {
  if (active()) act(e->position(), true);
}
void ODVelcronSetTopView::mouseMoveEvent(QMouseEvent* e) {
  if (!active()) return;
  if (e->buttons() & Qt::LeftButton) {
    // A drag counts just while lastClick is set. Moving without the left button clears it, so a
    // later drag cannot carry on an old one.
    if (c_.lastClick != 0) act(e->position(), false);
  } else {
    c_.lastClick = 0;
    checkOverStatus(e->position());
  }
}
void ODVelcronSetTopView::mouseReleaseEvent(QMouseEvent* e) {
  // The pressed state is cleared before the hover test, and the pointer comes back wherever the
  // button was released.
  c_.lastClick = 0;
  checkOverStatus(e->position());
  showMouse();
  update();
}
void ODVelcronSetTopView::leaveEvent(QEvent*) {
  overStatus_ = 0;
  update();
}

void ODVelcronSetTopView::checkOverStatus(QPointF pos) {
  // The hit test runs on a copy, so hovering cannot disturb the angle, radius or click state of
  // the real control.
  VelcronTopControl scratch = c_;
  scratch.lastClick = 0;
  const QPointF d = offsetFrom(pos, hitCentre());
  double r = 0, a = 0, red = 0;
  const int answer = scratch.hitTest(d.x(), d.y(), false, &r, &a, &red);
  std::int64_t status = 0;
  // The arrow counts as hovered within 5 degrees: with the arrow at 90, an angle of 94 is over it
  // and 96 is not.
  if (answer == 3 && std::abs(red - c_.redAngle) <= 5) status = 3;
  if (answer == 1 && velcronOverMarker(velcronCircleHit(d.x(), d.y(), kVelcronTopRadius), c_.radius, c_.angle))
    status = 1;
  // Repainting on a change alone avoids a paint for each mouse move.
  if (status != overStatus_) {
    overStatus_ = status;
    update();
  }
}

void ODVelcronSetTopView::paintEvent(QPaintEvent*) {
  if (!active()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF centre = toQt({width() / 2.0, (height() - 13) / 2.0});
  p.setPen(QPen(QColor(120, 120, 120), 1));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(centre, kVelcronTopRadius, kVelcronTopRadius);
  // The arrow: from the rim outwards along its angle.
  p.save();
  p.translate(centre);
  // The arrow is drawn pointing up and then turned. Angles here grow counter-clockwise with 90 at
  // the top, while Qt rotates clockwise for positive values: 90 gives no rotation and 135 gives
  // -45, a tilt to the left.
  p.rotate(-(c_.redAngle - 90));
  const QColor arrow = c_.lastClick == 3 ? QColor(255, 80, 60) : overStatus_ == 3 ? QColor(255, 140, 120)
                                                                                : QColor(210, 60, 50);
  p.setPen(QPen(arrow, 3));
  p.drawLine(QPointF(0, -kVelcronTopRadius - 4), QPointF(0, -kVelcronTopRadius - 22));
  QPolygonF head;
  head << QPointF(0, -kVelcronTopRadius - 32) << QPointF(-7, -kVelcronTopRadius - 20)
       << QPointF(7, -kVelcronTopRadius - 20);
  p.setBrush(arrow);
  p.drawPolygon(head);
  p.restore();
  const double a = c_.angle * kRadiansPerDegree;
  // The radius is a fraction of the circle, and the sine is subtracted because Qt's y grows
  // downwards. Radius 0.5 at 90 degrees lies halfway between the centre and the top of the rim.
  const QPointF at(centre.x() + c_.radius * kVelcronTopRadius * std::cos(a),
                   centre.y() - c_.radius * kVelcronTopRadius * std::sin(a));
  drawMarker(p, at, 10, c_.lastClick == 1 ? 2 : overStatus_ == 1 ? 1 : 0);
}

ODVelcronSetPointView::ODVelcronSetPointView(double circleRadius, QWidget* parent)
    : ODVelcronControl(parent), circleRadius_(circleRadius) {
  // The extra 24 leaves 12 points on each side, so the marker of radius 7 is not cut off when it
  // sits on the rim.
  const int side = int(2 * circleRadius + 24);
  setFixedSize(side, side);
}

QPointF ODVelcronSetPointView::hitCentre() const { return {double(int(width() / 2.0)), double(int(height() / 2.0))}; }

void ODVelcronSetPointView::setAngleAndRadius(double angle, double radius) {
  angle_ = angle;
  radius_ = radius;
  update();
}

// Shared step of a press and a drag. radius_ and angle_ are stored before apply(), since the
// subclasses read them there, and the computation is requested after the record has been written.
// currentRadius_ holds the pointer's own distance for the choice between hiding and showing the
// mouse.
void ODVelcronSetPointView::track(QPointF pos) {
  const QPointF d = offsetFrom(pos, hitCentre());
  const VelcronCircleHit h = velcronCircleHit(d.x(), d.y(), circleRadius_);
  currentRadius_ = h.currentRadius;
  radius_ = h.radius;
  angle_ = h.angle;
  // Status 2 marks a drag in progress; mouseMoveEvent tracks the pointer just in this state.
  overStatus_ = 2;
  update();
  apply();
  view_->startPreviewThread();
}

void ODVelcronSetPointView::mousePressEvent(QMouseEvent* e) {
  if (!active()) return;
  // The undo entry comes before track(), which already changes the record.
  view_->storeParmsBeforeChange();
  track(e->position());
  hideMouse();
}
void ODVelcronSetPointView::mouseMoveEvent(QMouseEvent* e) {
  if (!active()) return;
  if (overStatus_ == 2 && (e->buttons() & Qt::LeftButton)) {
    track(e->position());
    // Beyond the rim the marker no longer sits under the pointer, so the pointer is shown again.
    currentRadius_ > 1 ? showMouse() : hideMouse();
  } else {
    checkOverStatus(e->position());
  }
}
void ODVelcronSetPointView::mouseReleaseEvent(QMouseEvent* e) {
  overStatus_ = 0;
  checkOverStatus(e->position());
  showMouse();
  update();
}
void ODVelcronSetPointView::leaveEvent(QEvent*) {
  // A drag may leave the widget and go on, because Qt keeps sending moves to the widget that got
  // the press. Clearing status 2 here would end it at the border.
  if (overStatus_ != 2) overStatus_ = 0;
  update();
}
void ODVelcronSetPointView::checkOverStatus(QPointF pos) {
  const QPointF d = offsetFrom(pos, hitCentre());
  const std::uint64_t status = velcronOverMarker(velcronCircleHit(d.x(), d.y(), circleRadius_), radius_, angle_) ? 1 : 0;
  if (status != overStatus_) {
    overStatus_ = status;
    update();
  }
}

void ODVelcronSetPointView::paintEvent(QPaintEvent*) {
  if (!active()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF centre(width() / 2.0, height() / 2.0);
  p.setPen(QPen(QColor(120, 120, 120), 1));
  p.drawEllipse(centre, circleRadius_, circleRadius_);
  p.drawLine(QPointF(centre.x() - circleRadius_, centre.y()), QPointF(centre.x() + circleRadius_, centre.y()));
  p.drawLine(QPointF(centre.x(), centre.y() - circleRadius_), QPointF(centre.x(), centre.y() + circleRadius_));
  const double a = angle_ * kRadiansPerDegree;
  const QPointF at(centre.x() + radius_ * circleRadius_ * std::cos(a), centre.y() - radius_ * circleRadius_ * std::sin(a));
  drawMarker(p, at, 7, overStatus_ == 1 ? 1 : overStatus_ ? 2 : 0);
}

ODVelcronSetLeftView::ODVelcronSetLeftView(QWidget* parent) : ODVelcronSetPointView(kVelcronLeftRadius, parent) {}

// One marker carries two values, which velcronLeftValues splits into brightness and contrast.
// velcronLeftPoint, used by the top control, is the way back.
void ODVelcronSetLeftView::apply() {
  view_->setLeftParms(angle(), radius());
  const VelcronBrightnessContrast v = velcronLeftValues(radius(), angle());
  view_->setBrightness(v.brightness);
  view_->setContrast(v.contrast);
}

ODVelcronSetRightView::ODVelcronSetRightView(QWidget* parent) : ODVelcronSetPointView(kVelcronRightRadius, parent) {}

void ODVelcronSetRightView::apply() {
  view_->setTint(radius(), angle());
  view_->setRightParms(angle(), radius());
}

void ODVelcronSetRightView::resetAngleAndRadius() {
  // The marker moves even before a view is set; the record and the remembered position need the
  // view.
  setAngleAndRadius(0, 0);
  if (view_) {
    view_->setTint(0, 0);
    view_->setRightParms(0, 0);
  }
}

ODVelcronSlider::ODVelcronSlider(QWidget* parent) : ODVelcronControl(parent) { setFixedSize(144, 30); }

void ODVelcronSlider::track(QPointF pos) {
  val_ = velcronSliderValue(pos.x());
  update();
  // The zoom goes to the view alone and stores no undo entry, since it is not part of the state
  // that current() collects.
  if (view_) view_->setZoom(val_);
}
void ODVelcronSlider::mousePressEvent(QMouseEvent* e) {
  pressed_ = true;
  track(e->position());
}
void ODVelcronSlider::mouseMoveEvent(QMouseEvent* e) {
  if (pressed_ && (e->buttons() & Qt::LeftButton)) track(e->position());
}
void ODVelcronSlider::mouseReleaseEvent(QMouseEvent*) {
  pressed_ = false;
  update();
}
void ODVelcronSlider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double y = height() / 2.0;
  p.setPen(QPen(QColor(130, 130, 130), 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(velcronSliderKnobX(0), y), QPointF(velcronSliderKnobX(1), y));
  drawMarker(p, QPointF(velcronSliderKnobX(val_), y), 7, pressed_ ? 2 : 0);
}

ODVelcronColorSwatch::ODVelcronColorSwatch(bool target, QWidget* parent) : QWidget(parent), target_(target) {
  setFixedSize(60, 30);
}

void ODVelcronColorSwatch::paintEvent(QPaintEvent*) {
  if (!parms_) return;
  // The colour is read from the record at paint time, so code that changes either colour has to
  // call update() on the swatch as well.
  const std::uint8_t* c = target_ ? parms_->destColor : parms_->baseCorrectedColor;
  QPainter p(this);
  p.fillRect(rect(), QColor(c[0], c[1], c[2]));
}

// The field holds 256 rows of 256 XRGB pixels: 256 * 256 * 4 = 262144 bytes, with a row stride of
// 1024. changeColorAction and paintEvent rely on the same layout.
ODVelcronColorShiftView::ODVelcronColorShiftView(QWidget* parent) : ODVelcronControl(parent), field_(262144, 0) {
  setFixedSize(int(2 * kVelcronShiftRadius), int(2 * kVelcronShiftRadius));
}

void ODVelcronColorShiftView::setParts(VelcronParms* parms2, ODVelcronColorSwatch* picked, ODVelcronColorSwatch* target) {
  parms2_ = parms2;
  picked_ = picked;
  target_ = target;
}

// Starts a selective correction from a picked colour. Source and target begin equal and the marker
// returns to the centre. The colours have to be in the record before updateColorField renders from
// it, and status 1 is what lets the mouse handlers and the painting use the field. Without a
// second record nothing happens.
void ODVelcronColorShiftView::setSourceColor(int r, int g, int b) {
  if (!parms2_) return;
  saveVelcronTrackCurves(parms2_);
  const std::uint8_t c[3] = {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)};
  std::memcpy(parms2_->baseCorrectedColor, c, 3);
  std::memcpy(parms2_->baseColor, c, 3);
  std::memcpy(parms2_->destColor, c, 3);
  radius_ = angle_ = 0;
  status_ = 1;
  updateColorField();
  report();
  if (picked_) picked_->update();
  if (target_) target_->update();
}

// Renders into the record itself, which also resets its target colour and delta. That suits a
// newly picked colour, where no shift has been made yet.
void ODVelcronColorShiftView::updateColorField() {
  if (parms2_) renderVelcronColorField(parms2_, field_.data());
  update();
}

void ODVelcronColorShiftView::redrawColorField() {
  // Rendering resets the record's target colour and delta: a restored record keeps its own.
  if (parms2_) {
    const auto copy = std::make_unique<VelcronParms>(*parms2_);
    renderVelcronColorField(copy.get(), field_.data());
  }
  update();
}

void ODVelcronColorShiftView::setSelectiveStatus(std::int64_t status) {
  // An unchanged status returns early, without a report or a repaint.
  if (status == status_) return;
  status_ = status;
  report();
  update();
}

void ODVelcronColorShiftView::resetValues() {
  // This is the same initialisation that buildWindow gives the second record, so the reset takes
  // it back to how the dialog opened. Status 0 then shows the prompt to pick a colour.
  if (parms2_) initVelcronEngine(parms2_, 6);
  radius_ = angle_ = 0;
  status_ = 0;
  report();
  update();
}

// Sets the marker silently. restore() has already given the preview these values and asks for the
// repaint itself.
void ODVelcronColorShiftView::setRadiusAndAngle(double radius, double angle, std::int64_t status) {
  radius_ = radius;
  angle_ = angle;
  status_ = status;
}

void ODVelcronColorShiftView::report() {
  if (view_) view_->setSccParms(angle_, radius_, status_);
}

void ODVelcronColorShiftView::track(QPointF pos) {
  const QPointF d = offsetFrom(pos, {double(int(width() / 2.0)), double(int(height() / 2.0))});
  const VelcronCircleHit h = velcronCircleHit(d.x(), d.y(), kVelcronShiftRadius);
  currentRadius_ = h.currentRadius;
  radius_ = h.radius;
  angle_ = h.angle;
  overStatus_ = 2;
  changeColorAction();
  update();
}

// Turns the marker position into a target colour: it finds the field pixel under the marker,
// copies its colour and measures the distance from the source. Then it shifts the curves, reports
// the position for undo and requests a preview. The field must have been rendered before, which
// the handlers ensure by requiring status 1.
void ODVelcronColorShiftView::changeColorAction() {
  if (!parms2_) return;
  const VelcronFieldPixel px = velcronFieldPixel(radius_, angle_);
  // Row 2, column 3 starts at byte 2 * 1024 + 3 * 4 = 2060. The first byte of a pixel is the
  // unused X, so red, green and blue are read from 2061 on.
  const std::uint8_t* f = field_.data() + std::size_t(px.row) * 1024 + std::size_t(px.column) * 4;
  std::memcpy(parms2_->destColor, f + 1, 3);
  double delta = 0;
  // The delta is the sum of the channel differences: from (200, 100, 50) to (190, 120, 50) it is
  // 10 + 20 + 0 = 30. The cast to int keeps the subtraction signed.
  for (int c = 0; c < 3; ++c) delta += std::abs(int(parms2_->destColor[c]) - int(parms2_->baseCorrectedColor[c]));
  parms2_->mDelta = delta;
  if (target_) target_->update();
  shiftVelcronColorCurves(parms2_, px.column, px.row);
  report();
  const std::uint8_t* s = parms2_->baseCorrectedColor;
  const std::uint8_t* t = parms2_->destColor;
  logDebugMessage("Source Color: %d %d %d", s[0], s[1], s[2]);
  logDebugMessage("Dest Color: %d %d %d", t[0], t[1], t[2]);
  logDebugMessage("Delta: %f", parms2_->mDelta);
  if (view_) view_->startPreviewThread();
}

void ODVelcronColorShiftView::mousePressEvent(QMouseEvent* e) {
  // Without a picked colour there is nothing to shift, so the press is ignored and no undo entry
  // is stored.
  if (!active() || status_ != 1) return;
  view_->storeParmsBeforeChange();
  track(e->position());
  hideMouse();
}
void ODVelcronColorShiftView::mouseMoveEvent(QMouseEvent* e) {
  if (!active() || status_ != 1) return;
  if (overStatus_ == 2 && (e->buttons() & Qt::LeftButton)) {
    track(e->position());
    currentRadius_ > 1 ? showMouse() : hideMouse();
    return;
  }
  const QPointF d = offsetFrom(e->position(), {double(int(width() / 2.0)), double(int(height() / 2.0))});
  const std::int64_t over = velcronOverMarker(velcronCircleHit(d.x(), d.y(), kVelcronShiftRadius), radius_, angle_);
  if (over != overStatus_) {
    overStatus_ = over;
    update();
  }
}
void ODVelcronColorShiftView::mouseReleaseEvent(QMouseEvent*) {
  // The pointer was holding the marker, so it becomes hovered instead of idle; the next move tests
  // the real distance.
  if (overStatus_ == 2) overStatus_ = 1;
  showMouse();
  update();
}
void ODVelcronColorShiftView::leaveEvent(QEvent*) {
  if (status_ == 1 && overStatus_ != 2) overStatus_ = 0;
  showMouse();
  update();
}

void ODVelcronColorShiftView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Status 0 draws the prompt, status 1 the colour field, and other values draw nothing.
  if (status_ == 0) {
    p.setPen(QColor(90, 90, 90));
    p.setBrush(QColor(235, 235, 235));
    p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap,
               tr("Pick a colour\nin the preview\nwith the eyedropper"));
    return;
  }
  if (status_ != 1) return;
  const QImage rgb = rgbImageFromXRGBRows(field_.data(), 1024, 256, 256);
  // The square field is clipped to the circle that the marker can reach. The marker is drawn under
  // the same clip, so its outer part is cut off at the rim.
  p.setClipPath([&] {
    QPainterPath c;
    c.addEllipse(QRectF(rect()));
    return c;
  }());
  p.drawImage(QRectF(rect()), rgb);
  if (active()) {
    const QPointF centre(width() / 2.0, height() / 2.0);
    const double a = angle_ * kRadiansPerDegree;
    drawMarker(p,
               QPointF(centre.x() + radius_ * kVelcronShiftRadius * std::cos(a),
                       centre.y() - radius_ * kVelcronShiftRadius * std::sin(a)),
               10, int(overStatus_));
  }
}

// ---- Dialog --------------------------------------------------------------------------

namespace {
QString velcronWindowName() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a screen, a height of 1080 decides the layout. The suffix of the chosen name matters,
  // because buildWindow reads the layout back from it.
  const int height = screen ? screen->availableGeometry().height() : 1080;
  return ODEditVelcronPlusDialog::smallLayoutForScreenHeight(height) ? QStringLiteral("ODEditVelcronPlusDialogSmall")
                                                                     : QStringLiteral("ODEditVelcronPlusDialog");
}
}  // namespace

// The image bridge is shared, but the two records are plain pointers to the caller's data and must
// outlive the dialog.
ODEditVelcronPlusDialog::ODEditVelcronPlusDialog(std::shared_ptr<ODImageDocumentDataBridge> data, VelcronParms* parms,
                                                 VelcronParms* parms2)
    : ODWindowController(velcronWindowName()), data_(std::move(data)), parms_(parms), parms2_(parms2) {}

ODEditVelcronPlusDialog::~ODEditVelcronPlusDialog() = default;

bool ODEditVelcronPlusDialog::buildWindow(QDialog* window) {
  if (!parms_ || !parms2_) return false;
  // Besides giving the preview image, this fills the statistics of the first record, so it has to
  // come before a preview is computed.
  QImage full = velcronLayerImage(data_.get(), parms_);
  if (full.isNull()) return false;
  // The second record is initialised after the checks, so a build that fails above leaves it
  // untouched.
  initVelcronEngine(parms2_, 6);

  const bool small = windowName().endsWith(QStringLiteral("Small"));
  window->setWindowTitle(tr("Velcron"));
  auto* column = new QVBoxLayout(window);
  auto* top = new QHBoxLayout;
  column->addLayout(top);

  preview_ = new ODVelcronPlusView(window);
  preview_->setObjectName(QStringLiteral("velcronPreview"));
  preview_->setAccessibleName(tr("Preview"));
  const QSize area = small ? QSize(560, 420) : QSize(760, 560);
  // This size is provisional: setPreviewImage shrinks the widget to the image's aspect once the
  // picture is known.
  preview_->setFixedSize(area);
  top->addWidget(preview_, 0, Qt::AlignVCenter);

  auto* side = new QVBoxLayout;
  top->addLayout(side);
  pane1Box_ = new QWidget(window);
  auto* p1 = new QVBoxLayout(pane1Box_);
  p1->setContentsMargins(0, 0, 0, 0);
  // Each circle carries its caption below it, the name it also gives assistive tools.
  const auto captioned = [](QWidget* control, const QString& caption, QWidget* parent) {
    auto* box = new QVBoxLayout;
    box->setSpacing(2);
    control->setAccessibleName(caption);
    auto* label = new QLabel(caption, parent);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setBuddy(control);
    box->addWidget(control, 0, Qt::AlignHCenter);
    box->addWidget(label, 0, Qt::AlignHCenter);
    return box;
  };
  top_ = new ODVelcronSetTopView(pane1Box_);
  p1->addLayout(captioned(top_, tr("Correction"), pane1Box_));
  auto* lr = new QHBoxLayout;
  left_ = new ODVelcronSetLeftView(pane1Box_);
  right_ = new ODVelcronSetRightView(pane1Box_);
  lr->addLayout(captioned(left_, tr("Brightness and contrast"), pane1Box_));
  lr->addLayout(captioned(right_, tr("Tint"), pane1Box_));
  p1->addLayout(lr);
  side->addWidget(pane1Box_);

  pane2Box_ = new QWidget(window);
  auto* p2 = new QVBoxLayout(pane2Box_);
  p2->setContentsMargins(0, 0, 0, 0);
  shift_ = new ODVelcronColorShiftView(pane2Box_);
  p2->addLayout(captioned(shift_, tr("Colour field"), pane2Box_));
  auto* swatches = new QHBoxLayout;
  picked_ = new ODVelcronColorSwatch(false, pane2Box_);
  target_ = new ODVelcronColorSwatch(true, pane2Box_);
  swatches->addWidget(picked_);
  swatches->addWidget(target_);
  p2->addLayout(swatches);
  side->addWidget(pane2Box_);
  side->addStretch(1);

  slider_ = new ODVelcronSlider(window);
  slider_->setAccessibleName(tr("Zoom"));
  side->addWidget(slider_, 0, Qt::AlignHCenter);

  auto* buttons = new QHBoxLayout;
  column->addLayout(buttons);
  // The buttons are named after the pane on which they are visible, not the one they open:
  // pane1Button_ leads to pane 2 and the other way round.
  pane1Button_ = new QPushButton(tr("Selective Colour"), window);
  pane2Button_ = new QPushButton(tr("Global Correction"), window);
  undo_ = new QPushButton(tr("Undo"), window);
  redo_ = new QPushButton(tr("Redo"), window);
  auto* defaults = new QPushButton(tr("Default Values"), window);
  previewBox_ = new QCheckBox(tr("Preview"), window);
  previewBox_->setChecked(true);
  auto* cancel = new QPushButton(tr("Cancel"), window);
  auto* ok = new QPushButton(tr("OK"), window);
  ok->setDefault(true);
  for (QWidget* b : {static_cast<QWidget*>(pane1Button_.data()), static_cast<QWidget*>(pane2Button_.data()),
                     static_cast<QWidget*>(undo_.data()), static_cast<QWidget*>(redo_.data()),
                     static_cast<QWidget*>(defaults), static_cast<QWidget*>(previewBox_.data())})
    buttons->addWidget(b);
  buttons->addStretch(1);
  buttons->addWidget(cancel);
  buttons->addWidget(ok);
  connect(pane1Button_, &QPushButton::clicked, this, [this] { switchToPane2(); });
  connect(pane2Button_, &QPushButton::clicked, this, [this] { switchToPane1(); });
  connect(undo_, &QPushButton::clicked, this, [this] { undoPressed(); });
  connect(redo_, &QPushButton::clicked, this, [this] { redoPressed(); });
  connect(defaults, &QPushButton::clicked, this, [this] { defaultValues(); });
  connect(previewBox_, &QCheckBox::toggled, this, [this](bool on) { setShowPreview(on); });
  connect(cancel, &QPushButton::clicked, this, [this] { cancelClick(); });
  connect(ok, &QPushButton::clicked, this, [this] { okClick(); });

  // From here the widgets are connected in dependency order: the preview gets its records, the
  // controls get the preview, and then the preview gets the controls that restore() has to move.
  preview_->setVelcronParms(parms_, parms2_);
  for (ODVelcronControl* c : {static_cast<ODVelcronControl*>(top_.data()), static_cast<ODVelcronControl*>(left_.data()),
                              static_cast<ODVelcronControl*>(right_.data()),
                              static_cast<ODVelcronControl*>(slider_.data()),
                              static_cast<ODVelcronControl*>(shift_.data())})
    c->setImageView(preview_);
  shift_->setParts(parms2_, picked_, target_);
  picked_->setVelcronParms(parms2_);
  target_->setVelcronParms(parms2_);
  preview_->setControls(top_, left_, right_, shift_, picked_, target_, undo_, redo_);
  // Through these two callbacks current() learns which pane is showing and restore() switches it,
  // without the preview knowing the dialog's type.
  preview_->showPane = [this](int pane) { showPane(pane); };
  preview_->pane2Showing = [this] { return pane2_; };
  top_->setLeftView(left_);
  // Needs both the view and the left control set above. It places the arrow and the left marker
  // from the record's values before the window is shown.
  top_->calculateAndSetDependingValues();

  const double scale = std::max(1.0, window->devicePixelRatioF());
  // The area is passed in device pixels: 760 by 560 points at ratio 2 become 1520 by 1120.
  preview_->setPreviewImage(std::move(full), QSize(int(area.width() * scale), int(area.height() * scale)));
  showPane(0);
  // The computation requested by setPreviewImage still waits for the event loop, so the first
  // preview already sees this flag.
  preview_->setVelcronParms2Used(true);
  return true;
}

void ODEditVelcronPlusDialog::showPane(int pane) {
  pane2_ = pane == 1;
  // Opening pane 2 always asks for a new pick. The status is reset before the pane becomes
  // visible, so an old field does not show up first.
  if (pane2_ && shift_) shift_->setSelectiveStatus(0);
  if (pane1Box_) pane1Box_->setVisible(!pane2_);
  if (pane2Box_) pane2Box_->setVisible(pane2_);
  if (pane1Button_) pane1Button_->setVisible(!pane2_);
  if (pane2Button_) pane2Button_->setVisible(pane2_);
  if (preview_) {
    if (pane2_) preview_->setVelcronParms2Used(true);
    preview_->setSelectiveCorrectionActive(pane2_);
  }
}

void ODEditVelcronPlusDialog::switchToPane1() {
  if (!preview_) return;
  // Changing the pane is an undo step too. The entry records which pane is showing, so it must be
  // stored before showPane.
  preview_->storeParmsBeforeChange();
  showPane(0);
}

void ODEditVelcronPlusDialog::switchToPane2() {
  if (!preview_) return;
  // Opening pane 2 also resets the field's status, so the entry has to hold the status from
  // before.
  preview_->storeParmsBeforeChange();
  showPane(1);
}

void ODEditVelcronPlusDialog::undoPressed() {
  if (preview_) preview_->executeUndo();
}

void ODEditVelcronPlusDialog::redoPressed() {
  if (preview_) preview_->executeRedo();
}

void ODEditVelcronPlusDialog::defaultValues() {
  // The left control gets no reset call of its own: the top control resets the field and then
  // places the arrow and the left marker from the record. The single preview request at the end
  // covers all the changes.
  if (top_) top_->resetRadiusAndAngle();
  if (right_) right_->resetAngleAndRadius();
  if (shift_) shift_->resetValues();
  if (picked_) picked_->update();
  if (target_) target_->update();
  if (preview_) preview_->startPreviewThread();
}

void ODEditVelcronPlusDialog::setShowPreview(bool on) {
  if (on == showPreview_) return;
  // The flag is set before the check box. setChecked emits toggled, which calls this method again
  // with the same value, and that inner call then returns at the first test.
  showPreview_ = on;
  if (previewBox_ && previewBox_->isChecked() != on) previewBox_->setChecked(on);
  if (preview_) preview_->setShowPreview(on);
  for (QWidget* w : {static_cast<QWidget*>(top_.data()), static_cast<QWidget*>(left_.data()),
                     static_cast<QWidget*>(right_.data()), static_cast<QWidget*>(shift_.data())})
    if (w) w->update();
}

}  // namespace od
