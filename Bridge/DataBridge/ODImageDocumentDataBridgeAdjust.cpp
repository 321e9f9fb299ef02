// The pending adjustment values of the adjustments panel and the in-place adjustments
// of its apply: prepareToAdjust records the one "Adjust" step and raises the depth, the
// in-place members write one operation each into the current layer, then refresh.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Backend/Shared/Editing/PendingAdjustmentValues.h"
#include "Backend/Shared/Entries/EffectDocEntries.h"
#include "Backend/Shared/Entries/ToneEntries.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"

namespace od {
namespace {

// The first member, nullptr, takes the place where the pending-value setters pass their key
// string, so an in-place adjustment names no property. The second asks for a synchronous refresh.
// The colour, gamma, sharpness, levels, shadows and rotate members share this constant; auto-crop
// and median do not use it.
constexpr ODForwarding kAdjustRefresh{nullptr, ODForwarding::Refresh::synchronous};

// Clamps while the value is still 64 bits wide, so the narrowing cast cannot wrap: 3000000000
// becomes 2147483647 and -3000000000 becomes -2147483648. Values already in range pass unchanged.
SInt32 recordValue(std::int64_t value) {
  return SInt32(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

// ---- Pending values ----------------------------------------------------------------------

#define OD_PENDING_INTEGER(Name, Setter, Key, CoreName)                                                 \
  std::int64_t ODImageDocumentDataBridge::Name() { return getDoc##CoreName(_docData.get()); }          \
  void ODImageDocumentDataBridge::Setter(std::int64_t value) {                                          \
    if (Name() == value) return;                                                                       \
    forward({Key}, [&](ODBContextManager*, ODDocumentData* d) { setDoc##CoreName(d, recordValue(value)); }); \
  }

// Each use expands to a getter and setter pair over one document field. The setter returns early
// when the stored value already equals the argument, so setting the same number twice forwards
// only once. The comparison sees the full 64-bit argument; clamping happens later, inside the
// forwarded lambda.
OD_PENDING_INTEGER(adjustBrightness, setAdjustBrightness, "adjustBrightness", AdjustBrightness)
OD_PENDING_INTEGER(adjustContrast, setAdjustContrast, "adjustContrast", AdjustContrast)
OD_PENDING_INTEGER(adjustSaturation, setAdjustSaturation, "adjustSaturation", AdjustSaturation)
OD_PENDING_INTEGER(adjustGamma, setAdjustGamma, "adjustGamma", AdjustGamma)
OD_PENDING_INTEGER(adjustSharpness, setAdjustSharpness, "adjustSharpness", AdjustSharpness)
OD_PENDING_INTEGER(adjustLevels, setAdjustLevels, "adjustLevels", AdjustLevels)
OD_PENDING_INTEGER(adjustRotate, setAdjustRotate, "adjustRotate", AdjustRotate)
#undef OD_PENDING_INTEGER

// A NaN never equals the stored value, so it is always stored.
double ODImageDocumentDataBridge::adjustShadows() { return getDocAdjustShadows(_docData.get()); }
void ODImageDocumentDataBridge::setAdjustShadows(double value) {
  const double now = adjustShadows();
  // Exact comparison with no tolerance, so the smallest difference is forwarded. 0.0 and -0.0
  // compare equal, so switching between them stores nothing.
  if (value == now) return;
  forward({"adjustShadows"}, [&](ODBContextManager*, ODDocumentData* d) { setDocAdjustShadows(d, value); });
}

double ODImageDocumentDataBridge::adjustHighlights() { return getDocAdjustHighlights(_docData.get()); }
void ODImageDocumentDataBridge::setAdjustHighlights(double value) {
  const double now = adjustHighlights();
  if (value == now) return;
  // Stored as passed: unlike the integer values, shadows and highlights go through no range clamp
  // here.
  forward({"adjustHighlights"}, [&](ODBContextManager*, ODDocumentData* d) { setDocAdjustHighlights(d, value); });
}

bool ODImageDocumentDataBridge::showGridWhileAdjustRotate() {
  return getDocShowGridWhileAdjustRotate(_docData.get());
}
void ODImageDocumentDataBridge::setShowGridWhileAdjustRotate(bool show) {
  if (showGridWhileAdjustRotate() == show) return;
  forward({"showGridWhileAdjustRotate"},
          [&](ODBContextManager*, ODDocumentData* d) { setDocShowGridWhileAdjustRotate(d, show); });
}

// ---- Apply ---------------------------------------------------------------------------------

void ODImageDocumentDataBridge::prepareToAdjust() {
  // The empty braces pass no key, so the change notice for the colour space is sent separately
  // below, once the forwarded step has returned. It goes out on every call, since the result of
  // forward is not consulted.
  forward({}, [](ODBContextManager* context, ODDocumentData* document) { prepareDocToAdjust(context, document); });
  sendChangePair("imageColorSpace");
}

// Each of the ten values is clamped on its own, so one out-of-range channel does not alter the
// others. Brightness, contrast and hue come per channel, while saturation is a single value; the
// argument order must match adjustColorsInLayer, because all ten share one type and a swap would
// still compile.
bool ODImageDocumentDataBridge::adjustColorsByBrightness(std::int64_t brightnessRed, std::int64_t brightnessGreen,
                                                         std::int64_t brightnessBlue, std::int64_t contrastRed,
                                                         std::int64_t contrastGreen, std::int64_t contrastBlue,
                                                         std::int64_t saturation, std::int64_t hueRed,
                                                         std::int64_t hueGreen, std::int64_t hueBlue) {
  return forward(kAdjustRefresh, [&](ODBContextManager* context, ODDocumentData* document) {
           return adjustColorsInLayer(context, document, recordValue(brightnessRed), recordValue(brightnessGreen),
                                      recordValue(brightnessBlue), recordValue(contrastRed),
                                      recordValue(contrastGreen), recordValue(contrastBlue), recordValue(saturation),
                                      recordValue(hueRed), recordValue(hueGreen), recordValue(hueBlue));
         }) == 1;
}

bool ODImageDocumentDataBridge::adjustColorsByGamma(std::int64_t gamma) {
  // Only a result of exactly 1 is reported as true; 0 or another number gives false. The other
  // members that pass kAdjustRefresh follow the same rule.
  return forward(kAdjustRefresh, [&](ODBContextManager* context, ODDocumentData* document) {
           return adjustLayerGamma(context, document, recordValue(gamma));
         }) == 1;
}

bool ODImageDocumentDataBridge::adjustColorsBySharpness(std::int64_t strength) {
  return forward(kAdjustRefresh, [&](ODBContextManager* context, ODDocumentData* document) {
           return adjustLayerSharpness(context, document, recordValue(strength));
         }) == 1;
}

bool ODImageDocumentDataBridge::adjustColorsByLevels(std::int64_t gamma) {
  return forward(kAdjustRefresh, [&](ODBContextManager* context, ODDocumentData* document) {
           // The argument is named gamma as in adjustColorsByGamma, but it goes to the levels
           // operation, so the two members are not interchangeable.
           return adjustLayerLevels(context, document, recordValue(gamma));
         }) == 1;
}

bool ODImageDocumentDataBridge::adjustColorsByShadows(double shadows, double highlights) {
  return forward(kAdjustRefresh, [&](ODBContextManager* context, ODDocumentData* document) {
           // Both doubles reach the layer operation unclamped, NaN included.
           return adjustLayerShadowsHighlights(context, document, shadows, highlights);
         }) == 1;
}

bool ODImageDocumentDataBridge::adjustColorsByRotate(std::int64_t rotation) {
  return forward(kAdjustRefresh, [&](ODBContextManager* context, ODDocumentData* document) {
           return adjustLayerRotation(context, document, recordValue(rotation));
         }) == 1;
}

bool ODImageDocumentDataBridge::adjustColorsDoAutoCrop(std::int64_t rotation) {
  // Passes empty options instead of kAdjustRefresh, which leaves the update to the explicit call
  // below.
  const bool cropped = forward({}, [&](ODBContextManager* context, ODDocumentData* document) {
    return adjustLayerAutoCrop(context, document, recordValue(rotation));
  });
  // The image context is updated only after a crop that reported success, and only once forward
  // has returned; otherwise it is left as it was.
  if (cropped) updateImageContextInternal();
  return cropped;
}

bool ODImageDocumentDataBridge::adjustColorsByMedian(std::int64_t radius, ProgressCallback callback,
                                                     void* callbackContext) {
  // The lambda captures the parameters by reference, so it must finish before this member returns.
  // The callback and its context pointer are handed on untouched.
  return runOnWorker([&](ODBContextManager* context, ODDocumentData* document) {
    // The lower bound is 0 here, not INT32_MIN as in recordValue: a radius of -5 becomes 0, and
    // 5000000000 becomes 2147483647.
    return applyMedianToDoc(context, document, int(std::clamp<std::int64_t>(radius, 0, INT32_MAX)), callback,
                            callbackContext);
  });
}

}  // namespace od
