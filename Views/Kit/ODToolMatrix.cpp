/*
 * Builds tool cells from a table of entries, lays them out in a grid of 28-point squares, and
 * turns mouse events into a selected tool. A click, the binding and a choice in the sub-tool
 * column end in selectCellWithTag, which searches by tag, so the tag rather than the position
 * decides what gets selected. A press on a group also arms a timer; whether the release or the
 * timeout comes first decides between a plain click and the opened column. That column is a second
 * matrix holding the same cell objects as the group, and its click callback leads back through
 * changeSubTool.
 */
#include "Views/Kit/ODToolMatrix.h"

#include <QAbstractButton>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <cmath>

#include "Views/Kit/ODKitSupport.h"

namespace od {

// A trailing '+' in the table is a marker, not text: "Eraser (I)+" becomes "Eraser (I)" followed
// by the double-click line. The table has 35 entries, so 34 is the last valid index, and a new
// tool needs both an entry and a higher bound here.
std::optional<std::string> getToolTipForTool(int tool) {
  static const char* const kTips[] = {
      "Pointer (F)", "Hand (Q)", "Lasso (L)", "Selection (M)+", "Ellipse Selection (O)+", "Magic Pen (W)+",
      "Polygon Selection (E)", nullptr, "Eraser (I)+", "Pen (K)+", "Eyedropper (alt)+", "Fill (Z)+", "Line (R)+",
      "Zoom (S)", "Filled Rectangle (U)+", "Rectangle (D)+", "Filled Rounded Rectangle (C)+",
      "Rounded Rectangle (X)+", "Filled Circle (T)+", "Circle (Y)+", "Text (V)+", "Transparency (B)+",
      "Stamp (G), Ctrl+click sets the source+",
      "Caliper Rule (H)+", "Smudge (A)+", "Slice", "Red Eye", "White/Gray Point", "Brush (P)", "Dodge", "Burn (N)",
      "Blur (V)", "Sharpen (F)", "Sponge (J)", "Crosshair+",
  };
  if (tool < 0 || tool > 34 || !kTips[tool]) return std::nullopt;
  std::string tip = kTips[tool];
  if (!tip.empty() && tip.back() == '+') {
    tip.pop_back();
    tip += "\n(Double click for more options)";
  }
  // The lookup key is the finished text, line break and second line included, so a translation has
  // to be filed under that whole string.
  return QObject::tr(tip.c_str()).toStdString();
}

// ---- Cells ---------------------------------------------------------------------------

std::shared_ptr<ODToolCell> ODToolCell::cellWithEntry(const ODToolEntry& entry) {
  // A group entry's own image and names are not read; what it shows comes from the sub-cell picked
  // by setTag below.
  auto cell = std::make_shared<ODToolCell>();
  if (!entry.cells.empty()) {
    for (const ODToolEntry& sub : entry.cells) cell->subcells_.push_back(cellWithEntry(sub));
  } else {
    cell->image_ = entry.image;
    cell->alternateImage_ = entry.alternateImage;
    if (auto tip = getToolTipForTool(entry.tag)) {
      // Tool tips from the string tables may spell the line break as backslash and n.
      std::string text = *tip;
      // Each replacement leaves one character at this position, so the search goes on right behind
      // it.
      for (std::size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 1))
        text.replace(at, 2, "\n");
      cell->toolTip_ = text;
    }
  }
  // This has to come after the sub-cells are in place, because a group looks the tag up among
  // them. If none has it, the group keeps tag -1 and an empty image.
  cell->setTag(entry.tag);
  return cell;
}

void ODToolCell::setTag(int tag) {
  if (subcells_.empty()) {
    tag_ = tag;
    return;
  }
  // The group copies the sub-cell's image and tip instead of referring to it, so a later change to
  // the sub-cell shows only after another setTag. An unknown tag leaves the group as it was.
  for (const auto& sub : subcells_)
    if (sub->tag() == tag) {
      tag_ = tag;
      image_ = sub->image();
      alternateImage_ = sub->alternateImage();
      toolTip_ = sub->toolTip();
      return;
    }
}

// ---- The matrix ----------------------------------------------------------------------

