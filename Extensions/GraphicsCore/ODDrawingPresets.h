// The interface's shared drawing presets: two-colour background gradients, drop shadows
// and paragraph styles (alignment and truncation). Each preset is made on first use and
// kept for the process; every call answers the same object, which nobody changes. The
// widgets turn them into Qt gradients, shadow effects and elided text.
#pragma once

#include <memory>

#include "Extensions/FoundationCore/ODTextAttributes.h"
#include "Extensions/GraphicsCore/ODColorExtensions.h"

namespace od {

/// Two colours, the first at location 0 and the second at location 1. The drawing code
/// passes the angle (90: bottom to top, 270: top to bottom).
struct ODGradient {
  ODColorRef startingColor;
  ODColorRef endingColor;
  /// The gradient's colour at location t (0..1), calibrated RGB and alpha, interpolated
  /// linearly.
  void interpolatedColorAtLocation(double t, double rgba[4]) const;
};
using ODGradientRef = std::shared_ptr<const ODGradient>;

ODGradientRef grayGradient();
ODGradientRef grayGradientFlatAppearance();
ODGradientRef lightGrayGradient();
/// The scroll views' gradient from the user's "ODGradientTo" colour (location 0) to the
/// "ODGradientFrom" colour (location 1), each a keyed archive of a colour, with the
/// registered default colours when absent. rebuild reads the defaults again.
ODGradientRef scrollViewGradient(bool rebuild);
ODGradientRef specialModeGradient();
ODGradientRef specialModeGradientFlatAppearance();
ODGradientRef headerSplitTopGradient();
ODGradientRef headerSplitBottomGradient();

/// Offsets in points, positive height pointing up in an unflipped view.
struct ODShadow {
  ODColorRef shadowColor;
  CGSize shadowOffset;
  double shadowBlurRadius = 0;
};
using ODShadowRef = std::shared_ptr<const ODShadow>;

ODShadowRef standardShadow();
ODShadowRef standardTextShadow();
ODShadowRef whiteTextShadow();
ODShadowRef lightControlShadow();
ODShadowRef standardFontPanelShadow();
ODShadowRef adjustComposerLabelShadow();
ODShadowRef adjustComposerLabelDisabledShadow();
ODShadowRef adjustComposerTitleShadow();

// Paragraph styles are the text attributes' own (alignment and line break mode).
using ODParagraphStyleRef = std::shared_ptr<const ODParagraphStyle>;

ODParagraphStyleRef centerTextAlignmentStyle();
ODParagraphStyleRef centerTextAlignmentAndTruncatingMiddleStyle();
ODParagraphStyleRef rightTextAlignmentStyle();
ODParagraphStyleRef rightTextAlignmentAndTruncatingMiddleStyle();
ODParagraphStyleRef leftTextAlignmentStyle();
ODParagraphStyleRef leftTextAlignmentAndTruncatingMiddleStyle();

/// The system's shadow colour (black with a third of full alpha).
ODColorRef shadowColor();

}  // namespace od
