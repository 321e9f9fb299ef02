// What the image window's side pane (the adjust and image-filter modes' panel right of the
// canvas) decides without widgets: its width, how far the divider may go, how the canvas
// and the pane share the split view, and whether and by how much the window grows for it.
#pragma once

#include <optional>

namespace od {

/// The canvas keeps at least this width beside a shown pane; the pane at least its own.
inline constexpr int kEffectPaneMinimumCanvasWidth = 150;
inline constexpr int kEffectPaneMinimumWidth = 300;
/// The pane slides in and out, and the window grows, in this many milliseconds.
inline constexpr int kEffectPaneAnimationMilliseconds = 250;

/// The pane width in use: the stored width, or the minimum when none is stored or the
/// stored one is smaller.
int effectPaneWidth(std::optional<long long> stored);
/// The pane width in use for the user default of that key (an integer of points).
int effectPaneWidthForDefault(const char* key);

/// The divider's smallest and largest positions (the canvas's right edge) in a split view
/// of the width with a divider of thickness d; while the pane is hidden both are at the
/// far right, so the divider cannot move.
int effectPaneDividerMinimum(int splitWidth, int divider, bool hidden);
int effectPaneDividerMaximum(int splitWidth, int divider, bool hidden);
/// A divider position kept inside those limits.
int effectPaneClampDivider(int position, int splitWidth, int divider, bool hidden);

/// How the split view lays out its two parts.
struct ODEffectPaneLayout {
  int canvasWidth = 0;
  int paneX = 0;
  int paneWidth = 0;
};
/// The canvas takes what the pane (of its current width) leaves, never below the canvas
/// minimum while the pane is shown; a hidden pane keeps its width and takes no room.
ODEffectPaneLayout effectPaneLayout(int splitWidth, int divider, int paneWidth, bool hidden);

/// Whether the window should grow for the pane: the picture is wider than its view, or
/// the split view has no room for the canvas and the pane at their minimums.
bool effectPaneNeedsWindowGrowth(int documentWidth, int contentWidth, int splitWidth, int divider);
/// By how much the window grows: the pane's width, at most the room right of the window
/// on its screen; nothing without room.
int effectPaneWindowGrowth(int paneWidth, int screenRight, int windowRight);

}  // namespace od