namespace {

/// A cell's place as a button on the accessibility bus: it draws nothing and takes no
/// mouse event, so that the matrix below answers the clicks as before.
class ODToolCellPlace : public QAbstractButton {
 public:
  explicit ODToolCellPlace(QWidget* parent) : QAbstractButton(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {}
};

}  // namespace

// At least one column is kept because places are computed by dividing by columns_; zero rows are
// allowed.
ODToolMatrix::ODToolMatrix(int rows, int columns, QWidget* parent)
    : QWidget(parent), rows_(std::max(0, rows)), columns_(std::max(1, columns)) {
  cells_.resize(std::size_t(rows_ * columns_));
  // Without tracking, Qt reports moves only while a button is down and the hover highlight would
  // not follow the pointer.
  setMouseTracking(true);
  setAttribute(Qt::WA_Hover);
  menuTimer_.setSingleShot(true);
  menuTimer_.setInterval(200);
  connect(&menuTimer_, &QTimer::timeout, this, [this] {
    // The pending cell is cleared before the column opens; mouseReleaseEvent takes the empty
    // pointer as the sign that the press was held long enough.
    if (auto cell = std::exchange(pendingMenuCell_, nullptr)) showMenuForCell(cell);
  });
  setFixedSize(sizeHint());
}

ODToolMatrix::~ODToolMatrix() {
  if (popup_) popup_->deleteLater();
}

QSize ODToolMatrix::sizeHint() const { return QSize(int(kCellSize) * columns_, int(kCellSize) * rows_); }

void ODToolMatrix::putCell(std::shared_ptr<ODToolCell> cell, int row, int column) {
  if (row < 0 || row >= rows_ || column < 0 || column >= columns_) return;
  // Cells are stored row by row: with 2 columns, row 1 and column 1 give index 3.
  cells_[std::size_t(row * columns_ + column)] = std::move(cell);
  nameCellPlaces();
  update();
}

// Keeps places_ parallel to cells_, index by index. It has to run after each change to the cells
// or to the tool a group shows, or the spoken names no longer match the picture.
void ODToolMatrix::nameCellPlaces() {
  places_.resize(cells_.size());
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    // One branch is a temporary, so the conditional yields a copy, which the reference keeps alive
    // for this pass of the loop.
    const std::string& tip = cells_[i] ? cells_[i]->toolTip() : std::string();
    if (tip.empty()) {
      if (places_[i]) places_[i]->hide();
      continue;
    }
    if (!places_[i]) places_[i] = new ODToolCellPlace(this);
    const int row = int(i) / columns_, column = int(i) % columns_;
    places_[i]->setGeometry(int(column * kCellSize), int(row * kCellSize), int(kCellSize), int(kCellSize));
    // The tool's name: the tip's first line.
    places_[i]->setAccessibleName(QString::fromStdString(tip.substr(0, tip.find('\n'))));
    // A child created after its parent is already visible stays hidden until it is shown
    // explicitly.
    places_[i]->show();
  }
}

std::shared_ptr<ODToolCell> ODToolMatrix::cellAtRowColumn(int row, int column) const {
  if (row < 0 || row >= rows_ || column < 0 || column >= columns_) return nullptr;
  return cells_[std::size_t(row * columns_ + column)];
}

bool ODToolMatrix::getRowColumnOfCell(const ODToolCell* cell, int* row, int* column) const {
  for (std::size_t i = 0; i < cells_.size(); ++i)
    if (cell && cells_[i].get() == cell) {
      if (row) *row = int(i) / columns_;
      if (column) *column = int(i) % columns_;
      return true;
    }
  return false;
}

void ODToolMatrix::addRow() {
  ++rows_;
  cells_.resize(std::size_t(rows_ * columns_));
  setFixedSize(sizeHint());
  nameCellPlaces();
}

void ODToolMatrix::removeRow(int row) {
  if (row < 0 || row >= rows_) return;
  // Rows below move up by one, so indexes taken earlier from this row on no longer hold.
  cells_.erase(cells_.begin() + row * columns_, cells_.begin() + (row + 1) * columns_);
  --rows_;
  setFixedSize(sizeHint());
  nameCellPlaces();
}

// The first match in row order wins. Trying the tag on each group is harmless, since a group
// without it stays unchanged: a group showing 14 that also offers 15 fails the first test for 15,
// switches to it in setTag, and then matches.
bool ODToolMatrix::selectCellWithTag(int tag, bool needsToUpdateBindings) {
  bool found = false;
  for (const auto& cell : cells_) {
    if (!cell) continue;
    if (cell->tag() == tag) {
      selected_ = cell;
      found = true;
      break;
    }
    if (cell->isGroup()) {
      cell->setTag(tag);
      if (cell->tag() == tag) {
        selected_ = cell;
        found = true;
        break;
      }
    }
  }
  // A group shows the tool chosen in it, by name too.
  nameCellPlaces();
  update();
  // Comparing first keeps a click on the tool that is already bound from writing the same value
  // again.
  if (needsToUpdateBindings && boundTag && tagWritten && boundTag() != this->tag()) tagWritten(this->tag());
  return found;
}

int ODToolMatrix::tag() const { return selected_ ? selected_->tag() : -1; }

