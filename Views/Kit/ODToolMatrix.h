// The toolbox's tool buttons: ODToolCell is one button, a single tool or a group of
// sub-tools showing the one chosen last (marked with a small triangle); ODToolMatrix lays
// the cells out in rows and columns (row 0 at the top), selects a tool on a click, opens a
// group's sub-tool column after a press held for 0.2 s, runs its double action on a
// double click and highlights the cell under the pointer. Its tag is the selected tool;
// a choice is written back through tagWritten (the binding to the image's current tool).
// The selection and hit-test rules are plain members the tests drive without events.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace od {

/// One entry of the tools table: a tool, or a group when cells is not empty.
struct ODToolEntry {
  int tag = 0;
  std::string image;
  std::string alternateImage;
  std::string hotKey;
  std::vector<ODToolEntry> cells;
};

/// The tool tip of the tool (with its hot key), or none for 7 and numbers outside 0...34.
std::optional<std::string> getToolTipForTool(int tool);

class ODToolCell {
 public:
  /// A single tool, or a group made of a cell per sub-entry, with entry.tag applied.
  static std::shared_ptr<ODToolCell> cellWithEntry(const ODToolEntry& entry);

  int tag() const { return tag_; }
  /// A single tool takes the tag; a group takes it only from one of its sub-cells, whose
  /// image and tool tip it then shows.
  void setTag(int tag);
  const std::string& image() const { return image_; }
  const std::string& alternateImage() const { return alternateImage_; }
  const std::string& toolTip() const { return toolTip_; }
  void setToolTip(const std::string& text) { toolTip_ = text; }
  const std::vector<std::shared_ptr<ODToolCell>>& subcells() const { return subcells_; }
  bool isGroup() const { return !subcells_.empty(); }
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool on) { highlighted_ = on; }

 private:
  int tag_ = -1;
  std::string image_, alternateImage_, toolTip_;
  std::vector<std::shared_ptr<ODToolCell>> subcells_;
  bool highlighted_ = false;
};

class ODSwitcherToolPopup;

class ODToolMatrix : public QWidget {
  Q_OBJECT

 public:
  ODToolMatrix(int rows, int columns, QWidget* parent = nullptr);
  ~ODToolMatrix() override;

  static constexpr double kCellSize = 28;

  int numberOfRows() const { return rows_; }
  int numberOfColumns() const { return columns_; }
  /// Row-major; a place without a cell holds null.
  const std::vector<std::shared_ptr<ODToolCell>>& cells() const { return cells_; }
  void putCell(std::shared_ptr<ODToolCell> cell, int row, int column);
  std::shared_ptr<ODToolCell> cellAtRowColumn(int row, int column) const;
  /// The cell's row and column; false when it is not in the matrix.
  bool getRowColumnOfCell(const ODToolCell* cell, int* row, int* column) const;
  /// Adds a row at the bottom; removes the row (its cells go).
  void addRow();
  void removeRow(int row);
  std::shared_ptr<ODToolCell> selectedCell() const { return selected_; }

  /// Selects the cell of the tool (or the group offering it, which then shows it); NO
  /// and no change when none offers it. With needsToUpdateBindings the choice is
  /// written back when it differs from the bound value.
  bool selectCellWithTag(int tag, bool needsToUpdateBindings);
  bool selectCellWithTag(int tag) { return selectCellWithTag(tag, true); }
  /// The selected cell's tag; -1 without one.
  int tag() const;
  /// The binding's way in: selects the tool without writing back.
  void setTag(int tag);
  /// The row and column under a point of the widget (y downward); false where the
  /// computed place names no cell (between or beyond the cells).
  bool cellPlaceAtPoint(QPointF p, int* row, int* column) const;
  /// At most one cell is highlighted.
  void highlightCell(bool on, int row, int column);
  /// The highlighted cell's place, or -1 rows for none.
  int highlightedIndex() const;

  /// The binding: reads the bound value and writes a choice back.
  std::function<int()> boundTag;
  std::function<void(int)> tagWritten;
  /// The double action, with the double-clicked cell's row and column.
  std::function<void(int row, int column)> doubleAction;
  /// Sent for a single click on a cell (after any tag write-back).
  std::function<void(ODToolCell*)> cellClicked;

  /// Opens the group's sub-tool column beside it (left of a cell in column 0).
  void showMenuForCell(const std::shared_ptr<ODToolCell>& group);
  /// The sub-tool chosen in the column: the group shows and selects it, the choice is
  /// written back and the column closes.
  void changeSubTool(const std::shared_ptr<ODToolCell>& subcell);
  ODSwitcherToolPopup* switcherPopup() const { return popup_; }
  /// The background image's name for the cell's place and state.
  std::string backgroundImageName(const ODToolCell* cell) const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  /// Names each cell's place on the accessibility bus by the tool it shows (a button
  /// there that passes every click on to the matrix).
  void nameCellPlaces();

  int rows_, columns_;
  std::vector<std::shared_ptr<ODToolCell>> cells_;
  std::vector<QPointer<QWidget>> places_;
  std::shared_ptr<ODToolCell> selected_;
  QTimer menuTimer_;
  std::shared_ptr<ODToolCell> pendingMenuCell_;
  QPointer<ODSwitcherToolPopup> popup_;
};

/// The column of a group's sub-tools, a pop-up window that closes on a click outside.
class ODSwitcherToolPopup : public QWidget {
  Q_OBJECT

 public:
  explicit ODSwitcherToolPopup(QWidget* parent = nullptr);
  ODToolMatrix* matrix() const { return matrix_; }
  /// Fits the window to the matrix's rows.
  void fitToMatrix();

 private:
  ODToolMatrix* matrix_;
};

}  // namespace od
