// The tool numbers of an image window and the special modes that take precedence over
// them: names, the view's tracker for each, what the toolbox opens for its settings, the
// tool the temporary flags of the view select, and the groups of tools other rules test for.
#pragma once

#include <cstdint>

namespace od {

struct ODToolDescription {
  std::int32_t number;
  const char* name;
  /// The view's mouse-down tracker; null for a tool that ignores clicks.
  const char* tracker;
  /// What a double click on the tool's toolbox cell opens; null for nothing.
  const char* settings;
};

struct ODSpecialToolKindDescription {
  std::int32_t kind;
  const char* mode;
  const char* tracker;  // null: clicks do nothing (the hand still drags with Space)
  const char* title;    // the mode bar's title; null for none
};

inline constexpr std::int32_t kODFirstTool = 0;
inline constexpr std::int32_t kODLastTool = 34;
inline constexpr std::int32_t kODHandTool = 1;
inline constexpr std::int32_t kODEyedropperTool = 10;

/// The tool's description; null for a number that is no tool (below 0, above 34).
const ODToolDescription* toolDescription(std::int32_t tool);
/// The special kind's description (kinds -1 to 11); null for any other number.
const ODSpecialToolKindDescription* specialToolKindDescription(std::int32_t kind);
/// The tracker a click starts: the hand's while Space is held, else the special mode's
/// when one is active, else the effective tool's; null when the click does nothing.
const char* trackerForClick(std::int32_t currentTool, std::int32_t specialKind, bool handHeld, bool eyedropperHeld);

/// The tool the view dispatches on without a special mode: the hand while Space is held,
/// else the eyedropper while Option alone is held, else the current tool.
inline std::int32_t effectiveToolNumber(std::int32_t currentTool, bool handHeld, bool eyedropperHeld) {
  return handHeld ? kODHandTool : eyedropperHeld ? kODEyedropperTool : currentTool;
}

// Groups of tools.
/// Selection tools whose selection the arrow keys move or resize (not the magic pen).
bool isArrowKeySelectionTool(std::int32_t tool);
/// Tools for which a non-empty selection stops the arrow keys from scrolling.
bool isSelectionKeepingArrowKeysTool(std::int32_t tool);
/// Tools whose mouse-down goes to the selection tracker.
bool isSelectionTrackerTool(std::int32_t tool);
bool isShapeTool(std::int32_t tool);
bool isBrushTool(std::int32_t tool);
bool isOneClickTool(std::int32_t tool);
/// The move tool and the text tool share the text tracker.
bool isTextTrackerTool(std::int32_t tool);

}  // namespace od
