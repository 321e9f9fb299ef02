/*
 * Lays a text edit over a scroll view's viewport and converts its contents to and from
 * AttributedString. Attributes are held unscaled while the document works in pixels, so sizes and
 * spacing are multiplied by scale() on the way in and divided on the way out. formatOfAttributes()
 * and attributesOfFormat() are a pair and have to agree on the custom properties. An edit begins
 * with addToView(); from then on a text change can refit the frame and then tells the delegate,
 * until resignFirstResponder() ends it. The document data should be set before the text, because
 * scale() is 1 without it.
 */
#include "Controllers/Dialogs/ODTextEditor.h"

#include <QAbstractTextDocumentLayout>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <algorithm>
#include <cmath>

#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Platform/Quartz/CoreText.h"
#include "Views/ImageViews/ODImageView.h"
#include "Views/ImageWidgets/ODCentralScrollView.h"

namespace od {
namespace {

// What the editor's character formats carry beyond Qt's own: the draw method (the
// stroke width's sign), the outline's colour, the shadow, and the fill colour of text
// drawn as an outline only (shown with a clear fill; an invalid colour for none).
enum : int {
  kStrokeWidthProperty = QTextFormat::UserProperty + 1,
  kStrokeColorProperty,
  kShadowProperty,
  kFillColorProperty,
};

QColor qColorOf(const ODRGBAColor& c) {
  return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha));
}
ODRGBAColor colourOf(const QColor& c) { return ODRGBAColor{c.redF(), c.greenF(), c.blueF(), c.alphaF()}; }

std::shared_ptr<const ODTextAttributes> attributesOfFormat(const QTextCharFormat& format, double scale) {
  auto a = std::make_shared<ODTextAttributes>();
  const QFont font = format.font();
  // pixelSize() is -1 for a font set in points, hence the fallback. At scale 2, 24 pixels come
  // back as 12.
  const double size = font.pixelSize() > 0 ? double(font.pixelSize()) : font.pointSizeF();
  std::uint32_t traits = 0;
  if (font.bold()) traits |= kODFontBoldTrait;
  if (font.italic()) traits |= kODFontItalicTrait;
  a->font = ODFontDescription{font.family().toStdString(), size / scale, traits};
  // Outline-only text has a transparent foreground for display, so the kept fill colour is read
  // instead; an invalid one leaves foregroundColor unset.
  if (format.hasProperty(kFillColorProperty)) {
    if (const QColor c = format.colorProperty(kFillColorProperty); c.isValid()) a->foregroundColor = colourOf(c);
  } else if (format.foreground().style() != Qt::NoBrush) {
    a->foregroundColor = colourOf(format.foreground().color());
  }
  if (format.hasProperty(kStrokeWidthProperty)) a->strokeWidth = format.doubleProperty(kStrokeWidthProperty);
  if (format.hasProperty(kStrokeColorProperty)) a->strokeColor = colourOf(format.colorProperty(kStrokeColorProperty));
  if (format.hasProperty(kShadowProperty)) {
    // Has to match the order packed by formatOfAttributes(): x offset, y offset, blur, colour. A
    // list of another length gives no shadow.
    const QVariantList v = format.property(kShadowProperty).toList();
    if (v.size() == 4)
      a->shadow = ODTextShadow{v[0].toDouble(), v[1].toDouble(), v[2].toDouble(), colourOf(v[3].value<QColor>())};
  }
  if (format.fontUnderline()) a->underlineStyle = 1;
  if (format.fontLetterSpacingType() == QFont::AbsoluteSpacing && format.fontLetterSpacing() != 0)
    a->kern = format.fontLetterSpacing() / scale;
  return a;
}

