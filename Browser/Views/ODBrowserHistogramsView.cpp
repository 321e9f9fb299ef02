/*
 * Draws a picture's channel histograms from paths that are built ahead of painting. Both obtain
 * methods drop the old curves, build a new set with makeCurves while lock_ is free, store it under
 * the lock and ask for a repaint. paintEvent holds its own shared reference to the set, so a store
 * during a paint can't pull the paths away. The background variant builds on a worker but stores
 * on the application object's thread, where it can check the view and generation_.
 */
#include "Browser/Views/ODBrowserHistogramsView.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>

#include "Browser/Caches/ODBackgroundQueue.h"
#include "Browser/Views/ODBrowserHistogramsRules.h"

namespace od {

namespace {

// Needs at least one point. For 256 counts the outline has 258: a start and an end on the base
// line with one point per bin between them.
QPainterPath curvePath(const std::vector<std::uint32_t>& counts) {
  QPainterPath path;
  const std::vector<CGPoint> points = histogramCurvePoints(counts);
  path.moveTo(points.front().x, points.front().y);
  for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(points[i].x, points[i].y);
  path.closeSubpath();
  return path;
}

}  // namespace

// The result is all or nothing: a null wrapper or one missing channel gives null. The order red,
// green, blue must match the colours in paintEvent. No member is touched, so a worker may call
// this without the lock.
std::shared_ptr<const ODBrowserHistogramsView::Curves> ODBrowserHistogramsView::makeCurves(
    const std::shared_ptr<const ODImageExtendedWrapper>& wrapper) {
  const auto red = wrapper ? wrapper->histogramRed() : nullptr;
  const auto green = wrapper ? wrapper->histogramGreen() : nullptr;
  const auto blue = wrapper ? wrapper->histogramBlue() : nullptr;
  if (!red || !green || !blue) return nullptr;
  return std::make_shared<Curves>(Curves{curvePath(*red), curvePath(*green), curvePath(*blue)});
}

ODBrowserHistogramsView::ODBrowserHistogramsView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ODBrowserHistogramsView"));
  setAccessibleName(tr("Histogram Strip"));
}

ODBrowserHistogramsView::~ODBrowserHistogramsView() {
  *alive_ = false;
  std::lock_guard hold(lock_);
  curves_.reset();
}

bool ODBrowserHistogramsView::hasHistograms() const { return curves() != nullptr; }

std::shared_ptr<const ODBrowserHistogramsView::Curves> ODBrowserHistogramsView::curves() const {
  std::lock_guard hold(lock_);
  return curves_;
}

void ODBrowserHistogramsView::obtainHistogramsFromWrapper(const std::shared_ptr<const ODImageExtendedWrapper>& wrapper) {
  {
    std::lock_guard hold(lock_);
    curves_.reset();
  }
  std::shared_ptr<const Curves> made = makeCurves(wrapper);
  {
    std::lock_guard hold(lock_);
    curves_ = std::move(made);
  }
  update();
}

void ODBrowserHistogramsView::obtainHistogramsFromWrapperInBackground(
    std::shared_ptr<const ODImageExtendedWrapper> wrapper) {
  {
    std::lock_guard hold(lock_);
    curves_.reset();
  }
  update();
  // Only the newest request's curves are kept: an older one finishing late is dropped.
  const std::uint64_t generation = ++generation_;
  QPointer<ODBrowserHistogramsView> self(this);
  std::weak_ptr<bool> alive = alive_;
  dispatchBackground(ODBackgroundPriority::normal, [self, alive, generation, wrapper = std::move(wrapper)] {
    std::shared_ptr<const Curves> made = makeCurves(wrapper);
    // Posted to the application object rather than the view, since the view may be destroyed while
    // the worker runs.
    QMetaObject::invokeMethod(qApp, [self, alive, generation, made] {
      const auto live = alive.lock();
      // With two quick requests numbered 1 and 2, the delivery of 1 finds generation_ at 2 and
      // returns.
      if (!live || !*live || !self || self->generation_ != generation) return;
      {
        std::lock_guard hold(self->lock_);
        self->curves_ = made;
      }
      self->update();
    }, Qt::QueuedConnection);
  });
}

void ODBrowserHistogramsView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
  if (const auto curves = this->curves()) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Upward from the strip's bottom, 256 units across and up.
    painter.translate(r.left(), r.bottom());
    // The negative factor turns y upward. In a 400 x 64 view r is 398 x 62 and ends at y 63, so a
    // peak of 256 lands at 63 - 62 = 1, the top edge.
    painter.scale(r.width() / 256, -r.height() / 256);
    painter.setPen(Qt::NoPen);
    // The white fills come first, so that the half-transparent colours mix with white and one
    // another, not with the background.
    for (const QPainterPath& c : *curves) painter.fillPath(c, Qt::white);
    const QColor colours[3] = {QColor(255, 0, 0, 128), QColor(0, 255, 0, 128), QColor(0, 0, 255, 128)};
    for (int i = 0; i < 3; ++i) painter.fillPath((*curves)[std::size_t(i)], colours[i]);
    painter.restore();
  }
  // The grid, dashed 2 on and 2 off, its lines counted from the view's origin.
  painter.setRenderHint(QPainter::Antialiasing, false);
  const ODHistogramGrid grid = histogramGrid(CGSizeMake(r.width(), r.height()));
  const double w = std::max(r.width(), 1.0), h = std::max(r.height(), 1.0);
  QPen dashed(QColor(128, 128, 128), 1, Qt::CustomDashLine);
  dashed.setDashPattern({2, 2});
  painter.setPen(dashed);
  for (int k = 1; k < grid.columns; ++k) {
    const double x = k * w / grid.columns;
    painter.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
  }
  for (int k = 1; k < grid.rows; ++k) {
    // Counted up from the bottom: with height 64, h 62 and three rows the first line is at 64 - 62
    // / 3, about 43.3.
    const double y = height() - k * h / grid.rows;
    painter.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
  }
  painter.setPen(QPen(QColor(128, 128, 128), 1));
  painter.drawRect(r);
}

}  // namespace od
