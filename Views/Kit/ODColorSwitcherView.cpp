/*
 * Holds a foreground and a background colour, draws them as overlapping swatches and turns clicks
 * into changes. A mouse position is flipped to y upward and mapped to an area; clicking a swatch
 * makes it the target of setCurrentColor. Colour changes go through the two setters, which store,
 * redraw, refresh the chooser and then emit, so listeners already read the new value. The chooser
 * hooks are optional and tested before use.
 */
#include "Views/Kit/ODColorSwitcherView.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "Views/Kit/ODKitSupport.h"

namespace od {

ODColorSwitcherView::ODColorSwitcherView(QWidget* parent) : QWidget(parent) {
  // The rectangles are constants reaching to x 57 and y 57, so the size is fixed to fit them.
  setFixedSize(58, 60);
  setObjectName(QStringLiteral("ODColorSwitcherView"));
  setAccessibleName(tr("Colors"));
}

ODColorSwitcherView::Area ODColorSwitcherView::areaAtPoint(CGPoint p) {
  // The order decides the overlap: (30, 30) lies in both swatches and counts as primary. The far
  // edges are excluded, so x 37 is already outside the primary.
  if (CGRectContainsPoint(primaryColorRect(), p)) return Area::primary;
  if (CGRectContainsPoint(secondaryColorRect(), p)) return Area::secondary;
  if (CGRectContainsPoint(swapColorsRect(), p)) return Area::swap;
  if (CGRectContainsPoint(defaultColorRect(), p)) return Area::defaults;
  return Area::none;
}

void ODColorSwitcherView::clickAtPoint(CGPoint p) {
  switch (areaAtPoint(p)) {
    case Area::primary:
      // Set before the chooser opens, so that a colour it sends back at once reaches this swatch.
      changePrimaryColor_ = true;
      if (showColorPanel) showColorPanel(primary_, primaryColorRect());
      break;
    case Area::secondary:
      changePrimaryColor_ = false;
      if (showColorPanel) showColorPanel(secondary_, secondaryColorRect());
      break;
    case Area::swap: swapColors(); break;
    case Area::defaults: setupDefaultColors(); break;
    case Area::none: break;
  }
}

void ODColorSwitcherView::redraw() {
  ++redraws_;
  update();
}

void ODColorSwitcherView::setPrimaryColor(const QColor& c) {
  // This also ends the round trip when a chooser answers a refresh with the colour it was just
  // given.
  if (c == primary_) return;
  primary_ = c;
  redraw();
  refreshColorPanelIfNeed();
  emit primaryColorChanged(c);
}

void ODColorSwitcherView::setSecondaryColor(const QColor& c) {
  if (c == secondary_) return;
  secondary_ = c;
  redraw();
  refreshColorPanelIfNeed();
  emit secondaryColorChanged(c);
}

void ODColorSwitcherView::setCurrentColor(const QColor& c) {
  if (changePrimaryColor_) setPrimaryColor(c);
  else setSecondaryColor(c);
}

void ODColorSwitcherView::refreshColorPanelIfNeed() {
  if (colorPanelServesDelegate && colorPanelServesDelegate() && refreshColorPanel)
    refreshColorPanel(changePrimaryColor_ ? primary_ : secondary_);
}

void ODColorSwitcherView::setupDefaultColors() {
  setPrimaryColor(Qt::black);
  setSecondaryColor(Qt::white);
  // The setters return early for colours already held, so this call refreshes the chooser even
  // when nothing changed.
  refreshColorPanelIfNeed();
}

void ODColorSwitcherView::swapColors() {
  // Both are copied first because the setters overwrite them. Between the two calls both swatches
  // hold the old foreground, which a listener to the first signal can see.
  const QColor front = primary_, back = secondary_;
  setSecondaryColor(front);
  setPrimaryColor(back);
  refreshColorPanelIfNeed();
}

QString ODColorSwitcherView::toolTipForArea(Area a) {
  switch (a) {
    case Area::swap: return tr("Swap foreground and background color (Alt-X)");
    case Area::defaults: return tr("Switch to black and white (Alt-D)");
    case Area::primary: return tr("Foreground color");
    case Area::secondary: return tr("Background color");
    case Area::none: break;
  }
  return {};
}

void ODColorSwitcherView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const double h = height();
  const auto swatch = [&](CGRect r, const QColor& c) {
    const QRectF q = kitQtRect(r, h);
    painter.fillRect(q, c);
    frameKitRect(painter, q, 1, Qt::white);
  };
  // The background goes first so that the foreground covers the overlap, as areaAtPoint decides
  // it.
  swatch(secondaryColorRect(), secondary_);
  swatch(primaryColorRect(), primary_);
  const auto image = [&](const char* name, CGPoint at) {
    const ODKitImage& img = kitImageNamed(name);
    // A missing image is skipped; the swatches and the click areas do not depend on it.
    if (img.isNull()) return;
    drawKitImage(painter, img, kitQtRect(CGRectMake(at.x, at.y, img.size.width(), img.size.height()), h),
                 QRectF(QPointF(), img.size));
  };
  image("Swap_Colors", swapColorsRect().origin);
  image("Default_Colors", defaultColorRect().origin);
  image("Colors", CGPointMake(0, 0));
}

void ODColorSwitcherView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  // Qt's y runs downward: at a height of 60, a click at y 10 becomes 50, within the default
  // button's 44 to 57.
  clickAtPoint(CGPointMake(event->position().x(), height() - event->position().y()));
}

bool ODColorSwitcherView::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString tip = toolTipForArea(areaAtPoint(CGPointMake(help->pos().x(), height() - help->pos().y())));
    // Moving onto an empty spot takes down a tip that is still showing.
    if (tip.isEmpty()) QToolTip::hideText();
    else QToolTip::showText(help->globalPos(), tip, this);
    return true;
  }
  return QWidget::event(event);
}

}  // namespace od