QTextCharFormat formatOfAttributes(const ODTextAttributes* a, double scale) {
  QTextCharFormat format;
  const ODFontDescription font = a && a->font ? *a->font : ODFontDescription::systemFont(kCTFramesetterDefaultFontSize);
  QFont q;
  if (!font.family.empty()) q.setFamily(QString::fromStdString(font.family));
  q.setPixelSize(std::max(1, int(std::lround(font.pointSize * scale))));
  q.setBold(font.traits & kODFontBoldTrait);
  q.setItalic(font.traits & kODFontItalicTrait);
  format.setFont(q);
  if (a && a->foregroundColor) format.setForeground(qColorOf(*a->foregroundColor));
  if (a && a->strokeWidth) {
    // The width is a percentage of the font size: -3 at 24 pixels gives a 0.72 pixel pen, and
    // anything beyond 100 either way is capped at the full size. A zero or non-finite width is
    // stored but draws no outline.
    const double w = *a->strokeWidth;
    format.setProperty(kStrokeWidthProperty, w);
    if (a->strokeColor) format.setProperty(kStrokeColorProperty, qColorOf(*a->strokeColor));
    if (w != 0 && std::isfinite(w)) {
      // Shown as it is drawn: the pen a share of the font size, over the fill or alone.
      const QColor pen = a->strokeColor       ? qColorOf(*a->strokeColor)
                         : a->foregroundColor ? qColorOf(*a->foregroundColor)
                                              : QColor(Qt::black);
      format.setTextOutline(QPen(pen, std::min(std::abs(w), 100.0) / 100.0 * q.pixelSize()));
      // A positive width means outline alone: the fill goes clear on screen and its real colour
      // moves to kFillColorProperty, so attributesOfFormat() can give it back.
      if (w > 0) {
        format.setProperty(kFillColorProperty, a->foregroundColor ? qColorOf(*a->foregroundColor) : QColor());
        format.setForeground(QColor(Qt::transparent));
      }
    }
  } else if (a && a->strokeColor) {
    format.setProperty(kStrokeColorProperty, qColorOf(*a->strokeColor));
  }
  if (a && a->shadow)
    format.setProperty(kShadowProperty, QVariantList{a->shadow->offsetX, a->shadow->offsetY, a->shadow->blurRadius,
                                                      qColorOf(a->shadow->color)});
  if (a && a->underlineStyle && *a->underlineStyle != 0) format.setFontUnderline(true);
  if (a && a->kern) {
    format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    format.setFontLetterSpacing(*a->kern * scale);
  }
  return format;
}

std::optional<Qt::Alignment> qtAlignment(ODTextAlignment a) {
  switch (a) {
    // AlignAbsolute keeps left and right physical; without it Qt swaps them in right-to-left
    // paragraphs.
    case ODTextAlignment::left: return Qt::AlignLeft | Qt::AlignAbsolute;
    case ODTextAlignment::right: return Qt::AlignRight | Qt::AlignAbsolute;
    case ODTextAlignment::center: return Qt::AlignHCenter;
    case ODTextAlignment::justified: return Qt::AlignJustify;
    case ODTextAlignment::natural: return std::nullopt;
  }
  return std::nullopt;
}

// The block's alignment when one is set on it.
std::optional<ODTextAlignment> alignmentOfBlock(const QTextBlock& block) {
  const QTextBlockFormat f = block.blockFormat();
  // alignment() answers left when nothing is set, so the property itself has to be tested to tell
  // the two apart.
  if (!f.hasProperty(QTextFormat::BlockAlignment)) return std::nullopt;
  const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask;
  if (a & Qt::AlignRight) return ODTextAlignment::right;
  if (a & Qt::AlignHCenter) return ODTextAlignment::center;
  if (a & Qt::AlignJustify) return ODTextAlignment::justified;
  if (a & Qt::AlignLeft) return ODTextAlignment::left;
  return std::nullopt;
}

// The block's line height multiple when one is set on it, else 0.
double lineHeightOfBlock(const QTextBlock& block) {
  const QTextBlockFormat f = block.blockFormat();
  return f.lineHeightType() == QTextBlockFormat::ProportionalHeight ? f.lineHeight() / 100.0 : 0;
}

// The paragraph style of the block when it has an alignment or a line height.
std::optional<ODParagraphStyle> paragraphStyleOfBlock(const QTextBlock& block) {
  const std::optional<ODTextAlignment> alignment = alignmentOfBlock(block);
  const double lineHeight = lineHeightOfBlock(block);
  if (!alignment && lineHeight == 0) return std::nullopt;
  ODParagraphStyle style;
  style.alignment = alignment.value_or(ODTextAlignment::natural);
  style.lineHeightMultiple = lineHeight;
  return style;
}

