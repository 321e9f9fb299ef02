#include "Browser/Views/ODQuickLookFrameRules.h"

#include <gtest/gtest.h>

namespace od {
namespace {

TEST(QuickLookFrameRules, TheStoredFrameIsMovedThenShrunkIntoTheScreen) {
  const ODBrowserRect screen{0, 0, 1440, 900};
  struct Case {
    const char* name;
    std::optional<std::string_view> stored;
    ODBrowserRect expected;
  } cases[] = {
      {"nothing stored", std::nullopt, {360, 225, 720, 450}},
      {"does not parse", "{{10, 20}, {wide, 30}}", {360, 225, 720, 450}},
      {"inside stays", "{{100, 100}, {600, 400}}", {100, 100, 600, 400}},
      {"too far right moves left", "{{940, 100}, {600, 400}}", {840, 100, 600, 400}},
      {"too far right and too wide", "{{100, 100}, {1540, 400}}", {0, 100, 1440, 400}},
      {"below and left of the screen", "{{-50, -80}, {600, 400}}", {0, 0, 600, 400}},
      {"above the top moves down", "{{100, 700}, {600, 400}}", {100, 500, 600, 400}},
  };
  for (const Case& c : cases) EXPECT_EQ(quickLookPanelFrame(c.stored, screen), c.expected) << c.name;
  // A visible frame away from the origin (a menu bar, a second screen's main screen).
  EXPECT_EQ(quickLookPanelFrame(std::nullopt, ODBrowserRect{0, 40, 1000, 800}), (ODBrowserRect{250, 240, 500, 400}));
}

// The preview palette's stored frame: fitted into the one screen (moved, then cut to the
// visible frame), used as it stands with two screens, none when nothing usable is stored.
TEST(QuickLookFrameRules, PreviewPaletteFrameFitsOnlyOnOneScreen) {
  const ODBrowserRect screen{0, 0, 1440, 900};
  struct Case {
    const char* name;
    std::optional<std::string_view> stored;
    int screens;
    std::optional<ODBrowserRect> expected;
  } cases[] = {
      {"nothing stored", std::nullopt, 1, std::nullopt},
      {"empty", "{{0, 0}, {0, 0}}", 1, std::nullopt},
      {"off the right and top", "{{1300, 800}, {300, 500}}", 1, ODBrowserRect{1140, 400, 300, 500}},
      {"larger than the screen", "{{-20, -30}, {1600, 1000}}", 1, ODBrowserRect{0, 0, 1440, 900}},
      {"two screens: unchanged", "{{1300, 800}, {300, 500}}", 2, ODBrowserRect{1300, 800, 300, 500}},
  };
  for (const Case& c : cases) EXPECT_EQ(previewPaletteFrame(c.stored, screen, c.screens), c.expected) << c.name;
}

}  // namespace
}  // namespace od
