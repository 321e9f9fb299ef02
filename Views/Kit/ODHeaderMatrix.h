// The header matrix: a row of tab-like text buttons that fills its whole width. Each cell
// has a text and a tag; the cell whose tag is the selected one is drawn highlighted, and a
// click on an enabled cell that is released anywhere over the matrix selects that cell's
// tag and sends the matrix's action. The widths and the hits are plain functions; the
// cells draw in the flat look (colour fills and border lines) or the classic one (named
// images). Main thread only.
#pragma once

#include <QFont>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "Views/Kit/ODKitSupport.h"

namespace od {

// ---- Rules ---------------------------------------------------------------------------------

/// Each cell's natural width plus an equal share of what the matrix's width leaves (a
/// negative share when the cells are wider), so the cells fill the width exactly.
std::vector<double> headerCellWidths(const std::vector<double>& naturalWidths, double matrixWidth);
/// The cell under x: the first whose running sum of widths is greater than x; −1 beyond
/// the last cell.
int headerCellIndexAt(const std::vector<double>& widths, double x);

// ---- Cells ---------------------------------------------------------------------------------

/// A text button cell of a header matrix.
class ODHeaderButtonCell {
 public:
  explicit ODHeaderButtonCell(QString text);
  virtual ~ODHeaderButtonCell() = default;

  QString title() const { return title_; }
  long tag() const { return tag_; }
  void setTag(long tag) { tag_ = tag; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  /// Why a disabled cell cannot be chosen: which state enables it.
  QString disabledReason() const { return disabledReason_; }
  void setDisabledReason(const QString& why) { disabledReason_ = why; }
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted) { highlighted_ = highlighted; }
  virtual bool flatAppearance() const { return flat_; }
  void setFlatAppearance(bool flat) { flat_ = flat; }
  QFont font() const { return font_; }
  void setFont(const QFont& font) { font_ = font; }

  /// The size the title needs (its text width and line height, with a small margin).
  virtual QSizeF cellSize() const;
  /// "HeaderCellDivider"; "HeaderCell_Selected" while highlighted, else "HeaderCell".
  virtual const ODKitImage& separatorImage() const;
  virtual const ODKitImage& fillImage() const;
  /// The title with its colour: white while highlighted in the flat look, else the text
  /// colour.
  struct AttributedTitle {
    QString text;
    QColor color;
  };
  virtual AttributedTitle attributedTitle() const;
  /// Draws the cell into the frame (Qt's coordinates of an unflipped view).
  virtual void drawWithFrame(QPainter& painter, const QRectF& frame) const;

 private:
  void drawTitle(QPainter& painter, const QRectF& frame) const;

  QString title_;
  long tag_ = 0;
  bool enabled_ = true;
  QString disabledReason_;
  bool highlighted_ = false;
  bool flat_ = true;
  QFont font_;
};

// ---- Matrix --------------------------------------------------------------------------------

class ODHeaderMatrix : public QWidget {
  Q_OBJECT

 public:
  /// The action: sent with the matrix's target and the matrix.
  using Action = std::function<void(QObject* target, ODHeaderMatrix* sender)>;

  explicit ODHeaderMatrix(QWidget* parent = nullptr);
  ~ODHeaderMatrix() override;

  void addCellWithText(const QString& text, long tag);
  void removeAllCells();
  /// Enables or disables the first cell with the tag; nothing when none has it. A
  /// disabled cell says why (which state enables it) in its tooltip and its description.
  void setCellWithTag(long tag, bool enabled, const QString& why = QString());
  const std::vector<std::unique_ptr<ODHeaderButtonCell>>& cells() const { return cells_; }
  const std::vector<double>& cachedCellsWidth() const { return widths_; }

  long selectedTag() const { return selectedTag_; }
  /// What a click on the cell does: selects it and sends the action (an enabled cell only).
  void performClickOnCell(int index);
  void setSelectedTag(long tag);
  void setAction(Action action) { action_ = std::move(action); }
  QObject* target() const { return target_; }
  void setTarget(QObject* target) { target_ = target; }
  QFont font() const { return font_; }
  void setFont(const QFont& font);

  /// The tallest cell's height plus 4.
  double fittingHeight() const { return fittingHeight_ + 4; }
  void recalculateCellsWidth();
  bool acceptsFirstMouse() const { return true; }

 protected:
  /// A new cell of the matrix's cell class; subclasses make their own.
  virtual std::unique_ptr<ODHeaderButtonCell> headerItemCellClass(const QString& text) const;

  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::vector<std::unique_ptr<ODHeaderButtonCell>> cells_;
  std::vector<double> widths_;
  double fittingHeight_ = 0;
  long selectedTag_ = 0;
  Action action_;
  QPointer<QObject> target_;
  QFont font_;
  int trackedCell_ = -1;
};

/// Puts the matrices' cells on the accessibility bus as page tabs (once per process).
void installHeaderMatrixAccessibility();

}  // namespace od
