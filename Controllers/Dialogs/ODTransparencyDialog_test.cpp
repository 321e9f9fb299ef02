// The transparency dialog: the grid and index follow the depth, live changes reach the
// document without undo, turning the switch off and Cancel bring back the opening state,
// OK leaves one undo step, and a still picture shows no frames box.
#include "Controllers/Dialogs/ODTransparencyDialog.h"

#include <gtest/gtest.h>

#include <QDialog>

#include "Bridge/DataBridge/DataBridgeCommandsTestSupport.h"
#include "Extensions/Foundation/ODTestApplication.h"

namespace od {
namespace {

// The defaulted comparison lets a test check colour, index and switch in one EXPECT_EQ.
struct State {
  RGBColor colour{};
  std::int64_t index = 0;
  bool on = false;
  bool operator==(const State&) const = default;
};

class TransparencyDialogTest : public testsupport::DataBridgeCommands {
 protected:
  void SetUp() override {
    ensureTestApplication();
    DataBridgeCommands::SetUp();
  }
  // Writes the depth straight into the picture, so the dialog takes it for a palette one. Red is i
  // * 257 and so differs in each entry: entry 2 is (514, 200, 65021), and a colour names exactly
  // one index.
  std::shared_ptr<ODImageDocumentDataBridge> indexed(int bits) {
    auto data = picture(8, 4);
    data->docData()->bildPtr()->BitsProPixel = bits;
    std::vector<RGBColor> table;
    for (int i = 0; i < 256; ++i) table.push_back(RGBColor{UInt16(i * 257), UInt16(i * 100), UInt16((255 - i) * 257)});
    data->setColorPalette(table);
    return data;
  }
  static State state(ODImageDocumentDataBridge& data) {
    State s;
    data.getTransparentColor(&s.colour, &s.index, &s.on);
    return s;
  }
};

TEST_F(TransparencyDialogTest, LiveChangesWithoutUndoAndOneStepOnOk) {
  auto data = indexed(4);
  // Set without an undo step and before the steps are counted, so the count below covers the
  // dialog's work alone.
  data->setTransparentColor(data->colorPalette()[2], 2, false, false, false);
  const State opening = state(*data);
  const std::size_t steps = manager->undoCount();
  auto dialog = ODTransparencyDialog::transparencyDialogWithDocumentData(data);
  ASSERT_NE(dialog->window(), nullptr);
  dialog->prepareToShow();
  EXPECT_EQ(dialog->numberOfColors(), 16);
  EXPECT_EQ(dialog->colorTableView()->numberOfRows(), 2);
  EXPECT_EQ(dialog->colorIndex(), 2);
  // The still picture has no frames box.
  EXPECT_TRUE(dialog->applyForAllFramesCheckbox()->isHidden());

  dialog->setShouldMakeColorTrasparent(true);
  dialog->setColorIndex(10);
  EXPECT_EQ(state(*data).index, 10);
  EXPECT_TRUE(state(*data).on);
  dialog->setColorIndex(40);  // past the table: its last entry
  EXPECT_EQ(dialog->colorIndex(), 15);
  EXPECT_EQ(state(*data).index, 15);
  // Three live changes so far, and the undo stack has not grown.
  EXPECT_EQ(manager->undoCount(), steps);
  // Off brings back the opening state; on again the chosen colour.
  dialog->setShouldMakeColorTrasparent(false);
  EXPECT_EQ(state(*data), opening);
  dialog->setShouldMakeColorTrasparent(true);
  EXPECT_EQ(state(*data).index, 15);

  dialog->performOk();
  EXPECT_EQ(state(*data).index, 15);
  EXPECT_TRUE(state(*data).on);
  EXPECT_EQ(manager->undoCount(), steps + 1);
  manager->undo();
  // One undo must lead from entry 15 past the live changes to entry 2, switched off.
  EXPECT_EQ(state(*data), opening);
}

TEST_F(TransparencyDialogTest, CancelRestoresAndStoredIndexesAreHeld) {
  auto data = indexed(8);
  // An index of 300 lies past the 256 entries. The dialog holds it to 255, yet Cancel must bring
  // back just what the document reported before.
  data->setTransparentColor(data->colorPalette()[255], 300, true, false, false);
  const State opening = state(*data);
  auto dialog = ODTransparencyDialog::transparencyDialogWithDocumentData(data);
  ASSERT_NE(dialog->window(), nullptr);
  dialog->prepareToShow();
  EXPECT_EQ(dialog->colorIndex(), 255);
  EXPECT_TRUE(dialog->shouldMakeColorTrasparent());
  dialog->setColorIndex(7);
  dialog->setColorIndex(-3);
  EXPECT_EQ(dialog->colorIndex(), 0);
  // A background colour the table lacks takes entry 0.
  dialog->setColorIndex(9);
  // No entry equals this colour, since each red value is a multiple of 257. The index starts at 9,
  // so ending at 0 shows that the fallback ran.
  data->setToolBackColor(RGBColor{1, 2, 3});
  dialog->backgroundColor();
  EXPECT_EQ(dialog->colorIndex(), 0);
  const std::size_t steps = manager->undoCount();
  dialog->performCancel();
  EXPECT_EQ(state(*data), opening);
  EXPECT_EQ(manager->undoCount(), steps);
}

TEST_F(TransparencyDialogTest, DeepPicturesChooseAColourWithoutAGrid) {
  auto data = picture(8, 4);
  // Guards the premise: with a palette depth the grid would stay and the checks below would mean
  // nothing.
  ASSERT_GE(data->bitsPerPixel(), 24);
  auto dialog = ODTransparencyDialog::transparencyDialogWithDocumentData(data);
  QDialog* w = dialog->window();
  ASSERT_NE(w, nullptr);
  // Gives the window its full height with grid and index row, so that the later comparison
  // measures their removal.
  w->adjustSize();
  const int before = w->height();
  dialog->prepareToShow();
  EXPECT_TRUE(dialog->colorTableView()->isHidden());
  EXPECT_LT(w->height(), before);
  dialog->setShouldMakeColorTrasparent(true);
  // The switch is already on, so the colour has to reach the document in this call, with no table
  // entry involved.
  dialog->setColor(RGBColor{0xffff, 0, 0});
  EXPECT_TRUE(state(*data).on);
  EXPECT_EQ(state(*data).colour, (RGBColor{0xffff, 0, 0}));
  dialog->performCancel();
  EXPECT_FALSE(state(*data).on);
}

}  // namespace
}  // namespace od
