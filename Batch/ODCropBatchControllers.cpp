/*
 * Supplies the crop and trim batch functions with their starting settings and with the short text
 * that sums up an entry in a list. The defaults put the class's action number beside its settings,
 * and the description reads those settings back under the same keys, so a key renamed in one place
 * must be renamed in the other. Descriptions without a colour are a single filled format; those
 * with one are put together piece by piece, because the swatch is not text. No pixels are touched
 * here and nothing is kept between calls.
 */
#include "Batch/ODCropBatchControllers.h"

#include <cstdio>

#include "Backend/Utils/PreferenceHooks.h"
#include "Batch/ODBatchColorKeys.h"
#include "Batch/ODBatchDescriptions.h"

namespace od {

// A class added to the header needs its own line here.
void registerCropBatchFunctions() {
  registerBatchFunctionClass<ODCropBatchController>();
  registerBatchFunctionClass<ODCropRegionBatchController>();
  registerBatchFunctionClass<ODCropToRatioBatchController>();
  registerBatchFunctionClass<ODTrimBatchController>();
  registerBatchFunctionClass<ODSmartTrimBatchController>();
  registerBatchFunctionClass<ODCropContentBatchController>();
}

ODOrderedDictionary ODCropBatchController::defaultBatchProperties() {
  return batchDictionary({{"action", kAction}, {"width", 640}, {"height", 400}});
}

// The template is translated first and filled afterwards; the defaults read "640x400 points" when
// untranslated.
ODBatchDescription ODCropBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  return fillFormat(localizedText("%@x%@ points"),
                    {numberText(p.objectForKey("width")), numberText(p.objectForKey("height"))});
}

ODOrderedDictionary ODCropRegionBatchController::defaultBatchProperties() {
  return batchDictionary({{"action", kAction}, {"left", 0}, {"right", 128}, {"top", 0}, {"bottom", 128}});
}

// The eight placeholders are filled strictly in order. Arrows stand on the outer side of each
// pair, so the defaults show 0 and 128 between a left and a right arrow, then again between up and
// down.
ODBatchDescription ODCropRegionBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  auto n = [&](const char* key) { return numberText(p.objectForKey(key)); };
  return fillFormat("{%@%@ : %@%@} {%@%@ : %@%@}", {kLeftArrow, n("left"), n("right"), kRightArrow, kUpArrow,
                                                    n("top"), n("bottom"), kDownArrow});
}

ODOrderedDictionary ODCropToRatioBatchController::defaultBatchProperties() {
  return batchDictionary({{"action", kAction}, {"xRatio", 4}, {"yRatio", 3}});
}

ODBatchDescription ODCropToRatioBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  // Two signed 64-bit numbers take at most 20 characters each; with the colon and the closing zero
  // that makes 42, so 48 is enough.
  char buffer[48];
  // A missing entry counts as 0: with only xRatio 4 the text is "4:0". The casts match %lld
  // whatever type std::int64_t is.
  std::snprintf(buffer, sizeof buffer, "%lld:%lld", static_cast<long long>(integerEntry(p, "xRatio", 0)),
                static_cast<long long>(integerEntry(p, "yRatio", 0)));
  return ODBatchDescription(std::string(buffer));
}

ODOrderedDictionary ODTrimBatchController::defaultBatchProperties() {
  return batchDictionary({{"action", kAction},
                          {"tolerance", 0},
                          {"left", 1},
                          {"top", 1},
                          {"right", 1},
                          {"bottom", 1},
                          {"color", batchColorData(kBatchBlack)}});
}

ODBatchDescription ODTrimBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  std::string sides;
  // The order shown, left, right, top, bottom, is set here and does not follow the order of the
  // dictionary.
  const std::pair<const char*, const char*> order[] = {
      {"left", kLeftArrow}, {"right", kRightArrow}, {"top", kUpArrow}, {"bottom", kDownArrow}};
  // Only the value 1 switches a side on; a missing entry or another number leaves its arrow out.
  for (const auto& [key, arrow] : order)
    if (integerEntry(p, key, 0) == 1) sides += fillFormat("%@ ", {arrow});
  // With no side chosen a dash keeps the braces from standing empty.
  if (sides.empty()) sides = "-";
  const RGBColor colour = batchColorEntry(p, "color");
  ODBatchDescription d;
  appendPlainText(d, "{");
  appendColorSwatch(d, colour);
  // The brace opened before the swatch is closed here, after the colour's hex text.
  appendPlainText(d, fillFormat(":%@} {%@} tolerance:%@",
                                {batchColorHex(colour), sides, numberText(p.objectForKey("tolerance"))}));
  return d;
}

// The colour is kept under "backgroundColor", unlike the "color" of the two other functions that
// have one.
ODOrderedDictionary ODSmartTrimBatchController::defaultBatchProperties() {
  return batchDictionary({{"action", kAction}, {"tolerance", 0}, {"backgroundColor", batchColorData(kBatchWhite)}});
}

ODBatchDescription ODSmartTrimBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  const RGBColor colour = batchColorEntry(p, "backgroundColor");
  ODBatchDescription d;
  // A translation has to keep the final opening brace, which the last piece closes after the
  // swatch.
  appendPlainText(d, fillFormat(localizedText("{tolerance : %@} {"), {numberText(p.objectForKey("tolerance"))}));
  appendColorSwatch(d, colour);
  appendPlainText(d, fillFormat(" : %@}", {batchColorHex(colour)}));
  return d;
}

ODOrderedDictionary ODCropContentBatchController::defaultBatchProperties() {
  return batchDictionary({{"action", kAction}, {"tolerance", 0}, {"color", batchColorData(kBatchBlack)}});
}

// The tolerance is part of the settings but is not shown.
ODBatchDescription ODCropContentBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  ODBatchDescription d;
  appendPlainText(d, localizedText("border color {"));
  appendColorSwatch(d, batchColorEntry(p, "color"));
  appendPlainText(d, "}");
  return d;
}

}  // namespace od
