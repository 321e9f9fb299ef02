// The image window's split view of canvas and side pane: the pane right of the canvas
// holds a mode's panel (the image filters' browser), slides in and out over 0.25 s, and
// the divider between them keeps the canvas and the shown pane at their minimum widths;
// while the pane is hidden the divider is hidden and cannot be dragged. Also the window's
// growth into the room right of it on its screen. Main thread only.
#pragma once

#include <QPointer>
#include <QPropertyAnimation>
#include <functional>

#include "Views/Kit/ODSplitViews.h"

namespace od {

class ODEffectsSplitView : public ODSplitView {
  Q_OBJECT
  Q_PROPERTY(int paneWidth READ paneWidth WRITE setPaneWidth)

 public:
  explicit ODEffectsSplitView(QWidget* parent = nullptr);

  /// The canvas's scroll view, the left part.
  void setCanvas(QWidget* canvas);
  QWidget* pane() const { return pane_; }
  bool isEffectControllerHidden() const { return pane_->isHidden(); }

  /// The pane's width: while shown the divider is placed so that it has it.
  int paneWidth() const { return paneWidth_; }
  void setPaneWidth(int width);

  /// Shows the pane at the width; hides it (it keeps its width, the canvas takes all).
  void showPane(int width);
  void hidePane();
  /// The panel's view goes into the pane at the size (width, pane height); it follows the
  /// pane's size only once asked (after the slide-in), so a sliding pane clips it.
  void setPanelView(QWidget* view, int width);
  void setPanelFollowsPane(bool follows);

  /// Slides the pane's width from one value to another. Exactly one follow-up runs: ended
  /// when the slide reached its end, stopped when stopSlide cut it short.
  void slide(int from, int to, std::function<void()> ended, std::function<void()> stopped);
  bool isSliding() const { return bool(slide_); }
  void stopSlide();

  /// Lays the canvas and the pane out again for the current width.
  void layOutParts();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void dividerMoved(int position);

  QPointer<QWidget> canvas_;
  QWidget* pane_ = nullptr;
  QPointer<QWidget> panelView_;
  bool panelFollows_ = false;
  int paneWidth_ = 0;
  bool layingOut_ = false;
  QPointer<QPropertyAnimation> slide_;
  std::function<void()> stopped_;
};

/// Widens the window by the pane's width where its screen has room on the right, over
/// 0.25 s; then runs next (and answers YES). Answers NO, doing nothing, where there is no
/// room or the window is hidden or full screen. A growth cut short (the window closed)
/// never runs next.
bool growWindowForPane(QWidget* window, int paneWidth, std::function<void()> next);

}  // namespace od
