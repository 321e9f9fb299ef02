/*
 * Pushes pointer positions, sizes, colours, comments and text objects into a palette state and
 * compares the texts and heights that come out. The unit lives in the preferences of the shared
 * context and the resolution in a bridge object that the state holds weakly, so a test keeps its
 * own pointer to the picture while the state is in use. The expected strings pin rounding and the
 * number of decimals as well as the values. Announcements are checked through observers that
 * record the keys they hear.
 */
#include "Views/Palettes/ODPositionPaletteState.h"

#include <gtest/gtest.h>

#include "Backend/Shared/ImageRecord/ODText.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/ODQContexts.h"
#include "Bridge/DataBridge/DataBridgeCommandsTestSupport.h"

namespace od {
namespace {

// Lends the bridge's test support the two inputs a length depends on: the unit and the resolution.
class PositionPaletteState : public testsupport::DataBridgeCommands {
 protected:
  // Writes to the shared context, so the unit stays in force for states made later. A test that
  // checks lengths sets the unit it needs first.
  void setUnit(std::int64_t unit) {
    ODImageDocumentDataBridge::sharedContext()->userDefaults()->setValueForKey(PropertyValue(unit), "measurementUnits");
  }
  // Both axes get the same resolution, so x and y convert by the same factor.
  std::shared_ptr<ODImageDocumentDataBridge> image(std::size_t w, std::size_t h, double dpi) {
    auto data = picture(w, h);
    data->setImageXDpi(dpi);
    data->setImageYDpi(dpi);
    return data;
  }
};

// Rows count from the top; a pointer outside the image, or with one negative
// coordinate, empties both fields; lengths follow the unit and the resolution.
TEST_F(PositionPaletteState, PositionInUnits) {
  struct Case {
    std::int64_t unit;
    double dpi;
    CGPoint pointer;
    const char *x, *y;
  };
  // The pictures are 100 rows high, so pointer y 0 is row 100 - 1 - 0 = 99 and y 99 is row 0. The
  // lengths go through inches: 288 pixels at 144 dpi are 2.00 inches, 72 pixels at 72 dpi are 25.4
  // mm or 2.54 cm, 144 pixels at 144 dpi are 72.0 points, and 24 pixels at 72 dpi are a third of
  // an inch, 2.0 picas.
  const Case cases[] = {
      {1, 72, {10, 0}, "10", "99"},     {1, 72, {10, 99}, "10", "0"},     {1, 72, {-1, -1}, "", ""},
      {1, 72, {-3, 40}, "", ""},        {4, 144, {288, 99}, "2.00", "0.00"}, {2, 72, {72, 99}, "25.4", "0.0"},
      {3, 72, {72, 99}, "2.54", "0.00"}, {5, 144, {144, 99}, "72.0", "0.0"}, {6, 72, {24, 99}, "2.0", "0.0"},
  };
  for (const Case& c : cases) {
    setUnit(c.unit);
    ODPositionPaletteState state;
    auto data = image(300, 100, c.dpi);
    state.setDocumentData(data);
    // Fills both fields first. A new state starts with empty texts, so without this step the cases
    // that expect empty fields would pass even if nothing were cleared.
    state.setPosition(CGPointMake(5, 5));
    state.setPosition(c.pointer);
    EXPECT_EQ(state.fields().x, c.x) << c.unit << " " << c.pointer.x;
    EXPECT_EQ(state.fields().y, c.y) << c.unit << " " << c.pointer.y;
  }
  // Puts pixels back, as the preference outlives this test.
  setUnit(1);
}

// Mirrored rows at the same x each update y; in selection mode the pointer is ignored.
TEST_F(PositionPaletteState, SelectionModeAndMirroredRows) {
  setUnit(1);
  ODPositionPaletteState state;
  auto data = image(20, 100, 72);
  state.setDocumentData(data);
  state.setPosition(CGPointMake(4, 30));
  EXPECT_EQ(state.fields().y, "69");
  // Row 100 - 1 - 69 = 30. The x is still 4, so a check for change that looked at x alone would
  // miss this move.
  state.setPosition(CGPointMake(4, 69));
  EXPECT_EQ(state.fields().y, "30");
  state.setSelectionModeActive(true);
  // The getter answers (-1, -1) during selection mode, but the stored position is kept: once the
  // mode ends, row 30 is back, not the row of the (1, 1) pushed meanwhile.
  EXPECT_EQ(state.position().x, -1);
  state.setPosition(CGPointMake(1, 1));
  EXPECT_EQ(state.fields().y, "30");
  state.setSelectionModeActive(false);
  EXPECT_EQ(state.position().y, 30);
}

TEST_F(PositionPaletteState, RectangleSelectionValues) {
  setUnit(1);
  ODPositionPaletteState state;
  auto data = image(600, 600, 72);
  state.setDocumentData(data);
  state.setSelection(CGSizeMake(300, 400));  // outside selection mode: ignored
  EXPECT_EQ(state.selection().width, 0);
  state.setSelectionModeActive(true);
  state.setRectangleSelection(true);
  // A 3-4-5 triangle keeps the results whole: the diagonal is the root of 90000 + 160000, which is
  // 500, the area is 300 × 400 = 120000 and the ratio is 300 / 400 = 0.75.
  state.setSelection(CGSizeMake(300, 400));
  const auto& f = state.fields();
  EXPECT_EQ(f.w, "300");
  EXPECT_EQ(f.h, "400");
  EXPECT_EQ(f.d, "500");
  EXPECT_EQ(f.a, "120000");
  EXPECT_EQ(f.ratio, "0.75");
  EXPECT_EQ(state.contentHeight(), 88);
}

// A colour shows 8- or 16-bit components and its HTML form; colour and comment clear
// each other and the rectangle flag; the content height follows what is shown.
TEST_F(PositionPaletteState, ColourCommentAndContentHeights) {
  ODPositionPaletteState state;
  auto data = image(10, 10, 72);
  state.setDocumentData(data);
  std::vector<std::string> heard;
  for (const char* key : {"isRectangleSelection", "color", "comment", "isTextPaletteVisible", "contentHeight"})
    state.addObserver(key, [&](const std::string& k, KeyValueChange c) {
      // Counts the closing half of each announcement, so one change of a key adds one entry.
      if (c == KeyValueChange::didChange) heard.push_back(k);
    });
  EXPECT_EQ(state.contentHeight(), 44);
  state.setColor(ODPositionPaletteState::Color{1.0, 0.5, 0.0, 1.0});
  EXPECT_EQ(state.fields().r, "255");
  // 0.5 × 255 = 127.5 is rounded up to 128, which is 80 in the hexadecimal form.
  EXPECT_EQ(state.fields().g, "128");
  EXPECT_EQ(state.fields().html, "#ff8000");
  EXPECT_EQ(state.contentHeight(), 88);
  heard.clear();
  state.setColor(ODPositionPaletteState::Color{1.0, 0.5, 0.0, 1.0});
  EXPECT_TRUE(heard.empty()) << "the same colour again announces nothing";
  state.setComment(std::string("12.50\u00b0\n"));
  EXPECT_FALSE(state.color());
  EXPECT_EQ(state.fields().comment, "12.50\u00b0\n");
  EXPECT_EQ(state.contentHeight(), 68);
  // The five observed keys are announced together, once each, though the comment replaces a colour
  // in the same step.
  EXPECT_EQ(heard.size(), 5u);
  // Selection mode stays on while the comment is set. The getter needs both flags, so its false
  // result below can come from the cleared rectangle flag alone.
  state.setSelectionModeActive(true);
  state.setRectangleSelection(true);
  state.setComment(std::string("x"));
  EXPECT_FALSE(state.isRectangleSelection()) << "a comment clears the rectangle flag";
  state.setComment(std::nullopt);
  state.setSelectionModeActive(false);
  auto text = ODText::text();
  state.setSelectedText(text);
  EXPECT_TRUE(state.isTextPaletteVisible());
  EXPECT_EQ(state.contentHeight(), 128);
  // A colour takes the text group out of view although the text object is still alive.
  state.setColor(ODPositionPaletteState::Color{0, 0, 0, 1});
  EXPECT_FALSE(state.isTextPaletteVisible());

  // A 16-bit picture shows the components in 0...65535.
  auto deep = modelOf(ContextPtr(ODQCreateBitmapContextForColorModel(4, 4, 64, kODQModelRGB, false)));
  ASSERT_EQ(deep->bitsPerComponent(), 16);
  ODPositionPaletteState sixteen;
  sixteen.setDocumentData(deep);
  sixteen.setColor(ODPositionPaletteState::Color{1.0, 0.5, 0.0, 1.0});
  EXPECT_EQ(sixteen.fields().r, "65535");
  // 0.5 × 65535 = 32767.5 rounds to 32768, while the HTML form stays at 8 bits per component.
  EXPECT_EQ(sixteen.fields().g, "32768");
  EXPECT_EQ(sixteen.fields().html, "#ff8000");
}

}  // namespace
}  // namespace od
