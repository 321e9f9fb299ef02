/*
 * Draws a reduced picture with a frame over the visible part and turns mouse input into scroll
 * requests. setBaseView() connects the view to its source: observers report a new image or size,
 * and scroll bar signals ask for a repaint. Painting, hit testing and dragging work out the
 * rectangles afresh from the base view, so no frame position is stored. The base view is held
 * weakly and locked at each use. Mouse positions are flipped to y upward before the geometry
 * functions see them.
 */
#include "Views/Palettes/ODOverviewPalette.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include "Extensions/Graphics/ODQtGraphics.h"
#include "Views/Palettes/ODNavigatorGeometry.h"

namespace od {

ODOverviewView::ODOverviewView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("overviewView"));
  setAccessibleName(QStringLiteral("overviewView"));
  // Without tracking, move events arrive only while a button is down, and the hover cursor would
  // not change.
  setMouseTracking(true);
  setMinimumSize(120, 90);
}

ODOverviewView::~ODOverviewView() { setBaseView(nullptr); }

void ODOverviewView::registerObserversForBaseView() {
  auto base = baseView_.lock();
  if (!base) return;
  // The callbacks hold a guarded pointer, so one that runs after this widget is gone does nothing.
  QPointer<ODOverviewView> self(this);
  ODKeyValueObservable& observed = base->baseViewObservable();
  tokens_.push_back(observed.addObserver("contentImage", [self](const std::string&, KeyValueChange change) {
    if (!self || change != KeyValueChange::didChange) return;
    auto view = self->baseView_.lock();
    self->setOverviewImage(view ? view->contentImage() : nullptr);
  }));
  tokens_.push_back(observed.addObserver("size", [self](const std::string&, KeyValueChange change) {
    if (self && change == KeyValueChange::didChange) self->update();
  }));
}

void ODOverviewView::unregisterObserversForBaseView() {
  // If the base view has already gone, there is nothing to remove the observers from and the
  // tokens are just dropped.
  if (auto base = baseView_.lock())
    for (auto token : tokens_) base->baseViewObservable().removeObserver(token);
  tokens_.clear();
}

void ODOverviewView::setBaseView(const std::shared_ptr<ODBaseImageView>& view, QAbstractScrollArea* clipView) {
  // The address tells an expired view from none, as both lock to null; the lock tells a new view
  // from an expired one at the same address.
  if (view.get() == baseViewAddress_ && view == baseView_.lock()) return;
  // Must run before baseView_ is replaced, since it finds the old observers through it.
  unregisterObserversForBaseView();
  for (const auto& c : clipConnections_) disconnect(c);
  clipConnections_.clear();
  baseView_ = view;
  baseViewAddress_ = view.get();
  clipView_ = clipView;
  setOverviewImage(view ? view->contentImage() : nullptr);
  if (clipView) {
    // Scrolling and resizing the window move the frame.
    for (QScrollBar* bar : {clipView->horizontalScrollBar(), clipView->verticalScrollBar()}) {
      clipConnections_.push_back(connect(bar, &QScrollBar::valueChanged, this, [this] { update(); }));
      clipConnections_.push_back(connect(bar, &QScrollBar::rangeChanged, this, [this] { update(); }));
    }
  }
  registerObserversForBaseView();
  update();
}

void ODOverviewView::setOverviewImage(CGImageRef image) {
  if (image == overviewImage_.get()) return;
  overviewImage_ = CGPtr<CGImage>::retained(image);
  // paintEvent() compares only sizes, so a new image of equal size would otherwise keep the old
  // reduction.
  scaled_ = QImage();
  update();
}

CGSize ODOverviewView::overviewImageSize() const {
  CGImageRef image = overviewImage_.get();
  return image ? CGSizeMake(double(CGImageGetWidth(image)), double(CGImageGetHeight(image))) : CGSizeMake(0, 0);
}

CGRect ODOverviewView::overviewImageRect() const {
  return od::overviewImageRect(overviewImageSize(), CGRectMake(0, 0, width(), height()));
}

CGRect ODOverviewView::visibleImageRect() const {
  const CGRect R = overviewImageRect();
  auto base = baseView_.lock();
  if (!base) return R;
  return overviewVisibleImageRect(R, base->visibleRect(), base->bounds(), base->hasHorizontalScroll(),
                                  base->hasVerticalScroll());
}

