/*
 * Keeps the layout, selection and thumbnail queue of a grid of cells, without drawing anything
 * itself. updateHeight derives columns, rows and gap from the view's width, and cellFrame and the
 * hit test rely on those values, so it must run again after the count or width changes. Selection
 * changes pass through select and deselect, which report each cell by cellChanged and the whole by
 * selectionDidChange, the latter only while posting_ is set. Mouse, keyboard and the user's
 * select-all set that flag through asUser.
 */
#include "Views/SimpleBrowser/ODThumbnailBrowserModel.h"

#include <algorithm>
#include <cmath>

namespace od {

// Fits the image into the frame along its longer side and centres it on the other. In a 100 by 100
// frame at the origin, a 200 by 100 image has q = 2, so it becomes 50 high at y 25. A square image
// takes the second branch with ratio 1 and fills such a frame. An empty size returns the frame
// unchanged.
CGRect thumbnailImageRectForFrame(CGRect frame, CGSize size, bool centre) {
  if (!centre || size.width <= 0 || size.height <= 0) return frame;
  if (size.width > size.height) {
    const float q = float(size.width / size.height);
    const double h = std::floor(frame.size.height / double(q));
    return CGRectMake(frame.origin.x, std::round(frame.origin.y + (frame.size.height - h) * 0.5), frame.size.width, h);
  }
  const float r = float(size.height / size.width);
  const double w = std::floor(frame.size.width / double(r));
  return CGRectMake(std::round(frame.origin.x + (frame.size.width - w) * 0.5), frame.origin.y, w, frame.size.height);
}

// Old indexes mean nothing for a new count, so the selection is dropped, without a call to
// cellChanged or selectionDidChange.
void ODThumbnailBrowserModel::setCount(std::size_t n) {
  count_ = n;
  selected_.clear();
}

// With cells 100 by 100, a width of 340 and 7 cells: trunc(330 / 110) = 3 columns, 3 rows when
// rounded up, a gap of (340 - 10 - 300) / 4 = 7.5 and a height of 3 * 110 + 10 = 340. At least one
// column is kept, so the division by columns_ holds in a narrow view too.
double ODThumbnailBrowserModel::updateHeight(double viewWidth) {
  const double cw = cellWidth(), ch = cellHeight();
  const double fit = std::trunc((viewWidth - 10) / (cw + 10));
  columns_ = fit >= 1 && std::isfinite(fit) ? std::size_t(fit) : 1;
  rows_ = (count_ + columns_ - 1) / columns_;
  gap_ = 5;
  if (rows_ > 0) gap_ = (viewWidth - 10 - double(columns_) * cw) / double(columns_ + 1);
  return double(rows_) * (ch + 10) + 10;
}

CGRect ODThumbnailBrowserModel::cellFrame(std::size_t c, std::size_t r) const {
  const double cw = cellWidth(), ch = cellHeight();
  return CGRectMake(std::round(double(c) * (cw + gap_) + 5 + gap_), std::round(double(r) * (ch + 10) + 5), cw, ch);
}

std::size_t ODThumbnailBrowserModel::cellIndexUnderPoint(CGPoint p,
                                                         const std::function<CGRect(std::size_t, CGRect)>& imageRect,
                                                         CGRect* frame) const {
  // updateHeight never leaves zero columns, so zero means that there is no layout yet.
  if (columns_ == 0) return kThumbnailNotFound;
  const double cw = cellWidth(), ch = cellHeight();
  std::size_t column = kThumbnailNotFound;
  // These are cellFrame's horizontal bounds before rounding: with 100 wide cells and a gap of 7.5,
  // column 1 runs from 120 to 220, and a point between columns hits nothing.
  for (std::size_t c = 0; c < columns_; ++c)
    if (5 + double(c + 1) * gap_ + double(c) * cw <= p.x && p.x <= 5 + double(c + 1) * (gap_ + cw)) {
      column = c;
      break;
    }
  if (column == kThumbnailNotFound || p.y < 0) return kThumbnailNotFound;
  const double row = std::trunc(p.y / (ch + 10));
  if (row >= double(rows_)) return kThumbnailNotFound;
  const std::size_t index = std::size_t(row) * columns_ + column;
  if (index >= count_) return kThumbnailNotFound;
  const CGRect f = cellFrame(column, std::size_t(row));
  // The frame is handed out before the image is tested, so it is also set when the point lies in
  // the cell but beside its image.
  if (frame) *frame = f;
  const CGRect image = imageRect ? imageRect(index, imagePart(f)) : imagePart(f);
  return CGRectContainsPoint(image, p) ? index : kThumbnailNotFound;
}

void ODThumbnailBrowserModel::notify() {
  if (posting_ && selectionDidChange) selectionDidChange();
}

template <typename F>
void ODThumbnailBrowserModel::asUser(F f) {
  // The earlier value is restored instead of false, so a nested call does not end the reporting of
  // the outer one.
  const bool was = posting_;
  posting_ = true;
  f();
  posting_ = was;
}

// Indexes past the count are skipped. A cell that is already selected is still reported to
// cellChanged.
void ODThumbnailBrowserModel::select(const std::set<std::size_t>& indexes, bool notifyDelegate) {
  for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
    if (*it >= count_) continue;
    selected_.insert(*it);
    if (cellChanged) cellChanged(*it);
  }
  if (notifyDelegate) notify();
}

