/*
 * Edits a caller's MordaneRec with three circle controls and a live preview. buildWindow
 * initialises the record from the document's pixels, keeps the starting values for defaultValues,
 * and gives the preview a reduced copy of the picture. Dragging in a circle calls its apply
 * handler, which changes the record and repaints the preview; the preview renders from its
 * untouched pixels at each paint. The view and the dialog share the record by plain pointer, so it
 * must outlive both.
 */
#include "Effects/Dialogs/Widgets/ODEditMordaneDialog.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Backend/Utils/Pasteboard/ODPasteboard.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Effects/Dialogs/States/ODVelcronPlusState.h"
#include "Effects/Dialogs/Widgets/ODXRGBImages.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

namespace {
constexpr double kMordaneRadiansPerDegree = 3.14159265358979323846 / 180.0;
}  // namespace

ODMordaneView::ODMordaneView(QWidget* parent) : QWidget(parent) {}

// Expects tight rows of four bytes a pixel, because shownBitmap reads with a stride of width * 4:
// 560 by 420 needs 940800 bytes.
void ODMordaneView::setPreviewImage(std::vector<std::uint8_t> xrgb, int width, int height) {
  pixels_ = std::move(xrgb);
  width_ = width;
  height_ = height;
  update();
}

void ODMordaneView::setShowPreview(bool on) {
  if (on == showPreview_) return;
  showPreview_ = on;
  update();
}

QImage ODMordaneView::shownBitmap() const {
  if (pixels_.empty() || width_ < 1 || height_ < 1) return {};
  // The effect is applied in place, so it runs on a copy. Working on pixels_ itself would add each
  // repaint's effect to the last.
  std::vector<std::uint8_t> px = pixels_;
  if (showPreview_ && rec_) {
    // The dialog's record, its tables computed on a copy: the caller's stays as edited.
    auto rec = std::make_unique<MordaneRec>(*rec_);
    computeMordaneToneCurve(rec.get());
    computeMordaneTintTables(rec.get());
    applyMordaneToRows(rec.get(), px.data(), std::int64_t(width_) * 4, width_, height_);
  }
  return rgbImageFromXRGBRows(px.data(), std::int64_t(width_) * 4, width_, height_);
}

void ODMordaneView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), 10, 10);
  p.setClipPath(clip);
  const QImage shown = shownBitmap();
  // Stretched to the widget, whose size is in logical units; at scale 2 the bitmap holds about
  // twice as many pixels each way.
  if (!shown.isNull()) p.drawImage(QRectF(rect()), shown);
}

ODMordaneCircleView::ODMordaneCircleView(double circleRadius, double topMargin, QColor point, QWidget* parent)
    : QWidget(parent), circleRadius_(circleRadius), topMargin_(topMargin), point_(point) {
  // Without tracking, moves with no button down would not arrive and the cursor could not change
  // on hovering.
  setMouseTracking(true);
  // Leaves 12 pixels around the circle, enough for the handle of radius 8 and its outline at full
  // radius. A radius of 50 with a top margin of 13 gives 124 by 137.
  setFixedSize(int(2 * circleRadius + 24), int(2 * circleRadius + 24 + topMargin));
}

// In whole pixels with y counted upwards from the bottom edge, unlike Qt's own coordinates. For a
// widget of 124 by 137 with margin 13 it is (62, 62), which paintEvent draws at 75 from the top.
QPointF ODMordaneCircleView::hitCentre() const {
  return {double(int(width() / 2.0)), double(int((height() - topMargin_) / 2.0))};
}

// Moves the handle without calling apply, so the record is untouched. The angle comes first here,
// while apply takes the radius first.
void ODMordaneCircleView::setAngleAndRadius(double angle, double radius) {
  angle_ = angle;
  radius_ = radius;
  update();
}

void ODMordaneCircleView::track(QPointF pos) {
  const QPointF c = hitCentre();
  // Qt's y grows downwards, so it is flipped to match hitCentre: in the 124 by 137 widget a press
  // at (87, 75) gives the offset (25, 0).
  const VelcronCircleHit h = velcronCircleHit(pos.x() - c.x(), (height() - pos.y()) - c.y(), circleRadius_);
  radius_ = h.radius;
  angle_ = h.angle;
  // Being inside decides the cursor only; the radius and angle from the hit are stored and applied
  // either way.
  setCursor(h.inside ? Qt::CrossCursor : Qt::ArrowCursor);
  if (apply) apply(radius_, angle_);
  update();
}

