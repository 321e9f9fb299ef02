/*
 * Divides a split view's width between canvas, divider and pane using plain integer arithmetic;
 * the one outside input is the stored width read from the user defaults. Where both minimums
 * cannot be met, clamping and layout alike favour the canvas.
 */
#include "Controllers/ImageWindow/ODEffectPaneRules.h"

#include <algorithm>

#include "Platform/Foundation/UserDefaults.h"

namespace od {

int effectPaneWidth(std::optional<long long> stored) {
  if (!stored || *stored < kEffectPaneMinimumWidth) return kEffectPaneMinimumWidth;
  // A stored width no screen could show is cut to one that still fits an int.
  return int(std::min<long long>(*stored, 1 << 20));
}

int effectPaneWidthForDefault(const char* key) {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  if (defaults.objectForKey(key).isNull()) return effectPaneWidth(std::nullopt);
  return effectPaneWidth(defaults.integerForKey(key));
}

int effectPaneDividerMinimum(int splitWidth, int divider, bool hidden) {
  return hidden ? splitWidth - divider : kEffectPaneMinimumCanvasWidth;
}

int effectPaneDividerMaximum(int splitWidth, int divider, bool hidden) {
  return hidden ? splitWidth - divider : splitWidth - divider - kEffectPaneMinimumWidth;
}

int effectPaneClampDivider(int position, int splitWidth, int divider, bool hidden) {
  const int low = effectPaneDividerMinimum(splitWidth, divider, hidden);
  const int high = effectPaneDividerMaximum(splitWidth, divider, hidden);
  // A split view too narrow for both minimums keeps the canvas's.
  return std::max(low, std::min(position, high));
}

ODEffectPaneLayout effectPaneLayout(int splitWidth, int divider, int paneWidth, bool hidden) {
  const int minimum = hidden ? 0 : kEffectPaneMinimumCanvasWidth;
  const int taken = hidden ? 0 : paneWidth;
  ODEffectPaneLayout layout;
  layout.canvasWidth = std::max(minimum, splitWidth - divider - taken);
  layout.paneX = layout.canvasWidth + divider;
  // Derived from the canvas width, so the parts still add up after the canvas was raised to its
  // minimum: split 500, divider 1 and pane 400 leave 99, the canvas takes 150 and the pane gets
  // 349.
  layout.paneWidth = hidden ? paneWidth : splitWidth - layout.canvasWidth - divider;
  return layout;
}

bool effectPaneNeedsWindowGrowth(int documentWidth, int contentWidth, int splitWidth, int divider) {
  // An exact fit needs no growth: with a divider of 1, a split of 451 is enough.
  return documentWidth > contentWidth || divider + kEffectPaneMinimumCanvasWidth + kEffectPaneMinimumWidth > splitWidth;
}

int effectPaneWindowGrowth(int paneWidth, int screenRight, int windowRight) {
  // Negative when the window reaches past the screen's right edge; the answer is then 0, so the
  // window is not shrunk.
  const int room = screenRight - windowRight;
  return room > 0 ? std::min(paneWidth, room) : 0;
}

}  // namespace od
