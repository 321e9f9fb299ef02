/*
 * Lays out, paints and tracks a row of text cells that share the widget's width. Adding or
 * removing cells, a new font and a resize all lead to one recalculation of the cached widths,
 * which painting, hit testing and the accessibility rectangles then read. The selection is held as
 * a tag in the matrix, and the cells get their highlight from it at each paint. Mouse clicks and
 * accessibility presses meet in one method that selects the tag and then sends the action.
 */
#include "Views/Kit/ODHeaderMatrix.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWindow>

#include <QApplication>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

#include "Extensions/Graphics/ODQtGraphics.h"
#include "Extensions/GraphicsCore/ODColorExtensions.h"
#include "Extensions/GraphicsCore/ODDrawingPresets.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {

// ---- Rules ---------------------------------------------------------------------------------

std::vector<double> headerCellWidths(const std::vector<double>& natural, double matrixWidth) {
  std::vector<double> widths = natural;
  if (widths.empty()) return widths;
  double total = 0;
  for (double w : natural) total += w;
  // Natural widths of 50, 70 and 60 in a matrix of 300 leave 120, a share of 40 each, giving 90,
  // 110 and 100. The early return for no cells avoids a division by zero.
  const double share = (matrixWidth - total) / double(widths.size());
  for (double& w : widths) w += share;
  return widths;
}

int headerCellIndexAt(const std::vector<double>& widths, double x) {
  double sum = 0;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    // With widths of 90 and 110, x = 89 is in cell 0, while x = 90 already belongs to cell 1.
    sum += widths[i];
    if (sum > x) return int(i);
  }
  return -1;
}

// ---- Cells ---------------------------------------------------------------------------------

namespace {

// The cells' class-wide gradients, each from its bottom colour to its top colour.
struct ODHeaderCellGradients {
  ODGradient tabBorder, selectedFill, selectedBorder;
};

const ODHeaderCellGradients& headerCellGradients() {
  static const ODHeaderCellGradients gradients{
      {tabBottomBorderColor(), tabTopBorderColor()},
      {selectedTabGradientBottomColor(), selectedTabGradientTopColor()},
      {selectedTabBottomBorderColor(), selectedTabTopBorderColor()},
  };
  return gradients;
}

}  // namespace

ODHeaderButtonCell::ODHeaderButtonCell(QString text) : title_(std::move(text)), font_(QApplication::font()) {}

QSizeF ODHeaderButtonCell::cellSize() const {
  const QFontMetricsF metrics(font_);
  return {metrics.horizontalAdvance(title_) + 12, metrics.height() + 2};
}

const ODKitImage& ODHeaderButtonCell::separatorImage() const { return kitImageNamed("HeaderCellDivider"); }

const ODKitImage& ODHeaderButtonCell::fillImage() const {
  return kitImageNamed(highlighted_ ? "HeaderCell_Selected" : "HeaderCell");
}

ODHeaderButtonCell::AttributedTitle ODHeaderButtonCell::attributedTitle() const {
  // White wins over the disabled colour, so a selected cell in the flat look does not show that it
  // is disabled. In the classic look a highlighted title keeps the black or faded colour.
  if (flatAppearance() && highlighted_) return {title_, Qt::white};
  return {title_, enabled_ ? QColor(Qt::black) : QColor(0, 0, 0, 64)};
}

void ODHeaderButtonCell::drawTitle(QPainter& painter, const QRectF& frame) const {
  painter.setFont(font_);
  const AttributedTitle title = attributedTitle();
  painter.setPen(title.color);
  painter.drawText(frame, Qt::AlignCenter, title.text);
}

