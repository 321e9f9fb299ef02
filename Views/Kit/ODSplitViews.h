// Divider resizers and split views. A resizer is a small grip, usually in the corner of a
// pane's scroll area, from which the user drags the divider of the split view that holds
// the pane: it follows the mouse itself while the pane on the far side is closed, and
// otherwise hands the drag to the split view's own divider. Beside it: a corner box
// image view, a split view in the program's divider colour and one whose thick divider
// is a titled header bar with a grip. Split views are QSplitters; a split view's
// delegate (any QSplitter may have one) can refuse the divider. Main thread only.
#pragma once

#include <QPointer>
#include <QSplitter>
#include <QWidget>
#include <optional>

#include "Platform/Quartz/CoreGraphics.h"
#include "Views/Kit/ODKitSupport.h"

namespace od {

/// What a split view's delegate may implement.
class ODSplitViewDelegate {
 public:
  virtual ~ODSplitViewDelegate() = default;
  /// The rectangle in which the divider can be dragged; none when the delegate does not
  /// implement it.
  virtual std::optional<CGRect> splitViewEffectiveRect(QSplitter*, CGRect proposedEffectiveRect, CGRect drawnRect,
                                                       int dividerIndex) {
    (void)proposedEffectiveRect;
    (void)drawnRect;
    (void)dividerIndex;
    return std::nullopt;
  }
};

/// The split view's delegate (held weakly by the caller), or none.
void setSplitViewDelegate(QSplitter* splitView, ODSplitViewDelegate* delegate);
ODSplitViewDelegate* splitViewDelegate(const QSplitter* splitView);
/// Moves the divider after pane index to the position (the left pane's right edge); the
/// panes on either side share their width anew, never below 0.
void setSplitViewDividerPosition(QSplitter* splitView, int dividerIndex, double position);
/// Whether the pane at the index is closed: missing, no width, or collapsed.
bool splitViewPaneIsClosed(const QSplitter* splitView, int index);

/// The grip that drags the divider of the split view around it.
class ODBaseCustomResizer : public QWidget {
  Q_OBJECT

 public:
  explicit ODBaseCustomResizer(QWidget* parent = nullptr);

  /// Drawn while the window is active, and otherwise; none in the base class.
  virtual const ODKitImage* resizerImage() const { return nullptr; }
  virtual const ODKitImage* resizerInactiveImage() const { return nullptr; }

  /// The nearest split view of side-by-side panes above the resizer; the pane's index and the divider's
  /// position after it (the pane's right edge) when asked.
  QSplitter* enclosingSplitViewAndIndex(int* index, double* position) const;
  /// NO only when the delegate answers the zero rectangle for (0, 0, 10, 10).
  bool canDragDividerInSplitView(QSplitter* splitView, int dividerIndex) const;

  /// The left-right resize cursor over the grip.
  void resetCursorRects();

  /// Whether a drag was handed over to the split view's divider.
  bool handedOver() const { return bool(handle_); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool tracking_ = false;
  QPointer<QSplitter> splitView_;
  int dividerIndex_ = 0;
  double startPosition_ = 0;
  double startX_ = 0;
  QPointer<QWidget> handle_;  // the divider the drag was handed to
};

/// The resize grip of the silver look: "SilverScroller_Resizer_Lion" whether the window
/// is active or not.
class ODSilverResizer : public ODBaseCustomResizer {
  Q_OBJECT

 public:
  using ODBaseCustomResizer::ODBaseCustomResizer;
  const ODKitImage* resizerImage() const override;
  const ODKitImage* resizerInactiveImage() const override;
};

/// The resize grip of the gray look: "GrayScroller_Resizer_Lion" whether the window is
/// active or not.
class ODGrayResizer : public ODBaseCustomResizer {
  Q_OBJECT

 public:
  using ODBaseCustomResizer::ODBaseCustomResizer;
  const ODKitImage* resizerImage() const override;
  const ODKitImage* resizerInactiveImage() const override;
};

/// The corner box: "resizeBox_dark" at the view's origin, at its natural size.
class ODResizerBoxView : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

/// A split view in the program's divider colour.
class ODSplitView : public QSplitter {
  Q_OBJECT

 public:
  explicit ODSplitView(Qt::Orientation orientation, QWidget* parent = nullptr);
  QColor dividerColor() const;

 protected:
  QSplitterHandle* createHandle() override;
};

/// A split view whose 20-point divider is a titled header bar with a grip.
class ODHeaderSplitView : public QSplitter {
  Q_OBJECT

 public:
  explicit ODHeaderSplitView(QWidget* parent = nullptr);
  QString title() const { return title_; }
  void setTitle(const QString& title);
  bool allowsVibrancy() const { return true; }
  QColor dividerColor() const;
  double dividerThickness() const { return 20; }
  /// Draws the divider into the rectangle (Qt's coordinates, y downward).
  void drawDividerInRect(QPainter& painter, const QRectF& rect) const;

 protected:
  QSplitterHandle* createHandle() override;

 private:
  QString title_;
};

}  // namespace od
