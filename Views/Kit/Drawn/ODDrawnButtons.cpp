/*
 * Draws push buttons, check boxes, radio buttons and similar controls from named pictures and
 * styled text instead of the platform's own style. The widget, ODDrawnButton, owns one cell; on a
 * paint it packs its Qt state into an ODButtonState and passes that with its rectangle and text to
 * the cell's drawWithFrame(). The cell draws the bezel first and the interior over it, and the
 * cell classes differ in which picture a state selects, where it goes and how the title looks. On
 * is state 1, off 0 and mixed -1. Cells get the button's state as an argument and do not store it,
 * so a change in the widget shows only after update().
 */
#include "Views/Kit/Drawn/ODDrawnButtons.h"

#include <QFontMetricsF>
#include <QPainter>

#include "Extensions/Graphics/ODQtGraphics.h"
#include "Extensions/GraphicsCore/ODDrawingPresets.h"

namespace od {

namespace {

// Takes the application's default family, as no family is named. Qt wants a point size above zero
// here.
QFont systemFontOfSize(double points) {
  QFont font;
  font.setPointSizeF(points);
  return font;
}

// A missing colour counts as white, so callers need no null test of their own.
QColor colorOf(const ODColorRef& color) { return color ? toQColor(*color) : QColor(Qt::white); }

// A shadow preset's offset turned to Qt's downward y.
void applyShadow(ODTitleStyle& style, const ODShadowRef& shadow) {
  // Without a preset the style keeps an empty shadowColor, which makes drawStyledTitle() skip the
  // shadow pass.
  if (!shadow) return;
  style.shadowColor = colorOf(shadow->shadowColor);
  // A preset offset of (0, -1), one point down where y grows upward, becomes (0, 1) here. Styles
  // in this code that set shadowOffset directly are already in Qt's direction and must not be
  // turned again.
  style.shadowOffset = QPointF(shadow->shadowOffset.width, -shadow->shadowOffset.height);
}

// Builds the style without a shadow first, then lets applyShadow() fill in both shadow fields
// together, so a null preset leaves the two at their empty values.
ODTitleStyle titleStyleOf(double points, QColor color, const ODShadowRef& shadow) {
  ODTitleStyle style{systemFontOfSize(points), color, std::nullopt, QPointF()};
  applyShadow(style, shadow);
  return style;
}

// The fallback for cells whose titleStyle() gives nothing: plain white without a shadow, at 60 %
// alpha when the button is disabled.
ODTitleStyle whiteTitle(bool enabled, double points) {
  QColor white(Qt::white);
  if (!enabled) white.setAlphaF(0.6);
  return ODTitleStyle{systemFontOfSize(points), white, std::nullopt, QPointF()};
}

}  // namespace

// Measures the advance width and the font's line height, not the ink. The height is thus the same
// for any text in one font, and titles do not shift up or down with their letters; an empty title
// has width 0 but full height.
QSizeF styledTitleSize(const QString& title, const ODTitleStyle& style) {
  const QFontMetricsF metrics(style.font);
  return QSizeF(metrics.horizontalAdvance(title), metrics.height());
}

// Centres one line of text in the rectangle. The painter's state is saved and restored around the
// drawing, so the font, pen and opacity set here do not leak into what the caller draws next.
void drawStyledTitle(QPainter& painter, const QString& title, const QRectF& rect, const ODTitleStyle& style,
                     double opacity) {
  if (title.isEmpty()) return;
  painter.save();
  // Multiplied rather than replaced, so a fade the caller has already set still counts: 0.5 on a
  // painter at 0.8 draws at 0.4.
  painter.setOpacity(painter.opacity() * opacity);
  painter.setFont(style.font);
  // The shadow is a hard copy of the text moved by the offset. It has to come before the title, or
  // it would cover the letters.
  if (style.shadowColor) {
    painter.setPen(*style.shadowColor);
    painter.drawText(rect.translated(style.shadowOffset), Qt::AlignCenter | Qt::TextSingleLine, title);
  }
  painter.setPen(style.color);
  painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, title);
  painter.restore();
}

// The order matters: the bezel fills the frame, so a title drawn before it would be hidden.
void ODDrawnButtonCell::drawWithFrame(QPainter& painter, const QRectF& frame, const ODButtonState& state,
                                 const QString& title) const {
  drawBezel(painter, frame, state);
  drawInterior(painter, frame, state, title);
}

// Default interior: the title centred in the whole frame. Cells with a box or a measured title
// rectangle override it.
void ODDrawnButtonCell::drawInterior(QPainter& painter, const QRectF& frame, const ODButtonState& state,
                                const QString& title) const {
  const std::optional<ODTitleStyle> style = titleStyle(state);
  drawStyledTitle(painter, title, frame, style ? *style : whiteTitle(state.enabled, 11));
}

