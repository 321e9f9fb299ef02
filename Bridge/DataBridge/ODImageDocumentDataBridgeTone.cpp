// The tone and colour corrections and the histograms of the level and curve dialogs:
// one core entry each (the entry records its undo step), then the refresh.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "Backend/Shared/Entries/EffectDocEntries.h"
#include "Effects/ToneSettings.h"
#include "Backend/Shared/Entries/ImageCommandEntries.h"
#include "Backend/Shared/Entries/ReplaceColours.h"
#include "Backend/Shared/Entries/SizeEntries.h"
#include "Backend/Shared/Entries/ToneEntries.h"
#include "Backend/Shared/ImageOps/FlattenedImage.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Effects/Entries/EffectSettings.h"
#include "Backend/Shared/Preferences/ParameterRecFields.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Effects/Entries/EffectSettings.h"
#include "Effects/ODCurvesBridge.h"

namespace od {
namespace {

// Names no property to announce and asks for the synchronous refresh, so a command forwarded with
// it needs no refresh call of its own. The commands below that forward with {} instead call
// updateImageContextInternal or updateFilmFrameGWorldInternal themselves, after they have seen the
// entry's answer or between film frames.
constexpr ODForwarding kToneRefresh{nullptr, ODForwarding::Refresh::synchronous};

// A null context gives a null store, so callers test the result before they read from it.
ODUserDefaultsStore* defaultsOf(ODBContextManager* context) { return context ? context->stdUserDefaults() : nullptr; }

// Answers 0.0 when there is no store, so the clamps of the callers have a number to work on in
// that case too.
double defaultDouble(ODBContextManager* context, const std::string& key) {
  ODUserDefaultsStore* defaults = defaultsOf(context);
  return defaults ? defaults->doubleForKey(key) : 0.0;
}

// A missing document counts as 0 bits, which is in none of the lists passed below, so the
// depth-bound commands also return early without a document.
bool isLayerDepth(ODDocumentData* document, std::initializer_list<SInt64> depths) {
  const SInt64 bits = document ? document->bildPtr()->BitsProPixel : 0;
  return std::find(depths.begin(), depths.end(), bits) != depths.end();
}

}  // namespace

void ODImageDocumentDataBridge::applyColorBalanceShadowCR(double shadowCR, double shadowMG, double shadowYB,
                                                          double midCR, double midMG, double midYB, double highCR,
                                                          double highMG, double highYB, bool preserveLuminosity) {
  // The entry takes the nine shifts as one flat array: three for the shadows at 0 to 2, three for
  // the midtones at 3 to 5, three for the highlights at 6 to 8. Keep this order when the
  // parameters change.
  const double shifts[9] = {shadowCR, shadowMG, shadowYB, midCR, midMG, midYB, highCR, highMG, highYB};
  forward(kToneRefresh, [&](ODBContextManager* c, ODDocumentData* d) {
    applyColorBalanceToLayer(c, d, preserveLuminosity, shifts);
  });
}

// Takes its values from the standard defaults instead of from the caller. Without a store the nine
// shifts start from 0.0 and the luminosity flag is false.
void ODImageDocumentDataBridge::applyColorBalance() {
  forward(kToneRefresh, [](ODBContextManager* c, ODDocumentData* d) {
    double shifts[9];
    // The key at index i fills shift i, so the order of the key table decides which shift a stored
    // value becomes. Stored numbers are clamped here because the defaults may hold a value outside
    // the range.
    for (int i = 0; i < 9; ++i) shifts[i] = tone::clampedColorBalance(defaultDouble(c, tone::kColorBalanceKeys[i]));
    ODUserDefaultsStore* defaults = defaultsOf(c);
    applyColorBalanceToLayer(c, d, defaults && defaults->boolForKey(tone::kPreserveLuminosityKey), shifts);
  });
}

void ODImageDocumentDataBridge::applyHighlights(double highlights, double shadows) {
  forward(kToneRefresh, [&](ODBContextManager* c, ODDocumentData* d) {
    // Both amounts are brought into their ranges before the entry sees them, so the caller may
    // pass raw numbers.
    applyHighlightsShadowsToLayer(c, d, tone::clampedHighlights(highlights), tone::clampedShadows(shadows));
  });
}

void ODImageDocumentDataBridge::applyChangeColorUsage() {
  forward(kToneRefresh, [](ODBContextManager* c, ODDocumentData* d) {
    ODUserDefaultsStore* defaults = defaultsOf(c);
    // changeColorUsageCount gets a reader instead of the store itself. Without a store the reader
    // answers an empty PropertyValue for each key it is asked for.
    applyChangeColorUsageToDoc(c, d, changeColorUsageCount([defaults](const std::string& key) {
                                 return defaults ? defaults->objectForKey(key) : PropertyValue();
                               }));
  });
}

void ODImageDocumentDataBridge::applyEqualizer() {
  forward(kToneRefresh, [](ODBContextManager* c, ODDocumentData* d) {
    double bands[9];
    // Reads the keys ODEqualizerValue0 to ODEqualizerValue8 in order, band i from the key that
    // ends in i.
    for (int i = 0; i < 9; ++i) bands[i] = tone::clampedEqualizer(defaultDouble(c, "ODEqualizerValue" + std::to_string(i)));
    applyEqualizerToDoc(c, d, bands);
  });
}

void ODImageDocumentDataBridge::applyRedCurve(const std::vector<CGPoint>& red, const std::vector<CGPoint>& green,
                                              const std::vector<CGPoint>& blue) {
  // The points are captured by reference and not copied, so this relies on forward running the
  // lambda before it returns.
  forward(kToneRefresh, [&](ODBContextManager* c, ODDocumentData* d) { applyRGBCurvesToLayer(c, d, red, green, blue); });
}

void ODImageDocumentDataBridge::applyCurves() {
  // Passes no points, unlike applyRedCurve: the entry gets at the curves itself.
  forward(kToneRefresh, [](ODBContextManager* c, ODDocumentData* d) { applyStoredCurvesToDoc(c, d); });
}

bool ODImageDocumentDataBridge::applyBrightnessContrastHueByBrightnessRed(
    std::int64_t brightnessRed, std::int64_t brightnessGreen, std::int64_t brightnessBlue, std::int64_t contrastRed,
    std::int64_t contrastGreen, std::int64_t contrastBlue, std::int64_t saturation, std::int64_t hueRed,
    std::int64_t hueGreen, std::int64_t hueBlue) {
  forward(kToneRefresh, [&](ODBContextManager* c, ODDocumentData* d) {
    applyBrightnessContrastToDoc(c, d, clampToInt32(brightnessRed), clampToInt32(brightnessGreen), clampToInt32(brightnessBlue),
                                 clampToInt32(contrastRed), clampToInt32(contrastGreen), clampToInt32(contrastBlue),
                                 clampToInt32(saturation), clampToInt32(hueRed), clampToInt32(hueGreen), clampToInt32(hueBlue));
  });
  // The answer comes from refusesChange and not from the entry: true means that the document takes
  // changes, not that a pixel differs.
  return !refusesChange();
}

bool ODImageDocumentDataBridge::applyThreshold(std::int64_t threshold) {
  // Returns before anything is forwarded, so a refused threshold neither renews the image context
  // nor announces a colour space.
  if (refusesChange()) return false;
  bool answer = forward({}, [&](ODBContextManager* c, ODDocumentData* d) {
    // Only an answer of 1 leads to the grey conversion. With other answers the lambda still
    // returns true, so false from inside it can come only from convertLayerColorDepth.
    const int done = applyThresholdToDoc(c, d, clampToInt32(threshold));
    // Black and white needs no colour: a plain picture without a selection keeps it as grey.
    if (done == 1 && !selectedRegion() && countOfLayers() == 1) return convertLayerColorDepth(c, d, 8, true, true, false);
    return true;
  });
  // The context is renewed before the pair is sent, so an observer that reads the picture on the
  // imageColorSpace notice meets the new one. Both steps run whatever the answer was, also with a
  // selection, where the depth stays at 32 bits.
  updateImageContextInternal();
  sendChangePair("imageColorSpace");
  return answer;
}

bool ODImageDocumentDataBridge::applyGamma(double gamma) {
  // The entry's answer decides on the refresh. A gamma of 1.0 answers false, and the picture then
  // gets neither an undo step nor a new image context.
  const bool done = forward({}, [&](ODBContextManager* c, ODDocumentData* d) { return applyGammaToDoc(c, d, gamma); });
  if (done) updateImageContextInternal();
  return done;
}

void ODImageDocumentDataBridge::applyBrightnessWithCurve(std::int64_t strength) {
  // The stored brightness curve (not the master curve of the curves effect).
  applyBrightness(strength, ODCurvesBridge::brightnessCurvePointsList());
}

void ODImageDocumentDataBridge::applyBrightness(std::int64_t strength, const std::vector<CGPoint>& curve) {
  forward(kToneRefresh, [&](ODBContextManager* c, ODDocumentData* d) {
    // Count and pointer describe the caller's vector and hold for this call only. The strength is
    // narrowed from 64 bits through clampToInt32 and not by a plain cast, which would wrap large
    // values.
    applyBrightnessCurveToLayer(c, d, curve.size(), curve.data(), int(clampToInt32(strength)));
  });
}

void ODImageDocumentDataBridge::applyCenterBrightnessCorrection() {
  forward(kToneRefresh, [](ODBContextManager* c, ODDocumentData* d) { applyCenterBrightnessToDoc(c, d); });
}

bool ODImageDocumentDataBridge::invertComponent(std::int64_t which) {
  const int answer = forward({}, [&](ODBContextManager* c, ODDocumentData* d) {
    // Folds the argument to two cases: 0 stays 0, and any other number, a negative one included,
    // becomes 1.
    return invertComponentOfDoc(c, d, which == 0 ? 0 : 1);
  });
  // Only 1 counts as done. Another answer leaves the image context alone and reads as false to the
  // caller.
  if (answer == 1) updateImageContextInternal();
  return answer == 1;
}

bool ODImageDocumentDataBridge::shiftChannel(std::int64_t direction) {
  const int answer = forward({}, [&](ODBContextManager* c, ODDocumentData* d) {
    // Same folding as in invertComponent: 0 is one direction, and any other number becomes 1, the
    // shift to the right.
    return shiftChannelsOfDoc(c, d, direction == 0 ? 0 : 1);
  });
  if (answer == 1) updateImageContextInternal();
  return answer == 1;
}

void ODImageDocumentDataBridge::performReduceToPaletteWithPath(const std::string& path) {
  forward(kToneRefresh, [&](ODBContextManager* c, ODDocumentData* d) {
    ODUserDefaultsStore* defaults = defaultsOf(c);
    // The dither flag is read when the command runs and is false without a store.
    reduceDocToPalette(c, d, path, defaults && defaults->boolForKey("ODReduceToPaletteWithDither"));
  });
}

void ODImageDocumentDataBridge::applyEffectsRemoveBlueChannel() {
  forward(kToneRefresh, [](ODBContextManager* c, ODDocumentData* d) { removeBlueStrokes(c, d); });
}

bool ODImageDocumentDataBridge::velcronApplied() { return getDocVelcronApplied(_docData.get()); }

void ODImageDocumentDataBridge::applyVelcron() {
  // Checked before forward, so a picture of another depth, such as 8-bit grey, gets neither the
  // entry nor a refresh.
  if (!isLayerDepth(_docData.get(), {32, 64})) return;
  forward(kToneRefresh, [](ODBContextManager* c, ODDocumentData* d) { applyVelcronToLayer(c, d); });
}

void ODImageDocumentDataBridge::applyCustomVelcron(VelcronParms* parms) {
  if (!isLayerDepth(_docData.get(), {32, 64})) return;
  forward(kToneRefresh, [&](ODBContextManager* c, ODDocumentData* d) { applyCustomVelcronToLayer(c, d, parms); });
}

void ODImageDocumentDataBridge::applyCustomVelcron(VelcronParms* parms, VelcronParms* parms2) {
  if (!isLayerDepth(_docData.get(), {32, 64})) return;
  forward(kToneRefresh, [&](ODBContextManager* c, ODDocumentData* d) {
    // Both parameter sets go to the entry in one forward, so the two passes share a single
    // refresh.
    applyCustomVelcronTwiceToLayer(c, d, parms, parms2);
  });
}

void ODImageDocumentDataBridge::applyMordane(MordaneRec* rec) {
  // Stricter than the Velcron commands: 64 bits per pixel is turned away here as well.
  if (!isLayerDepth(_docData.get(), {32})) return;
  forward(kToneRefresh, [&](ODBContextManager* c, ODDocumentData* d) { applyMordaneToLayer(c, d, rec, false); });
}

void ODImageDocumentDataBridge::applyLevelsWithLow(std::int64_t low, double medium, std::int64_t high,
                                                   std::int64_t outLow, std::int64_t outHigh) {
  // Must come first: the film branch below selects frames, and a refused command should not move
  // through the film.
  if (refusesChange()) return;
  // Holds only the change itself, because the refresh that has to follow differs between a plain
  // picture and a film frame. The entry takes both input bounds, then both output bounds, then the
  // gamma, which is not the order of this method's parameters.
  auto levels = [&] {
    forward({}, [&](ODBContextManager* c, ODDocumentData* d) {
      applyLevelsToDoc(c, d, int(clampToInt32(low)), int(clampToInt32(high)), int(clampToInt32(outLow)), int(clampToInt32(outHigh)),
                       medium);
    });
  };
  if (!isFilmWorksLikeGIF()) {
    levels();
    updateImageContextInternal();
    return;
  }
  // Remembered before the loop moves the selection, so the user's frame can be selected again at
  // the end.
  const std::int64_t current = currentFilmFrame();
  const T_ParameterRec* p = sharedContext() ? sharedContext()->paramPtr() : nullptr;
  // Without a context or its parameters the levels go to the current frame only.
  if (p && getParamAppliesLevelsForAllFrames(p)) {
    const std::int64_t count = filmFrameCount();
    // Each frame is selected, changed and then followed by updateFilmFrameGWorldInternal before
    // the next selection. That call takes no frame number, so it has to run while the changed
    // frame is still the selected one.
    for (std::int64_t frame = 0; frame < count; ++frame) {
      doFilmSelectFrame(frame);
      levels();
      updateFilmFrameGWorldInternal();
    }
  } else {
    levels();
    updateFilmFrameGWorldInternal();
  }
  // Also runs after the single-frame branch, where the selection has not moved.
  doFilmSelectFrame(current);
}

// ---- Queries -------------------------------------------------------------------------------

void ODImageDocumentDataBridge::calculateFullHistogram(std::int32_t luminance[256], std::int32_t red[256],
                                                       std::int32_t green[256], std::int32_t blue[256]) {
  // Both histogram methods take this lock, so two threads never count at the same time. Each
  // buffer must have room for 256 counters.
  const std::lock_guard<std::mutex> hold(_histogramLock);
  calculateDocHistograms(_docData.get(), luminance, red, green, blue);
}

void ODImageDocumentDataBridge::calculateFullHistogramLV(std::int32_t luminance[256], std::int32_t red[256],
                                                         std::int32_t green[256], std::int32_t blue[256]) {
  const std::lock_guard<std::mutex> hold(_histogramLock);
  // Counts the flattened picture instead of the document's own, which is why this variant also
  // needs the shared context.
  calculateFlattenedHistograms(sharedContext(), _docData.get(), luminance, red, green, blue);
}

namespace {

// Bridges the 64-bit bounds of the callers to the int bounds of the entries: copies them in, runs
// the entry, copies the results back. A null bound starts at 0 or 255 and is not written back.
template <typename Entry>
void autoLevels(Entry entry, const std::int32_t histogram[256], std::int64_t* low, std::int64_t* high,
                std::int64_t pixels) {
  // Brings the incoming bounds into the 256 histogram slots: a low of -5 enters as 0, a high of
  // 300 as 255.
  int l = low ? int(std::clamp<std::int64_t>(*low, 0, 255)) : 0;
  int h = high ? int(std::clamp<std::int64_t>(*high, 0, 255)) : 255;
  entry(ODImageDocumentDataBridge::sharedContext(), histogram, &l, &h, pixels);
  if (low) *low = l;
  if (high) *high = h;
}

}  // namespace

void ODImageDocumentDataBridge::calculateAutoLevels(const std::int32_t histogram[256], std::int64_t* low,
                                                    std::int64_t* high, std::int64_t pixelsCount) {
  // The od:: prefix is needed: inside this method the plain name would find the method itself and
  // not the entry. The white and black entries have names of their own and do without.
  autoLevels(od::calculateAutoLevels, histogram, low, high, pixelsCount);
}

void ODImageDocumentDataBridge::calculateAutoWhiteLevels(const std::int32_t histogram[256], std::int64_t* low,
                                                         std::int64_t* high, std::int64_t pixelsCount) {
  autoLevels(calculateAutoWhiteLevel, histogram, low, high, pixelsCount);
}

void ODImageDocumentDataBridge::calculateAutoBlackLevels(const std::int32_t histogram[256], std::int64_t* low,
                                                         std::int64_t* high, std::int64_t pixelsCount) {
  autoLevels(calculateAutoBlackLevel, histogram, low, high, pixelsCount);
}

bool ODImageDocumentDataBridge::getLastLevels(std::int64_t* low, double* medium, std::int64_t* high,
                                              std::int64_t* outLow, std::int64_t* outHigh) {
  // Neutral levels, from which the outputs are filled if the entry writes nothing: the full range
  // in and out, gamma 1.0.
  int l = 0, h = 255, ol = 0, oh = 255;
  double gamma = 1.0;
  const bool valid = od::getLastLevels(sharedContext(), &l, &h, &ol, &oh, &gamma);
  // The outputs are written even when the answer is false, so a caller has to look at the answer
  // before it uses them. A null pointer skips that value.
  if (low) *low = l;
  if (medium) *medium = gamma;
  if (high) *high = h;
  if (outLow) *outLow = ol;
  if (outHigh) *outHigh = oh;
  return valid;
}

}  // namespace od
