/*
 * Implements five small controls that add behaviour or painting to Qt and to the kit's drawn
 * buttons and pop-ups. The link opens its address on the press and leaves the click to the base
 * class. The toolbar pop-up holds a press back until either the release or a timer decides between
 * action and menu, with pressedAt_ marking a press still undecided. The multi-state button keeps
 * its index in its cell, and the widget repaints and signals only when the cell reports a change.
 * The address opener is shared by the link buttons of the whole process.
 */
#include "Views/Kit/Drawn/ODDrawnLinks.h"

#include <QDesktopServices>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <cstdio>

namespace od {

// ---- The link button ----------------------------------------------------------------------

namespace {

// A static inside a function is built on first use, so replacing the opener works at any time,
// even before a link exists. The reference lets the setter write to the same object that the press
// handler calls.
std::function<bool(const QUrl&)>& addressOpener() {
  static std::function<bool(const QUrl&)> opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  return opener;
}

}  // namespace

ODLinkButton::ODLinkButton(QWidget* parent) : QAbstractButton(parent) {
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
}

bool ODLinkButton::isOpenableAddress(const QUrl& url) {
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("mailto")) return !url.path().isEmpty();
  return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

void ODLinkButton::setAddressOpener(std::function<bool(const QUrl&)> opener) {
  // An empty function restores the desktop handler, so the stored opener can be called without a
  // check for null.
  addressOpener() = opener ? std::move(opener) : [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

QFont ODLinkButton::titleFont() const {
  // The this-> is needed: the local variable hides the method of the same name, even within its
  // own initialiser.
  QFont font = this->font();
  font.setUnderline(highlighted_);
  return font;
}

QSize ODLinkButton::sizeHint() const {
  const QFontMetricsF metrics(titleFont());
  // Fractions are rounded up so that the last glyph is not cut, and two points are added: an
  // advance of 40.3 gives 41 + 2 = 43.
  return QSize(int(std::ceil(metrics.horizontalAdvance(text()))) + 2, int(std::ceil(metrics.height())));
}

void ODLinkButton::setHighlighted(bool highlighted) {
  // Repaints only on a real change, as the underline is the one thing that depends on the flag.
  if (highlighted_ == highlighted) return;
  highlighted_ = highlighted;
  update();
}

void ODLinkButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(titleFont());
  painter.setPen(QColor(Qt::blue));
  painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

void ODLinkButton::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  setHighlighted(true);
}

void ODLinkButton::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  setHighlighted(false);
}

void ODLinkButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && !alternateTitle_.isEmpty()) {
    // Strict parsing turns a malformed address into an invalid URL instead of repairing it, and
    // isOpenableAddress then refuses it. The check comes before the opener, so a replaced opener
    // too receives only accepted addresses. A refused one is logged, cut to 200 characters.
    const QUrl url(alternateTitle_, QUrl::StrictMode);
    if (isOpenableAddress(url))
      addressOpener()(url);
    else
      std::fprintf(stderr, "[OD] the link \"%s\" was not opened: only http, https and mailto addresses are opened\n",
                   alternateTitle_.left(200).toUtf8().constData());
  }
  // Reached whether or not something was opened: the base class needs the press in order to send
  // clicked at the release.
  QAbstractButton::mousePressEvent(event);
}

// ---- The filter pop-up ----------------------------------------------------------------------

const ODKitImage& ODFilterPopUpButtonCell::piece(int which, const ODPopUpState& s) const {
  // Disabled is tested first and so wins over highlighted. Piece 0 is the left cap, 1 the middle,
  // and any other number the right cap.
  if (!s.enabled) return which == 0 ? leftCapDisabledImage() : which == 1 ? centerFillDisabledImage() : rightCapDisabledImage();
  if (s.highlighted) return which == 0 ? leftCapPressedImage() : which == 1 ? centerFillPressedImage() : rightCapPressedImage();
  return which == 0 ? leftCapNormalImage() : which == 1 ? centerFillNormalImage() : rightCapNormalImage();
}