// An empty result means "no style of its own", and the interiors then fall back to whiteTitle() at
// 11 points.
std::optional<ODTitleStyle> ODDrawnButtonCell::titleStyle(const ODButtonState&) const { return std::nullopt; }

// ---- The adjustments look -------------------------------------------------------------

const ODKitImage& ODCustomButtonCell::normalImage() const { return noDrawnImage(); }
const ODKitImage& ODCustomButtonCell::inactiveImage() const { return noDrawnImage(); }
const ODKitImage& ODCustomButtonCell::hoverImage() const { return noDrawnImage(); }
const ODKitImage& ODCustomButtonCell::pressedImage() const { return noDrawnImage(); }

// Built on the first call and then shared, so the font is not constructed while the program loads,
// and the returned reference stays valid. Presets are read that once; a later change to them would
// not show.
const ODTitleStyle& ODCustomButtonCell::commonButtonTitleAttributes() {
  static const ODTitleStyle style = titleStyleOf(systemFontSizeForControlSize(ODControlSize::small),
                                                 colorOf(adjustComposerLabelColor()), adjustComposerLabelShadow());
  return style;
}

// Same one-time construction as the enabled style, with the disabled colour and shadow presets.
const ODTitleStyle& ODCustomButtonCell::commonButtonTitleDisabledAttributes() {
  static const ODTitleStyle style =
      titleStyleOf(systemFontSizeForControlSize(ODControlSize::small), colorOf(adjustComposerLabelDisabledColor()),
                   adjustComposerLabelDisabledShadow());
  return style;
}

// The shadow offset is given in Qt's direction without applyShadow(), so -1 puts the dark copy one
// point above the light letters.
const ODTitleStyle& ODCustomButtonCell::revertResetApplyButtonTitleAttributes() {
  static const ODTitleStyle style{systemFontOfSize(systemFontSizeForControlSize(ODControlSize::regular)),
                                  QColor::fromRgbF(0.949f, 0.949f, 0.949f), QColor::fromRgbF(0.235f, 0.235f, 0.235f),
                                  QPointF(0, -1)};
  return style;
}

// titleStyle() asks for this while the button is enabled; the disabled title comes from
// titleDisabledAttributes(). The shadow lies one point above the text.
std::optional<ODTitleStyle> ODBlueAdjustButtonCell::titleAttributes() const {
  static const ODTitleStyle style{systemFontOfSize(systemFontSizeForControlSize(ODControlSize::regular)),
                                  QColor::fromRgbF(0.855f, 0.91f, 1.0f), QColor::fromRgbF(0.184f, 0.369f, 0.631f),
                                  QPointF(0, -1)};
  return style;
}

// The order of the tests sets the priority: disabled beats pressed, and pressed beats hover. A
// held button usually has the pointer over it, so testing hover first would hide the press. State
// 1 looks pressed just when the state is shown by the background; mixed (-1) does not.
const ODKitImage& ODCustomButtonCell::currentImage(const ODButtonState& s) const {
  if (!s.enabled) return inactiveImage();
  if (s.highlighted || (s.showsStateByBackground && s.state == 1)) return pressedImage();
  if (s.mouseOver) return hoverImage();
  return normalImage();
}

// The three slice rectangles are in the picture's own coordinates, not the frame's. With a side
// width of 6, a picture 40 wide splits into 0 to 6, 6 to 34 and 34 to 40.
QRectF ODCustomButtonCell::leftImageRect(const ODButtonState& s) const {
  return QRectF(0, 0, sideWidth(), currentImage(s).size.height());
}
// Needs a picture at least two side widths wide; a narrower one gives a negative width.
QRectF ODCustomButtonCell::centerImageRect(const ODButtonState& s) const {
  const QSizeF size = currentImage(s).size;
  return QRectF(sideWidth(), 0, size.width() - 2 * sideWidth(), size.height());
}
// Measured back from the picture's right edge, so it meets the end of the centre slice exactly.
QRectF ODCustomButtonCell::rightImageRect(const ODButtonState& s) const {
  const QSizeF size = currentImage(s).size;
  return QRectF(size.width() - sideWidth(), 0, sideWidth(), size.height());
}

// Passes the whole picture and the side width on, so the sides can keep their width while the
// frame's width varies.
void ODCustomButtonCell::drawBezel(QPainter& painter, const QRectF& frame, const ODButtonState& s) const {
  drawSlicedImage(painter, currentImage(s), frame, sideWidth());
}

// Either branch may be empty, which sends the caller to the white fallback with its own dimming
// for disabled buttons.
std::optional<ODTitleStyle> ODCustomButtonCell::titleStyle(const ODButtonState& s) const {
  return s.enabled ? titleAttributes() : titleDisabledAttributes();
}

