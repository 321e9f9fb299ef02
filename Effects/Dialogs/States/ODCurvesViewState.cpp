/*
 * Edits a tone curve held as a working copy of points, which the mouse changes and a commit writes
 * out. A checkout fills the copy from the store or through the delegate, and the first fill is
 * also kept as the state to revert to. Mouse-down picks or inserts a point and starts tracking,
 * drags change the copy alone, and mouse-up merges close points and commits. Drawing data (spline
 * outline, histograms, grid) is derived from the copy and the look on request. The selected index
 * and the points must stay in step, so code that removes points adjusts both.
 */
#include "Effects/Dialogs/States/ODCurvesViewState.h"

#include <algorithm>
#include <cmath>

#include "Effects/Dialogs/States/CurveSpline.h"
#include "Effects/ODCurvesBridge.h"

namespace od {

namespace {

constexpr double kKnob = 9;

// The square is half-open: a knob centred on x 100 takes 95.5 up to but not including 104.5.
bool inKnob(CGPoint centre, CGPoint p) {
  return p.x >= centre.x - kKnob / 2 && p.x < centre.x + kKnob / 2 && p.y >= centre.y - kKnob / 2 &&
         p.y < centre.y + kKnob / 2;
}

}  // namespace

bool curveKnobsIntersect(CGPoint a, CGPoint b, double side) {
  return std::abs(a.x - b.x) < side && std::abs(a.y - b.y) < side;
}

void concatCurvePoints(std::vector<CGPoint>* points, int index, int* selectedIndex) {
  auto remove = [&](int at) {
    points->erase(points->begin() + at);
    // A removal at or before the selection moves it one back, so a selected point that is merged
    // away hands the selection to its left neighbour.
    if (at <= *selectedIndex && *selectedIndex > 0) --*selectedIndex;
  };
  const int n = int(points->size());
  // With two points left nothing is merged, because a curve needs both to be drawn.
  if (n < 3 || index < 0 || index >= n) return;
  const CGPoint a = (*points)[std::size_t(index)];
  if (index > 0 && curveKnobsIntersect((*points)[std::size_t(index - 1)], a, 2)) {
    // Return at once: after the removal, index names a different point or none.
    remove(index);
    return;
  }
  if (index < n - 1 && curveKnobsIntersect((*points)[std::size_t(index + 1)], a, 2)) remove(index);
}

CGPoint holdCurvePoint(const std::vector<CGPoint>& points, int index, CGPoint p) {
  const std::size_t i = std::size_t(std::max(0, index));
  const double low = i > 0 && i - 1 < points.size() ? points[i - 1].x + 1 : 0;
  const double high = i + 1 < points.size() ? points[i + 1].x - 1 : 255;
  // Neighbours too close together can put low above high, as x 100 and 101 give 101 and 100. Max
  // over min then yields low, where std::clamp would be undefined.
  return {std::max(low, std::min(high, p.x)), std::clamp(p.y, 0.0, 255.0)};
}

void shiftCurvePoints(std::vector<CGPoint>* points, double deltaY) {
  // Clamping loses height for good: 250 moved up by 30 stops at 255, and moving it down by 30 then
  // gives 225.
  for (CGPoint& p : *points) p.y = std::clamp(p.y - deltaY, 0.0, 255.0);
}

// No callback can be set yet, so these calls reach no listener. A delegate-fed editor therefore
// starts without points until setPoints or a later checkout.
ODCurvesViewState::ODCurvesViewState(ODCurvesViewLook look, ODCurvesPointSource source)
    : look_(look), source_(source) {
  checkoutPoints();
  submitChanges();
}

void ODCurvesViewState::changed() const {
  if (needsDisplay) needsDisplay();
}

void ODCurvesViewState::setPoints(const std::vector<CGPoint>& points) {
  points_ = points;
  // With the curve store the constructor's checkout has already taken this snapshot, so it is
  // taken here for a delegate-fed editor.
  if (!haveOld_) {
    haveOld_ = true;
    oldCurveIndex_ = currentCurveIndex_;
    oldPoints_ = points_;
  }
  changed();
}

void ODCurvesViewState::setCurrentCurveIndex(int index) {
  currentCurveIndex_ = std::clamp(index, 0, 3);
  checkoutPoints();
}

CGPoint ODCurvesViewState::locationAtX(double x) const { return CurveSpline(points_).locationAtX(x); }

std::vector<CGPoint> ODCurvesViewState::splinePath() const {
  const CurveSpline spline(points_);
  const std::vector<CGPoint>& k = spline.knots();
  std::vector<CGPoint> path;
  if (k.size() < 2) return path;
  // Flat runs lead from the grid's left edge to the first knot and from the last knot to the right
  // edge. Knots at x 0, 100 and 255 give 2 + 100 + 155 + 1 = 258 points.
  path.push_back({0, k.front().y});
  path.push_back(k.front());
  for (std::size_t s = 1; s < k.size(); ++s) {
    const double h = k[s].x - k[s - 1].x;
    if (h < 1) continue;
    for (double t = 1; t <= h; ++t) path.push_back({k[s - 1].x + t, std::clamp(spline.segmentValue(s, t), 0.0, 255.0)});
  }
  path.push_back({255, k.back().y});
  return path;
}

bool ODCurvesViewState::selectPoint(CGPoint gridPoint) {
  bool any = false;
  // The loop does not stop at a hit, so where knobs overlap the later point wins: with points at x
  // 100 and 104 on one height, a click at 102 selects the second.
  for (std::size_t i = 0; i < points_.size(); ++i)
    if (inKnob(points_[i], gridPoint)) {
      selectedPointIndex_ = int(i);
      any = true;
    }
  if (any) changed();
  return any;
}

bool ODCurvesViewState::addPoint(CGPoint gridPoint) {
  if (points_.size() < 2) return false;
  const CGPoint c = locationAtX(gridPoint.x);
  if (!inKnob(c, gridPoint)) return false;
  const std::size_t n = points_.size();
  // n itself is a valid position (append), so n + 1 marks that no gap was found.
  std::size_t at = n + 1;  // none
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const double x0 = points_[i].x, x1 = points_[i + 1].x;
    if (i == 0 && c.x < x0 && c.x < x1) {
      at = 0;
      break;
    }
    // With points at x 0, 100 and 255, a click at 180 falls between the last two and is inserted
    // at index 2.
    if (c.x < x1 && c.x > x0) {
      at = i + 1;
      break;
    }
    if (i + 2 == n && c.x > x0 && c.x > x1) {
      at = n;
      break;
    }
  }
  if (at > n) return false;  // on a point's own x: nothing to insert
  // The point on the curve is inserted, not the clicked one, so the click may miss by up to half a
  // knob without bending the curve towards it.
  points_.insert(points_.begin() + std::ptrdiff_t(at), c);
  selectedPointIndex_ = int(at);
  changed();
  return true;
}

