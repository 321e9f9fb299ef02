/*
 * Gives six batch functions their default settings, the short text that describes those settings,
 * and the derived keys that some of their views read. Defaults and descriptions are static and
 * work from a dictionary alone, so they need no controller instance. Derived keys such as
 * "rotateByOtherAngle" are not stored: they are computed from the properties at each read. The
 * setters therefore store through the base class first and announce the derived key afterwards, so
 * that an observer reads the new value.
 */
#include "Batch/ODGeometryBatchControllers.h"

#include <cstdio>

#include "Backend/Utils/PreferenceHooks.h"
#include "Batch/ODBatchColorKeys.h"
#include "Batch/ODBatchDescriptions.h"

namespace od {
namespace {

// Sends both halves of the notification after the change has been made, so even the "will change"
// half finds the new value. Call it once the property is stored.
void announceGeometryState(ODBatchController& c, const char* key) {
  c.willChangeValueForKey(key);
  c.didChangeValueForKey(key);
}

/// "{←l : r→} {↑t : b↓} {" of the margins.
std::string sidesGroup(const ODOrderedDictionary& p) {
  auto n = [&](const char* key) { return numberText(p.objectForKey(key)); };
  // The text ends with an open brace that appendSwatchAndHex closes, so the two belong together.
  // Eight placeholders take the eight values in order; the right and bottom numbers come before
  // their arrows.
  return fillFormat("{%@%@ : %@%@} {%@%@ : %@%@} {",
                    {kLeftArrow, n("left"), n("right"), kRightArrow, kUpArrow, n("top"), n("bottom"), kDownArrow});
}

/// The swatch and " : #HEX}".
void appendSwatchAndHex(ODBatchDescription& d, RGBColor colour) {
  appendColorSwatch(d, colour);
  appendPlainText(d, fillFormat(" : %@}", {batchColorHex(colour)}));
}

}  // namespace

void registerGeometryBatchFunctions() {
  registerBatchFunctionClass<ODBordertrimBatchController>();
  registerBatchFunctionClass<ODRotateBatchController>();
  registerBatchFunctionClass<ODMirrorBatchController>();
  registerBatchFunctionClass<ODUnskewBatchController>();
  registerBatchFunctionClass<ODFeatheringBatchController>();
  registerBatchFunctionClass<ODShadowBatchController>();
}

// ---- margins

ODOrderedDictionary ODBordertrimBatchController::defaultBatchProperties() {
  return batchDictionary({{"action", kAction},
                          {"left", 0},
                          {"top", 0},
                          {"right", 0},
                          {"bottom", 0},
                          {"color", batchColorData(kBatchBlack)},
                          {"transparency", 1}});
}

ODBatchDescription ODBordertrimBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  ODBatchDescription d;
  appendPlainText(d, sidesGroup(p));
  appendSwatchAndHex(d, batchColorEntry(p, "color"));
  return d;
}

// ---- rotate

ODOrderedDictionary ODRotateBatchController::defaultBatchProperties() {
  // The angle is a choice, not degrees: 0 to 2 are the fixed turns and 3 means the number in
  // "otherAngle".
  return batchDictionary({{"action", kAction},
                          {"angle", 0},
                          {"otherAngle", 0},
                          {"errorCorrection", 0},
                          {"addOpacifier", 0},
                          {"color", batchColorData(kBatchBlack)}});
}

ODBatchDescription ODRotateBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  std::string text;
  switch (integerEntry(p, "angle", 0)) {
    case 0: text = "90\u00B0 CW"; break;
    case 1: text = "180\u00B0"; break;
    case 2: text = "90\u00B0 CCW"; break;
    default: {
      char buffer[64];
      // The cast to float bounds the length: the largest float has 39 digits before the point,
      // which fits in 64 bytes with sign, decimal and degree sign, while a double can need over
      // 300.
      std::snprintf(buffer, sizeof buffer, "%.1f\u00B0", float(numberEntry(p, "otherAngle", 0)));
      text = buffer;
    }
  }
  if (integerEntry(p, "errorCorrection", 0) != 0) {
    text += fillFormat(localizedText(" %@error correction"), {kCheckSymbol});
    // The alpha channel is named just when error correction is on, so "addOpacifier" 1 alone adds
    // nothing.
    if (integerEntry(p, "addOpacifier", 0) != 0) text += fillFormat(localizedText(" %@alpha channel"), {kCheckSymbol});
  }
  return ODBatchDescription(text);
}

// One decimal, and less than a full turn either way: a typed 400 becomes 359.9.
void ODRotateBatchController::awakeFromNib() { setDecimalRange(formatter_, -359.9, 359.9, 1); }

bool ODRotateBatchController::rotateByOtherAngle() const { return integerEntry(*batchProperties(), "angle", 0) == 3; }
bool ODRotateBatchController::useErrorCorrection() const {
  return integerEntry(*batchProperties(), "errorCorrection", 0) == 1;
}

// The derived keys carry no "properties." prefix and are answered here before the base class sees
// the path.
PropertyValue ODRotateBatchController::valueForKeyPath(const std::string& keyPath) const {
  if (keyPath == "rotateByOtherAngle") return PropertyValue(rotateByOtherAngle());
  if (keyPath == "useErrorCorrection") return PropertyValue(useErrorCorrection());
  return ODBatchController::valueForKeyPath(keyPath);
}