// Gives either the whole frame, in which drawStyledTitle() centres the text itself, or a rectangle
// of the title's measured size in the middle. A 40 x 14 title in a 100 x 22 frame at the origin
// lands at (30, 4). A title wider than the frame sticks out equally on both sides.
QRectF ODCustomButtonCell::titleRect(const QString& title, const QRectF& frame, const ODButtonState& s) const {
  if (!drawTitleInCenterOfControlBounds()) return frame;
  const std::optional<ODTitleStyle> style = titleStyle(s);
  const QSizeF size = styledTitleSize(title, style ? *style : whiteTitle(s.enabled, 11));
  return QRectF(frame.topLeft() + QPointF((frame.width() - size.width()) / 2, (frame.height() - size.height()) / 2),
                size);
}

// titleRect() measures with the same style that is drawn here, including the same fallback; the
// two must stay in step or the text would no longer fit its rectangle.
void ODCustomButtonCell::drawInterior(QPainter& painter, const QRectF& frame, const ODButtonState& s,
                                      const QString& title) const {
  const std::optional<ODTitleStyle> style = titleStyle(s);
  drawStyledTitle(painter, title, titleRect(title, frame, s), style ? *style : whiteTitle(s.enabled, 11));
}

// The lock shows its state by its picture: 1 is locked, anything else unlocked. Pressing has no
// picture of its own, so the look changes when the state or the hover does.
const ODKitImage& ODLockButtonCell::currentImage(const ODButtonState& s) const {
  const bool locked = s.state == 1;
  if (!s.enabled) return locked ? inactiveLockedImage() : inactiveUnlockedImage();
  if (s.mouseOver) return locked ? hoverLockedImage() : hoverUnlockedImage();
  return locked ? normalLockedImage() : normalUnlockedImage();
}

// State 1 selects the downward pictures and any other state the sideways ones. As with the lock,
// highlighting is not considered.
const ODKitImage& ODDisclosureButtonCell::currentImage(const ODButtonState& s) const {
  const bool open = s.state == 1;
  if (!s.enabled) return open ? inactiveDownImage() : inactiveSideImage();
  if (s.mouseOver) return open ? hoverDownImage() : hoverSideImage();
  return open ? normalDownImage() : normalSideImage();
}

// ---- The gray look --------------------------------------------------------------------

namespace {
// Gives the last part of the picture's name, as in GraySegmentedControl_Left_Pressed. Disabled is
// tested first, so a disabled button does not look pressed.
std::string grayStateWord(const ODButtonState& s) {
  if (!s.enabled) return "Disable";
  return s.highlighted ? "Pressed" : "Normal";
}
}  // namespace

const ODKitImage& ODGrayButtonCell::leftRoundedBorder(const ODButtonState& s) const {
  return drawnImage("GraySegmentedControl_Left_" + grayStateWord(s));
}
const ODKitImage& ODGrayButtonCell::fillImage(const ODButtonState& s) const {
  return drawnImage("GraySegmentedControl_Middle_" + grayStateWord(s));
}
const ODKitImage& ODGrayButtonCell::rightRoundedBorder(const ODButtonState& s) const {
  return drawnImage("GraySegmentedControl_Right_" + grayStateWord(s));
}
// In a row a disabled cell keeps the normal separator, so the line between two cells looks the
// same whichever of them is disabled.
const ODKitImage& ODGrayButtonCell::separatorImage(const ODButtonState& s) const {
  if (s.enabled || inRow(s)) return drawnImage("GraySegmentedControl_Separator");
  return drawnImage("GraySegmentedControl_Separator_Disable");
}
// A cell outside a row, or the first one in it, gets the rounded end; other cells start with a
// separator. In a row of three, column 0 has a rounded left and a separator right, column 1 two
// separators, column 2 a separator left and a rounded right.
const ODKitImage& ODStripButtonCell::leftImage(const ODButtonState& s) const {
  return !inRow(s) || s.column == 0 ? leftRoundedBorder(s) : separatorImage(s);
}
// Columns count from 0, so the last one is where column + 1 equals columns: column 2 of 3.
const ODKitImage& ODStripButtonCell::rightImage(const ODButtonState& s) const {
  return !inRow(s) || s.column + 1 == s.columns ? rightRoundedBorder(s) : separatorImage(s);
}
void ODStripButtonCell::drawBezel(QPainter& painter, const QRectF& frame, const ODButtonState& s) const {
  drawThreePart(painter, leftImage(s), fillImage(s), rightImage(s), frame);
}

