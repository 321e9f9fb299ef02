/*
 * Draws floating panels from nine stretched picture pieces, turns drags on them into window moves
 * and resizes, and keeps window frames inside a screen's free area. A press in a content view
 * stores the window frame and the pointer position; later moves compute a new frame from those
 * stored values through the plain rule functions, and the release clears them. Panel frames have y
 * upward from the bottom of the primary screen and are flipped to and from Qt's y-down geometry at
 * the panel's accessors. The close button belongs to the panel but sits inside the current content
 * view, so code that replaces views or subviews has to carry it over. The work-area helpers serve
 * other top-level windows too and keep to Qt's coordinates.
 */
#include "Views/Kit/ODPanels.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QTreeView>

#include <algorithm>

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWindow>
#include <QWheelEvent>

namespace od {

// ---- Rules ---------------------------------------------------------------------------------

std::array<ODPanelPieceDrawing, kODPanelPieceCount> panelPieceDrawings(CGRect frame, const ODPanelPieceSizes& s) {
  const double x = frame.origin.x, y = frame.origin.y, w = frame.size.width, h = frame.size.height;
  const auto at = [&s](ODPanelPiece p) { return s[static_cast<int>(p)]; };
  const CGSize LB = at(ODPanelPiece::leftBottom), LM = at(ODPanelPiece::leftMiddle), LT = at(ODPanelPiece::leftTop);
  const CGSize MB = at(ODPanelPiece::middleBottom), MT = at(ODPanelPiece::middleTop);
  const CGSize RB = at(ODPanelPiece::rightBottom), RM = at(ODPanelPiece::rightMiddle), RT = at(ODPanelPiece::rightTop);
  // The lower pieces are drawn at the single-precision 0.9.
  const double lower = static_cast<double>(0.9f);
  // Middle pieces are measured against the side pieces of their own row, so the seams meet even
  // when corner sizes differ: in a frame 200 wide with bottom corners 10 and 14 wide, the bottom
  // middle starts at x + 10 and is 176 wide. The entries follow the order of ODPanelPiece, which
  // is also the painting order.
  return {{
      {ODPanelPiece::leftBottom, CGRectMake(x, y, LB.width, LB.height), lower},
      {ODPanelPiece::leftMiddle, CGRectMake(x, y + LB.height, LM.width, h - LB.height - LT.height), lower},
      {ODPanelPiece::leftTop, CGRectMake(x, y + h - LT.height, LT.width, LT.height), 1.0},
      {ODPanelPiece::middleBottom, CGRectMake(x + LB.width, y, w - LB.width - RB.width, MB.height), lower},
      {ODPanelPiece::middleMiddle,
       CGRectMake(x + LM.width, y + MB.height, w - LM.width - RM.width, h - MB.height - MT.height), lower},
      {ODPanelPiece::middleTop, CGRectMake(x + LT.width, y + h - MT.height, w - LT.width - RT.width, MT.height), 1.0},
      {ODPanelPiece::rightMiddle, CGRectMake(x + w - RM.width, y + RB.height, RM.width, h - RB.height - RT.height),
       lower},
      {ODPanelPiece::rightTop, CGRectMake(x + w - RT.width, y + h - RT.height, RT.width, RT.height), 1.0},
      {ODPanelPiece::rightBottom, CGRectMake(x + w - RB.width, y, RB.width, RB.height), lower},
  }};
}

// The inset of 36 on both sides keeps the title centred. A 200 × 100 frame at the origin with a
// left top piece 20 high gives (36, 80, 128, 16). A frame narrower than 72 gives a negative width,
// which paintEvent tests for before drawing.
CGRect panelTitleRect(CGRect frame, CGSize leftTopSize) {
  return CGRectMake(frame.origin.x + 36, frame.origin.y + frame.size.height - leftTopSize.height,
                    frame.size.width - 72, 16);
}

// A 15 × 15 knob in a 200 × 100 frame at the origin gives (184, 1, 16, 16).
CGRect panelKnobArea(CGRect frame, CGSize knob) {
  return CGRectMake(frame.origin.x + frame.size.width - knob.width - 1, frame.origin.y + 1, knob.width + 1,
                    knob.height + 1);
}

// With y upward the top edge is origin.y + height, so growing by dy has to lower the origin by dy.
// The limits are applied afterwards; a maximum below the minimum wins, being tested last.
CGRect panelResizedFrame(CGRect start, double dx, double dy, CGSize minSize, CGSize maxSize) {
  CGRect f = start;
  f.size.width += dx;
  f.size.height += dy;
  f.origin.y -= dy;
  if (minSize.width > 0 && minSize.width > f.size.width) f.size.width = minSize.width;
  if (maxSize.width > 0 && maxSize.width < f.size.width) f.size.width = maxSize.width;
  // The origin is corrected before the height is overwritten, because the correction needs the old
  // height. Start y 100, height 200, dy -150 gives y 250, height 50; a minimum of 80 moves y to
  // 220, and the top is still 300.
  if (minSize.height > 0 && minSize.height > f.size.height) {
    f.origin.y += f.size.height - minSize.height;
    f.size.height = minSize.height;
  }
  if (maxSize.height > 0 && maxSize.height < f.size.height) {
    f.origin.y += f.size.height - maxSize.height;
    f.size.height = maxSize.height;
  }
  return f;
}

// Just the top is limited; the panel may be dragged past the other three edges. With the visible
// top at 1000, a frame 200 high moved to y 850 would reach 1050 and is put back to y 800.
CGRect panelMovedFrame(CGRect start, double dx, double dy, CGRect visibleFrame) {
  CGRect f = start;
  f.origin.x += dx;
  f.origin.y -= dy;
  const double top = visibleFrame.origin.y + visibleFrame.size.height;
  if (f.origin.y + f.size.height > top) f.origin.y = top - f.size.height;
  return f;
}

// ---- Content views -------------------------------------------------------------------------

namespace {

const ODKitImage& panelLookImage(const char* name) { return kitImageNamed(name); }

// The names are indexed by the enum's value, so their order has to match ODPanelPiece. The three
// title pieces are the same pictures as in the dark gray look.
const char* grayPieceName(ODPanelPiece piece) {
  static constexpr const char* names[kODPanelPieceCount] = {
      "W_Bottom_Left",   "W_Left_Middle",    "Tools_Title_Left",   "W_Bottom_Middle", "W_Center",
      "Tools_Title_Center", "W_Right_Middle", "Tools_Title_Right", "W_Bottom_Right"};
  return names[static_cast<int>(piece)];
}

const char* darkGrayPieceName(ODPanelPiece piece) {
  static constexpr const char* names[kODPanelPieceCount] = {
      "H_Baloon_Bottom_Left", "H_Baloon_Left_Center",  "Tools_Title_Left",  "H_Baloon_Bottom_Center",
      "H_Baloon_Fill",        "Tools_Title_Center",    "H_Baloon_Right_Center", "Tools_Title_Right",
      "H_Baloon_Bottom_Right"};
  return names[static_cast<int>(piece)];
}

// A missing image counts as size zero, which lets the layout rules run for the base view too.
CGSize kitImageSize(const ODKitImage* image) {
  return image ? CGSize{image->size.width(), image->size.height()} : CGSize{};
}

// A wheel event handed to the view under the pointer; one flag per look, so an event
// that comes back to the same look is dropped instead of recursing.
void forwardPanelWheel(QWidget* view, QWheelEvent* event, bool& running) {
  if (running) return;
  // sendEvent delivers at once, and a wheel event the target ignores travels up through its
  // parents, possibly back to this view, while the flag is still set.
  running = true;
  QWidget* target = view->window()->childAt(view->window()->mapFromGlobal(event->globalPosition().toPoint()));
  if (target && target != view) {
    // The copy is needed because the local position must be in the target's coordinates; the
    // global position and the rest carry over unchanged.
    QWheelEvent copy(target->mapFromGlobal(event->globalPosition()), event->globalPosition(), event->pixelDelta(),
                     event->angleDelta(), event->buttons(), event->modifiers(), event->phase(), event->inverted());
    QCoreApplication::sendEvent(target, &copy);
  }
  running = false;
}

}  // namespace

ODBaseContentView::ODBaseContentView(QWidget* parent) : QWidget(parent) {}

const ODKitImage* ODBaseContentView::pieceImage(ODPanelPiece) const { return nullptr; }
const ODKitImage* ODBaseContentView::resizeKnobImage() const { return nullptr; }

ODPanelPieceSizes ODBaseContentView::pieceSizes() const {
  ODPanelPieceSizes sizes;
  for (int i = 0; i < kODPanelPieceCount; ++i) sizes[i] = kitImageSize(pieceImage(static_cast<ODPanelPiece>(i)));
  return sizes;
}

CGSize ODBaseContentView::resizeKnobSize() const { return kitImageSize(resizeKnobImage()); }

// Without a parent the height used for the flip ends at the view's own bottom edge, so its y comes
// out as 0.
CGRect ODBaseContentView::viewFrame() const {
  const double parentHeight = parentWidget() ? parentWidget()->height() : height() + y();
  return kitViewRect(QRectF(geometry()), parentHeight);
}

// Takes over the given views and destroys the children that are not in the list, so callers must
// not keep pointers to replaced ones. The close button is found through the window, hence it is
// spared only once this view is inside its panel.
void ODBaseContentView::setSubviews(const std::vector<QWidget*>& subviews) {
  auto* panel = qobject_cast<ODBasePanel*>(window());
  QPushButton* close = panel ? panel->closeButton() : nullptr;
  // The loop runs over a returned copy of the list, so detaching a child does not disturb it.
  // Deletion is deferred because the call may come from a signal of the very child being removed.
  for (QWidget* child : this->subviews()) {
    if (std::find(subviews.begin(), subviews.end(), child) == subviews.end() && child != close) {
      child->hide();
      child->setParent(nullptr);
      child->deleteLater();
    }
  }
  // Raising the views one after another makes the stacking follow the list, the last one in front.
  // Changing a widget's parent hides it, hence the show() for newcomers; views already here keep
  // their visibility.
  for (QWidget* view : subviews) {
    if (view->parentWidget() != this) {
      view->setParent(this);
      view->show();
    }
    view->raise();
  }
  if (close) {
    if (close->parentWidget() != this) {
      close->setParent(this);
      close->show();
    }
    close->lower();
  }
}

// Qt keeps the children in stacking order, as raise() and lower() move them within the list. Child
// windows such as dialogs are left out; the close button is included.
std::vector<QWidget*> ODBaseContentView::subviews() const {
  std::vector<QWidget*> out;
  for (QObject* child : children())
    if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow()) out.push_back(widget);
  return out;
}