// Merging leaves the blocks' other properties alone. With equal from and to, the block holding
// that position is still formatted, which changeAttributes() relies on when nothing is selected.
void setParagraphStyleOfBlocks(QTextDocument& document, int from, int to, const ODParagraphStyle& style) {
  QTextCursor c(&document);
  c.setPosition(from);
  c.setPosition(to, QTextCursor::KeepAnchor);
  QTextBlockFormat f;
  if (auto q = qtAlignment(style.alignment))
    f.setAlignment(*q);
  else
    f.clearProperty(QTextFormat::BlockAlignment);
  // A multiple of 1.5 becomes 150 percent and 20 is held to 1000. Zero, negative and non-finite
  // values set single height.
  const double m = style.lineHeightMultiple;
  if (m > 0 && std::isfinite(m))
    f.setLineHeight(std::min(m, 10.0) * 100.0, QTextBlockFormat::ProportionalHeight);
  else
    f.setLineHeight(0, QTextBlockFormat::SingleHeight);
  c.mergeBlockFormat(f);
}

}  // namespace

AttributedString attributedStringFromTextDocument(const QTextDocument& document, double scale) {
  AttributedString out;
  std::shared_ptr<const ODTextAttributes> last;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    // A block's text holds no newline, so one is put between blocks with the attributes of the
    // text before it: the blocks ab, empty and c give ab, two newlines and c. last is null until
    // the first fragment is met.
    if (block != document.begin()) out.appendString("\n", last);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid()) continue;
      auto a = attributesOfFormat(fragment.charFormat(), scale);
      if (auto style = paragraphStyleOfBlock(block)) {
        auto styled = std::make_shared<ODTextAttributes>(*a);
        styled->paragraphStyle = *style;
        a = styled;
      }
      last = a;
      out.appendString(fragment.text().toStdString(), last);
    }
  }
  return out;
}

// Run lengths count UTF-8 bytes, and each run is decoded by itself, so a run has to end between
// characters. Runs of 4 and 9 over 10 bytes are cut to 4 and 6; bytes that no run covers are added
// at the end in the default format.
void setTextDocumentFromAttributedString(QTextDocument& document, const AttributedString& text, double scale) {
  document.clear();
  QTextCursor cursor(&document);
  std::size_t at = 0;
  for (const AttributedRun& run : text.runs) {
    if (at >= text.string.size()) break;
    const std::size_t length = std::min(run.length, text.string.size() - at);
    const int from = cursor.position();
    cursor.insertText(QString::fromUtf8(text.string.data() + at, qsizetype(length)),
                      formatOfAttributes(run.attributes.get(), scale));
    if (run.attributes && run.attributes->paragraphStyle)
      setParagraphStyleOfBlocks(document, from, cursor.position(), *run.attributes->paragraphStyle);
    at += length;
  }
  if (at < text.string.size())
    cursor.insertText(QString::fromUtf8(text.string.data() + at, qsizetype(text.string.size() - at)),
                      formatOfAttributes(nullptr, scale));
}

