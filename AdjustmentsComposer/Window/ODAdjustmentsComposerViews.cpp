/*
 * Draws the composer's picture and its list of adjustments, and builds the control panels that sit
 * inside the list's items. The preview turns mouse, wheel, pinch and arrow-key input into scroll
 * bar moves or calls to its delegate, and leaves the geometry to ODPreviewViewRules. The list asks
 * its data source for titles, panels and controllers, wraps them in items and places them by
 * ODAdjustmentListRules; a change of content, collapsed state or drag position ends in
 * relayoutWithItem. The slider panels write to a shared controller and read the values back
 * through refresh(), so the controller holds the true values and the widgets only show them.
 */
#include "AdjustmentsComposer/Window/ODAdjustmentsComposerViews.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEnterEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QNativeGestureEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QWheelEvent>
#include <QWindow>
#include <cmath>
#include <cstring>

#include "Extensions/Graphics/ODCursorExtensions.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "Extensions/GraphicsCore/ODColorExtensions.h"
#include "Backend/Utils/RowBands.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {

// A null colour reference gives the fallback, so callers can paint without a check.
QColor kitColor(const ODColorRef& color, QColor fallback) { return color ? toQColor(*color) : fallback; }

// Turns a CGImage into a QImage that Qt can draw. Opaque 8-bit RGB pictures in one common layout
// are copied byte by byte; the rest go through imageWithCGImage. A null input, or a target that
// can't be allocated, gives a null QImage.
QImage composerPicture(CGImageRef image) {
  if (!image) return QImage();
  const std::size_t w = CGImageGetWidth(image), h = CGImageGetHeight(image), rowBytes = CGImageGetBytesPerRow(image);
  const CGBitmapInfo info = CGImageGetBitmapInfo(image);
  const CGColorSpaceRef space = CGImageGetColorSpace(image);
  CGDataProviderRef provider = CGImageGetDataProvider(image);
  const std::uint8_t* bytes = provider ? CGDataProviderGetBytePtr(provider) : nullptr;
  // Drawing an opaque picture 1:1 gives its colour with alpha 255. Tight rows that fill
  // the provider exactly mean the picture starts at its data (not a part of a larger
  // one); a picture of any other kind is drawn.
  const bool plainXRGB = bytes && w > 0 && h > 0 && w <= std::size_t(INT32_MAX / 4) && h <= std::size_t(INT32_MAX) &&
                         !CGImageIsMask(image) && CGImageGetBitsPerComponent(image) == 8 &&
                         CGImageGetBitsPerPixel(image) == 32 &&
                         (info & kCGBitmapAlphaInfoMask) == kCGImageAlphaNoneSkipFirst &&
                         (info & kCGBitmapByteOrderMask) == kCGBitmapByteOrderDefault && space &&
                         CGColorSpaceGetModel(space) == kCGColorSpaceModelRGB && rowBytes == 4 * w &&
                         CGDataProviderGetSize(provider) / rowBytes == h && CGDataProviderGetSize(provider) % rowBytes == 0;
  if (!plainXRGB) return imageWithCGImage(image);
  // The casts to int can't overflow: plainXRGB has already limited the width to INT32_MAX / 4 and
  // the height to INT32_MAX.
  QImage out(int(w), int(h), QImage::Format_RGBA8888_Premultiplied);
  if (out.isNull()) return QImage();
  // bits() may detach the image's data, so it is called once here and the bands share the plain
  // pointer.
  uchar* const target = out.bits();
  const std::size_t targetRowBytes = std::size_t(out.bytesPerLine());
  // A call gets the rows from first up to but not including end and writes to those rows alone, so
  // bands that don't overlap never touch the same bytes.
  forRowBands(h, w * 8, [&](std::size_t first, std::size_t end) {
    for (std::size_t y = first; y < end; ++y) {
      const std::uint8_t* from = bytes + y * rowBytes;
      uchar* to = target + y * targetRowBytes;
      for (std::size_t x = 0; x < w; ++x, from += 4, to += 4) {
        // The source holds an unused byte and then red, green and blue; the target wants red,
        // green, blue, alpha. Bytes 9, 200, 100, 50 become 200, 100, 50, 255. With alpha at 255,
        // premultiplied and plain colour are the same, so no multiplication is needed.
        to[0] = from[1];
        to[1] = from[2];
        to[2] = from[3];
        to[3] = 255;
      }
    }
  });
  return out;
}

namespace {

// The kit's colours of the composer's list.
QColor composerHeaderColor() { return kitColor(adjustComposerHeaderColor(), QColor(62, 62, 62)); }
QColor composerItemBackground() { return kitColor(adjustListViewItemBackgroundColor(), QColor(78, 78, 78)); }
QColor composerBottomColor() { return kitColor(adjustComposerBottomColor(), QColor(35, 35, 35)); }
QColor composerTitleColor() { return kitColor(adjustComposerTitleColor(), QColor(242, 242, 242)); }

// Natural scrolling follows the global default the preferences store keeps (off unless set).
bool naturalScrolling() { return UserDefaults::standardUserDefaults().boolForKey("com.apple.swipescrolldirection"); }

}  // namespace

// ---- Preview view ------------------------------------------------------------------------------

ODImageAdjustmentPreviewView::ODImageAdjustmentPreviewView(QWidget* parent) : QWidget(parent) {
  // The arrow keys reach keyPressEvent only while the view has focus, which a click or Tab gives
  // it.
  setFocusPolicy(Qt::StrongFocus);
  // Without tracking, move events would come only while a button is down, and mouseMoveEvent could
  // not refresh the cursor on a plain hover.
  setMouseTracking(true);
  // Qt doesn't clear the background before painting, so paintEvent fills the exposed rectangle
  // itself once there is a picture.
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(0, 0);
}


// Walks up the parents, since QScrollArea puts its widget inside a viewport and is therefore not
// the direct parent. Gives null while the view is in no scroll area; callers have to check.
QScrollArea* ODImageAdjustmentPreviewView::scrollArea() const {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* area = qobject_cast<QScrollArea*>(w)) return area;
  return nullptr;
}

