/*
 * Drives the text palette's state object through its setters and checks the attributes, bounds,
 * notifications and archives that come out. Every test builds the state with fake fonts and an
 * in-memory store, then calls initAttributes before changing anything, because that call loads the
 * stored attributes or saves the first ones. The fixture's stored archive outlives a single state
 * object, so a second one made in the same test starts from what the first one saved. Two counters
 * tell saving apart from sending, and the run conversions are checked in both directions.
 */
#include "Views/Palettes/ODTextPaletteState.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "Platform/Foundation/KeyedArchive.h"

namespace od {
namespace {

// Sans has bold and italic faces, Mono only bold, Plain neither.
class FakeFonts : public ODTextPaletteFonts {
 public:
  std::vector<std::string> availableFamilies() const override { return {"Mono", "Plain", "Sans"}; }
  // The answer is the part of the wanted traits that the family can give. Bold and italic asked of
  // Mono come back as bold alone, which the family change test depends on.
  std::uint32_t availableTraits(const std::string& family, std::uint32_t wanted) const override {
    if (family == "Sans") return wanted;
    if (family == "Mono") return wanted & kODFontBoldTrait;
    return 0;
  }
  std::string userFontFamily() const override { return "Sans"; }
  double systemFontSize() const override { return 13; }
};

class TextPaletteState : public ::testing::Test {
 protected:
  // Empty stands for a first start. The store's two functions capture the fixture, so a state must
  // not be used after its test has ended.
  std::optional<ODTextPaletteState::Data> stored;
  int saves = 0, sends = 0;
  std::unique_ptr<ODTextPaletteState> make() {
    auto state = std::make_unique<ODTextPaletteState>(std::make_shared<FakeFonts>(),
                             ODTextPaletteState::Store{[this] { return stored; }, [this](const ODTextPaletteState::Data& d) {
                                stored = d;
                                ++saves;
                              }});
    // Set before the tests call initAttributes, so the send made by the first start is counted
    // too.
    state->setChangeAction([this] { ++sends; });
    return state;
  }
};

// Nothing stored, or a stored archive that is not the palette's: the user font at the
// system size with line height 1, already saved (and sent).
TEST_F(TextPaletteState, FirstStartIsSavedAndStoredAttributesComeBack) {
  for (const char* what : {"nothing", "another class", "garbage"}) {
    SCOPED_TRACE(what);
    if (std::string(what) == "nothing") stored.reset();
    if (std::string(what) == "another class")
      stored = KeyedArchiver::archivedDataWithRootObject(AttributedString("x"));
    // Only the opening bytes of a binary property list, so it looks like an archive at first but
    // has nothing to read.
    if (std::string(what) == "garbage") stored = ODTextPaletteState::Data{'b', 'p', 'l', 'i', 's', 't', '0'};
    // The three passes share the fixture, so the counts start again for each.
    saves = sends = 0;
    auto state_ = make();
  ODTextPaletteState& state = *state_;
    state.initAttributes();
    EXPECT_EQ(state.fontFamily(), "Sans");
    EXPECT_EQ(state.fontSize(), 13);
    EXPECT_EQ(state.lineHeightMultiple(), 1);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(sends, 1);
    // An assertion that ends the test, since the next line dereferences the optional.
    ASSERT_TRUE(stored);
    EXPECT_EQ(ODTextPaletteState::unarchivedAttributes(*stored), state.attributes());
  }
  // What was saved is what the next start loads, without saving again.
  auto first_ = make();
  ODTextPaletteState& first = *first_;
  first.initAttributes();
  first.setBold(true);
  first.setFontSize(30);
  first.setShadowed(true);
  first.setColor(ODRGBAColor{1, 0, 0, 1});
  first.setKern(2.5);
  // The setters above saved as well; only saves made by the second start may count from here.
  saves = 0;
  auto next_ = make();
  ODTextPaletteState& next = *next_;
  next.initAttributes();
  EXPECT_EQ(next.attributes(), first.attributes());
  EXPECT_EQ(saves, 0);
  EXPECT_TRUE(next.isBold());
  EXPECT_EQ(next.fontSize(), 30);
}

TEST_F(TextPaletteState, DrawMethodIsTheStrokeWidthsSign) {
  auto s_ = make();
  ODTextPaletteState& s = *s_;
  s.initAttributes();
  EXPECT_EQ(s.drawMethod(), 0);
  // A fill has width 0 and so no magnitude to carry over; the switch to stroke brings in the
  // default of 3.
  s.setDrawMethod(1);  // fill to stroke
  EXPECT_EQ(s.attributes().strokeWidth, 3);
  s.setStrokeWidth(5);
  s.setDrawMethod(2);  // stroke 5 to fill and stroke
  EXPECT_EQ(s.attributes().strokeWidth, -5);
  EXPECT_EQ(s.drawMethod(), 2);
  EXPECT_EQ(s.strokeWidth(), 5);
  s.setStrokeWidth(4);  // the sign kept
  EXPECT_EQ(s.attributes().strokeWidth, -4);
  s.setDrawMethod(0);
  EXPECT_EQ(s.attributes().strokeWidth, 0);
  EXPECT_FALSE(s.strokeWidthIsEnabled());
  // The 4 used before the fill is not remembered: the width was 0, so the default 3 comes back,
  // negative for fill and stroke.
  s.setDrawMethod(2);
  EXPECT_EQ(s.attributes().strokeWidth, -3);
  // A number that names no draw method falls back to fill, hence width 0.
  s.setDrawMethod(7);
  EXPECT_EQ(s.attributes().strokeWidth, 0);
  s.setOutlined(true);
  EXPECT_EQ(s.attributes().strokeWidth, 3);
  EXPECT_TRUE(s.isOutlined());
  s.setStrokeWidth(250);
  EXPECT_EQ(s.strokeWidth(), 100);
  // Each of these announces the draw method's keys.
  std::vector<std::string> heard;
  // The width is already positive, so setDrawMethod(1) below changes no value, yet the four keys
  // are still announced. The count is a total over all the observers.
  for (const char* key : {"outlined", "drawMethod", "strokeWidthIsEnabled", "strokeWidth"})
    s.addObserver(key, [&heard](const std::string& k, KeyValueChange c) {
      if (c == KeyValueChange::didChange) heard.push_back(k);
    });
  s.setDrawMethod(1);
  EXPECT_EQ(heard.size(), 4u);
}

TEST_F(TextPaletteState, ShadowSettingsNeedAShadow) {
  auto s_ = make();
  ODTextPaletteState& s = *s_;
  s.initAttributes();
  // The first start has already sent once, so the count is compared with this value and not with
  // zero.
  const int before = sends;
  s.setShadowBlurRadius(4);
  s.setShadowOffsetX(7);
  s.setShadowColor(ODRGBAColor{1, 0, 0, 1});
  EXPECT_FALSE(s.isShadowed());
  EXPECT_EQ(sends, before);
  EXPECT_EQ(s.shadowColor(), ODRGBAColor::black());
  // The new shadow starts from standard values: the blur of 4, the offset of 7 and the red refused
  // above leave no trace. Its offset is about 1.5 long at 45 degrees, 1.06 on each axis.
  s.setShadowed(true);
  EXPECT_EQ(s.shadowOffsetX(), 1.06066036);
  EXPECT_EQ(s.shadowOffsetY(), -1.06066036);
  EXPECT_EQ(s.shadowColor().alpha, 0.333333);
  EXPECT_EQ(s.shadowBlurRadius(), 0);
  s.setShadowOffsetY(-6);
  EXPECT_EQ(s.shadowOffsetX(), 1.06066036);  // the other component kept
  EXPECT_EQ(s.shadowOffsetY(), -6);
  s.setShadowOffsetX(1e9);
  EXPECT_EQ(s.shadowOffsetX(), kTextShadowOffsetRange.maximum);
  // The vertical offset is still -6 here, because the horizontal change kept it.
  const int sent = sends;
  s.setShadowOffsetY(-6);  // the same offset sends nothing
  EXPECT_EQ(sends, sent);
  s.setShadowed(false);
  EXPECT_EQ(s.shadowOffsetX(), 0);
}

// Bold and italic only where the family has such a face; a family change keeps the
// traits it can.
TEST_F(TextPaletteState, TraitsFollowTheFamily) {
  auto s_ = make();
  ODTextPaletteState& s = *s_;
  s.initAttributes();
  EXPECT_TRUE(s.hasBold());
  EXPECT_TRUE(s.hasItalic());
  s.setBold(true);
  s.setItalic(true);
  EXPECT_TRUE(s.isBold() && s.isItalic());
  std::vector<std::string> heard;
  // Observed only after bold and italic were set, so the five calls come from the family change.
  // isBold is announced although its value stays true.
  for (const char* key : {"fontFamily", "hasBold", "hasItalic", "isItalic", "isBold"})
    s.addObserver(key, [&heard](const std::string& k, KeyValueChange c) {
      if (c == KeyValueChange::didChange) heard.push_back(k);
    });
  s.setFontFamily("Mono");
  EXPECT_EQ(heard.size(), 5u);
  EXPECT_TRUE(s.isBold());
  EXPECT_FALSE(s.isItalic());
  EXPECT_FALSE(s.hasItalic());
  // Mono has no italic face, so the request is refused and the state stays as it was.
  s.setItalic(true);
  EXPECT_FALSE(s.isItalic());
  s.setFontFamily("Plain");
  EXPECT_FALSE(s.isBold());
  EXPECT_FALSE(s.hasBold());
}

TEST_F(TextPaletteState, FontSizeTextsAndTheExtraMenuItem) {
  struct Case {
    double size;
    const char* text;
  };
  // Sizes are rounded to one decimal and a zero decimal is dropped: 12.04 becomes 12.0 and reads
  // "12 pt", while 9.96 rounds up to "10 pt".
  for (const Case& c : {Case{12, "12 pt"}, Case{12.04, "12 pt"}, Case{12.5, "12.5 pt"}, Case{9.96, "10 pt"},
                        Case{1024, "1024 pt"}})
    EXPECT_EQ(ODTextPaletteState::stringForFontSize(c.size), c.text) << c.size;

  ODFontSizeMenu menu({9, 12, 24});
  menu.selectFontSize(12);
  EXPECT_FALSE(menu.sizeMenuItemAdded());
  EXPECT_EQ(menu.items().size(), 3u);
  // A size outside the presets puts two rows on top, the item and a separator, so 3 items become
  // 5. Selecting it again must replace them or leave them, not add two more.
  menu.selectFontSize(12.5);
  menu.selectFontSize(12.5);  // not a second extra item
  ASSERT_EQ(menu.items().size(), 5u);
  EXPECT_EQ(menu.items()[0].title, "12.5 pt");
  // The tag holds whole points, so only the title shows the half.
  EXPECT_EQ(menu.items()[0].tag, 12);
  EXPECT_TRUE(menu.items()[1].isSeparator());
  menu.selectFontSize(24);  // a preset: the extra item goes
  EXPECT_FALSE(menu.sizeMenuItemAdded());
  EXPECT_EQ(menu.items().size(), 3u);
  EXPECT_EQ(menu.items()[0].title, "9 pt");
}

// The restyling of a run: its shadow goes, the palette's attributes over it, what the
// palette does not hold kept; the number fields hold their bounds.
TEST_F(TextPaletteState, ConvertAttributesAndBounds) {
  auto s_ = make();
  ODTextPaletteState& s = *s_;
  s.initAttributes();
  s.setBold(true);
  s.setFontSize(40);
  // Differs from the palette in font, shadow, colour and paragraph style, so each assertion shows
  // which side won.
  ODTextAttributes run;
  run.font = ODFontDescription{"Plain", 10, 0};
  run.shadow = ODTextPaletteState::standardShadow();
  run.foregroundColor = ODRGBAColor{0, 0, 1, 1};
  run.paragraphStyle = ODParagraphStyle{ODTextAlignment::left, ODLineBreakMode::truncatingTail};
  const ODTextAttributes out = s.convertAttributes(run);
  EXPECT_FALSE(out.shadow);
  EXPECT_EQ(out.font, (ODFontDescription{"Sans", 40, kODFontBoldTrait}));
  EXPECT_EQ(out.foregroundColor, run.foregroundColor);  // the palette has no colour yet
  // Paragraph styles are merged by field: the alignment now comes from the palette, the truncation
  // still from the run.
  s.setAlignment(ODTextAlignment::center);
  s.setColor(ODRGBAColor{0, 1, 0, 1});
  const ODTextAttributes centred = s.convertAttributes(run);
  EXPECT_EQ(centred.paragraphStyle->alignment, ODTextAlignment::center);
  EXPECT_EQ(centred.paragraphStyle->lineBreakMode, ODLineBreakMode::truncatingTail);
  EXPECT_EQ(centred.foregroundColor, (ODRGBAColor{0, 1, 0, 1}));

  s.setFontSize(0);
  EXPECT_EQ(s.fontSize(), 1);
  s.setFontSize(5000);
  EXPECT_EQ(s.fontSize(), 1024);
  s.setKern(-300);
  EXPECT_EQ(s.kern(), -100);
  s.setKern(1.1);
  // The literal needs its suffix: 1.1 has no exact binary form, so the double and the float differ
  // and a comparison with plain 1.1 would fail.
  EXPECT_EQ(s.attributes().kern, 1.1f);  // single precision
  s.setLineHeightMultiple(11);
  EXPECT_EQ(s.lineHeightMultiple(), 10);
  // Comparisons with NaN are false, so a plain clamp could let it through. It must end at the
  // lower bound, 1.
  s.setFontSize(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(s.fontSize(), 1);
}

// A text run carries the draw method (the stroke width's sign), the stroke colour and
// the line height; the palette takes them back from a run, and a run without them is
// drawn filled.
TEST_F(TextPaletteState, RunsCarryDrawMethodStrokeAndLineHeight) {
  auto s_ = make();
  ODTextPaletteState& s = *s_;
  s.initAttributes();
  struct Case {
    std::int64_t method;
    double width;
    double runWidth;
  };
  // The last column is the signed width expected in the run: method 2 with width 5 gives -5. The
  // cases run on one state, so each starts from the previous one's settings.
  const Case cases[] = {{0, 0, 0}, {1, 5, 5}, {2, 5, -5}, {2, 12.5, -12.5}, {1, 100, 100}};
  for (const Case& c : cases) {
    s.setDrawMethod(c.method);
    // The method goes first because setting a width keeps the current sign. Fill is skipped, as
    // its width has to stay 0.
    if (c.method != 0) s.setStrokeWidth(c.width);
    s.setStrokeColor(ODRGBAColor{1, 0, 0, 1});
    s.setLineHeightMultiple(2.5);
    ODTextAttributes run;
    // Line height 1 must give way to the palette's 2.5, while the truncating mode must survive.
    run.paragraphStyle = ODParagraphStyle{ODTextAlignment::left, ODLineBreakMode::truncatingTail, 1};
    const ODTextAttributes out = s.convertAttributes(run);
    EXPECT_EQ(out.strokeWidth, c.runWidth) << c.method << " " << c.width;
    EXPECT_EQ(out.strokeColor, (ODRGBAColor{1, 0, 0, 1}));
    ASSERT_TRUE(out.paragraphStyle);
    EXPECT_EQ(out.paragraphStyle->lineHeightMultiple, 2.5);
    EXPECT_EQ(out.paragraphStyle->lineBreakMode, ODLineBreakMode::truncatingTail);
    const ODTextPaletteAttributes back = ODTextPaletteState::attributesFromText(out);
    EXPECT_EQ(back.strokeWidth, c.runWidth);
    EXPECT_EQ(back.strokeColor, out.strokeColor);
    EXPECT_EQ(back.lineHeightMultiple, 2.5);
  }
  ODTextAttributes old;
  old.font = ODFontDescription{"Sans", 12, 0};
  EXPECT_EQ(ODTextPaletteState::attributesFromText(old).strokeWidth, 0);
  // Values read from a run are bounded like typed ones, so 1e9 arrives as 100.
  old.strokeWidth = 1e9;  // beyond the field's bound
  EXPECT_EQ(ODTextPaletteState::attributesFromText(old).strokeWidth, 100);
}

}  // namespace
}  // namespace od
