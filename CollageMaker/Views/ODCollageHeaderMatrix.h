// The collage window's tab strip ("Canvas", "Layout", "Effect"): header cells drawn with
// their own pictures (a separator as the start cap, a normal or pressed fill) and white
// titles, centred vertically.
#pragma once

#include "Views/Kit/ODHeaderMatrix.h"

namespace od {

class ODCollageHeaderButtonCell : public ODHeaderButtonCell {
 public:
  using ODHeaderButtonCell::ODHeaderButtonCell;
  /// "Tabs-separator"; "Tabs-prsd" while highlighted (the selected tab), else "Tabs-nrml".
  static const ODKitImage& collageSeparatorImage();
  const ODKitImage& collageFillImage() const;
  void drawWithFrame(QPainter& painter, const QRectF& frame) const override;
};

class ODCollageHeaderMatrix : public ODHeaderMatrix {
 public:
  using ODHeaderMatrix::ODHeaderMatrix;

 protected:
  std::unique_ptr<ODHeaderButtonCell> headerItemCellClass(const QString& text) const override;
};

}  // namespace od
