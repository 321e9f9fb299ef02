/*
 * Runs the tone dialog settings against a map in place of the user defaults. The arrow cases put
 * their starting value straight into the map, so only the tested call can raise a notice. The
 * other tests read damaged values and look up sliders by tag.
 */
#include "Effects/Dialogs/States/ODToneDialogSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace od {
namespace {

struct Stored {
  std::map<std::string, double> values;
  int notices = 0;
  // Both functions capture this object, so it must outlive the settings that use them.
  ODToneSettingsStore store() {
    return {[this](const std::string& k) -> std::optional<double> {
              const auto f = values.find(k);
              return f == values.end() ? std::nullopt : std::optional<double>(f->second);
            },
            [this](const std::string& k, double v) { values[k] = v; }};
  }
};

TEST(ODToneDialogSettings, ArrowStepsStopAtTheRangeWithOneNoticePerChange) {
  // steps is multiplied by the setting's own step: 1.55 + 10 × 0.01 = 1.65 stops at 1.6, and 0.8 +
  // 10 × 0.05 = 1.3 stops at 1. Tags 999 and 109 belong to no slider, so those cases change
  // nothing.
  struct Case {
    const char* dialog;
    int tag;
    const char* key;
    double start;
    bool up;
    int steps;
    double after;
    bool changes;
  } cases[] = {
      {"balance", 100, "ODColorBalanceShadowCyanRed", 0.45, true, 10, 0.5, true},
      {"balance", 100, "ODColorBalanceShadowCyanRed", 0.5, true, 10, 0.5, false},
      {"balance", 302, "ODColorBalanceHighlightsYellowBlue", -0.49, false, 1, -0.5, true},
      {"balance", 999, "ODColorBalanceShadowCyanRed", 0.1, true, 1, 0.1, false},
      {"tones", 101, "ODHighlightsValue", 1.55, true, 10, 1.6, true},
      {"tones", 100, "ODShadowsValue", -0.25, false, 10, -0.3, true},
      {"tones", 100, "ODShadowsValue", -0.3, false, 1, -0.3, false},
      {"equalizer", 108, "ODEqualizerValue8", 0.8, true, 10, 1, true},
      {"equalizer", 108, "ODEqualizerValue8", 1, true, 10, 1, false},
      {"equalizer", 103, "ODEqualizerValue3", 0, true, 1, 0.05, true},
      {"equalizer", 109, "ODEqualizerValue0", 0, true, 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dialog << " " << c.tag << " from " << c.start);
    Stored stored;
    stored.values[c.key] = c.start;
    const std::string d = c.dialog;
    ODToneDialogSettings s(d == "balance" ? ODToneDialogSettings::colorBalanceSettings()
                           : d == "tones" ? ODToneDialogSettings::highlightsShadowsSettings()
                                          : ODToneDialogSettings::equalizerSettings(),
                           stored.store());
    s.changed = [&] { ++stored.notices; };
    EXPECT_EQ(s.changeSliderValue(c.tag, c.up, c.steps), c.changes);
    // Compared as floats, because the store receives values narrowed to float.
    EXPECT_FLOAT_EQ(float(s.value(c.key)), float(c.after));
    EXPECT_EQ(stored.notices, c.changes ? 1 : 0);
  }
}

TEST(ODToneDialogSettings, DamagedStoredValuesReadInsideTheRange) {
  Stored stored;
  stored.values["ODColorBalanceMidtonesCyanRed"] = 1e300;
  stored.values["ODColorBalanceMidtonesMagentaGreen"] = std::numeric_limits<double>::quiet_NaN();
  stored.values["ODHighlightsValue"] = -std::numeric_limits<double>::infinity();
  stored.values["ODShadowsValue"] = std::numeric_limits<double>::quiet_NaN();
  ODToneDialogSettings balance(ODToneDialogSettings::colorBalanceSettings(), stored.store());
  EXPECT_EQ(balance.value("ODColorBalanceMidtonesCyanRed"), 0.5);
  EXPECT_EQ(balance.value("ODColorBalanceMidtonesMagentaGreen"), 0);
  EXPECT_EQ(balance.value("ODColorBalanceShadowYellowBlue"), 0) << "nothing stored: neutral";
  ODToneDialogSettings tones(ODToneDialogSettings::highlightsShadowsSettings(), stored.store());
  // The neutral value here is 1, so 0 shows that an infinity is held to the end of the range and
  // not replaced as a NaN is.
  EXPECT_EQ(tones.value("ODHighlightsValue"), 0);
  EXPECT_EQ(tones.value("ODShadowsValue"), 0);
  // An arrow press from the clamped value moves from there.
  EXPECT_TRUE(balance.changeSliderValue(200, false, 10));
  EXPECT_FLOAT_EQ(float(stored.values["ODColorBalanceMidtonesCyanRed"]), 0.4f);
  tones.resetValues();
  EXPECT_EQ(stored.values["ODHighlightsValue"], 1);
  EXPECT_EQ(stored.values["ODShadowsValue"], 0);
  EXPECT_EQ(stored.notices, 0);
}

TEST(ODToneDialogSettings, TagsAreTheSlidersOnly) {
  // An empty store is enough, since looking up a tag never reads or writes.
  ODToneDialogSettings eq(ODToneDialogSettings::equalizerSettings(), {});
  // The loop runs past both ends of the nine bands, 100 to 108.
  for (int tag = 99; tag <= 110; ++tag) EXPECT_EQ(eq.settingForTag(tag) != nullptr, tag >= 100 && tag <= 108) << tag;
  ODToneDialogSettings balance(ODToneDialogSettings::colorBalanceSettings(), {});
  ASSERT_TRUE(balance.settingForTag(201));
  EXPECT_EQ(balance.settingForTag(201)->key, "ODColorBalanceMidtonesMagentaGreen");
  // Shadow tags end at 102 and midtone tags start at 200, so 103 falls in the gap.
  EXPECT_FALSE(balance.settingForTag(103));
}

}  // namespace
}  // namespace od
