// Smart-resize tool bars: a horizontal bar of control groups laid out from left to right
// whenever the bar is resized. Stretchable groups share the width that is left over;
// when the bar is too narrow the groups that no longer fit are hidden and an arrow at the
// right end pops up a menu offering the hidden groups' controls (a label as the item's
// title, a pop-up as a submenu, a button as a clickable item, a size slider as a submenu
// of twelve sizes). The bar draws a vertical gradient under two divider lines, or a flat
// colour under one. The layout, the arrow's place and the slider sizes are plain
// functions; the widgets forward to them. Main thread only, except a group's menuItem.
#pragma once

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QPointer>
#include <QSlider>
#include <QWidget>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Extensions/GraphicsCore/ODColorExtensions.h"
#include "Extensions/GraphicsCore/ODDrawingPresets.h"
#include "Platform/Quartz/CoreGraphics.h"
#include "Views/Kit/ODKitSupport.h"

namespace od {

// ---- Rules ---------------------------------------------------------------------------------

/// One group of the bar as the layout sees it.
struct ODSmartGroupLayout {
  double left = 0;     // the frame's left edge before the layout (orders the groups)
  double y = 0;        // kept
  CGSize minSize{};    // the group's minimum size
  bool fixedSize = true;
  CGSize currentSize{};  // a fixed group keeps it
  // Results:
  CGRect frame{};
  bool hidden = false;
};

struct ODSmartLayoutResult {
  double reserve = 0;  // 16 when the bar is too narrow (the arrow's strip), else 0
  double extra = 0;    // what each stretchable group got beyond its minimum width
};

/// The groups' indices in layout order: ascending by the whole part (truncated towards
/// zero) of the left edge; equal keys keep their order.
std::vector<std::size_t> smartSortedOrder(const std::vector<double>& lefts);
/// Lays the groups (already in sorted order) out in a bar of the width.
ODSmartLayoutResult smartResizeLayout(std::vector<ODSmartGroupLayout>& groups, double barWidth);
/// The arrow's rectangle in a bar's bounds (y upward), centred in the right strip.
CGRect smartArrowRect(CGSize bounds, CGSize imageSize, double rightOffset);
/// The slider value of a size item: min … 1 in five steps (tags 0–5), 1 … max in six (6–11).
double smartSliderValue(long tag, double minValue, double maxValue);
/// "%.0f x %.0f" of v × 128 twice.
std::string smartSliderTitle(double value);

inline constexpr double kODSmartResizeReserve = 16;
inline constexpr int kODSmartSliderItemCount = 12;

// ---- Widgets -------------------------------------------------------------------------------

/// A bar with a vertical gradient under two divider lines at its top.
class ODGradientBottomView : public QWidget {
  Q_OBJECT

 public:
  explicit ODGradientBottomView(QWidget* parent = nullptr);

  ODColorRef topColor();
  ODColorRef bottomColor();
  ODColorRef darkSmartDividerColor();
  ODColorRef lightSmartDividerColor();
  /// A different top or bottom colour drops the gradient; every different colour repaints.
  void setTopColor(ODColorRef color);
  void setBottomColor(ODColorRef color);
  void setDarkSmartDividerColor(ODColorRef color);
  void setLightSmartDividerColor(ODColorRef color);
  /// From the bottom colour to the top colour, made on first use.
  virtual ODGradientRef backgroundGradient();

  /// In Qt's coordinates of the view; the dirty rectangle given.
  virtual void drawBackground(QPainter& painter, const QRectF& dirty);
  virtual void drawBorders(QPainter& painter, const QRectF& dirty);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ODColorRef topColor_, bottomColor_, darkDivider_, lightDivider_;
  ODGradientRef gradient_;
};

/// A group of controls of a smart-resize bar; keeps its width and is offered in the
/// overflow menu.
class ODSmartResizeSubview : public QWidget {
  Q_OBJECT

 public:
  explicit ODSmartResizeSubview(QWidget* parent = nullptr);

  virtual CGSize minSize() const;
  virtual bool isEmpty() const { return false; }
  virtual bool isFixedSize() const { return true; }
  virtual bool hasMenu() const { return true; }
  /// The supplied item when there is one, else a new item made from the controls; the
  /// caller owns a new item (the supplied one stays the setter's).
  virtual QAction* asMenuItem(QObject* owner);
  /// The action of the generated size items: sets every size slider of the group to the
  /// value of the item's tag.
  void setSliderValue(QAction* sender);