void ODBaseContentView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const double h = height();
  // The pieces are placed within the view's own bounds (a content view's frame starts at
  // its window's origin).
  const CGRect frame = CGRectMake(0, 0, width(), h);
  const QRectF dirty(event->rect());
  for (const ODPanelPieceDrawing& d : panelPieceDrawings(frame, pieceSizes())) {
    const ODKitImage* image = pieceImage(d.piece);
    if (!image || image->isNull()) continue;
    // The pieces are laid out with y upward and flipped here with the view's height; those outside
    // the area to repaint are skipped.
    const QRectF destination = kitQtRect(d.destination, h);
    if (!destination.intersects(dirty)) continue;
    drawKitImage(painter, *image, destination, QRectF(QPointF(0, 0), image->size), d.fraction,
                 QPainter::CompositionMode_Source);
  }
  const QString title = window()->windowTitle();
  const QRectF titleRect = kitQtRect(panelTitleRect(frame, pieceSizes()[static_cast<int>(ODPanelPiece::leftTop)]), h);
  if (!title.isEmpty() && titleRect.intersects(dirty) && titleRect.width() > 0) {
    // Built at the first title drawn and shared by all content views from then on.
    static const QFont titleFont = [] {
      QFont f = QGuiApplication::font();
      f.setPointSizeF(11);
      return f;
    }();
    painter.setFont(titleFont);
    painter.setPen(Qt::white);
    const QString shown = QFontMetricsF(titleFont).elidedText(title, Qt::ElideRight, titleRect.width());
    painter.drawText(titleRect, Qt::AlignHCenter | Qt::AlignTop, shown);
  }
}