double ODImageAdjustmentPreviewView::scaleFactor() const {
  const QWidget* top = window();
  // There is no native window, and so no screen to ask, until the top-level widget has been
  // created; 1.0 stands in until then.
  if (!top || !top->windowHandle()) return 1.0;
  return top->windowHandle()->devicePixelRatio();
}

void ODImageAdjustmentPreviewView::setImage(const QImage& image) {
  // Equal cache keys mean the same pixels, so the frame and scroll position stay untouched. A null
  // image is let through even when the old one was null too.
  if (image.cacheKey() == image_.cacheKey() && !image.isNull()) return;
  image_ = image;
  invalidateSize();
}

void ODImageAdjustmentPreviewView::setZoom(double zoom) {
  if (zoom == zoom_) return;
  zoom_ = zoom;
  invalidateSize();
}

// A maximum above 0 means that the picture is taller than the viewport. mousePressEvent uses this
// and its horizontal twin to decide whether a drag has anything to move.
bool ODImageAdjustmentPreviewView::hasVerticalScroll() const {
  const QScrollArea* area = scrollArea();
  return area && area->verticalScrollBar()->maximum() > 0;
}

bool ODImageAdjustmentPreviewView::hasHorizontalScroll() const {
  const QScrollArea* area = scrollArea();
  return area && area->horizontalScrollBar()->maximum() > 0;
}

// Recomputes the widget's size from picture and zoom, then scrolls so that the rules' target point
// lands in the middle. The old frame and visible part have to be read before resize(), which
// changes both. The scroll bars are set after it, because they clamp a value to their current
// range.
void ODImageAdjustmentPreviewView::invalidateSize() {
  ++sizeUpdates_;
  QScrollArea* area = scrollArea();
  const CGRect oldFrame{{0, 0}, {double(width()), double(height())}};
  CGRect clip{};
  if (area) {
    const QSize visible = area->viewport()->size();
    // Qt counts the vertical scroll value from the top, so it is turned round. With a view 400
    // high, a viewport 100 high and a scroll value of 50, y is 400 - 50 - 100 = 250: the visible
    // strip runs from 250 to 350 above the bottom edge.
    const double x = area->horizontalScrollBar()->value();
    // Our coordinates grow upwards from the image's bottom edge.
    const double y = double(height()) - area->verticalScrollBar()->value() - visible.height();
    clip = {{x, y}, {double(visible.width()), double(visible.height())}};
  }
  const CGSize size = ODPreviewViewRules::frameSizeForImage(image_.isNull() ? 0 : image_.width(),
                                                           image_.isNull() ? 0 : image_.height(), displayZoom());
  resize(int(size.width), int(size.height));
  const CGRect newFrame{{0, 0}, size};
  const CGPoint target = ODPreviewViewRules::scrollTarget(oldFrame, newFrame, clip, zoomPoint_);
  if (area) {
    const QSize visible = area->viewport()->size();
    const CGPoint origin =
        ODPreviewViewRules::scrollOriginCentring(target, {double(visible.width()), double(visible.height())});
    area->horizontalScrollBar()->setValue(int(std::lround(origin.x)));
    // The same conversion backwards, with the new height: an origin of 250 in a view 400 high with
    // a viewport of 100 gives the scroll value 400 - 250 - 100 = 50.
    area->verticalScrollBar()->setValue(int(std::lround(size.height - origin.y - visible.height())));
  }
  update();
}

void ODImageAdjustmentPreviewView::paintEvent(QPaintEvent* event) {
  if (image_.isNull()) return;
  QPainter painter(this);
  // White shows through wherever the picture is transparent.
  painter.fillRect(event->rect(), Qt::white);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  // The same zoom that invalidateSize used for the frame, so that the drawn picture matches the
  // widget's size.
  const double z = displayZoom();
  painter.drawImage(QRectF(0, 0, image_.width() * z, image_.height() * z), image_);
}

// Flips a Qt position, measured from the top, into the bottom-up coordinates that the rules and
// the delegate calls use. In a view 400 high, y = 30 becomes 370.
CGPoint ODImageAdjustmentPreviewView::viewPoint(QPointF p) const { return {p.x(), double(height()) - p.y()}; }

void ODImageAdjustmentPreviewView::updateCursor() {
  // Mode 1 is colour picking and wins over a running drag. If the chosen cursor is null, the
  // present one stays.
  const ODCursorRef cursor =
      mode_ == 1 ? eyedropperCursor() : mouseTracking_ ? handDragingToolCursor() : handToolCursor();
  if (cursor) setCursor(cursor->cursor);
}

// In mode 1 a click reports the picture point under the pointer and never starts a drag. Otherwise
// it starts one, provided there is something to scroll.
void ODImageAdjustmentPreviewView::mousePressEvent(QMouseEvent* event) {
  setFocus();
  if (mode_ == 1) {
    updateCursor();
    if (delegate_)
      delegate_->previewViewPickColorInPoint(
          this, ODPreviewViewRules::imagePointForViewPoint(viewPoint(event->position()), displayZoom()));
    return;
  }
  if (!hasVerticalScroll() && !hasHorizontalScroll()) return;
  // Kept in the widget's own coordinates, and left unchanged for the whole drag; mouseMoveEvent
  // depends on that.
  trackStartPoint_ = event->position();
  mouseTracking_ = true;
  updateCursor();
}

void ODImageAdjustmentPreviewView::mouseMoveEvent(QMouseEvent* event) {
  if (!mouseTracking_) {
    updateCursor();
    return;
  }
  QScrollArea* area = scrollArea();
  if (!area) return;
  // Scrolling moves this widget under the pointer, so the start point needs no update. Press at x
  // = 100 and move 10 to the right: delta is 10, the scroll value drops by 10, the widget shifts
  // 10 to the right, and the pointer is over x = 100 again. Updating the start point as well would
  // count the movement twice.
  const QPointF delta = event->position() - trackStartPoint_;
  area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->value() - int(delta.x()));
  area->verticalScrollBar()->setValue(area->verticalScrollBar()->value() - int(delta.y()));
}

