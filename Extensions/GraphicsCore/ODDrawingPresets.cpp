/*
 * Builds the interface's gradients, shadows and paragraph styles and hands them out as shared
 * pointers to const. Small helpers in the unnamed namespace assemble the values, and the fixed
 * presets sit in function-local statics, which C++ initialises once even when several threads
 * arrive together. The scroll view gradient differs: it comes from the user's defaults and can be
 * replaced, so a mutex guards it. Presets that build on one another do so through function calls,
 * so no start-up order between the statics matters.
 */
#include "Extensions/GraphicsCore/ODDrawingPresets.h"

#include <mutex>

#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

ODGradientRef gradient(ODColorRef a, ODColorRef b) {
  return std::make_shared<const ODGradient>(ODGradient{std::move(a), std::move(b)});
}
// With saturation 0 the hue has no effect, so a and b are plain brightness values from 0 (black)
// to 1 (white), both fully opaque.
ODGradientRef greyHSB(double a, double b) {
  return gradient(ODColor::colorWithCalibratedHue(0, 0, a, 1), ODColor::colorWithCalibratedHue(0, 0, b, 1));
}
ODGradientRef rgbPair(double r1, double g1, double b1, double r2, double g2, double b2) {
  return gradient(ODColor::colorWithCalibratedRed(r1, g1, b1, 1), ODColor::colorWithCalibratedRed(r2, g2, b2, 1));
}

// Calibrated and device spaces are treated alike: the stored numbers are used unchanged as
// calibrated components. The space only decides whether white or the red, green and blue fields
// are read.
ODColorRef fromArchived(const ArchivedColor& c) {
  switch (c.space) {
    case ArchivedColor::Space::calibratedWhite:
    case ArchivedColor::Space::deviceWhite:
      return ODColor::colorWithCalibratedWhite(c.white, c.alpha);
    case ArchivedColor::Space::calibratedRGB:
    case ArchivedColor::Space::deviceRGB:
      break;
  }
  return ODColor::colorWithCalibratedRed(c.red, c.green, c.blue, c.alpha);
}

// The stored colour of the key, else the registered default.
ODColorRef userColor(const char* key, std::shared_ptr<ArchivedColor> fallback) {
  // Data that is present but does not unarchive as a colour falls through to the fallback, just
  // like a missing key.
  if (auto data = UserDefaults::standardUserDefaults().dataForKey(key)) {
    if (auto stored = KeyedUnarchiver::unarchiveObjectOfClass<ArchivedColor>(*data)) return fromArchived(*stored);
  }
  // Without a fallback either, the answer is opaque black, so this function itself never returns
  // null for want of a setting.
  return fallback ? fromArchived(*fallback) : ODColor::colorWithCalibratedWhite(0, 1);
}

ODShadowRef shadow(ODColorRef colour, double dx, double dy, double blur) {
  return std::make_shared<const ODShadow>(ODShadow{std::move(colour), CGSize{dx, dy}, blur});
}

ODParagraphStyleRef style(ODTextAlignment a, ODLineBreakMode m) {
  return std::make_shared<const ODParagraphStyle>(ODParagraphStyle{a, m});
}

}  // namespace

// Both colours must be set, as they are dereferenced without a check. Red, green, blue and alpha
// are each interpolated separately, without premultiplying by alpha.
void ODGradient::interpolatedColorAtLocation(double t, double rgba[4]) const {
  double a[3], b[3];
  startingColor->calibratedRGBComponents(a);
  endingColor->calibratedRGBComponents(b);
  // Locations outside 0..1 take the nearer end colour. Inside, components of 0.7 and 0.8 at t =
  // 0.25 give 0.7 + 0.1 * 0.25 = 0.725.
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  for (int i = 0; i < 3; ++i) rgba[i] = a[i] + (b[i] - a[i]) * t;
  rgba[3] = startingColor->alphaComponent() + (endingColor->alphaComponent() - startingColor->alphaComponent()) * t;
}

ODGradientRef grayGradient() {
  static const ODGradientRef g = greyHSB(0.7, 0.8);
  return g;
}
ODGradientRef grayGradientFlatAppearance() {
  static const ODGradientRef g = greyHSB(0.85, 0.89);
  return g;
}
ODGradientRef lightGrayGradient() {
  static const ODGradientRef g = greyHSB(0.81, 0.91);
  return g;
}

ODGradientRef scrollViewGradient(bool rebuild) {
  // The drawing calls come from the main thread; the lock only keeps a rebuild from
  // tearing the pointer a caller on another thread is copying.
  static std::mutex lock;
  static ODGradientRef current;
  // The lock is held while the defaults are read, so nothing reached from there may call this
  // function again: std::mutex is not recursive.
  std::lock_guard<std::mutex> hold(lock);
  if (!rebuild && current) return current;
  ODColorRef from = userColor("ODGradientFrom", ODUserDefaults::gradientDefaultFromColor());
  ODColorRef to = userColor("ODGradientTo", ODUserDefaults::gradientDefaultToColor());
  // The "to" colour goes first because it belongs at location 0. Callers that still hold the
  // previous gradient keep it alive with its old colours, and see the new one only when they ask
  // again.
  current = gradient(std::move(to), std::move(from));
  return current;
}

