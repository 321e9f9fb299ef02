/*
 * Paints pop-up buttons, text fields, labels and colour wells from named pictures and preset
 * colours. A pop-up or text field packs its flags into a state value and passes it to the cell it
 * owns, whose const methods choose pictures and colours. Setters store a value and request a
 * repaint, so painting reads the state afresh. The text field also copies its cell's colour into
 * the palette when built and on focus changes, because QLineEdit draws the text itself. Labels ask
 * their cell for a text style instead, and colour wells have no cell.
 */
#include "Views/Kit/Drawn/ODDrawnFields.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionFrame>
#include <QTextLayout>

#include "Extensions/Graphics/ODQtGraphics.h"
#include "Extensions/GraphicsCore/ODDrawingPresets.h"

namespace od {

namespace {
QColor presetColor(const ODColorRef& color) { return color ? toQColor(*color) : QColor(Qt::white); }

// Disabled outranks highlighted: a disabled control with its menu open still gets "Disable". The
// words are parts of picture names, so their spelling must match the pictures.
std::string fieldStateWord(bool enabled, bool highlighted) {
  if (!enabled) return "Disable";
  return highlighted ? "Pressed" : "Normal";
}

const char* sizeWordOf(ODControlSize size) { return size == ODControlSize::mini ? "Mini" : "Small"; }

void drawNamedThreePart(QPainter& painter, const std::array<std::string, 3>& names, const QRectF& rect) {
  drawThreePart(painter, drawnImage(names[0]), drawnImage(names[1]), drawnImage(names[2]), rect);
}
}  // namespace

// ---- Pop-ups ----------------------------------------------------------------------------

const ODKitImage& ODCustomPopUpButtonCell::currentImage(const ODPopUpState& s) const {
  if (!s.enabled) return inactiveImage();
  return s.highlighted ? pressedImage() : normalImage();
}

const ODKitImage& ODCustomPopUpButtonCell::currentArrowsImage(const ODPopUpState& s) const {
  return s.enabled ? normalArrowsImage() : inactiveArrowsImage();
}

// This and the next two rectangles are slices of the picture, not places on the widget. A picture
// 20 wide with a side of 4 splits into 0 to 4, 4 to 16 and 16 to 20.
QRectF ODCustomPopUpButtonCell::leftImageRect(const ODPopUpState& s) const {
  return QRectF(0, 0, sideWidth(), currentImage(s).size.height());
}
QRectF ODCustomPopUpButtonCell::centerImageRect(const ODPopUpState& s) const {
  const QSizeF size = currentImage(s).size;
  return QRectF(sideWidth(), 0, size.width() - 2 * sideWidth(), size.height());
}
QRectF ODCustomPopUpButtonCell::rightImageRect(const ODPopUpState& s) const {
  const QSizeF size = currentImage(s).size;
  return QRectF(size.width() - sideWidth(), 0, sideWidth(), size.height());
}

// In a frame 30 high, a picture 22 high starts 4 below the frame's top. A picture higher than the
// frame sticks out equally at both ends.
QRectF ODCustomPopUpButtonCell::bezelRect(const QRectF& f, const ODPopUpState& s) const {
  const double h = currentImage(s).size.height();
  return QRectF(f.x(), f.y() + (f.height() - h) / 2, f.width(), h);
}

QRectF ODCustomPopUpButtonCell::arrowsRect(const QRectF& f, const ODPopUpState& s) const {
  const QSizeF a = currentArrowsImage(s).size;
  return QRectF(f.x() + f.width() - 2 * a.width(), f.y() + (f.height() - a.height()) / 2, a.width(), a.height());
}

void ODCustomPopUpButtonCell::drawBezel(QPainter& painter, const QRectF& f, const ODPopUpState& s) const {
  const ODKitImage& image = currentImage(s);
  const QRectF b = bezelRect(f, s);
  const double side = sideWidth();
  drawDrawnImage(painter, image, QRectF(b.x(), b.y(), side, b.height()), leftImageRect(s));
  drawDrawnImage(painter, image, QRectF(b.x() + side, b.y(), b.width() - 2 * side, b.height()), centerImageRect(s));
  drawDrawnImage(painter, image, QRectF(b.right() - side, b.y(), side, b.height()), rightImageRect(s));
  drawDrawnImage(painter, currentArrowsImage(s), arrowsRect(f, s));
}

std::optional<ODTitleStyle> ODCustomPopUpButtonCell::titleStyle(const ODPopUpState& s) const {
  return s.enabled ? titleAttributes() : titleDisabledAttributes();
}

// A small frame of 100 by 22 gives a bezel of 94 by 19 at (3, 1). The empty rectangle for the
// regular size tells drawBezel() to paint nothing.
QRectF ODGrayPopupCell::bezelRect(const QRectF& f, const ODPopUpState& s) const {
  if (s.size == ODControlSize::small) return QRectF(f.x() + 3, f.y() + 1, f.width() - 6, f.height() - 3);
  if (s.size == ODControlSize::mini) return f;
  return QRectF();
}

// A pull-down differs only in its right cap. Small, enabled and open, it gives
// GrayPopup_Small_Left_Pressed, GrayPopup_Small_Middle_Pressed and GrayCombo_Small_Right_Pressed.
std::array<std::string, 3> ODGrayPopupCell::pieceNames(const ODPopUpState& s) const {
  const std::string size = sizeWordOf(s.size), word = fieldStateWord(s.enabled, s.highlighted);
  return {"GrayPopup_" + size + "_Left_" + word, "GrayPopup_" + size + "_Middle_" + word,
          std::string(s.pullsDown ? "GrayCombo_" : "GrayPopup_") + size + "_Right_" + word};
}

void ODGrayPopupCell::drawBezel(QPainter& painter, const QRectF& f, const ODPopUpState& s) const {
  const QRectF r = bezelRect(f, s);
  if (!r.isEmpty()) drawNamedThreePart(painter, pieceNames(s), r);
}

QRectF ODDarkGrayPopupCell::bezelRect(const QRectF& f) const {
  return QRectF(f.x() + 3, f.y() + 1, f.width() - 6, f.height() - 4);
}

std::array<std::string, 3> ODDarkGrayPopupCell::pieceNames(const ODPopUpState& s) const {
  const std::string word = fieldStateWord(s.enabled, s.highlighted);
  return {"DarkGrayPopup_Left_" + word, "DarkGrayPopup_Middle_" + word, "DarkGrayPopup_Right_" + word};
}

void ODDarkGrayPopupCell::drawBezel(QPainter& painter, const QRectF& f, const ODPopUpState& s) const {
  drawNamedThreePart(painter, pieceNames(s), bezelRect(f));
}

void ODTransparentPopUpButtonCell::drawBezel(QPainter& painter, const QRectF& f, const ODPopUpState& s) const {
  const ODKitImage& picture = s.highlighted ? highlightedImage() : (image.empty() ? noDrawnImage() : drawnImage(image));
  drawDrawnImageAt(painter, picture,
                   QPointF((f.width() - picture.size.width()) / 2, (f.height() - picture.size.height()) / 2));
}

// Takes ownership of the cell, which must not be null: painting uses it unchecked.
ODDrawnPopUpButton::ODDrawnPopUpButton(std::unique_ptr<ODPopUpCell> cell, QWidget* parent)
    : QComboBox(parent), cell_(std::move(cell)) {}

ODDrawnPopUpButton::~ODDrawnPopUpButton() = default;

void ODDrawnPopUpButton::setPullsDown(bool pullsDown) {
  pullsDown_ = pullsDown;
  update();
}

void ODDrawnPopUpButton::setControlSize(ODControlSize size) {
  size_ = size;
  update();
}

// The values fill ODPopUpState by position: enabled, highlighted, pullsDown, size. Three of them
// are bools, so a swapped pair would still compile.
ODPopUpState ODDrawnPopUpButton::popUpState() const { return {isEnabled(), open_, pullsDown_, size_}; }

void ODDrawnPopUpButton::showPopup() {
  // Set before the base call, so that a repaint while the list is opening already uses the pressed
  // pictures.
  open_ = true;
  update();
  QComboBox::showPopup();
}

void ODDrawnPopUpButton::hidePopup() {
  QComboBox::hidePopup();
  open_ = false;
  update();
}

QSize ODDrawnPopUpButton::sizeHint() const {
  const QSize hint = QComboBox::sizeHint();
  return preferredHeight_ > 0 ? QSize(hint.width(), preferredHeight_) : hint;
}

// The base class's painting is replaced altogether, so nothing of the style's own combo box shows.
// One state value serves both bezel and title, which keeps them in agreement.
void ODDrawnPopUpButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const ODPopUpState state = popUpState();
  const QRectF frame(rect());
  cell_->drawBezel(painter, frame, state);
  if (!cell_->drawsTitle()) return;
  const std::optional<ODTitleStyle> style = cell_->titleStyle(state);
  ODTitleStyle used = style ? *style : ODTitleStyle{font(), QColor(Qt::white), std::nullopt, QPointF()};
  // Only the white fallback is faded here; a cell that returns a style was given the disabled
  // state and has already chosen for it.
  if (!style && !state.enabled) used.color.setAlphaF(0.6f);
  // The wider right inset leaves room for the arrows: in a frame 120 wide the title runs from 8 to
  // 96, and longer text is elided to those 88 units.
  const QRectF title = cell_->titleRect(frame).adjusted(8, 0, -24, 0);
  painter.setFont(used.font);
  const QString shown = QFontMetricsF(used.font).elidedText(currentText(), Qt::ElideRight, title.width());
  if (used.shadowColor) {
    painter.setPen(*used.shadowColor);
    painter.drawText(title.translated(used.shadowOffset), Qt::AlignLeft | Qt::AlignVCenter, shown);
  }
  painter.setPen(used.color);
  painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter, shown);
}