bool ODOverviewView::hitTestAtPoint(CGPoint p) const { return CGRectContainsPoint(visibleImageRect(), p); }

CGPoint ODOverviewView::viewPoint(QPointF p) const { return CGPointMake(p.x(), height() - p.y()); }

QRectF ODOverviewView::widgetRect(CGRect r) const {
  // The rectangle's upper edge becomes its top: in a height of 180, y 10 and height 40 give a top
  // of 130.
  return QRectF(r.origin.x, height() - r.origin.y - r.size.height, r.size.width, r.size.height);
}

void ODOverviewView::paintEvent(QPaintEvent*) {
  if (!overviewImage_) return;
  const CGRect R = overviewImageRect();
  if (R.size.width <= 0 || R.size.height <= 0) return;
  const QRectF target = widgetRect(R);
  // Counts device pixels: 199 x 49 points at ratio 2 give 398 x 98. The minimum of 1 x 1 keeps a
  // very thin picture from rounding to nothing.
  const QSize pixels = (target.size() * devicePixelRatioF()).toSize().expandedTo(QSize(1, 1));
  if (scaled_.isNull() || scaled_.size() != pixels) {
    // One smooth reduction per picture and size; every frame move only composes it.
    const QImage full = imageWithCGImage(overviewImage_.get());
    if (full.isNull()) return;
    // The target already has the fitted shape, and ignoring the aspect ratio gives exactly the
    // size that the check above expects next time.
    scaled_ = full.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled_.setDevicePixelRatio(devicePixelRatioF());
  }
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setOpacity(0.5);
  painter.drawImage(target, scaled_);
  const QRectF visible = widgetRect(visibleImageRect());
  painter.setOpacity(1.0);
  // The second pass draws the same picture at full strength, clipped to the frame, so both passes
  // line up.
  painter.save();
  painter.setClipRect(visible);
  painter.drawImage(target, scaled_);
  painter.restore();
  painter.setPen(QPen(Qt::white, 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(visible);
}

void ODOverviewView::setupCursorAtPoint(CGPoint p) {
  if (hitTestAtPoint(p))
    setCursor(Qt::OpenHandCursor);
  else
    unsetCursor();
}

void ODOverviewView::mousePressEvent(QMouseEvent* event) {
  auto base = baseView_.lock();
  if (event->button() != Qt::LeftButton || !base || !overviewImage_) return;
  const CGPoint p = viewPoint(event->position());
  const CGRect R = overviewImageRect(), V = visibleImageRect();
  if (CGRectContainsPoint(V, p)) {
    setCursor(Qt::ClosedHandCursor);
    grab_ = overviewGrabPoint(p, V, R);
    return;
  }
  // A click beside the frame leaves grab_ unset, so moving on with the button held does not drag.
  setCursor(Qt::OpenHandCursor);
  base->scrollToPoint(overviewClickScrollPoint(p, V, R, base->bounds()));
}

void ODOverviewView::mouseMoveEvent(QMouseEvent* event) {
  const CGPoint q = viewPoint(event->position());
  auto base = baseView_.lock();
  if (grab_ && base && (event->buttons() & Qt::LeftButton)) {
    // Each move is worked out from the fixed grab point, not from the previous move, so rounding
    // does not add up during a drag.
    base->scrollToPoint(overviewDragScrollPoint(q, *grab_, overviewImageRect(), base->bounds()));
    return;
  }
  setupCursorAtPoint(q);
}

void ODOverviewView::mouseReleaseEvent(QMouseEvent* event) {
  grab_.reset();
  setupCursorAtPoint(viewPoint(event->position()));
}

void ODOverviewView::leaveEvent(QEvent*) {
  // During a drag the closed hand stays, even when the pointer leaves the widget.
  if (!grab_) unsetCursor();
}

ODOverviewPalette::ODOverviewPalette() : ODPalette("ODOverviewPalette"), overviewView_(new ODOverviewView(this)) {
  setObjectName(QStringLiteral("ODOverviewPalette"));
  setWindowTitle(tr("Overview"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 4, 4, 4);
  column->addWidget(overviewView_);
  if (!hasStoredFrame()) resize(240, 180);
}

}  // namespace od
