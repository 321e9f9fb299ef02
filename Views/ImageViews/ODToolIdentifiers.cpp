/*
 * Maps tool numbers and special tool kinds to their names, mouse tracker names and settings panels
 * through two constant tables. A click is resolved in a fixed order: the held hand tool, then an
 * active special kind, then the effective tool. The predicates at the end group tools by number,
 * several of them repeating groupings found in the tracker column, so table and predicates have to
 * be changed together.
 */
#include "Views/ImageViews/ODToolIdentifiers.h"

#include <initializer_list>
#include <iterator>

namespace od {

namespace {

// Trackers used by several entries are named once here, so the tools of a group carry the same
// text.
constexpr const char* kSelectionTracker = "trackMouseForSelectionToolWithEvent";
constexpr const char* kBrushTracker = "trackMouseForBrushToolWithEvent";
constexpr const char* kShapeTracker = "trackMouseForShapeToolWithEvent";
constexpr const char* kOneClickTracker = "trackMouseForOneClickToolWithEvent";
constexpr const char* kTextTracker = "trackMouseForTextToolWithEvent";
constexpr const char* kPenTracker = "trackMouseForPenAndEraserToolWithEvent";
constexpr const char* kRotationTracker = "trackMouseForRotationWithEvent";

// The tool number is used directly as the index, so entry n must describe tool n, with no gaps or
// reordering.
constexpr ODToolDescription kTools[] = {
    {0, "move tool", kTextTracker, nullptr},
    {1, "hand tool", "trackMouseForHandToolWithEvent", nullptr},
    {2, "lasso selection tool", kSelectionTracker, nullptr},
    {3, "rectangle selection tool", kSelectionTracker, "ODSelectionOptionsDialog"},
    {4, "ellipse selection tool", kSelectionTracker, "ODEllipseSelectionToolSettingsPopup"},
    {5, "magic pen tool", kSelectionTracker, "ODMagicPenToolPopupSettings"},
    {6, "polygon lasso tool", kSelectionTracker, nullptr},
    {7, "no tool", nullptr, nullptr},
    {8, "eraser tool", kPenTracker, "ODEraserToolSettingsPopup"},
    {9, "pen tool", kPenTracker, "ODPenToolSettingsPopup"},
    {10, "eyedropper tool", "trackMouseForEyedropperToolWithEvent", "ODEyedropperToolSettingsPopup"},
    {11, "fill tool", kOneClickTracker, "ODFillToolSettingsPopup"},
    {12, "line tool", "trackMouseForLineToolWithEvent", "ODLineToolSettingsPopup"},
    {13, "zoom tool", "trackMouseForZoomToolWithEvent", nullptr},
    {14, "filled rectangle tool", kShapeTracker, "ODShapeToolSettingsPopup"},
    {15, "rectangle tool", kShapeTracker, "ODShapeToolSettingsPopup"},
    {16, "filled rounded rectangle tool", kShapeTracker, "ODRoundedRectangleToolSettingsPopup"},
    {17, "rounded rectangle tool", kShapeTracker, "ODRoundedRectangleToolSettingsPopup"},
    {18, "filled ellipse tool", kShapeTracker, "ODShapeToolSettingsPopup"},
    {19, "ellipse tool", kShapeTracker, "ODShapeToolSettingsPopup"},
    {20, "text tool", kTextTracker, "ODTextToolSettingsPopup"},
    {21, "transparency tool", kOneClickTracker, "ODTransparencyDialog"},
    {22, "stamp tool", "trackMouseForStampToolWithEvent", "ODStampToolSettingsPopup"},
    {23, "caliper tool", "trackMouseForCaliperRuleToolWithEvent", "ODCaliperToolSettingsPopup"},
    {24, "smudge tool", "trackMouseForSmudgeToolWithEvent", "ODSmudgeToolSettingsPopup"},
    {25, "slice tool", "trackMouseForSliceToolWithEvent", "ODSlicePalette"},
    {26, "red eye tool", kOneClickTracker, "ODRedEyePalette"},
    {27, "white point tool", kOneClickTracker, "ODWhitePointToolSettingsPopup"},
    {28, "soft brush tool", kBrushTracker, "ODSoftBrushPalette"},
    {29, "dodge brush tool", kBrushTracker, "ODDodgeBrushPalette"},
    {30, "burn brush tool", kBrushTracker, "ODBurnBrushPalette"},
    {31, "blur brush tool", kBrushTracker, "ODBlurBrushPalette"},
    {32, "sharpen brush tool", kBrushTracker, "ODSharpenBrushPalette"},
    {33, "sponge brush tool", kBrushTracker, "ODSpongeBrushPalette"},
    {34, "cross-hair tool", "trackMouseForCrossHairToolWithEvent", "ODCrossHairToolSettingsPopup"},
};
// This catches a missing or surplus entry at compile time, but not two entries that have changed
// places.
static_assert(std::size(kTools) == kODLastTool + 1);

// The first entry is kind -1, so a kind is found at index kind + 1: kind 4 is the sixth entry.
constexpr ODSpecialToolKindDescription kSpecialKinds[] = {
    {-1, "closing a Core Image filter or adjust mode", nullptr, nullptr},
    {0, "none", nullptr, nullptr},
    {1, "rotate with a line", kRotationTracker, "Rotation"},
    {2, "unnamed", nullptr, nullptr},
    {3, "rotate with a line, then the rotate dialog", kRotationTracker, "Rotation"},
    {4, "red eye pro", "trackMouseForRedEyeProWithEvent", "Red Eye Pro"},
    {5, "unskew", "trackMouseForUnskewWithEvent", "Unskew"},
    {6, "live rotate with a line", kRotationTracker, "Rotation"},
    {7, "live rotate with a line, then the rotate dialog", kRotationTracker, "Rotation"},
    {8, "white point", "trackMouseForWhitePointWithEvent", "White Point"},
    {9, "Core Image filter points", "trackMouseForCoreImageFiltersWithEvent", "Image Filters"},
    {10, "adjust", nullptr, "Adjust"},
    {11, "layer transform", "trackMouseForLayerTransformWithEvent", "Transform"},
};

bool toolIsOneOf(std::int32_t tool, std::initializer_list<std::int32_t> tools) {
  for (std::int32_t t : tools)
    if (t == tool) return true;
  return false;
}

}  // namespace

// The range test protects the array access; a number outside it gives null, which callers have to
// check for.
const ODToolDescription* toolDescription(std::int32_t tool) {
  return tool >= kODFirstTool && tool <= kODLastTool ? &kTools[tool] : nullptr;
}

const ODSpecialToolKindDescription* specialToolKindDescription(std::int32_t kind) {
  // The limits are written out here, so a kind added to the table also needs the upper bound
  // raised.
  return kind >= -1 && kind <= 11 ? &kSpecialKinds[kind + 1] : nullptr;
}

// The result may be null, meaning that no tracker belongs to the click.
const char* trackerForClick(std::int32_t currentTool, std::int32_t specialKind, bool handHeld, bool eyedropperHeld) {
  // The held hand tool wins even while a special kind is active.
  if (handHeld) return kTools[kODHandTool].tracker;
  // An active special kind hides the current tool completely. Kind 10 has no tracker, so it yields
  // null instead of falling back to the tool's own.
  if (specialKind != 0) {
    const ODSpecialToolKindDescription* special = specialToolKindDescription(specialKind);
    return special ? special->tracker : nullptr;
  }
  // The hand argument is false because that case has already returned above. Tool 7 has an entry
  // but no tracker, so it gives null just like an unknown number.
  const ODToolDescription* tool = toolDescription(effectiveToolNumber(currentTool, false, eyedropperHeld));
  return tool ? tool->tracker : nullptr;
}

// Tool 5 is left out here although it shares the selection tracker with these four.
bool isArrowKeySelectionTool(std::int32_t tool) { return toolIsOneOf(tool, {2, 3, 4, 6}); }
// This set differs from the one above: 6 is absent, while the text tool 20 and the slice tool 25
// are included.
bool isSelectionKeepingArrowKeysTool(std::int32_t tool) { return toolIsOneOf(tool, {2, 3, 4, 20, 25}); }
// The range tests here and below rely on related tools having consecutive numbers. Tools 2 to 6
// are exactly the entries with the selection tracker.
bool isSelectionTrackerTool(std::int32_t tool) { return tool >= 2 && tool <= 6; }
bool isShapeTool(std::int32_t tool) { return tool >= 14 && tool <= 19; }
bool isBrushTool(std::int32_t tool) { return tool >= 28 && tool <= 33; }
// These four are the entries with the one-click tracker. They are scattered over the table, hence
// a list instead of a range.
bool isOneClickTool(std::int32_t tool) { return toolIsOneOf(tool, {11, 21, 26, 27}); }
// The move tool 0 belongs here because it shares the text tool's tracker.
bool isTextTrackerTool(std::int32_t tool) { return toolIsOneOf(tool, {0, 20}); }

}  // namespace od
