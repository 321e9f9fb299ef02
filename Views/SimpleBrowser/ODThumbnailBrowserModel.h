// The rules of the thumbnail browser without a toolkit: the grid of cells for a view width
// (columns, rows, gap, frames, in flipped points), hit testing on a cell's image part, the
// selection with its mouse and keyboard forms, and the queue of thumbnails still to make.
// The delegate hears of selection changes only while a user action is being handled.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <set>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

inline constexpr std::size_t kThumbnailNotFound = static_cast<std::size_t>(-1);

/// The image part of a cell frame: the frame itself, or with centring the image of that
/// pixel size fitted into it (each side scaled by its own frame side).
CGRect thumbnailImageRectForFrame(CGRect frame, CGSize imageSize, bool centre);

class ODThumbnailBrowserModel {
 public:
  // ---- Geometry ------------------------------------------------------------------------
  CGSize imageCellSize() const { return imageCellSize_; }
  void setImageCellSize(CGSize s) { imageCellSize_ = s; }
  double cellWidth() const { return imageCellSize_.width; }
  /// The image height and a 14-point title strip.
  double cellHeight() const { return imageCellSize_.height + 14; }
  std::size_t count() const { return count_; }
  /// A new item count: the selection is emptied (the queue stays).
  void setCount(std::size_t n);
  /// Lays out for the view width: columns, rows, gap; answers the view height.
  double updateHeight(double viewWidth);
  std::size_t numberOfColumns() const { return columns_; }
  std::size_t numberOfRows() const { return rows_; }
  double cellBorderWidth() const { return gap_; }
  CGRect cellFrame(std::size_t column, std::size_t row) const;
  CGRect cellFrame(std::size_t index) const { return cellFrame(index % columns_, index / columns_); }
  static CGRect imagePart(CGRect frame) { return CGRectMake(frame.origin.x, frame.origin.y, frame.size.width, frame.size.height - 14); }
  static CGRect titlePart(CGRect frame) {
    return CGRectMake(frame.origin.x, frame.origin.y + frame.size.height - 14 + 5, frame.size.width, 14);
  }
  /// The frame grown by 8 on every side, made integral.
  static CGRect boundingRect(CGRect frame) { return CGRectIntegral(CGRectInset(frame, -8, -8)); }
  /// The cell whose image rectangle holds the point; kThumbnailNotFound for gaps, titles
  /// and letterbox margins. imageRect gives a cell's image rectangle on its image part.
  std::size_t cellIndexUnderPoint(CGPoint p, const std::function<CGRect(std::size_t, CGRect)>& imageRect,
                                  CGRect* frame = nullptr) const;

  std::size_t higherNeighbour(std::size_t i) const { return i >= columns_ && i < count_ ? i - columns_ : kThumbnailNotFound; }
  std::size_t lowerNeighbour(std::size_t i) const { return i + columns_ < count_ ? i + columns_ : kThumbnailNotFound; }
  std::size_t leftNeighbour(std::size_t i) const { return i > 0 && i < count_ ? i - 1 : kThumbnailNotFound; }
  std::size_t rightNeighbour(std::size_t i) const { return i + 1 < count_ ? i + 1 : kThumbnailNotFound; }

  // ---- Selection -----------------------------------------------------------------------
  bool allowsMultipleSelection() const { return allowsMultiple_; }
  void setAllowsMultipleSelection(bool on) { allowsMultiple_ = on; }
  const std::set<std::size_t>& selectedCellIndexes() const { return selected_; }
  /// The lowest selected position, or kThumbnailNotFound.
  std::size_t selectedIndex() const { return selected_.empty() ? kThumbnailNotFound : *selected_.begin(); }
  void select(const std::set<std::size_t>& indexes, bool notify = true);
  void deselect(const std::set<std::size_t>& indexes);
  void selectAll();
  void deselectAll();
  void replaceSelectionWith(const std::set<std::size_t>& indexes);
  void switchSelectionForCellIndex(std::size_t i);
  void selectAllToIndex(std::size_t i);
  void selectCellsUnderRect(CGRect r, const std::function<CGRect(std::size_t, CGRect)>& imageRect);

  // ---- User actions (the delegate is told of their changes) -------------------------
  /// A press on the cell (kThumbnailNotFound: none) with the Command or Shift key.
  void mouseDown(std::size_t hit, bool command, bool shift);
  enum class Move { up, down, left, right };
  /// An arrow, extending with Shift; answers the position to scroll to (or none).
  std::size_t move(Move direction, bool extend);
  void selectAllByUser();

  /// Told of a selection change made by a user action.
  std::function<void()> selectionDidChange;
  /// Told of every cell whose drawing changed (its selection).
  std::function<void(std::size_t)> cellChanged;

  // ---- Thumbnails ----------------------------------------------------------------------
  /// Queues a position (once); true when it was added.
  bool addThumbnailToGeneration(std::size_t i);
  /// The oldest queued position, taken off the queue; kThumbnailNotFound when empty.
  std::size_t takeNextThumbnailIndex();
  bool hasThumbnailsToGenerate() const { return !queue_.empty(); }

 private:
  template <typename F>
  void asUser(F f);
  void notify();

  CGSize imageCellSize_ = CGSizeMake(100, 100);
  std::size_t count_ = 0, columns_ = 1, rows_ = 0;
  double gap_ = 5;
  std::set<std::size_t> selected_;
  bool allowsMultiple_ = true;
  bool posting_ = false;
  std::deque<std::size_t> queue_;
};

}  // namespace od
