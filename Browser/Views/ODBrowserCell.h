// The cell that draws one browser item into a rectangle of a browser view and answers
// which part of that rectangle a point hits. One cell draws every item of a view: the
// host loads an item's preview and state into it, asks it to draw in the item's frame
// and clears its painter-side state afterwards. The layout is ODBrowserCellGeometry's;
// this class measures the texts, reads the preferences and paints with QPainter.
//
// ODIconCell adds the icon grid's selection background and label-coloured titles;
// ODDragIconCell draws the picture that follows the pointer in a drag, at half opacity
// with a count badge.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "Browser/Views/ODBrowserCellGeometry.h"
#include "Browser/Wrappers/ODPreviewImage.h"

namespace od {

/// What the host view offers the cell for tooltips over its indicator icons.
class ODBrowserCellToolTipHost {
 public:
  virtual ~ODBrowserCellToolTipHost() = default;
  virtual void removeToolTipsForItemWithIndex(std::uint64_t itemIndex) = 0;
  virtual void updateToolTipForRect(const QRectF& rect, ODBrowserCellPart part, std::uint64_t itemIndex) = 0;
  /// A tooltip whose text is the item's own (the verifier's finding), not the part's.
  virtual void updateToolTipForRect(const QRectF& rect, ODBrowserCellPart part, std::uint64_t itemIndex,
                                    const std::string& text) {
    (void)text;
    updateToolTipForRect(rect, part, itemIndex);
  }
};

/// A record's browser image as a QImage: the image's own pixels when their layout is one
/// Qt draws (no copy), else converted once; plus one scaled copy per fitted size. Kept
/// with the record, so it goes when the record goes. Main thread only.
class ODBrowserCellImageCache {
 public:
  /// The record's picture at its own size; null for none.
  static QImage imageFor(ODPreviewImage& record);
  /// The picture scaled smoothly to the pixel size, made once per size.
  static QImage scaledImageFor(ODPreviewImage& record, QSize size);
  /// Makes the copies scaledImageFor will be asked for, several at a time on the
  /// process's pool: a repaint that meets many new items scales them together.
  static void prepareScaledImages(const std::vector<std::pair<std::shared_ptr<ODPreviewImage>, QSize>>& wanted);
  /// The picture at a size no larger on either side: each pixel the mean of the source
  /// area it covers, in the painter's format (RGB32 when opaque, else premultiplied
  /// ARGB32). Larger sizes, shrinks by more than eight times and other pixel formats
  /// are scaled smoothly by Qt.
  static QImage shrunk(const QImage& source, QSize size);
  /// The pixels of the picture as Qt reads them, without a copy when the layout allows.
  static QImage wrap(CGImageRef image);
  /// Drops the drawn copies (the wrapped and scaled pictures) of the records drawn
  /// longest ago beyond 64 MiB of copies; their pictures stay with the records.
  static void trimDrawnCopies();
};

/// The label gradients' two colours (label 1 to 7), red, green and blue at 0 and at 0.5.
struct ODLabelGradientColors {
  QColor top, middle;
};
std::optional<ODLabelGradientColors> labelGradientColors(std::int64_t label);

/// A stored date (seconds since 2001) in the browser's date format 0 to 3; any other
/// format gives the medium date and the short time.
QString browserCellDateText(double secondsSinceReference, std::int64_t format);

/// The cells' text, measured and laid out once per text and font and kept (a view draws
/// the same titles and info lines at every repaint). Main thread only.
namespace ODBrowserCellText {
/// The size of the text's lines as Qt lays them out; empty for no text.
QSizeF measure(const QString& text, const QFont& font);
/// One line drawn from its kept layout with its top-left corner at the point.
void drawLine(QPainter& p, QPointF topLeft, const QString& line, const QFont& font);
/// Lines under each other as QPainter::drawText sets lines that fit their rectangle
/// (each line's top on the whole pixel at or below the previous line's bottom).
void drawLines(QPainter& p, QPointF topLeft, const QStringList& lines, const QFont& font);
/// The line as it fits the width: itself when it does, else shortened there.
QString fitted(const QString& line, const QFont& font, double width, Qt::TextElideMode mode = Qt::ElideMiddle);
/// The text broken into at most that many lines of the width: at word boundaries where
/// it can, anywhere inside a word too long for a line, the last line cut at its end.
QStringList wrapped(const QString& text, const QFont& font, double width, int maxLines);
}  // namespace ODBrowserCellText

class ODBrowserCell {
 public:
  ODBrowserCell();
  explicit ODBrowserCell(std::shared_ptr<ODPreviewImage> preview);
  virtual ~ODBrowserCell();
  ODBrowserCell(const ODBrowserCell&) = delete;
  ODBrowserCell& operator=(const ODBrowserCell&) = delete;