void ODHeaderButtonCell::drawWithFrame(QPainter& painter, const QRectF& f) const {
  const double x = f.x(), w = f.width(), h = f.height();
  // The frame's top and bottom rows in Qt's coordinates (the view is not flipped).
  const QRectF topRow(x, f.top(), w, 1), bottomRow(x, f.bottom() - 1, w, 1), leftColumn(x, f.top(), 1, h);
  const ODHeaderCellGradients& g = headerCellGradients();
  const bool flat = flatAppearance();
  // The order matters: the fill goes first, the top and bottom rows cover the ends of the left
  // column, and the title comes last. There is no right border; the next cell's left column serves
  // as one.
  if (flat && highlighted_) {
    painter.fillRect(f, toQLinearGradient(g.selectedFill, f, 90));
    painter.fillRect(leftColumn, toQLinearGradient(g.selectedBorder, leftColumn, 90));
    painter.fillRect(topRow, toQColor(*selectedTabTopBorderColor()));
    painter.fillRect(bottomRow, toQColor(*selectedTabBottomBorderColor()));
    drawTitle(painter, f);
  } else if (flat) {
    painter.fillRect(f, toQColor(*tabBackgroundColor()));
    painter.fillRect(leftColumn, toQLinearGradient(g.tabBorder, leftColumn, 90));
    painter.fillRect(topRow, toQColor(*tabTopBorderColor()));
    painter.fillRect(bottomRow, toQColor(*tabBottomBorderColor()));
    drawTitle(painter, f);
  } else {
    // Three parts: the separator as the start cap, the fill stretched over the rest.
    const ODKitImage& separator = separatorImage();
    const ODKitImage& fill = fillImage();
    // Never wider than the cell, so the fill's width w - cap cannot go negative. Without a
    // separator image the fill starts at the cell's left edge.
    const double cap = separator.isNull() ? 0 : std::min(separator.size.width(), w);
    if (!fill.isNull())
      drawKitImage(painter, fill, QRectF(x + cap, f.top(), w - cap, h), QRectF(QPointF(0, 0), fill.size));
    if (!separator.isNull())
      drawKitImage(painter, separator, QRectF(x, f.top(), cap, h), QRectF(QPointF(0, 0), separator.size));
    // Two points lower than the frame's middle.
    drawTitle(painter, f.translated(0, 2));
  }
}

// ---- Matrix --------------------------------------------------------------------------------

ODHeaderMatrix::ODHeaderMatrix(QWidget* parent) : QWidget(parent), font_(QApplication::font()) {
  // Done before anything can ask for this widget's accessible interface. The font_ set below is
  // the matrix's own, apart from the one QWidget keeps.
  installHeaderMatrixAccessibility();
  QFont small = font_;
  small.setPointSizeF(11);
  font_ = small;
}

ODHeaderMatrix::~ODHeaderMatrix() = default;

std::unique_ptr<ODHeaderButtonCell> ODHeaderMatrix::headerItemCellClass(const QString& text) const {
  return std::make_unique<ODHeaderButtonCell>(text);
}

void ODHeaderMatrix::addCellWithText(const QString& text, long tag) {
  std::unique_ptr<ODHeaderButtonCell> cell = headerItemCellClass(text);
  cell->setTag(tag);
  cell->setFlatAppearance(kitFlatAppearance());
  // The font must be set before the recalculation below, since the cell measures its title with
  // it; until now the cell had the application's font.
  cell->setFont(font_);
  cells_.push_back(std::move(cell));
  recalculateCellsWidth();
}

void ODHeaderMatrix::removeAllCells() {
  cells_.clear();
  // Empties widths_ as well, so hit tests give -1. The selected tag stays, and a cell added later
  // with that tag is highlighted again.
  recalculateCellsWidth();
}

void ODHeaderMatrix::setCellWithTag(long tag, bool enabled, const QString& why) {
  for (auto& cell : cells_) {
    if (cell->tag() == tag) {
      cell->setEnabled(enabled);  // not shown: a flag the matrix reads; it draws the cell with the reason set next
      cell->setDisabledReason(enabled ? QString() : why);
      update();
      return;
    }
  }
}