void ODBaseContentView::mousePressEvent(QMouseEvent* event) {
  // In a window that is no panel the start frame is still recorded, but mouseMoveEvent then does
  // nothing with it.
  auto* panel = qobject_cast<ODNotBecomeKeyPanel*>(window());
  startWindowFrame_ = panel ? panel->windowFrame() : kitViewRect(QRectF(window()->frameGeometry()), 0);
  startLocation_ = ODNotBecomeKeyPanel::screenPointFromGlobal(event->globalPosition());
  const CGRect frame = viewFrame();
  // The knob area comes from the frame in the parent, the point from the view's own coordinates.
  // The two agree because the panel keeps its content view at its origin and filling it.
  const CGRect knob = panelKnobArea(frame, resizeKnobSize());
  const QPointF local = event->position();
  const CGPoint point = CGPointMake(local.x(), height() - local.y());
  if (CGRectContainsPoint(knob, point)) {
    // In the knob area of a panel that cannot be resized the state stays idle, so such a press
    // neither resizes nor moves.
    if (panel && panel->isResizable()) state_ = MouseState::resizing;
  } else {
    state_ = MouseState::dragging;
  }
  // QWidget's handler ignores the press, so the event has to be accepted after this call, not
  // before.
  QWidget::mousePressEvent(event);
  // Kept, so that the drag's moves come to this view.
  event->accept();
}

