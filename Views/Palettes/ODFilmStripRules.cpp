/*
 * Arithmetic behind the animation strip: delay conversion, thumbnail widths, slot order during a
 * drag, and the checks on starting and finishing one. The slot class keeps widths by frame, the
 * order as frame indexes by slot, and left edges computed from both. Each change of order or width
 * runs layout() again, because the hit tests search those edges.
 */
#include "Views/Palettes/ODFilmStripRules.h"

#include <algorithm>
#include <cmath>

namespace od {

std::int32_t filmDelayMillisecondsFromSeconds(double seconds) {
  // Infinity becomes 100000; minus infinity and NaN fail the comparison and become 0.
  if (!std::isfinite(seconds)) return seconds > 0 ? std::int32_t(kFilmDelayMaximumSeconds * 1000) : 0;
  const double held = std::clamp(seconds, kFilmDelayMinimumSeconds, kFilmDelayMaximumSeconds);
  // The field keeps three fraction digits: whole milliseconds, halves away from zero.
  return std::int32_t(std::lround(held * 1000.0));
}

double filmDelaySecondsFromMilliseconds(std::int64_t milliseconds) {
  return milliseconds <= 0 ? 0.0 : double(milliseconds) / 1000.0;
}

double filmThumbnailWidth(double imageWidth, double imageHeight, double stripHeight) {
  if (!(imageWidth > 0) || !(imageHeight > 0) || !(stripHeight > 0)) return 0;
  // 1920 x 1080 at height 90 gives 160; 1 x 5000 rounds to 0 and is raised to 1.
  const double width = std::round(stripHeight * imageWidth / imageHeight);
  return std::clamp(width, 1.0, 10000.0);
}

ODFilmStripSlots::ODFilmStripSlots(std::vector<double> widths) : widths_(std::move(widths)) { reset(); }

void ODFilmStripSlots::reset() {
  order_.resize(widths_.size());
  for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = std::int64_t(i);
  layout();
}

void ODFilmStripSlots::layout() {
  lefts_.resize(order_.size());
  double x = 0;
  for (std::size_t k = 0; k < order_.size(); ++k) {
    lefts_[k] = x;
    x += widths_[std::size_t(order_[k])];
  }
}

void ODFilmStripSlots::setWidth(std::int64_t frame, double width) {
  if (frame < 0 || std::size_t(frame) >= widths_.size()) return;
  // A negative width would put left edges out of ascending order, which the binary searches rely
  // on.
  widths_[std::size_t(frame)] = std::max(0.0, width);
  layout();
}

std::int64_t ODFilmStripSlots::slotOfFrame(std::int64_t frame) const {
  const auto it = std::find(order_.begin(), order_.end(), frame);
  return it == order_.end() ? -1 : std::int64_t(it - order_.begin());
}

std::int64_t ODFilmStripSlots::slotAtX(double x) const {
  if (order_.empty() || !(x >= 0) || x >= totalWidth()) return -1;
  // The last slot starting at or before x; slots of no width hold nothing.
  auto it = std::upper_bound(lefts_.begin(), lefts_.end(), x);
  // The first left edge is 0 and x is not negative, so the subtraction cannot wrap.
  std::size_t k = std::size_t(it - lefts_.begin()) - 1;
  while (k > 0 && slotWidth(k) <= 0) --k;
  return slotWidth(k) > 0 && x < lefts_[k] + slotWidth(k) ? std::int64_t(k) : -1;
}

std::pair<std::size_t, std::size_t> ODFilmStripSlots::slotsBetween(double x0, double x1) const {
  if (order_.empty() || x1 < x0) return {0, 0};
  // An x0 left of the strip would give -1, hence the signed maximum with 0.
  const std::size_t first = std::size_t(std::max<std::ptrdiff_t>(
      0, std::upper_bound(lefts_.begin(), lefts_.end(), x0) - lefts_.begin() - 1));
  const std::size_t end = std::size_t(std::upper_bound(lefts_.begin(), lefts_.end(), x1) - lefts_.begin());
  return {first, std::max(first, end)};
}

void ODFilmStripSlots::moveSlot(std::size_t from, std::size_t to) {
  if (from == to || from >= order_.size() || to >= order_.size()) return;
  const std::int64_t moved = order_[from];
  order_.erase(order_.begin() + std::ptrdiff_t(from));
  // `to` is the final slot, counted after the erase: moving 0 to 2 in 0,1,2,3 gives 1,2,0,3.
  order_.insert(order_.begin() + std::ptrdiff_t(to), moved);
  layout();
}

std::optional<ODFilmFrameMove> filmFrameDropMove(std::int64_t carriedIndex, std::int64_t targetSlot,
                                                 std::int64_t frameCount) {
  if (frameCount <= 0) return std::nullopt;
  if (carriedIndex < 0 || carriedIndex >= frameCount) return std::nullopt;
  if (targetSlot < 0 || targetSlot >= frameCount) return std::nullopt;
  if (carriedIndex == targetSlot) return std::nullopt;
  return ODFilmFrameMove{carriedIndex, targetSlot};
}

bool filmFrameDragStarts(std::uint64_t pressTime, std::uint64_t moveTime, bool filmWorksLikeGIF, bool filmPlaying) {
  if (!filmWorksLikeGIF || filmPlaying) return false;
  // The order test comes first because the unsigned difference would wrap for a move stamped
  // before its press.
  return moveTime >= pressTime && moveTime - pressTime <= kFilmDragStartWindowMs;
}

}  // namespace od
