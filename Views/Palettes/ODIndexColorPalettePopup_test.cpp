/*
 * Checks the depth rules as plain functions, then the pop-up that applies them. The pop-up tests
 * call setSelectedIndexInView directly instead of sending mouse events, and tell open from closed
 * by asking which pop-up is current.
 */
#include "Views/Palettes/ODIndexColorPalettePopup.h"

#include <gtest/gtest.h>

#include "Backend/Shared/ImageRecord/ImageRecordTypes.h"
#include "Bridge/DataBridge/DataBridgeCommandsTestSupport.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Views/Palettes/ODToolSettingsRules.h"

namespace od {
namespace {

TEST(IndexColorRules, ColoursAndRowsByDepth) {
  struct Case {
    std::int64_t bits;
    int colours, rows;
  };
  // Depths that have no colour table, zero and negative ones included, give no colours and no
  // rows. The row width is not fixed: 16 colours fill 2 rows of 8, 256 fill 8 rows of 32.
  for (const Case c : {Case{1, 2, 1}, Case{2, 4, 1}, Case{4, 16, 2}, Case{8, 256, 8}, Case{16, 0, 0}, Case{24, 0, 0},
                       Case{0, 0, 0}, Case{-3, 0, 0}}) {
    EXPECT_EQ(indexColorCount(c.bits), c.colours) << c.bits;
    EXPECT_EQ(indexColorRows(c.bits), c.rows) << c.bits;
  }
  // A negative index is raised to 0, but one past the depth's colours is refused, not lowered: 1
  // bit allows 0 and 1, so 2 chooses nothing.
  EXPECT_EQ(indexColorChoice(-4, 1, 256), 0);
  EXPECT_EQ(indexColorChoice(1, 1, 256), 1);
  EXPECT_FALSE(indexColorChoice(2, 1, 256));
  EXPECT_FALSE(indexColorChoice(255, 1, 2)) << "beyond the colours loaded";
  EXPECT_FALSE(indexColorChoice(20, 4, 256));
  EXPECT_EQ(indexColorChoice(255, 8, 256), 255);
  EXPECT_FALSE(indexColorChoice(3, 8, 0)) << "no table loaded";
  EXPECT_FALSE(indexColorChoice(3, 64, 256)) << "a deep image has no index colours";
}

class IndexColorPopup : public testsupport::DataBridgeCommands {
 protected:
  void SetUp() override {
    ensureTestApplication();
    DataBridgeCommands::SetUp();
  }
  void TearDown() override {
    // A test may end with its pop-up open, also when an ASSERT leaves it early, so the pop-up is
    // closed before the fixture's own teardown.
    if (auto* open = ODToolSettingsPopup::currentToolSettingsPopup()) open->hide();
    DataBridgeCommands::TearDown();
  }
  // A picture whose record says the depth, with a colour table of distinct entries.
  std::shared_ptr<ODImageDocumentDataBridge> indexed(std::int64_t bits) {
    auto data = picture(8, 8);
    T_BildRecS* rec = data->docData()->bildPtr();
    rec->BitsProPixel = bits;
    // Multiplying by 257 spreads a byte over 16 bits, 255 becoming 65535. Entry 1 thus has red 257
    // and green 65278, which QColor reads back as 1 and 254.
    for (int i = 0; i < 256; ++i) rec->Palette[i] = RGBColor{UInt16(i * 257), UInt16((255 - i) * 257), UInt16(7 * 257)};
    return data;
  }
};

// A 1-bit picture offers its first two entries; a click on entry 255 changes nothing and
// leaves the pop-up open; a valid click hands the colour over and closes it.
TEST_F(IndexColorPopup, ClicksWithinTheDepthChooseAColour) {
  auto data = indexed(1);
  ODIndexColorPalettePopup* popup = ODIndexColorPalettePopup::indexColorPalettePopup();
  std::vector<QColor> chosen;
  popup->setDelegate([&](const QColor& c) { chosen.push_back(c); });
  popup->setDocumentData(data);
  ASSERT_EQ(popup->colorPalette().size(), 256u);
  EXPECT_EQ(popup->numberOfColors(), 2);
  EXPECT_EQ(popup->numberOfRowsInView(*popup->colorTableView()), 1);
  // All 256 entries are loaded, so it is the depth of 1 bit that refuses this one.
  popup->setSelectedIndexInView(*popup->colorTableView(), 255);
  EXPECT_TRUE(chosen.empty());
  EXPECT_EQ(ODToolSettingsPopup::currentToolSettingsPopup(), popup) << "still open";
  popup->setSelectedIndexInView(*popup->colorTableView(), 1);
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0].red(), 1);
  EXPECT_EQ(chosen[0].green(), 254);
  EXPECT_EQ(ODToolSettingsPopup::currentToolSettingsPopup(), nullptr) << "closed after the choice";
}

TEST_F(IndexColorPopup, SameDocumentDoesNotReloadAndNoDelegateStillCloses) {
  auto data = indexed(4);
  ODIndexColorPalettePopup* popup = ODIndexColorPalettePopup::indexColorPalettePopup();
  popup->setDocumentData(data);
  EXPECT_EQ(popup->numberOfRowsInView(*popup->colorTableView()), 2);
  // The table is changed inside the same document, so the next setDocumentData returns early and
  // entry 0 keeps its green of 255.
  data->docData()->bildPtr()->Palette[0] = RGBColor{0, 0, 0};
  popup->setDocumentData(data);
  EXPECT_EQ(popup->colorPalette()[0].green(), 255) << "the colours loaded first are kept";
  // At 4 bits the last valid index is 15; 20 leaves the pop-up open, and 15 closes it although no
  // delegate was set.
  popup->setSelectedIndexInView(*popup->colorTableView(), 20);
  EXPECT_EQ(ODToolSettingsPopup::currentToolSettingsPopup(), popup);
  popup->setSelectedIndexInView(*popup->colorTableView(), 15);
  EXPECT_EQ(ODToolSettingsPopup::currentToolSettingsPopup(), nullptr);
  ODIndexColorPalettePopup* empty = ODIndexColorPalettePopup::indexColorPalettePopup();
  empty->setDocumentData(nullptr);
  EXPECT_TRUE(empty->colorPalette().empty());
  EXPECT_EQ(empty->numberOfColors(), 0);
}

}  // namespace
}  // namespace od
