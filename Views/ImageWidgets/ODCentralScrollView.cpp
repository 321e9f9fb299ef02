/*
 * Puts an ODImageView into a Qt scroll area. Qt events are turned into the view's own events in
 * view points, which count from the bottom up, and the view answers through the nested Host, which
 * sizes, scrolls and repaints the area. document_, centring_ and the scroll bar values together
 * define the mapping between viewport and view points, so tile() has to run after a change of
 * size. To paint, the view fills paintBuffer_ and the paint event copies it to the screen. The
 * rulers read the same mapping and are redrawn when it shifts.
 */
#include "Views/ImageWidgets/ODCentralScrollView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDrag>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QPixmap>
#include <QMenu>
#include <QNativeGestureEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPalette>
#include <QPainter>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTimer>
#include <vector>
#include <QTabletEvent>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/Editing/ODSelectionRegion.h"
#include "Backend/Utils/RowBands.h"
#include "Backend/Utils/Pasteboard/ODPasteboardExtensions.h"
#include "Bridge/LoadSave/ODLoaderBridge.h"
#include "Extensions/Graphics/ODCursorExtensions.h"
#include "Views/Palettes/ODPalette.h"
#include "Views/Palettes/ODToolboxPalette.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "Extensions/GraphicsCore/ODDrawingPresets.h"

namespace od {

// ---- Cursors ---------------------------------------------------------------------------

QCursor imageViewQtCursor(const ODImageViewCursor& c) {
  using Maker = ODCursorRef (*)();
  // The table holds functions and not finished cursors, so only the cursor asked for gets made.
  // Names are compared exactly, and a name found neither here nor below ends as the arrow.
  static const std::pair<const char*, Maker> kNamed[] = {
      {"handToolCursor", handToolCursor},
      {"zoomInToolCursor", zoomInToolCursor},
      {"zoomOutToolCursor", zoomOutToolCursor},
      {"lassoCursor", lassoCursor},
      {"magicPenCursor", magicPenCursor},
      {"fillCursor", fillCursor},
      {"moveCursor", moveCursor},
      {"openHandExtendedCursor", openHandExtendedCursor},
      {"penCursor", penCursor},
      {"penLeftCursor", penLeftCursor},
      {"resizeBottomRightCursor", resizeBottomRightCursor},
      {"resizeLeftRightExtendedCursor", resizeLeftRightExtendedCursor},
      {"resizeTopBottomExtendedCursor", resizeTopBottomExtendedCursor},
      {"resizeTopRightCursor", resizeTopRightCursor},
      {"resizeBottomRightPlusCursor", resizeBottomRightPlusCursor},
      {"resizeLeftRightExtendedPlusCursor", resizeLeftRightExtendedPlusCursor},
      {"resizeTopBottomExtendedPlusCursor", resizeTopBottomExtendedPlusCursor},
      {"resizeTopRightPlusCursor", resizeTopRightPlusCursor},
      {"transparencyCursor", transparencyCursor},
      {"polygonMoveCursor", polygonMoveCursor},
      {"eyedropperCursor", eyedropperCursor},
      {"rotationAtTopLeftCursor", rotationAtTopLeftCursor},
      {"rotationAtBottomLeftCursor", rotationAtBottomLeftCursor},
      {"rotationAtTopRightCursor", rotationAtTopRightCursor},
      {"rotationAtBottomRightCursor", rotationAtBottomRightCursor},
      {"rotationAtRightCursor", rotationAtRightCursor},
      {"rotationAtTopCursor", rotationAtTopCursor},
      {"rotationAtLeftCursor", rotationAtLeftCursor},
      {"rotationAtBottomCursor", rotationAtBottomCursor},
      {"rotationCounterClockwiseCursor", rotationCounterClockwiseCursor},
      {"rotationClockwiseCursor", rotationClockwiseCursor},
      {"oneDotCursor", oneDotCursor},
      {"crossHairToolCursor", crossHairToolCursor},
      {"closedHandPlusCursor", closedHandPlusCursor},
      {"closedHandExtendedCursor", closedHandExtendedCursor},
  };
  const QSizeF size(c.size.width, c.size.height);
  ODCursorRef made;
  // These three depend on the size, so they cannot stand in the table, whose makers take no
  // argument.
  if (c.name == "eraserToolCursorForSize") made = eraserToolCursorForSize(size, c.elliptic);
  if (c.name == "stampToolCursorForSize") made = stampToolCursorForSize(size);
  if (c.name == "stampSetStampSourcePointCursorForSize") made = stampSetStampSourcePointCursorForSize(size);
  // The test of made keeps the first cursor found. A maker that returns null lets the search go on
  // to the system shapes.
  for (const auto& [name, maker] : kNamed)
    if (!made && c.name == name) made = maker();
  if (made) return made->cursor;
  // The system's own shapes.
  if (c.name == "crosshairCursor") return QCursor(Qt::CrossCursor);
  if (c.name == "IBeamCursor") return QCursor(Qt::IBeamCursor);
  return QCursor(Qt::ArrowCursor);
}

// ---- The viewport as the image view's host ---------------------------------------------

class ODCentralScrollView::Host : public ODImageViewHost {
 public:
  explicit Host(ODCentralScrollView* area) : area_(area) {}

