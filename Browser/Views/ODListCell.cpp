/*
 * Lays out, hit tests and paints a browser cell made of a picture, a title, rating stars and
 * columns of info lines. An info line is a number from 0 to 16; balanceLinesInFrame deals the
 * numbers out to columns_, and the info texts, sizes and rectangles are read from there, so it has
 * to run before info can appear. addLine turns a number into text, either the item's own or a
 * placeholder for measuring. Placement is a chain: the title's rectangle places the stars, and the
 * stars place the columns. Drawing, hit testing and shownInfoText call refreshInfo before they use
 * any of this.
 */
#include "Browser/Views/ODListCell.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainterPath>
#include <QPalette>

#include <algorithm>
#include <cmath>

#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Browser/FileSystemModel/FileOperationTexts.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "Extensions/GraphicsCore/ODColorExtensions.h"

namespace od {
namespace L = ODListCellGeometry;

namespace {

// Line numbers run from 0 to 16. The names in selectors(), the switches in lineShown and the cases
// in addLine all go by the same numbers, so a new line has to be added to all of them.
constexpr int kListLineCount = 17;

// Rows repeat their texts from paint to paint: they are measured, shortened and laid
// out once.
using ODBrowserCellText::drawLine;
using ODBrowserCellText::drawLines;
using ODBrowserCellText::fitted;
QSizeF listTextSize(const QString& s, const QFont& font) { return ODBrowserCellText::measure(s, font); }

QString listLabel(const char* english) { return QString::fromStdString(localized(english)); }

QString listFormat(const char* english, const QString& value) {
  return QString::fromStdString(localizedFormat(english, {value.toStdString()}));
}

// The medium date and the short time, whatever the browser's date format.
QString listDate(const std::optional<double>& date) {
  return date ? browserCellDateText(*date, -1) : QString();
}

}  // namespace

// These switches decide through lineShown which info lines take up room, so changing one calls for
// balancing the columns again.
ODListCell::ODListCell() {
  setShowRating(true);
  setShowFileSize(true);
  setShowForkSize(true);
  setShowFilesCount(true);
  setShowCreationDate(true);
  setShowShortExifInfo(true);
  setShowModificationDate(true);
  setShowPixelSize(true);
  setShowResolution(true);
}

// The position in this list is the line number: columns() indexes it with the numbers stored in
// columns_, so reordering the names would mislabel the lines.
const std::vector<std::string>& ODListCell::selectors() {
  static const std::vector<std::string> names = {
      "addCreationDateToString:substituteString:",     "addModificationDateToString:substituteString:",
      "addFileSizeOrFilesCountToString:substituteString:", "addForkSizeToString:substituteString:",
      "addExifCreationDateToString:substituteString:", "addDimensionsToString:substituteString:",
      "addShortExifInfoToString:substituteString:",    "addExifMakerToString:substituteString:",
      "addExifModelToString:substituteString:",        "addExifSoftwareToString:substituteString:",
      "addIPTCCaptionToString:substituteString:",      "addIPTCTitleToString:substituteString:",
      "addIPTCKeywordsToString:substituteString:",     "addIPTCCountryToString:substituteString:",
      "addIPTCCityToString:substituteString:",         "addGPSLatitudeToString:substituteString:",
      "addGPSLongitudeToString:substituteString:"};
  return names;
}

std::vector<std::vector<std::string>> ODListCell::columns() const {
  std::vector<std::vector<std::string>> out;
  for (const auto& column : columns_) {
    auto& names = out.emplace_back();
    for (int line : column) names.push_back(selectors()[std::size_t(line)]);
  }
  return out;
}

// The callback measures trial columns with placeholder rows, so the split follows the switches and
// the font, not which metadata the item happens to have. Items with sparse metadata therefore keep
// the same columns as full ones.
void ODListCell::balanceLinesInFrame(const QRectF& frame) {
  columns_.clear();
  columns_ = L::balanceLines(frame, kListLineCount, titleHeight(), starsHeight(),
                             [this](const std::vector<int>& lines) { return infoHeightForLines(lines); });
}

// ---- Lines --------------------------------------------------------------------------------------

bool ODListCell::lineShown(int line) const {
  switch (line) {
    case 0:
      return showCreationDate();
    case 1:
      return showModificationDate();
    case 2:
      return showFileSize() || showFilesCount();
    case 3:
      return showForkSize();
    default:
      return line > 3 && line < kListLineCount && showShortExifInfo();
  }
}

// Works in two modes. A non-empty substitute is appended as it is for a line that is switched on,
// before the item is looked at, so measuring needs no preview. With an empty substitute the item's
// text is appended after a line break, and a line without a value adds nothing, so no blank row
// appears.
void ODListCell::addLine(int line, QString& text, const QString& substitute) const {
  if (!lineShown(line)) return;
  if (!substitute.isEmpty()) {
    text += substitute;
    return;
  }
  const auto& preview = previewImage();
  if (!preview) return;
  // The labelled metadata lines: "label: value".
  static const struct {
    const char* label;
    const char* key;
  } labelled[] = {{"Maker", kODPreviewImagePropertyExifMakerKey},
                  {"Model", kODPreviewImagePropertyExifModelKey},
                  {"Software", kODPreviewImagePropertyExifSoftwareKey},
                  {"Caption", kODPreviewImagePropertyIPTCCaptionKey},
                  {"Title", kODPreviewImagePropertyIPTCTitleKey},
                  {"Keywords", kODPreviewImagePropertyIPTCKeywordsKey},
                  {"Country", kODPreviewImagePropertyIPTCCountryKey},
                  {"City", kODPreviewImagePropertyIPTCCityKey}};
  QString shown;
  switch (line) {
    case 0:
      if (const QString d = listDate(preview->fileCreationDate()); !d.isEmpty()) shown = listFormat("Date Created: %@", d);
      break;
    case 1:
      if (const QString d = listDate(preview->fileModificationDate()); !d.isEmpty())
        shown = listFormat("Date Modified: %@", d);
      break;
    case 2: {
      // The size wins when it is switched on and known. Otherwise the count takes the row if its
      // switch is on, so an item with an empty size text can still show its number of files.
      const QString size = QString::fromStdString(preview->fileSize());
      if (showFileSize() && !size.isEmpty())
        shown = listFormat("File Size: %@", size);
      else if (showFilesCount())
        shown = QString::fromStdString(preview->filesCountText());
      break;
    }
    case 3:
      if (const QString fork = QString::fromStdString(preview->forkSize()); !fork.isEmpty())
        shown = listFormat("Resource Size: %@", fork);
      break;
    case 4:
      if (const QString d = infoText(kODPreviewImagePropertyExifCreationDateKey); !d.isEmpty())
        shown = listFormat("Date Captured: %@", d);
      break;
    case 5: {
      const QString dims = infoText(kODPreviewImagePropertyExifDimensionsKey);
      const QString res = infoText(kODPreviewImagePropertyExifResolutionKey);
      // Both values are joined as "dimensions @ resolution"; if one is missing the other stands
      // alone without the sign, and if both are missing the line stays empty.
      shown = !dims.isEmpty() && !res.isEmpty() ? dims + " @ " + res : dims.isEmpty() ? res : dims;
      break;
    }
    case 6:
      shown = infoText(kODPreviewImagePropertyExifShortKey);
      break;
    case 15:
      shown = infoText(kODPreviewImagePropertyExifGPSLatitudeValueKey);
      break;
    case 16:
      shown = infoText(kODPreviewImagePropertyExifGPSLongitudeValueKey);
      break;
    default:
      if (line >= 7 && line <= 14) {
        const auto& l = labelled[line - 7];
        if (const QString value = infoText(l.key); !value.isEmpty()) shown = listLabel(l.label) + ": " + value;
      }
      break;
  }
  if (!shown.isEmpty()) text += '\n' + shown;
}

QString ODListCell::attributedInfoForColumn(std::size_t column) const {
  if (column >= columns_.size()) return {};
  QString text;
  // The empty substitute asks addLine for the real texts. Each of them brings its own leading line
  // break, so only the first one has to be removed afterwards, whichever line turns out to be the
  // first with a value.
  for (int line : columns_[column]) addLine(line, text, QString());
  if (text.startsWith('\n')) text.remove(0, 1);
  return text;
}

QSizeF ODListCell::infoSizeForColumn(std::size_t column) const {
  return listTextSize(attributedInfoForColumn(column), infoFont());
}

// Measures the room a column reserves, not the text it shows. Three lines that are switched on
// become "W\nW\nW" and give three rows even if the item has a value for just one; lines switched
// off add nothing, and a column without any shown line is 0 high.
double ODListCell::infoHeightForLines(const std::vector<int>& lines) const {
  QString text;
  for (int line : lines) addLine(line, text, QStringLiteral("\nW"));
  if (text.startsWith('\n')) text.remove(0, 1);
  return text.isEmpty() ? 0 : std::ceil(listTextSize(text, infoFont()).height());
}

double ODListCell::infoHeightForColumn(std::size_t column) const {
  return column < columns_.size() ? infoHeightForLines(columns_[column]) : 0;
}

QString ODListCell::attributedTitle() const {
  // A space instead of an empty string keeps drawTitleInRect from returning early, so the label
  // colour is still painted while the title is hidden.
  if (titleHidden_) return QStringLiteral(" ");
  return ODBrowserCell::attributedTitle();
}

QSizeF ODListCell::titleSize() const { return listTextSize(attributedTitle(), titleFont()); }

QSizeF ODListCell::cellSizeForImageSize(QSizeF image) {
  return L::cellSizeForImageSize(image, titleHeight(), infoHeight(), starsHeight());
}

// ---- Geometry -----------------------------------------------------------------------------------

QRectF ODListCell::fittedImageRectForBounds(const QRectF& frame) const {
  return fittedImageRectForPixels(frame, browserImagePixels());
}

QRectF ODListCell::fittedImageRectForPixels(const QRectF& frame, QSizeF pixels) const {
  return ODBrowserCellGeometry::fittedImageRectInImageRect(
      imageRectForBounds(frame), pixels, ODUserDefaults::boolForKey("ODBrowserThumbnailScaleUpSmallPreviews", true));
}

QRectF ODListCell::fittedImageRectFromRect(const QRectF& rect) const {
  // Without a loaded image this stays a default QSizeF, which is invalid (-1 by -1) rather than
  // zero, and goes to the geometry in that form.
  QSizeF px;
  if (previewImage())
    if (CGImageRef image = previewImage()->image())
      px = QSizeF(double(CGImageGetWidth(image)), double(CGImageGetHeight(image)));
  return L::fittedImageRectFromRect(rect, px);
}

QRectF ODListCell::titleRectForBounds(const QRectF& frame) {
  return L::titleRect(frame, titleSize(), infoHeight(), starsHeight());
}

// An item without a preview counts as rated 0. The result also anchors the info columns, so
// callers pass it on to infoColumns.
QRectF ODListCell::starsRectForBounds(const QRectF& frame) {
  return L::starsRect(frame, titleRectForBounds(frame), previewImage() ? previewImage()->rating() : 0, starsHeight());
}

// Widths come from the real texts and heights from the placeholder rows. All widths are gathered
// first because columnLefts places the columns together. Columns with empty text stay in the
// result, so an index here is still the column number that infoRectForBounds looks up.
std::vector<std::pair<QString, QRectF>> ODListCell::infoColumns(const QRectF& frame, const QRectF& stars) const {
  std::vector<QString> texts;
  std::vector<double> widths;
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    texts.push_back(attributedInfoForColumn(c));
    widths.push_back(listTextSize(texts.back(), infoFont()).width());
  }
  const std::vector<double> lefts = L::columnLefts(stars, widths);
  std::vector<std::pair<QString, QRectF>> out;
  for (std::size_t c = 0; c < texts.size(); ++c)
    out.emplace_back(texts[c], L::infoRect(frame, stars, lefts[c], QSizeF(widths[c], infoHeightForColumn(c))));
  return out;
}