  /// An item that stands for the group in the overflow menu (may be set from any thread).
  QAction* menuItem() const;
  void setMenuItem(QAction* item);

 private:
  mutable std::mutex menuItemLock_;
  QPointer<QAction> menuItem_;
};

/// A group that grows with the bar; its minimum is the size it was made with.
class ODSmartResizeStretchSubview : public ODSmartResizeSubview {
  Q_OBJECT

 public:
  ODSmartResizeStretchSubview(QSize initialSize, QWidget* parent = nullptr);
  CGSize minSize() const override { return minSize_; }
  bool isFixedSize() const override { return false; }

 private:
  CGSize minSize_;
};

/// A fixed spacer, never in the menu.
class ODSmartResizeFixedEmptyView : public ODSmartResizeSubview {
  Q_OBJECT

 public:
  using ODSmartResizeSubview::ODSmartResizeSubview;
  bool isEmpty() const override { return true; }
  bool hasMenu() const override { return false; }
  QAction* asMenuItem(QObject*) override { return nullptr; }
};

/// A growing spacer, never in the menu.
class ODSmartResizeEmptyView : public ODSmartResizeFixedEmptyView {
  Q_OBJECT

 public:
  ODSmartResizeEmptyView(QSize initialSize, QWidget* parent = nullptr);
  CGSize minSize() const override { return minSize_; }
  bool isFixedSize() const override { return false; }
  CGSize maxSize() const { return {}; }

 private:
  CGSize minSize_;
};

/// The size slider of a group: a value between two real limits, shown as a slider.
class ODSizeSlider : public QSlider {
  Q_OBJECT

 public:
  ODSizeSlider(double minValue, double maxValue, QWidget* parent = nullptr);
  double minValue() const { return min_; }
  double maxValue() const { return max_; }
  double doubleValue() const;
  void setDoubleValue(double value);
  /// The submenu's title.
  QString title() const { return title_; }
  void setTitle(const QString& title) { title_ = title; }
  /// The value binding: when set, a chosen size goes to the bound object, which carries
  /// it to the slider.
  std::function<void(double)> valueBinding;

 private:
  double min_, max_;
  QString title_;
};

/// The smart-resize bar.
class ODSmartResizeView : public ODGradientBottomView {
  Q_OBJECT

 public:
  explicit ODSmartResizeView(QWidget* parent = nullptr);

  std::vector<ODSmartResizeSubview*> sortedSubviews() const;
  bool hasHiddenViews() const;
  double rightOffset() const { return hasHiddenViews() ? kODSmartResizeReserve : 0; }
  /// A new overflow menu of the hidden groups that have one; the caller owns it.
  std::unique_ptr<QMenu> menu();
  /// Lays the groups out for the bar's width (also on every resize).
  void resizeSubviews();
  const ODKitImage& image() const;
  /// The arrow's rectangle in Qt's coordinates of the bar.
  QRectF imageRect() const;
  /// The arrow's menu when it is showing.
  QMenu* shownMenu() const { return shownMenu_.get(); }

  bool flatAppearance() const { return flat_; }
  void setFlatAppearance(bool flat);
  ODColorRef backgroundColorFlatAppearance() const { return flatColor_; }
  void setBackgroundColorFlatAppearance(ODColorRef color);

  void drawBackground(QPainter& painter, const QRectF& dirty) override;
  void drawBorders(QPainter& painter, const QRectF& dirty) override;
  void drawButtons(QPainter& painter, const QRectF& dirty);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  bool flat_ = false;
  ODColorRef flatColor_;
  std::unique_ptr<QMenu> shownMenu_;
};

/// A smart-resize bar used as a header: the gray gradient of the look in force and one
/// divider line at the bottom.
class ODHeaderView : public ODSmartResizeView {
  Q_OBJECT

 public:
  using ODSmartResizeView::ODSmartResizeView;
  ODGradientRef backgroundGradient() override;
  void drawBorders(QPainter& painter, const QRectF& dirty) override;
};

}  // namespace od
