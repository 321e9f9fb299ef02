/*
 * Keeps the state behind two views and leaves drawing to the callers. The histogram part pulls
 * four channels of counts through histogramSource, caches the bars built from them and answers
 * count and mean queries from the same counts, which stay zero until updateValues() or
 * histograms() has run. The curve part edits its own list of points: mouse events change the list,
 * commitPoints() stores it through ODCurvesBridge, and didUpdate is told afterwards.
 */
#include "Effects/Dialogs/States/ODHistogramsViewState.h"

#include <algorithm>
#include <cmath>

#include "Effects/CurvesStore.h"
#include "Effects/Dialogs/States/CurveSpline.h"
#include "Effects/ODCurvesBridge.h"

namespace od {

void ODHistogramsViewState::updateValues() {
  for (Histogram& h : values_) h.fill(0);
  if (histogramSource) histogramSource(values_[0], values_[1], values_[2], values_[3]);
  if (updateTableView) updateTableView(values_);
  notify();
}

// Drops only the cached bars; the counts are read again on the next histograms() call.
void ODHistogramsViewState::refresh() {
  havePaths_ = false;
  notify();
}

const std::array<std::vector<ODLine>, 4>& ODHistogramsViewState::histograms(bool clipPeaks) {
  if (havePaths_ && pathsClipped_ == clipPeaks) return paths_;
  // A change of clipPeaks alone rebuilds the bars from the counts already held, without asking
  // histogramSource again.
  if (!havePaths_) updateValues();
  havePaths_ = true;
  pathsClipped_ = clipPeaks;
  for (std::size_t c = 0; c < 4; ++c) {
    const Histogram& h = values_[c];
    double m = 0, sum = 0;
    for (std::int32_t v : h) {
      m = std::max(m, double(v));
      sum += v;
    }
    const double mean = sum / 256;
    double sq = 0;
    for (std::int32_t v : h) sq += (v - mean) * (v - mean);
    // With 255 counts of 10 and one of 100000 the clipped s is about 6638, so a count of 10 draws
    // about 0.39 high instead of 0.026, and the spike is cut at 256.
    const double s = clipPeaks ? mean + std::sqrt(sq / 256) : m;
    std::vector<ODLine>& bars = paths_[c];
    bars.clear();
    // The bars are already cleared, so skipping here leaves the channel empty and avoids a
    // division by zero.
    if (m <= 0 || s <= 0) continue;
    for (std::size_t k = 0; k < 256; ++k)
      bars.push_back({{double(k), 0}, {double(k), std::min(256.0, h[k] / s * 256)}});
  }
  return paths_;
}

std::vector<ODLine> ODHistogramsViewState::gridPath() {
  std::vector<ODLine> lines;
  for (double v = 0; v <= 256; v += 32) {
    lines.push_back({{v, 0}, {v, 256}});
    lines.push_back({{0, v}, {256, v}});
  }
  return lines;
}

void ODHistogramsViewState::setCurrentCurveIndex(int index) {
  currentCurveIndex_ = std::clamp(index, 0, 3);
  notify();
}

// The two ends are stored as given, so start_ may exceed end_ after a drag to the left;
// startLevel() and endLevel() put them in order.
void ODHistogramsViewState::setStartLevel(std::int64_t level) {
  start_ = std::clamp<std::int64_t>(level, 0, 255);
  notify();
}

void ODHistogramsViewState::setEndLevel(std::int64_t level) {
  end_ = std::clamp<std::int64_t>(level, 0, 255);
  notify();
}

std::int64_t ODHistogramsViewState::count() const {
  std::int64_t n = 0;
  // Both ends count: a drag from 200 to 50 sums the 151 levels 50 to 200.
  for (std::int64_t l = startLevel(); l <= endLevel(); ++l) n += values_[std::size_t(currentCurveIndex_)][std::size_t(l)];
  return n;
}

double ODHistogramsViewState::meanOf(int channel) const {
  double sum = 0;
  for (std::size_t l = 0; l < 256; ++l) sum += double(l) * values_[std::size_t(channel)][l];
  const std::int64_t p = pixels();
  // Dividing by 255 scales the mean to 0..1, so a channel that is 255 in every pixel gives 1.0.
  return p > 0 ? sum / (double(p) * 255) : sum;
}

std::int64_t ODHistogramsViewState::levelOfX(double x) {
  if (!std::isfinite(x)) return 0;
  // The clamp to -1..256 comes before the cast because converting a double outside the integer's
  // range is undefined. 200.7 gives 200, 300 gives 255 and -5 gives 0.
  return std::clamp<std::int64_t>(std::int64_t(std::clamp(std::trunc(x), -1.0, 256.0)), 0, 255);
}

void ODHistogramsViewState::mouseDown(double x) {
  setStartLevel(levelOfX(x));
  setEndLevel(levelOfX(x));
}
void ODHistogramsViewState::mouseDragged(double x) { setEndLevel(levelOfX(x)); }
void ODHistogramsViewState::mouseUp(double x) { setEndLevel(levelOfX(x)); }
void ODHistogramsViewState::mouseMoved(double x) {
  // Equal ends mean that no range is marked, so a drag that ends on its starting level counts as
  // none.
  if (start_ == end_) mouseDown(x);
}

std::string ODHistogramsViewState::tableText() const {
  std::string text;
  const bool grey = isGrayImage && isGrayImage();
  for (std::size_t i = 0; i < 256; ++i) {
    text += std::to_string(i) + '\t' + std::to_string(values_[0][i]);
    if (!grey)
      for (std::size_t c = 1; c < 4; ++c) text += '\t' + std::to_string(values_[c][i]);
    text += '\n';
  }
  return text;
}

// ---- Centre brightness curve --------------------------------------------------------------------

ODCenterBrightnessCurveViewState::ODCenterBrightnessCurveViewState() {
  checkoutPoints();
  submitChanges();
}

void ODCenterBrightnessCurveViewState::checkoutPoints() {
  points_ = sortedCurvePoints(ODCurvesBridge::singleCurvePoints());
  // Only the first checkout, made by the constructor, is kept for revert(); later ones replace
  // points_ alone.
  if (!haveOld_) {
    haveOld_ = true;
    oldPoints_ = points_;
  }
  notify();
}

void ODCenterBrightnessCurveViewState::commitPoints() {
  // The store is written first, so a didUpdate handler that reads it finds the new curve.
  ODCurvesBridge::setSingleCurve(points_);
  submitChanges();
}

void ODCenterBrightnessCurveViewState::submitChanges() {
  if (didUpdate) didUpdate();
}

void ODCenterBrightnessCurveViewState::reset() {
  points_ = {{0, 0}, {255, 50}};
  commitPoints();
  notify();
}

void ODCenterBrightnessCurveViewState::revert() {
  points_ = oldPoints_;
  commitPoints();
}

bool ODCenterBrightnessCurveViewState::selectPoint(CGPoint g) {
  int best = -1;
  double bestDistance = 0;
  for (std::size_t i = 0; i < points_.size(); ++i) {
    // Only x decides whether a point can be picked; the full distance then ranks the candidates. A
    // click at grid (131, 195.5) still picks (128, 60).
    if (std::abs(points_[i].x - g.x) > 4.5) continue;
    const double d = std::hypot(points_[i].x - g.x, points_[i].y - g.y);
    if (best < 0 || d < bestDistance) {
      best = int(i);
      bestDistance = d;
    }
  }
  if (best < 0) return false;
  selectedPointIndex_ = best;
  notify();
  return true;
}

void ODCenterBrightnessCurveViewState::addPoint(CGPoint g) {
  if (points_.size() >= std::size_t(kCurveMaxPoints)) return;
  auto at = std::find_if(points_.begin(), points_.end(), [&](CGPoint p) { return p.x > g.x; });
  // The index is taken before insert(), which invalidates the iterator. A point with an equal x
  // goes after the existing one.
  selectedPointIndex_ = int(at - points_.begin());
  points_.insert(at, g);
  notify();
}

CGPoint ODCenterBrightnessCurveViewState::gridPointFromViewPoint(CGPoint v) const {
  return holdCurvePoint(points_, selectedPointIndex_, {std::round(v.x - kGridOffset), std::round(v.y - kGridOffset)});
}

void ODCenterBrightnessCurveViewState::tryToConcatPointsWithPoint(int index) {
  concatCurvePoints(&points_, index, &selectedPointIndex_);
}

std::vector<CGPoint> ODCenterBrightnessCurveViewState::splinePath() const {
  const CurveSpline spline(points_);
  const std::vector<CGPoint>& k = spline.knots();
  std::vector<CGPoint> path;
  if (k.size() < 2) return path;
  // Two knots get flat ends out to 0 and 255: (10, 20) and (200, 90) start at (0, 20) and end at
  // (255, 90). With more knots the path runs only from the first to the last.
  if (k.size() == 2) path.push_back({0, k.front().y});
  path.push_back(k.front());
  for (std::size_t s = 1; s < k.size(); ++s) {
    const double h = k[s].x - k[s - 1].x;
    for (double t = 1; t <= h; ++t) path.push_back({k[s - 1].x + t, std::clamp(spline.segmentValue(s, t), 0.0, 255.0)});
  }
  if (k.size() == 2) path.push_back({255, k.back().y});
  return path;
}

std::vector<ODLine> ODCenterBrightnessCurveViewState::gridPath() {
  std::vector<ODLine> lines;
  for (double v = 4.5; v <= 260.5; v += 32) {
    lines.push_back({{v, 4.5}, {v, 260.5}});
    lines.push_back({{4.5, v}, {260.5, v}});
  }
  return lines;
}

bool ODCenterBrightnessCurveViewState::mouseDown(CGPoint v, bool option) {
  if (v.x < 0 || v.x >= 265 || v.y < 0 || v.y >= 265) return false;
  const CGPoint g{v.x - kGridOffset, v.y - kGridOffset};
  if (!selectPoint(g)) addPoint(g);
  // Must be set before the call below, since mouseDragged() returns at once when not tracking.
  tracking_ = true;
  mouseDragged(v, 0, option);  // the press itself moves the selected point
  return true;
}

void ODCenterBrightnessCurveViewState::mouseDragged(CGPoint v, double deltaY, bool option) {
  if (!tracking_) return;
  if (option) {
    shiftCurvePoints(&points_, deltaY);
  } else if (std::size_t(selectedPointIndex_) < points_.size()) {
    points_[std::size_t(selectedPointIndex_)] = gridPointFromViewPoint(v);
  }
  commitPoints();
  notify();
}

void ODCenterBrightnessCurveViewState::mouseUp() {
  if (!tracking_) return;
  tracking_ = false;
  // Joining waits for the release. The size is read again on each pass because the call may change
  // the list.
  for (int i = 0; i < int(points_.size()); ++i) tryToConcatPointsWithPoint(i);
  commitPoints();
  notify();
}

}  // namespace od