QRectF ODListCell::infoRectForBounds(const QRectF& frame, std::size_t column) {
  const auto placed = infoColumns(frame, starsRectForBounds(frame));
  return column < placed.size() ? placed[column].second : QRectF();
}

// Answers the info rows as they are painted, already shortened to their column's width, one column
// after the other. It skips the same empty rectangles and texts that drawInfoText skips.
QString ODListCell::shownInfoText(const QRectF& frame) {
  refreshInfo();
  QStringList shown;
  for (const auto& [text, rect] : infoColumns(frame, starsRectForBounds(frame)))
    if (!rect.isEmpty() && !text.isEmpty()) shown << fittedInfoLines(rect, text);
  return shown.join('\n');
}

// The picture is tested before the title and the info, and inside it the indicators before the
// picture itself, as they lie on top of it. Among the indicators the first match wins in the order
// gps, rotation, iptc, flash. The stars have no part of their own here.
ODBrowserCellPart ODListCell::hitTestAtPoint(QPointF p, const QRectF& frame) {
  namespace G = ODBrowserCellGeometry;
  refreshInfo();
  const QRectF fitted = fittedImageRectForBounds(frame);
  if (G::pointInRect(p, fitted)) {
    // Every indicator the item has, whatever the indicator switch and mask say.
    const std::int64_t mask = showIndicatorsMask();
    setShowIndicatorsMask(kODIndicatorAll);
    ODBrowserCellIndicators shown = indicatorFlags();
    // The mask was widened just for the indicatorFlags call. Putting it back here, ahead of the
    // returns below, leaves the cell's own setting unchanged by a hit test.
    setShowIndicatorsMask(mask);
    const ODBrowserCellIndicatorSizes sizes = indicatorSizes();
    QRectF pointsRect;
    if (shown.any()) G::fitIndicators(fitted, sizes, shown, pointsRect);
    const ODBrowserCellIndicatorRects r = G::indicatorRects(fitted, sizes, shown, pointsRect);
    if (shown.gps && G::pointInRect(p, r.gps)) return ODBrowserCellPart::gps;
    if (shown.rotation && G::pointInRect(p, r.rotation)) return ODBrowserCellPart::rotation;
    if (shown.iptc && G::pointInRect(p, r.iptc)) return ODBrowserCellPart::iptc;
    if (shown.flash && G::pointInRect(p, r.flash)) return ODBrowserCellPart::flash;
    return ODBrowserCellPart::image;
  }
  if (G::pointInRect(p, titleRectForBounds(frame))) return ODBrowserCellPart::title;
  for (std::size_t c = 0; c < columns_.size(); ++c)
    if (G::pointInRect(p, infoRectForBounds(frame, c))) return ODBrowserCellPart::info;
  return ODBrowserCellPart::none;
}