// Going from high to low allows an early stop. With {3, 5} selected and {1, 4, 5, 9} given, 9 is
// skipped, 5 is removed, 4 is skipped as 3 is now the highest, and 1 ends the loop. The change is
// reported even if nothing was removed.
void ODThumbnailBrowserModel::deselect(const std::set<std::size_t>& indexes) {
  for (auto it = indexes.rbegin(); it != indexes.rend() && !selected_.empty(); ++it) {
    if (*it > *selected_.rbegin()) continue;
    if (*it < *selected_.begin()) break;
    if (selected_.erase(*it) && cellChanged) cellChanged(*it);
  }
  notify();
}

void ODThumbnailBrowserModel::selectAll() {
  if (!allowsMultiple_) return;
  std::set<std::size_t> all;
  for (std::size_t i = 0; i < count_; ++i) all.insert(i);
  select(all);
}

void ODThumbnailBrowserModel::deselectAll() {
  std::set<std::size_t> all;
  for (std::size_t i = 0; i < count_; ++i) all.insert(i);
  deselect(all);
}

// While posting is on this reports twice, and the first report sees an empty selection.
void ODThumbnailBrowserModel::replaceSelectionWith(const std::set<std::size_t>& indexes) {
  deselectAll();
  select(indexes);
}

void ODThumbnailBrowserModel::switchSelectionForCellIndex(std::size_t i) {
  if (selected_.count(i)) deselect({i});
  else select({i});
}

// The span runs over the present selection and i together and never shrinks: {3, 7} with i = 5
// selects 3 to 7.
void ODThumbnailBrowserModel::selectAllToIndex(std::size_t i) {
  if (selected_.empty()) {
    select({i});
    return;
  }
  const std::size_t from = std::min(*selected_.begin(), i), to = std::max(*selected_.rbegin(), i);
  std::set<std::size_t> span;
  for (std::size_t k = from; k <= to; ++k) span.insert(k);
  select(span);
}

// The cell frame is a cheap first test; the image's own rectangle decides. Each hit is selected by
// itself and so reported by itself.
void ODThumbnailBrowserModel::selectCellsUnderRect(CGRect r, const std::function<CGRect(std::size_t, CGRect)>& imageRect) {
  deselectAll();
  for (std::size_t i = 0; i < count_; ++i) {
    const CGRect f = cellFrame(i);
    if (!CGRectIntersectsRect(f, r)) continue;
    const CGRect image = imageRect ? imageRect(i, imagePart(f)) : imagePart(f);
    if (CGRectIntersectsRect(image, r)) select({i});
  }
}

void ODThumbnailBrowserModel::mouseDown(std::size_t hit, bool command, bool shift) {
  asUser([&] {
    if (hit == kThumbnailNotFound || hit >= count_) deselectAll();
    else if (command && allowsMultiple_) switchSelectionForCellIndex(hit);
    else if (shift && allowsMultiple_) selectAllToIndex(hit);
    else if (!selected_.count(hit)) replaceSelectionWith({hit});
  });
}

std::size_t ODThumbnailBrowserModel::move(Move direction, bool extend) {
  if (count_ == 0) return kThumbnailNotFound;
  std::size_t target = kThumbnailNotFound;
  asUser([&] {
    const bool backwards = direction == Move::up || direction == Move::left;
    const auto neighbour = [&](std::size_t i) {
      switch (direction) {
        case Move::up: return higherNeighbour(i);
        case Move::down: return lowerNeighbour(i);
        case Move::left: return leftNeighbour(i);
        case Move::right: return rightNeighbour(i);
      }
      return kThumbnailNotFound;
    };
    if (!extend) {
      if (selected_.empty()) return;
      // Moving up or left starts from the first selected cell, down or right from the last.
      const std::size_t from = backwards ? *selected_.begin() : *selected_.rbegin();
      target = neighbour(from);
      if (target != kThumbnailNotFound) replaceSelectionWith({target});
      return;
    }
    if (selected_.empty()) {
      target = backwards ? count_ - 1 : 0;
    } else {
      const std::size_t from = backwards ? *selected_.begin() : *selected_.rbegin();
      target = neighbour(from);
      // Without a neighbour, an extending move runs to the first or last cell, whereas a plain
      // move keeps the selection and returns kThumbnailNotFound.
      if (target == kThumbnailNotFound) target = backwards ? 0 : count_ - 1;
    }
    selectAllToIndex(target);
  });
  return target;
}

void ODThumbnailBrowserModel::selectAllByUser() {
  asUser([&] { selectAll(); });
}

// An index waits in the queue only once; after takeNextThumbnailIndex has handed it out, it can be
// added again.
bool ODThumbnailBrowserModel::addThumbnailToGeneration(std::size_t i) {
  if (std::find(queue_.begin(), queue_.end(), i) != queue_.end()) return false;
  queue_.push_back(i);
  return true;
}

std::size_t ODThumbnailBrowserModel::takeNextThumbnailIndex() {
  if (queue_.empty()) return kThumbnailNotFound;
  const std::size_t i = queue_.front();
  queue_.pop_front();
  return i;
}

}  // namespace od