ODDarkPopUpButton::ODDarkPopUpButton(QWidget* parent)
    : ODDrawnPopUpButton(std::make_unique<ODCommonPopUpButtonCell>(), parent) {
  setPreferredHeight(24);
}

// ---- Text fields ------------------------------------------------------------------------

QColor ODCommonTextFieldCell::normalTextColor() { return presetColor(adjustComposerLabelColor()); }
QColor ODCommonTextFieldCell::selectedTextColor() { return QColor::fromRgbF(0.137f, 0.137f, 0.137f); }

// Highlighted and editing share the active picture. ODDrawnTextField reports highlighted as false,
// so there only the focus brings it up.
const ODKitImage& ODCommonTextFieldCell::currentImage(const ODFieldState& s) const {
  if (!s.enabled) return disabledImage();
  return s.highlighted || s.isEditing ? activeImage() : normalImage();
}

void ODCommonTextFieldCell::drawBezel(QPainter& painter, const QRectF& f, const ODFieldState& s) const {
  drawSlicedImage(painter, currentImage(s), f, sideWidth());
}

std::optional<QColor> ODCommonTextFieldCell::textColor(const ODFieldState& s) const {
  return s.isEditing ? selectedTextColor() : normalTextColor();
}

// Measured on the Disable picture in every state, so that the caps do not change width when the
// field is enabled or disabled.
double ODGrayTextFieldCell::leftCapWidth(ODControlSize size) {
  return drawnImage(std::string("GrayTextField_") + sizeWordOf(size) + "_Left_Disable").size.width();
}
double ODGrayTextFieldCell::rightCapWidth(ODControlSize size) {
  return drawnImage(std::string("GrayTextField_") + sizeWordOf(size) + "_Right_Disable").size.width();
}

