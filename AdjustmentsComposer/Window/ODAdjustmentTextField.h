// A value field that only shows its text: drawn with the common text field's bezel at a
// fixed height of 22 points, and deaf to the mouse, so that a click neither selects nor
// starts editing the text.
#pragma once

#include <QMargins>

#include "Views/Kit/Drawn/ODDrawnFields.h"

namespace od {

class ODAdjustmentTextField : public ODDrawnTextField {
  Q_OBJECT
 public:
  static constexpr int kHeight = 22;

  explicit ODAdjustmentTextField(QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  /// No inset between the frame and the alignment rectangle.
  QMargins alignmentRectInsets() const { return {}; }
  /// The text's baseline above the bottom edge: the line edit's own plus 3 points.
  int baselineOffsetFromBottom() const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace od
