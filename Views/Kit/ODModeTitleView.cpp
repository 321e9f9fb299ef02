/*
 * Paints a gradient bar with a title and a wrapping subtitle, and a framed swatch whose colour is
 * asked from a data source at each paint. The bars share one static record of text attributes,
 * made the first time a title is painted or a subtitle is measured and unchanged from then on. The
 * text setters and a resize refit the bar's minimum height to the wrapped subtitle. Painting takes
 * its wrap width from the same subtitleRoom() as that refit, so both work from one layout.
 */
#include "Views/Kit/ODModeTitleView.h"

#include <QApplication>
#include <algorithm>
#include <cmath>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QPalette>

#include "Extensions/Graphics/ODQtGraphics.h"
#include "Extensions/GraphicsCore/ODColorExtensions.h"
#include "Extensions/GraphicsCore/ODDrawingPresets.h"
#include "Views/Kit/ODKitSupport.h"

namespace od {

namespace {

// shadow stays empty when the flat look is in force as the record is made; the text drawing then
// skips its shadow pass.
struct ODModeTitleAttributes {
  QFont font;
  QColor titleColor;
  QColor subtitleColor;
  std::optional<ODShadow> shadow;
};

// Empty until modeTitleAttributesForDrawing() fills it, so that titleAttributesHaveShadow() can
// look at the record without creating it.
std::optional<ODModeTitleAttributes>& modeTitleAttributes() {
  static std::optional<ODModeTitleAttributes> attributes;
  return attributes;
}

// Made at the first drawing with the look then in force, and kept.
const ODModeTitleAttributes& modeTitleAttributesForDrawing() {
  std::optional<ODModeTitleAttributes>& kept = modeTitleAttributes();
  if (!kept) {
    ODModeTitleAttributes a;
    a.font = QApplication::font();
    a.font.setPointSizeF(13);
    a.font.setBold(true);
    a.titleColor = Qt::white;
    a.subtitleColor = QColor::fromRgbF(1, 1, 1, 0.7f);
    if (!kitFlatAppearance()) a.shadow = *standardFontPanelShadow();
    kept = a;
  }
  return *kept;
}

// Draws the text with its lower-left corner at the point (the view's upward coordinates).
double drawModeTitleText(QPainter& painter, const QString& text, double x, double y, double viewHeight,
                         const ODModeTitleAttributes& a, const QColor& color, double wrapWidth = 0) {
  const QFontMetricsF metrics(a.font);
  // The box's top is the view height less y less one line: in a bar of 28 with y 6 and a line
  // height of 16, it is 28 - 6 - 16 = 6.
  QRectF box(x, viewHeight - y - metrics.height(), metrics.horizontalAdvance(text), metrics.height());
  int flags = Qt::AlignLeft | Qt::AlignTop;
  // A wrapWidth of 0 means the text never wraps, which is how the title is drawn.
  if (wrapWidth > 0 && box.width() > wrapWidth) {
    // Wrapped lines, centred in the bar's height.
    flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
    // y no longer counts here: the box spans the full height and the centring flag places the
    // lines.
    box = QRectF(x, 0, wrapWidth, viewHeight);
  }
  painter.setFont(a.font);
  // The shadow is the same text, displaced and without blur, painted first so that the text lies
  // over it.
  if (a.shadow && a.shadow->shadowColor) {
    painter.setPen(toQColor(*a.shadow->shadowColor));
    // A positive shadow height points up.
    painter.drawText(box.translated(a.shadow->shadowOffset.width, -a.shadow->shadowOffset.height), flags, text);
  }
  painter.setPen(color);
  painter.drawText(box, flags, text);
  // The title's width tells paintEvent() where the subtitle starts.
  return box.width();
}

}  // namespace

void ODModeTitleView::setTitle(const QString& title) {
  if (title == title_) return;
  title_ = title;
  fitSubtitleHeight();
  update();
}

// Works leftward from 8 points inside the right edge, taking each button's preferred width plus 6,
// then subtracts the subtitle's start (10, the title's width, 15). The result can be negative in a
// narrow bar. isHidden() is false for a child that merely waits for its parent to be shown, so
// such a button counts.
double ODModeTitleView::subtitleRoom() const {
  const QFontMetricsF metrics(modeTitleAttributesForDrawing().font);
  double right = width() - 8;
  for (const QPushButton* button : findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly))
    if (!button->isHidden()) right -= button->sizeHint().width() + 6;
  return right - (10 + metrics.horizontalAdvance(title_) + 15);
}

