// The toolbox's window look: a borderless, translucent floating panel with its own close
// button at the top left, dragged by its background, whose frame the content view paints
// from nine pictures with a separator under the title strip and the title in white.
// ODToolsPanel holds the panel's rules (the close button's place, keeping the title strip
// reachable); ODToolsContentView is the painted content.
#pragma once

#include <QWidget>
#include <array>
#include <vector>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

struct ODToolsPanel {
  /// The height of the title strip: that of the picture "Tools_Title_Center".
  static double titleHeight();
  /// The frame (screen coordinates, y upward) kept reachable in the visible frame v: its
  /// left and right edges inside (the right edge wins for a panel wider than v), its title
  /// strip above v's bottom (the rest may hang below) and its top below v's top. The size
  /// never changes.
  static CGRect constrainFrameRect(CGRect r, CGRect v, double titleHeight);
  /// The close button's frame in a panel of height h (y upward): 4 points in from the
  /// left, its top 3 points below the panel's top.
  static CGRect closeButtonFrame(double h, CGSize imageSize);
};

class ODToolsContentView : public QWidget {
  Q_OBJECT

 public:
  explicit ODToolsContentView(QWidget* parent = nullptr);
  /// Where each of the nine pieces goes in a view of size w × h (y upward), in drawing
  /// order: bottom left, left edge, title left, bottom edge, centre, title centre,
  /// bottom right, right edge, title right.
  static std::array<CGRect, 9> pieceRects(double w, double h);
  /// The pieces a dirty rectangle (y upward) meets.
  static std::vector<int> piecesForDirtyRect(CGRect dirty, double w, double h);

 protected:
  void paintEvent(QPaintEvent* event) override;
  /// A press on the background moves the panel (the window system does the move, where
  /// it lets clients move windows).
  void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace od