QRectF ODFilterPopUpButtonCell::barRect(const QRectF& f, const ODPopUpState& s) const {
  // The right cap's height stands for the whole bar. With a 17-high picture in a 30-high frame the
  // bar would run from 6.5 to 23.5 and is widened to 6 to 24; in a 29-high frame it falls exactly
  // on 6 to 23.
  const double rh = piece(2, s).size.height();
  return drawnIntegralRect(QRectF(f.x(), f.y() + (f.height() - rh) / 2, f.width(), rh));
}

void ODFilterPopUpButtonCell::drawBezel(QPainter& painter, const QRectF& f, const ODPopUpState& s) const {
  drawThreePart(painter, piece(0, s), piece(1, s), piece(2, s), barRect(f, s));
}

// The state is ignored, so the title stays white when pressed or disabled. The font is the
// application's default with only its size changed.
std::optional<ODTitleStyle> ODFilterPopUpButtonCell::titleStyle(const ODPopUpState&) const {
  QFont font;
  font.setPointSizeF(systemFontSizeForControlSize(ODControlSize::small));
  return ODTitleStyle{font, QColor(Qt::white), std::nullopt, QPointF()};
}

// ---- The toolbar pop-up ---------------------------------------------------------------------

ODImageToolbarItemPopup::ODImageToolbarItemPopup(QWidget* parent)
    : ODDrawnPopUpButton(std::make_unique<ODPopUpButtonCell>(), parent) {
  // The timer starts at the first reading and is shared by the pop-ups that keep this clock. Its
  // starting point does not matter, because only the difference between two readings is used.
  clock_ = [] {
    static QElapsedTimer started = [] {
      QElapsedTimer t;
      t.start();
      return t;
    }();
    return started.elapsed();
  };
  longPress_.setSingleShot(true);
  longPress_.setInterval(kLongPressMs);
  // Still down after half a second: the menu opens.
  connect(&longPress_, &QTimer::timeout, this, [this] {
    // An empty pressedAt_ means the press has already been settled. It is cleared before the menu
    // opens, so the release that follows goes to the base class and does not run the click action.
    if (!pressedAt_) return;
    pressedAt_.reset();
    showPopup();
  });
}

QRectF ODImageToolbarItemPopup::imagePart() const {
  const QRectF r(rect());
  // For an 80-point width the picture part ends at x = 66, so a press at x = 70 belongs to the
  // arrow.
  return QRectF(r.x(), r.y(), r.width() - 14, r.height());
}

void ODImageToolbarItemPopup::mousePressEvent(QMouseEvent* event) {
  // Anything but a left press on the picture part, with an action set, behaves as in a plain
  // pop-up. The base class is not told of a press that is kept here, which is what stops the menu
  // from opening at once.
  if (!imageClickAction_ || event->button() != Qt::LeftButton || !imagePart().contains(event->position()))
    return ODDrawnPopUpButton::mousePressEvent(event);
  pressedAt_ = clock_();
  // The timer runs on real time even when setClock has replaced the clock; the replaced clock
  // affects only the comparison at the release.
  longPress_.start();
}

void ODImageToolbarItemPopup::mouseReleaseEvent(QMouseEvent* event) {
  if (!pressedAt_ || event->button() != Qt::LeftButton) return ODDrawnPopUpButton::mouseReleaseEvent(event);
  const qint64 held = clock_() - *pressedAt_;
  // The press is closed and the timer stopped before the action or the menu runs, so a late
  // timeout cannot open the menu a second time.
  pressedAt_.reset();
  longPress_.stop();
  // Exactly 500 ms counts as long. The menu is opened here when the release is handled before the
  // timer has fired.
  if (held < kLongPressMs)
    imageClickAction_();
  else
    showPopup();
}