void ODHeaderMatrix::setSelectedTag(long tag) {
  // Sends no action; only performClickOnCell does. The tag is not checked against the cells: if
  // none has it nothing is highlighted, and if several share it they all are.
  if (tag == selectedTag_) return;
  selectedTag_ = tag;
  update();
}

void ODHeaderMatrix::setFont(const QFont& font) {
  if (font == font_) return;
  font_ = font;
  for (auto& cell : cells_) cell->setFont(font);
  recalculateCellsWidth();
}

void ODHeaderMatrix::recalculateCellsWidth() {
  fittingHeight_ = 0;
  std::vector<double> natural;
  for (const auto& cell : cells_) {
    const QSizeF size = cell->cellSize();
    natural.push_back(size.width());
    fittingHeight_ = std::max(fittingHeight_, size.height());
  }
  // Keeps widths_ exactly as long as cells_. Painting and the hit handlers use an index from one
  // vector in the other without a check, so every change to cells_ must be followed by this call.
  widths_ = headerCellWidths(natural, width());
  update();
}

void ODHeaderMatrix::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  double x = 0;
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    ODHeaderButtonCell& cell = *cells_[i];
    // The cell's flag is only as fresh as the last paint; code that needs the current selection
    // should compare tags.
    cell.setHighlighted(cell.tag() == selectedTag_);
    // Rounded outward to whole pixels so that no gap shows. Two cells of 33.3 cover 0 to 34 and 33
    // to 67, the later one painting over the shared pixel. x advances by the unrounded width, so
    // the rounding does not add up.
    const CGRect integral = CGRectIntegral(CGRectMake(x, 0, widths_[i], height()));
    cell.drawWithFrame(painter, QRectF(integral.origin.x, integral.origin.y, integral.size.width, integral.size.height));
    x += widths_[i];
  }
}

void ODHeaderMatrix::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  recalculateCellsWidth();
}

bool ODHeaderMatrix::event(QEvent* event) {
  // A disabled cell under the pointer tells why it cannot be chosen.
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    const int index = headerCellIndexAt(widths_, help->pos().x());
    const QString why = index >= 0 && !cells_[std::size_t(index)]->isEnabled() ? cells_[std::size_t(index)]->disabledReason()
                                                                              : QString();
    if (why.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), why, this);
    // Tooltip events end here in every case, so a tooltip set on the widget itself is not shown.
    return true;
  }
  return QWidget::event(event);
}

void ODHeaderMatrix::mousePressEvent(QMouseEvent* event) {
  trackedCell_ = -1;
  const int index = headerCellIndexAt(widths_, event->position().x());
  if (index < 0 || !cells_[std::size_t(index)]->isEnabled()) return;
  // The cell tracks the mouse against the whole matrix until it goes up.
  trackedCell_ = index;
}

void ODHeaderMatrix::mouseReleaseEvent(QMouseEvent* event) {
  // The index is taken and the tracking cleared before the action can run. It is checked against
  // the cells again because they may have been removed while the button was down.
  const int index = trackedCell_;
  trackedCell_ = -1;
  if (index < 0 || index >= int(cells_.size())) return;
  if (!QRectF(rect()).contains(event->position())) return;
  performClickOnCell(index);
}

void ODHeaderMatrix::performClickOnCell(int index) {
  if (index < 0 || index >= int(cells_.size()) || !cells_[std::size_t(index)]->isEnabled()) return;
  // The selection changes first, so an action that reads the sender's selectedTag sees the new
  // one. The action is sent even when the cell was already selected, and its target is null once
  // that object has been destroyed.
  setSelectedTag(cells_[std::size_t(index)]->tag());
  if (action_) action_(target_, this);
}

// ---- Accessibility: each cell a page tab ------------------------------------------------------