void ODImageAdjustmentPreviewView::mouseReleaseEvent(QMouseEvent*) {
  mouseTracking_ = false;
  updateCursor();
}

void ODImageAdjustmentPreviewView::enterEvent(QEnterEvent*) { updateCursor(); }
void ODImageAdjustmentPreviewView::leaveEvent(QEvent*) { unsetCursor(); }

void ODImageAdjustmentPreviewView::wheelEvent(QWheelEvent* event) {
  // A wheel with pixel deltas is a touch pad; the plain mouse wheel gives angle steps only.
  const bool plainMouse = event->pixelDelta().isNull();
  const bool option = event->modifiers() & Qt::AltModifier;
  // Alt turns Qt's vertical wheel into a horizontal one.
  const QPoint angle = event->angleDelta();
  // Qt gives angles in eighths of a degree, and a common wheel notch is 120, so one notch makes
  // 120 / 40 = 3 steps. The sign tells the direction.
  const double steps = double(angle.y() != 0 ? angle.y() : angle.x()) / 40.0;
  switch (ODPreviewViewRules::wheelAction(plainMouse, option, mouseTracking_, steps)) {
    case ODPreviewViewRules::WheelAction::scroll:
      // An ignored event travels on to the parent, where the scroll area does the scrolling. The
      // other cases are accepted below, so a zoom doesn't scroll as well.
      event->ignore();
      return;
    case ODPreviewViewRules::WheelAction::zoomIn:
      if (delegate_) delegate_->previewViewZoomInAtPoint(this, viewPoint(event->position()));
      break;
    case ODPreviewViewRules::WheelAction::zoomOut:
      if (delegate_) delegate_->previewViewZoomOutAtPoint(this, viewPoint(event->position()));
      break;
    // Nothing happens here, yet the event is still accepted, so it doesn't scroll the area either.
    case ODPreviewViewRules::WheelAction::none:
      break;
  }
  event->accept();
}

void ODImageAdjustmentPreviewView::keyPressEvent(QKeyEvent* event) {
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  switch (event->key()) {
    // The directions are plain numbers shared with arrowStepOrigin: 0 up, 1 down, 2 left, 3 right.
    case Qt::Key_Up: executeMove(0, shift); return;
    case Qt::Key_Down: executeMove(1, shift); return;
    case Qt::Key_Left: executeMove(2, shift); return;
    case Qt::Key_Right: executeMove(3, shift); return;
    // Other keys go to the base class, which ignores them so that parent widgets can have them.
    default: QWidget::keyPressEvent(event);
  }
}

bool ODImageAdjustmentPreviewView::event(QEvent* event) {
  if (event->type() == QEvent::NativeGesture) {
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (gesture->gestureType() == Qt::ZoomNativeGesture) {
      if (delegate_)
        delegate_->previewViewZoomAtPoint(this, viewPoint(gesture->position()),
                                          ODPreviewViewRules::pinchFactor(gesture->value()));
      // The pinch is accepted even without a delegate, so it isn't passed on to a parent.
      event->accept();
      return true;
    }
  }
  return QWidget::event(event);
}

void ODImageAdjustmentPreviewView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The native window is looked up on show, as it may not exist when the view is constructed.
  // Comparing it with watchedWindow_ keeps a hide and show in the same window from connecting a
  // second time and from losing the zoom point.
  QWindow* handle = window() ? window()->windowHandle() : nullptr;
  if (!handle || handle == watchedWindow_) return;
  // Entering a window: no zoom point yet, and a screen of another scale factor changes
  // the frame.
  watchedWindow_ = handle;
  zoomPoint_ = ODPreviewViewRules::kNoZoomPoint;
  setAttribute(Qt::WA_AcceptTouchEvents);
  connect(handle, &QWindow::screenChanged, this, [this] { invalidateSize(); });
}

// Moves the visible part by one arrow step. The scroll position is turned into a bottom-up origin,
// the rules give the next origin, and that is turned back into scroll values. The scroll bars
// clamp what they are given, so a step past an edge stops there.
void ODImageAdjustmentPreviewView::executeMove(int direction, bool) {
  QScrollArea* area = scrollArea();
  if (!area) return;
  const QSize visible = area->viewport()->size();
  const CGPoint origin{double(area->horizontalScrollBar()->value()),
                       double(height()) - area->verticalScrollBar()->value() - visible.height()};
  const CGPoint next = ODPreviewViewRules::arrowStepOrigin(origin, {double(visible.width()), double(visible.height())},
                                                          direction, naturalScrolling());
  area->horizontalScrollBar()->setValue(int(std::lround(next.x)));
  area->verticalScrollBar()->setValue(int(std::lround(double(height()) - next.y - visible.height())));
}

// ---- List items ------------------------------------------------------------------------------

