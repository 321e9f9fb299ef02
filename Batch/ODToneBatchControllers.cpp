/*
 * Supplies the default settings and list texts of the tone functions, from gamma to threshold, and
 * sets the ranges of their number fields. The static methods work on a plain dictionary, so a
 * stored step can be described without a controller. The awakeFromNib methods give the formatters
 * their starting limits, and the levels function then moves those limits as its values change. The
 * curve function keeps a file reference and turns it back into a path when it is read.
 */
#include "Batch/ODToneBatchControllers.h"

#include <cstdio>

#include "Backend/Utils/PreferenceHooks.h"
#include "Batch/ODBatchDescriptions.h"
#include "Batch/ODDrawingBatchControllers.h"

namespace od {
namespace {

// Returns what follows the last slash: "/curves/soft.acv" gives "soft.acv", a path without a slash
// is returned whole, and one ending in a slash gives an empty name.
std::string toneFileName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

/// "R:v G:v B:v " of the channel keys whose value is not 0, without the last blank.
std::string channelList(const ODOrderedDictionary& p, const char* red, const char* green, const char* blue) {
  // With red 10, green 0 and blue -5 the list is "R:10 B:-5". If all three are 0 or absent it
  // stays empty, which tells the caller to leave out the whole group.
  std::string list;
  const std::pair<const char*, const char*> keys[] = {{"R:%@ ", red}, {"G:%@ ", green}, {"B:%@ ", blue}};
  for (const auto& [format, key] : keys)
    if (integerEntry(p, key, 0) != 0) list += fillFormat(format, {numberText(p.objectForKey(key))});
  // The check is needed because pop_back on an empty string is undefined.
  if (!list.empty()) list.pop_back();
  return list;
}

}  // namespace

void registerToneBatchFunctions() {
  registerBatchFunctionClass<ODGammaBatchController>();
  registerBatchFunctionClass<ODBrightnessContrastHueBatchController>();
  registerBatchFunctionClass<ODLevelsBatchController>();
  registerBatchFunctionClass<ODCurveBatchController>();
  registerBatchFunctionClass<ODHighlightsAndShadowsBatchController>();
  registerBatchFunctionClass<ODEqualizerBatchController>();
  registerBatchFunctionClass<ODWhitePointBatchController>();
  registerBatchFunctionClass<ODThresholdBatchController>();
}

// ---- gamma

ODOrderedDictionary ODGammaBatchController::defaultBatchProperties() {
  return batchDictionary({{"action", kAction}, {"gammaCorrection", 1.0}});
}

ODBatchDescription ODGammaBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  // snprintf cuts a text that would not fit, so a huge stored number shortens the description and
  // cannot write past the buffer.
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%s: %.2f", localizedText("correction").c_str(),
                numberEntry(p, "gammaCorrection", 0));
  return ODBatchDescription(std::string(buffer));
}

// ---- brightness, contrast, hue

ODOrderedDictionary ODBrightnessContrastHueBatchController::defaultBatchProperties() {
  // All ten values start at 0, and as the description skips zeros, an untouched step is described
  // by an empty text.
  ODOrderedDictionary d = batchDictionary({{"action", kAction}});
  for (const char* key : {"brightnessRed", "brightnessGreen", "brightnessBlue", "contrastRed", "contrastGreen",
                          "contrastBlue", "saturation", "hueRed", "hueGreen", "hueBlue"})
    d.setObject(PropertyValue(0), key);
  return d;
}

ODBatchDescription ODBrightnessContrastHueBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  std::string text;
  // Each group is added only if it has something to show, and its format ends in a blank that
  // parts it from the next. The blank after the last group is removed at the end.
  if (std::string list = channelList(p, "brightnessRed", "brightnessGreen", "brightnessBlue"); !list.empty())
    text += fillFormat(localizedText("brightness {%@} "), {list});
  if (std::string list = channelList(p, "contrastRed", "contrastGreen", "contrastBlue"); !list.empty())
    text += fillFormat(localizedText("contrast {%@} "), {list});
  if (std::string list = channelList(p, "hueRed", "hueGreen", "hueBlue"); !list.empty())
    text += fillFormat(localizedText(" hue {%@} "), {list});
  if (integerEntry(p, "saturation", 0) != 0)
    text += fillFormat(localizedText("saturation {%@} "), {numberText(p.objectForKey("saturation"))});
  if (!text.empty()) text.pop_back();
  return ODBatchDescription(text);
}

void ODBrightnessContrastHueBatchController::awakeFromNib() {
  // Hue has its own formatter because its range is narrower than the one brightness and contrast
  // share.
  setWholeNumberRange(hue_, -43, 43);
  setWholeNumberRange(brightAndContrast_, -100, 100);
}

// ---- levels

ODOrderedDictionary ODLevelsBatchController::defaultBatchProperties() {
  return batchDictionary({{"action", kAction},
                          {"inputLow", 0},
                          {"inputMedium", 1},
                          {"inputHigh", 255},
                          {"outputLow", 0},
                          {"outputHigh", 255}});
}

ODBatchDescription ODLevelsBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  // The order of the arguments must match the placeholders: low, medium and high input, then low
  // and high output. The defaults fill in as 0, 1, 255 and 0, 255.
  auto n = [&](const char* key) { return numberText(p.objectForKey(key)); };
  return fillFormat(localizedText("{input : %@, %@, %@}  {output : %@, %@}"),
                    {n("inputLow"), n("inputMedium"), n("inputHigh"), n("outputLow"), n("outputHigh")});
}