  // ---- State ------------------------------------------------------------------------------
  const std::shared_ptr<ODPreviewImage>& previewImage() const { return preview_; }
  /// Loads the item; its information is read again at each drawing and hit test.
  void setPreviewImage(std::shared_ptr<ODPreviewImage> preview);
  /// Reads the item's information again (after it changed outside a drawing).
  void refreshInfo();
  bool selected() const { return selected_; }
  void setSelected(bool v) { selected_ = v; }
  /// Whether the host view is the first responder of the key window (the selected
  /// title's colour and the selection fill follow it).
  void setControlViewIsKey(bool v) { controlViewIsKey_ = v; }
  bool controlViewIsKey() const { return controlViewIsKey_; }
  void setToolTipHost(ODBrowserCellToolTipHost* host) { toolTipHost_ = host; }
  std::uint64_t itemIndex() const { return itemIndex_; }
  void setItemIndex(std::uint64_t v) { itemIndex_ = v; }
  void setIndex(std::uint64_t v) { index_ = v; }
  /// The drop-area badge number; 0 and NSNotFound show none.
  virtual std::uint64_t index() const { return index_; }
  virtual QPointF shadowSize() const { return {0, -4}; }

  bool showTitle() const { return showTitle_; }
  void setShowTitle(bool v);
  bool showRating() const { return showRating_; }
  void setShowRating(bool v) { showRating_ = v; }
  bool showFileSize() const { return showFileSize_; }
  bool showForkSize() const { return showForkSize_; }
  bool showFilesCount() const { return showFilesCount_; }
  bool showCreationDate() const { return showCreationDate_; }
  bool showModificationDate() const { return showModificationDate_; }
  bool showShortExifInfo() const { return showShortExifInfo_; }
  void setShowPixelSize(bool v) { showPixelSize_ = v, infoHeight_ = -1; }
  void setShowResolution(bool v) { showResolution_ = v; }
  void setShowFileSize(bool v) { showFileSize_ = v, infoHeight_ = -1; }
  void setShowForkSize(bool v) { showForkSize_ = v, infoHeight_ = -1; }
  void setShowFilesCount(bool v) { showFilesCount_ = v, infoHeight_ = -1; }
  void setShowCreationDate(bool v) { showCreationDate_ = v, infoHeight_ = -1; }
  void setShowModificationDate(bool v) { showModificationDate_ = v, infoHeight_ = -1; }
  void setShowShortExifInfo(bool v) { showShortExifInfo_ = v, infoHeight_ = -1; }
  void setShowTags(bool v) { showTags_ = v, infoHeight_ = -1; }
  bool showIndicators() const { return showIndicators_; }
  void setShowIndicators(bool v) { showIndicators_ = v; }
  std::int64_t showIndicatorsMask() const { return showIndicatorsMask_; }
  void setShowIndicatorsMask(std::int64_t v) { showIndicatorsMask_ = v; }

  std::uint64_t titleFontSize() const { return titleFontSize_; }
  void setTitleFontSize(double size);
  std::uint64_t infoFontSize() const { return infoFontSize_; }
  void setInfoFontSize(double size);
  /// The browser text-size index 0 to 4; other values change nothing.
  void setTextSize(std::int64_t index);

  QColor notSelectedTitleColor() const;
  void setNotSelectedTitleColor(const QColor& c) { notSelectedTitleColor_ = c; }
  QColor infoColor() const;
  void setInfoColor(const QColor& c) { infoColor_ = c; }
  QColor selectionColor() const;
  void setSelectionColor(const QColor& c) { selectionColor_ = c; }
  QColor selectionFrameColor() const;
  void setSelectionFrameColor(const QColor& c) { selectionFrameColor_ = c; }
  void setRatingStarImage(const QImage& image);
  QColor titleColor() const;

  // ---- Texts and heights ----------------------------------------------------------------------
  QFont titleFont() const;
  QFont infoFont() const;
  /// Empty when the title is not shown or the item has no name.
  QString attributedTitle() const;
  /// The info lines joined by line breaks; empty when there are none.
  QString attributedInfo() const;
  QSizeF titleSize() const;
  /// The title's lines as the cell's frame of that width shows them (at most
  /// titleLineLimit lines), and their size.
  QStringList titleLines(double frameWidth) const;
  QSizeF titleSizeForFrameWidth(double frameWidth) const;
  /// How many lines a title may take: one in list rows, two under a thumbnail.
  int titleLineLimit() const { return titleLineLimit_; }
  void setTitleLineLimit(int lines) { titleLineLimit_ = std::max(1, lines), titleHeight_ = -1; }
  QSizeF infoSize() const;
  double titleHeight();
  double infoHeight();
  double starsHeight() const;
  QSizeF cellSizeForImageSize(QSizeF image);
  QSizeF imageSizeForCellSize(QSizeF cell);

  // ---- Geometry -------------------------------------------------------------------------------
  /// The layout's measures for a cell of that frame (the title wraps to its width).
  ODBrowserCellLayoutInput layoutInput(const QRectF& frame) const;
  /// The browser image's size; empty without one.
  QSizeF browserImagePixels() const;
  /// The indicator flags the item's information and the preferences allow.
  ODBrowserCellIndicators indicatorFlags() const;
  ODBrowserCellIndicatorSizes indicatorSizes() const;
  virtual ODBrowserCellPart hitTestAtPoint(QPointF p, const QRectF& frame);
  /// Where a preview of that pixel size is drawn in the frame.
  virtual QRectF fittedImageRectForPixels(const QRectF& frame, QSizeF pixels) const;
  /// The device pixels a picture drawn into that rectangle covers.
  static QSize drawnPixelSize(const QRectF& fitted, double devicePixelRatio);