  // Without an area the answer is 1.0, the neutral scale, because a 0 would spoil any
  // multiplication or division by it.
  double backingScaleFactor() const override { return area_ ? area_->viewport()->devicePixelRatioF() : 1.0; }
  void sendActionToFirstResponder(const std::string& action) override {
    if (area_ && area_->sendAction) area_->sendAction(action);
  }
  // Only the size of the frame is used; its origin is dropped, because tile() works out where the
  // image sits. document_ has to be set before tile(), which reads it for the centring and the
  // scroll ranges.
  void setFrame(CGRect frame) override {
    if (!area_) return;
    area_->document_ = frame.size;
    area_->tile();
    area_->viewport()->update();
  }
  CGRect visibleRect() const override { return area_ ? area_->visibleRect() : CGRect{}; }
  bool hasScrollView() const override { return area_; }
  CGSize contentSize() const override {
    return area_ ? CGSizeMake(area_->viewport()->width(), area_->viewport()->height()) : CGSize{};
  }
  void scrollPoint(CGPoint p) override {
    if (area_) area_->scrollPoint(p);
  }
  void tile() override {
    if (area_) area_->tile();
  }
  // A scroller counts as present when there is something to scroll, not when a bar is drawn: a
  // maximum of 0 means that the picture fits in this direction.
  bool hasVerticalScroller() const override { return area_ && area_->verticalScrollBar()->maximum() > 0; }
  bool hasHorizontalScroller() const override { return area_ && area_->horizontalScrollBar()->maximum() > 0; }
  void setNeedsDisplay() override {
    if (area_) area_->viewport()->update();
  }
  // The rectangle is rounded outwards to whole points and then grown by one on each side, so that
  // drawing which reaches slightly past it is renewed too. A span from 10.3 to 20.6 becomes 10 to
  // 21 and then 9 to 22.
  void setNeedsDisplayInRect(CGRect rect) override {
    if (area_) area_->viewport()->update(area_->viewportRectFromViewRect(rect).toAlignedRect().adjusted(-1, -1, 1, 1));
  }
  // Paints before it returns, where setNeedsDisplayInRect only queues a paint. The result is false
  // when nothing could be drawn because the area is gone or hidden.
  bool displayRectNow(CGRect rect) override {
    if (!area_ || !area_->viewport()->isVisible()) return false;
    area_->viewport()->repaint(area_->viewportRectFromViewRect(rect).toAlignedRect().adjusted(-1, -1, 1, 1));
    return true;
  }
  // The view receives view points as its "window" points.
  CGPoint mouseLocationOutsideOfEventStream() const override {
    return area_ ? area_->viewPointFromViewportPoint(area_->viewport()->mapFromGlobal(QCursor::pos())) : CGPoint{};
  }
  // The point passes unchanged because eventAt already stores view points in locationInWindow; a
  // conversion here would shift it a second time.
  CGPoint convertPointFromWindow(CGPoint p) const override { return p; }
  bool isKeyWindow() const override { return area_ && area_->isActiveWindow(); }
  // queryKeyboardModifiers asks the window system for the keys held now, while keyboardModifiers
  // would tell the state as of the last event handled. Ctrl plays the part of Command, as in
  // eventAt.
  bool isCommandKeyDown() const override { return QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier; }
  void setCursor(const ODImageViewCursor& c) override {
    if (area_) area_->viewport()->setCursor(imageViewQtCursor(c));
  }
  void startSelectionDrag(const std::vector<ODImageViewDragItem>& items, CGRect bounds) override {
    if (!area_ || items.empty()) return;
    // The drag takes ownership of this object in setMimeData, so it is never deleted here. It is
    // made after the test above, so the early return leaves nothing behind.
    auto* mime = new QMimeData;
    for (const ODImageViewDragItem& item : items)
      mime->setData(QString::fromStdString(item.type),
                    QByteArray(reinterpret_cast<const char*>(item.data.data()), qsizetype(item.data.size())));
    // The selected pixels as they are shown, without the outline and the darkening.
    const QRect shown = area_->viewportRectFromViewRect(bounds).toAlignedRect();
    const double scale = area_->viewport()->devicePixelRatioF();
    QPixmap picture;
    if (ODImageView* view = area_->imageView()) {
      CGImageRef made = view->newSelectionDragImage(scale);
      if (made) {
        picture = QPixmap::fromImage(imageWithCGImage(made));
        CGImageRelease(made);
        // The ratio makes the picture as large on screen as the selection it stands for: 400
        // pixels over 200 points give 2. The backing scale steps in when either width is 0, which
        // also keeps the division from meeting a zero.
        picture.setDevicePixelRatio(picture.width() > 0 && shown.width() > 0 ? double(picture.width()) / shown.width()
                                                                             : scale);
      }
    }
    auto* drag = new QDrag(area_->viewport());
    drag->setMimeData(mime);
    if (!picture.isNull()) drag->setPixmap(picture);
    // The pointer's place within the shown selection, so the picture does not jump when the drag
    // begins. With the pointer at 130, 90 and the selection at 100, 50 the hot spot is 30, 40.
    drag->setHotSpot(area_->viewport()->mapFromGlobal(QCursor::pos()) - shown.topLeft());
    // exec runs its own event loop and returns only after the drop or its cancelling, so other
    // events of the area can be handled meanwhile. Only copying is offered, so a target cannot ask
    // to move the pixels.
    drag->exec(Qt::CopyAction);
  }
  void setPasteboardString(const std::string& text) override {
    if (QClipboard* board = QApplication::clipboard()) board->setText(QString::fromStdString(text));
  }
  bool isMouseCoalescingEnabled() const override {
    return QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents);
  }
  // The attribute belongs to the whole application and not to one view, so a change here alters
  // how pointer moves are delivered in every window.
  void setMouseCoalescingEnabled(bool on) override { QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, on); }
  void showAngleReadout(const std::string& text, CGPoint windowPoint) override {
    if (!area_) return;
    // A rectangle without size serves as a point, which lets the usual mapping turn y over. The 12
    // points to the right and below keep the text clear of the pointer.
    const QPointF at = area_->viewportRectFromViewRect(CGRectMake(windowPoint.x, windowPoint.y, 0, 0)).topLeft();
    QToolTip::showText(area_->viewport()->mapToGlobal(at.toPoint() + QPoint(12, 12)), QString::fromStdString(text),
                       area_->viewport());
  }
  void hideAngleReadout() override { QToolTip::hideText(); }
  void refuseWithMessage(const std::string& message) override {
    QApplication::beep();
    if (area_) QToolTip::showText(QCursor::pos(), QString::fromStdString(message), area_->viewport());
  }
  ODImageViewFieldEditor* fieldEditor(bool create) override { return area_ ? area_->fieldEditor(create) : nullptr; }
  // Three cases: an editor that is a widget gets the focus; a null argument while an editor exists
  // makes that editor resign; a null argument without an editor gives the focus back to the
  // viewport. An editor that is not a QWidget is left as it is.
  void makeFirstResponder(ODImageViewFieldEditor* editor) override {
    if (!area_) return;
    if (editor) {
      if (auto* widget = dynamic_cast<QWidget*>(editor)) widget->setFocus(Qt::OtherFocusReason);
    } else if (ODImageViewFieldEditor* current = area_->fieldEditor(false)) {
      current->resignFirstResponder();
    } else {
      area_->viewport()->setFocus(Qt::OtherFocusReason);
    }
  }
  bool currentEventIsEscapeKey() const override {
    // Asked with false, so that the question alone does not create an editor. Without one there is
    // no editing that Escape could end.
    ODImageViewFieldEditor* current = area_ ? area_->fieldEditor(false) : nullptr;
    return current && current->isEndingByEscape();
  }
  void updateChangeCount(int change) override {
    if (area_ && area_->changeCountHandler_) area_->changeCountHandler_(change);
  }

 private:
  // Guarded, because the image view is handed this host as a shared pointer and could hold it
  // longer than the area lives. Once the area is destroyed the pointer reads null, and the methods
  // that need it do nothing or give a neutral answer.
  QPointer<ODCentralScrollView> area_;
};

// The interface pointer cannot tell that its object is gone, so fieldEditorObject_ is tested first
// and a null there drops the interface pointer as well. An editor from the factory therefore has
// to be a QObject too. With create false the result may be null.
ODImageViewFieldEditor* ODCentralScrollView::fieldEditor(bool create) {
  if (!fieldEditorObject_) fieldEditor_ = nullptr;
  if (!fieldEditor_ && create && fieldEditorFactory_) {
    fieldEditor_ = fieldEditorFactory_(this);
    fieldEditorObject_ = dynamic_cast<QObject*>(fieldEditor_);
  }
  return fieldEditor_;
}

// ---- Rulers -----------------------------------------------------------------------------

namespace {

// These are the four keys that modifiersAfterKey maps to a bit. The two lists have to stay alike,
// or a key would be handled as a modifier without its own bit being set right.
bool isModifierKey(int key) {
  return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta;
}

// The modifiers once the key went down or up. A modifier key's own event does not carry
// its bit reliably (the platform may report the state before the change), so that bit
// follows the press or release itself.
Qt::KeyboardModifiers modifiersAfterKey(const QKeyEvent* event, bool down) {
  Qt::KeyboardModifier own = Qt::NoModifier;
  switch (event->key()) {
    case Qt::Key_Shift: own = Qt::ShiftModifier; break;
    case Qt::Key_Control: own = Qt::ControlModifier; break;
    case Qt::Key_Alt: own = Qt::AltModifier; break;
    case Qt::Key_Meta: own = Qt::MetaModifier; break;
    default: return event->modifiers();
  }
  Qt::KeyboardModifiers m = event->modifiers();
  // Pressing Shift while Alt is held may arrive with Alt alone; setting the flag gives Alt and
  // Shift. On release the same call clears Shift and leaves Alt.
  m.setFlag(own, down);
  return m;
}

// Null when there is no shared context or it has no preferences. The callers test for that; a
// ruler made then simply does not follow changes of the preferred unit.
ODUserDefaultsBridge* rulerPreferences() {
  ODBContextManager* context = ODImageDocumentDataBridge::sharedContext();
  return context ? context->userDefaults() : nullptr;
}

const QColor kRulerGrey = QColor::fromRgbF(0.831f, 0.831f, 0.831f);
const QColor kRulerDarkGrey = QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3);

}  // namespace

ODRulerView::ODRulerView(ODCentralScrollView* scrollView, ODRulerModel::Orientation orientation)
    : QWidget(scrollView), scrollView_(scrollView), model_(orientation) {
  if (ODUserDefaultsBridge* prefs = rulerPreferences()) {
    // The observer holds a guarded pointer, so a notice that arrives after the ruler's end does
    // nothing. It reacts to didChange alone, since the preferred unit is read afresh and must
    // already be the new one.
    QPointer<ODRulerView> self(this);
    unitsToken_ = prefs->addObserver("measurementUnits", [self](const std::string&, KeyValueChange change) {
      if (self && change == KeyValueChange::didChange)
        self->updateWithUnitName(ODRulerModel::unitNameFromODUnit(ODRulerModel::preferredUnit()));
    });
  }
}

