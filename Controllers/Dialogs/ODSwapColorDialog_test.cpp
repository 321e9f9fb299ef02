// The swap-colours dialog: the grid follows the depth, stored and clicked indexes stay
// within the table, the wells take turns being current, the colour panel changes only
// the colour, and OK stores the tolerance before the window is told.
#include "Controllers/Dialogs/ODSwapColorDialog.h"

#include <gtest/gtest.h>

#include <QColorDialog>
#include <QDialog>

#include "Controllers/Dialogs/DialogTestSupport.h"
#include "Extensions/Foundation/ODColorPanel.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

std::array<RGBColor, 256> grey() {
  std::array<RGBColor, 256> p{};
  for (int i = 0; i < 256; ++i) p[std::size_t(i)] = RGBColor{UInt16(i * 257), UInt16(i * 257), UInt16(255 * 257 - i)};
  return p;
}

class SwapColorDialogTest : public ScriptedDialogTest {};

TEST_F(SwapColorDialogTest, StoredAndClickedIndexesStayWithinTheTable) {
  const auto palette = grey();
  auto dialog = ODSwapColorDialog::swapColorDialog(8, 300, -4, RGBColor{1, 2, 3}, RGBColor{4, 5, 6}, palette.data());
  ASSERT_NE(dialog->window(), nullptr);
  dialog->prepareToShow();
  EXPECT_EQ(dialog->swapColor1Index(), 255);
  EXPECT_EQ(dialog->swapColor1(), palette[255]);
  EXPECT_EQ(dialog->swapColor2Index(), 0);
  EXPECT_EQ(dialog->swapColor2(), palette[0]);
  ODSwapColorView* grid = dialog->colorView();
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->numberOfElements(), 256);
  EXPECT_EQ(grid->numberOfRows(), 8);

  // Well 1 is current: a click past the table takes the last entry, a negative one the first.
  EXPECT_EQ(dialog->currentWell(), 1);
  dialog->selectIndex(400);
  EXPECT_EQ(dialog->swapColor1Index(), 255);
  dialog->selectIndex(-1);
  EXPECT_EQ(dialog->swapColor1Index(), 0);
  dialog->selectIndex(17);
  EXPECT_EQ(dialog->swapColor1(), palette[17]);

  // The other well: one click makes it current without the panel; the panel's colour then
  // changes its colour and keeps its index.
  dialog->clickWell(2);
  EXPECT_EQ(dialog->currentWell(), 2);
  QColorDialog* panel = sharedColorPanelIfExists();
  EXPECT_TRUE(!panel || !panel->isVisible());
  dialog->selectIndex(40);
  dialog->takePanelColour(RGBColor{0xffff, 0, 0});
  EXPECT_EQ(dialog->swapColor2(), (RGBColor{0xffff, 0, 0}));
  EXPECT_EQ(dialog->swapColor2Index(), 40);
  EXPECT_EQ(dialog->swapColor1Index(), 17);
  dialog->clickWell(2);
  ASSERT_NE(sharedColorPanelIfExists(), nullptr);
  EXPECT_TRUE(sharedColorPanelIfExists()->isVisible());
  sharedColorPanelIfExists()->hide();

  // The eyedropper's pick goes to the current well.
  dialog->setCurrentColor(palette[3], 3);
  EXPECT_EQ(dialog->swapColor2Index(), 3);
}

TEST_F(SwapColorDialogTest, GridSizesAndTheDeepImageWithoutAGrid) {
  const auto palette = grey();
  for (const auto& [bits, elements, rows] : {std::tuple{4, 16, 2}, std::tuple{1, 2, 1}}) {
    auto dialog = ODSwapColorDialog::swapColorDialog(bits, 20, 1, {}, {}, palette.data());
    dialog->prepareToShow();
    EXPECT_EQ(dialog->colorView()->numberOfElements(), elements) << bits;
    EXPECT_EQ(dialog->colorView()->numberOfRows(), rows) << bits;
    EXPECT_EQ(dialog->swapColor1Index(), (1 << bits) - 1) << bits;
  }
  auto deep = ODSwapColorDialog::swapColorDialog(24, 5, 6, RGBColor{9, 9, 9}, RGBColor{7, 7, 7}, palette.data());
  QDialog* w = deep->window();
  ASSERT_TRUE(w);
  w->adjustSize();
  const int before = w->height();
  deep->prepareToShow();
  EXPECT_TRUE(deep->colorView()->isHidden());
  EXPECT_LT(w->height(), before);
  // Without a table the colours stay as given and a grid click changes nothing.
  EXPECT_EQ(deep->swapColor1(), (RGBColor{9, 9, 9}));
  deep->selectIndex(2);
  EXPECT_EQ(deep->swapColor1(), (RGBColor{9, 9, 9}));
}

// Reads the stored tolerance when told of OK, as the window's swap does.
struct Reader : QObject, ODWindowControllerDelegate {
  std::int64_t toleranceSeen = -1;
  void windowControllerDidFinish(ODWindowController*) override {
    toleranceSeen = UserDefaults::standardUserDefaults().integerForKey("ODSwapColorsTolerance");
  }
};

TEST_F(SwapColorDialogTest, OkStoresTheToleranceBeforeTheWindowIsTold) {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  defaults.setInteger(12, "ODSwapColorsTolerance");
  const auto palette = grey();
  auto dialog = ODSwapColorDialog::swapColorDialog(8, 2, 9, {}, {}, palette.data());
  Reader reader;
  dialog->setWindowControllerDelegate(&reader);
  dialog->prepareToShow();
  EXPECT_EQ(dialog->tolerance(), 12);
  dialog->setTolerance(300);
  EXPECT_EQ(dialog->tolerance(), 255);
  dialog->setTolerance(40);
  dialog->performOk();
  EXPECT_EQ(reader.toleranceSeen, 40);
  EXPECT_EQ(defaults.integerForKey("ODSwapColorsIndex1"), 2);
  EXPECT_EQ(defaults.integerForKey("ODSwapColorsIndex2"), 9);
  EXPECT_TRUE(defaults.objectForKey("ODSwapColorsColor2").asData());
  for (const char* key : {"ODSwapColorsTolerance", "ODSwapColorsIndex1", "ODSwapColorsIndex2", "ODSwapColorsColor1",
                          "ODSwapColorsColor2"})
    defaults.removeObjectForKey(key);
}

}  // namespace
}  // namespace od