void ODMordaneCircleView::mousePressEvent(QMouseEvent* e) { track(e->position()); }
void ODMordaneCircleView::mouseMoveEvent(QMouseEvent* e) {
  // buttons() is the held state; button() reports no button for a move. A drag edits the value,
  // plain hovering just sets the cursor.
  if (e->buttons() & Qt::LeftButton) {
    track(e->position());
    return;
  }
  const QPointF c = hitCentre();
  const VelcronCircleHit h =
      velcronCircleHit(e->position().x() - c.x(), (height() - e->position().y()) - c.y(), circleRadius_);
  setCursor(h.inside ? Qt::CrossCursor : Qt::ArrowCursor);
}
void ODMordaneCircleView::leaveEvent(QEvent*) { setCursor(Qt::ArrowCursor); }

void ODMordaneCircleView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF centre(width() / 2.0, height() - (height() - topMargin_) / 2.0);
  p.setPen(QPen(QColor(120, 120, 120), 1));
  p.drawEllipse(centre, circleRadius_, circleRadius_);
  const double a = angle_ * kMordaneRadiansPerDegree;
  // radius_ is a fraction of the circle's radius and the angle is in degrees. The sine is
  // subtracted because the painter's y grows downwards: radius 0.5 at 90 degrees in a circle of 50
  // puts the handle 25 above the centre.
  const QPointF at(centre.x() + radius_ * circleRadius_ * std::cos(a), centre.y() - radius_ * circleRadius_ * std::sin(a));
  p.setPen(QPen(QColor(30, 30, 30), 2));
  p.setBrush(point_);
  p.drawEllipse(at, 8, 8);
}

// parms stays the caller's and is edited directly while the dialog is open; the document is held
// by shared ownership.
ODEditMordaneDialog::ODEditMordaneDialog(std::shared_ptr<ODImageDocumentDataBridge> data, MordaneRec* parms)
    : ODWindowController(QStringLiteral("ODEditMordaneDialog")), data_(std::move(data)), parms_(parms) {}

ODEditMordaneDialog::~ODEditMordaneDialog() = default;