void ODBaseContentView::mouseMoveEvent(QMouseEvent* event) {
  auto* panel = qobject_cast<ODNotBecomeKeyPanel*>(window());
  if (!panel || state_ == MouseState::idle) return;
  const CGPoint now = ODNotBecomeKeyPanel::screenPointFromGlobal(event->globalPosition());
  // Both distances are taken from the press, not from the previous move, so rounding does not add
  // up and a panel held at a limit meets the pointer again on the way back. A pointer going from y
  // 500 down to 480 gives dy = 20.
  const double dx = now.x - startLocation_.x, dy = startLocation_.y - now.y;
  if (state_ == MouseState::resizing) {
    panel->setWindowFrame(panelResizedFrame(startWindowFrame_, dx, dy, panel->minSize(), panel->maxSize()));
  } else {
    const CGRect moved = panelMovedFrame(startWindowFrame_, dx, dy, ODNotBecomeKeyPanel::mainScreenVisibleFrame());
    // Skips needless geometry changes, for instance while the panel is held against the top and
    // the pointer goes on upward.
    if (!(moved == panel->windowFrame())) panel->setWindowFrame(moved);
  }
}

void ODBaseContentView::mouseReleaseEvent(QMouseEvent*) {
  startWindowFrame_ = CGRectZero;
  startLocation_ = CGPoint{};
  state_ = MouseState::idle;
}

const ODKitImage* ODGrayContentView::pieceImage(ODPanelPiece piece) const {
  return &panelLookImage(grayPieceName(piece));
}
const ODKitImage* ODGrayContentView::resizeKnobImage() const { return &panelLookImage("ResizeWindow"); }

void ODGrayContentView::wheelEvent(QWheelEvent* event) {
  // Static, so one flag serves all gray views; the dark gray look has its own.
  static bool running = false;
  forwardPanelWheel(this, event, running);
}

const ODKitImage* ODDarkGrayContentView::pieceImage(ODPanelPiece piece) const {
  return &panelLookImage(darkGrayPieceName(piece));
}
const ODKitImage* ODDarkGrayContentView::resizeKnobImage() const { return &panelLookImage("ResizeWindow"); }

