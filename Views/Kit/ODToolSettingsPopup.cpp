/*
 * Places a balloon window beside a rectangle, paints it from pictures and keeps track of the one
 * pop-up that is open. Showing sizes the window from its content, computes its place, hands the
 * arrow's side to the balloon and fades the window in. A key, a click in the margin or the window
 * system hides the window, whose hide event calls the controller's hide(); that empties the shared
 * state and frees the controller later from the event loop. Places are computed with y upward and
 * turned to Qt's downward y just before use.
 */
#include "Views/Kit/ODToolSettingsPopup.h"

#include <QApplication>
#include <QChildEvent>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <cmath>

#include "Views/Kit/ODKitSupport.h"

namespace od {

// The height follows from the arrow alone: for a rectangle at (300, 400) of 28 by 28, a 200 by 120
// window and p = 2/3, y is 400 + 14 - 80 = 334. x is 300 - 200 = 100 on the left or 328 on the
// right.
ODPopupPlacement popupPlacementNearRect(CGRect r, bool atLeft, CGSize size, double p, double d, CGRect v) {
  const double w = size.width, h = size.height;
  ODPopupPlacement placement;
  placement.origin.y = r.origin.y + r.size.height / 2 - h * p;
  // The transparent margin d may stand off the screen: at x = -9 with d = 9 the balloon starts at
  // 0 and stays. The other side is taken without a second test, so the window flips at most once.
  const auto leaves = [&](double x) { return x + d < v.origin.x || x + w - d > v.origin.x + v.size.width; };
  const double left = r.origin.x - w, right = r.origin.x + r.size.width;
  if (atLeft) {
    placement.origin.x = left;
    placement.anchorX = 1;
    if (leaves(left)) {
      placement.origin.x = right;
      placement.anchorX = 0;
    }
  } else {
    placement.origin.x = right;
    placement.anchorX = 0;
    if (leaves(right)) {
      placement.origin.x = left;
      placement.anchorX = 1;
    }
  }
  return placement;
}

// ---- The balloon ---------------------------------------------------------------------

namespace {

// This list feeds the completeness test, while paintEvent asks for the pictures by name; a picture
// added there has to be added here too, or its absence goes unnoticed.
constexpr const char* kBalloonImages[11] = {
    "H_Baloon_Top_Left",     "H_Baloon_Top_Right",    "H_Baloon_Top_Center",   "H_Baloon_Bottom_Left",
    "H_Baloon_Bottom_Right", "H_Baloon_Bottom_Center", "H_Baloon_Left_Center", "H_Baloon_Right_Center",
    "H_Baloon_LeftArrow",    "H_Baloon_RightArrow",   "H_Baloon_Fill"};

const ODKitImage& img(const char* name) { return kitImageNamed(name); }

}  // namespace

ODBaloonView::ODBaloonView(QWidget* parent) : QWidget(parent) {
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setColor(QColor(0, 0, 0, 128));
  shadow->setOffset(0, 3);
  shadow->setBlurRadius(4);
  setGraphicsEffect(shadow);
}

bool ODBaloonView::imagesComplete() {
  // Worked out at the first call and kept for the whole run, so the pictures must be loadable by
  // then.
  static const bool complete = [] {
    for (const char* name : kBalloonImages)
      if (img(name).isNull()) return false;
    return true;
  }();
  return complete;
}

void ODBaloonView::setAnchor(double x, double y) {
  anchorX_ = x;
  anchorY_ = y;
  update();
}

void ODBaloonView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const double H = height();
  // The balloon is laid out with y upward, so the bottom pieces start at a.origin.y; kitQtRect
  // turns each rectangle back for the painter.
  const CGRect a = kitViewRect(QRectF(activeArea()), H);
  if (!imagesComplete()) {
    painter.fillRect(kitQtRect(a, H), palette().color(QPalette::Button));
    return;
  }
  const auto size = [](const char* name) { return img(name).size; };
  const QSizeF BL = size("H_Baloon_Bottom_Left"), BR = size("H_Baloon_Bottom_Right"), TL = size("H_Baloon_Top_Left"),
               TR = size("H_Baloon_Top_Right"), TC = size("H_Baloon_Top_Center"), RC = size("H_Baloon_Right_Center");
  const double maxX = a.origin.x + a.size.width, maxY = a.origin.y + a.size.height;
  const auto piece = [&](const char* name, double x, double y, double w, double h) {
    // In a small balloon the corners can use up the whole length, which leaves a centre piece no
    // size or a negative one.
    if (w <= 0 || h <= 0) return;
    const ODKitImage& image = img(name);
    drawKitImage(painter, image, kitQtRect(CGRectMake(x, y, w, h), H), QRectF(QPointF(), image.size));
  };
  piece("H_Baloon_Fill", a.origin.x + BL.width(), a.origin.y + BL.height(), a.size.width - 2 * BL.width(),
        a.size.height - 2 * BL.height());
  piece("H_Baloon_Bottom_Left", a.origin.x, a.origin.y, BL.width(), BL.height());
  piece("H_Baloon_Bottom_Center", a.origin.x + BL.width(), a.origin.y, a.size.width - BL.width() - BR.width(), BL.height());
  piece("H_Baloon_Bottom_Right", maxX - BR.width(), a.origin.y, BR.width(), BR.height());
  piece("H_Baloon_Right_Center", maxX - RC.width(), a.origin.y + BR.height(), RC.width(),
        a.size.height - BR.height() - TR.height());
  piece("H_Baloon_Top_Right", maxX - TR.width(), maxY - TR.height(), RC.width(), TR.height());
  piece("H_Baloon_Top_Center", a.origin.x + TL.width(), maxY - TC.height(), a.size.width - TL.width() - TR.width(),
        TR.height());
  piece("H_Baloon_Top_Left", a.origin.x, maxY - TC.height() + TR.height() - TL.height(), TL.width(), TL.height());
  piece("H_Baloon_Left_Center", a.origin.x, a.origin.y + BL.height(), TL.width(),
        a.size.height - BL.height() - TL.height());
  // The arrow, its middle at the anchor's height.
  const ODKitImage& arrow = img(anchorX_ < 0.5 ? "H_Baloon_LeftArrow" : "H_Baloon_RightArrow");
  // The arrow lies at the widget's outer edge, in the margin. Its height counts from the bottom:
  // with H = 120 and an anchor of 2/3 its middle is at 80, the same fraction that placed the
  // window.
  const double x = anchorX_ < 0.5 ? 0 : width() - arrow.size.width();
  const double y = anchorY_ * H - arrow.size.height() / 2;
  piece(anchorX_ < 0.5 ? "H_Baloon_LeftArrow" : "H_Baloon_RightArrow", x, y, arrow.size.width(), arrow.size.height());
}