// ---- Shadow text ----------------------------------------------------------------------------

void ODShadowTextCell::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRectF r = contentsRect();
  const int flags = int(alignment()) | (wordWrap() ? Qt::TextWordWrap : Qt::TextSingleLine);
  painter.setFont(font());
  // The blur spread as a faint ring one point around the offset text.
  QColor faint = shadowColor();
  faint.setAlphaF(0.35f);
  painter.setPen(faint);
  // With the offset (0, 1) and radius 1 the faint copies land at (-1, 1), (1, 1), (0, 0) and (0,
  // 2).
  for (QPointF d : {QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1)})
    painter.drawText(r.translated(shadowOffset() + d * shadowBlurRadius()), flags, text());
  painter.setPen(shadowColor());
  painter.drawText(r.translated(shadowOffset()), flags, text());
  // The text itself comes last because it must cover the shadow, including the faint copy that
  // lies exactly under it.
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(r, flags, text());
}

// ---- The multi-state button -----------------------------------------------------------------

void ODMultiStateButtonCell::setImages(const std::string& image, const std::string& alternateImage) {
  // Only the names are replaced; the state index is kept. An index now past the end shows no
  // picture until nextState brings it back into range.
  images_.clear();
  if (image.empty()) return;
  images_.push_back(image);
  if (!alternateImage.empty()) images_.push_back(alternateImage);
}

void ODMultiStateButtonCell::addImage(const std::string& name) {
  if (!name.empty()) images_.push_back(name);
}

std::string ODMultiStateButtonCell::imageForState(int index) const {
  return index >= 0 && index < int(images_.size()) ? images_[std::size_t(index)] : std::string();
}

int ODMultiStateButtonCell::nextState() const {
  // Without pictures there is nothing to cycle through: the state stays 0.
  if (images_.empty()) return 0;
  const int n = int(images_.size());
  // The remainder keeps the sign of its left side in C++, so n is added and the remainder taken
  // again to handle a negative state. With n = 3, state 2 gives 0, and state -5 gives -4 % 3 = -1,
  // then 2.
  return ((state() + 1) % n + n) % n;
}

bool ODMultiStateButtonCell::setMultipleState(int index) {
  // The index is stored as given. One without a picture is dealt with when drawing, where
  // imageForState returns an empty name and the title is drawn instead.
  if (index == state_) return false;
  state_ = index;
  return true;
}

void ODMultiStateButtonCell::drawInterior(QPainter& painter, const QRectF& frame, const ODButtonState& s,
                                          const QString& title) const {
  const std::string name = imageForState(s.highlighted ? nextState() : state());
  if (name.empty()) return ODButtonCell::drawInterior(painter, frame, s, title);
  const ODKitImage& image = drawnImage(name);
  // Centres the picture at its own size: 30 x 16 in a 40 x 22 frame starts at (5, 3).
  drawDrawnImageAt(painter, image,
                   QPointF(frame.x() + (frame.width() - image.size.width()) / 2,
                           frame.y() + (frame.height() - image.size.height()) / 2));
}

ODMultiStateButton::ODMultiStateButton(QWidget* parent)
    : ODDrawnButton(std::make_unique<ODMultiStateButtonCell>(), parent) {
  // Although checkable, the button is not toggled by a click, because nextCheckState is overridden
  // to step through the pictures.
  setCheckable(true);
}

void ODMultiStateButton::setMultipleState(int index) {
  // An unchanged index causes neither repaint nor signal, so clicking a button with no picture or
  // just one stays silent. The cell is updated before the signal, and a slot that reads
  // multipleState() gets the new value.
  if (!multiStateCell()->setMultipleState(index)) return;
  update();
  emit multipleStateChanged(multipleState());
}

// A click moves to the next picture instead of turning the button on or off.
void ODMultiStateButton::nextCheckState() { setMultipleState(multiStateCell()->nextState()); }

}  // namespace od