void ODDarkGrayContentView::wheelEvent(QWheelEvent* event) {
  static bool running = false;
  forwardPanelWheel(this, event, running);
}

// ---- Window manager frames ----------------------------------------------------------------

QMargins windowManagerFrameMargins(const QWidget* window) {
  // Margins learned from another window are kept for the rest of the run and not measured again.
  static QMargins known;
  static bool learned = false;
  // A frame starting at (100, 70) round contents starting at (102, 100) gives a left margin of 2
  // and a top margin of 30.
  const auto of = [](const QWidget* w) {
    const QRect outer = w->frameGeometry(), inner = w->geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
  };
  // A top margin of 0 means no title bar has been reported yet, as before the window manager has
  // framed the window; such a window teaches nothing.
  const auto framed = [&](const QWidget* w) { return w && w->isVisible() && w->isWindow() && of(w).top() > 0; };
  if (framed(window)) return of(window);
  if (!learned) {
    for (const QWidget* w : QApplication::topLevelWidgets())
      if (framed(w) && !(w->windowFlags() & Qt::FramelessWindowHint)) {
        known = of(w);
        learned = true;
        break;
      }
  }
  if (learned) return known;
  // The last resort is a guess from the style: a title bar of 24 gives a top margin of 26 and no
  // borders at the sides. It is not stored, so a real frame can still be learned later.
  const int title = QApplication::style() ? QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight) : 20;
  return QMargins(0, title + 2, 0, 0);
}

void keepFrameInWorkArea(QWidget* window) {
  if (!window || !window->isWindow()) return;
  const QMargins margins =
      (window->windowFlags() & Qt::FramelessWindowHint) ? QMargins() : windowManagerFrameMargins(window);
  const QRect inside = window->geometry();
  QRect frame = inside.marginsAdded(margins);
  const QScreen* best = nullptr;
  // Starting below zero lets even a screen without overlap be chosen at first; the primary screen
  // then takes its place when no screen overlaps. On equal overlaps the earlier screen stays.
  long bestArea = -1;
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect common = screen->availableGeometry() & frame;
    const long area = common.isEmpty() ? 0 : long(common.width()) * common.height();
    if (area > bestArea) {
      bestArea = area;
      best = screen;
    }
  }
  if (bestArea <= 0) best = QGuiApplication::primaryScreen();
  if (!best) return;
  const QRect area = best->availableGeometry();
  // Right and bottom are corrected first so that left and top have the last word. A frame 1200
  // wide in an area 1000 wide from 0 goes to left -200, then back to 0, and overflows on the
  // right.
  if (frame.right() > area.right()) frame.moveRight(area.right());
  if (frame.bottom() > area.bottom()) frame.moveBottom(area.bottom());
  if (frame.left() < area.left()) frame.moveLeft(area.left());
  if (frame.top() < area.top()) frame.moveTop(area.top());
  const QRect placed = frame.marginsRemoved(margins);
  if (placed.topLeft() != inside.topLeft()) window->setGeometry(placed);
}

namespace {
/// Waits for the first exposure of a window's native window, then keeps its frame in the
/// work area; it goes after that one time.
class FramedWindowWatcher final : public QObject {
 public:
  // The window is the parent, so the watcher goes with it if it is never exposed.
  explicit FramedWindowWatcher(QWidget* window) : QObject(window), window_(window) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    // An expose event also arrives when a window stops being visible, so the handle's present
    // state is checked as well.
    if (event->type() == QEvent::Expose && window_ && window_->windowHandle() &&
        window_->windowHandle()->isExposed()) {
      watched->removeEventFilter(this);
      // After the exposure's own handling, when the frame's extents have been read.
      QTimer::singleShot(0, window_, [window = window_] {
        if (window) keepFrameInWorkArea(window);
      });
      // Deferred, because the object is still inside its own event filter. The event itself is
      // passed on, so the window handles its exposure as usual.
      deleteLater();
    }
    return false;
  }