ODImageAdjustmentListViewItem::ODImageAdjustmentListViewItem(ODImageAdjustmentListView* parentView,
                                                             const QString& title, QWidget* view,
                                                             ODImageAdjustmentController::Ptr controller)
    : QWidget(parentView), parentView_(parentView), title_(title), view_(view), controller_(std::move(controller)) {
  setAccessibleName(title);
  if (view_) {
    view_->setParent(this);
    // A view that was hidden on purpose comes in collapsed. The view's hidden flag is what carries
    // the collapsed state from one item to the next when the list is rebuilt.
    isCollapsed_ = view_->isHidden();
  }
  disclosure_ = new QToolButton(this);
  disclosure_->setArrowType(isCollapsed_ ? Qt::RightArrow : Qt::DownArrow);
  disclosure_->setCheckable(true);
  disclosure_->setChecked(!isCollapsed_);
  disclosure_->setAutoRaise(true);
  disclosure_->setFocusPolicy(Qt::NoFocus);
  const CGRect d = ODAdjustmentListRules::disclosureFrame();
  disclosure_->setGeometry(int(d.origin.x), int(d.origin.y), int(d.size.width) + 4, int(d.size.height) + 2);
  // clicked comes from the user only, so the setChecked call in toggleState doesn't lead back into
  // it. isCollapsed_ is the state that counts; the arrow and the check mark follow it.
  connect(disclosure_, &QToolButton::clicked, this, [this] { toggleState(); });
  revert_ = new QToolButton(this);
  revert_->setText(QStringLiteral("\u21BA"));
  revert_->setToolTip(tr("Reset to Default Values"));
  revert_->setAccessibleName(tr("Reset to Default Values"));
  revert_->setAutoRaise(true);
  revert_->setFocusPolicy(Qt::NoFocus);
  // The x of 0 is only a start: designedHeightForWidth moves this button and the switch to the
  // right edge once the width is known.
  revert_->setGeometry(0, 8, 13, 13);
  connect(revert_, &QToolButton::clicked, this, [this] { parentView_->revertListItem(this); });
  switch_ = new QCheckBox(this);
  switch_->setToolTip(tr("Turn on/off"));
  switch_->setAccessibleName(tr("Turn on/off"));
  switch_->setFocusPolicy(Qt::NoFocus);
  switch_->setGeometry(0, 6, 21, 17);
  updateSwitch();
  // toggled also fires for changes made by code, so the controller is called only when its
  // adjustment really differs from the switch.
  connect(switch_, &QCheckBox::toggled, this, [this](bool on) {
    if (controller_ && controller_->imageAdjustment() && controller_->imageAdjustment()->isActive() != on)
      controller_->setEffectActive(on);
  });
  // A child added to a parent that is already on screen stays hidden until it is shown, which is
  // the case when the list is rebuilt.
  show();
}

ODImageAdjustmentListViewItem::~ODImageAdjustmentListViewItem() {
  // The controller's view outlives the item: the next rebuild adopts it.
  if (view_) {
    view_->hide();
    const bool hidden = isCollapsed_;
    // The view has to leave the item here, since QWidget's destructor deletes the children it
    // still has.
    view_->setParent(nullptr);
    view_->setHidden(hidden);
  }
}

// Shows the adjustment's present state; a missing controller or adjustment counts as off. Signals
// are blocked so that this doesn't come back as a user's switch.
void ODImageAdjustmentListViewItem::updateSwitch() {
  const bool on = controller_ && controller_->imageAdjustment() && controller_->imageAdjustment()->isActive();
  const QSignalBlocker block(switch_);
  switch_->setChecked(on);
}

// Besides measuring, this places the panel below the header and moves the header's buttons, so
// relayoutWithItem has to call it whenever the width may have changed. An item without a panel is
// as high as its header.
double ODImageAdjustmentListViewItem::designedHeightForWidth(double width) {
  if (!view_) return ODAdjustmentListRules::kHeaderHeight;
  const int h = view_->sizeHint().height();
  view_->setGeometry(0, int(ODAdjustmentListRules::kHeaderHeight), int(width), h);
  // Both are placed from the right edge. At a width of 300 the revert button, 13 wide, goes to x =
  // 237 and the switch, 21 wide, to x = 264.
  revert_->move(int(width) - revert_->width() - 50, revert_->y());
  switch_->move(int(width) - switch_->width() - 15, switch_->y());
  return ODAdjustmentListRules::designedHeight({true, double(h), isCollapsed_});
}

void ODImageAdjustmentListViewItem::toggleState() {
  isCollapsed_ = !isCollapsed_;
  if (view_) view_->setVisible(!isCollapsed_);
  disclosure_->setChecked(!isCollapsed_);
  disclosure_->setArrowType(isCollapsed_ ? Qt::RightArrow : Qt::DownArrow);
  // The new height moves the items below, so the whole list is laid out again, and this item is
  // scrolled into view.
  parentView_->relayoutWithItem(this);
}

void ODImageAdjustmentListViewItem::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(event->rect(), composerItemBackground());
  painter.fillRect(QRect(0, 0, width(), int(ODAdjustmentListRules::kHeaderHeight)), composerHeaderColor());
  if (!title_.isEmpty()) {
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(composerTitleColor());
    const int textHeight = painter.fontMetrics().height();
    // drawText takes the baseline of the text, not its top, so the ascent is added after the line
    // has been centred in the header.
    painter.drawText(QPointF(28, (ODAdjustmentListRules::kHeaderHeight - textHeight) / 2 + painter.fontMetrics().ascent()),
                     title_);
  }
  painter.fillRect(QRect(0, height() - 1, width(), 1), composerBottomColor());
}

// ---- List view -----------------------------------------------------------------------------

ODImageAdjustmentListView::ODImageAdjustmentListView(QWidget* parent) : QWidget(parent) {
  setAccessibleName(QStringLiteral("Adjustments"));
  setAcceptDrops(true);
}

// The frames are those now on screen, which were laid out with currentInsertionIndex_, so the rule
// is given that index along with them.
std::size_t ODImageAdjustmentListView::insertionIndexForPoint(QPointF point) const {
  std::vector<CGRect> frames;
  for (const auto* item : items_) {
    const QRect g = item->geometry();
    frames.push_back(CGRectMake(g.x(), g.y(), g.width(), g.height()));
  }
  return ODAdjustmentListRules::insertionIndexForPoint(frames, currentInsertionIndex_, CGPointMake(point.x(), point.y()));
}

// Only a drag that began in this very list is taken. One from another list is refused even if it
// carries the same format, because its indexes would count other items.
bool ODImageAdjustmentListView::acceptsDrag(const QDropEvent& event) const {
  return event.source() == this && event.mimeData() &&
         event.mimeData()->hasFormat(QString::fromLatin1(kODImageAdjustmentIndexPBoardType));
}

