// The colour swatch strip: up to 275 colours of a data source as 9 by 9 squares on a
// 10-point pitch, 55 to a row and five rows, top row first, on the window's background.
#pragma once

#include <QColor>
#include <QWidget>
#include <cstdint>
#include <vector>

namespace od {

class ODChangeDepthDynamicView;

/// The colours a strip shows: their number and each by index.
class ODChangeDepthDynamicViewDataSource {
 public:
  virtual ~ODChangeDepthDynamicViewDataSource() = default;
  virtual int numberOfElementsInView(ODChangeDepthDynamicView& view) = 0;
  virtual QColor viewObjectAtIndex(ODChangeDepthDynamicView& view, int index) = 0;
};

inline constexpr int kSwatchStripColumns = 55;
inline constexpr int kSwatchStripRows = 5;
inline constexpr int kSwatchStripCapacity = kSwatchStripColumns * kSwatchStripRows;

struct ODSwatchSquare {
  int index = 0;
  double x = 0, y = 0;  // the square's top-left corner from the grid's origin, y downward
};
/// The squares of the first min(count, 275) colours, top row first.
std::vector<ODSwatchSquare> swatchStripSquares(std::int64_t count);

class ODChangeDepthDynamicView : public QWidget {
  Q_OBJECT

 public:
  explicit ODChangeDepthDynamicView(QWidget* parent = nullptr);
  /// Not owned: the source outlives the view or is cleared first. Setting it redraws.
  void setDataSource(ODChangeDepthDynamicViewDataSource* source);
  ODChangeDepthDynamicViewDataSource* dataSource() const { return dataSource_; }
  bool isFlipped() const { return true; }
  QSize sizeHint() const override { return QSize(10 * kSwatchStripColumns, 10 * kSwatchStripRows); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ODChangeDepthDynamicViewDataSource* dataSource_ = nullptr;
};

}  // namespace od