std::array<std::string, 3> ODGrayTextFieldCell::pieceNames(const ODFieldState& s) const {
  const std::string base = std::string("GrayTextField_") + sizeWordOf(s.size) + "_";
  const std::string word = s.enabled ? "Normal" : "Disable";
  return {base + "Left_" + word, base + "Middle_" + word, base + "Right_" + word};
}

void ODGrayTextFieldCell::drawBezel(QPainter& painter, const QRectF& f, const ODFieldState& s) const {
  if (s.size == ODControlSize::regular) return;
  const std::array<std::string, 3> names = pieceNames(s);
  // With caps 4 and 5 wide, a field of 100 has its middle from 4 to 95. QRectF::right() is x plus
  // width, without QRect's offset of one, so the right cap ends flush with the field.
  const double lw = leftCapWidth(s.size), rw = rightCapWidth(s.size);
  drawDrawnImage(painter, drawnImage(names[0]), QRectF(f.x(), f.y(), lw, f.height()));
  drawDrawnImage(painter, drawnImage(names[1]), QRectF(f.x() + lw, f.y(), f.width() - lw - rw, f.height()));
  drawDrawnImage(painter, drawnImage(names[2]), QRectF(f.right() - rw, f.y(), rw, f.height()));
}

ODDrawnTextField::ODDrawnTextField(std::unique_ptr<ODFieldCell> cell, QWidget* parent)
    : QLineEdit(parent), cell_(std::move(cell)) {
  setFrame(false);
  setAttribute(Qt::WA_TranslucentBackground);
  QPalette colours = palette();
  // QLineEdit fills its panel with the Base colour, which would hide the bezel painted before it.
  colours.setColor(QPalette::Base, Qt::transparent);
  setPalette(colours);
  setTextMargins(4, 0, 4, 0);
  applyTextColor();
}