CGPoint ODCurvesViewState::convertViewPointToGridPoint(CGPoint p) const {
  return {std::round(p.x - look_.gridOffset), std::round(p.y - look_.gridOffset)};
}

CGPoint ODCurvesViewState::convertGridPointToViewPoint(CGPoint p) const {
  return {std::round(p.x + look_.gridOffset), std::round(p.y + look_.gridOffset)};
}

CGPoint ODCurvesViewState::layoutPointInGrid(CGPoint p) const {
  return holdCurvePoint(points_, selectedPointIndex_, p);
}

void ODCurvesViewState::tryToConcatPointsWithPoint(int index) {
  const std::size_t before = points_.size();
  concatCurvePoints(&points_, index, &selectedPointIndex_);
  if (points_.size() != before) changed();
}

void ODCurvesViewState::reset() {
  selectedPointIndex_ = 0;
  points_ = {{0, 0}, {255, 255}};
  const int current = currentCurveIndex_;
  // Index 0 makes commitPoints write the straight line to all four curves; the shown curve's index
  // is put back afterwards.
  currentCurveIndex_ = 0;
  commitPoints();
  currentCurveIndex_ = current;
  changed();
}

void ODCurvesViewState::revert() {
  // The snapshot is kept, so revert can be repeated. If it was taken from curve 0, the commit puts
  // it into all four curves.
  selectedPointIndex_ = 0;
  currentCurveIndex_ = oldCurveIndex_;
  points_ = oldPoints_;
  commitPoints();
}