// The bezel keeps its pictures' height instead of stretching to the frame. If one of the three is
// absent no bezel is drawn, though drawWithFrame() still draws the title.
void ODGrayRoundButtonCell::drawBezel(QPainter& painter, const QRectF& f, const ODButtonState& s) const {
  const std::string word = grayStateWord(s);
  const ODKitImage& left = drawnImage("RButton_Left_" + word);
  const ODKitImage& middle = drawnImage("RButton_Middle_" + word);
  const ODKitImage& right = drawnImage("RButton_Right_" + word);
  if (left.isNull() || middle.isNull() || right.isNull()) return;
  // The left piece sets the height for all three. With a height of 22 in a 100 x 30 frame at the
  // origin, the bezel is 90 x 22 at (5, 4).
  const double h = left.size.height();
  drawThreePart(painter, left, middle, right, QRectF(f.x() + 5, f.y() + (f.height() - h) / 2, f.width() - 10, h));
}
std::optional<ODTitleStyle> ODGrayRoundButtonCell::titleStyle(const ODButtonState& s) const {
  return whiteTitle(s.enabled, 11);
}

// An "on" button that shows its state by contents keeps the active picture even while pressed,
// because that test comes before the highlight.
const ODKitImage& ODGraySquareButtonCell::currentImage(const ODButtonState& s) const {
  if (!s.enabled) return drawnImage("GraySquareButton_Disable");
  if (s.state == 1 && s.showsStateByContents) return drawnImage("GraySquareButton_Active");
  if (s.highlighted) return drawnImage("GraySquareButton_Pressed");
  return drawnImage("GraySquareButton_Normal");
}
void ODGraySquareButtonCell::drawBezel(QPainter& painter, const QRectF& f, const ODButtonState& s) const {
  drawDrawnImage(painter, currentImage(s), f);
}