bool ODEditMordaneDialog::buildWindow(QDialog* window) {
  if (!parms_ || !data_) return false;
  CGContextRef context = data_->newImageContext();
  if (!context) return false;
  const std::int64_t w = std::int64_t(CGBitmapContextGetWidth(context)), h = std::int64_t(CGBitmapContextGetHeight(context));
  const std::int64_t stride = std::int64_t(CGBitmapContextGetBytesPerRow(context));
  const auto* pixels = static_cast<const std::uint8_t*>(CGBitmapContextGetData(context));
  // The row functions below read four bytes a pixel, so other layouts are refused, and the context
  // is released on this way out too.
  if (!pixels || w < 1 || h < 1 || CGBitmapContextGetBitsPerPixel(context) != 32 ||
      CGBitmapContextGetBitsPerComponent(context) != 8) {
    CGContextRelease(context);
    return false;
  }
  initMordaneFromImage(parms_, pixels, stride, w, h);
  // Read back after the initialisation, so Default Values returns to what this picture gave.
  defaultFactor_ = parms_->factor;
  defaultBrightness_ = parms_->brightness;
  defaultContrast_ = parms_->contrast;
  defaultAlpha_ = parms_->alpha;

  window->setWindowTitle(tr("Mordane Black and White"));
  auto* column = new QVBoxLayout(window);
  auto* row = new QHBoxLayout;
  column->addLayout(row);
  preview_ = new ODMordaneView(window);
  preview_->setAccessibleName(tr("Preview"));
  preview_->setMordaneParms(parms_);
  row->addWidget(preview_, 0, Qt::AlignVCenter);
  auto* side = new QVBoxLayout;
  row->addLayout(side);
  top_ = new ODMordaneTopView(kMordaneTopRadius, 13, QColor(170, 120, 220), window);
  top_->setAccessibleName(tr("Channel mix"));
  side->addWidget(top_, 0, Qt::AlignHCenter);
  auto* pair = new QHBoxLayout;
  left_ = new ODMordaneLeftView(kMordaneSideRadius, 0, QColor(220, 60, 50), window);
  left_->setAccessibleName(tr("Brightness and contrast"));
  right_ = new ODMordaneRightView(kMordaneSideRadius, 0, QColor(240, 210, 60), window);
  right_->setAccessibleName(tr("Tint"));
  pair->addWidget(left_);
  pair->addWidget(right_);
  side->addLayout(pair);
  side->addStretch(1);

  // The image fitted into the preview area, never enlarged.
  const QSize area(560, 420);
  const double scale = std::max(1.0, window->devicePixelRatioF());
  // At scale 2 the area is 1120 by 840 pixels: a 4000 by 3000 picture fills it and the view
  // becomes 560 by 420, while a 300 by 200 one keeps its pixels in a view of 150 by 100.
  QSize fitted = QSize(int(w), int(h)).scaled(QSize(int(area.width() * scale), int(area.height() * scale)), Qt::KeepAspectRatio);
  if (fitted.width() > w || fitted.height() > h) fitted = QSize(int(w), int(h));
  // A very narrow picture can round to zero on one side: 10000 by 1 would come out as 1120 by 0.
  fitted = fitted.expandedTo(QSize(1, 1));
  const QImage whole = rgbImageFromXRGBRows(pixels, stride, int(w), int(h));
  CGContextRelease(context);
  if (whole.isNull()) return false;
  // fitted already carries the proportions; ignoring them here yields exactly that size, which
  // setPreviewImage is told.
  const QImage small = whole.size() == fitted ? whole : whole.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB888);
  preview_->setPreviewImage(xrgbRowsFromImage(small), fitted.width(), fitted.height());
  preview_->setFixedSize(int(std::ceil(fitted.width() / scale)), int(std::ceil(fitted.height() / scale)));

  // Each handler changes the shared record first and then asks for a repaint, which computes the
  // picture from it.
  top_->apply = [this](double r, double a) {
    setMordaneMix(*parms_, r, a);
    preview_->update();
  };
  right_->apply = [this](double r, double a) {
    setMordaneTint(*parms_, r, a);
    preview_->update();
  };
  left_->apply = [this](double r, double a) {
    setMordaneBrightnessContrast(*parms_, r, a);
    preview_->update();
  };

  auto* buttons = new QHBoxLayout;
  column->addLayout(buttons);
  auto* defaults = new QPushButton(tr("Default Values"), window);
  auto* copy = new QPushButton(tr("Copy"), window);
  previewBox_ = new QCheckBox(tr("Preview"), window);
  previewBox_->setChecked(true);
  auto* cancel = new QPushButton(tr("Cancel"), window);
  auto* ok = new QPushButton(tr("OK"), window);
  ok->setDefault(true);
  buttons->addWidget(defaults);
  buttons->addWidget(copy);
  buttons->addWidget(previewBox_);
  buttons->addStretch(1);
  buttons->addWidget(cancel);
  buttons->addWidget(ok);
  connect(defaults, &QPushButton::clicked, this, [this] { defaultValues(); });
  connect(copy, &QPushButton::clicked, this, [this] { copyToClipboard(); });
  connect(previewBox_, &QCheckBox::toggled, this, [this](bool on) { setShowPreview(on); });
  connect(cancel, &QPushButton::clicked, this, [this] { cancelClick(); });
  connect(ok, &QPushButton::clicked, this, [this] { okClick(); });
  return true;
}

void ODEditMordaneDialog::setShowPreview(bool on) {
  // Also ends the loop through the check box: setChecked fires toggled, which calls back with the
  // value already stored.
  if (on == showPreview_) return;
  showPreview_ = on;
  if (previewBox_ && previewBox_->isChecked() != on) previewBox_->setChecked(on);
  if (preview_) preview_->setShowPreview(on);
}

void ODEditMordaneDialog::defaultValues() {
  if (!parms_) return;
  parms_->factor = defaultFactor_;
  parms_->contrast = defaultContrast_;
  parms_->brightness = defaultBrightness_;
  parms_->alpha = defaultAlpha_;
  parms_->tintFactor = 0;
  parms_->tintAlpha = 0;
  // The handles return to the centre through setAngleAndRadius, which skips apply; otherwise the
  // handlers would write over the values just restored.
  for (ODMordaneCircleView* c : {top_.data(), left_.data(), right_.data()})
    if (c) c->setAngleAndRadius(0, 0);
  if (preview_) preview_->update();
}

void ODEditMordaneDialog::copyToClipboard() {
  if (!parms_) return;
  const std::string text = mordaneSettingsText(*parms_);
  // The text's bytes go on the pasteboard without a closing zero.
  generalPasteboard()->writeItems({{kODPasteboardTypeString, ODPasteboardData(text.begin(), text.end())}});
}

}  // namespace od
