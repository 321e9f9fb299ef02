// The toolbox's colour control: the foreground swatch (front, top left) over the
// background swatch (behind, bottom right), a button that swaps them and one that resets
// them to black and white. A click on a swatch makes it current and asks the delegate to
// show a colour chooser for it; colours chosen there come back through setCurrentColor.
// Geometry in the view's points with y upward, as the rules below give it.
#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODColorSwitcherView : public QWidget {
  Q_OBJECT

 public:
  enum class Area { none, primary, secondary, swap, defaults };

  explicit ODColorSwitcherView(QWidget* parent = nullptr);

  static CGRect primaryColorRect() { return CGRectMake(1, 20, 36, 36); }
  static CGRect secondaryColorRect() { return CGRectMake(21, 4, 36, 36); }
  static CGRect defaultColorRect() { return CGRectMake(42, 44, 13, 13); }
  static CGRect swapColorsRect() { return CGRectMake(4, 4, 13, 13); }
  /// What a click at the point (y upward) meets; the foreground wins where the swatches
  /// overlap.
  static Area areaAtPoint(CGPoint p);
  /// Runs a click at the point as the mouse would.
  void clickAtPoint(CGPoint p);

  QColor primaryColor() const { return primary_; }
  QColor secondaryColor() const { return secondary_; }
  /// Setting the colour already held does nothing (no redraw, no colour chooser update).
  void setPrimaryColor(const QColor& c);
  void setSecondaryColor(const QColor& c);
  /// The current swatch's colour.
  void setCurrentColor(const QColor& c);
  bool changePrimaryColor() const { return changePrimaryColor_; }
  void setupDefaultColors();
  void swapColors();
  /// The tool tip of the area.
  static QString toolTipForArea(Area a);

  /// The delegate's "show the colour chooser for this colour from this rectangle (y
  /// upward)"; a delegate without it gets nothing.
  std::function<void(const QColor&, CGRect)> showColorPanel;
  /// Whether the shared colour chooser serves this view's delegate; the chooser follows
  /// the current swatch only then.
  std::function<bool()> colorPanelServesDelegate;
  std::function<void(const QColor&)> refreshColorPanel;
  /// Counts redraw requests (the tests' probe).
  int redrawRequests() const { return redraws_; }

 signals:
  void primaryColorChanged(const QColor& c);
  void secondaryColorChanged(const QColor& c);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void refreshColorPanelIfNeed();
  void redraw();

  QColor primary_ = Qt::black, secondary_ = Qt::white;
  bool changePrimaryColor_ = true;
  int redraws_ = 0;
};

}  // namespace od