// Both sets of observers are withdrawn, those on the document data and the one on the preferences,
// which would otherwise stay registered after the ruler is gone.
ODRulerView::~ODRulerView() {
  unregisterObserversForDocumentData();
  if (ODUserDefaultsBridge* prefs = rulerPreferences()) prefs->removeObserver(unitsToken_);
}

// The tokens belong to the document in data_, so this has to run before data_ points to another
// one. If that document no longer exists there is nothing to withdraw from, and the tokens are
// just forgotten.
void ODRulerView::unregisterObserversForDocumentData() {
  if (auto data = data_.lock())
    for (auto token : dataTokens_) data->removeObserver(token);
  dataTokens_.clear();
}

void ODRulerView::setImageDocumentData(const std::shared_ptr<ODImageDocumentDataBridge>& data) {
  // Returns early only for the same living document. A null argument also equals the lock of an
  // expired pointer, and the second test sends that case on, so that the ruler is counted anew
  // without data.
  if (data == data_.lock() && !data_.expired()) return;
  unregisterObserversForDocumentData();
  data_ = data;
  if (data) {
    QPointer<ODRulerView> self(this);
    const auto react = [self](const std::string&, KeyValueChange change) {
      if (self && change == KeyValueChange::didChange) self->updateWithUnitName(self->measurementUnits());
    };
    const bool h = horizontal();
    // Each ruler watches the factor and the resolution of its own axis, as a change along the
    // other one does not move its marks. The image context concerns both.
    for (const char* key : {h ? "displayXFactor" : "displayYFactor", h ? "imageXDpi" : "imageYDpi", "imageContext"})
      dataTokens_.push_back(data->addObserver(key, react));
  }
  // A newly set document starts in the preferred unit, whereas the observers above keep whichever
  // unit the ruler shows at the time.
  updateWithUnitName(ODRulerModel::unitNameFromODUnit(ODRulerModel::preferredUnit()));
}

void ODRulerView::setMeasurementUnits(const std::string& name) {
  model_.setMeasurementUnits(name);
  update();
}

void ODRulerView::updateWithUnitName(const std::optional<std::string>& name) {
  auto data = data_.lock();
  // Remembers the backing scale the marks are counted for. paintEvent compares it with the present
  // scale and comes back here when they differ.
  countedScale_ = devicePixelRatioF();
  model_.updateWithUnitName(name, data.get(), countedScale_);
  update();
}

// Only the rectangle the model returns is repainted, rounded outwards, so following the pointer
// does not redraw the whole ruler. An empty one asks for no paint.
void ODRulerView::moveRulerlineFromLocation(double from, double to) {
  const CGRect r = model_.moveRulerline(from, to, baselineLocation(), ruleThickness());
  if (!CGRectIsEmpty(r)) update(QRectF(r.origin.x, r.origin.y, r.size.width, r.size.height).toAlignedRect());
}

// The menu has no parent, so whoever calls this owns it.
QMenu* ODRulerView::menuForUnitsPopUpButton() {
  auto* menu = new QMenu;
  QFont font = menu->font();
  font.setPointSizeF(11);
  menu->setFont(font);
  const auto& units = ODRulerModel::units();
  for (std::size_t i = 0; i < units.size(); ++i) {
    QAction* item = menu->addAction(QObject::tr(units[i].abbreviation.c_str()));
    // Units are numbered from 1, so the first one carries 1 and stays distinct from an action
    // without data, which reads as 0.
    item->setData(qlonglong(i + 1));
  }
  return menu;
}

// Gives the place of the image's zero along the ruler, in the ruler's own points. No further
// offset is needed because layoutRulers starts the ruler where the viewport starts. Scrolling an
// uncentred image 50 points to the right moves its left edge to -50. The result is 0 without a
// view.
double ODRulerView::zeroLocation() const {
  ODImageView* view = scrollView_ ? scrollView_->imageView() : nullptr;
  if (!view) return 0;
  const CGRect B = view->imageViewBounds();
  const QRectF r = scrollView_->viewportRectFromViewRect(B);
  return horizontal() ? r.left() : r.top();
}

void ODRulerView::paintEvent(QPaintEvent* event) {
  // A move to a screen of another backing scale recounts the marks.
  if (devicePixelRatioF() != countedScale_ && !data_.expired()) updateWithUnitName(measurementUnits());
  QPainter painter(this);
  const QRect R = event->rect();
  painter.fillRect(R, kRulerGrey);
  const bool h = horizontal();
  // The edge next to the image.
  painter.setPen(kRulerDarkGrey);
  // Half a point inwards is the middle of the last row or column, so a line one point wide fills
  // it instead of straddling two.
  if (h)
    painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
  else
    painter.drawLine(QPointF(width() - 0.5, 0), QPointF(width() - 0.5, height()));

  ODImageView* view = scrollView_ ? scrollView_->imageView() : nullptr;
  if (view && view->imageData()) {
    const double b = baselineLocation(), t = ruleThickness();
    const double z = zeroLocation();
    const QRectF span = scrollView_->viewportRectFromViewRect(view->bounds());
    // Marks are wanted only where the view and the part to be painted overlap. QRect counts its
    // right and bottom as the last pixel inside, hence the added 1: a part 100 wide from 0 has a
    // right of 99 but ends at 100. When the part lies wholly beside a centred image, lo exceeds hi
    // and nothing is drawn.
    double lo = h ? std::max(span.left(), double(R.left())) : std::max(span.top(), double(R.top()));
    double hi = h ? std::min(span.right(), double(R.right() + 1)) : std::min(span.bottom(), double(R.bottom() + 1));
    if (lo <= hi) {
      QPainterPath marks;
      for (const ODRulerMark& m : model_.hashMarks(z, lo, hi)) {
        // A mark starts at the edge next to the image and grows away from it by its length.
        const QPointF from = h ? QPointF(m.position, b + t) : QPointF(b + t, m.position);
        marks.moveTo(from);
        marks.lineTo(h ? from + QPointF(0, -m.length) : from + QPointF(-m.length, 0));
      }
      painter.setPen(QPen(kRulerDarkGrey, 1));
      painter.drawPath(marks);
      // The system font at the size of the smallest controls, 9 points.
      QFont font = painter.font();
      font.setPixelSize(9);
      painter.setFont(font);
      const QFontMetricsF metrics(font);
      for (const ODRulerLabel& l : model_.labels(z, lo, hi)) {
        const QString text = QString::fromStdString(l.text);
        if (h) {
          // drawText wants the baseline, so adding the ascent puts the top of the letters at b -
          // 1.
          painter.drawText(QPointF(l.position + 1.5, b - 1 + metrics.ascent()), text);
        } else {
          // Turned to read upward, the text ends half a point below its mark: it fills the
          // interval after the mark, as the horizontal labels do.
          painter.save();
          painter.translate(b, l.position);
          // After this turn x runs up the ruler and y to the right. A text 12 points wide starts
          // at -12.5, which is below the mark, and ends at -0.5.
          painter.rotate(-90);
          painter.drawText(QPointF(-(metrics.horizontalAdvance(text) + 0.5), metrics.ascent() - 1), text);
          painter.restore();
        }
      }
    }
  }
  // The pointer line, dashed one on, one off.
  if (model_.rulerline() >= 0) {
    // A negative rulerline means that there is no pointer line; viewportEvent passes -1 when the
    // pointer leaves.
    QPen pen(Qt::black, 1);
    pen.setDashPattern({1, 1});
    painter.setPen(pen);
    const double line = model_.rulerline(), b = baselineLocation(), t = ruleThickness();
    if (h)
      painter.drawLine(QPointF(line, b), QPointF(line, b + t));
    else
      painter.drawLine(QPointF(b, line), QPointF(b + t, line));
  }
}

// ---- The scroll view ------------------------------------------------------------------

