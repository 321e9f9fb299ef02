/*
 * Draws and lays out the small widgets of the metadata pane. Setters store a value and call
 * update(), and paintEvent turns the stored state into pixels, with places worked out by free
 * functions such as metadataColumnFrames and loadErrorLayout. The column container asks its
 * children for their heights at the column's width and sizes itself to them; a child whose text
 * changed calls updateGeometry(), and the LayoutRequest that follows makes the container lay out
 * again. Functions that count y upward get flipped coordinates, and their results are flipped back
 * before painting or moving.
 */
#include "Browser/Metadata/ODMetadataViews.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <cmath>

#include "Extensions/Graphics/ODFontExtensions.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "Extensions/GraphicsCore/ODDrawingPresets.h"

namespace od {

// ---- Rating -----------------------------------------------------------------------------------

ODRatingMatrix::ODRatingMatrix(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ODRatingMatrix"));
  setFixedSize(sizeHint());
  setCursor(Qt::PointingHandCursor);
}

// Clamps to 0 to 5, so 7 becomes 5 and -1 becomes 0. It does not run action, which only a mouse
// release does, so code can set the rating without causing a report back.
void ODRatingMatrix::setRating(long rating) {
  rating = std::clamp<long>(rating, 0, kCells);
  if (rating == rating_) return;
  rating_ = rating;
  update();
}

void ODRatingMatrix::setDotImage(const QImage& dot) {
  dot_ = dot;
  update();
}

void ODRatingMatrix::setStarImage(const QImage& star) {
  star_ = star;
  update();
}

void ODRatingMatrix::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < kCells; ++i) {
    const QRectF cell(i * kCell, 0, kCell, kCell);
    const bool on = i < rating_;
    const QImage& image = on ? star_ : dot_;
    if (!image.isNull()) {
      const QSizeF size = image.deviceIndependentSize().scaled(cell.size(), Qt::KeepAspectRatio);
      p.drawImage(QRectF(cell.center() - QPointF(size.width() / 2, size.height() / 2), size), image);
    } else if (on) {
      // A five-pointed star.
      QPainterPath star;
      // Ten corners, 36 degrees apart, alternate between an outer radius of 0.9 * 8 = 7.2 points
      // and an inner one of 0.38 * 8 = 3.04. The angle starts at -90 degrees, which is straight up
      // because y grows downward here.
      for (int k = 0; k < 10; ++k) {
        const double r = (k % 2 ? 0.38 : 0.9) * kCell / 2, a = -M_PI / 2 + k * M_PI / 5;
        const QPointF pt = cell.center() + QPointF(r * std::cos(a), r * std::sin(a));
        k ? star.lineTo(pt) : star.moveTo(pt);
      }
      star.closeSubpath();
      p.fillPath(star, palette().color(QPalette::WindowText));
    } else {
      p.setBrush(palette().color(QPalette::Mid));
      p.setPen(Qt::NoPen);
      p.drawEllipse(cell.center(), 1.5, 1.5);
    }
  }
}

// For x = 35 the cell is 2 and its edge zone ends at 36, so the answer is 1; for x = 37 it is 2. A
// drag past either end is clamped first: x = 200 gives 4, and x = -10 gives cell 0 and then -1,
// which track() turns into a rating of 0.
int ODRatingMatrix::columnForX(double x) {
  const int column = std::clamp(int(x / kCell), 0, kCells - 1);
  // The first four points of a cell still belong to the one before: a click at the very
  // left of the first star clears the rating.
  return x <= column * kCell + 4 ? column - 1 : column;
}

void ODRatingMatrix::track(double x) { setRating(columnForX(x) + 1); }

void ODRatingMatrix::mousePressEvent(QMouseEvent* event) {
  if (!isEnabled() || event->button() != Qt::LeftButton) return;
  tracking_ = true;
  track(event->position().x());
}

void ODRatingMatrix::mouseMoveEvent(QMouseEvent* event) {
  if (tracking_ && (event->buttons() & Qt::LeftButton)) track(event->position().x());
}

void ODRatingMatrix::mouseReleaseEvent(QMouseEvent* event) {
  // Only a press this matrix took ends in its action (a disabled one took none).
  if (!tracking_ || event->button() != Qt::LeftButton) return;
  // Cleared before action runs, so an action that opens its own event loop finds no drag still
  // going on.
  tracking_ = false;
  track(event->position().x());
  if (action) action(this);
}

// ---- Load error view ----------------------------------------------------------------------------