void ODImageAdjustmentListView::setInsertionIndex(std::size_t index) {
  // Move events come in great numbers during a drag; the list is laid out again only when the
  // index changes.
  if (index == currentInsertionIndex_) return;
  currentInsertionIndex_ = index;
  relayoutWithItem(nullptr);
}

void ODImageAdjustmentListView::dragEnterEvent(QDragEnterEvent* event) {
  if (!acceptsDrag(*event)) {
    event->ignore();
    return;
  }
  // Option only changes the cursor: a drop always moves.
  event->setDropAction(event->modifiers() & Qt::AltModifier ? Qt::CopyAction : Qt::MoveAction);
  event->accept();
}

void ODImageAdjustmentListView::dragMoveEvent(QDragMoveEvent* event) {
  if (!acceptsDrag(*event)) {
    event->ignore();
    return;
  }
  setInsertionIndex(insertionIndexForPoint(event->position()));
  event->setDropAction(event->modifiers() & Qt::AltModifier ? Qt::CopyAction : Qt::MoveAction);
  event->accept();
}

void ODImageAdjustmentListView::dragLeaveEvent(QDragLeaveEvent* event) {
  setInsertionIndex(ODAdjustmentListRules::kNoInsertion);
  event->accept();
}

void ODImageAdjustmentListView::dropEvent(QDropEvent* event) {
  // Read before setInsertionIndex clears it, as the target is still needed at the end.
  const std::size_t insertion = currentInsertionIndex_;
  if (!acceptsDrag(*event) || insertion == ODAdjustmentListRules::kNoInsertion) {
    event->ignore();
    setInsertionIndex(ODAdjustmentListRules::kNoInsertion);
    return;
  }
  // The indexes as decimal numbers separated by commas; anything else is no index.
  std::vector<std::size_t> indexes;
  const QList<QByteArray> parts =
      event->mimeData()->data(QString::fromLatin1(kODImageAdjustmentIndexPBoardType)).split(',');
  for (const QByteArray& part : parts) {
    bool ok = false;
    // With five items, the text "2, x, 7" leaves just index 2: "x" is no number and 7 is past the
    // end.
    const qulonglong index = part.trimmed().toULongLong(&ok);
    if (ok && index < items_.size()) indexes.push_back(std::size_t(index));
  }
  setInsertionIndex(ODAdjustmentListRules::kNoInsertion);
  if (indexes.empty()) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::MoveAction);
  event->accept();
  // Only the first index is moved, while the rule gets the whole list to work out the target. The
  // call comes last, when the event and the insertion mark are done with, since the data source
  // may rebuild the list in answer.
  if (dataSource_) dataSource_->dragItemAtIndex(indexes.front(), ODAdjustmentListRules::dropTargetIndex(insertion, indexes));
}

// A null source leaves an empty list. Setting the same source again does nothing, so a change in
// its content has to be told through noteNumberOfItemsChanged.
void ODImageAdjustmentListView::setDataSource(ODImageAdjustmentListDataSource* source) {
  if (source == dataSource_) return;
  dataSource_ = source;
  noteNumberOfItemsChanged(ODAdjustmentListRules::kNoInsertion);
}

// Rebuilds every item from the data source, then scrolls to the one at revealIndex; an index past
// the end scrolls nowhere.
void ODImageAdjustmentListView::noteNumberOfItemsChanged(std::size_t revealIndex) {
  // The old items go first. Their destructors let go of the controller views, so the data source
  // can hand out the same views again for the new items.
  for (auto* item : items_) delete item;
  items_.clear();
  const std::size_t n = dataSource_ ? dataSource_->numberOfItemsInImageAdjustmentListView() : 0;
  for (std::size_t i = 0; i < n; ++i) {
    const QString title = dataSource_->titleForIndex(i);
    QWidget* view = dataSource_->subviewForIndex(i);
    auto controller = dataSource_->controllerForIndex(i);
    items_.push_back(new ODImageAdjustmentListViewItem(this, title, view, controller));
  }
  relayoutWithItem(revealIndex < items_.size() ? items_[revealIndex] : nullptr);
}

// Measures the items, has the rules compute their frames and applies them, then scrolls to the
// given item if there is one. Null means that the scroll position is left alone.
void ODImageAdjustmentListView::relayoutWithItem(ODImageAdjustmentListViewItem* reveal) {
  // Resizing and showing widgets can lead back here before the pass is over; the flag drops such
  // inner calls.
  if (laying_) return;
  laying_ = true;
  // The scroll area is the grandparent, with its viewport in between. Without one, the list keeps
  // its own width and gives the rules no height to fill.
  auto* area = qobject_cast<QScrollArea*>(parentWidget() ? parentWidget()->parentWidget() : nullptr);
  const double width = area ? area->viewport()->width() : this->width();
  std::vector<ODAdjustmentListRules::Item> rules;
  std::vector<double> heights;
  for (auto* item : items_) heights.push_back(item->designedHeightForWidth(width));
  // Turns a measured height back into what the rules take. A header plus 80 becomes an open item
  // with 80 of content; a header alone becomes a collapsed item with 0.
  for (double h : heights)
    rules.push_back({true, h - ODAdjustmentListRules::kHeaderHeight, h <= ODAdjustmentListRules::kHeaderHeight});
  std::optional<double> scrollHeight;
  if (area) scrollHeight = area->viewport()->height();
  const auto layout = ODAdjustmentListRules::layout(rules, {0, 0}, width, currentInsertionIndex_, scrollHeight);
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const CGRect& f = layout.frames[i];
    items_[i]->setGeometry(int(f.origin.x), int(f.origin.y), int(f.size.width), int(f.size.height));
  }
  // The list gets its new size before the reveal, since the area can't scroll beyond the size it
  // knows.
  resize(int(width), int(layout.listHeight));
  if (reveal && area) area->ensureWidgetVisible(reveal, 0, 0);
  update();
  laying_ = false;
}