ODDrawnTextField::~ODDrawnTextField() = default;

void ODDrawnTextField::setControlSize(ODControlSize size) {
  size_ = size;
  update();
}

ODFieldState ODDrawnTextField::fieldState() const { return {isEnabled(), false, editing_, size_}; }

void ODDrawnTextField::applyTextColor() {
  // A cell without a colour, such as the gray one, leaves the palette alone. Otherwise one role
  // changes in a copy of the present palette, so the transparent Base set by the constructor
  // survives.
  if (const std::optional<QColor> color = cell_->textColor(fieldState())) {
    QPalette colours = palette();
    colours.setColor(QPalette::Text, *color);
    setPalette(colours);
  }
}

void ODDrawnTextField::paintEvent(QPaintEvent* event) {
  {
    // The inner block ends this painter before QLineEdit opens its own, as a widget can have only
    // one active painter at a time. The base class then draws text, selection and cursor over the
    // bezel.
    QPainter painter(this);
    cell_->drawBezel(painter, QRectF(rect()), fieldState());
  }
  QLineEdit::paintEvent(event);
}

void ODDrawnTextField::focusInEvent(QFocusEvent* event) {
  // Editing starts before the editor draws: the dark text and the active bezel show at once.
  editing_ = true;
  applyTextColor();
  QLineEdit::focusInEvent(event);
  update();
}

void ODDrawnTextField::focusOutEvent(QFocusEvent* event) {
  // The flag must change before applyTextColor(), which reads it through fieldState(). Every loss
  // of focus ends editing, a switch to another window included.
  editing_ = false;
  applyTextColor();
  QLineEdit::focusOutEvent(event);
  update();
}

ODGrayTextField::ODGrayTextField(QWidget* parent) : ODDrawnTextField(std::make_unique<ODGrayTextFieldCell>(), parent) {}

// ---- Labels -----------------------------------------------------------------------------

void ODCustomTextLabelCell::applyParagraph(ODLabelAttributes& a, Qt::Alignment alignment, bool singleLine) {
  a.alignment = alignment;
  a.truncatesTail = singleLine;
}

namespace {
ODTitleStyle labelStyle(const QFont& font, QColor color, const ODShadowRef& shadow) {
  ODTitleStyle style{font, color, std::nullopt, QPointF()};
  if (shadow) {
    style.shadowColor = presetColor(shadow->shadowColor);
    // Qt's y axis points down, so the height changes sign: an offset of (0, -1) becomes (0, 1),
    // just below the text.
    style.shadowOffset = QPointF(shadow->shadowOffset.width, -shadow->shadowOffset.height);
  }
  return style;
}
}  // namespace

