// Find and replace colours: the last use's choices come back held to the table (or as
// colours for deep images), the index texts follow the current well, OK stores the
// tolerance held to 255, and only pictures with alpha may replace with transparency.
#include "Controllers/Dialogs/ODFindAndReplaceColorsDialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>

#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Bridge/DataBridge/DataBridgeCommandsTestSupport.h"
#include "Extensions/Foundation/ODTestApplication.h"

namespace od {
namespace {

// Each test first writes the choices of an earlier use into the shared defaults through
// remember(), then builds a dialog for one picture. The dialog has to be created after that call,
// because prepareToShow() is where the stored values are expected to come back.
class FindAndReplaceDialogTest : public testsupport::DataBridgeCommands {
 protected:
  void SetUp() override {
    ensureTestApplication();
    DataBridgeCommands::SetUp();
    record = ODUserDefaultsBridge::sharedUserDefaults();
    ASSERT_NE(record, nullptr);
  }
  // Stores both indexes and both colours whatever the picture's depth, so a test can show which
  // pair the dialog takes up. Each colour goes in as an array of red, green and blue, in that
  // order, with the full 16-bit components.
  void remember(std::int64_t from, std::int64_t to, std::int64_t tolerance, RGBColor a, RGBColor b) {
    record->setValueForKey(PropertyValue(from), "colorRGBIndexFrom");
    record->setValueForKey(PropertyValue(to), "colorRGBIndexTo");
    record->setValueForKey(PropertyValue(tolerance), "findAndReplaceTolerance");
    for (const auto& [key, c] : {std::pair{"colorRGBFrom", a}, std::pair{"colorRGBTo", b}})
      record->setValueForKey(PropertyValue(PropertyValue::Array{PropertyValue(std::int64_t(c.red)),
                                                                PropertyValue(std::int64_t(c.green)),
                                                                PropertyValue(std::int64_t(c.blue))}),
                             key);
  }
  ODUserDefaultsBridge* record = nullptr;
};

TEST_F(FindAndReplaceDialogTest, PaletteIndexesAreHeldToTheTableAndTheToleranceTo255) {
  // An indexed picture as the bridge answers one: 8 bits per pixel and its table.
  auto data = picture(8, 4);
  // The depth is set on the document data itself, so that bitsPerPixel() answers 8 and the dialog
  // takes its indexed path.
  data->docData()->bildPtr()->BitsProPixel = 8;
  std::vector<RGBColor> table;
  // Multiplying by 257 spreads 0..255 over 0..65535 exactly (255 * 257 = 65535). Red rises while
  // green falls, so no two entries are equal and a colour comparison also proves the index.
  for (int i = 0; i < 256; ++i) table.push_back(RGBColor{UInt16(i * 257), UInt16((255 - i) * 257), 7 * 257});
  data->setColorPalette(table);
  ASSERT_EQ(data->bitsPerPixel(), 8);
  // Both indexes lie outside the 256 entries: 300 must come back as 255 and -2 as 0, while the
  // tolerance 9 passes unchanged.
  remember(300, -2, 9, RGBColor{}, RGBColor{});
  auto dialog = ODEditFindAndReplaceColorsDialog::editFindAndReplaceColorsDialog(*data);
  ASSERT_NE(dialog->window(), nullptr);
  dialog->prepareToShow();
  EXPECT_EQ(dialog->searchColorIndex(), 255);
  EXPECT_EQ(dialog->replaceColorIndex(), 0);
  EXPECT_EQ(dialog->searchColor(), data->colorPalette()[255]);
  EXPECT_EQ(dialog->replaceColor(), data->colorPalette()[0]);
  EXPECT_EQ(dialog->searchColorIndexString(), "Index: 255");
  EXPECT_EQ(dialog->tolerance(), 9);
  EXPECT_FALSE(dialog->colorView()->isHidden());

  // The search well is current: a grid click changes only the search colour and its text.
  dialog->selectIndex(12);
  EXPECT_EQ(dialog->searchColorIndexString(), "Index: 12");
  EXPECT_EQ(dialog->replaceColorIndexString(), "Index: 0");
  // The replacement well, then a pick in the picture.
  dialog->clickWell(2);
  // After clickWell(2) the picked colour and its index go to the replacement; the search index
  // must still be the 12 set before.
  dialog->setCurrentColor(data->colorPalette()[30], 30);
  EXPECT_EQ(dialog->replaceColorIndex(), 30);
  EXPECT_EQ(dialog->searchColorIndex(), 12);

  // 400 is over the limit, and the check reads the stored record after OK, where it must be 255.
  dialog->setTolerance(400);
  dialog->performOk();
  EXPECT_EQ(record->integerForKey("findAndReplaceTolerance"), 255);
  EXPECT_EQ(record->integerForKey("colorRGBIndexFrom"), 12);
  EXPECT_EQ(record->integerForKey("colorRGBIndexTo"), 30);
  EXPECT_FALSE(dialog->replaceWithTransparencyAvailable());
}

TEST_F(FindAndReplaceDialogTest, DeepPicturesProposeTheLastColoursAndAlphaOffersTransparency) {
  pillow(
      "Image.new('RGB', (6, 6), (10, 20, 30)).save(d + '/rgb.png')\n"
      "Image.new('RGBA', (6, 6), (10, 20, 30, 128)).save(d + '/rgba.png')\n");
  const RGBColor red{0xffff, 0, 0}, blue{0, 0, 0xffff};
  // Indexes 3 and 4 are stored as well, yet an RGB picture must ignore them: it shows red and
  // blue, an empty index text and no colour grid.
  remember(3, 4, 0, red, blue);
  auto rgb = open("rgb.png");
  ASSERT_TRUE(rgb);
  auto dialog = ODEditFindAndReplaceColorsDialog::editFindAndReplaceColorsDialog(*rgb);
  ASSERT_NE(dialog->window(), nullptr);
  dialog->prepareToShow();
  EXPECT_EQ(dialog->searchColor(), red);
  EXPECT_EQ(dialog->replaceColor(), blue);
  EXPECT_EQ(dialog->searchColorIndexString(), "");
  EXPECT_TRUE(dialog->colorView()->isHidden());
  EXPECT_FALSE(dialog->replaceWithTransparencyAvailable());
  // The box is found by its object name, so renaming the widget makes this lookup return null.
  auto* box = dialog->window()->findChild<QCheckBox*>("replaceWithTransparency");
  ASSERT_TRUE(box);
  EXPECT_FALSE(box->isEnabled());

  auto rgba = open("rgba.png");
  ASSERT_TRUE(rgba);
  ASSERT_TRUE(rgba->hasAlpha());
  auto withAlpha = ODEditFindAndReplaceColorsDialog::editFindAndReplaceColorsDialog(*rgba);
  ASSERT_NE(withAlpha->window(), nullptr);
  withAlpha->prepareToShow();
  EXPECT_TRUE(withAlpha->replaceWithTransparencyAvailable());
  EXPECT_TRUE(withAlpha->window()->findChild<QCheckBox*>("replaceWithTransparency")->isEnabled());
}

}  // namespace
}  // namespace od
