// The drop area's strip: an icon view of one row of the grid's cells (smaller only in a
// strip lower than one; a horizontal scroller once they pass its width), a hint while it
// is empty, a gap marked where a drag over it would insert, and Backspace/Delete taking
// the selected entries out.
#pragma once

#include <functional>

#include "Browser/Views/ODIconView.h"

namespace od {

class ODDropView : public ODIconView {
 public:
  ODDropView();

  double deltaCell() const override { return 4; }
  double iconWidth() override { return storedWidth_ - 2 * deltaCell(); }
  double iconHeight() override { return storedHeight_ - 2 * deltaCell(); }
  ODIconViewGrid grid() override;
  /// The frame follows the strip's own rule; the proposed size is not used.
  void setFrameSize(QSizeF proposed) override;
  void scrollToItemAtIndex(std::int64_t index) override;

  /// The gap a drag would insert at (kODBrowserNotFound for none), for a point of the
  /// viewport.
  std::int64_t gapForViewportPoint(QPoint p);
  std::int64_t dropIndex() const { return dropIndex_; }
  void setDropIndex(std::int64_t index);
  void setRemoveSelection(std::function<void()> remove) { remove_ = std::move(remove); }
  /// What the empty strip says (drawn in it, and its description for assistive tools).
  static QString hintText();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void updateScrollBars() override;

 private:
  double storedWidth_ = 0, storedHeight_ = 0;
  std::int64_t dropIndex_ = kODBrowserNotFound;
  std::function<void()> remove_;
};

}  // namespace od