 private:
  QPointer<QWidget> window_;
};
}  // namespace

void keepFrameInWorkAreaWhenFramed(QWidget* window) {
  if (!window || !window->isWindow()) return;
  // Forces the native window into being; before that windowHandle() is null and there would be
  // nothing to watch.
  window->winId();
  if (QWindow* handle = window->windowHandle()) handle->installEventFilter(new FramedWindowWatcher(window));
}

void fitWindowToWorkArea(QWidget* window) {
  if (!window || !window->isWindow()) return;
  const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QMargins margins =
      (window->windowFlags() & Qt::FramelessWindowHint) ? QMargins() : windowManagerFrameMargins(window);
  const QRect area = screen->availableGeometry();
  // An area of 1000 × 700 with a top margin of 30 reduces a window of 1200 × 800 to 1000 × 670. A
  // smaller window keeps its size, since nothing here enlarges it.
  const int width = std::min(window->width(), area.width() - margins.left() - margins.right());
  const int height = std::min(window->height(), area.height() - margins.top() - margins.bottom());
  if (width < window->width() || height < window->height()) window->resize(width, height);
  // Placed now with the margins known or guessed so far, and again after the first exposure, when
  // they can be measured.
  keepFrameInWorkArea(window);
  keepFrameInWorkAreaWhenFramed(window);
}

void fitFileDialogColumns(QFileDialog* panel) {
  // The detail list is looked up by the object name Qt's own dialog gives it. A dialog without
  // such a child is left as it is.
  auto* tree = panel ? panel->findChild<QTreeView*>(QStringLiteral("treeView")) : nullptr;
  if (!tree) return;
  // Size, kind and date take the width their texts need, whole; the name takes the
  // rest and, when even that is short, loses the middle of a long name rather than its
  // extension.
  tree->setTextElideMode(Qt::ElideMiddle);
  QHeaderView* header = tree->header();
  // Otherwise the last column would take the spare width that is meant for the name in column 0.
  header->setStretchLastSection(false);
  header->setMinimumSectionSize(40);
  header->setSectionResizeMode(0, QHeaderView::Stretch);
  for (int column = 1; column < header->count(); ++column)
    header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
}

// ---- Panels --------------------------------------------------------------------------------

ODNotBecomeKeyPanel::ODNotBecomeKeyPanel(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  // Showing the panel leaves the active window active.
  setAttribute(Qt::WA_ShowWithoutActivating);
}

namespace {
double primaryScreenHeight() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry().height() : 0.0;
}
}  // namespace

// Flipped with the primary screen's height whichever screen the panel is on, so all frames and
// points share one origin. With a height of 1080, a panel at Qt y 100 and 200 high has y 780 and
// its top at 980, just where screenPointFromGlobal puts global y 100.
CGRect ODNotBecomeKeyPanel::windowFrame() const { return kitViewRect(QRectF(geometry()), primaryScreenHeight()); }

// Rounded to whole units, so reading the frame back may differ by a fraction from what was set.
void ODNotBecomeKeyPanel::setWindowFrame(CGRect frame) {
  setGeometry(kitQtRect(frame, primaryScreenHeight()).toRect());
}

CGRect ODNotBecomeKeyPanel::mainScreenVisibleFrame() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? kitViewRect(QRectF(screen->availableGeometry()), primaryScreenHeight()) : CGRectZero;
}

CGPoint ODNotBecomeKeyPanel::screenPointFromGlobal(QPointF global) {
  return CGPointMake(global.x(), primaryScreenHeight() - global.y());
}

ODBasePanel::ODBasePanel(CGRect contentRect, bool resizable, QWidget* parent)
    : ODNotBecomeKeyPanel(parent), isResizable_(resizable) {
  setAttribute(Qt::WA_TranslucentBackground);
  setWindowFrame(contentRect);
  // During this constructor the virtual closeNormalImage() is still the base one and returns null,
  // so no button is made here; a subclass with an image has to call again from its own
  // constructor.
  addCloseWidget();
}

