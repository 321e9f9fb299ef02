/*
 * One number, paneWidth_, drives the split view: showing the pane, a slide's animation steps and a
 * dragged divider all write it, and layOutParts turns it into splitter sizes for canvas and pane.
 * The layout may grant less than was asked, and the granted width is then stored back. layingOut_
 * keeps a layout pass from starting another. A slide animates the paneWidth property, so its steps
 * take the same path as a direct setPaneWidth call. The canvas has to be set first, since
 * layOutParts does nothing without one.
 */
#include "Controllers/ImageWindow/ODImageWindowEffectsPane.h"

#include <QEvent>
#include <QResizeEvent>
#include <QScreen>

#include "Controllers/ImageWindow/ODEffectPaneRules.h"

namespace od {

ODEffectsSplitView::ODEffectsSplitView(QWidget* parent) : ODSplitView(Qt::Horizontal, parent) {
  setObjectName("effectsSplitView");
  setChildrenCollapsible(false);
  pane_ = new QWidget(this);
  pane_->setObjectName("effectContainerView");
  pane_->setAccessibleName(tr("Side Pane"));
  // The pane's width is this view's to give: it may be as narrow as one point while it
  // slides in.
  pane_->setMinimumWidth(1);
  // The splitter resizes the pane, so the panel inside it, which is in no layout, learns of a new
  // size through this filter.
  pane_->installEventFilter(this);
  addWidget(pane_);
  pane_->hide();
  connect(this, &QSplitter::splitterMoved, this, [this](int position, int) { dividerMoved(position); });
}

void ODEffectsSplitView::setCanvas(QWidget* canvas) {
  canvas_ = canvas;
  // The pane was added in the constructor; inserting at 0 pushes it to index 1, which the stretch
  // factors below and the size list in layOutParts count on.
  insertWidget(0, canvas);
  setStretchFactor(0, 1);
  setStretchFactor(1, 0);
}

void ODEffectsSplitView::setPaneWidth(int width) {
  paneWidth_ = std::max(1, width);
  layOutParts();
}

void ODEffectsSplitView::showPane(int width) {
  paneWidth_ = std::max(1, width);
  pane_->show();
  // The divider shows with the pane now, not when the splitter next hears of it.
  refresh();
  layOutParts();
}

void ODEffectsSplitView::hidePane() {
  pane_->hide();
  refresh();
  layOutParts();
}

void ODEffectsSplitView::setPanelView(QWidget* view, int width) {
  panelView_ = view;
  panelFollows_ = false;
  if (!view) return;
  // setParent hides a widget, hence the show() after it.
  view->setParent(pane_);
  view->setGeometry(0, 0, width, pane_->height());
  view->show();
}

void ODEffectsSplitView::setPanelFollowsPane(bool follows) {
  panelFollows_ = follows;
  if (follows && panelView_) panelView_->setGeometry(pane_->rect());
}

void ODEffectsSplitView::slide(int from, int to, std::function<void()> ended, std::function<void()> stopped) {
  // An earlier slide's stopped callback runs here, before the new slide's callbacks are stored.
  stopSlide();
  auto* animation = new QPropertyAnimation(this, "paneWidth", this);
  animation->setDuration(kEffectPaneAnimationMilliseconds);
  animation->setEasingCurve(QEasingCurve::InQuad);
  animation->setStartValue(from);
  animation->setEndValue(to);
  slide_ = animation;
  stopped_ = std::move(stopped);
  connect(animation, &QAbstractAnimation::finished, this, [this, animation, ended = std::move(ended)] {
    // A slide that was stopped or replaced no longer matches slide_, so its ended callback is
    // dropped.
    if (slide_ != animation) return;
    // Cleared before ended runs, so that the callback finds isSliding() false and may start a new
    // slide.
    slide_ = nullptr;
    stopped_ = nullptr;
    animation->deleteLater();
    if (ended) ended();
  });
  setPaneWidth(from);
  animation->start();
}

void ODEffectsSplitView::stopSlide() {
  if (!slide_) return;
  QPropertyAnimation* animation = slide_;
  slide_ = nullptr;
  // Moved out before it is called: the callback may itself start a slide, which fills stopped_
  // again.
  std::function<void()> stopped = std::move(stopped_);
  stopped_ = nullptr;
  animation->stop();
  animation->deleteLater();
  if (stopped) stopped();
}

void ODEffectsSplitView::layOutParts() {
  if (!canvas_ || layingOut_) return;
  layingOut_ = true;
  const bool hidden = isEffectControllerHidden();
  const ODEffectPaneLayout layout = effectPaneLayout(width(), hidden ? 0 : handleWidth(), paneWidth_, hidden);
  setSizes({layout.canvasWidth, hidden ? 0 : layout.paneWidth});
  // A width cut down for lack of room replaces the wanted one, so widening the window later does
  // not bring the old width back. A hidden pane keeps its width untouched.
  if (!hidden) paneWidth_ = std::max(1, layout.paneWidth);
  layingOut_ = false;
}

void ODEffectsSplitView::dividerMoved(int position) {
  if (layingOut_ || isEffectControllerHidden()) return;
  const int divider = handleWidth();
  const int kept = effectPaneClampDivider(position, width(), divider, false);
  // What is left right of the divider: in a view 900 wide with a divider of 5 kept at 595, the
  // pane gets 900 - 595 - 5 = 300.
  paneWidth_ = std::max(1, width() - kept - divider);
  // The splitter has already moved the divider to the refused position; a new layout puts it back
  // at the limit.
  if (kept != position) layOutParts();
}

void ODEffectsSplitView::resizeEvent(QResizeEvent* event) {
  ODSplitView::resizeEvent(event);
  layOutParts();
}

bool ODEffectsSplitView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == pane_ && event->type() == QEvent::Resize && panelView_) {
    if (panelFollows_) panelView_->setGeometry(pane_->rect());
    else panelView_->resize(panelView_->width(), pane_->height());
  }
  return ODSplitView::eventFilter(watched, event);
}

bool growWindowForPane(QWidget* window, int paneWidth, std::function<void()> next) {
  if (!window || !window->isVisible() || window->isFullScreen() || window->isMaximized()) return false;
  const QScreen* screen = window->screen();
  if (!screen) return false;
  const QRect frame = window->frameGeometry();
  // The room is measured with the outer frame, which includes the window's borders, while the
  // growth is added to the inner geometry; the left edge stays where it is.
  const int growth = effectPaneWindowGrowth(paneWidth, screen->availableGeometry().right(), frame.right());
  if (growth <= 0) return false;
  QRect to = window->geometry();
  to.setWidth(to.width() + growth);
  auto* animation = new QPropertyAnimation(window, "geometry", window);
  animation->setDuration(kEffectPaneAnimationMilliseconds);
  animation->setEasingCurve(QEasingCurve::InOutQuad);
  animation->setStartValue(window->geometry());
  animation->setEndValue(to);
  // The window is the connection's context and the animation's parent, so both end with it. The
  // function returns before next runs.
  QObject::connect(animation, &QAbstractAnimation::finished, window, [next = std::move(next)] {
    if (next) next();
  });
  animation->start(QAbstractAnimation::DeleteWhenStopped);
  return true;
}

}  // namespace od
