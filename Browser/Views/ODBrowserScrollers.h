// The browser's scroll bars, resize grips and scroll views, which follow its display mode
// while the window is open: the silver look in the standard mode (the stored
// "ODBrowserDisplayMode" 0), the gray look in the dark mode (any other value).
//
// Each keeps a look object of the kit's two looks that is never shown and answers the
// pictures for it; each observes the preference for as long as it lives and, at every
// change, replaces (the scroller: drops) its look and redisplays, so the bars, grips,
// corners and frames change look without a new window. Main thread only; a change made
// on another thread is carried over to the main thread.
#pragma once

#include <QAbstractScrollArea>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Views/Kit/Drawn/ODDrawnScrollers.h"
#include "Views/Kit/ODSplitViews.h"

namespace od {

/// Whether the stored mode is the standard one (0); every other value is the dark mode.
bool isStandardBrowserDisplayMode(long mode);
/// The stored mode, read anew: "ODBrowserDisplayMode" as an integer.
long browserDisplayMode();

/// Observes "ODBrowserDisplayMode" from its making until it goes, running the action on
/// the main thread (through the context object, which must outlive no change) after every
/// change.
class ODBrowserDisplayModeObserver {
 public:
  ODBrowserDisplayModeObserver(QObject* context, std::function<void()> action);
  ~ODBrowserDisplayModeObserver();
  ODBrowserDisplayModeObserver(const ODBrowserDisplayModeObserver&) = delete;
  ODBrowserDisplayModeObserver& operator=(const ODBrowserDisplayModeObserver&) = delete;

 private:
  std::uint64_t token_ = 0;
};

/// A scroll bar whose pictures are those of a gray or a silver scroller, by the mode.
class ODBrowserScroller : public ODBaseCustomScroller {
  Q_OBJECT

 public:
  explicit ODBrowserScroller(Qt::Orientation orientation, QWidget* parent = nullptr);
  ~ODBrowserScroller() override;

  /// The look, made for the current mode when there is none.
  ODBaseCustomScroller* impl() const;
  /// A new look for the current mode.
  void updateImpl() const;
  /// Keeps a different look and gives it this scroller's window (none while the scroller
  /// lies in no window), by whose key state it answers; null drops the look.
  void setImpl(std::unique_ptr<ODBaseCustomScroller> impl) const;
  bool hasImpl() const { return bool(impl_); }

  std::string imageName(Slot slot) const override { return impl()->imageName(slot); }
  bool shouldUseCustomKnob() const override { return impl()->shouldUseCustomKnob(); }
  bool shouldUseCustomKnobSlot() const override { return impl()->shouldUseCustomKnobSlot(); }

 private:
  void displayModeDidChange();

  mutable std::unique_ptr<ODBaseCustomScroller> impl_;
  ODBrowserDisplayModeObserver observer_;
};

/// The grip in a scroll view's corner, with the pictures of a gray or a silver grip.
class ODBrowserResizer : public ODBaseCustomResizer {
  Q_OBJECT

 public:
  explicit ODBrowserResizer(QWidget* parent = nullptr);
  ~ODBrowserResizer() override;

  /// A new look for the current mode.
  void updateImpl();
  const ODBaseCustomResizer* impl() const { return impl_.get(); }
  const ODKitImage* resizerImage() const override { return impl_->resizerImage(); }
  const ODKitImage* resizerInactiveImage() const override { return impl_->resizerInactiveImage(); }

 private:
  std::unique_ptr<ODBaseCustomResizer> impl_;
  ODBrowserDisplayModeObserver observer_;
};

/// A scroll view with browser scrollers and, when given one, a browser grip; its corner
/// and frame follow the mode: no corner picture in the standard mode; in the dark mode
/// "GrayScroller_Corner" between the two bars and a one-point frame of white 0.15.
class ODBrowserScrollView : public ODBaseCustomScrollView {
  Q_OBJECT

 public:
  explicit ODBrowserScrollView(QWidget* parent = nullptr);
  ~ODBrowserScrollView() override;

  /// The corner picture of the mode: none in the standard mode.
  static std::string scrollerCornerImageForMode(long mode);
  /// The frame lines around the bounds in the dark mode, none in the standard one.
  static std::vector<QRectF> frameLinesForMode(long mode, const QRectF& bounds);

  bool isStandardDisplayMode() const { return isStandardBrowserDisplayMode(browserDisplayMode()); }
  /// A new look for the current mode.
  void updateImpl();
  const ODBaseCustomScrollView* impl() const { return impl_.get(); }
  QWidget* makeResizer(QWidget* parent) const override { return new ODBrowserResizer(parent); }
  bool shouldDrawCorner() const override { return true; }
  std::string scrollerCornerImage() const override { return scrollerCornerImageForMode(browserDisplayMode()); }

 protected:
  void drawOverFrame(QPainter& painter) override;

 private:
  std::unique_ptr<ODBaseCustomScrollView> impl_;
  ODBrowserDisplayModeObserver observer_;
};

/// Gives a browser view that scrolls itself (an item view, the folder tree, a list) the
/// browser's scroll bars and the mode's corner picture, and, when asked, a browser grip
/// below its vertical bar.
void installBrowserScrollers(QAbstractScrollArea* area, bool withResizer = false);

}  // namespace od