QPushButton* makePanelCloseButton(QWidget* view, const ODKitImage& image) {
  if (image.isNull()) return nullptr;
  auto* button = new QPushButton(view);
  button->setFlat(true);
  button->setFocusPolicy(Qt::NoFocus);
  button->setStyleSheet(QStringLiteral("border: none; padding: 0px;"));
  // Prefers the double-size picture and marks it with ratio 2, so 28 pixels cover 14 points and
  // stay sharp on dense screens.
  QPixmap pixmap = QPixmap::fromImage(image.scale2.isNull() ? image.scale1 : image.scale2);
  if (!image.scale2.isNull()) pixmap.setDevicePixelRatio(2);
  button->setIcon(QIcon(pixmap));
  button->setIconSize(image.size.toSize());
  // 4 points from the left edge and 3 from the top; it stays at the top left.
  button->setGeometry(4, 3, int(image.size.width()), int(image.size.height()));
  // The window is looked up now, so the view must already be in the window the button is to close.
  QObject::connect(button, &QPushButton::clicked, view->window(), &QWidget::close);
  return button;
}

void ODBasePanel::addCloseWidget() {
  const ODKitImage* image = closeNormalImage();
  if (!image || image->isNull()) return;
  // Repeated calls keep the existing button. The guarded pointer turns null if the button was
  // destroyed, and the next call then makes a new one.
  if (!closeButton_)
    closeButton_ = makePanelCloseButton(contentView_ ? contentView_.data() : static_cast<QWidget*>(this), *image);
  closeButton_->setGeometry(4, 3, int(image->size.width()), int(image->size.height()));
  if (contentView_ && closeButton_->parentWidget() != contentView_) {
    closeButton_->setParent(contentView_);
    closeButton_->show();
  }
}

// The panel takes ownership: the previous view is deleted later and must not be used again. Null
// leaves the panel without a content view.
void ODBasePanel::setContentView(QWidget* view) {
  if (contentView_ == view) return;
  // Has to come before the old view is deleted, since the button is its child and would be
  // destroyed with it. The move hides the button until it is shown in the next view.
  if (closeButton_ && closeButton_->parentWidget() == contentView_) closeButton_->setParent(this);
  if (contentView_) contentView_->deleteLater();
  contentView_ = view;
  if (!view) return;
  view->setParent(this);
  view->setGeometry(rect());
  view->show();
  if (closeButton_ && closeButton_->parentWidget() != view) {
    closeButton_->setParent(view);
    closeButton_->show();
  }
  // Puts the button above the children the view brought along; a later setSubviews of the content
  // view lowers it to the back.
  if (closeButton_) closeButton_->raise();
}

void ODBasePanel::resizeEvent(QResizeEvent* event) {
  if (contentView_) contentView_->setGeometry(rect());
  ODNotBecomeKeyPanel::resizeEvent(event);
}

ODGrayPanel::ODGrayPanel(CGRect contentRect, bool resizable, QWidget* parent)
    : ODBasePanel(contentRect, resizable, parent) {
  // By now closeNormalImage() resolves to this class, so this call is the one that makes the
  // button.
  addCloseWidget();
}

const ODKitImage* ODGrayPanel::closeNormalImage() const { return &kitImageNamed("Close_Normal"); }

ODNeverBecomeKeyGrayPanel::ODNeverBecomeKeyGrayPanel(CGRect contentRect, bool resizable, QWidget* parent)
    : ODGrayPanel(contentRect, resizable, parent) {
  // Tells the window system not to give this window the focus; canBecomeKeyWindow() merely reports
  // the same rule to callers. It is set before the first showing, as changing flags hides a
  // visible window.
  setWindowFlag(Qt::WindowDoesNotAcceptFocus);
}

ODNeverBecomeKeyPanel::ODNeverBecomeKeyPanel(QWidget* parent) : ODNotBecomeKeyPanel(parent) {
  setWindowFlag(Qt::WindowDoesNotAcceptFocus);
}

}  // namespace od
