/*
 * Lets scroll bars, grips, scroll views and corners switch between two looks when the stored
 * display mode changes. Each widget owns an observer whose action runs through the widget as
 * context and refreshes it. The scroller drops its look and makes another on the next request,
 * while the grip and scroll view build theirs at once. Corner pictures and frame lines are not
 * taken from a look object but worked out from the mode, which is read again at each drawing.
 */
#include "Browser/Views/ODBrowserScrollers.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

#include "Extensions/Graphics/ODQtGraphics.h"
#include "Extensions/GraphicsCore/ODColorExtensions.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/UserDefaultsObservation.h"
#include "Views/Kit/Drawn/ODDrawnPainter.h"

namespace od {

namespace {
constexpr const char* kDisplayModeKey = "ODBrowserDisplayMode";
}  // namespace

bool isStandardBrowserDisplayMode(long mode) { return mode == 0; }

long browserDisplayMode() { return long(UserDefaults::standardUserDefaults().integerForKey(kDisplayModeKey)); }

// ---- The observation ----------------------------------------------------------------------

ODBrowserDisplayModeObserver::ODBrowserDisplayModeObserver(QObject* context, std::function<void()> action) {
  // The guard turns null when the context is destroyed, so a late notification finds no target and
  // returns.
  QPointer<QObject> guard(context);
  // Held by shared pointer because a queued call can still be waiting when the observer, and with
  // it the registration, has gone.
  auto shared = std::make_shared<std::function<void()>>(std::move(action));
  token_ = addUserDefaultsObserver(UserDefaults::standardUserDefaults(), kDisplayModeKey,
                                   [guard, shared](const std::string&) {
                                     QObject* target = guard.data();
                                     if (!target) return;
                                     // Queued on another thread; at once on the main one.
                                     QMetaObject::invokeMethod(target, [guard, shared] {
                                       if (guard) (*shared)();
                                     });
                                   });
}

ODBrowserDisplayModeObserver::~ODBrowserDisplayModeObserver() { removeUserDefaultsObserver(token_); }

// ---- The scroller -------------------------------------------------------------------------

ODBrowserScroller::ODBrowserScroller(Qt::Orientation orientation, QWidget* parent)
    : ODBaseCustomScroller(orientation, parent), observer_(this, [this] { displayModeDidChange(); }) {}

ODBrowserScroller::~ODBrowserScroller() = default;

// Const because the picture getters are const; the look is a mutable cache, filled on first use
// and refilled after a mode change.
ODBaseCustomScroller* ODBrowserScroller::impl() const {
  if (!impl_) updateImpl();
  return impl_.get();
}

void ODBrowserScroller::updateImpl() const {
  if (isStandardBrowserDisplayMode(browserDisplayMode()))
    setImpl(std::make_unique<ODSilverScroller>(orientation()));
  else
    setImpl(std::make_unique<ODGrayScroller>(orientation()));
}

// The window is handed over only here, so a look keeps the one it was made in even if the scroller
// is later moved to another. Passing null while a look exists drops it; passing null when there is
// none returns at once.
void ODBrowserScroller::setImpl(std::unique_ptr<ODBaseCustomScroller> impl) const {
  if (impl.get() == impl_.get()) return;
  impl_ = std::move(impl);
  // The look answers by the window this scroller lies in now, none while it lies in none.
  if (impl_) impl_->setWindow(parentWidget() ? const_cast<QWidget*>(window()) : nullptr);
}

void ODBrowserScroller::displayModeDidChange() {
  setImpl(nullptr);  // the next picture asked for makes the look of the new mode
  update();
}

// ---- The grip -----------------------------------------------------------------------------

ODBrowserResizer::ODBrowserResizer(QWidget* parent)
    : ODBaseCustomResizer(parent), observer_(this, [this] {
        updateImpl();
        update();
      }) {
  // The look must exist from construction on, since the picture getters use it without a null
  // check.
  updateImpl();
}

ODBrowserResizer::~ODBrowserResizer() = default;

void ODBrowserResizer::updateImpl() {
  std::unique_ptr<ODBaseCustomResizer> look;
  if (isStandardBrowserDisplayMode(browserDisplayMode()))
    look = std::make_unique<ODSilverResizer>();
  else
    look = std::make_unique<ODGrayResizer>();
  // Assigned only once the new look is complete, so the grip goes straight from the old look to
  // the new one.
  impl_ = std::move(look);
}

// ---- The scroll view ----------------------------------------------------------------------

ODBrowserScrollView::ODBrowserScrollView(QWidget* parent)
    : ODBaseCustomScrollView(parent), observer_(this, [this] {
        updateImpl();
        update();
        // The viewport is a separate child widget, so updating the scroll view alone does not ask
        // for its repaint.
        viewport()->update();
      }) {
  // The scroll area takes ownership of the bars and deletes the ones they replace.
  setVerticalScrollBar(new ODBrowserScroller(Qt::Vertical, this));
  setHorizontalScrollBar(new ODBrowserScroller(Qt::Horizontal, this));
  updateImpl();
}

ODBrowserScrollView::~ODBrowserScrollView() = default;

std::string ODBrowserScrollView::scrollerCornerImageForMode(long mode) {
  return isStandardBrowserDisplayMode(mode) ? std::string() : std::string("GrayScroller_Corner");
}

// The side lines start one point lower and are two points shorter, so no corner is covered twice.
// Bounds of 50 x 40 at the origin give top and bottom lines at y 0 and 39, and sides of height 38
// at x 0 and 49. Empty bounds give no lines.
std::vector<QRectF> ODBrowserScrollView::frameLinesForMode(long mode, const QRectF& b) {
  if (isStandardBrowserDisplayMode(mode) || b.isEmpty()) return {};
  return {QRectF(b.x(), b.y(), b.width(), 1), QRectF(b.x(), b.bottom() - 1, b.width(), 1),
          QRectF(b.x(), b.y() + 1, 1, b.height() - 2), QRectF(b.right() - 1, b.y() + 1, 1, b.height() - 2)};
}

void ODBrowserScrollView::updateImpl() {
  // The look is never shown: it only stands for the mode's scroll view.
  if (isStandardBrowserDisplayMode(browserDisplayMode()))
    impl_ = std::make_unique<ODSilverScrollView>();
  else
    impl_ = std::make_unique<ODGrayScrollView>();
}

void ODBrowserScrollView::drawOverFrame(QPainter& painter) {
  // The base class draws first, so the frame lines end up on top of whatever it paints.
  ODBaseCustomScrollView::drawOverFrame(painter);
  // The frame of the dark scroll views, around the bounds.
  const QColor frame = toQColor(*digitalLightroomScrollViewFrameColor());
  for (const QRectF& line : frameLinesForMode(browserDisplayMode(), QRectF(rect()))) painter.fillRect(line, frame);
}

// ---- Views that scroll themselves ---------------------------------------------------------

namespace {

// The corner between a view's two bars: the window's colour under the mode's picture.
class ODBrowserScrollCorner : public QWidget {
 public:
  explicit ODBrowserScrollCorner(QWidget* parent = nullptr)
      : QWidget(parent), observer_(this, [this] { update(); }) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // Filled in both modes, because the standard mode has no corner picture and would otherwise
    // leave the area unpainted by this widget.
    painter.fillRect(rect(), palette().window());
    const std::string name = ODBrowserScrollView::scrollerCornerImageForMode(browserDisplayMode());
    if (!name.empty()) drawDrawnImage(painter, drawnImage(name), QRectF(rect()));
  }

 private:
  ODBrowserDisplayModeObserver observer_;
};

}  // namespace

// The area becomes the owner of the bars, the corner and the grip, so the caller has nothing to
// release. A null area is ignored.
void installBrowserScrollers(QAbstractScrollArea* area, bool withResizer) {
  if (!area) return;
  area->setVerticalScrollBar(new ODBrowserScroller(Qt::Vertical, area));
  area->setHorizontalScrollBar(new ODBrowserScroller(Qt::Horizontal, area));
  area->setCornerWidget(new ODBrowserScrollCorner(area));
  if (withResizer) {
    auto* grip = new ODBrowserResizer(area);
    const int side = area->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    grip->setFixedSize(side, side + 1);
    // Bottom alignment places the grip beneath the vertical bar, within that bar's own strip, so
    // it shows only while the vertical bar does.
    area->addScrollBarWidget(grip, Qt::AlignBottom);
  }
}

}  // namespace od