void ODLevelsBatchController::awakeFromNib() {
  // Each maximum before its minimum.
  for (ODNumberFormatter* low : {&inputLow_, &outputLow_}) {
    // The starting limits keep low and high two steps apart at the ends of 0 to 255: low stops at
    // 255 - 2 = 253, and high starts at 0 + 2 = 2.
    low->setMaxValue(253);
    setWholeNumberRange(*low, 0, 253);
  }
  for (ODNumberFormatter* high : {&inputHigh_, &outputHigh_}) {
    high->setMaxValue(255);
    setWholeNumberRange(*high, 2, 255);
  }
  medium_.setMaxValue(1.99);
  setDecimalRange(medium_, 0, 1.99, 2);
}

// Stores the value first, because the limits are worked out from the properties as they are
// afterwards. Each end then limits the field of its partner so that a gap of 2 remains: inputHigh
// 200 lets inputLow go up to 198, and inputLow 50 lets inputHigh go down to 52. Only the partner's
// formatter changes here, not its stored value; other keys are just stored.
void ODLevelsBatchController::setValueForKeyPath(const PropertyValue& value, const std::string& keyPath) {
  ODBatchController::setValueForKeyPath(value, keyPath);
  const std::string key = propertyKey(keyPath);
  const double v = double(integerEntry(properties(), key.c_str(), 0));
  if (key == "inputHigh")
    inputLow_.setMaxValue(v - 2);
  else if (key == "inputLow")
    inputHigh_.setMinValue(v + 2);
  else if (key == "outputHigh")
    outputLow_.setMaxValue(v - 2);
  else if (key == "outputLow")
    outputHigh_.setMinValue(v + 2);
}

// ---- curves

ODOrderedDictionary ODCurveBatchController::defaultBatchProperties() {
  return batchDictionary({{"action", kAction}, {"filename", std::string()}});
}

ODBatchDescription ODCurveBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  const std::string path = pathOfFileReference(p.objectForKey("filename"));
  const std::string name = toneFileName(path);
  return ODBatchDescription(name.empty() ? std::string("<none>") : name);
}

// Reads back what pathPopUpDidChangePath stored: the entry holds a file reference, so it has to
// pass through pathOfFileReference before it can be used as a path.
std::string ODCurveBatchController::path() const { return pathOfFileReference(properties().objectForKey("filename")); }

// Goes through setValueForKeyPath, the same way as an edited field, and not straight into the
// dictionary.
void ODCurveBatchController::pathPopUpDidChangePath(const std::string& newPath) {
  // The none item reports an empty path: no file is kept at all.
  setValueForKeyPath(newPath.empty() ? PropertyValue() : PropertyValue(fileReferenceForPath(newPath)),
                     "properties.filename");
}

// ---- highlights and shadows

ODOrderedDictionary ODHighlightsAndShadowsBatchController::defaultBatchProperties() {
  // Both defaults lie inside the ranges set in awakeFromNib, 0 within -0.3 to 1 and 1 within 0 to
  // 1.6.
  return batchDictionary({{"action", kAction}, {"shadows", 0.0}, {"highlights", 1.0}});
}

ODBatchDescription ODHighlightsAndShadowsBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "Shadows:%.2lf, highlights:%.2lf", numberEntry(p, "shadows", 0),
                numberEntry(p, "highlights", 0));
  return ODBatchDescription(std::string(buffer));
}

void ODHighlightsAndShadowsBatchController::awakeFromNib() {
  setDecimalRange(shadows_, -0.3, 1, 2);
  setDecimalRange(highlights_, 0, 1.6, 2);
}

// ---- equalizer

ODOrderedDictionary ODEqualizerBatchController::defaultBatchProperties() {
  ODOrderedDictionary d = batchDictionary({{"action", kAction}});
  // The keys run from val0 to val8. The description builds the same names with the same count, so
  // both loops must change together.
  for (int i = 0; i < 9; ++i) d.setObject(PropertyValue(0.0), "val" + std::to_string(i));
  return d;
}

ODBatchDescription ODEqualizerBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  std::string text = "Equalizer {";
  for (int i = 0; i < 9; ++i) {
    char buffer[48];
    // The first value is written without a comma and the others with one before it, so the
    // defaults read "Equalizer {0.0,0.0," and so on up to the ninth.
    std::snprintf(buffer, sizeof buffer, i ? ",%.1lf" : "%.1lf", numberEntry(p, ("val" + std::to_string(i)).c_str(), 0));
    text += buffer;
  }
  return ODBatchDescription(text + "}");
}

// ---- white point

ODOrderedDictionary ODWhitePointBatchController::defaultBatchProperties() {
  return batchDictionary({{"action", kAction}, {"red", 240}, {"green", 240}, {"blue", 240}});
}

ODBatchDescription ODWhitePointBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  // Takes the stored numbers as they are, in the order red, green, blue that the placeholders
  // expect.
  return fillFormat(localizedText("R:%@ G:%@ B:%@"),
                    {numberText(p.objectForKey("red")), numberText(p.objectForKey("green")),
                     numberText(p.objectForKey("blue"))});
}

// ---- threshold

ODOrderedDictionary ODThresholdBatchController::defaultBatchProperties() {
  return batchDictionary({{"action", kAction}, {"thresholdValue", 128}});
}

ODBatchDescription ODThresholdBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  char buffer[48];
  // Shows a whole number whatever is stored, so 127.6 appears as 128; a missing entry appears as
  // 0.
  std::snprintf(buffer, sizeof buffer, "%.0f", numberEntry(p, "thresholdValue", 0));
  return ODBatchDescription(std::string(buffer));
}

}  // namespace od
