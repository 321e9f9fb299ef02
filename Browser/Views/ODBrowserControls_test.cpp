#include "Browser/Views/ODBrowserControls.h"

#include <gtest/gtest.h>

#include "Browser/Views/ODBrowserDisplayModeTestSupport.h"
#include "Extensions/Graphics/ODFontExtensions.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Views/Kit/ODKitTestSupport.h"

namespace od {
namespace {

class BrowserControls : public BrowserDisplayModeTest {
 protected:
  static QImage canvas(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
  }
};

// The dark check box's picture and its place in the frame, by size and state.
TEST_F(BrowserControls, CheckboxPicturesAndInsets) {
  setMode(1);
  const ODBrowserCheckboxButtonCell cell;
  EXPECT_FALSE(cell.isBrowserInStandardDisplayMode());
  const QRectF frame(0, 0, 60, 18);
  const QRectF box = ODBoxButtonCell::proposedImageFrame(frame);
  struct Case {
    ODControlSize size;
    bool enabled, highlighted;
    int value;
    const char* picture;
    QRectF rect;
  } cases[] = {
      {ODControlSize::mini, true, false, 1, "CB_Mini_Normal_On", box.adjusted(2, 4, -5, -3)},
      {ODControlSize::small, true, true, -1, "CB_Small_Pressed_Mixed", box.adjusted(2, 1, -2, -3)},
      {ODControlSize::small, false, true, 0, "CB_Small_Pressed_Off", box.adjusted(2, 1, -2, -3)},
      {ODControlSize::regular, false, false, 1, "CB_Small_Disable_On", box.adjusted(2, 1, -2, -3)},
      {ODControlSize::mini, true, false, 7, "CB_Mini_Normal_Off", box.adjusted(2, 4, -5, -3)},
  };
  for (const Case& c : cases) {
    ODButtonState s;
    s.size = c.size;
    s.enabled = c.enabled;
    s.highlighted = c.highlighted;
    s.state = c.value;
    EXPECT_EQ(cell.boxImageName(s), c.picture);
    EXPECT_EQ(cell.boxRect(frame, s), c.rect) << c.picture;
  }
  // White titles, at 0.6 while disabled, whichever is asked first.
  ODButtonState off;
  off.enabled = false;
  EXPECT_NEAR(cell.titleStyle(off)->color.alphaF(), 0.6, 1e-3);
  EXPECT_EQ(cell.titleStyle(ODButtonState())->color, QColor(Qt::white));
  EXPECT_NEAR(cell.titleStyle(off)->color.alphaF(), 0.6, 1e-3);  // asked again after the enabled one
}

// A disabled dark pop-up shows its disabled pictures even while pressed; the standard
// look leaves the drawing to the platform.
TEST_F(BrowserControls, PopUpDisabledPicturesEvenPressed) {
  setMode(1);
  const ODBrowserPopUpButtonCell cell;
  const QRectF frame(0, 0, 80, 22);
  auto bezel = [&](bool enabled, bool pressed) {
    QImage image = canvas(80, 22);
    QPainter painter(&image);
    ODPopUpState s;
    s.enabled = enabled;
    s.highlighted = pressed;
    cell.drawBezel(painter, frame, s);
    return image;
  };
  QImage disabled = canvas(80, 22);
  {
    QPainter painter(&disabled);
    drawThreePart(painter, drawnImage("DigitalPopup_Small_Left_Disable"), drawnImage("DigitalPopup_Small_Middle_Disable"),
                  drawnImage("DigitalPopup_Small_Right_Disable"), cell.barRect(frame, ODPopUpState{false}));
  }
  EXPECT_EQ(bezel(false, true), disabled);
  EXPECT_EQ(bezel(false, false), disabled);
  EXPECT_NE(bezel(true, true), disabled);

  QComboBox button;
  button.addItem(QStringLiteral("Name"));
  button.resize(80, 22);
  QImage image = canvas(80, 22);
  QPainter painter(&image);
  EXPECT_TRUE(drawBrowserPopUpButton(button, painter, false));
  setMode(0);
  EXPECT_FALSE(drawBrowserPopUpButton(button, painter, false));
}

// Header tabs: never flat in the dark look, with its pictures and white titles; in the
// standard look exactly the base cell.
TEST_F(BrowserControls, HeaderTabsByMode) {
  ODBrowserHeaderButtonCell cell(QStringLiteral("Favorites"));
  ODHeaderButtonCell base(QStringLiteral("Favorites"));
  for (bool flat : {true, false})
    for (bool highlighted : {true, false}) {
      cell.setFlatAppearance(flat);
      base.setFlatAppearance(flat);
      cell.setHighlighted(highlighted);
      base.setHighlighted(highlighted);
      setMode(0);
      EXPECT_EQ(cell.flatAppearance(), flat);
      QImage mine = canvas(90, 20), theirs = canvas(90, 20);
      {
        QPainter a(&mine), b(&theirs);
        cell.drawWithFrame(a, QRectF(0, 0, 90, 20));
        base.drawWithFrame(b, QRectF(0, 0, 90, 20));
      }
      EXPECT_EQ(mine, theirs) << flat << highlighted;
      setMode(1);
      EXPECT_FALSE(cell.flatAppearance());
      EXPECT_EQ(cell.attributedTitle().color, QColor(Qt::white));
      EXPECT_EQ(&cell.separatorImage(), &drawnImage("BrowserHeaderCellDivider"));
      EXPECT_EQ(&cell.fillImage(), &drawnImage(highlighted ? "BrowserHeaderCellSelected" : "BrowserHeaderCell"));
      EXPECT_FALSE(cell.fillImage().isNull());
    }
  // The browser's matrix makes its tabs of the browser cell.
  ODBrowserHeaderMatrix matrix;
  matrix.addCellWithText(QStringLiteral("Favorites"), 0);
  EXPECT_NE(dynamic_cast<const ODBrowserHeaderButtonCell*>(matrix.cells().front().get()), nullptr);
}

// The thumbnail-size slider: the kit's zoom slider in the standard look, the dark
// pictures and the custom track in the dark look, read at every drawing.
TEST_F(BrowserControls, ZoomSliderPicturesByMode) {
  const ODBrowserZoomSliderCell cell;
  const ODZoomSliderCell base;
  EXPECT_FALSE(cell.usesCustomTrackImage());
  EXPECT_EQ(&cell.centerFillImage(), &base.centerFillImage());
  EXPECT_EQ(&cell.highlightedKnobImage(), &base.highlightedKnobImage());
  setMode(1);
  EXPECT_TRUE(cell.usesCustomTrackImage());
  EXPECT_EQ(&cell.startCapImage(), &drawnImage("Zoom_slider_L_Digital"));
  EXPECT_EQ(&cell.endCapImage(), &drawnImage("Zoom_slider_R_Digital"));
  EXPECT_EQ(&cell.centerFillImage(), &drawnImage("Zoom_slider_center_Digital"));
  EXPECT_EQ(&cell.normalKnobImage(), &drawnImage("Zoom_slider_toddler_Digital"));
  EXPECT_EQ(&cell.highlightedKnobImage(), &drawnImage("Zoom_slider_toddler_pressed_Digital"));
  EXPECT_FALSE(cell.normalKnobImage().isNull());
}

// A selected list row's title: white while the list has the keyboard in the active
// window, black while another view has it; the browser views' font either way.
TEST_F(BrowserControls, ListCellSelectedTitle) {
  EXPECT_EQ(ODBrowserOutlineViewCell::selectedTextColor(true), QColor(Qt::white));
  EXPECT_EQ(ODBrowserOutlineViewCell::selectedTextColor(false), QColor(Qt::black));
  struct Probe : ODBrowserOutlineViewCell {
    using ODBrowserOutlineViewCell::ODBrowserOutlineViewCell;
    using ODBrowserOutlineViewCell::initStyleOption;
  } cell(nullptr);
  QStyleOptionViewItem option;
  cell.initStyleOption(&option, QModelIndex());
  EXPECT_EQ(option.font, browserViewsFont());
}

}  // namespace
}  // namespace od