void ODRotateBatchController::setValueForKeyPath(const PropertyValue& value, const std::string& keyPath) {
  // The old choice has to be read before the base class overwrites it; afterwards a switch away
  // from 3 could no longer be noticed.
  const bool wasOther = keyPath == "properties.angle" && integerEntry(properties(), "angle", 0) == 3;
  ODBatchController::setValueForKeyPath(value, keyPath);
  if (keyPath == "properties.angle") {
    // From 0 to 1 nothing is announced, as the state stays false; 0 to 3 and 3 to 0 each announce
    // once.
    if (wasOther || integerEntry(properties(), "angle", 0) == 3) announceGeometryState(*this, "rotateByOtherAngle");
  } else if (keyPath == "properties.errorCorrection") {
    // Announced at each set of the key, without comparing old and new.
    announceGeometryState(*this, "useErrorCorrection");
  }
}

// ---- mirror

ODOrderedDictionary ODMirrorBatchController::defaultBatchProperties() {
  return batchDictionary({{"action", kAction}, {"axis", 0}});
}

ODBatchDescription ODMirrorBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  // A non-zero axis reads as y, so 2 does too.
  return ODBatchDescription(localizedText(integerEntry(p, "axis", 0) != 0 ? "along the y-axis" : "along the x-axis"));
}

// ---- unskew

ODOrderedDictionary ODUnskewBatchController::defaultBatchProperties() {
  return batchDictionary({{"action", kAction},
                          {"unskewKind", 0},
                          {"width", 800},
                          {"height", 600},
                          {"unskewComplete", 0},
                          {"x1", 10},
                          {"y1", 10},
                          {"x2", 190},
                          {"y2", 10},
                          {"x3", 190},
                          {"y3", 190},
                          {"x4", 0},
                          {"y4", 0}});
}

ODBatchDescription ODUnskewBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  auto n = [&](const char* key) { return numberText(p.objectForKey(key)); };
  // Both forms end with a space, so the corner text can follow directly.
  std::string text = integerEntry(p, "unskewKind", 0) != 0
                         ? fillFormat(localizedText("{original size : %@x%@} "), {n("width"), n("height")})
                         : localizedText("{auto-fit} ");
  if (integerEntry(p, "unskewComplete", 0) == 1)
    text += fillFormat(localizedText("{complete : (%@,%@)(%@,%@)(%@,%@)(%@,%@)}"),
                       {n("x1"), n("y1"), n("x2"), n("y2"), n("x3"), n("y3"), n("x4"), n("y4")});
  return ODBatchDescription(text);
}

void ODUnskewBatchController::awakeFromNib() {
  setWholeNumberRange(formatter_, 1, 32000);
  // The corner limit is read from formatter_, so the line above must run first. Both stop at
  // 32000, but a coordinate may be 0 where a size starts at 1.
  setWholeNumberRange(pointFormatter_, 0, formatter_.maxValue());
}

bool ODUnskewBatchController::enableWH() const { return integerEntry(*batchProperties(), "unskewKind", 0) == 1; }

PropertyValue ODUnskewBatchController::valueForKeyPath(const std::string& keyPath) const {
  if (keyPath == "enableWH") return PropertyValue(enableWH());
  return ODBatchController::valueForKeyPath(keyPath);
}

void ODUnskewBatchController::setValueForKeyPath(const PropertyValue& value, const std::string& keyPath) {
  ODBatchController::setValueForKeyPath(value, keyPath);
  if (keyPath == "properties.unskewKind") announceGeometryState(*this, "enableWH");
}

// ---- feathering

ODOrderedDictionary ODFeatheringBatchController::defaultBatchProperties() {
  return batchDictionary(
      {{"action", kAction}, {"pixel", 20}, {"kindOfFeathering", 0}, {"fillColor", batchColorData(kBatchWhite)}});
}

ODBatchDescription ODFeatheringBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  ODBatchDescription d;
  appendPlainText(d, fillFormat("%@ pixel", {numberText(p.objectForKey("pixel"))}));
  if (integerEntry(p, "kindOfFeathering", 0) != 0) {
    const RGBColor colour = batchColorEntry(p, "fillColor");
    appendPlainText(d, localizedText(", fill color:"));
    appendColorSwatch(d, colour);
    appendPlainText(d, fillFormat("{%@}", {batchColorHex(colour)}));
  } else {
    appendPlainText(d, localizedText(", add alpha channel"));
  }
  return d;
}

bool ODFeatheringBatchController::useFillColor() const {
  return integerEntry(*batchProperties(), "kindOfFeathering", 0) == 1;
}

PropertyValue ODFeatheringBatchController::valueForKeyPath(const std::string& keyPath) const {
  if (keyPath == "useFillColor") return PropertyValue(useFillColor());
  // Passes to the direct base, ODFixedRangeBatchController, so that a key handled there is not
  // skipped.
  return ODFixedRangeBatchController::valueForKeyPath(keyPath);
}

void ODFeatheringBatchController::setValueForKeyPath(const PropertyValue& value, const std::string& keyPath) {
  ODFixedRangeBatchController::setValueForKeyPath(value, keyPath);
  if (keyPath == "properties.kindOfFeathering") announceGeometryState(*this, "useFillColor");
}

// ---- shadow

ODOrderedDictionary ODShadowBatchController::defaultBatchProperties() {
  return batchDictionary({{"action", kAction}, {"width", 10}, {"color", batchColorData(kBatchWhite)}});
}

ODBatchDescription ODShadowBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  ODBatchDescription d;
  // Leaves the second brace open for appendSwatchAndHex: width 10 and white give "{↔ : 10} {" and
  // then the swatch with " : #FFFFFF}".
  appendPlainText(d, fillFormat("{%@ : %@} {", {kHorizontalSymbol, numberText(p.objectForKey("width"))}));
  appendSwatchAndHex(d, batchColorEntry(p, "color"));
  return d;
}

}  // namespace od
