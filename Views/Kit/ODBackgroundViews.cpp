#include "Views/Kit/ODBackgroundViews.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QScrollArea>
#include <algorithm>

#include "Extensions/Graphics/ODQtGraphics.h"
#include "Views/Kit/ODKitSupport.h"

namespace od {

CGSize backgroundFrameSize(CGSize requested, bool useMinimalHeight, double minimumHeight,
                           std::optional<CGSize> scrollContentSize) {
  if (useMinimalHeight) return {requested.width, minimumHeight};
  if (scrollContentSize)
    return {scrollContentSize->width, std::max(minimumHeight, scrollContentSize->height)};
  return requested;
}

QScrollArea* enclosingScrollArea(const QWidget* view) {
  // A scroll area's content sits in its viewport.
  const QWidget* viewport = view ? view->parentWidget() : nullptr;
  auto* area = viewport ? qobject_cast<QScrollArea*>(viewport->parentWidget()) : nullptr;
  return area && area->widget() == view ? area : nullptr;
}

namespace {

std::optional<CGSize> scrollContentSizeOf(const QWidget* view) {
  const QScrollArea* area = enclosingScrollArea(view);
  if (!area) return std::nullopt;
  const QSize visible = area->viewport()->size();
  return CGSize{double(visible.width()), double(visible.height())};
}

// Keeps watching the viewport of the scroll area the view is in, so that the view keeps
// its size rule when the visible area changes.
void watchBackgroundViewport(QWidget* view, QPointer<QWidget>& watched) {
  QScrollArea* area = enclosingScrollArea(view);
  QWidget* viewport = area ? area->viewport() : nullptr;
  if (viewport == watched) return;
  if (watched) watched->removeEventFilter(view);
  watched = viewport;
  if (viewport) viewport->installEventFilter(view);
}

void fillWithColor(QWidget* view, const ODColorRef& color, const QRectF& area) {
  if (!color) return;
  QPainter painter(view);
  painter.fillRect(area, toQColor(*color));
}

}  // namespace

// ---- ODFlippedView -------------------------------------------------------------------------

void ODFlippedView::setBackgroundColor(ODColorRef color) {
  if (color == color_) return;
  color_ = std::move(color);
  update();
}

void ODFlippedView::paintEvent(QPaintEvent* event) { fillWithColor(this, color_, event->rect()); }

// ---- ODGrayBackgroundView ------------------------------------------------------------------

ODGrayBackgroundView::ODGrayBackgroundView(QWidget* parent) : QWidget(parent) {}

void ODGrayBackgroundView::awakeFromNib() { setBackgroundColor(grayBackgroundColor()); }

void ODGrayBackgroundView::setBackgroundColor(ODColorRef color) {
  if (color == color_) return;
  color_ = std::move(color);
  update();
}

void ODGrayBackgroundView::setMinimumHeight(double height) {
  minimumHeight_ = height;
  setFrameSize({double(width()), double(this->height())});
}

void ODGrayBackgroundView::setFrameSize(CGSize size) {
  watchBackgroundViewport(this, watchedViewport_);
  const CGSize s = backgroundFrameSize(size, useMinimalHeight_, minimumHeight_, scrollContentSizeOf(this));
  resize(int(s.width), int(s.height));
}

void ODGrayBackgroundView::paintEvent(QPaintEvent*) { fillWithColor(this, color_, rect()); }

bool ODGrayBackgroundView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watchedViewport_ && event->type() == QEvent::Resize) setFrameSize({double(width()), double(height())});
  return QWidget::eventFilter(watched, event);
}

bool ODGrayBackgroundView::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange) setFrameSize({double(width()), double(height())});
  return QWidget::event(event);
}

// ---- ODFlippedBackgroundView ---------------------------------------------------------------

ODFlippedBackgroundView::ODFlippedBackgroundView(QWidget* parent) : QWidget(parent) {}

void ODFlippedBackgroundView::setBackgroundColor(ODColorRef color) {
  if (color == color_) return;
  color_ = std::move(color);
  update();
}

void ODFlippedBackgroundView::setMinimumHeight(double height) {
  if (height == minimalHeight_) return;
  minimalHeight_ = height;
  setFrameSize({double(width()), double(this->height())});
}