// ---- Drawing ------------------------------------------------------------------------------------

QColor ODListCell::inactiveSelectionColor() const {
  return inactiveSelectionColor_ ? *inactiveSelectionColor_ : toQColor(*iconInactiveSelectionColor());
}

// The order of the calls is the stacking order: the background goes first, and the indicators and
// the movie duration come after the picture because they are painted into the same rectangle and
// would be covered by it.
void ODListCell::drawWithFrame(QPainter& p, const QRectF& frame) {
  refreshInfo();
  const QRectF background = backgroundRectForBounds(frame);
  const QRectF fitted = fittedImageRectForBounds(frame);
  drawBackgroundInRect(p, background);
  drawImageInRect(p, fitted);
  drawAliasMarkInRect(p, ODBrowserCellGeometry::aliasMarkRect(background));
  const QRectF title = titleRectForBounds(frame);
  drawTitleInRect(p, title, frame);
  const QRectF stars = starsRectForBounds(frame);
  drawStarsInRect(p, stars);
  // Each column's text is made once for its place and its drawing.
  for (const auto& [text, rect] : infoColumns(frame, stars)) drawInfoText(p, rect, text);
  // The indicator row whatever the indicator switch says.
  drawIndicatorsInRect(p, fitted);
  drawMovieDurationInRect(p, fitted);
}