namespace {

// Resolved on the first call and then kept, so a later change of style has no effect on it. The
// fallback asks the application's style, so a QApplication must exist by then.
const QImage& loadErrorImage() {
  static const QImage image = [] {
    QImage named = imageNamed("Warning");
    if (!named.isNull()) return named;
    return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(64, 64).toImage();
  }();
  return image;
}

// pointSizeF() is -1 for a font sized in pixels; the lower limit of 1 then gives 2 points instead
// of a negative size. A 13-point application font gives 2 * (13 - 2) = 22.
QFont loadErrorFont() {
  QFont font = QApplication::font();
  font.setBold(true);
  // Twice the small system size.
  font.setPointSizeF(2 * std::max(1.0, QApplication::font().pointSizeF() - 2));
  return font;
}

const QString& loadErrorMessage() {
  static const QString text = QObject::tr("Unable to load the image");
  return text;
}

}  // namespace

ODImageLoadErrorView::ODImageLoadErrorView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ODImageLoadErrorView"));
  setFocusPolicy(Qt::StrongFocus);
}

namespace {

// The message in the view's width: wrapped between its words, and in a smaller type when
// a word alone is wider than the view, so that it is never cut. Its font and the size of
// its lines.
std::pair<QFont, QSizeF> fittedLoadErrorMessage(double width) {
  const double room = std::max(1.0, width - 8);
  QFont font = loadErrorFont();
  const QString& message = loadErrorMessage();
  // Each round measures the widest word and shrinks the font by the missing ratio. At 22 points,
  // with a word 120 wide and a room of 92, the next size is 22 * 92 / 120 - 0.5, about 16.4. The
  // extra half point makes sure the size drops, and the floor of 4 points ends the loop even when
  // the word still does not fit.
  for (;;) {
    const QFontMetricsF metrics(font);
    double widestWord = 0;
    for (const QString& word : message.split(' ', Qt::SkipEmptyParts))
      widestWord = std::max(widestWord, metrics.horizontalAdvance(word));
    if (widestWord <= room || font.pointSizeF() <= 4) {
      const QRectF lines = metrics.boundingRect(QRectF(0, 0, room, 1e6), Qt::AlignHCenter | Qt::TextWordWrap, message);
      return {font, QSizeF(std::ceil(lines.width()), std::ceil(lines.height()))};
    }
    font.setPointSizeF(std::max(4.0, font.pointSizeF() * room / widestWord - 0.5));
  }
}

}  // namespace

ODLoadErrorLayout ODImageLoadErrorView::layoutInBounds(double width, double height) const {
  const QImage& image = loadErrorImage();
  const QSizeF imageSize = image.deviceIndependentSize();
  const QSizeF message = fittedLoadErrorMessage(width).second;
  return loadErrorLayout({0, 0, width, height}, imageSize.width(), imageSize.height(), message.width(),
                         message.height());
}

// Paints back to front: gradient, image, then the text twice. The half-transparent grey copy lies
// one point lower and must come first, so that the dark text covers it and only a thin edge shows
// below.
void ODImageLoadErrorView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRectF bounds = rect();
  if (const ODGradientRef gradient = scrollViewGradient(false))
    p.fillRect(bounds, toQLinearGradient(*gradient, bounds, 90));
  const ODLoadErrorLayout l = layoutInBounds(width(), height());
  const QImage& image = loadErrorImage();
  const QSizeF imageSize = image.deviceIndependentSize();
  // The layout's y grows upward; the widget's downward.
  const double h = height();
  p.drawImage(QRectF(l.image.x, h - l.image.y - imageSize.height(), imageSize.width(), imageSize.height()), image);
  const auto [font, size] = fittedLoadErrorMessage(width());
  const QRectF text(l.box.x, h - l.message.y - size.height(), l.box.width, size.height());
  const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
  p.setFont(font);
  p.setPen(QColor(128, 128, 128, 128));
  p.drawText(text.translated(0, 1), flags, loadErrorMessage());
  p.setPen(QColor(37, 37, 37));
  p.drawText(text, flags, loadErrorMessage());
}

void ODImageLoadErrorView::keyPressEvent(QKeyEvent* event) {
  // Counts presses only, auto-repeat included; a release is accepted without counting. Accepting
  // keeps the key from going on to the parent widget.
  ++keysSwallowed_;
  event->accept();
}

void ODImageLoadErrorView::keyReleaseEvent(QKeyEvent* event) { event->accept(); }

// ---- Columns -----------------------------------------------------------------------------------

ODMultiMetadataView::ODMultiMetadataView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ODMultiMetadataView"));
}