ODCentralScrollView::ODCentralScrollView(QWidget* parent) : QAbstractScrollArea(parent) {
  host_ = std::make_shared<Host>(this);
  setFrameShape(QFrame::NoFrame);
  // Moves without a button have to arrive as well: mouseMoveEvent feeds the view's mouseMoved and
  // the lines in the rulers from them.
  viewport()->setMouseTracking(true);
  viewport()->setAcceptDrops(true);
  // Qt no longer clears the background, so paintEvent has to cover the whole dirty part itself:
  // the gradient beside the image and the buffer over it.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
  // Named on the accessibility bus, so that a tool finds where the picture is drawn.
  viewport()->setAccessibleName(tr("Picture"));
  horizontalRuler_ = new ODRulerView(this, ODRulerModel::Orientation::horizontal);
  verticalRuler_ = new ODRulerView(this, ODRulerModel::Orientation::vertical);
  // The corner where the rulers meet stays blank in the rulers' grey.
  corner_ = new QWidget(this);
  corner_->setAutoFillBackground(true);
  QPalette grey = corner_->palette();
  grey.setColor(QPalette::Window, kRulerGrey);
  corner_->setPalette(grey);
  // Follows the making of the rulers and the corner, since layoutRulers skips those that do not
  // exist yet.
  setRulersVisible(true);
  setSelectionTimer(new QTimer(this));
}

// The view is shared and may live on, so it lets go of the host here. The host's own pointer to
// this area turns null only later, in the base class destructors.
ODCentralScrollView::~ODCentralScrollView() {
  if (view_) view_->setHost({});
}

// Takes ownership: the former timer is deleted and the new one becomes a child of this area. Null
// just removes the former one, which ends the calls to selectionTimerDidFire.
void ODCentralScrollView::setSelectionTimer(QTimer* timer) {
  if (selectionTimer_ && selectionTimer_ != timer) delete selectionTimer_;
  selectionTimer_ = timer;
  if (!timer) return;
  timer->setParent(this);
  timer->setInterval(500);
  timer->setTimerType(Qt::CoarseTimer);  // a tenth of a second late does not show
  connect(timer, &QTimer::timeout, this, [this] {
    if (view_) view_->selectionTimerDidFire();
  });
  timer->start();
}

// The former view is detached first, because it may be in use elsewhere and would go on scrolling
// and resizing this area. The new one gets its host before invalidateSize, as it needs the host to
// report a size back. Null is allowed: the rulers lose their data and the whole viewport shows the
// gradient.
void ODCentralScrollView::setImageView(std::shared_ptr<ODImageView> view) {
  if (view_) view_->setHost({});
  view_ = std::move(view);
  if (view_) {
    view_->setHost(host_);
    view_->invalidateSize();
  }
  for (ODRulerView* ruler : {horizontalRuler_.data(), verticalRuler_.data()})
    if (ruler) ruler->setImageDocumentData(view_ ? view_->imageData() : nullptr);
  tile();
  viewport()->update();
}

void ODCentralScrollView::setRulersVisible(bool visible) {
  rulersVisible_ = visible;
  const int t = visible ? int(ODRulerView::ruleThickness()) : 0;
  // The margins come before layoutRulers, which places the rulers beside the viewport and so needs
  // the geometry these margins give it.
  setViewportMargins(t, t, 0, 0);
  layoutRulers();
}

void ODCentralScrollView::layoutRulers() {
  const QRect v = viewport()->geometry();
  // The full thickness even while the rulers are hidden, as only their visibility changes. They
  // are children of the area and lie in the margin: with a thickness of, say, 16 and the viewport
  // at 16, 16, the horizontal ruler starts at 16, 0, the vertical one at 0, 16 and the corner at
  // 0, 0.
  const int t = int(ODRulerView::ruleThickness());
  if (horizontalRuler_) {
    horizontalRuler_->setVisible(rulersVisible_);
    horizontalRuler_->setGeometry(v.left(), v.top() - t, v.width(), t);
  }
  if (verticalRuler_) {
    verticalRuler_->setVisible(rulersVisible_);
    verticalRuler_->setGeometry(v.left() - t, v.top(), t, v.height());
  }
  if (corner_) {
    corner_->setVisible(rulersVisible_);
    corner_->setGeometry(v.left() - t, v.top() - t, t, t);
  }
}

void ODCentralScrollView::invalidateRulers() {
  if (horizontalRuler_) horizontalRuler_->update();
  if (verticalRuler_) verticalRuler_->update();
}

// Works out the centring, the scroll ranges and the steps from document_ and the viewport's size,
// so it has to run after either changes. Both mapping functions read what it leaves behind.
void ODCentralScrollView::tile() {
  const double vw = viewport()->width(), vh = viewport()->height();
  // The offset below is rounded down to whole points. An image 200 wide in a viewport of 301
  // leaves 101, so 50 go to its left and 51 to its right; a rest of 1 gives no offset at all.
  const double W = document_.width, H = document_.height;
  // Only a difference of 2 points or more centres the image.
  centring_ = QPointF(vw - W >= 2 ? std::floor((vw - W) / 2) : 0, vh - H >= 2 ? std::floor((vh - H) / 2) : 0);
  // The ranges are counted in the room the viewport has with just the scroll bars the
  // picture needs. Counted in the present viewport, a bar shown at a larger zoom took the
  // room that a picture zoomed to fit needs, and so never went away.
  QScrollBar* hbar = horizontalScrollBar();
  QScrollBar* vbar = verticalScrollBar();
  const bool hAsNeeded = horizontalScrollBarPolicy() == Qt::ScrollBarAsNeeded;
  const bool vAsNeeded = verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded;
  const double hExtent = hbar->sizeHint().height(), vExtent = vbar->sizeHint().width();
  // The room there would be without scroll bars: the viewport and whatever a bar on show takes
  // away. A bar that is always on or always off is not added, because it does not come and go with
  // the picture.
  const double fullW = vw + (vAsNeeded && vbar->isVisibleTo(this) ? vbar->width() : 0);
  const double fullH = vh + (hAsNeeded && hbar->isVisibleTo(this) ? hbar->height() : 0);
  bool needH = !hAsNeeded ? horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn : W > fullW;
  bool needV = !vAsNeeded ? verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn : H > fullH;
  // One bar can call for the other. With 500 by 500 of room, bars of 15 and a picture of 600 by
  // 490, the width needs a bar, which leaves 485 for the height; 490 no longer fits, so both
  // appear and the ranges become 115 and 5.
  if (vAsNeeded && needH && !needV) needV = H > fullH - hExtent;
  if (hAsNeeded && needV && !needH) needH = W > fullW - vExtent;
  const double shownW = vAsNeeded ? fullW - (needV ? vExtent : 0) : vw;
  const double shownH = hAsNeeded ? fullH - (needH ? hExtent : 0) : vh;
  // Rounded up, so that the last fraction of a point can be reached: 600.2 in 485 gives 116. A
  // picture that fits gives 0, and the upper limit keeps the value within an int.
  const auto range = [](double total, double shown) { return int(std::clamp(std::ceil(total - shown), 0.0, 2.0e9)); };
  hbar->setRange(0, range(W, shownW));
  vbar->setRange(0, range(H, shownH));
  // A page is what the viewport shows, but at least 1 while the viewport has no size.
  horizontalScrollBar()->setPageStep(std::max(1, int(vw)));
  verticalScrollBar()->setPageStep(std::max(1, int(vh)));
  horizontalScrollBar()->setSingleStep(10);
  verticalScrollBar()->setSingleStep(10);
  if (horizontalRuler_) horizontalRuler_->tilePopUpButton();
  invalidateRulers();
}

// The viewport counts y downwards and the view upwards, so y is taken from the document's height.
// Scrolling adds to the offset and centring takes from it. In a document 400 high, scrolled down
// by 30 and not centred, a viewport y of 10 gives 400 - (10 + 30) = 360.
CGPoint ODCentralScrollView::viewPointFromViewportPoint(QPointF p) const {
  const double ox = horizontalScrollBar()->value() - centring_.x();
  const double oy = verticalScrollBar()->value() - centring_.y();
  return CGPointMake(p.x() + ox, document_.height - (p.y() + oy));
}

// The inverse of viewPointFromViewportPoint, so the two have to change together. The top edge in
// the viewport comes from the rectangle's upper edge, its origin plus its height. In a document
// 400 high scrolled down by 30, a rectangle at y 340 and 20 high lands at 400 - 360 - 30 = 10.
QRectF ODCentralScrollView::viewportRectFromViewRect(CGRect r) const {
  const double ox = horizontalScrollBar()->value() - centring_.x();
  const double oy = verticalScrollBar()->value() - centring_.y();
  return QRectF(r.origin.x - ox, document_.height - (r.origin.y + r.size.height) - oy, r.size.width, r.size.height);
}