ODTextEditor::ODTextEditor(ODCentralScrollView* scrollView)
    : QTextEdit(scrollView ? scrollView->viewport() : nullptr), scrollView_(scrollView) {
  setFrameStyle(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setLineWrapMode(QTextEdit::NoWrap);
  setAcceptRichText(false);
  viewport()->setAutoFillBackground(false);
  setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
  document()->setDocumentMargin(inset_.width);
  connect(this, &QTextEdit::textChanged, this, [this] { didChangeText(); });
  connect(this, &QTextEdit::currentCharFormatChanged, this, [this] {
    if (typingObserver_ && !loading_ && editing_) typingObserver_();
  });
  hide();
}

ODTextEditor::~ODTextEditor() = default;

double ODTextEditor::scale() const {
  auto data = data_.lock();
  // Document data that is gone, or a factor of 0 or less, gives 1, so callers can divide by the
  // result.
  const double f = data ? data->displayXFactor() : 1.0;
  return f > 0 ? f : 1.0;
}

void ODTextEditor::place() {
  if (!scrollView_) return;
  setGeometry(scrollView_->viewportRectFromViewRect(frame_).toAlignedRect());
}

void ODTextEditor::setFrame(CGRect frame) {
  frame_ = frame;
  place();
}

void ODTextEditor::setResizable(bool vertically, bool horizontally) {
  verticallyResizable_ = vertically;
  horizontallyResizable_ = horizontally;
}

void ODTextEditor::setTextContainerInset(CGSize inset) {
  inset_ = inset;
  document()->setDocumentMargin(inset.width * scale());
}

void ODTextEditor::setTextContainerSize(CGSize size) {
  // The text width of a document includes both side margins: 100 at scale 2 with a margin of 10
  // gives 220.
  document()->setTextWidth(size.width * scale() + 2 * document()->documentMargin());
}

void ODTextEditor::setDocumentData(const std::shared_ptr<ODImageDocumentDataBridge>& data) {
  data_ = data;
  if (!data) return;
  document()->setDocumentMargin(inset_.width * scale());
  // The typing takes the tool's colour.
  const RGBColor c = data->toolForeColor();
  ODTextAttributes typing;
  typing.foregroundColor = ODRGBAColor{c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0, 1};
  setCurrentCharFormat(formatOfAttributes(&typing, scale()));
}

AttributedString ODTextEditor::textStorage() const { return attributedStringFromTextDocument(*document(), scale()); }

// characterCount() includes the closing paragraph separator, so an empty document counts 1 and the
// result is 0.
std::size_t ODTextEditor::textLength() const { return std::size_t(document()->characterCount() - 1); }

void ODTextEditor::setTextStorage(const AttributedString& text) {
  loading_ = true;
  {
    const QSignalBlocker quiet(this);
    // Clearing the document loses the typing format. It is put back for empty text only; other
    // text brings its own.
    const QTextCharFormat typing = currentCharFormat();
    setTextDocumentFromAttributedString(*document(), text, scale());
    if (text.string.empty()) setCurrentCharFormat(typing);
  }
  loading_ = false;
}

void ODTextEditor::sizeToFit(bool centreOnOrigin) {
  QTextDocument* d = document();
  d->setTextWidth(-1);
  const double margin = d->documentMargin();
  QSizeF size = d->size();
  if (textLength() == 0) {
    // Around the typing attributes: one character wide, one line high.
    const QFontMetricsF metrics(currentCharFormat().font());
    size = QSizeF(metrics.averageCharWidth() + 2 * margin, metrics.height() + 2 * margin);
  }
  const double w = std::ceil(size.width()), h = std::ceil(size.height());
  CGRect f = frame_;
  // The paragraph being typed in says which edge stays: the right one for right
  // alignment, the middle for centred text, else the left one.
  const int end = textCursor().position();
  const QTextBlock block = d->findBlock(end > 0 ? end - 1 : 0);
  const std::optional<ODTextAlignment> alignment = block.isValid() ? alignmentOfBlock(block) : std::nullopt;
  // With an old x of 100 and width of 80, a new width of 100 gives x 80 for right alignment (the
  // right edge stays at 180), 90 for centred text and 100 for the rest.
  double x = f.origin.x;
  if (alignment == ODTextAlignment::right)
    x = f.origin.x + f.size.width - w;
  else if (alignment == ODTextAlignment::center)
    x = f.origin.x + (f.size.width - w) * 0.5;
  // The view's y grows upwards: the top edge stays, or the middle stays on the origin.
  const double y = centreOnOrigin ? f.origin.y - h * 0.5 : f.origin.y + f.size.height - h;
  // For an old y of 50 and height of 20, a new height of 35 gives y 35, keeping the top at 70;
  // centred on the origin it gives 32.5. The centred form lowers the frame each time it is used,
  // so it suits a frame whose origin is still the anchor point.
  setFrame(CGRectMake(x, y, w, h));
}

std::optional<ODTextAttributes> ODTextEditor::typingAttributes() const {
  ODTextAttributes a = *attributesOfFormat(currentCharFormat(), scale());
  if (auto style = paragraphStyleOfBlock(textCursor().block())) a.paragraphStyle = *style;
  return a;
}

void ODTextEditor::changeAttributes(const std::function<ODTextAttributes(const ODTextAttributes&)>& convert) {
  const double s = scale();
  const QTextCursor selection = textCursor();
  if (selection.hasSelection()) {
    // Run by run: each keeps what the conversion leaves it.
    const int start = selection.selectionStart(), end = selection.selectionEnd();
    struct Piece {
      int from, to;
      QTextCharFormat format;
    };
    // The pieces are collected before anything changes, because setting a format can split or join
    // fragments under the iterator. Their positions stay valid, as formatting does not alter the
    // length.
    std::vector<Piece> pieces;
    for (QTextBlock block = document()->findBlock(start); block.isValid() && block.position() < end;
         block = block.next())
      for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        const int from = std::max(f.position(), start), to = std::min(f.position() + f.length(), end);
        if (f.isValid() && from < to) pieces.push_back({from, to, f.charFormat()});
      }
    for (const Piece& piece : pieces) {
      QTextCursor c(document());
      c.setPosition(piece.from);
      c.setPosition(piece.to, QTextCursor::KeepAnchor);
      const ODTextAttributes converted = convert(*attributesOfFormat(piece.format, s));
      c.setCharFormat(formatOfAttributes(&converted, s));
    }
  }
  // attributesOfFormat() fills in no paragraph style, so convert is not given the block's present
  // one; the blocks are changed below only if convert sets a style itself.
  const ODTextAttributes typing = convert(*attributesOfFormat(currentCharFormat(), s));
  setCurrentCharFormat(formatOfAttributes(&typing, s));
  // The paragraphs the selection touches (or the insertion point's) take the alignment
  // and the line height.
  if (typing.paragraphStyle)
    setParagraphStyleOfBlocks(*document(), selection.selectionStart(), selection.selectionEnd(),
                              *typing.paragraphStyle);
  // A new typing format without a selection changes no text, so didChangeText() is not called. The
  // frame is fitted here instead, which matters for an empty field sized by its typing font.
  if (autoFit_ && editing_) {
    sizeToFit(false);
    if (delegate_) delegate_->textDidChange();
  }
}