// Items don't store their position, so it is found by comparing pointers. It has to be the current
// one, because the data source works with indexes.
void ODImageAdjustmentListView::revertListItem(ODImageAdjustmentListViewItem* item) {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i] == item && dataSource_) dataSource_->revertItemAtIndex(i);
}

void ODImageAdjustmentListView::updateSwitches() {
  for (auto* item : items_) item->updateSwitch();
}

void ODImageAdjustmentListView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(event->rect(), composerItemBackground());
}

// Qt posts a LayoutRequest when a child's size hint changes, for example when a panel grows. The
// items are then measured again.
bool ODImageAdjustmentListView::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) relayoutWithItem(nullptr);
  return QWidget::event(event);
}

// The divider colour goes into a style sheet as text: the fallback 30, 30, 30 becomes #1e1e1e.
// name() leaves out alpha, so a translucent kit colour is drawn opaque.
ODAdjustmentsSplitView::ODAdjustmentsSplitView(Qt::Orientation orientation, QWidget* parent)
    : QSplitter(orientation, parent) {
  const QColor divider = kitColor(splitDividerAdjustmentsColor(), QColor(30, 30, 30));
  setStyleSheet(QStringLiteral("QSplitter::handle { background: %1; }").arg(divider.name()));
}

// ---- Slider panels ----------------------------------------------------------------------------

namespace {

QLabel* panelLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // f2 is 242, the same light grey that composerTitleColor falls back to.
  label->setStyleSheet(QStringLiteral("color: #f2f2f2"));
  return label;
}

/// A slider that asks its controller for arrow steps: 10 on up and down, 1 on left and right.
class ODArrowManagedSlider : public QSlider {
 public:
  // The callback has to be set: keyPressEvent calls it without a check, and an empty std::function
  // throws.
  ODArrowManagedSlider(QWidget* parent, std::function<void(bool up, int steps)> ask)
      : QSlider(Qt::Horizontal, parent), ask_(std::move(ask)) {
    setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  // The arrow keys don't reach QSlider, so the slider doesn't move by itself. The controller
  // changes the value, and the panel's refresh() then moves the slider to it.
  void keyPressEvent(QKeyEvent* event) override {
    switch (event->key()) {
      case Qt::Key_Up: ask_(true, 10); return;
      case Qt::Key_Down: ask_(false, 10); return;
      case Qt::Key_Right: ask_(true, 1); return;
      case Qt::Key_Left: ask_(false, 1); return;
      default: QSlider::keyPressEvent(event);
    }
  }
  // The slider takes focus when the pointer enters, so the arrow keys work on the one under the
  // pointer without a click.
  void enterEvent(QEnterEvent* event) override {
    setFocus();
    QSlider::enterEvent(event);
  }

 private:
  std::function<void(bool, int)> ask_;
};

// One row each for shadows and highlights. A change in the slider or the field goes to the
// controller, and refresh() then brings both to the value that it holds.
class HighlightsShadowsPanel : public ODSliderPanel {
 public:
  explicit HighlightsShadowsPanel(std::shared_ptr<ODHighlightsShadowsImageAdjustmentController> c)
      : controller_(std::move(c)) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 6, 10, 8);
    int row = 0;
    for (int tag : {ODHighlightsShadowsImageAdjustmentController::kShadowsTag,
                    ODHighlightsShadowsImageAdjustmentController::kHighlightsTag}) {
      const QString name = tag == ODHighlightsShadowsImageAdjustmentController::kShadowsTag ? tr("Shadows")
                                                                                               : tr("Highlights");
      auto* slider = new ODArrowManagedSlider(this, [this, tag](bool up, int steps) {
        if (up)
          controller_->sliderAskEncreaseValue(tag, steps);
        else
          controller_->sliderAskDecreaseValue(tag, steps);
        refresh();
      });
      slider->setAccessibleName(name);
      // QSlider knows whole numbers only, so it counts hundredths: 0.35 is position 35. Rounding
      // matters, as 0.29 * 100 comes out just below 29 in floating point and a plain cast would
      // give 28.
      slider->setRange(int(std::lround(ODHighlightsShadowsImageAdjustmentController::minimum(tag) * 100)),
                       int(std::lround(ODHighlightsShadowsImageAdjustmentController::maximum(tag) * 100)));
      auto* field = new QDoubleSpinBox(this);
      field->setAccessibleName(name + tr(" Value"));
      // A typed value is one edit, taken when the field is left or Return is pressed.
      field->setKeyboardTracking(false);
      field->setDecimals(2);
      field->setSingleStep(0.05);
      field->setRange(ODHighlightsShadowsImageAdjustmentController::minimum(tag),
                      ODHighlightsShadowsImageAdjustmentController::maximum(tag));
      connect(slider, &QSlider::valueChanged, this, [this, tag](int v) {
        if (refreshing_) return;
        controller_->setValue(tag, v / 100.0);
        refresh();
      });
      connect(field, &QDoubleSpinBox::valueChanged, this, [this, tag](double v) {
        if (refreshing_) return;
        controller_->setValue(tag, v);
        refresh();
      });
      grid->addWidget(panelLabel(name, this), row, 0);
      grid->addWidget(slider, row, 1);
      grid->addWidget(field, row, 2);
      sliders_.push_back({tag, slider, field});
      ++row;
    }
    refresh();
  }
  // Setting the widgets makes them emit valueChanged, and refreshing_ has the handlers drop it.
  // Without the flag a finer value would be spoilt: 0.352 puts the slider at 35, which would be
  // written back as 0.35.
  void refresh() override {
    refreshing_ = true;
    for (auto& s : sliders_) {
      const double v = controller_->value(s.tag);
      s.slider->setValue(int(std::lround(v * 100)));
      s.field->setValue(v);
    }
    refreshing_ = false;
  }

 private:
  struct Row {
    int tag;
    QSlider* slider;
    QDoubleSpinBox* field;
  };
  // Shared ownership, so the controller lives at least as long as the panel whose lambdas use it.
  std::shared_ptr<ODHighlightsShadowsImageAdjustmentController> controller_;
  std::vector<Row> sliders_;
  bool refreshing_ = false;
};