CGRect ODCentralScrollView::visibleRect() const {
  const double vw = viewport()->width(), vh = viewport()->height();
  const CGPoint bottomLeft = viewPointFromViewportPoint(QPointF(0, vh));
  const CGRect shown = CGRectMake(bottomLeft.x, bottomLeft.y, vw, vh);
  // Beside a centred image the viewport reaches past the document, and the intersection cuts that
  // off. Without an overlap it is the null rectangle, whose origin is infinite and would upset any
  // sum, so zero is returned instead.
  const CGRect visible = CGRectIntersection(shown, CGRectMake(0, 0, document_.width, document_.height));
  return CGRectIsNull(visible) ? CGRectZero : visible;
}

// Brings the view point p to the lower left corner of the viewport. The vertical bar counts from
// the top: in a document 1000 high with a viewport of 300, a p.y of 200 gives 500. The clamps keep
// the conversion to int from overflowing; setValue then holds the result within the range of the
// bar.
void ODCentralScrollView::scrollPoint(CGPoint p) {
  horizontalScrollBar()->setValue(int(std::lround(std::clamp(p.x, -1.0e9, 1.0e9))));
  const double top = document_.height - (p.y + viewport()->height());
  verticalScrollBar()->setValue(int(std::lround(std::clamp(top, -1.0e9, 1.0e9))));
}

// Describes three levels, the area, its viewport and the image view, each with its frame and
// bounds. The viewport's bounds start at the origin of visibleRect, so the text also tells how far
// the view is scrolled.
std::string ODCentralScrollView::description() const {
  // Rectangles as {{x, y}, {width, height}}.
  const auto rect = [](double x, double y, double w, double h) {
    char text[128];
    std::snprintf(text, sizeof text, "{{%g, %g}, {%g, %g}}", x, y, w, h);
    return std::string(text);
  };
  const auto widget = [](const QObject* o) {
    char text[96];
    std::snprintf(text, sizeof text, "<%s: %p>", o ? o->metaObject()->className() : "nil", static_cast<const void*>(o));
    return std::string(text);
  };
  const QRect f = geometry(), c = viewport()->geometry();
  const CGRect v = visibleRect();
  std::string out = widget(this);
  out += " frame: " + rect(f.x(), f.y(), f.width(), f.height()) + " bounds: " + rect(0, 0, f.width(), f.height()) + "\n";
  out += " contentView: " + widget(viewport()) + " frame: " + rect(c.x(), c.y(), c.width(), c.height()) +
         " bounds: " + rect(v.origin.x, v.origin.y, c.width(), c.height()) + "\n";
  char document[96];
  std::snprintf(document, sizeof document, "<ODImageView: %p>", static_cast<const void*>(view_.get()));
  out += " documentView: " + std::string(view_ ? document : "nil") + " frame: " +
         rect(centring_.x(), centring_.y(), document_.width, document_.height) + " bounds: " +
         rect(0, 0, document_.width, document_.height) + "\n";
  return out;
}

namespace {

// The buffer's pixels of a viewport part put straight into the window's backing store,
// when the painter writes into a 32-bit image whose pixels are 0xffRRGGBB words at the
// buffer's scale, with whole-pixel offsets and no clip of its own. QPainter would take
// the buffer's byte order and the backing scale through its generic scaled road, a
// single-threaded fetch, convert and store per pixel. False (nothing written) otherwise.
bool copyIntoBackingStore(QPainter& painter, const QImage& buffer, const QRect& part, double dpr) {
  QPaintEngine* engine = painter.paintEngine();
  // A plain copy of pixels cannot honour a clip, an opacity or another way of composing, so a
  // painter with any of these is left to drawImage.
  if (!engine || engine->type() != QPaintEngine::Raster || painter.hasClipping() || painter.opacity() != 1 ||
      painter.compositionMode() != QPainter::CompositionMode_SourceOver)
    return false;
  QPaintDevice* device = engine->paintDevice();
  if (!device || device->devType() != QInternal::Image) return false;
  // The cast holds only because devType has just told that the device is an image.
  const QImage& target = *static_cast<const QImage*>(device);
  // An opaque pixel is the same word in all three formats: with an alpha of 255 the premultiplied
  // and the plain colour are equal.
  if (target.format() != QImage::Format_RGB32 && target.format() != QImage::Format_ARGB32_Premultiplied &&
      target.format() != QImage::Format_ARGB32)
    return false;
  // The buffer's bytes are read as little-endian words.
  if (buffer.format() != QImage::Format_RGBX8888 || std::endian::native != std::endian::little) return false;
  const QTransform t = painter.deviceTransform();
  // Only a scale equal to the buffer's, with a mere shift, puts one buffer pixel on one target
  // pixel. A rotation, a shear or another scale is refused.
  if (t.type() > QTransform::TxScale || t.m11() != dpr || t.m22() != dpr) return false;
  const auto whole = [](double v, int* out) {
    if (v != std::floor(v) || std::fabs(v) > 1e9) return false;
    *out = int(v);
    return true;
  };
  int sx, sy, sw, sh, dx, dy;
  // Fractional pixels cannot be copied. At a scale of 1.5 a part at x 10 starts at pixel 15 and
  // passes, while one at x 11 would start at 16.5 and goes to drawImage.
  if (!whole(part.x() * dpr, &sx) || !whole(part.y() * dpr, &sy) || !whole(part.width() * dpr, &sw) ||
      !whole(part.height() * dpr, &sh) || !whole(t.dx(), &dx) || !whole(t.dy(), &dy))
    return false;
  const QRect source(sx, sy, sw, sh);
  // The rows are read by bare pointer below, so a part that reaches past the buffer has to be
  // turned away here.
  if (!buffer.rect().contains(source)) return false;
  // Only what the paint may touch: the system clip (the dirty region, in device pixels)
  // within the image.
  QRegion into = QRegion(source.translated(dx, dy)) & QRegion(target.rect());
  // An empty region means that the engine has no system clip set, not that nothing may be painted.
  const QRegion system = engine->systemClip();
  if (!system.isEmpty()) into &= system;
  // The engine writes through the image's own pixels: no detach here either.
  auto* bits = const_cast<uchar*>(target.constBits());
  const std::size_t targetRow = std::size_t(target.bytesPerLine());
  const uchar* from = buffer.constBits();
  const std::size_t bufferRow = std::size_t(buffer.bytesPerLine());
  for (const QRect& r : into) {
    const std::size_t width = std::size_t(r.width());
    // Each band runs from first up to but not including end and writes no row outside it, so the
    // bands do not depend on one another.
    forRowBands(std::size_t(r.height()), width, [&](std::size_t first, std::size_t end) {
      for (std::size_t row = first; row < end; ++row) {
        // y is a row of the target. Taking dy and dx away leads back to the buffer: with a dy of
        // 30, target row 130 reads buffer row 100.
        const std::size_t y = std::size_t(r.y()) + row;
        const std::uint32_t* __restrict in =
            reinterpret_cast<const std::uint32_t*>(from + (y - std::size_t(dy)) * bufferRow) + (r.x() - dx);
        std::uint32_t* __restrict out = reinterpret_cast<std::uint32_t*>(bits + y * targetRow) + r.x();
        // Bytes R, G, B, unused in; the word 0xffRRGGBB out.
        for (std::size_t x = 0; x < width; ++x) {
          // The bytes 12, 34, 56 (hexadecimal) for red, green and blue read as a word ending in
          // 563412. Red moves up by 16 bits, green stays and blue moves down, which gives
          // ff123456.
          const std::uint32_t v = in[x];
          out[x] = 0xff000000u | ((v & 0xffu) << 16) | (v & 0xff00u) | ((v >> 16) & 0xffu);
        }
      }
    });
  }
  return true;
}

}  // namespace