void ODMultiMetadataView::setSeparatorColor(const QColor& color) {
  separatorColor_ = color;
  update();
}

void ODMultiMetadataView::setBackgroundColor(const QColor& color) {
  background_ = color;
  update();
}

// Columns that drop out are hidden and left without a parent, so the container no longer deletes
// them. The list holds plain pointers: no entry may be null, and a column must live as long as it
// is in the list.
void ODMultiMetadataView::setColumns(const std::vector<QWidget*>& columns) {
  for (QWidget* old : columns_)
    if (std::find(columns.begin(), columns.end(), old) == columns.end()) {
      old->hide();
      old->setParent(nullptr);
    }
  columns_ = columns;
  for (QWidget* c : columns_) {
    if (c->parentWidget() != this) c->setParent(this);
    c->show();
  }
  updateSubviewsLayout();
  update();
}

double ODMultiMetadataView::subviewWidth() const { return metadataColumnWidth(width(), columns_.size()); }

void ODMultiMetadataView::setVisibleHeight(int height) {
  visibleHeight_ = height;
  updateSubviewsLayout();
}

// The one place that sets the columns' geometry and the container's height. block_ is held
// throughout, because the resize() below calls resizeEvent(), which would otherwise start this
// same layout again from inside.
void ODMultiMetadataView::updateSubviewsLayout() {
  block_.block();
  const std::vector<ODMetadataColumnFrame> frames = metadataColumnFrames(width(), columns_.size());
  int tallest = 0;
  for (std::size_t k = 0; k < columns_.size(); ++k) {
    QWidget* c = columns_[k];
    const int w = frames[k].width;
    // A column that can answer for a width gives its wrapped height; another gives its size hint,
    // which is -1 for a widget without one and is raised to 0 below.
    const int h = c->hasHeightForWidth() ? c->heightForWidth(w) : c->sizeHint().height();
    const QRect frame(frames[k].x, 0, w, std::max(h, 0));
    if (c->geometry() != frame) c->setGeometry(frame);
    tallest = std::max(tallest, frame.height());
  }
  const int height = int(metadataContainerHeight(tallest, visibleHeight_, 0));
  // The minimum goes first: resize() cannot go under it, so a container that has to shrink would
  // keep its old height.
  if (minimumHeight() != height) setMinimumHeight(height);
  if (this->height() != height) resize(width(), height);
  update();
  block_.unblock();
}

void ODMultiMetadataView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!block_.isBlocked()) updateSubviewsLayout();
}

bool ODMultiMetadataView::event(QEvent* event) {
  // No QLayout manages the columns, so the request that a child's updateGeometry() posts is
  // answered here.
  if (event->type() == QEvent::LayoutRequest && !block_.isBlocked()) updateSubviewsLayout();
  return QWidget::event(event);
}

void ODMultiMetadataView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (background_.isValid()) p.fillRect(rect(), background_);
  if (columns_.size() < 2) return;
  p.setRenderHint(QPainter::Antialiasing, false);
  QPen pen(separatorColor_);
  pen.setWidth(1);
  pen.setDashPattern({2, 3});
  pen.setDashOffset(0);
  p.setPen(pen);
  for (const double x : metadataSeparatorPositions(width(), columns_.size()))
    p.drawLine(QPointF(x, 0), QPointF(x, height()));
}

// ---- Caption strip -------------------------------------------------------------------------------