  // ---- Drawing --------------------------------------------------------------------------------
  virtual void drawWithFrame(QPainter& p, const QRectF& frame);
  virtual void drawBackgroundInRect(QPainter& p, const QRectF& rect);
  virtual void drawTitleInRect(QPainter& p, const QRectF& title, const QRectF& frame);
  virtual void drawIndicatorsInRect(QPainter& p, const QRectF& fitted);
  virtual void drawIndexInRect(QPainter& p, const QRectF& badge);
  /// The badge picture of slot 1 to 5.
  virtual QImage indexBadge(int slot) const;
  QImage indexBadgeForIndex(std::uint64_t n) const { return indexBadge(ODBrowserCellGeometry::indexBadgeSlot(n)); }
  void drawImageInRect(QPainter& p, const QRectF& fitted);
  void drawStarsInRect(QPainter& p, const QRectF& stars);
  void drawInfoInRect(QPainter& p, const QRectF& info);
  void drawMovieDurationInRect(QPainter& p, const QRectF& fitted);
  void drawVerifierMarkInRect(QPainter& p, const QRectF& image);
  /// Label 1 to 7: the label's gradient clipped to the rounded rectangle; label 0: the
  /// selection fill.
  void drawGradientInRect(QPainter& p, const QRectF& rect, double radius, std::int64_t label);

 protected:
  /// The text drawn centred in the rectangle with the font and colour, moved up by lift.
  void drawCentredText(QPainter& p, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
                       double lift) const;
  const PropertyValue* info(const char* key) const;
  /// An entry that is no file of data: its kind under its icon, and a tooltip that says so.
  void drawEntryKindInRect(QPainter& p, const QRectF& r);
  /// The information value as text; empty when it is missing.
  QString infoText(const char* key) const;
  void drawAliasMarkInRect(QPainter& p, const QRectF& alias);

 private:
  void drawSpecialText(QPainter& p, const QString& text, const QRectF& fitted, double factor, bool left);

  // The application's font at a size, made again only when either changes.
  struct SizedFont {
    QFont base, font;
    std::uint64_t builtSize = 0;
    bool built = false;
    const QFont& at(std::uint64_t size);
  };

  std::shared_ptr<ODPreviewImage> preview_;
  // The verifier's mark: the file's path with its links resolved, found once per path.
  std::string verifierPathOf_, verifierResolvedPath_;
  ODPreviewInformation infoCache_;
  mutable SizedFont titleFont_, infoFont_;
  double infoHeight_ = -1, titleHeight_ = -1;
  std::uint64_t titleFontSize_ = 13, infoFontSize_ = 11, index_ = 0, itemIndex_ = 0;
  std::optional<QColor> notSelectedTitleColor_, infoColor_, selectionColor_, selectionFrameColor_;
  QImage ratingStarImage_;
  bool selected_ = false, showTitle_ = true, showRating_ = false, showPixelSize_ = false, showResolution_ = false,
       showFileSize_ = false, showForkSize_ = false, showFilesCount_ = false, showCreationDate_ = false,
       showModificationDate_ = false, showShortExifInfo_ = false, showTags_ = false, showIndicators_ = true,
       controlViewIsKey_ = false;
  std::int64_t showIndicatorsMask_ = kODIndicatorAll;
  int titleLineLimit_ = 1;
  ODBrowserCellToolTipHost* toolTipHost_ = nullptr;
};

class ODIconCell : public ODBrowserCell {
 public:
  ODIconCell() { setTitleLineLimit(2); }
  explicit ODIconCell(std::shared_ptr<ODPreviewImage> preview) : ODBrowserCell(std::move(preview)) {
    setTitleLineLimit(2);
  }
  void drawBackgroundInRect(QPainter& p, const QRectF& rect) override;
  void drawTitleInRect(QPainter& p, const QRectF& title, const QRectF& frame) override;
};

class ODDragIconCell : public ODIconCell {
 public:
  using ODIconCell::ODIconCell;
  std::int64_t numberOfItems() const { return numberOfItems_; }
  void setNumberOfItems(std::int64_t n) { numberOfItems_ = n; }
  /// The count when two or more items are dragged, else no badge.
  std::uint64_t index() const override { return numberOfItems_ >= 2 ? std::uint64_t(numberOfItems_) : 0; }
  QPointF shadowSize() const override { return {0, 0}; }
  void drawWithFrame(QPainter& p, const QRectF& frame) override;
  void drawIndicatorsInRect(QPainter& p, const QRectF& fitted) override;
  void drawIndexInRect(QPainter& p, const QRectF& badge) override;
  QImage indexBadge(int slot) const override;

 private:
  std::int64_t numberOfItems_ = 0;
};

}  // namespace od