void ODToolMatrix::setTag(int tag) {
  if (tag != this->tag()) selectCellWithTag(tag, false);
}

bool ODToolMatrix::cellPlaceAtPoint(QPointF p, int* row, int* column) const {
  // Conversion to int truncates toward zero, so without this test a point at x = -5 would count as
  // column 0. For valid input, (30, 60) gives column 1, row 2.
  if (p.x() < 0 || p.y() < 0) return false;
  const int r = int(p.y() / kCellSize), c = int(p.x() / kCellSize);
  if (r >= rows_ || c >= columns_ || !cellAtRowColumn(r, c)) return false;
  if (row) *row = r;
  if (column) *column = c;
  return true;
}

void ODToolMatrix::highlightCell(bool on, int row, int column) {
  const auto target = cellAtRowColumn(row, column);
  // Skips the repaint for each move inside one cell. Switching off with (-1, -1) finds no target,
  // so it passes this line and the loop clears every cell.
  if (target && target->isHighlighted() == on) return;
  for (int i = 0; i < rows_; ++i)
    for (int j = 0; j < columns_; ++j)
      if (auto cell = cellAtRowColumn(i, j)) cell->setHighlighted(on && i == row && j == column);
  update();
}

int ODToolMatrix::highlightedIndex() const {
  for (std::size_t i = 0; i < cells_.size(); ++i)
    if (cells_[i] && cells_[i]->isHighlighted()) return int(i);
  return -1;
}

// In a single column, row 0 has its own border image; with more columns only column 0 counts as
// left. A selected cell in column 0 of two gives "Tools_Left_Button_Pressed". A cell that is not
// in the matrix is treated as row 0, column 0.
std::string ODToolMatrix::backgroundImageName(const ODToolCell* cell) const {
  int row = 0, column = 0;
  getRowColumnOfCell(cell, &row, &column);
  const char* shape = columns_ == 1 ? (row == 0 ? "WholeBordered" : "Bordered") : (column == 0 ? "Left" : "Right");
  const bool pressed = cell && cell == selected_.get();
  return std::string("Tools_") + shape + "_Button_" + (pressed ? "Pressed" : "Normal");
}

void ODToolMatrix::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(170, 170, 170));  // the separator colour between buttons
  const ODKitImage& triangle = kitImageNamed("Tools_Triangle");
  for (int r = 0; r < rows_; ++r)
    for (int c = 0; c < columns_; ++c) {
      const auto cell = cellAtRowColumn(r, c);
      if (!cell) continue;
      const QRectF frame(c * kCellSize, r * kCellSize, kCellSize, kCellSize);
      const ODKitImage& back = kitImageNamed(backgroundImageName(cell.get()));
      if (!back.isNull()) drawKitImage(painter, back, frame, QRectF(QPointF(), back.size));
      // The hover look: the normal button with a faint darker edge.
      if (cell->isHighlighted() && cell != selected_) {
        // The inset is half the pen width, which keeps the whole stroke inside the cell's frame.
        painter.setPen(QPen(QColor(0, 0, 0, 13), 1.5));
        painter.drawRect(frame.adjusted(0.75, 0.75, -0.75, -0.75));
      }
      const ODKitImage& image = kitImageNamed(cell->image());
      if (!image.isNull())
        drawKitImage(painter, image, QRectF(frame.topLeft(), image.size), QRectF(QPointF(), image.size));
      if (cell->isGroup() && !triangle.isNull()) {
        // QRectF's right edge is x plus width, 56 for column 1, so the triangle ends flush with
        // the cell in column 0 and one point short of it elsewhere.
        const double x = frame.right() - triangle.size.width() - (c == 0 ? 0 : 1);
        drawKitImage(painter, triangle, QRectF(QPointF(x, frame.bottom() - triangle.size.height()), triangle.size),
                     QRectF(QPointF(), triangle.size));
      }
    }
}

void ODToolMatrix::mousePressEvent(QMouseEvent* event) {
  int row = 0, column = 0;
  if (event->button() != Qt::LeftButton || !cellPlaceAtPoint(event->position(), &row, &column)) return;
  // Between or beyond the cells nothing is selected and nothing is written back.
  selectCellWithTag(cellAtRowColumn(row, column)->tag());
  if (selected_ && selected_->isGroup()) {
    // The release decides what follows: after 150 ms the cell is still pending and counts as
    // clicked, after 250 ms the timer has taken it and the column is open.
    pendingMenuCell_ = selected_;
    menuTimer_.start();
  }
}

