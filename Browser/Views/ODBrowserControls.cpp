/*
 * Picks between two ways of drawing the browser's small controls by asking for the display mode
 * again at each call. The slider and header cells override their bases' picture and title getters,
 * so the inherited drawing code picks up the right look without knowing of it. The check box and
 * the pop-up function instead leave early in the standard look and otherwise build a state value
 * from the live widget and pass it to a cell. The list delegate is the exception: it never
 * consults the mode and only adjusts the style option.
 */
#include "Browser/Views/ODBrowserControls.h"

#include <QPainter>
#include <QStyleOptionComboBox>

#include "Browser/Views/ODBrowserScrollers.h"
#include "Extensions/Graphics/ODFontExtensions.h"

namespace od {

namespace {
bool standardMode() { return isStandardBrowserDisplayMode(browserDisplayMode()); }
}  // namespace

// ---- The thumbnail-size slider ------------------------------------------------------------

bool ODBrowserZoomSliderCell::isStandardBrowserDisplayMode() const { return standardMode(); }

// Both branches yield references, so the conditional copies nothing; a branch returning by value
// would leave the caller with a dangling reference. The same holds for the getters below.
const ODKitImage& ODBrowserZoomSliderCell::startCapImage() const {
  return standardMode() ? ODZoomSliderCell::startCapImage() : drawnImage("Zoom_slider_L_Digital");
}
const ODKitImage& ODBrowserZoomSliderCell::endCapImage() const {
  return standardMode() ? ODZoomSliderCell::endCapImage() : drawnImage("Zoom_slider_R_Digital");
}
const ODKitImage& ODBrowserZoomSliderCell::centerFillImage() const {
  return standardMode() ? ODZoomSliderCell::centerFillImage() : drawnImage("Zoom_slider_center_Digital");
}
const ODKitImage& ODBrowserZoomSliderCell::normalKnobImage() const {
  return standardMode() ? ODZoomSliderCell::normalKnobImage() : drawnImage("Zoom_slider_toddler_Digital");
}
const ODKitImage& ODBrowserZoomSliderCell::highlightedKnobImage() const {
  return standardMode() ? ODZoomSliderCell::highlightedKnobImage() : drawnImage("Zoom_slider_toddler_pressed_Digital");
}

// ---- Check boxes --------------------------------------------------------------------------

bool ODBrowserCheckboxButtonCell::isBrowserInStandardDisplayMode() const { return standardMode(); }

ODBrowserCheckbox::ODBrowserCheckbox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {}

ODButtonState ODBrowserCheckbox::buttonState() const {
  ODButtonState s;
  s.enabled = isEnabled();
  s.highlighted = isDown();
  // The three check states become 1 (on), -1 (mixed) and 0 (off), the values the cell picks its
  // picture by.
  s.state = checkState() == Qt::Checked ? 1 : checkState() == Qt::PartiallyChecked ? -1 : 0;
  s.size = size_;
  s.windowKey = isActiveWindow();
  return s;
}

void ODBrowserCheckbox::paintEvent(QPaintEvent* event) {
  // The base paints with its own painter, so this must return before one is opened here: a widget
  // takes only one active painter at a time.
  if (cell_.isBrowserInStandardDisplayMode()) {
    QCheckBox::paintEvent(event);
    return;
  }
  QPainter painter(this);
  cell_.drawWithFrame(painter, QRectF(rect()), buttonState(), text());
}

// ---- Pop-up buttons -----------------------------------------------------------------------

bool ODBrowserPopUpButtonCell::isBrowserInStandardDisplayMode() const { return standardMode(); }

bool drawBrowserPopUpButton(QComboBox& button, QPainter& painter, bool pressed) {
  // One cell can serve all buttons because the state is passed in with each call and the mode is
  // read afresh.
  static const ODBrowserPopUpButtonCell cell;
  // Leaves before touching the painter, so on false the caller can go on drawing with it
  // unchanged.
  if (cell.isBrowserInStandardDisplayMode()) return false;
  ODPopUpState state;
  state.enabled = button.isEnabled();
  state.highlighted = pressed;
  const QRectF frame(button.rect());
  cell.drawBezel(painter, frame, state);
  // The arrows and the chosen item's title, in white.
  QStyleOptionComboBox option;
  option.initFrom(&button);
  option.rect = button.rect();
  // The style works out the arrow's place from the whole button's rectangle, so this must come
  // before option.rect is narrowed to the arrow, the area the primitive fills.
  const QRect arrow = button.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, &button);
  option.rect = arrow;
  // Changes only the option's copy of the palette; the button keeps its own colours.
  option.palette.setColor(QPalette::ButtonText, Qt::white);
  option.palette.setColor(QPalette::WindowText, Qt::white);
  button.style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &option, &painter, &button);
  const std::optional<ODTitleStyle> style = cell.titleStyle(state);
  // Keeps 8 units clear on the left and the arrow's width plus 4 on the right. With a button 80
  // wide and an arrow 16 wide, the title runs from 8 to 60 and is elided beyond 52.
  const QRectF title = frame.adjusted(8, 0, -(arrow.width() + 4), 0);
  painter.setFont(style->font);
  painter.setPen(style->color);
  painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(style->font).elidedText(button.currentText(), Qt::ElideRight, title.width()));
  return true;
}