// An 18-point square at the frame's left edge, centred vertically: 2 points down in a frame 22
// high, and 2 points above the top in one 14 high.
QRectF ODBoxButtonCell::proposedImageFrame(const QRectF& f) {
  return QRectF(f.x(), f.y() + (f.height() - 18) / 2, 18, 18);
}
// Default place for the box; cells whose pictures need less room return a smaller rectangle within
// it.
QRectF ODBoxButtonCell::boxRect(const QRectF& frame, const ODButtonState&) const {
  return proposedImageFrame(frame);
}
// An empty picture name means no box for this state. The title is still drawn, and at the same
// indent, so it lines up with neighbours that have one.
void ODBoxButtonCell::drawInterior(QPainter& painter, const QRectF& frame, const ODButtonState& s,
                                   const QString& title) const {
  const std::string name = boxImageName(s);
  if (!name.empty()) {
    // The box at its own size centred in its rectangle, made smaller only when it does
    // not fit.
    const ODKitImage& box = drawnImage(name);
    const QRectF r = boxRect(frame, s);
    QSizeF size = box.size;
    // Shrinks both sides by one factor to keep the shape: a 20 x 16 box in a 14 x 14 rectangle
    // becomes 14 x 11.2, then is centred. A smaller box is not enlarged.
    if (size.width() > r.width() || size.height() > r.height()) size.scale(r.size(), Qt::KeepAspectRatio);
    drawDrawnImage(painter, box,
                   QRectF(r.x() + (r.width() - size.width()) / 2, r.y() + (r.height() - size.height()) / 2,
                          size.width(), size.height()));
  }
  if (title.isEmpty()) return;
  const std::optional<ODTitleStyle> style = titleStyle(s);
  const ODTitleStyle used = style ? *style : whiteTitle(s.enabled, 11);
  // The text starts 2 points after the 18-point square. The lower bound of 0 keeps the width from
  // going negative in a frame narrower than 20.
  const QRectF text(frame.x() + 20, frame.y(), std::max(0.0, frame.width() - 20), frame.height());
  painter.save();
  painter.setFont(used.font);
  // Drawn here and not through drawStyledTitle(), which centres its text; a box title has to start
  // right beside the box. The shadow again goes underneath.
  if (used.shadowColor) {
    painter.setPen(*used.shadowColor);
    painter.drawText(text.translated(used.shadowOffset), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
  }
  painter.setPen(used.color);
  painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
  painter.restore();
}

namespace {
// Here the press is tested before the disabled state, the reverse of grayStateWord().
std::string boxStateWord(const ODButtonState& s) {
  if (s.highlighted) return "Pressed";
  return s.enabled ? "Normal" : "Disable";
}
// Sizes other than mini share the "Small" pictures, regular ones too.
std::string boxSizeWord(const ODButtonState& s) { return s.size == ODControlSize::mini ? "Mini" : "Small"; }
}  // namespace

// Joins size, state and value, so a small, enabled, checked box is CB_Small_Normal_On. The words
// must match the pictures' names exactly.
std::string ODGrayCheckboxCell::boxImageName(const ODButtonState& s) const {
  const char* value = s.state == 1 ? "On" : s.state == -1 ? "Mixed" : "Off";
  return "CB_" + boxSizeWord(s) + "_" + boxStateWord(s) + "_" + value;
}
// Insets tuned to the 18-point square: in a frame 18 high at the origin the mini box is 11 x 11 at
// (2, 4), the others 14 x 14 at (2, 1).
QRectF ODGrayCheckboxCell::boxRect(const QRectF& frame, const ODButtonState& s) const {
  const QRectF p = proposedImageFrame(frame);
  if (s.size == ODControlSize::mini) return QRectF(p.x() + 2, p.y() + 4, p.width() - 7, p.height() - 7);
  return QRectF(p.x() + 2, p.y() + 1, p.width() - 4, p.height() - 4);
}
// Starts from the white title, 9 points for mini and 11 otherwise, and adds the standard shadow
// when that preset exists.
std::optional<ODTitleStyle> ODGrayCheckboxCell::titleStyle(const ODButtonState& s) const {
  ODTitleStyle style = whiteTitle(s.enabled, s.size == ODControlSize::mini ? 9 : 11);
  applyShadow(style, standardTextShadow());
  return style;
}

// Tests for above 0, so a mixed radio button is drawn as off; there is no mixed picture.
std::string ODGrayRadioCell::boxImageName(const ODButtonState& s) const {
  return "RB_" + boxSizeWord(s) + "_" + boxStateWord(s) + "_" + (s.state > 0 ? "On" : "Off");
}
// The mini circle is one point larger than the mini check box: 12 x 12 at (1, 3) in an 18-point
// frame at the origin.
QRectF ODGrayRadioCell::boxRect(const QRectF& frame, const ODButtonState& s) const {
  const QRectF p = proposedImageFrame(frame);
  if (s.size == ODControlSize::mini) return QRectF(p.x() + 1, p.y() + 3, p.width() - 6, p.height() - 6);
  return QRectF(p.x() + 2, p.y() + 1, p.width() - 4, p.height() - 4);
}

// Small size and states other than mixed have pictures here. The empty name for the rest makes
// drawInterior() leave out the box and draw just the title.
std::string ODGrayCheckboxCCell::boxImageName(const ODButtonState& s) const {
  if (s.size != ODControlSize::small || s.state == -1) return {};
  const char* word = s.highlighted ? "prsd" : s.enabled ? "active" : "disabled";
  return std::string("Checkmark-") + word + (s.state == 1 ? "-on" : "-off");
}
// Uses the application's default font at its own size, unlike the styles with a fixed point size.
std::optional<ODTitleStyle> ODGrayCheckboxCCell::titleStyle(const ODButtonState& s) const {
  QColor color = colorOf(collageGroupLabelColor());
  // Replaces the preset's alpha rather than scaling it.
  if (!s.enabled) color.setAlphaF(0.6f);
  ODTitleStyle style{QFont(), color, std::nullopt, QPointF()};
  applyShadow(style, standardTextShadow());
  return style;
}

// Mixed gives the "-off" picture here, while ODGrayCheckboxCCell draws no box for it.
std::string ODGrayRadioCCell::boxImageName(const ODButtonState& s) const {
  if (s.size != ODControlSize::small) return {};
  const char* word = s.highlighted ? "prsd" : s.enabled ? "active" : "disabled";
  return std::string("Radio-bttn-") + word + (s.state > 0 ? "-on" : "-off");
}
// Copies one of the two shared styles, so changing the returned value does not touch them.
std::optional<ODTitleStyle> ODGrayRadioCCell::titleStyle(const ODButtonState& s) const {
  return s.enabled ? ODCustomButtonCell::commonButtonTitleAttributes()
                   : ODCustomButtonCell::commonButtonTitleDisabledAttributes();
}

// Appends a suffix to the base name, disabled before pressed: a checked, disabled box is
// chckbox_chckd_inact. Mixed looks the same as unchecked.
std::string ODCustomCheckboxCell::boxImageName(const ODButtonState& s) const {
  const bool checked = s.state == 1;
  const char* base = checked ? "chckbox_chckd" : "chckbox";
  if (!s.enabled) return std::string(base) + "_inact";
  if (s.highlighted) return std::string(base) + "_pressed";
  return base;
}
QRectF ODCustomCheckboxCell::boxRect(const QRectF& frame, const ODButtonState&) const {
  // The state picture takes the proposed picture's size, centred in the proposed frame.
  const QRectF p = proposedImageFrame(frame);
  // Leaves 2 points on each side of the 18-point square, so in a frame 22 high at the origin the
  // box sits at (2, 4).
  const QSizeF g(14, 14);
  return QRectF(p.x() + (p.width() - g.width()) / 2, p.y() + (p.height() - g.height()) / 2, g.width(), g.height());
}
// The title looks the same when disabled; the box picture alone tells the states apart.
std::optional<ODTitleStyle> ODCustomCheckboxCell::titleStyle(const ODButtonState&) const {
  return ODCustomButtonCell::commonButtonTitleAttributes();
}

// ---- Blue, dark, green, white-title, push-constraint and transparent buttons --------------

ODButtonCellWithImageFrame::Pieces ODButtonCellWithImageFrame::normalImages() const {
  // Pieces holds addresses that drawBezel() follows without a test. An override must therefore
  // fill all three with pictures that outlive the drawing, and use noDrawnImage() rather than a
  // null pointer for "none".
  return {&noDrawnImage(), &noDrawnImage(), &noDrawnImage()};
}

namespace {
// Held down, or on while the background shows the state. The dark flat button uses the same test
// for its fading.
bool looksPressed(const ODButtonState& s) { return s.highlighted || (s.showsStateByBackground && s.state == 1); }
// Builds the three names from the state's word: "Over" gives Button-Blue-Over-Left, -Center and
// -Right. Taking addresses relies on drawnImage() returning a reference to a picture that stays in
// place.
ODButtonCellWithImageFrame::Pieces bluePieces(const char* word) {
  const std::string base = std::string("Button-Blue-") + word + "-";
  return {&drawnImage(base + "Left"), &drawnImage(base + "Center"), &drawnImage(base + "Right")};
}
}  // namespace

// Same priority as in ODCustomButtonCell::currentImage(): disabled, pressed, hover, normal.
ODButtonCellWithImageFrame::Pieces ODButtonCellWithImageFrame::currentImages(const ODButtonState& s) const {
  if (!s.enabled) return inactiveImages();
  if (looksPressed(s)) return pressedImages();
  if (s.mouseOver) return hoverImages();
  return normalImages();
}

void ODButtonCellWithImageFrame::drawBezel(QPainter& painter, const QRectF& frame, const ODButtonState& s) const {
  const Pieces p = currentImages(s);
  drawThreePart(painter, *p.start, *p.fill, *p.end, frame);
}

// One style for enabled and disabled alike; a disabled button differs by its pieces, or by the
// dimmed white fallback when there is no style.
std::optional<ODTitleStyle> ODButtonCellWithImageFrame::titleStyle(const ODButtonState&) const {
  return titleAttributes();
}

// Resolves the style once and uses it both to measure and to draw, so the centred rectangle fits
// the text drawn in it.
void ODButtonCellWithImageFrame::drawInterior(QPainter& painter, const QRectF& frame, const ODButtonState& s,
                                              const QString& title) const {
  const std::optional<ODTitleStyle> style = titleStyle(s);
  const ODTitleStyle used = style ? *style : whiteTitle(s.enabled, 11);
  QRectF rect = frame;
  if (drawTitleInCenterOfControlBounds()) {
    const QSizeF size = styledTitleSize(title, used);
    rect = QRectF(frame.topLeft() + QPointF((frame.width() - size.width()) / 2, (frame.height() - size.height()) / 2),
                  size);
  }
  drawStyledTitle(painter, title, rect, used);
}

ODButtonCellWithImageFrame::Pieces ODBlueButtonCell::normalImages() const { return bluePieces("Nrml"); }
ODButtonCellWithImageFrame::Pieces ODBlueButtonCell::inactiveImages() const { return bluePieces("Dsbl"); }
ODButtonCellWithImageFrame::Pieces ODBlueButtonCell::hoverImages() const { return bluePieces("Over"); }
ODButtonCellWithImageFrame::Pieces ODBlueButtonCell::pressedImages() const { return bluePieces("Prsd"); }

ODButtonCellWithImageFrame::Pieces ODDarkFlatButtonCell::normalImages() const {
  return {&drawnImage("Bttn-shuffle-left"), &drawnImage("Bttn-shuffle-center"), &drawnImage("Bttn-shuffle-right")};
}
// Pressing is shown by fading to half instead of by other pictures. A disabled button stays at
// full strength.
double ODDarkFlatButtonCell::opacity(const ODButtonState& s) const {
  return s.enabled && looksPressed(s) ? 0.5 : 1.0;
}
// Uses the normal pieces in all states, since opacity() carries the difference.
void ODDarkFlatButtonCell::drawBezel(QPainter& painter, const QRectF& frame, const ODButtonState& s) const {
  const Pieces p = normalImages();
  drawThreePart(painter, *p.start, *p.fill, *p.end, frame, opacity(s));
}
// The title takes the same factor as the bezel, so the whole button fades together.
void ODDarkFlatButtonCell::drawInterior(QPainter& painter, const QRectF& frame, const ODButtonState& s,
                                        const QString& title) const {
  drawStyledTitle(painter, title, frame, ODCustomButtonCell::commonButtonTitleAttributes(), opacity(s));
}

// Keeps the left picture's height and sits at the top of the frame, not in its middle as the gray
// round button does. Disabled has no look of its own.
void ODGreenButtonCell::drawBezel(QPainter& painter, const QRectF& f, const ODButtonState& s) const {
  const std::string base = s.highlighted ? "GreenButtonP_" : "GreenButton_";
  const ODKitImage& left = drawnImage(base + "Left");
  const ODKitImage& middle = drawnImage(base + "Middle");
  const ODKitImage& right = drawnImage(base + "Right");
  if (left.isNull() || middle.isNull() || right.isNull()) return;
  drawThreePart(painter, left, middle, right, QRectF(f.x(), f.y(), f.width(), left.size.height()));
}
// Any state but 0, mixed included, shows the alternate title. There is no return to the normal
// title if the alternate is empty: drawStyledTitle() then draws nothing.
void ODGreenButtonCell::drawInterior(QPainter& painter, const QRectF& frame, const ODButtonState& s,
                                     const QString& title) const {
  const QString shown = s.state != 0 ? alternateTitle_ : title;
  // The emboss one point lower, in dark green, then the title in white.
  const ODTitleStyle emboss{QFont(), QColor::fromRgbF(49 / 255.0f, 107 / 255.0f, 2 / 255.0f), std::nullopt, QPointF()};
  const ODTitleStyle white{QFont(), QColor(Qt::white), std::nullopt, QPointF()};
  // The emboss goes first so the white copy covers all of it but the lower edge.
  drawStyledTitle(painter, shown, frame.translated(0, 1), emboss);
  drawStyledTitle(painter, shown, frame, white);
}

// Passes true whatever the state, so this title is not dimmed when the button is disabled.
std::optional<ODTitleStyle> ODWhiteTextButtonCell::titleStyle(const ODButtonState&) const {
  return whiteTitle(true, 11);
}

// On wins over pressing and hovering, so an "on" button does not react to the pointer. Mixed has
// no icon, and the empty name makes drawBezel() skip the drawing.
std::string ODPushConstraintButtonCell::iconName(const ODButtonState& s) const {
  if (s.state == 1) return "Icon_Srap_Pressed";
  if (s.state == -1) return {};
  return s.highlighted || s.mouseOver ? "Icon_Srap_Over" : "Icon_Srap_Normal";
}
void ODPushConstraintButtonCell::drawBezel(QPainter& painter, const QRectF& f, const ODButtonState& s) const {
  const std::string name = iconName(s);
  if (!name.empty()) drawDrawnImageAt(painter, drawnImage(name), f.topLeft());
}

// A highlighted or disabled picture counts only if one was set; otherwise the plain one serves.
// With both set, highlighted wins even on a disabled button.
std::string ODTransparentButtonCell::chosenImage(const ODButtonState& s) const {
  if (s.highlighted && !highlightedImage.empty()) return highlightedImage;
  if (!s.enabled && !disabledImage.empty()) return disabledImage;
  return image;
}
// paintEvent() passes the widget's rectangle, which starts at (0, 0), so a 16 x 16 picture in a 30
// x 24 frame goes to (7, 4).
void ODTransparentButtonCell::drawBezel(QPainter& painter, const QRectF& f, const ODButtonState& s) const {
  const std::string name = chosenImage(s);
  if (name.empty()) return;
  const ODKitImage& picture = drawnImage(name);
  // Placed from the frame's size alone.
  drawDrawnImageAt(painter, picture,
                   QPointF((f.width() - picture.size.width()) / 2, (f.height() - picture.size.height()) / 2));
}

// ---- The widget -----------------------------------------------------------------------

ODDrawnButton::ODDrawnButton(std::unique_ptr<ODDrawnButtonCell> cell, QWidget* parent)
    : QAbstractButton(parent), cell_(std::move(cell)) {
  setAttribute(Qt::WA_Hover);
}

ODDrawnButton::~ODDrawnButton() = default;

// Mixed is kept beside Qt's own checked flag, which knows two states, and has to be asked first: a
// mixed button is unchecked as far as Qt knows.
Qt::CheckState ODDrawnButton::checkState() const {
  if (mixed_) return Qt::PartiallyChecked;
  return isChecked() ? Qt::Checked : Qt::Unchecked;
}

// The mixed flag is set first, because setChecked() may emit toggled() and a slot reading
// checkState() must see the new value. Going from off to mixed leaves Qt's flag as it was, hence
// the explicit update().
void ODDrawnButton::setCheckState(Qt::CheckState state) {
  mixed_ = state == Qt::PartiallyChecked;
  setChecked(state == Qt::Checked);
  update();
}

// Qt calls this on a click. Mixed goes to on, and from there clicks alternate between off and on,
// so the user cannot bring mixed back; setCheckState() can. The flag is cleared before
// setChecked() so that toggled() reports the final state.
void ODDrawnButton::nextCheckState() {
  if (mixed_) {
    mixed_ = false;
    setChecked(true);
    return;
  }
  QAbstractButton::nextCheckState();
}

// Changes which pictures and font sizes the cell picks. sizeHint() does not depend on it, so a
// repaint is enough.
void ODDrawnButton::setControlSize(ODControlSize size) {
  size_ = size;
  update();
}

void ODDrawnButton::setShowsStateBy(bool background, bool contents) {
  byBackground_ = background;
  byContents_ = contents;
  update();
}

// The column counts from 0. Strip cells use the pair to choose between rounded ends and
// separators.
void ODDrawnButton::setMatrixPosition(int column, int columns) {
  column_ = column;
  columns_ = columns;
  update();
}

// Takes a fresh copy for one paint, so a cell sees one consistent state throughout.
ODButtonState ODDrawnButton::buttonState() const {
  ODButtonState s;
  s.enabled = isEnabled();
  s.highlighted = isDown();
  s.mouseOver = mouseOver_;
  // Mixed is tested before isChecked(), as in checkState(), so both report the same state.
  s.state = mixed_ ? -1 : isChecked() ? 1 : 0;
  s.showsStateByBackground = byBackground_;
  s.showsStateByContents = byContents_;
  s.size = size_;
  s.column = column_;
  s.columns = columns_;
  // Follows the window's activation, for which changeEvent() requests a repaint.
  s.windowKey = isActiveWindow();
  return s;
}

// Adds 28 points to the text for the two ends: text 40 wide gives 68 x 22 unless a preferred
// height is set. It measures with the widget's font, while the cell draws in its title style's
// font.
QSize ODDrawnButton::sizeHint() const {
  const QFontMetrics metrics(font());
  const int width = metrics.horizontalAdvance(text()) + 28;
  return QSize(width, preferredHeight_ > 0 ? preferredHeight_ : 22);
}

// The cell is used without a test, so the constructor must be given a real one.
void ODDrawnButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  cell_->drawWithFrame(painter, QRectF(rect()), buttonState(), text());
}