void ODBaloonView::mousePressEvent(QMouseEvent* event) {
  if (!activeArea().contains(event->position().toPoint())) {
    // The slot closes the pop-up, yet this view is still alive on the next line because hide()
    // puts off the deletion.
    emit marginClicked();
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

// ---- The window ----------------------------------------------------------------------

ODPopupPanel::ODPopupPanel(ODToolSettingsPopup* owner)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint), owner_(owner),
      baloon_(new ODBaloonView(this)) {
  setAttribute(Qt::WA_TranslucentBackground);
  setObjectName(QStringLiteral("ODPopupPanel"));
  connect(baloon_, &ODBaloonView::marginClicked, this, [this] { close(); });
}

void ODPopupPanel::childEvent(QChildEvent* event) {
  QWidget::childEvent(event);
  // The child may still be under construction here, so nothing beyond its being a widget is relied
  // on. Deeper widgets are reached by eventFilter, which passes the filter on as they are added;
  // controls therefore have to be created inside a parent that is already in this window.
  if (event->added() && event->child()->isWidgetType()) event->child()->installEventFilter(this);
}

bool ODPopupPanel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ChildAdded) {
    auto* child = static_cast<QChildEvent*>(event)->child();
    if (child->isWidgetType()) child->installEventFilter(this);
  }
  // Return and Escape close the pop-up wherever the keyboard is, also in a field.
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
      // Accepting the ShortcutOverride makes Qt deliver the key as a KeyPress instead of
      // triggering a shortcut. The window closes on that KeyPress, and returning true keeps the
      // key from the field.
      if (event->type() == QEvent::KeyPress) close();
      event->accept();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// The filter sits on the children, so keys sent to the window itself are handled here.
void ODPopupPanel::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

