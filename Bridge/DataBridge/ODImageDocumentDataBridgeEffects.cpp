// The effect and filter commands: one core entry each (the entry records its undo
// step), then the refresh. The members with a progress callback run on a worker of the
// progress listener: the bridge is busy meanwhile and their refresh is queued for the
// main thread.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "Backend/Shared/Editing/ODSelectionRegion.h"
#include "Backend/Shared/EditingOperations/EdgeFrameMasks.h"
#include "Backend/Shared/Entries/EffectDocEntries.h"
#include "Backend/Shared/Entries/FilterResultEntries.h"
#include "Backend/Shared/Entries/GeometryEntries.h"
#include "Backend/Shared/Entries/ImageCommandEntries.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Effects/Entries/EffectEntryPoints.h"
#include "Effects/FilterDocuments/MatrixFilterEntries.h"
#include "Platform/Foundation/KeyedArchive.h"

namespace od {
namespace {

// Commands using this leave the refresh to forward. Those that pass {} instead get none from it
// and call updateImageContextInternal themselves once the entry has answered 1.
constexpr ODForwarding kEffectRefresh{nullptr, ODForwarding::Refresh::synchronous};

// Maps 16-bit components to the range 0 to 1: 65535 gives 1.0 and 13107 gives 0.2. The divisor is
// a double, so the fraction is not lost to integer division.
EffectColor effectColorOf(RGBColor colour) {
  return EffectColor{colour.red / 65535.0, colour.green / 65535.0, colour.blue / 65535.0};
}

// Gives null without a document, without a selection, or when the selection is of another class.
// The pointer does not own the region, so use it only while the document keeps that selection.
const ODSelectionRegion* selectionRegionOf(ODDocumentData* document) {
  return document ? dynamic_cast<const ODSelectionRegion*>(document->selectionRegion().get()) : nullptr;
}

}  // namespace

/// The shape "YES, refresh on success": the entry's answer, the refresh only when it is 1.
#define OD_EFFECT_ON_SUCCESS(Member, Entry)                                                           \
  bool ODImageDocumentDataBridge::Member() {                                                         \
    const int answer = forward({}, [](ODBContextManager* c, ODDocumentData* d) { return Entry(c, d); }); \
    if (answer == 1) updateImageContextInternal();                                                   \
    return answer == 1;                                                                               \
  }

// Each line defines one whole member function. The lambda in the macro captures nothing, so only
// entries that take just the context and the document fit here; commands with arguments are
// written out below. An answer other than 1 counts as failure.
OD_EFFECT_ON_SUCCESS(applyLensCorrection, applyLensCorrectionToDoc)
OD_EFFECT_ON_SUCCESS(applyVignettingCorrection, applyVignettingToDoc)
OD_EFFECT_ON_SUCCESS(applyFreeze, applyFreezeToDoc)
OD_EFFECT_ON_SUCCESS(applyAtmosphere, applyAtmosphereToDoc)
OD_EFFECT_ON_SUCCESS(applyTermographic, applyThermicToDoc)
OD_EFFECT_ON_SUCCESS(applyFishEye, applyFishEyeToDoc)
OD_EFFECT_ON_SUCCESS(applyFourColor, applyFourColorToDoc)
OD_EFFECT_ON_SUCCESS(applyAverage, fillWithAverageColor)
OD_EFFECT_ON_SUCCESS(applyGradientIntensity, applyGradientIntensityToDoc)
OD_EFFECT_ON_SUCCESS(applyEdges, detectEdgesInLayer)
OD_EFFECT_ON_SUCCESS(applyTemperature, applyTemperatureToDoc)
#undef OD_EFFECT_ON_SUCCESS

bool ODImageDocumentDataBridge::applyDespeckle(double size, double threshold) {
  // Written as a negated comparison so that NaN is refused along with zero and negative sizes. The
  // return comes before forward, so there is neither a step nor a refresh.
  if (!(size > 0)) return false;
  const int answer = forward({}, [&](ODBContextManager* c, ODDocumentData* d) { return despeckleDoc(c, d, size, threshold); });
  if (answer == 1) updateImageContextInternal();
  return answer == 1;
}

bool ODImageDocumentDataBridge::applyAddNoise(double amount) {
  const int answer = forward({}, [&](ODBContextManager* c, ODDocumentData* d) { return addNoiseToDoc(c, d, amount); });
  if (answer == 1) updateImageContextInternal();
  return answer == 1;
}

bool ODImageDocumentDataBridge::applyUnsharpMaskWithRadius(double radius, double amount, std::int64_t threshold,
                                                           ProgressCallback callback, void* callbackContext) {
  // The lambda captures the arguments by reference, so runOnWorker must finish the work before it
  // returns. applyUnskewWithPoints depends on the same rule when it reads its flags straight after
  // the call.
  return runOnWorker([&](ODBContextManager* c, ODDocumentData* d) {
    return applyUnsharpMaskToDoc(c, d, callback, callbackContext, radius, amount, double(threshold));
  });
}

// The callback and its context are unnamed and unused: sharpening runs on the worker like its
// neighbours but reports no progress.
bool ODImageDocumentDataBridge::applySharpenEdges(std::int64_t strength, bool normalMethod, ProgressCallback,
                                                  void*) {
  return runOnWorker([&](ODBContextManager* c, ODDocumentData* d) {
    return sharpenEdgesInDoc(c, d, clampToInt32(strength), normalMethod);
  });
}

bool ODImageDocumentDataBridge::applyEnhanceLocalContrastWithRadius(double radius, double amount,
                                                                    ProgressCallback callback, void* callbackContext) {
  return runOnWorker([&](ODBContextManager* c, ODDocumentData* d) {
    return enhanceLocalContrastOfDoc(c, d, callback, callbackContext, radius, amount);
  });
}

// The matrix must point to nine values; the 9 in the parameter is not checked, because an array
// parameter is only a pointer. On success the filter's own step replaces the earlier history:
// after two other effects the undo count goes from 2 to 1.
bool ODImageDocumentDataBridge::applyUserDefinedFilterForMatrix(const std::int64_t matrix[9]) {
  SInt32 kernel[9];
  for (int i = 0; i < 9; ++i) kernel[i] = clampToInt32(matrix[i]);
  const int answer =
      forward({}, [&](ODBContextManager* c, ODDocumentData* d) { return applyUserDefinedFilterToDoc(c, d, kernel); });
  if (answer == 1) updateImageContextInternal();
  return answer == 1;
}

void ODImageDocumentDataBridge::applyEffectsRepeat() {
  forward(kEffectRefresh, [](ODBContextManager* c, ODDocumentData* d) {
    // The counts come from the defaults, and 1 by 1 is used without a store. Stored counts of 3
    // and 2 turn a 100 x 50 picture into 300 x 100.
    ODUserDefaultsStore* defaults = c ? c->stdUserDefaults() : nullptr;
    const std::int64_t x = defaults ? defaults->integerForKey("ODEffectsRepeatX") : 1;
    const std::int64_t y = defaults ? defaults->integerForKey("ODEffectsRepeatY") : 1;
    repeatDocImage(c, d, clampToInt32(x), clampToInt32(y));
  });
}

bool ODImageDocumentDataBridge::applyEdgeFromURL(const std::string& url, CGRect maskRect, CGRect imageRect) {
  const std::string path = ArchivedURL::pathFromFileURLString(url);
  FSRef file;
  // Both failures, a URL that yields no path and a path that leads to no existing file, end here
  // before forward, so the document is untouched and no refresh is sent.
  if (path.empty() || FSRefFromPOSIXPath(path, &file) != noErr) return false;
  return forward(kEffectRefresh, [&](ODBContextManager* c, ODDocumentData* d) {
           // The entry takes the image rectangle before the mask rectangle, the reverse of this
           // method's own order. Both are CGRect, so the compiler would not notice a mix-up.
           return applyEdgeFromFile(c, d, file, imageRect, maskRect) ? 1 : 0;
         }) == 1;
}

void ODImageDocumentDataBridge::applyOverlayGridWithWidth(std::int64_t spacing, std::int64_t lineWidth,
                                                          RGBColor colour) {
  forward(kEffectRefresh, [&](ODBContextManager* c, ODDocumentData* d) {
    drawOverlayGrid(c, d, clampToInt32(spacing), double(clampToInt32(lineWidth)), effectColorOf(colour));
  });
}

// The index counts from 0, so 0 reaches the core as 1. A negative index is skipped, and so is
// INT32_MAX or more, where adding 1 would no longer fit SInt32. The test sits inside the lambda,
// so the refresh happens even when no filter is applied.
void ODImageDocumentDataBridge::performMatrixPluginFilterWithIndex(std::int64_t index) {
  forward(kEffectRefresh, [&](ODBContextManager* c, ODDocumentData* d) {
    // The core counts the loaded filters from 1.
    if (index >= 0 && index < INT32_MAX) applyMatrixPluginFilter(c, d, SInt32(index + 1));
  });
}

bool ODImageDocumentDataBridge::redEye() {
  return forward(kEffectRefresh, [](ODBContextManager* c, ODDocumentData* d) { return removeRedEyeOfDoc(c, d); }) == 1;
}

bool ODImageDocumentDataBridge::applyRedEyeProWithStartPoint(CGPoint start, CGPoint finish) {
  // The points arrive in image coordinates and are converted to those of the layer before the
  // entry gets them.
  const CGPoint from = imagePointToLayer(start), to = imagePointToLayer(finish);
  forward(kEffectRefresh, [&](ODBContextManager* c, ODDocumentData* d) { removeRedEyeWithPupilReduction(c, d, from, to); });
  // Sent whether or not an eye was corrected: two equal points leave the picture unchanged, yet
  // the selection is announced and the answer is true.
  sendChangePair("selectionShape");
  return true;
}

void ODImageDocumentDataBridge::applyRotationWithAngle(double degrees) {
  forward(kEffectRefresh, [&](ODBContextManager* c, ODDocumentData* d) { rotateDocByAngle(c, d, degrees); });
}

// Works in a fixed order: check and convert the points, run the entry on the worker, pause, then
// refresh. A refusal during the checks leaves the picture, its point list and the undo history
// alone.
bool ODImageDocumentDataBridge::applyUnskewWithPoints(const CGPoint* points, std::int64_t count,
                                                      ProgressCallback callback, void* callbackContext) {
  if (count <= 0 || !points) return false;
  // The record keeps kMaxSpecialPoints points: the rest are left out rather than
  // written past its list.
  const std::int64_t kept = std::min<std::int64_t>(count, kMaxSpecialPoints);
  // The record stores 16-bit QuickDraw points: a coordinate that does not fit would
  // wrap to another place of the picture, so such points are refused outright.
  std::vector<CGPoint> quickDraw;
  // Only the points that are kept get checked, so a bad coordinate after the limit does no harm,
  // while one among them refuses the whole call.
  for (std::int64_t i = 0; i < kept; ++i) {
    const double x = std::trunc(points[i].x), y = std::trunc(points[i].y);
    // The test uses the truncated value: 32767.9 becomes 32767 and passes, 32768 does not. NaN
    // fails each comparison and is refused too, which is why the range is tested positively and
    // then negated.
    if (!(x >= INT16_MIN && x <= INT16_MAX && y >= INT16_MIN && y <= INT16_MAX)) return false;
    quickDraw.push_back(CGPointMake(x, y));
  }
  // Adapts the entry's progress report, an int percentage, to the bridge's callback type, and lets
  // callers pass no callback. The cancel byte gives the callback somewhere to write; its value
  // goes no further.
  auto progress = [callback](int percent, void* context) {
    if (callback) {
      UInt8 cancel = 0;
      callback(SInt16(percent), context, nullptr, &cancel);
    }
  };
  // Two flags are needed because the lambda returns 0 to hold back the usual refresh, so the
  // result of runOnWorker says nothing here. The first tells whether the work was started at all,
  // the second holds the entry's answer.
  bool ran = false, done = false;
  runOnWorker([&](ODBContextManager* c, ODDocumentData* d) {
    ran = true;
    done = unskewDocWithPoints(c, d, quickDraw.data(), SInt32(quickDraw.size()), progress, callbackContext);
    return 0;  // the refresh follows the pause below
  });
  // If the worker never took the job, there is nothing to show, so the pause and the refresh are
  // skipped.
  if (!ran) return false;
  // Blocks the calling thread for a full second. The refresh after it comes even if the entry
  // answered false.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  updateImageContext();
  return done;
}

void ODImageDocumentDataBridge::applyCoreImageFilterWithCGImage(CGImageRef image, bool withUndo) {
  forward(kEffectRefresh, [&](ODBContextManager* c, ODDocumentData* d) {
    // The selection is looked up inside the lambda, from the document that forward supplies, and
    // may be null. With withUndo set, the result becomes a single step named "Plug-in".
    applyFilteredImageToDoc(c, d, image, selectionRegionOf(d), withUndo, kUndoActionPlugIn, true);
  });
}

// Unlike the method above, this one also takes the picture the filter started from, because the
// entry may use it as the background of the result.
void ODImageDocumentDataBridge::applyCoreImageFilterWithInputImage(CGImageRef input, CGImageRef output,
                                                                   bool useInputImageAsBackground, bool withUndo) {
  forward(kEffectRefresh, [&](ODBContextManager* c, ODDocumentData* d) {
    applyCoreImageFilterToDoc(c, d, input, output, useInputImageAsBackground, selectionRegionOf(d), withUndo);
  });
}

}  // namespace od
