// Small views that give panes their background, draw separator lines, lay a soft radial
// overlay over a preview or mark a view while debugging; a collection view without a
// background of its own; and a tool bar that tells its delegate when its customisation
// opens and ends. The background views that live in scroll areas keep themselves at least
// as tall as the visible area (backgroundFrameSize). Main thread only.
#pragma once

#include <QListView>
#include <QPointer>
#include <QToolBar>
#include <QWidget>
#include <functional>
#include <optional>

#include "Extensions/GraphicsCore/ODColorExtensions.h"
#include "Extensions/GraphicsCore/ODDrawingPresets.h"
#include "Platform/Quartz/CoreGraphics.h"

class QScrollArea;

namespace od {

/// The size a size-keeping background view takes for a requested size: the minimum
/// height (and the requested width) with useMinimalHeight; else, inside a scroll area
/// with the content size given, the content width and the larger of the minimum height
/// and the content height; else the requested size.
CGSize backgroundFrameSize(CGSize requested, bool useMinimalHeight, double minimumHeight,
                           std::optional<CGSize> scrollContentSize);

/// The scroll area whose content the view is, or none.
QScrollArea* enclosingScrollArea(const QWidget* view);

/// Fills what it draws with its colour when it has one; flipped.
class ODFlippedView : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;
  bool isFlipped() const { return true; }
  ODColorRef backgroundColor() const { return color_; }
  void setBackgroundColor(ODColorRef color);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ODColorRef color_;
};

/// A background that fills its bounds with its colour and keeps at least as tall as the
/// scroll area it is the content of.
class ODGrayBackgroundView : public QWidget {
  Q_OBJECT

 public:
  explicit ODGrayBackgroundView(QWidget* parent = nullptr);
  /// What loading from an interface description does: the gray background colour.
  void awakeFromNib();
  virtual bool isFlipped() const { return false; }

  ODColorRef backgroundColor() const { return color_; }
  void setBackgroundColor(ODColorRef color);
  bool useMinimalHeight() const { return useMinimalHeight_; }
  void setUseMinimalHeight(bool use) { useMinimalHeight_ = use; }
  double minimumHeight() const { return minimumHeight_; }
  /// Stores the height and applies the current size again.
  void setMinimumHeight(double height);
  /// Resizes by the size-keeping rule.
  void setFrameSize(CGSize size);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  ODColorRef color_;
  bool useMinimalHeight_ = false;
  double minimumHeight_ = 0;
  QPointer<QWidget> watchedViewport_;
};

class ODFlippedGrayBackgroundView : public ODGrayBackgroundView {
  Q_OBJECT

 public:
  using ODGrayBackgroundView::ODGrayBackgroundView;
  bool isFlipped() const override { return true; }
};

/// A flipped background that fills what it draws and keeps at least as tall as its
/// scroll area.
class ODFlippedBackgroundView : public QWidget {
  Q_OBJECT

 public:
  explicit ODFlippedBackgroundView(QWidget* parent = nullptr);
  bool isFlipped() const { return true; }
  bool allowsVibrancy() const { return true; }

  ODColorRef backgroundColor() const { return color_; }
  void setBackgroundColor(ODColorRef color);
  bool useMinimalHeight() const { return useMinimalHeight_; }
  void setUseMinimalHeight(bool use) { useMinimalHeight_ = use; }
  double minimalHeight() const { return minimalHeight_; }
  /// Stores only.
  void setMinimalHeight(double height) { minimalHeight_ = height; }
  /// Stores and applies the current size again, only when the height differs.
  void setMinimumHeight(double height);
  void setFrameSize(CGSize size);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  ODColorRef color_;
  bool useMinimalHeight_ = false;
  double minimalHeight_ = 0;
  QPointer<QWidget> watchedViewport_;
};

/// Tints what lies below with its colour (source-over) while it draws its background.
class ODBackgroundView : public QWidget {
  Q_OBJECT

 public:
  explicit ODBackgroundView(QWidget* parent = nullptr);
  void awakeFromNib() { drawsBackground_ = true; }
  bool drawsBackground() const { return drawsBackground_; }
  void setDrawsBackground(bool draws);
  /// The clear colour when none was set.
  ODColorRef backgroundColor();
  void setBackgroundColor(ODColorRef color);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool drawsBackground_ = true;
  ODColorRef color_;
};

/// A soft white overlay fading from 0.7 at the centre to nothing at half the shorter side.
class ODGradientOverlayView : public QWidget {
  Q_OBJECT

 public:
  explicit ODGradientOverlayView(QWidget* parent = nullptr);
  ODGradientRef backgroundGradient() const { return gradient_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ODGradientRef gradient_;
};

/// A white line across the middle.
class ODGraySeparator : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent* event) override;
  virtual QColor lineColor() const;
};

/// A dark grey line across the middle.
class ODDarkGraySeparator : public ODGraySeparator {
  Q_OBJECT

 public:
  using ODGraySeparator::ODGraySeparator;

 protected:
  QColor lineColor() const override;
};

/// A one-point line in the scroll areas' separator colour; as wide as it is laid out.
class ODGrayScrollViewSeparator : public QWidget {
  Q_OBJECT

 public:
  explicit ODGrayScrollViewSeparator(QWidget* parent = nullptr);
  /// No intrinsic width (−1) and a height of 1.
  QSizeF intrinsicContentSize() const { return {-1, 1}; }
  QSize sizeHint() const override { return {0, 1}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

/// A red frame one point wide around the bounds.
class ODHighlightView : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

/// Yellow with a green frame three points wide.
class ODDebugView : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

/// A list view that paints no background of its own.
class ODTransparentCollectionView : public QListView {
  Q_OBJECT

 public:
  explicit ODTransparentCollectionView(QWidget* parent = nullptr);
};

/// A tool bar that tells its delegate when its customisation opens and when it ends.
class ODToolbar : public QToolBar {
  Q_OBJECT

 public:
  /// What the delegate implements; an empty function is a method it does not implement.
  struct Delegate {
    std::function<void(ODToolbar*)> toolbarWillRunCustomizationPalette;
    std::function<void(ODToolbar*)> toolbarDidFinishCustomizationPalette;
  };

  using QToolBar::QToolBar;
  void setDelegate(Delegate delegate) { delegate_ = std::move(delegate); }

  /// Tells the delegate, then opens the customisation as usual.
  void runCustomizationPanel();
  /// Tells the delegate, then ends the customisation as usual with the same arguments.
  void configSheetDidEnd(long returnCode, void* contextInfo);

  /// The toolbar's own opening and ending of its customisation (the browser's tool bar
  /// supplies them; by default nothing happens).
  std::function<void()> openCustomization;
  std::function<void(long returnCode, void* contextInfo)> endCustomization;

 private:
  Delegate delegate_;
};

}  // namespace od