void ODListCell::drawBackgroundInRect(QPainter& p, const QRectF& rect) {
  if (!selected()) return;
  // The inset leaves room for the outline. A 2 wide pen reaches 1 beyond r, so at the top and
  // bottom it ends exactly on the edge of rect.
  const QRectF r = rect.adjusted(2, 1, -2, -1);
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  // The selection colour changes its role with the focus: it fills the shape while the view is
  // key, and is reduced to a thin outline around the inactive colour otherwise.
  if (controlViewIsKey()) {
    p.setBrush(selectionColor());
    p.setPen(QPen(QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight), 2));
  } else {
    p.setBrush(inactiveSelectionColor());
    p.setPen(QPen(selectionColor(), 1));
  }
  p.drawRoundedRect(r, 4, 4);
  p.restore();
}

void ODListCell::drawTitleInRect(QPainter& p, const QRectF& t, const QRectF&) {
  const QString title = attributedTitle();
  if (title.isEmpty()) return;
  const std::int64_t label = previewImage() ? previewImage()->fileLabelColor() : 0;
  // Label colours run from 1 to 7; 0 or anything else paints no gradient. It reaches 4 beyond the
  // title on both sides and has to come before the text, which would otherwise be hidden under it.
  if (label >= 1 && label <= 7) drawGradientInRect(p, t.adjusted(-4, 0, 4, 0), 8, label);
  const QFont font = titleFont();
  p.save();
  p.setPen(notSelectedTitleColor());
  drawLine(p, t.topLeft(), fitted(title, font, t.width()), font);
  p.restore();
}

void ODListCell::drawInfoInRect(QPainter& p, const QRectF& r, std::size_t column) {
  // Checking the rectangle first saves building the column's text, though drawInfoText would
  // refuse an empty one as well.
  if (!r.isEmpty()) drawInfoText(p, r, attributedInfoForColumn(column));
}

QStringList ODListCell::fittedInfoLines(const QRectF& r, const QString& text) const {
  const QFont font = infoFont();
  QStringList lines;
  // Rows are shortened one by one, so a long value loses its own end and leaves the number of rows
  // unchanged.
  for (const QString& line : text.split('\n')) lines << fitted(line, font, r.width(), Qt::ElideRight);
  return lines;
}

void ODListCell::drawInfoText(QPainter& p, const QRectF& r, const QString& text) {
  if (r.isEmpty() || text.isEmpty()) return;
  const QFont font = infoFont();
  const QStringList lines = fittedInfoLines(r, text);
  const double height = listTextSize(lines.join('\n'), font).height();
  p.save();
  p.setPen(infoColor());
  // The rectangle is as high as the reserved rows, so a column with fewer real rows is centred in
  // it: 32 of text in a height of 48 starts 8 below the top.
  drawLines(p, {r.x(), r.y() + (r.height() - height) / 2}, lines, font);
  p.restore();
}

}  // namespace od