void ODToolMatrix::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !selected_) return;
  // A press held past the sub-tool delay leaves the column open.
  if (pendingMenuCell_ || !selected_->isGroup()) {
    menuTimer_.stop();
    pendingMenuCell_ = nullptr;
    if (cellClicked) cellClicked(selected_.get());
  }
}

void ODToolMatrix::mouseDoubleClickEvent(QMouseEvent* event) {
  int row = 0, column = 0;
  // Qt delivers a double click in place of the second press, so the action refers to the selection
  // already made. A selected cell whose row was removed has no place, and nothing runs.
  if (event->button() != Qt::LeftButton || !selected_ || !getRowColumnOfCell(selected_.get(), &row, &column)) return;
  menuTimer_.stop();
  pendingMenuCell_ = nullptr;
  if (doubleAction) doubleAction(row, column);
}

void ODToolMatrix::mouseMoveEvent(QMouseEvent* event) {
  int row = 0, column = 0;
  if (cellPlaceAtPoint(event->position(), &row, &column)) highlightCell(true, row, column);
  else highlightCell(false, -1, -1);
}

void ODToolMatrix::leaveEvent(QEvent*) {
  // A column that has not opened yet is cancelled once the pointer leaves.
  menuTimer_.stop();
  pendingMenuCell_ = nullptr;
  highlightCell(false, -1, -1);
}

bool ODToolMatrix::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    int row = 0, column = 0;
    if (cellPlaceAtPoint(help->pos(), &row, &column) && !cellAtRowColumn(row, column)->toolTip().empty())
      QToolTip::showText(help->globalPos(), QString::fromStdString(cellAtRowColumn(row, column)->toolTip()), this);
    else
      QToolTip::hideText();
    return true;
  }
  return QWidget::event(event);
}

void ODToolMatrix::showMenuForCell(const std::shared_ptr<ODToolCell>& group) {
  int row = 0, column = 0;
  if (!group || !group->isGroup() || !getRowColumnOfCell(group.get(), &row, &column)) return;
  if (popup_) popup_->deleteLater();
  popup_ = new ODSwitcherToolPopup(this);
  ODToolMatrix* m = popup_->matrix();
  const auto& subs = group->subcells();
  // The popup's matrix starts with 3 rows: five sub-tools add two, two sub-tools remove one. The
  // cells are shared, not copied, which lets the callback below recognise the chosen one by its
  // address.
  for (std::size_t i = 0; i < subs.size(); ++i) {
    if (int(i) >= m->numberOfRows()) m->addRow();
    m->putCell(subs[i], int(i), 0);
  }
  while (m->numberOfRows() > int(subs.size())) m->removeRow(int(subs.size()));
  m->selectCellWithTag(group->tag(), false);
  QPointer<ODToolMatrix> self = this;
  m->cellClicked = [self](ODToolCell* chosen) {
    if (!self) return;
    for (const auto& cell : self->cells_)
      if (cell)
        for (const auto& sub : cell->subcells())
          if (sub.get() == chosen) {
            self->changeSubTool(sub);
            return;
          }
  };
  // The size has to be settled before the position, since the left-hand placement subtracts the
  // popup's width.
  popup_->fitToMatrix();
  // Beside the group: to the left of a cell in the left column, else to the right.
  const QPoint topLeft = mapToGlobal(QPoint(int(column * kCellSize), int(row * kCellSize)));
  // With a 28-point column and the cell's left edge at 100, the popup starts at 70 on the left
  // side or at 130 on the right.
  const int x = column == 0 ? topLeft.x() - popup_->width() - 2 : topLeft.x() + int(kCellSize) + 2;
  popup_->move(x, topLeft.y());
  popup_->show();
}

void ODToolMatrix::changeSubTool(const std::shared_ptr<ODToolCell>& subcell) {
  if (!subcell) return;
  selectCellWithTag(subcell->tag());
  if (selected_)
    for (const auto& sub : selected_->subcells())
      if (sub == subcell) {
        // The popup is hidden, not deleted, because this call usually comes from its own matrix's
        // mouse handler, which is still running. It closes only when the selection landed on the
        // group that holds the sub-cell.
        if (popup_) popup_->hide();
        break;
      }
}

// ---- The sub-tool column ---------------------------------------------------------------

ODSwitcherToolPopup::ODSwitcherToolPopup(QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), matrix_(new ODToolMatrix(3, 1, this)) {
  setObjectName(QStringLiteral("ODSwitcherToolPopup"));
  setAccessibleName(tr("Tools"));
  fitToMatrix();
}

// No layout ties the window to the matrix, so this has to be called again after rows were added or
// removed.
void ODSwitcherToolPopup::fitToMatrix() {
  matrix_->move(0, 0);
  setFixedSize(matrix_->sizeHint());
}

}  // namespace od