void ODTextEditor::setInsertionPointAtPoint(CGPoint point) {
  // The point is measured from the editor's lower left corner with y upwards, while Qt counts down
  // from the top: at a height of 40, y 10 becomes 30.
  setTextCursor(cursorForPosition(QPoint(int(point.x), int(frame_.size.height - point.y))));
}

void ODTextEditor::addToView() {
  editing_ = true;
  escape_ = false;
  place();
  show();
  raise();
}

void ODTextEditor::removeFromView() { hide(); }

void ODTextEditor::resignFirstResponder() {
  if (!editing_) return;
  // Cleared before the focus moves: setFocus() calls focusOutEvent() at once, which comes back
  // here, and the guard above then keeps textDidEndEditing() to one call per edit.
  editing_ = false;
  if (hasFocus() && scrollView_) scrollView_->viewport()->setFocus();
  if (delegate_) delegate_->textDidEndEditing();
}

void ODTextEditor::didChangeText() {
  if (loading_ || !editing_) return;
  if (autoFit_) sizeToFit(false);
  if (delegate_) delegate_->textDidChange();
}

// While the editor has the focus, Escape ends the edit: the window's own Escape (which
// leaves a special mode) does not take it first.
bool ODTextEditor::event(QEvent* event) {
  // Accepting the override makes Qt send Escape as an ordinary key press, which then reaches
  // keyPressEvent().
  if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    event->accept();
    return true;
  }
  return QTextEdit::event(event);
}

void ODTextEditor::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // The flag is up just for the length of this call, so during textDidEndEditing() it marks an
    // end by Escape. The delegate must not delete the editor there, since the flag is cleared
    // afterwards.
    escape_ = true;
    resignFirstResponder();
    escape_ = false;
    return;
  }
  QTextEdit::keyPressEvent(event);
}

void ODTextEditor::focusOutEvent(QFocusEvent* event) {
  // By now the focus has moved on, so resignFirstResponder() finds hasFocus() false and does not
  // pull it back to the viewport.
  QTextEdit::focusOutEvent(event);
  // A pop-up menu or another window taking the keyboard for a moment ends nothing.
  if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason) resignFirstResponder();
}

}  // namespace od
