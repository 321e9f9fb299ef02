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

}  // namespace
}  // namespace od