ODMetadataCaptionStrip::ODMetadataCaptionStrip(ODMultiMetadataView* section, QWidget* parent)
    : QWidget(parent), section_(section) {
  setObjectName(QStringLiteral("ODMetadataCaptionStrip"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setFont(browserViewsFont());
}

void ODMetadataCaptionStrip::setNames(const std::vector<QString>& names) {
  if (names == names_) return;
  names_ = names;
  QStringList all(names.begin(), names.end());
  setAccessibleName(tr("Files: %1").arg(all.join(QStringLiteral(", "))));
  update();
}

void ODMetadataCaptionStrip::setColors(const QColor& background, const QColor& text) {
  background_ = background;
  text_ = text;
  update();
}

QSize ODMetadataCaptionStrip::sizeHint() const { return {100, fontMetrics().height() + 4}; }

void ODMetadataCaptionStrip::changeEvent(QEvent* event) {
  // The height hint depends on the font, so a new font has the layout ask for it again.
  if (event->type() == QEvent::FontChange) updateGeometry();
  QWidget::changeEvent(event);
}

void ODMetadataCaptionStrip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (background_.isValid()) p.fillRect(rect(), background_);
  if (names_.empty()) return;
  p.setPen(text_.isValid() ? text_ : palette().color(QPalette::WindowText));
  // Each name stands over its column: the section's columns, where they sit in the strip.
  const double width = section_ && section_->width() > 0 ? section_->width() : this->width();
  // Strip and section can have different parents, so both left edges are taken in window
  // coordinates and subtracted: a section at 30 and a strip at 10 give an offset of 20. mapTo()
  // needs the window to be an ancestor of both.
  const int offset = section_ && section_->isVisible() ? section_->mapTo(window(), QPoint(0, 0)).x() - mapTo(window(), QPoint(0, 0)).x() : 0;
  // The number of names stands in for the number of columns, so the names line up only when there
  // is one for each column.
  const std::vector<ODMetadataColumnFrame> frames = metadataColumnFrames(width, names_.size());
  for (std::size_t k = 0; k < names_.size() && k < frames.size(); ++k) {
    const QRect cell(offset + frames[k].x + 2, 0, std::max(frames[k].width - 4, 0), height());
    p.drawText(cell, Qt::AlignCenter, fontMetrics().elidedText(names_[k], Qt::ElideMiddle, cell.width()));
  }
}

// ---- Selection frame -----------------------------------------------------------------------------

ODPreviewSelectionView::ODPreviewSelectionView(QWidget* parent) : QWidget(parent) {
  setCursor(Qt::OpenHandCursor);
}

void ODPreviewSelectionView::setUseInvertedColor(bool on) {
  if (on == inverted_) return;
  inverted_ = on;
  update();
}

void ODPreviewSelectionView::mousePressEvent(QMouseEvent* event) {
  setUseInvertedColor(true);
  setCursor(Qt::ClosedHandCursor);
  // Kept in global coordinates, because the widget moves under the pointer during a drag and its
  // own coordinates would move along.
  last_ = event->globalPosition().toPoint();
}

void ODPreviewSelectionView::mouseMoveEvent(QMouseEvent* event) {
  QWidget* parent = parentWidget();
  if (!parent || !(event->buttons() & Qt::LeftButton)) return;
  const QPoint now = event->globalPosition().toPoint();
  const QPoint delta = now - last_;
  last_ = now;
  // The rules work with y upward: flip the parent's coordinates.
  const double H = parent->height();
  const QPoint pointer = parent->mapFromGlobal(now);
  const QRect c = constraints_;
  const ODMetaRect constraints = c.isEmpty() ? ODMetaRect{} : ODMetaRect{double(c.x()), H - c.y() - c.height(),
                                                                          double(c.width()), double(c.height())};
  // A frame 50 high at y = 40 in a parent 300 high has its flipped origin at 300 - 40 - 50 = 210;
  // the move() below turns 210 back into 40. Only places are flipped: the delta goes in with y
  // growing downward.
  const ODMetaPoint origin{double(x()), H - y() - height()};
  const ODMetaPoint moved =
      draggedSelectionOrigin(origin, width(), height(), {double(pointer.x()), H - pointer.y()}, delta.x(), delta.y(),
                             constraints);
  move(int(std::lround(moved.x)), int(std::lround(H - moved.y - height())));
  if (delegate_) delegate_->previewSelectionViewDidChangeOrigin(this);
  update();
}

void ODPreviewSelectionView::mouseReleaseEvent(QMouseEvent*) {
  setUseInvertedColor(false);
  setCursor(Qt::OpenHandCursor);
}

void ODPreviewSelectionView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // While dragged, the frame shows the inverse of its picture. The odd-even rule leaves a ring one
  // pixel wide between the two rectangles, the region's image is drawn through it, and a
  // Difference fill with white turns a channel c into 255 - c, so 200 becomes 55. Without a
  // delegate or an image nothing is drawn.
  if (inverted_) {
    const QImage image = delegate_ ? delegate_->newSelectedImageForPreviewSelectionView(this) : QImage();
    if (image.isNull()) return;
    QPainterPath ring;
    ring.setFillRule(Qt::OddEvenFill);
    ring.addRect(rect());
    ring.addRect(rect().adjusted(1, 1, -1, -1));
    p.setClipPath(ring);
    p.drawImage(rect(), image);
    p.setCompositionMode(QPainter::CompositionMode_Difference);
    p.fillRect(rect(), Qt::white);
    return;
  }
  p.setPen(QPen(Qt::red, 1));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace od

#include <QTextDocument>

namespace od {

ODMetadataTextView::ODMetadataTextView(QWidget* parent) : QTextBrowser(parent) {
  setReadOnly(true);
  setOpenLinks(false);
  // The view is given the full height of its text, so it needs no scroll bars of its own.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

// ---- Image data -----------------------------------------------------------------------------------

ODImageDataLabel::ODImageDataLabel(QWidget* parent) : QLabel(parent) {
  setWordWrap(true);
  setTextFormat(Qt::RichText);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ODImageDataLabel::setRows(Rows rows) {
  rows_ = std::move(rows);
  // Shows the rows at the present width at once; updateGeometry() then has the parent ask
  // heightForWidth() again, as new rows can need another height.
  showForWidth(width());
  updateGeometry();
}

// Builds the markup for a given width without touching the label, so that heightForWidth()
// measures the same markup showForWidth() would show. Names are measured bold and with their
// colon, as they are printed.
QString ODImageDataLabel::htmlForWidth(int width) const {
  QFont bold = font();
  bold.setBold(true);
  const QFontMetricsF names(bold), values(font());
  double namesWidth = 0, widestWord = 0;
  for (const auto& [name, value] : rows_) {
    namesWidth = std::max(namesWidth, names.horizontalAdvance(name + ':'));
    for (const QString& word : value.split(' ', Qt::SkipEmptyParts))
      widestWord = std::max(widestWord, values.horizontalAdvance(word));
  }
  const int avail = width - 2 * margin();
  if (imageDataFitsTable(avail, namesWidth, widestWord)) {
    QString html = QStringLiteral("<table>");
    for (const auto& [name, value] : rows_)
      html += QStringLiteral("<tr><td align=\"right\"><b>%1:</b></td><td>%2</td></tr>")
                  .arg(name.toHtmlEscaped(), value.toHtmlEscaped());
    return html + QStringLiteral("</table>");
  }
  // Each name above its value, the value indented; a word wider than the column gets a
  // break opportunity after every letter.
  constexpr int kIndent = 8;
  QString html;
  for (const auto& [name, value] : rows_) {
    QStringList words;
    for (const QString& word : value.split(' ')) {
      // With 100 points available a word may be 92 wide, as the indent takes 8. A wider one gets a
      // zero-width space after each letter, where the text can wrap without showing a hyphen.
      if (values.horizontalAdvance(word) <= avail - kIndent) {
        words << word.toHtmlEscaped();
        continue;
      }
      QString broken;
      for (const QChar c : word) broken += QString(c).toHtmlEscaped() + QChar(0x200B);
      words << broken;
    }
    html += QStringLiteral("<p style=\"margin:0\"><b>%1:</b></p><p style=\"margin-top:0; margin-bottom:2px; "
                           "margin-left:%2px\">%3</p>")
                .arg(name.toHtmlEscaped())
                .arg(kIndent)
                .arg(words.join(' '));
  }
  return html;
}

int ODImageDataLabel::heightForWidth(int width) const {
  QTextDocument d;
  d.setDefaultFont(font());
  d.setDocumentMargin(0);
  d.setHtml(htmlForWidth(width));
  // At least 1, because a negative text width means no wrapping at all to QTextDocument.
  d.setTextWidth(std::max(1, width - 2 * margin()));
  return int(std::ceil(d.size().height())) + 2 * margin() + contentsMargins().top() + contentsMargins().bottom();
}

void ODImageDataLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  showForWidth(width());
}

void ODImageDataLabel::showForWidth(int width) {
  const QString html = htmlForWidth(width);
  // Setting the same markup again would ask the parent for another layout, so a resize that leaves
  // it unchanged stops here.
  if (html != text()) setText(html);
}

int ODMetadataTextView::heightForWidth(int width) const {
  QTextDocument* d = document();
  const int margins = 2 * frameWidth() + contentsMargins().top() + contentsMargins().bottom();
  d->setTextWidth(std::max(1, width - 2 * frameWidth()));
  return int(std::ceil(d->size().height())) + margins;
}

void ODMetadataTextView::showDocument(std::unique_ptr<QTextDocument> document) {
  if (!document) document = std::make_unique<QTextDocument>();
  document->setDefaultFont(font());
  // The new document is set before the old one is released: document_ still owns the one the view
  // is using, and replacing it first would delete that document under the view.
  setDocument(document.get());
  document_ = std::move(document);  // the view never owns a document set on it
  updateGeometry();
}

void ODMetadataTextView::showPlainText(const std::string& text) {
  auto document = std::make_unique<QTextDocument>();
  document->setDefaultFont(font());
  document->setPlainText(QString::fromStdString(text));
  showDocument(std::move(document));
}

}  // namespace od