// Sharpness and method controls. The upper limit isn't fixed: the controller reports a new one
// through its callback, and refresh() reads it again.
class SharpenEdgesPanel : public ODSliderPanel {
 public:
  explicit SharpenEdgesPanel(std::shared_ptr<ODSharpenEdgesImageAdjustmentController> c) : controller_(std::move(c)) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 6, 10, 8);
    slider_ = new ODArrowManagedSlider(this, [this](bool up, int steps) {
      if (up)
        controller_->sliderAskEncreaseValue(steps);
      else
        controller_->sliderAskDecreaseValue(steps);
      refresh();
    });
    slider_->setAccessibleName(tr("Sharpness"));
    field_ = new QSpinBox(this);
    field_->setAccessibleName(tr("Sharpness Value"));
    field_->setKeyboardTracking(false);
    method_ = new QComboBox(this);
    method_->setAccessibleName(tr("Method"));
    method_->addItems({tr("Normal"), tr("Strong")});
    connect(slider_, &QSlider::valueChanged, this, [this](int v) {
      if (refreshing_) return;
      controller_->setSharpness(v);
      refresh();
    });
    connect(field_, &QSpinBox::valueChanged, this, [this](int v) {
      if (refreshing_) return;
      controller_->setSharpness(v);
      refresh();
    });
    connect(method_, &QComboBox::currentIndexChanged, this, [this](int index) {
      if (refreshing_) return;
      controller_->setMethod(index);
      refresh();
    });
    // The callback holds a bare pointer to this panel, so the destructor has to take it back; the
    // controller is shared and may live longer than the panel.
    controller_->setMaximumChanged([this] { refresh(); });
    grid->addWidget(panelLabel(tr("Sharpness"), this), 0, 0);
    grid->addWidget(slider_, 0, 1);
    grid->addWidget(field_, 0, 2);
    grid->addWidget(panelLabel(tr("Method"), this), 1, 0);
    grid->addWidget(method_, 1, 1, 1, 2);
    refresh();
  }
  ~SharpenEdgesPanel() override { controller_->setMaximumChanged(nullptr); }
  void refresh() override {
    refreshing_ = true;
    const int max = int(controller_->maxSharpenValue());
    // The ranges are set before the values, because setValue clamps to the range in force. If the
    // limit rises from 50 to 200 and the value is 120, the other order would leave the slider at
    // 50.
    slider_->setRange(0, max);
    field_->setRange(0, max);
    slider_->setValue(int(controller_->sharpness()));
    field_->setValue(int(controller_->sharpness()));
    // The box has two entries, so a method other than 0 shows as the second one.
    method_->setCurrentIndex(controller_->method() == 0 ? 0 : 1);
    refreshing_ = false;
  }

 private:
  std::shared_ptr<ODSharpenEdgesImageAdjustmentController> controller_;
  QSlider* slider_;
  QSpinBox* field_;
  QComboBox* method_;
  bool refreshing_ = false;
};

// One row each for brightness, contrast and hue, under a box that chooses the channel they apply
// to. The handlers only write; the refresh comes from the controller's values-changed callback.
class BrightnessContrastPanel : public ODSliderPanel {
 public:
  explicit BrightnessContrastPanel(std::shared_ptr<ODBrightnessContrastImageAdjustmentController> c)
      : controller_(std::move(c)) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 6, 10, 8);
    facet_ = new QComboBox(this);
    facet_->setAccessibleName(tr("Channel"));
    facet_->addItems({tr("All"), tr("Red"), tr("Green"), tr("Blue")});
    connect(facet_, &QComboBox::currentIndexChanged, this, [this](int index) {
      if (!refreshing_) controller_->setCurrentFacetIndex(index);
    });
    grid->addWidget(facet_, 0, 0, 1, 3);
    // Brightness and contrast are stored with an offset of 100; the controls show -100…100.
    struct Def {
      QString name;
      int min, max, offset;
      int which;
    };
    const Def defs[] = {{tr("Brightness"), -100, 100, 100, 0}, {tr("Contrast"), -100, 100, 100, 1},
                        {tr("Hue"), -43, 43, 0, 2}};
    int row = 1;
    for (const Def& d : defs) {
      auto* slider = new QSlider(Qt::Horizontal, this);
      slider->setAccessibleName(d.name);
      slider->setRange(d.min, d.max);
      auto* field = new QSpinBox(this);
      field->setAccessibleName(d.name + tr(" Value"));
      field->setKeyboardTracking(false);
      field->setRange(d.min, d.max);
      // Copied out of d, since the lambda is called long after defs has gone.
      const int which = d.which, offset = d.offset;
      // Slider and field share this handler. A brightness of -30 on screen is stored as -30 + 100
      // = 70, while hue has offset 0 and is stored as shown.
      auto write = [this, which, offset](int v) {
        if (refreshing_) return;
        const std::int64_t stored = v + offset;
        if (which == 0) controller_->setBrightness(stored);
        if (which == 1) controller_->setContrast(stored);
        if (which == 2) controller_->setHue(stored);
      };
      connect(slider, &QSlider::valueChanged, this, write);
      connect(field, &QSpinBox::valueChanged, this, write);
      grid->addWidget(panelLabel(d.name, this), row, 0);
      grid->addWidget(slider, row, 1);
      grid->addWidget(field, row, 2);
      rows_.push_back({which, offset, slider, field});
      ++row;
    }
    controller_->setValuesChanged([this] { refresh(); });
    refresh();
  }
  // Takes back the callback, which points to this panel, before the shared controller can call it
  // again.
  ~BrightnessContrastPanel() override { controller_->setValuesChanged(nullptr); }
  void refresh() override {
    refreshing_ = true;
    facet_->setCurrentIndex(int(controller_->currentFacetIndex()));
    for (auto& r : rows_) {
      // The way back from write: a stored 70 less the offset 100 shows as -30. The values are
      // those of the controller's current channel, so a refresh after a change of channel fills
      // all three rows anew.
      const std::int64_t stored =
          r.which == 0 ? controller_->brightness() : r.which == 1 ? controller_->contrast() : controller_->hue();
      r.slider->setValue(int(stored - r.offset));
      r.field->setValue(int(stored - r.offset));
    }
    refreshing_ = false;
  }

 private:
  struct Row {
    int which, offset;
    QSlider* slider;
    QSpinBox* field;
  };
  std::shared_ptr<ODBrightnessContrastImageAdjustmentController> controller_;
  QComboBox* facet_;
  std::vector<Row> rows_;
  bool refreshing_ = false;
};

}  // namespace

