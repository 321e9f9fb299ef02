// The cell that draws one row of the browser's list: the thumbnail at the row's left,
// then the title, the rating stars and up to seventeen lines of file, EXIF, IPTC and GPS
// information in columns across the rest of the row. The columns depend only on the
// row's size, the fonts and the show flags: the view balances them whenever its width
// changes and draws every row with them. The layout is ODListCellGeometry's.
#pragma once

#include "Browser/Views/ODBrowserCell.h"
#include "Browser/Views/ODListCellGeometry.h"

#include <string>
#include <vector>

namespace od {

class ODListCell : public ODBrowserCell {
 public:
  /// Every show flag on (the tags stay off until the view turns them on).
  ODListCell();

  /// The names of the line methods, in their fixed order.
  static const std::vector<std::string>& selectors();
  /// The information columns, each a list of line names; empty before balancing.
  std::vector<std::vector<std::string>> columns() const;
  std::size_t columnCount() const { return columns_.size(); }
  /// Spreads the lines over the columns that fit a row of that frame.
  void balanceLinesInFrame(const QRectF& frame);

  // ---- Texts and heights ----------------------------------------------------------------
  /// While the row's name is edited its title is a single space (the editor covers it).
  void setTitleHidden(bool hidden) { titleHidden_ = hidden; }
  QString attributedTitle() const;
  QSizeF titleSize() const;
  /// Appends line `line` (0 to 16) to the text: the substitute when one is given,
  /// else a line break and the line's text when its value is there; nothing while the
  /// line's flag is off.
  void addLine(int line, QString& text, const QString& substitute) const;
  /// The column's shown lines, without the leading line break; empty when none.
  QString attributedInfoForColumn(std::size_t column) const;
  QSizeF infoSizeForColumn(std::size_t column) const;
  /// The height the column's lines take, counting every line whose flag is on whether
  /// or not its value is there, so a column keeps its height from row to row.
  double infoHeightForColumn(std::size_t column) const;
  double infoHeightForLines(const std::vector<int>& lines) const;
  /// The first column's height; 0 without columns.
  double infoHeight() const { return infoHeightForColumn(0); }
  QSizeF cellSizeForImageSize(QSizeF image);

  // ---- Geometry -------------------------------------------------------------------------
  QRectF backgroundRectForBounds(const QRectF& frame) const { return ODListCellGeometry::backgroundRect(frame); }
  QRectF imageRectForBounds(const QRectF& frame) const { return ODListCellGeometry::imageRect(frame); }
  /// The browser image placed in the image rectangle as the base cell places it.
  QRectF fittedImageRectForBounds(const QRectF& frame) const;
  QRectF fittedImageRectForPixels(const QRectF& frame, QSizeF pixels) const override;
  QRectF fittedImageRectFromRect(const QRectF& rect) const;
  QRectF titleRectForBounds(const QRectF& frame);
  QRectF starsRectForBounds(const QRectF& frame);
  QRectF infoRectForBounds(const QRectF& frame, std::size_t column);
  /// The lines of the information as the row shows them in that frame, column after
  /// column, each as drawn (a line too long for its place ends in an ellipsis).
  QString shownInfoText(const QRectF& frame);
  ODBrowserCellPart hitTestAtPoint(QPointF p, const QRectF& frame) override;

  // ---- Drawing --------------------------------------------------------------------------
  QColor inactiveSelectionColor() const;
  void setInactiveSelectionColor(const QColor& c) { inactiveSelectionColor_ = c; }
  void drawWithFrame(QPainter& p, const QRectF& frame) override;
  void drawBackgroundInRect(QPainter& p, const QRectF& rect) override;
  void drawTitleInRect(QPainter& p, const QRectF& title, const QRectF& frame) override;
  void drawInfoInRect(QPainter& p, const QRectF& rect, std::size_t column);

 private:
  bool lineShown(int line) const;
  void drawInfoText(QPainter& p, const QRectF& rect, const QString& text);
  QStringList fittedInfoLines(const QRectF& rect, const QString& text) const;
  /// Each column's text and its place under the stars.
  std::vector<std::pair<QString, QRectF>> infoColumns(const QRectF& frame, const QRectF& stars) const;

  ODListCellGeometry::ListColumns columns_;
  std::optional<QColor> inactiveSelectionColor_;
  bool titleHidden_ = false;
};

}  // namespace od