void ODModeTitleView::fitSubtitleHeight() {
  double needed = 28;
  // A subtitle without a title is not drawn (and the attributes wait for a drawing).
  const double room = title_.isEmpty() || subtitle_.isEmpty() ? 0 : subtitleRoom();
  if (room > 40) {
    const QFontMetricsF metrics(modeTitleAttributesForDrawing().font);
    // The height of 1e4 only leaves the wrapping unbounded. Three lines of 16 need 48 + 8 = 56; a
    // single one needs 24 and stays at 28.
    needed = std::max(needed, metrics.boundingRect(QRectF(0, 0, room, 1e4), Qt::TextWordWrap, subtitle_).height() + 8);
  }
  const int height = int(std::ceil(needed));
  // Raising the minimum can resize the bar, which calls this method again through resizeEvent();
  // the room depends on the width alone, so that second pass finds the height already set and
  // stops.
  if (minimumHeight() != height) setMinimumHeight(height);
}

void ODModeTitleView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fitSubtitleHeight();
}

void ODModeTitleView::setSubtitle(const QString& subtitle) {
  if (subtitle == subtitle_) return;
  subtitle_ = subtitle;
  fitSubtitleHeight();
  update();
}

std::optional<bool> ODModeTitleView::titleAttributesHaveShadow() {
  const std::optional<ODModeTitleAttributes>& kept = modeTitleAttributes();
  if (!kept) return std::nullopt;
  return kept->shadow.has_value();
}

void ODModeTitleView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRectF bounds = rect();
  const double w = width(), h = height();
  // The band follows the look at every paint, unlike the kept text attributes.
  const bool flat = kitFlatAppearance();
  // Angle 270: the gradient's first colour at the top.
  painter.fillRect(bounds, toQLinearGradient(flat ? *specialModeGradientFlatAppearance() : *specialModeGradient(),
                                             bounds, 270));
  if (!flat) {
    painter.fillRect(QRectF(0, 0, w, 1), toQColor(*ODColor::colorWithCalibratedRed(0.278, 0.584, 0.898, 1)));
    painter.fillRect(QRectF(0, 1, w, 1), toQColor(*ODColor::colorWithCalibratedRed(0.137, 0.439, 0.749, 1)));
    painter.fillRect(QRectF(0, h - 1, w, 1), toQColor(*ODColor::colorWithCalibratedWhite(0.255, 1)));
  }
  // Leaving here also keeps the shared attributes from being made by a bar that has no title.
  if (title_.isEmpty()) return;
  const ODModeTitleAttributes& a = modeTitleAttributesForDrawing();
  // Six points from the bottom in a bar of one line; centred in a taller one.
  const double lineHeight = QFontMetricsF(a.font).height();
  // With a line height of 16, a bar of 56 gives (56 - 16) / 2 = 20.
  const double y = h > 28 ? std::max(6.0, (h - lineHeight) / 2) : 6.0;
  const double titleWidth = drawModeTitleText(painter, title_, 10, y, h, a, a.titleColor);
  // The floor of 40 keeps the wrap width positive when the room is small or negative; 0 would turn
  // wrapping off.
  if (!subtitle_.isEmpty())
    drawModeTitleText(painter, subtitle_, 10 + titleWidth + 15, y, h, a, a.subtitleColor,
                      std::max(40.0, subtitleRoom()));
}

// ---- ODColorWellView -----------------------------------------------------------------------

QColor ODColorWellView::controlShadowColor() { return QColor(128, 128, 128); }
// Read from the palette at each call, so it follows a palette change, unlike the two fixed colours
// beside it.
QColor ODColorWellView::headerColor() { return QApplication::palette().color(QPalette::Highlight); }
QColor ODColorWellView::controlLightHighlightColor() { return Qt::white; }

void ODColorWellView::paintEvent(QPaintEvent* event) {
  if (!dataSource_) return;
  const QRectF r = event->rect();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, false);
  // The layers nest at insets of 0, 1, 4 and 5: a one-point frame, a band three points wide that
  // shows the selection, a second frame, and the swatch.
  frameKitRect(painter, r, 1, controlShadowColor());
  painter.fillRect(r.adjusted(1, 1, -1, -1),
                   dataSource_->isSelectedView(this) ? headerColor() : controlLightHighlightColor());
  frameKitRect(painter, r.adjusted(4, 4, -4, -4), 1, controlShadowColor());
  painter.fillRect(r.adjusted(5, 5, -5, -5), dataSource_->fillColorInView(this));
}

void ODColorWellView::mousePressEvent(QMouseEvent*) {
  if (delegate_) delegate_->mouseDownAction(this);
}

}  // namespace od