// The panel classes are private to this code, so callers get the common ODSliderPanel type. The
// panel comes without a parent and belongs to the caller until it is given one.
ODSliderPanel* makeHighlightsShadowsPanel(const std::shared_ptr<ODHighlightsShadowsImageAdjustmentController>& c) {
  return new HighlightsShadowsPanel(c);
}
ODSliderPanel* makeSharpenEdgesPanel(const std::shared_ptr<ODSharpenEdgesImageAdjustmentController>& c) {
  return new SharpenEdgesPanel(c);
}
ODSliderPanel* makeBrightnessContrastPanel(const std::shared_ptr<ODBrightnessContrastImageAdjustmentController>& c) {
  return new BrightnessContrastPanel(c);
}

namespace {

// Name of a dynamic property on the number field itself: true from the first typed change until
// editing is finished. fieldHoldsTyping reads it.
constexpr const char* kTypingProperty = "odTypingNotTaken";

/// A number field's keys: Undo and Redo go past the field to the window's items while the
/// field holds the value last taken, so that Ctrl+Z right after a typed number undoes
/// that number's step, as the menu's Undo does; while a number is being typed they undo
/// and redo the typing.
class CommittedFieldKeys final : public QObject {
 public:
  // The field is the parent, so the filter is deleted together with it.
  explicit CommittedFieldKeys(QAbstractSpinBox* field) : QObject(field) {
    field->installEventFilter(this);
    // textEdited reports the user's typing but not text set by code, so a panel's refresh()
    // doesn't mark the field as being typed in.
    if (auto* edit = field->findChild<QLineEdit*>())
      connect(edit, &QLineEdit::textEdited, field, [field] { field->setProperty(kTypingProperty, true); });
    // Comes when Return is pressed or the field loses focus, which is when the typed number has
    // been taken.
    connect(field, &QAbstractSpinBox::editingFinished, field, [field] { field->setProperty(kTypingProperty, false); });
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Before it runs a shortcut, Qt asks the focused widget with this event whether it wants the
    // key for itself. A line edit would claim Undo and Redo.
    if (event->type() != QEvent::ShortcutOverride) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (!key->matches(QKeySequence::Undo) && !key->matches(QKeySequence::Redo)) return false;
    if (fieldHoldsTyping(static_cast<QAbstractSpinBox*>(watched))) return false;
    event->ignore();
    // The event is left ignored and kept from the field, so the key goes on to the window's
    // shortcut.
    return true;
  }
};

// Tries the known controller types first, then the other makers in turn until one gives a panel.
// The result is never null, and makeControllerView relies on that.
QWidget* makeControllerViewOfKind(const ODImageAdjustmentController::Ptr& controller) {
  if (auto hs = std::dynamic_pointer_cast<ODHighlightsShadowsImageAdjustmentController>(controller))
    return makeHighlightsShadowsPanel(hs);
  if (auto sharpen = std::dynamic_pointer_cast<ODSharpenEdgesImageAdjustmentController>(controller))
    return makeSharpenEdgesPanel(sharpen);
  if (auto color = std::dynamic_pointer_cast<ODBrightnessContrastImageAdjustmentController>(controller))
    return makeBrightnessContrastPanel(color);
  if (QWidget* tone = makeTonePanel(controller)) return tone;
  if (QWidget* crop = makeCropPanel(controller)) return crop;
  if (QWidget* curve = makeBrightnessWithCurvePanel(controller)) return curve;
  // The editors of the other effects come later; their header already works.
  auto* empty = new QWidget;
  empty->setFixedHeight(0);
  return empty;
}

}  // namespace

QWidget* makeControllerView(const ODImageAdjustmentController::Ptr& controller) {
  QWidget* view = makeControllerViewOfKind(controller);
  // The search goes through nested children and finds whole-number and decimal fields alike. It
  // runs once, so a field that a panel adds later gets no key filter.
  for (QAbstractSpinBox* field : view->findChildren<QAbstractSpinBox*>()) new CommittedFieldKeys(field);
  return view;
}

// Both parts are needed: the mark says that typed text is waiting, and focus says that the user is
// still in the field. A null field gives false.
bool fieldHoldsTyping(const QAbstractSpinBox* field) {
  return field && field->hasFocus() && field->property(kTypingProperty).toBool();
}

namespace {

// Opens an edit on the controller when a mouse button goes down on the view and closes it on
// release, so the changes of one drag fall between the two calls.
class GestureBracket : public QObject {
 public:
  GestureBracket(QWidget* view, std::shared_ptr<ODImageAdjustmentController> c) : QObject(view), c_(std::move(c)) {
    // The filter sees the events of this view only, not those that go to its child widgets.
    view->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress) c_->beginEditing();
    if (event->type() == QEvent::MouseButtonRelease) c_->endEditing();
    // Nothing is held back; the view handles the press and the release as usual, after the
    // controller has been told.
    return false;
  }

 private:
  std::shared_ptr<ODImageAdjustmentController> c_;
};

}  // namespace

void bracketGesturesAsEdits(QWidget* view, std::shared_ptr<ODImageAdjustmentController> controller) {
  new GestureBracket(view, std::move(controller));  // owned by the view
}

}  // namespace od
