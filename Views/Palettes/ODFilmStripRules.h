// The rules of the animation palette and its frame strip, without the toolkit: the
// delay field's seconds against the film's milliseconds, the strip's slots and their
// order while a thumbnail is dragged, the frame index a drop carries checked against
// the film, and which frame commands may run.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace od {

/// The delay field's range and precision: 0 to 100 seconds in whole milliseconds.
constexpr double kFilmDelayMinimumSeconds = 0;
constexpr double kFilmDelayMaximumSeconds = 100;
constexpr int kFilmDelayFractionDigits = 3;

/// Seconds typed in the field as the film stores them: held to 0...100 s, then the
/// nearest whole millisecond (0.1234 -> 123, 150 -> 100000). A value that is no number
/// is 0.
std::int32_t filmDelayMillisecondsFromSeconds(double seconds);
/// The stored milliseconds as the field shows them (negative ones as 0).
double filmDelaySecondsFromMilliseconds(std::int64_t milliseconds);

/// Remove Frame needs a frame to remain.
inline bool canRemoveFilmFrame(std::int64_t frameCount) { return frameCount > 1; }

/// The width in points of a frame's thumbnail at the strip's height: the picture fitted
/// into (10000 x height), at least 1 point; 0 for a picture without size.
double filmThumbnailWidth(double imageWidth, double imageHeight, double stripHeight);

/// The strip's slots as they stand while a thumbnail is dragged: slot k shows frame
/// order[k] and is widths[order[k]] wide.
class ODFilmStripSlots {
 public:
  /// Slots in frame order.
  explicit ODFilmStripSlots(std::vector<double> widths);
  std::size_t count() const { return order_.size(); }
  /// The frame shown in slot k.
  std::int64_t frameAt(std::size_t slot) const { return order_[slot]; }
  /// The slot showing the frame; -1 for none.
  std::int64_t slotOfFrame(std::int64_t frame) const;
  double slotLeft(std::size_t slot) const { return lefts_[slot]; }
  double slotWidth(std::size_t slot) const { return widths_[std::size_t(order_[slot])]; }
  /// The whole strip's width.
  double totalWidth() const { return lefts_.empty() ? 0 : lefts_.back() + slotWidth(count() - 1); }
  /// The slot under x (a slot holds [left, left + width)); -1 outside every slot.
  std::int64_t slotAtX(double x) const;
  /// The slots from one holding x0 to one holding x1 (both clamped), as [first, end).
  std::pair<std::size_t, std::size_t> slotsBetween(double x0, double x1) const;
  /// Moves the thumbnail from slot `from` to slot `to` (nothing when equal or out of
  /// range): the slots between shift toward the gap.
  void moveSlot(std::size_t from, std::size_t to);
  /// Back to frame order.
  void reset();
  /// A frame's width changed (a frame that gave no picture takes its predecessor's).
  void setWidth(std::int64_t frame, double width);
  const std::vector<std::int64_t>& order() const { return order_; }

 private:
  void layout();
  std::vector<double> widths_;
  std::vector<std::int64_t> order_;
  std::vector<double> lefts_;
};

/// The move a drop asks for: the frame index the drag carried (from outside this
/// process's reach, so checked) and the slot the dragged thumbnail stands in now. None
/// when the index names no frame of the film, the slot is outside it, or nothing moves.
struct ODFilmFrameMove {
  std::int64_t from = 0, to = 0;
  bool operator==(const ODFilmFrameMove&) const = default;
};
std::optional<ODFilmFrameMove> filmFrameDropMove(std::int64_t carriedIndex, std::int64_t targetSlot,
                                                 std::int64_t frameCount);

/// A drag starts only when the first drag event comes within this many milliseconds of
/// the press; a later one (or a release) leaves the press a click.
constexpr std::uint64_t kFilmDragStartWindowMs = 250;
/// Whether the press at pressTime (ms) followed by a drag event at moveTime starts a drag.
bool filmFrameDragStarts(std::uint64_t pressTime, std::uint64_t moveTime, bool filmWorksLikeGIF, bool filmPlaying);

}  // namespace od