// ---- Header tabs --------------------------------------------------------------------------

bool ODBrowserHeaderButtonCell::isStandardDisplayMode() const { return standardMode(); }

bool ODBrowserHeaderButtonCell::flatAppearance() const {
  // The base's flat setting is masked, not cleared, so it counts again once the standard look
  // returns.
  return isStandardDisplayMode() && ODHeaderButtonCell::flatAppearance();
}

ODHeaderButtonCell::AttributedTitle ODBrowserHeaderButtonCell::attributedTitle() const {
  AttributedTitle title = ODHeaderButtonCell::attributedTitle();
  if (!isStandardDisplayMode()) title.color = Qt::white;
  return title;
}

const ODKitImage& ODBrowserHeaderButtonCell::separatorImage() const {
  return isStandardDisplayMode() ? ODHeaderButtonCell::separatorImage() : drawnImage("BrowserHeaderCellDivider");
}

const ODKitImage& ODBrowserHeaderButtonCell::fillImage() const {
  if (isStandardDisplayMode()) return ODHeaderButtonCell::fillImage();
  return drawnImage(isHighlighted() ? "BrowserHeaderCellSelected" : "BrowserHeaderCell");
}

// The matrix obtains its tabs through this override, and the caller owns the returned cell.
std::unique_ptr<ODHeaderButtonCell> ODBrowserHeaderMatrix::headerItemCellClass(const QString& text) const {
  return std::make_unique<ODBrowserHeaderButtonCell>(text);
}

// ---- List cells ---------------------------------------------------------------------------

QColor ODBrowserOutlineViewCell::selectedTextColor(bool listHasFocus) {
  return listHasFocus ? QColor(Qt::white) : QColor(Qt::black);
}

void ODBrowserOutlineViewCell::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  // Must run first: it fills the option from the index, including any font the model supplies,
  // which would otherwise overwrite the one set below.
  QStyledItemDelegate::initStyleOption(option, index);
  option->font = browserViewsFont();
  // The metrics don't follow the font by themselves; stale ones would give wrong row sizes and
  // eliding.
  option->fontMetrics = QFontMetrics(option->font);
  const QWidget* list = option->widget;
  // In an inactive window the list has no focus, so without this test its selected row would turn
  // black instead of keeping the palette's colour. An option without a widget also keeps its
  // palette.
  if (!list || !(option->state & QStyle::State_Selected) || !list->isActiveWindow()) return;
  option->palette.setColor(QPalette::HighlightedText, selectedTextColor(list->hasFocus()));
}

}  // namespace od