void ODFlippedBackgroundView::setFrameSize(CGSize size) {
  watchBackgroundViewport(this, watchedViewport_);
  const CGSize s = backgroundFrameSize(size, useMinimalHeight_, minimalHeight_, scrollContentSizeOf(this));
  resize(int(s.width), int(s.height));
}

void ODFlippedBackgroundView::paintEvent(QPaintEvent* event) { fillWithColor(this, color_, event->rect()); }

bool ODFlippedBackgroundView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watchedViewport_ && event->type() == QEvent::Resize) setFrameSize({double(width()), double(height())});
  return QWidget::eventFilter(watched, event);
}

bool ODFlippedBackgroundView::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange) setFrameSize({double(width()), double(height())});
  return QWidget::event(event);
}

// ---- ODBackgroundView ----------------------------------------------------------------------

ODBackgroundView::ODBackgroundView(QWidget* parent) : QWidget(parent) {}

void ODBackgroundView::setDrawsBackground(bool draws) {
  if (draws == drawsBackground_) return;
  drawsBackground_ = draws;
  update();
}

ODColorRef ODBackgroundView::backgroundColor() {
  if (!color_) color_ = ODColor::colorWithCalibratedWhite(0, 0);
  return color_;
}

void ODBackgroundView::setBackgroundColor(ODColorRef color) {
  if (color == color_) return;
  color_ = std::move(color);
  update();
}

void ODBackgroundView::paintEvent(QPaintEvent* event) {
  if (!drawsBackground_) return;
  QPainter painter(this);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.fillRect(event->rect(), toQColor(*backgroundColor()));
}

// ---- ODGradientOverlayView -----------------------------------------------------------------

ODGradientOverlayView::ODGradientOverlayView(QWidget* parent)
    : QWidget(parent),
      gradient_(std::make_shared<const ODGradient>(
          ODGradient{ODColor::colorWithCalibratedWhite(1, 0.7), ODColor::colorWithCalibratedWhite(1, 0)})) {}

void ODGradientOverlayView::paintEvent(QPaintEvent*) {
  const QPointF centre = QRectF(rect()).center();
  const double radius = std::min(width(), height()) * 0.5;
  if (radius <= 0) return;
  QRadialGradient radial(centre, radius);
  radial.setColorAt(0, toQColor(*gradient_->startingColor));
  radial.setColorAt(1, toQColor(*gradient_->endingColor));
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // No extension: nothing beyond the rim.
  QPainterPath disc;
  disc.addEllipse(centre, radius, radius);
  painter.fillPath(disc, radial);
}

// ---- Separators, highlight and debug views -------------------------------------------------

void ODGraySeparator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(QPen(lineColor(), 1));
  const double y = height() * 0.5;
  painter.drawLine(QPointF(0, y), QPointF(width(), y));
}

QColor ODGraySeparator::lineColor() const { return Qt::white; }

QColor ODDarkGraySeparator::lineColor() const { return toQColor(*ODColor::colorWithCalibratedWhite(0.3333, 1)); }

ODGrayScrollViewSeparator::ODGrayScrollViewSeparator(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ODGrayScrollViewSeparator::paintEvent(QPaintEvent* event) {
  fillWithColor(this, grayScrollViewSeparatorColor(), event->rect());
}

void ODHighlightView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  frameKitRect(painter, rect(), 1, Qt::red);
}

void ODDebugView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::yellow);
  frameKitRect(painter, rect(), 3, Qt::green);
}

ODTransparentCollectionView::ODTransparentCollectionView(QWidget* parent) : QListView(parent) {
  setFrameShape(QFrame::NoFrame);
  setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);
  setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
}

// ---- ODToolbar -----------------------------------------------------------------------------

void ODToolbar::runCustomizationPanel() {
  if (delegate_.toolbarWillRunCustomizationPalette) delegate_.toolbarWillRunCustomizationPalette(this);
  if (openCustomization) openCustomization();
}

void ODToolbar::configSheetDidEnd(long returnCode, void* contextInfo) {
  if (delegate_.toolbarDidFinishCustomizationPalette) delegate_.toolbarDidFinishCustomizationPalette(this);
  if (endCustomization) endCustomization(returnCode, contextInfo);
}

}  // namespace od