ODGradientRef specialModeGradient() {
  static const ODGradientRef g = rgbPair(0.094, 0.471, 0.855, 0.004, 0.267, 0.561);
  return g;
}
ODGradientRef specialModeGradientFlatAppearance() {
  static const ODGradientRef g = rgbPair(0.23, 0.58, 0.98, 0.25, 0.55, 0.9);
  return g;
}
ODGradientRef headerSplitTopGradient() {
  static const ODGradientRef g =
      gradient(ODColor::colorWithCalibratedWhite(0.494, 1), ODColor::colorWithCalibratedWhite(0.431, 1));
  return g;
}
ODGradientRef headerSplitBottomGradient() {
  static const ODGradientRef g =
      gradient(ODColor::colorWithCalibratedWhite(0.388, 1), ODColor::colorWithCalibratedWhite(0.384, 1));
  return g;
}

ODColorRef shadowColor() {
  static const ODColorRef c = ODColor::colorWithCalibratedWhite(0, 1.0 / 3.0);
  return c;
}

ODShadowRef standardShadow() {
  // The negative height drops the shadow 3 points below the shape in an unflipped view.
  static const ODShadowRef s = shadow(shadowColor(), 0, -3, 5);
  return s;
}
ODShadowRef standardTextShadow() {
  // The labels' text shadow: one set of figures for both.
  static const ODShadowRef s = [] {
    const ODTextShadow t = standardTextShadowForLabels();
    return shadow(shadowColor(), t.offsetX, t.offsetY, t.blurRadius);
  }();
  return s;
}
ODShadowRef whiteTextShadow() {
  static const ODShadowRef s = shadow(ODColor::systemColorNamed("whiteColor"), 0, -1, 1);
  return s;
}
ODShadowRef lightControlShadow() {
  static const ODShadowRef s = shadow(grayDividerColor(), 0, -1, 5);
  return s;
}
ODShadowRef standardFontPanelShadow() {
  // Equal offsets right and down put the shadow on a 45 degree diagonal, about 1.5 points away
  // (1.06066 times the square root of 2). Blur 0 keeps its edge hard.
  static const ODShadowRef s =
      shadow(ODColor::colorWithCalibratedRed(0, 0, 0, 0.333333), 1.06066036, -1.06066036, 0);
  return s;
}
ODShadowRef adjustComposerLabelShadow() {
  // A positive height puts this unblurred dark grey line one point above the text in an unflipped
  // view.
  static const ODShadowRef s = shadow(ODColor::colorWithCalibratedWhite(0.235, 1), 0, 1, 0);
  return s;
}
ODShadowRef adjustComposerLabelDisabledShadow() {
  // Same grey and offset as the enabled label's shadow, with alpha lowered to 0.6.
  static const ODShadowRef s = shadow(ODColor::colorWithCalibratedWhite(0.235, 0.6), 0, 1, 0);
  return s;
}
ODShadowRef adjustComposerTitleShadow() {
  static const ODShadowRef s = shadow(ODColor::colorWithCalibratedWhite(0.216, 1), 0, 1, 0);
  return s;
}

ODParagraphStyleRef centerTextAlignmentStyle() {
  // Copies the labels' own style, so a change made there reaches this preset too.
  static const ODParagraphStyleRef s = std::make_shared<const ODParagraphStyle>(centerTextAlignmentStyleForLabels());
  return s;
}
ODParagraphStyleRef centerTextAlignmentAndTruncatingMiddleStyle() {
  static const ODParagraphStyleRef s = style(ODTextAlignment::center, ODLineBreakMode::truncatingMiddle);
  return s;
}
ODParagraphStyleRef rightTextAlignmentStyle() {
  static const ODParagraphStyleRef s = style(ODTextAlignment::right, ODLineBreakMode::truncatingTail);
  return s;
}
ODParagraphStyleRef rightTextAlignmentAndTruncatingMiddleStyle() {
  static const ODParagraphStyleRef s = style(ODTextAlignment::right, ODLineBreakMode::truncatingMiddle);
  return s;
}
ODParagraphStyleRef leftTextAlignmentStyle() {
  static const ODParagraphStyleRef s = style(ODTextAlignment::left, ODLineBreakMode::truncatingTail);
  return s;
}
ODParagraphStyleRef leftTextAlignmentAndTruncatingMiddleStyle() {
  static const ODParagraphStyleRef s = style(ODTextAlignment::left, ODLineBreakMode::truncatingMiddle);
  return s;
}

}  // namespace od