ODLabelAttributes ODWhiteAdjustLabelCell::attributesForLabelWithFont(const QFont& font, bool enabled) const {
  return {labelStyle(font, presetColor(enabled ? adjustComposerLabelColor() : adjustComposerLabelDisabledColor()),
                     adjustComposerLabelShadow())};
}

ODLabelAttributes ODGrayTextLabelCell::attributesForLabelWithFont(const QFont& font, bool enabled) const {
  return {labelStyle(font, presetColor(enabled ? adjustComposerLabelColor() : adjustComposerLabelDisabledColor()),
                     adjustComposerLabelShadow())};
}

ODLabelAttributes ODGroupHeaderLabelCell::attributesForLabelWithFont(const QFont& font, bool) const {
  return {labelStyle(font, presetColor(collageGroupLabelColor()), standardTextShadow())};
}

ODDrawnLabel::ODDrawnLabel(std::unique_ptr<ODCustomTextLabelCell> cell, QWidget* parent)
    : QLabel(parent), cell_(std::move(cell)) {}

ODDrawnLabel::~ODDrawnLabel() = default;

void ODDrawnLabel::setSingleLineMode(bool single) {
  singleLine_ = single;
  update();
}

ODLabelAttributes ODDrawnLabel::labelAttributes() const {
  ODLabelAttributes a = cell_->attributesForLabelWithFont(font(), isEnabled());
  // The vertical alignment is dropped because paintEvent() stacks the lines from the top:
  // AlignRight with AlignVCenter leaves AlignRight.
  ODCustomTextLabelCell::applyParagraph(a, alignment() & Qt::AlignHorizontal_Mask, singleLine_);
  return a;
}

QStringList ODDrawnLabel::shownLines() const {
  const ODLabelAttributes a = labelAttributes();
  const QFontMetricsF metrics(a.style.font);
  if (a.truncatesTail) return {metrics.elidedText(text(), Qt::ElideRight, width())};
  QStringList lines;
  QTextLayout layout(text(), a.style.font);
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // The width decides how many characters the line takes, so it must be set before the line's
    // range is read or the next line is created. Trimming drops the space left at a wrap.
    line.setLineWidth(width());
    lines << text().mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  return lines;
}

void ODDrawnLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const ODLabelAttributes a = labelAttributes();
  painter.setFont(a.style.font);
  const QFontMetricsF metrics(a.style.font);
  const QStringList lines = shownLines();
  double y = 0;
  for (const QString& line : lines) {
    // Each line gets a rectangle one text height tall, and the next starts one line spacing lower:
    // with a spacing of 16 they begin at 0, 16 and 32. Lines beyond the label's bottom are
    // clipped.
    const QRectF r(0, y, width(), metrics.height());
    if (a.style.shadowColor) {
      painter.setPen(*a.style.shadowColor);
      painter.drawText(r.translated(a.style.shadowOffset), int(a.alignment | Qt::AlignTop), line);
    }
    painter.setPen(a.style.color);
    painter.drawText(r, int(a.alignment | Qt::AlignTop), line);
    y += metrics.lineSpacing();
  }
}

ODGrayTextLabel::ODGrayTextLabel(QWidget* parent) : ODDrawnLabel(std::make_unique<ODGrayTextLabelCell>(), parent) {}

// ---- Colour wells -----------------------------------------------------------------------

ODDrawnColorWell::ODDrawnColorWell(Look look, QWidget* parent) : QWidget(parent), look_(look) {}

void ODDrawnColorWell::setColor(const QColor& color) {
  color_ = color;
  update();
}

void ODDrawnColorWell::setActive(bool active) {
  active_ = active;
  update();
}

bool ODDrawnColorWell::showsHighlight() const {
  return active_ && (look_ == Look::eightPieces || isEnabled());
}