// isDown() and isEnabled() come from Qt, but the hover state is tracked here, in this flag, for
// buttonState() to read.
void ODDrawnButton::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  mouseOver_ = true;
  update();
}

void ODDrawnButton::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  mouseOver_ = false;
  update();
}

void ODDrawnButton::changeEvent(QEvent* event) {
  QAbstractButton::changeEvent(event);
  // Its window becoming key or resigning it redraws the button.
  if (event->type() == QEvent::ActivationChange) update();
}

ODGrayCheckbox::ODGrayCheckbox(QWidget* parent) : ODDrawnButton(std::make_unique<ODGrayCheckboxCell>(), parent) {
  // Without this Qt ignores setChecked(), and the box would stay off however often it is clicked.
  setCheckable(true);
}
ODGrayCheckboxC::ODGrayCheckboxC(QWidget* parent) : ODDrawnButton(std::make_unique<ODGrayCheckboxCCell>(), parent) {
  setCheckable(true);
}
ODGrayRadioC::ODGrayRadioC(QWidget* parent) : ODDrawnButton(std::make_unique<ODGrayRadioCCell>(), parent) {
  setCheckable(true);
  // Qt then keeps one button checked among the auto-exclusive ones with the same parent: checking
  // one clears the others, and clicking the checked one leaves it on.
  setAutoExclusive(true);
}
ODCustomCheckBox::ODCustomCheckBox(QWidget* parent)
    : ODDrawnButton(std::make_unique<ODCustomCheckboxCell>(), parent) {
  setCheckable(true);
}
ODBlueButton::ODBlueButton(QWidget* parent) : ODDrawnButton(std::make_unique<ODBlueButtonCell>(), parent) {
  // Replaces the 22 that sizeHint() otherwise returns. The bezel is drawn over the widget's full
  // rectangle, so this also sets the drawn height in a layout that follows the hint.
  setPreferredHeight(24);
}
ODDarkButton::ODDarkButton(QWidget* parent) : ODDrawnButton(std::make_unique<ODCommonButtonCell>(), parent) {
  setPreferredHeight(24);
}
ODDarkFlatButton::ODDarkFlatButton(QWidget* parent) : ODDrawnButton(std::make_unique<ODCommonButtonCell>(), parent) {
  setPreferredHeight(29);
}
ODRevertButton::ODRevertButton(QWidget* parent) : ODDrawnButton(std::make_unique<ODRevertButtonCell>(), parent) {}
ODDisclosureButton::ODDisclosureButton(QWidget* parent)
    : ODDrawnButton(std::make_unique<ODDisclosureButtonCell>(), parent) {
  // Lets a click switch between states 0 and 1, which the cell draws as the sideways and the
  // downward picture.
  setCheckable(true);
}

}  // namespace od