namespace {

/// One cell of a matrix on the accessibility bus: a page tab named by its title, at its
/// place in the matrix, pressed by its default action.
class HeaderCellAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  HeaderCellAccessible(ODHeaderMatrix* matrix, int index) : matrix_(matrix), index_(index) {}
  // The QPointer turns null when the matrix is destroyed. The object stands for a position, not
  // for a particular cell: after the cells are replaced it describes whichever one is now at
  // index_.
  bool isValid() const override { return matrix_ && index_ < int(matrix_->cells().size()); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return matrix_ ? matrix_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(matrix_.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    if (!isValid()) return QString();
    const ODHeaderButtonCell& cell = *matrix_->cells()[std::size_t(index_)];
    return t == QAccessible::Name ? cell.title() : t == QAccessible::Description ? cell.disabledReason() : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    const auto& widths = matrix_->cachedCellsWidth();
    double x = 0;
    // The left edge is the sum of the widths before this cell, as in painting, but cut to whole
    // pixels rather than rounded outward.
    for (int i = 0; i < index_ && i < int(widths.size()); ++i) x += widths[std::size_t(i)];
    const double w = index_ < int(widths.size()) ? widths[std::size_t(index_)] : 0;
    return QRect(matrix_->mapToGlobal(QPoint(int(x), 0)), QSize(int(w), matrix_->height()));
  }
  QAccessible::Role role() const override { return QAccessible::PageTab; }
  QAccessible::State state() const override {
    QAccessible::State st;
    if (!isValid()) return st;
    const ODHeaderButtonCell& cell = *matrix_->cells()[std::size_t(index_)];
    st.disabled = !cell.isEnabled();
    st.selectable = true;
    st.selected = cell.tag() == matrix_->selectedTag();
    st.invisible = !matrix_->isVisible();
    return st;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    // The cast is needed because the action base lies at a different address from the first base,
    // and a void pointer would lose that adjustment.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    if (name == pressAction() && isValid()) matrix_->performClickOnCell(index_);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QPointer<ODHeaderMatrix> matrix_;
  int index_;
};

class HeaderMatrixAccessible : public QAccessibleWidget {
 public:
  explicit HeaderMatrixAccessible(ODHeaderMatrix* matrix) : QAccessibleWidget(matrix, QAccessible::PageTabList) {}
  ~HeaderMatrixAccessible() override {
    // The registered cell interfaces belong to QAccessible's cache, so they are deleted through
    // their ids rather than directly.
    for (QAccessible::Id id : ids_) QAccessible::deleteAccessibleInterface(id);
  }
  int childCount() const override { return int(matrix()->cells().size()); }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    // Cells are registered on demand and in order, so that ids_[i] is always the interface for
    // position i; asking first for child 2 makes 0, 1 and 2. The list does not shrink when cells
    // are removed; the range check above hides the surplus.
    while (int(ids_.size()) <= index) {
      auto* cell = new HeaderCellAccessible(matrix(), int(ids_.size()));
      ids_.push_back(QAccessible::registerAccessibleInterface(cell));
    }
    return QAccessible::accessibleInterface(ids_[std::size_t(index)]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    // Looks only at interfaces that child() has already made, and creates none.
    for (int i = 0; i < int(ids_.size()); ++i)
      if (QAccessible::accessibleInterface(ids_[std::size_t(i)]) == child) return i;
    return -1;
  }

 private:
  ODHeaderMatrix* matrix() const { return static_cast<ODHeaderMatrix*>(widget()); }
  mutable std::vector<QAccessible::Id> ids_;
};

QAccessibleInterface* headerMatrixAccessibleFactory(const QString& className, QObject* object) {
  // Qt tries the class names up the inheritance chain, so a subclass of the matrix gets here too.
  // Returning null leaves the object to other factories.
  if (className == QLatin1String("od::ODHeaderMatrix") && object && object->isWidgetType())
    return new HeaderMatrixAccessible(static_cast<ODHeaderMatrix*>(object));
  return nullptr;
}

}  // namespace

void installHeaderMatrixAccessibility() {
  // Every matrix constructor calls this; the static initializer runs once, so the factory is
  // installed a single time.
  static const bool installed = [] {
    QAccessible::installFactory(headerMatrixAccessibleFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace od
