// The palette grids of the image commands and the margin preview: the swap-colour grid
// shows an indexed image's colour table and reports a clicked entry to its data source;
// the edit grid adds a selection frame and a mark on unused entries; the margin preview
// shows the two margin values on arrows, a removed margin (0 or below) in red. The
// geometry and hit rules are toolkit-free functions the widgets forward to.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>
#include <string>

namespace od {

// ---- Rules --------------------------------------------------------------------------------

/// The swap grid's layout: columns = elements / rows, element side = min(floor(width /
/// columns), height - 2); no column (no rows, or fewer elements than rows) lays nothing
/// out.
struct ODSwapGridGeometry {
  int columns = 0;
  int rows = 0;
  int side = 0;
  bool empty() const { return columns <= 0 || side <= 0; }
};
ODSwapGridGeometry swapGridGeometry(int elements, int rows, double width, double height);
/// The entry under a point of the swap grid (from its top-left corner); none outside the
/// drawn entries: left of or above the grid, past its last column, or below the last
/// entry.
std::optional<int> swapGridIndexAt(const ODSwapGridGeometry& geometry, int elements, double x, double y);

/// The edit grid's box side: the width shared by the boxes of a row, truncated.
int editGridBoxSide(double width, int boxesPerRow);
/// The entry under a point of the edit grid; none outside the drawn boxes.
std::optional<int> editGridIndexAt(int boxesPerRow, int elements, double width, double x, double y);

/// Whether a margin text stands for a removed margin: its number is 0 or below (a text
/// without a number counts as 0).
bool marginTextIsRemoved(const std::string& text);

inline constexpr const char* kSwapGridEmptyText =
    "This field is empty because the color table is only available for pictures that use 256 colors or less.";

// ---- The swap-colour grid --------------------------------------------------------------------

class ODSwapColorView;

/// What a swap grid shows and where its clicks go.
class ODSwapColorViewDataSource {
 public:
  virtual ~ODSwapColorViewDataSource() = default;
  virtual int numberOfElementsInView(ODSwapColorView& view) = 0;
  virtual int numberOfRowsInView(ODSwapColorView& view) = 0;
  virtual QColor viewObjectAtIndex(ODSwapColorView& view, int index) = 0;
  virtual void setSelectedIndexInView(ODSwapColorView& view, int index) = 0;
  /// Whether a colour table is shown at all.
  virtual bool isPaletteDisplay(ODSwapColorView&) { return true; }
};

class ODSwapColorView : public QWidget {
  Q_OBJECT

 public:
  explicit ODSwapColorView(QWidget* parent = nullptr);
  /// The data source is not owned; it outlives the view or is cleared first.
  void setDataSource(ODSwapColorViewDataSource* source);
  ODSwapColorViewDataSource* dataSource() const { return dataSource_; }
  /// Whether the grid shows the palette-index cursor over an entry (on again whenever the
  /// view is shown).
  bool isCursorNeeded() const { return isCursorNeeded_; }
  void setIsCursorNeeded(bool needed) { isCursorNeeded_ = needed; }
  /// The counts, each asked from the data source while it is 0.
  int numberOfElements();
  int numberOfRows();
  /// Forgets the counts (a new colour table) and redraws.
  void reloadData();
  ODSwapGridGeometry geometry();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void updateCursor(QPointF at);

  ODSwapColorViewDataSource* dataSource_ = nullptr;
  bool isCursorNeeded_ = true;
  int numberOfElements_ = 0;
  int numberOfRows_ = 0;
};

// ---- The edit grid ---------------------------------------------------------------------------

class ODEditColorTableView;

/// An entry of the edit grid.
struct ODEditColorTableEntry {
  QColor color;
  bool selected = false;
  bool used = true;
};

class ODEditColorTableViewDataSource {
 public:
  virtual ~ODEditColorTableViewDataSource() = default;
  virtual int numberOfElementsInView(ODEditColorTableView& view) = 0;
  virtual int boxesInRowInView(ODEditColorTableView& view) = 0;
  virtual ODEditColorTableEntry viewObjectAtIndex(ODEditColorTableView& view, int index) = 0;
  virtual void setSelectedIndexInView(ODEditColorTableView& view, int index) = 0;
};

class ODEditColorTableView : public QWidget {
  Q_OBJECT

 public:
  explicit ODEditColorTableView(QWidget* parent = nullptr);
  void setDataSource(ODEditColorTableViewDataSource* source);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::optional<int> indexAt(QPointF at);

  ODEditColorTableViewDataSource* dataSource_ = nullptr;
};

// ---- The margin preview ----------------------------------------------------------------------

class ODBordertrimizeView : public QWidget {
  Q_OBJECT

 public:
  explicit ODBordertrimizeView(QWidget* parent = nullptr);
  QString horizontalMargin() const { return horizontalMargin_; }
  QString verticalMargin() const { return verticalMargin_; }
  void setHorizontalMargin(const QString& text);
  void setVerticalMargin(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString horizontalMargin_;
  QString verticalMargin_;
};

}  // namespace od