std::vector<std::pair<std::string, QRectF>> ODDrawnColorWell::framePieces() const {
  // The pieces of each side column meet end to end: with all corners 4 high and a height of 22
  // they cover 0 to 4, 4 to 18 and 18 to 22. The right column is shifted by the difference between
  // the top corners' heights, here 0.
  const double W = width(), H = height();
  const QSizeF tl = drawnImage("GrayColorWell_Top_Left").size, tr = drawnImage("GrayColorWell_Top_Right").size;
  const QSizeF bl = drawnImage("GrayColorWell_Bottom_Left").size, br = drawnImage("GrayColorWell_Bottom_Right").size;
  const double bc = drawnImage("GrayColorWell_Bottom_Center").size.height();
  // Written with y growing upward from the bottom edge, as the frame is laid out.
  const std::pair<const char*, CGRect> pieces[] = {
      {"GrayColorWell_Bottom_Left", CGRectMake(0, 0, tl.width(), tl.height())},
      {"GrayColorWell_Left_Center", CGRectMake(0, tl.height(), tl.width(), H - 2 * tl.height())},
      {"GrayColorWell_Top_Left", CGRectMake(0, H - tl.height(), tl.width(), tl.height())},
      {"GrayColorWell_Top_Center", CGRectMake(tl.width(), H - tl.height(), W - tl.width() - tr.width(), tl.height())},
      {"GrayColorWell_Top_Right", CGRectMake(W - tr.width(), H - tl.height(), tr.width(), tr.height())},
      {"GrayColorWell_Right_Center",
       CGRectMake(W - tr.width(), br.height() + tr.height() - tl.height(), tr.width(), H - br.height() - tr.height())},
      {"GrayColorWell_Bottom_Right", CGRectMake(W - br.width(), tr.height() - tl.height(), br.width(), br.height())},
      {"GrayColorWell_Bottom_Center",
       CGRectMake(bl.width(), tr.height() - tl.height(), W - bl.width() - br.width(), bc)},
  };
  std::vector<std::pair<std::string, QRectF>> out;
  // The height is needed to turn each rectangle over: a top left corner 4 high at y = 18 of 22
  // lands at y = 0.
  for (const auto& [name, r] : pieces) out.emplace_back(name, kitQtRect(r, H));
  return out;
}

QSize ODDrawnColorWell::sizeHint() const { return look_ == Look::threePart ? QSize(44, 26) : QSize(44, 22); }

void ODDrawnColorWell::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRectF b(rect());
  if (look_ == Look::eightPieces) {
    painter.fillRect(b.adjusted(2, 2, -2, -2), color_);
    for (const auto& [name, r] : framePieces()) drawDrawnImage(painter, drawnImage(name), r);
  } else {
    painter.fillRect(b, color_);
    drawThreePart(painter, drawnImage("Color-pallete-left"), drawnImage("Color-pallete-center"),
                  drawnImage("Color-pallete-right"), b);
  }
  if (!showsHighlight()) return;
  QColor divider = presetColor(dividerColor());
  divider.setAlphaF(0.6f);
  // The pen is 4 wide and centred on this rectangle, so it reaches from 1 outside the widget to 3
  // inside; the outer part is clipped.
  const QRectF a = b.adjusted(1, 1, -1, -1);
  painter.setPen(QPen(divider, 4));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(a);
  // The corner mark at the bottom right.
  QPainterPath mark;
  // In a well of 44 by 26 the corners are (37, 23), (41, 23) and (41, 19). The mark touches the
  // inner edge of the highlight line without overlapping it, so the half-transparent colour is not
  // laid down twice.
  mark.moveTo(a.right() - 6, a.bottom() - 2);
  mark.lineTo(a.right() - 2, a.bottom() - 2);
  mark.lineTo(a.right() - 2, a.bottom() - 6);
  mark.closeSubpath();
  painter.fillPath(mark, divider);
}

// Qt sends the release to the widget that was pressed, even when the pointer has left it, so the
// rectangle test lets the user drag off to cancel. The active flag stays as it is; only
// setActive() changes it.
void ODDrawnColorWell::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

}  // namespace od