void ODCentralScrollView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const QRect dirty = event->rect();
  const QRectF document = viewportRectFromViewRect(CGRectMake(0, 0, document_.width, document_.height));
  // The part of the dirty area that the image covers, empty without a view. The document is
  // rounded outwards, so a last pixel it covers only in part belongs to the image and not to the
  // gradient.
  const QRect inside = view_ ? (dirty & document.toAlignedRect()) : QRect();

  // Beside a centred image: the scroll gradient from top to bottom.
  const QRegion beside = QRegion(dirty) - QRegion(inside);
  if (!beside.isEmpty()) {
    // The clip must not outlast this block: copyIntoBackingStore refuses a painter with a clip,
    // and each part of the image would then go through drawImage.
    painter.save();
    painter.setClipRegion(beside);
    painter.fillRect(viewport()->rect(), toQLinearGradient(*scrollViewGradient(false), viewport()->rect(), 270));
    ODUserDefaultsStore* defaults = ODImageDocumentDataBridge::sharedContext()->stdUserDefaults();
    // With something to scroll in both directions the image fills the viewport and no shadow could
    // be seen.
    const bool scrollerHidden = horizontalScrollBar()->maximum() == 0 || verticalScrollBar()->maximum() == 0;
    if (view_ && scrollerHidden && defaults && defaults->boolForKey("ODGradientShadow")) {
      // The standard shadow (offset 3 points down, blurred by 5) round the image.
      for (int i = 1; i <= 4; ++i) {
        // Whole-number division gives opacities of 60, 30, 20 and 15, so the four frames fade as
        // they move outwards.
        painter.setPen(QColor(0, 0, 0, 60 / i));
        painter.drawRect(document.adjusted(-i, -i + 3, i - 1, i - 1 + 3));
      }
      painter.setPen(QColor(0, 0, 0, 85));
      painter.drawRect(document.adjusted(-1, -1, 0, 0));
    }
    painter.restore();
  }
  if (inside.isEmpty()) return;

  // The image view paints the dirty part into the viewport-sized buffer, whose bytes are
  // those of an 8-bit RGB context with the fourth byte skipped.
  const double dpr = viewport()->devicePixelRatioF();
  // Rounded up so that the buffer covers the last partial pixel: 101 points at a scale of 1.5 are
  // 151.5 pixels and get 152. It is kept between paints and made anew only when this size changes.
  const QSize pixels(int(std::ceil(viewport()->width() * dpr)), int(std::ceil(viewport()->height() * dpr)));
  if (paintBuffer_.size() != pixels || paintBuffer_.format() != QImage::Format_RGBX8888) {
    paintBuffer_ = QImage(pixels, QImage::Format_RGBX8888);
    // An image whose memory could not be had is null. Nothing is drawn of the picture then, and
    // the next paint tries again because the sizes still differ.
    if (paintBuffer_.isNull()) return;
    // The image view writes only what its clip reaches and never the skipped fourth byte,
    // while the copy to the screen reads whole pixels of each part: a new buffer starts
    // opaque white so that no byte is read before it was written.
    paintBuffer_.fill(0xffffffffu);
  }
  paintBuffer_.setDevicePixelRatio(dpr);
  // In view points a rectangle starts at its lower left corner, so the viewport's bottom edge is
  // mapped here, and each part's bottom edge below.
  const CGPoint shownOrigin = viewPointFromViewportPoint(QPointF(0, viewport()->height()));
  // A few separate parts (the strips along a selection's edges) are painted each on its
  // own; many, as their bounds.
  const QRegion parts = event->region() & QRegion(inside);
  std::vector<QRect> rects(parts.begin(), parts.end());
  // inside covers every part, since it is the bounds of the dirty region cut to the image.
  if (rects.empty() || rects.size() > 8) rects = {inside};
  for (const QRect& part : rects) {
    const CGPoint dirtyOrigin = viewPointFromViewportPoint(QPointF(part.x(), part.y() + part.height()));
    // The buffer stands for the whole viewport and only this part of it is refreshed, so a part
    // has the same place in the buffer, times the scale, as on the screen.
    view_->drawIntoBuffer(paintBuffer_.bits(), std::size_t(pixels.width()), std::size_t(pixels.height()),
                          std::size_t(paintBuffer_.bytesPerLine()), dpr,
                          CGRectMake(shownOrigin.x, shownOrigin.y, viewport()->width(), viewport()->height()),
                          CGRectMake(dirtyOrigin.x, dirtyOrigin.y, part.width(), part.height()));
    if (!copyIntoBackingStore(painter, paintBuffer_, part, dpr))
      painter.drawImage(QRectF(part), paintBuffer_,
                        QRectF(part.x() * dpr, part.y() * dpr, part.width() * dpr, part.height() * dpr));
  }
}

void ODCentralScrollView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // The ranges set in tile() can bring a scroll bar in or take one away and so move the viewport's
  // edges; the rulers are placed after that.
  tile();
  layoutRulers();
  // The view keeps the visible area of its scaled cache in step with the viewport.
  if (view_) view_->clearCachedScaledImage();
}

// Moves the pixels already on screen, so that only the strip laid bare has to be painted. The
// rulers have to be redrawn whole, because their marks and numbers move against the widget.
void ODCentralScrollView::scrollContentsBy(int dx, int dy) {
  viewport()->scroll(dx, dy);
  invalidateRulers();
}

ODImageViewEvent ODCentralScrollView::eventAt(QPointF viewportPoint, Qt::KeyboardModifiers modifiers) const {
  // The point is mapped with the scroll position of this moment, so an event has to be built
  // before anything scrolls. Alt becomes option, Ctrl command and Meta control. The deltas and the
  // magnification stay at their defaults for the caller to fill in.
  ODImageViewEvent e;
  e.locationInWindow = viewPointFromViewportPoint(viewportPoint);
  e.option = modifiers & Qt::AltModifier;
  e.command = modifiers & Qt::ControlModifier;
  e.shift = modifiers & Qt::ShiftModifier;
  e.control = modifiers & Qt::MetaModifier;
  // A tablet's pressure while its pen touches; a mouse presses with 1.
  e.pressure = tabletPressure_ >= 0 ? float(tabletPressure_) : 1.0f;
  return e;
}

void ODCentralScrollView::wheelEvent(QWheelEvent* event) {
  // A notch (120) is three lines; some systems turn the wheel sideways while Alt is held.
  const QPoint angle = event->angleDelta();
  const bool option = event->modifiers() & Qt::AltModifier;
  // A notch of 120 divided by 40 gives the three lines. The sideways angle counts only with Alt
  // held and no vertical angle.
  const double lines = (angle.y() != 0 ? angle.y() : (option ? angle.x() : 0)) / 40.0;
  // Ctrl with the wheel zooms as on every Linux desktop (window managers take Alt with the
  // wheel for themselves), about the pointer: the point of the picture under it stays
  // under it.
  if (view_ && !option && (event->modifiers() & Qt::ControlModifier) && angle.y() != 0) {
    const QPointF at = event->position();
    // Taken before scrollWheel, since the zoom changes document_ and the scroll position that this
    // mapping reads.
    const CGPoint before = viewPointFromViewportPoint(at);
    const CGSize oldSize = document_;
    // Alt is added so that the event carries option, just as one from the Alt branch below does.
    ODImageViewEvent e = eventAt(at, event->modifiers() | Qt::AltModifier);
    e.deltaY = lines;
    view_->scrollWheel(e);
    // When the zoom left the size as it was, nothing is scrolled. The tests for more than 0 guard
    // the divisions below.
    if ((document_.width != oldSize.width || document_.height != oldSize.height) && oldSize.width > 0 &&
        oldSize.height > 0) {
      const CGPoint after = CGPointMake(before.x * document_.width / oldSize.width,
                                        before.y * document_.height / oldSize.height);
      // Say the viewport is 300 high, the pointer is at 100, 100 over view point 200, 500, and the
      // size doubles. That point is now at 400, 1000, so the lower left corner has to be 300, 800:
      // the pointer is 100 right of it and 200 above. Near an edge the scroll range can keep this
      // from being reached.
      scrollPoint(CGPointMake(after.x - at.x(), after.y - (viewport()->height() - at.y())));
    }
    event->accept();
    return;
  }
  if (view_ && option && lines != 0) {
    ODImageViewEvent e = eventAt(event->position(), event->modifiers());
    e.deltaY = lines;
    view_->scrollWheel(e);
    event->accept();
    return;
  }
  QAbstractScrollArea::wheelEvent(event);
}