// While hide() is closing the window, currentToolSettingsPopup() returns null, so the call does
// not come round again. The comparison matters because hide() closes whichever pop-up is current,
// which need not be this window's owner.
void ODPopupPanel::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Closed by the window system (a click outside, the focus gone) or by a key: the
  // controller lets go of its pop-up.
  if (owner_ && ODToolSettingsPopup::currentToolSettingsPopup() == owner_) owner_->hide();
}

// ---- The controller --------------------------------------------------------------------

namespace {
struct PopupState {
  std::unique_ptr<ODToolSettingsPopup> current;
  bool hiding = false;
};
PopupState& popupState() {
  static PopupState state;
  return state;
}
}  // namespace

ODToolSettingsPopup::ODToolSettingsPopup() : panel_(new ODPopupPanel(this)) {
  content_ = new QWidget(panel_->baloonView());
  content_->move(ODBaloonView::kMargin, ODBaloonView::kMargin);
}

ODToolSettingsPopup::~ODToolSettingsPopup() {
  // The window outlives the controller until the event loop deletes it; a hide event in between
  // must not reach the freed controller.
  if (panel_) {
    // Only the owner link is cut: a wildcard disconnect would also cut the window's
    // destroyed() signal, which the accessibility cache needs to forget it.
    panel_->releaseOwner();
    panel_->deleteLater();
  }
}

ODToolSettingsPopup* ODToolSettingsPopup::currentToolSettingsPopup() {
  PopupState& s = popupState();
  return s.hiding ? nullptr : s.current.get();
}

// The assignment destroys a pop-up still held here at once, so an open one has to be hidden first,
// as createInstance does.
void ODToolSettingsPopup::setCurrent(std::unique_ptr<ODToolSettingsPopup> popup) {
  popupState().current = std::move(popup);
}

void ODToolSettingsPopup::fitToContent() {
  if (!panel_ || !content_) return;
  content_->adjustSize();
  const QSize inside = content_->size();
  // A content of 182 by 102 gives a window of 200 by 120.
  const QSize whole(inside.width() + 2 * ODBaloonView::kMargin, inside.height() + 2 * ODBaloonView::kMargin);
  panel_->baloonView()->setGeometry(QRect(QPoint(), whole));
  panel_->resize(whole);
}

void ODToolSettingsPopup::hide() {
  PopupState& s = popupState();
  if (s.hiding) return;  // closing the window hides again
  s.hiding = true;
  std::unique_ptr<ODToolSettingsPopup> closing = std::move(s.current);
  if (closing && closing->panel_) {
    closing->panel_->close();
  }
  s.hiding = false;
  // Freed after the event that closed it has been handled.
  if (closing) {
    // hide() can run deep inside a key or mouse event of the pop-up's own widgets, so deleting
    // here would free objects still in use up the call stack. Ownership passes to the queued call.
    ODToolSettingsPopup* raw = closing.release();
    QMetaObject::invokeMethod(qApp, [raw] { delete raw; }, Qt::QueuedConnection);
  }
}

void ODToolSettingsPopup::showNearRect(CGRect r, bool atLeft) {
  if (!panel_) return;
  // The size has to be settled first, since the place is computed from it.
  fitToContent();
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double screenHeight = screen ? screen->geometry().height() : 0;
  const CGRect visible = screen ? kitViewRect(QRectF(screen->availableGeometry()), screenHeight) : CGRectZero;
  const double p = arrowProportion();
  const QSize size = panel_->size();
  const ODPopupPlacement at = popupPlacementNearRect(r, atLeft, CGSizeMake(size.width(), size.height()), p,
                                                     ODBaloonView::kMargin, visible);
  panel_->baloonView()->setAnchor(at.anchorX, p);
  // Screen coordinates with y upward to Qt's: the window's top edge.
  const QPoint topLeft(int(std::lround(at.origin.x)), int(std::lround(screenHeight - at.origin.y - size.height())));
  panel_->move(topLeft);
  // Made transparent before it is shown, or the window would flash at full strength before the
  // fade.
  panel_->setWindowOpacity(0.0);
  panel_->show();
  panel_->activateWindow();
  // As the window's child, the animation goes with it if the pop-up is deleted before the fade
  // ends.
  auto* fade = new QPropertyAnimation(panel_, "windowOpacity", panel_);
  fade->setDuration(150);
  fade->setStartValue(0.0);
  fade->setEndValue(1.0);
  fade->setEasingCurve(QEasingCurve::OutCubic);
  fade->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace od