void ODCurvesViewState::checkoutPoints() {
  if (source_ == ODCurvesPointSource::delegate) {
    // The delegate answers with setPoints; nothing is read from the store.
    if (updatePoints) updatePoints();
    // The inner max keeps the upper bound at 0 for an empty list, since std::clamp needs its
    // bounds in order.
    selectedPointIndex_ = std::clamp(selectedPointIndex_, 0, std::max(0, int(points_.size()) - 1));
    return;
  }
  // A store filled from a damaged file may hold unsorted or repeated x: the editor works
  // on the curve the spline sees.
  points_ = sortedCurvePoints(ODCurvesBridge::pointsOfCurve(currentCurveIndex_));
  selectedPointIndex_ = std::clamp(selectedPointIndex_, 0, std::max(0, int(points_.size()) - 1));
  if (!haveOld_) {
    haveOld_ = true;
    oldCurveIndex_ = currentCurveIndex_;
    oldPoints_ = points_;
  }
  changed();
}

void ODCurvesViewState::commitPoints() {
  // A delegate-fed editor only tells the delegate, which keeps the curves itself.
  if (source_ == ODCurvesPointSource::curveStore) {
    if (currentCurveIndex_ != 0) {
      ODCurvesBridge::setPointsOfCurve(currentCurveIndex_, points_);
    } else {
      for (int c = 0; c < 4; ++c) ODCurvesBridge::setPointsOfCurve(c, points_);
    }
  }
  submitChanges();
}

void ODCurvesViewState::submitChanges() {
  if (didUpdate) didUpdate();
}

bool ODCurvesViewState::mouseDown(CGPoint viewPoint, bool) {
  const double o = look_.gridOffset;
  // The 256 grid is widened by half a knob on each side, 265 in all, so that points on the border
  // can be grabbed by their outer half.
  if (viewPoint.x < o - 4.5 || viewPoint.x >= o - 4.5 + 265 || viewPoint.y < o - 4.5 || viewPoint.y >= o - 4.5 + 265)
    return false;
  const CGPoint g = convertViewPointToGridPoint(viewPoint);
  // Picking comes first, so a click on an existing knob does not insert another point beside it.
  tracking_ = selectPoint(g) || addPoint(g);
  return tracking_;
}

void ODCurvesViewState::mouseDragged(CGPoint viewPoint, double deltaY, bool option) {
  if (!tracking_) return;
  if (option) {
    shiftCurvePoints(&points_, deltaY);
  } else if (std::size_t(selectedPointIndex_) < points_.size()) {
    points_[std::size_t(selectedPointIndex_)] = layoutPointInGrid(convertViewPointToGridPoint(viewPoint));
  }
  changed();
}

void ODCurvesViewState::mouseUp() {
  if (!tracking_) return;
  tracking_ = false;
  // The size is read anew at each step because a merge shortens the list. Merging precedes the
  // commit so that the store receives the merged curve.
  for (int i = 0; i < int(points_.size()); ++i) tryToConcatPointsWithPoint(i);
  commitPoints();
  changed();
}

const std::array<std::vector<CGPoint>, 4>& ODCurvesViewState::histograms() {
  if (haveHistograms_) return histograms_;
  // The flag is set even without a histogramSource; a source assigned later shows after
  // updateHistograms.
  haveHistograms_ = true;
  std::array<Histogram, 4> counts{};
  if (histogramSource) histogramSource(counts[0], counts[1], counts[2], counts[3]);
  const double o = look_.gridOffset;
  for (std::size_t c = 0; c < 4; ++c) {
    std::vector<CGPoint>& path = histograms_[c];
    path.clear();
    const std::uint32_t m = *std::max_element(counts[c].begin(), counts[c].end());
    if (m == 0) continue;
    path.push_back({o, o});
    // Each channel is scaled to its own maximum: counts 4 and 2 with maximum 4 reach 256 and 128.
    // The points at the baseline before and after close the shape.
    for (std::size_t j = 0; j < 256; ++j) path.push_back({o + double(j), o + double(counts[c][j]) * 256.0 / m});
    path.push_back({o + 255, o});
  }
  return histograms_;
}

void ODCurvesViewState::updateHistograms() {
  haveHistograms_ = false;
  changed();
}

std::vector<ODLine> ODCurvesViewState::gridPath() const {
  std::vector<ODLine> lines;
  const double o = look_.gridOffset;
  for (double v = o; v <= o + 256; v += 32) {
    lines.push_back({{v, o}, {v, o + 256}});
    lines.push_back({{o, v}, {o + 256, v}});
  }
  return lines;
}

}  // namespace od