void ODCentralScrollView::mousePressEvent(QMouseEvent* event) {
  if (!view_ || event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
  // While this is set, moves count as drags, modifier keys go to flagsChanged and other keys pass
  // the view by. The release, a lost grab or the window going inactive clears it.
  pressed_ = true;
  view_->mouseDown(eventAt(event->position(), event->modifiers()));
}

void ODCentralScrollView::mouseMoveEvent(QMouseEvent* event) {
  if (!view_) return;
  // The button went up where we never heard of it (another window took the grab): the
  // tracker ends instead of painting on with the button up.
  if (pressed_ && !(event->buttons() & Qt::LeftButton)) {
    // Cleared first, so that the same event goes on below as a plain move.
    pressed_ = false;
    view_->mouseGrabLost();
  }
  const ODImageViewEvent e = eventAt(event->position(), event->modifiers());
  if (pressed_)
    view_->mouseDragged(e);
  else
    view_->mouseMoved(e);
  // The rulers' lines follow the pointer over the image.
  if (rulersVisible_ && horizontalRuler_ && verticalRuler_) {
    // The rulers share the viewport's origin along their own axis, so the event's position needs
    // no conversion.
    horizontalRuler_->moveRulerlineFromLocation(horizontalRuler_->model().rulerline(), event->position().x());
    verticalRuler_->moveRulerlineFromLocation(verticalRuler_->model().rulerline(), event->position().y() - 1);
  }
}

void ODCentralScrollView::mouseReleaseEvent(QMouseEvent* event) {
  if (!view_ || event->button() != Qt::LeftButton) return QAbstractScrollArea::mouseReleaseEvent(event);
  // Cleared before mouseUp, so that whatever arrives while the view finishes its tracker is not
  // taken for a drag.
  pressed_ = false;
  view_->mouseUp(eventAt(event->position(), event->modifiers()));
}

namespace {

// The view's key code of a Qt key: the character, or the function-key code of an arrow
// or page key; 0 for none.
std::uint32_t viewKeyCode(const QKeyEvent* event) {
  // The named keys are settled before the text is looked at, since some of them bring a control
  // character and others no text. Return and the keypad's Enter keep separate codes, 13 and 3, so
  // the view can tell them apart.
  switch (event->key()) {
    case Qt::Key_Up: return ODImageView::kUpArrowKey;
    case Qt::Key_Down: return ODImageView::kDownArrowKey;
    case Qt::Key_Left: return ODImageView::kLeftArrowKey;
    case Qt::Key_Right: return ODImageView::kRightArrowKey;
    case Qt::Key_Home: return ODImageView::kHomeKey;
    case Qt::Key_End: return ODImageView::kEndKey;
    case Qt::Key_PageUp: return ODImageView::kPageUpKey;
    case Qt::Key_PageDown: return ODImageView::kPageDownKey;
    case Qt::Key_Return: return 13;
    case Qt::Key_Enter: return 3;
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Delete: return 127;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    default: break;
  }
  const QString text = event->text();
  // One printable ASCII character is passed on as typed, so Shift and the keyboard layout have
  // already had their effect: A and a differ here.
  if (text.size() == 1 && text[0].unicode() >= 32 && text[0].unicode() < 127) return text[0].unicode();
  // With Alt or Ctrl the text may be empty: the key's own character.
  const int key = event->key();
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return std::uint32_t(key);
  // Qt numbers a letter key by its capital whether Shift is held or not, so it is turned into the
  // small letter. Ctrl with A brings a control character as text, fails the test above and comes
  // out as a.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return std::uint32_t(key - Qt::Key_A + 'a');
  if (key == Qt::Key_NumberSign) return '#';
  return 0;
}

}  // namespace

void ODCentralScrollView::keyPressEvent(QKeyEvent* event) {
  if (view_ && isModifierKey(event->key())) {
    // A key event has no pointer position, so an empty point is passed and only the flags of the
    // event mean anything. During a press they go to the running tracker, otherwise to the view's
    // temporary tools.
    const Qt::KeyboardModifiers m = modifiersAfterKey(event, true);
    if (pressed_) view_->flagsChanged(eventAt(QPointF(), m));
    else view_->modifierFlagsChanged(m & Qt::AltModifier, m & Qt::ShiftModifier, m & Qt::ControlModifier);
    return;
  }
  // Tab shows the palettes shown by default, or hides them all.
  if (event->key() == Qt::Key_Tab && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    if (ODPalette::isDefaultPalettesShowen()) ODPalette::hideAllPalettes();
    else ODPalette::showDefaultPalettes();
    return;
  }
  // During a press no ordinary key reaches the view, so only modifier keys can act on a tracker at
  // work.
  if (!view_ || pressed_) return QAbstractScrollArea::keyPressEvent(event);
  const bool option = event->modifiers() & Qt::AltModifier;
  const std::uint32_t code = viewKeyCode(event);
  // Option with N, 1 to 4 or Escape chooses the toolbox's selection format (outside the
  // special modes).
  auto data = view_->imageData();
  if (option && (!data || data->specialToolKind() == 0)) {
    // 0 stands for no choice and lets the key go on to the view. N gives 17, Escape 1, and the
    // digits count up from 20, so 3 gives 22. A key that matches is used up even when no toolbox
    // exists.
    std::int64_t kind = 0;
    if (code == 'n' || code == 'N') kind = 17;
    else if (code >= '1' && code <= '4') kind = 20 + std::int64_t(code - '1');
    else if (code == 27) kind = 1;
    if (kind) {
      if (ODToolboxPalette* toolbox = ODToolboxPalette::sharedInstanceIfExists()) toolbox->setSelectionFormatKind(kind);
      return;
    }
  }
  ODImageView::KeyEvent key;
  key.character = code;
  key.shift = event->modifiers() & Qt::ShiftModifier;
  key.option = option;
  key.command = event->modifiers() & Qt::ControlModifier;
  // A true result means that the view has used the key; any other goes to the scroll area.
  if (view_->keyDown(key)) return;
  QAbstractScrollArea::keyPressEvent(event);
}

void ODCentralScrollView::keyReleaseEvent(QKeyEvent* event) {
  if (view_ && isModifierKey(event->key())) {
    // With false the released key's bit is taken out even if the event still reports it, while
    // other modifiers that are held stay set.
    const Qt::KeyboardModifiers m = modifiersAfterKey(event, false);
    if (pressed_) view_->flagsChanged(eventAt(QPointF(), m));
    else view_->modifierFlagsChanged(m & Qt::AltModifier, m & Qt::ShiftModifier, m & Qt::ControlModifier);
    return;
  }
  // The hand lasts while Space is held; a key repeat's release is not the end.
  if (view_ && !event->isAutoRepeat()) view_->keyUp();
  QAbstractScrollArea::keyReleaseEvent(event);
}

void ODCentralScrollView::changeEvent(QEvent* event) {
  // A window that goes inactive during a press never sees its release.
  if (event->type() == QEvent::ActivationChange && !isActiveWindow() && pressed_ && view_) {
    // Both this and mouseMoveEvent clear the flag before they report the loss, so the view hears
    // of it once for each press. The event comes on gaining activity too, hence the test of
    // isActiveWindow.
    pressed_ = false;
    view_->mouseGrabLost();
  }
  QAbstractScrollArea::changeEvent(event);
}

void ODCentralScrollView::contextMenuEvent(QContextMenuEvent* event) {
  if (!view_) return;
  // The cast does not check the type, so menuForEvent has to return a QMenu or null; null means
  // that no menu opens here.
  if (auto* menu = static_cast<QMenu*>(view_->menuForEvent(eventAt(event->pos(), event->modifiers()))))
    menu->exec(event->globalPos());
}

namespace {

// The picture kinds a drop from outside may bring, as the pasteboard names them, and a
// dropped file. Anything else is no picture for the view.
constexpr const char* kDroppedImageTypes[] = {"image/tiff", "image/png", "image/jpeg", "image/gif", "image/bmp",
                                              "image/webp"};

std::vector<std::uint8_t> bytesOf(const QByteArray& a) { return std::vector<std::uint8_t>(a.begin(), a.end()); }

// Looks only at what is on offer and decodes nothing, because it runs on every move of a drag. A
// single local file passes whatever it holds, and one that cannot be read is refused at the drop.
bool offersPicture(const QMimeData* mime) {
  if (!mime) return false;
  for (const char* type : kDroppedImageTypes)
    if (mime->hasFormat(QString::fromLatin1(type))) return true;
  return mime->hasUrls() && mime->urls().size() == 1 && mime->urls().front().isLocalFile();
}

}  // namespace

// Fills in the picture data; the caller adds the location and the modifiers. Nullopt means that
// there is nothing to drop. problem is written only when a picture from elsewhere could not be
// read or turned into TIFF, so a drag of the view's own without its TIFF fails without a message.
std::optional<ODImageView::Drop> ODCentralScrollView::dropFromMimeData(const QMimeData* mime, bool fromThisView,
                                                                      std::string* problem) {
  ODImageView::Drop drop;
  drop.fromThisView = fromThisView;
  if (!mime) return std::nullopt;
  if (fromThisView) {
    // The view's own selection: its TIFF, region and rectangle as the drag put them.
    if (!mime->hasFormat(QString::fromLatin1(kODPasteboardTypeTIFF))) return std::nullopt;
    // Only the TIFF is required. The region and the rectangle are copied when the drag brings them
    // and otherwise left as they were initialised.
    drop.tiff = bytesOf(mime->data(QString::fromLatin1(kODPasteboardTypeTIFF)));
    if (mime->hasFormat(QString::fromLatin1(kODRegionPasteboardType)))
      drop.region = bytesOf(mime->data(QString::fromLatin1(kODRegionPasteboardType)));
    if (mime->hasFormat(QString::fromLatin1(kODRectPasteboardType)))
      drop.rect = bytesOf(mime->data(QString::fromLatin1(kODRectPasteboardType)));
    return drop;
  }
  // From elsewhere: decoded only by our own readers (under their memory limits), then
  // handed on as TIFF of the whole picture.
  std::shared_ptr<ODImageDocumentDataBridge> picture;
  for (const char* type : kDroppedImageTypes)
    if (mime->hasFormat(QString::fromLatin1(type))) {
      // The order of the list decides: only the first kind on offer is decoded, and the loop ends
      // even if that fails. A dropped file is then still tried.
      picture = ODLoaderBridge::documentDataFromData(bytesOf(mime->data(QString::fromLatin1(type))));
      break;
    }
  if (!picture && mime->hasUrls() && mime->urls().size() == 1 && mime->urls().front().isLocalFile()) {
    std::int64_t error = 0;
    const QFileInfo file(mime->urls().front().toLocalFile());
    // Read quietly: a drop is no open, and a reader's question (an unknown format, a raw
    // layout) would block the drag source waiting for the drop's answer.
    if (file.isFile())
      picture = ODLoaderBridge::documentDataForURL(file.absoluteFilePath().toStdString(),
                                                   ODLoaderBridge::kRecogniseFileFormat, &error, true);
  }
  if (!picture) {
    if (problem) *problem = QObject::tr("The dropped picture cannot be read.").toStdString();
    return std::nullopt;
  }
  ODImageDocumentDataBridge::PasteboardData tiff, region, rect, icc, png, position;
  // Only the TIFF is used afterwards. The other results are received because the call fills them
  // all.
  picture->getTIFFDataFromSelectionAndPNG(&tiff, &region, &rect, &icc, &png, false, &position);
  if (!tiff || tiff->empty()) {
    if (problem) *problem = QObject::tr("The dropped picture cannot be read.").toStdString();
    return std::nullopt;
  }
  drop.tiff = std::move(*tiff);
  // The size in pixels is given for pictures from elsewhere only; a drag of the view's own
  // returned above without it.
  drop.pixelWidth = picture->imageWidth();
  drop.pixelHeight = picture->imageHeight();
  return drop;
}

// A beep and a tip at the pointer, not a dialog, so nothing has to be closed before the drop event
// can finish.
void ODCentralScrollView::refuseDrop(const std::string& message) {
  QApplication::beep();
  QToolTip::showText(QCursor::pos(), QString::fromStdString(message), viewport());
}

// Sees the viewport's events before the scroll area does. A case that returns true ends the event
// here, while a break also hands it to the base class, as the tablet, Enter and Leave cases do.
// Without a view everything goes straight to the base class.
bool ODCentralScrollView::viewportEvent(QEvent* event) {
  if (view_) {
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        const bool local = drag->source() == viewport();
        // A drag of the view's own has to bring its TIFF, since dropFromMimeData demands one.
        // Testing it here already keeps the cursor from promising a drop that would then be
        // refused.
        if (!offersPicture(drag->mimeData()) || (local && !drag->mimeData()->hasFormat(QString::fromLatin1(kODPasteboardTypeTIFF)))) {
          drag->ignore();
          return true;
        }
        const bool option = drag->modifiers() & Qt::AltModifier;
        const int op = view_->draggingEntered(local, option);
        // Our own drags offer only copy; the view's answer decides the cursor.
        (void)op;
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        return true;
      }
      case QEvent::DragLeave:
        view_->draggingExited();
        return true;
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const bool local = drop->source() == viewport();
        std::string problem;
        std::optional<ODImageView::Drop> d = dropFromMimeData(drop->mimeData(), local, &problem);
        if (!d) {
          // draggingEntered has told the view of the drag, and no DragLeave follows a drop, so the
          // view learns here that the drag is over. An empty problem refuses without a message.
          view_->draggingExited();
          drop->ignore();
          if (!problem.empty()) refuseDrop(problem);
          return true;
        }
        d->locationInWindow = viewPointFromViewportPoint(drop->position());
        d->option = drop->modifiers() & Qt::AltModifier;
        d->command = drop->modifiers() & Qt::ControlModifier;
        if (view_->performDragOperation(*d)) drop->acceptProposedAction();
        else drop->ignore();
        return true;
      }
      case QEvent::NativeGesture: {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        ODImageViewEvent e = eventAt(gesture->position(), gesture->modifiers());
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
          e.magnification = gesture->value();
          view_->magnifyWithEvent(e);
          return true;
        }
        if (gesture->gestureType() == Qt::SwipeNativeGesture) {
          // The swipe's direction in degrees: 0 right, 90 up, 180 left, 270 down.
          const double a = gesture->value() * M_PI / 180;
          // Left (180) gives a deltaX of 1 and right (0) gives -1; up (90) gives a deltaY of 1 and
          // down -1. Rounding removes the tiny remainder that the cosine of 90 degrees leaves, so
          // the other delta is truly 0.
          e.deltaX = std::round(-std::cos(a));
          e.deltaY = std::round(std::sin(a));
          view_->swipeWithEvent(e);
          return true;
        }
        break;
      }
      case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        const std::string tip = view_->toolTipAtViewPoint(viewPointFromViewportPoint(help->pos()));
        // An empty text takes away a tip still showing from the last spot.
        if (tip.empty())
          QToolTip::hideText();
        else
          QToolTip::showText(help->globalPos(), QString::fromStdString(tip), viewport());
        return true;
      }
      case QEvent::TabletPress:
      case QEvent::TabletMove:
        // Left unaccepted: Qt then sends the mouse event, which carries this pressure.
        tabletPressure_ = static_cast<QTabletEvent*>(event)->pressure();
        break;
      case QEvent::TabletRelease:
        // Any negative value means that no pen touches, and eventAt then reports a mouse's
        // pressure of 1.
        tabletPressure_ = -1;
        break;
      case QEvent::Enter:
        view_->mouseEntered(eventAt(viewport()->mapFromGlobal(QCursor::pos()), QApplication::keyboardModifiers()));
        break;
      case QEvent::Leave:
        // The pointer is outside, so there is no point of the view to report and the event stays
        // at its defaults.
        view_->mouseExited(ODImageViewEvent{});
        if (horizontalRuler_ && verticalRuler_) {
          // A negative place removes the pointer line, since the ruler's paintEvent draws none
          // below 0.
          horizontalRuler_->moveRulerlineFromLocation(horizontalRuler_->model().rulerline(), -1);
          verticalRuler_->moveRulerlineFromLocation(verticalRuler_->model().rulerline(), -1);
        }
        break;
      default:
        break;
    }
  }
  return QAbstractScrollArea::viewportEvent(event);
}

}  // namespace od
