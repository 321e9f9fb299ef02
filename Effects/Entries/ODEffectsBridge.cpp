/*
 * Passes effect and preview requests on to the kernel functions, adding what the caller does not
 * supply: the shared manager, settings from the standard user defaults, or the stored brightness
 * curve. The effects work on the caller's context and return nothing, so a context turned away by
 * a check here stays unchanged without any report. The preview methods hand back the kernel's
 * result as it is. No method here keeps state of its own, but those that read defaults or stored
 * curves can give different results for the same arguments.
 */
#include "Effects/Entries/ODEffectsBridge.h"

#include <cmath>

#include "Effects/ToneSettings.h"
#include "Backend/Shared/Editing/ToneKernels.h"
#include "Backend/Utils/ODQContexts.h"
#include "Effects/CurvesStore.h"
#include "Effects/Entries/EffectSettings.h"
#include "Effects/ODAcceleratorOpenCL.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {

namespace {
ODBContextManager* manager() { return ODBContextManager::sharedInstance(); }
const UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }
}  // namespace

void ODEffectsBridge::adjustColorsForContext(CGContextRef context, int brightnessRed, int brightnessGreen,
                                             int brightnessBlue, int contrastRed, int contrastGreen, int contrastBlue,
                                             int saturation, int hueRed, int hueGreen, int hueBlue) {
  // The accelerator gets the first try. When it is unavailable or answers false,
  // effectAdjustColors runs on the same context, so the fallback relies on a failed attempt
  // leaving the pixels as they were.
  if (ODAcceleratorOpenCL::isAvailable()) {
    // The struct is filled by position, so this order has to match its field order; the values are
    // all ints and a swap would compile unnoticed.
    const tagODAdjustColorsParameters parameters{brightnessRed, brightnessGreen, brightnessBlue, contrastRed,
                                                 contrastGreen, contrastBlue,    saturation,     hueRed,
                                                 hueGreen,      hueBlue};
    if (ODAcceleratorOpenCL::accelerator().adjustColorsForContext(context, parameters)) return;
  }
  effectAdjustColors(context, brightnessRed, brightnessGreen, brightnessBlue, contrastRed, contrastGreen, contrastBlue,
                     saturation, hueRed, hueGreen, hueBlue, false);
}

void ODEffectsBridge::applyMedian(int radius, CGContextRef context) { effectMedian(manager(), context, radius); }

void ODEffectsBridge::applyRedCurve(const std::vector<CGPoint>& red, const std::vector<CGPoint>& green,
                                    const std::vector<CGPoint>& blue, CGContextRef context) {
  effectRGBCurves(context, red, green, blue);
}

void ODEffectsBridge::applyCurvesForContext(CGContextRef context) { effectStoredCurves(context); }

// Gathers the nine shifts and the luminosity flag from the defaults, then leaves the work to the
// overload below, which a caller with its own values can use directly.
void ODEffectsBridge::applyColorBalanceForContext(CGContextRef context) {
  double shifts[9];
  // The position in kColorBalanceKeys decides the position in shifts, so reordering the keys
  // changes what the kernel receives.
  for (int i = 0; i < 9; ++i)
    shifts[i] = tone::clampedColorBalance(static_cast<float>(defaults().doubleForKey(tone::kColorBalanceKeys[i])));
  applyColorBalanceForContext(context, shifts, defaults().boolForKey(tone::kPreserveLuminosityKey));
}

void ODEffectsBridge::applyColorBalanceForContext(CGContextRef context, const double shifts[9],
                                                  bool preserveLuminosity) {
  // The context is queried for its layout in the very next statement, so null has to be stopped
  // here.
  if (!context) return;
  effectColorBalance(static_cast<int>(CGBitmapContextGetBitsPerComponent(context)), CGBitmapContextGetData(context),
                     CGBitmapContextGetBytesPerRow(context), CGBitmapContextGetHeight(context), preserveLuminosity,
                     shifts);
}

void ODEffectsBridge::applyHighlightsShadowsForContext(CGContextRef context, double highlights, double shadows) {
  effectHighlightsShadows(context, tone::clampedHighlights(highlights), tone::clampedShadows(shadows));
}

void ODEffectsBridge::applyCenterBrightnessCorrectionForContext(CGContextRef context) {
  effectCenterBrightness(context);
}

void ODEffectsBridge::applyChangeColorUsageForContext(CGContextRef context) {
  // Only contexts of 32 bits per pixel are reduced; any other depth returns with the pixels
  // untouched.
  if (!context || CGBitmapContextGetBitsPerPixel(context) != 32) return;
  // changeColorUsageCount answers 2 to 256 whatever is stored, falling back to the registered
  // value and then to 256, so the count needs no further check here.
  const int count = changeColorUsageCount([](const std::string& key) { return defaults().objectForKey(key); });
  reduceColorsForPreview(CGBitmapContextGetData(context), CGBitmapContextGetBytesPerRow(context),
                         CGBitmapContextGetWidth(context), CGBitmapContextGetHeight(context), count);
}

void ODEffectsBridge::applyEqualizerForContext(CGContextRef context) {
  if (!context) return;
  double bands[9];
  for (int i = 0; i < 9; ++i) {
    // These keys run from "ODEqualizerValue0" to "ODEqualizerValue8", counted from 0, unlike the
    // four-colour keys, which start at 1.
    bands[i] = tone::clampedEqualizer(static_cast<float>(defaults().doubleForKey("ODEqualizerValue" + std::to_string(i))));
  }
  applyEqualizerToRows(CGBitmapContextGetData(context), CGBitmapContextGetBytesPerRow(context),
                       CGBitmapContextGetHeight(context), CGBitmapContextGetBitsPerComponent(context),
                       CGBitmapContextGetBitsPerPixel(context), bands);
}

void ODEffectsBridge::applyFourColorForContext(CGContextRef context, ODDocumentData*) {
  // The count arrives held to 0 to 10, matching the ten-element bounds and colours arrays, so it
  // cannot point past their end.
  const FourColorSettings s = fourColorSettings([](const std::string& key) { return defaults().objectForKey(key); });
  effectFourColor(context, s.count, s.bounds, s.colours);
}

void ODEffectsBridge::applyBrightnessWithCurveForContext(CGContextRef context, int strength) {
  // The local vector keeps the points alive while the kernel reads them through a bare pointer.
  // applyBrightness does the same work with a curve supplied by the caller.
  const std::vector<CGPoint> curve = getBrightnessCurvePointsList();
  effectBrightnessWithCurve(context, strength, curve.data(), curve.size());
}

// Draws the source into a new context so that the centre of rect lands in the middle, turned by
// degrees. The result has the size of rect, not of its rotated bounds, so parts turned past an
// edge are cut off. The caller owns the returned context and must release it. The answer is null
// for a null context, a size or angle that is not finite, a side above 1e6, or a context that
// cannot be created.
CGContextRef ODEffectsBridge::copyContextCropToRectRotatedBy(CGContextRef context, CGRect rect, double degrees) {
  if (!context || !std::isfinite(rect.size.width) || !std::isfinite(rect.size.height) || !std::isfinite(degrees))
    return nullptr;
  // Gives a whole side length of at least 1: -40.2 becomes 41 and 0 becomes 1.
  auto side = [](double v) {
    const double s = std::ceil(std::abs(v));
    return s < 1 ? 1.0 : s;
  };
  const double w = side(rect.size.width), h = side(rect.size.height);
  // Checked before the casts to std::size_t below, which need a value in range.
  if (w > 1e6 || h > 1e6) return nullptr;
  CGContextRef out = ODQCreateBitmapContextLike(context, std::size_t(w), std::size_t(h));
  if (!out) return nullptr;
  CGContextSaveGState(out);
  // The transform added last acts first on a drawn point: the centre of rect moves to the origin,
  // the rotation turns around it, and the result moves to the middle of the output. For a rect at
  // (10, 20) sized 100 by 50, the centre (60, 45) lands at (50, 25) for any angle. Changing the
  // order would turn the image around another point.
  CGContextTranslateCTM(out, w / 2, h / 2);
  CGContextRotateCTM(out, degrees * 3.141592653589793 / 180);
  // Uses the signed size rather than w and h, so a negative width still finds the true centre:
  // origin 100 with width -40 gives 80.
  CGContextTranslateCTM(out, -(rect.size.width / 2 + rect.origin.x), -(rect.size.height / 2 + rect.origin.y));
  CGImageRef image = CGBitmapContextCreateImage(context);
  if (image) {
    // The whole source is drawn at its own size from (0, 0); the transform alone decides which
    // part falls inside the output. If no image could be made, the new context is still returned,
    // with nothing drawn into it.
    ODQDrawImageClipped(image, out, nullptr,
                        CGRectMake(0, 0, double(CGBitmapContextGetWidth(context)), double(CGBitmapContextGetHeight(context))));
    CGImageRelease(image);
  }
  // Removes the transform, so the caller receives the context with the state it had before
  // drawing.
  CGContextRestoreGState(out);
  return out;
}

void ODEffectsBridge::applyBrightness(int strength, const std::vector<CGPoint>& curve, CGContextRef context) {
  effectBrightnessWithCurve(context, strength, curve.data(), curve.size());
}

void ODEffectsBridge::applyLevelsForContext(CGContextRef context, int low, double medium, int high, int outLow,
                                            int outHigh, const RGBColor* palette) {
  // The kernel takes medium after both output limits, not between low and high. The numeric types
  // convert silently, so a misplaced argument would still compile.
  effectLevels(context, low, high, outLow, outHigh, medium, palette);
}

void ODEffectsBridge::applyThresholdForCGContext(CGContextRef context, int threshold, ODDocumentData* document) {
  effectThreshold(manager(), context, threshold, document);
}

void ODEffectsBridge::applyGammaForContext(CGContextRef context, double gamma, ODDocumentData* document) {
  effectGamma(context, document, gamma);
}

void ODEffectsBridge::applyTemperatureForContext(CGContextRef context, ODDocumentData*) {
  effectTemperature(context, static_cast<int>(defaults().integerForKey("ODTemperatureAmount")),
                    static_cast<int>(defaults().integerForKey("ODTemperatureStrength")));
}

void ODEffectsBridge::applyLensForContext(CGContextRef context, ODDocumentData*) {
  // The five settings are all doubles, so only their order tells the kernel which is which:
  // amount, edge, scale, then centre X and Y.
  effectLens(context, false, defaults().doubleForKey("ODLensAmount"), defaults().doubleForKey("ODLensEdge"),
             defaults().doubleForKey("ODLensScale"), defaults().doubleForKey("ODLensCenterX"),
             defaults().doubleForKey("ODLensCenterY"));
}

void ODEffectsBridge::applyFishEyeForContext(CGContextRef context, ODDocumentData*) {
  effectFishEye(context, static_cast<int>(defaults().integerForKey("ODFishEyeMethod")), false,
                defaults().doubleForKey("ODFishEyeAmount"), defaults().doubleForKey("ODFishEyeZoom"),
                defaults().doubleForKey("ODFishEyeCenterX"), defaults().doubleForKey("ODFishEyeCenterY"));
}

void ODEffectsBridge::applyDespeckleForContext(CGContextRef context, double radius, double threshold,
                                               ODDocumentData* document) {
  effectDespeckle(context, document, radius, threshold);
}

void ODEffectsBridge::applyAddNoiseForContext(CGContextRef context, double variance, ODDocumentData* document) {
  effectAddNoise(context, document, variance);
}

void ODEffectsBridge::applyUnsharpMaskForContext(CGContextRef context, double radius, double amount, int threshold) {
  effectUnsharpMask(context, radius, amount, static_cast<double>(threshold));
}

// Despite its name, isNormalMethod is a double and is passed on without conversion to a flag, so a
// fractional value reaches the kernel intact.
void ODEffectsBridge::applySharpenEdgesForContext(CGContextRef context, int strength, double isNormalMethod) {
  effectSharpenEdges(manager(), context, strength, isNormalMethod);
}

void ODEffectsBridge::applyEnhanceLocalContrastForContext(CGContextRef context, double radius, double amount) {
  effectLocalContrast(context, radius, amount);
}

// An array parameter is only a pointer in C++, so the compiler does not enforce the length; the
// caller must supply nine entries.
void ODEffectsBridge::applyUserDefinedFilterForContext(CGContextRef context, const SInt32 matrix[9]) {
  effectUserFilter(manager(), context, matrix);
}

// The colour comes from the caller but the kind of white point from the defaults, so both decide
// the result.
void ODEffectsBridge::applyWhiteCorrectionToContext(CGContextRef context, const EffectColor& color) {
  effectWhiteCorrection(context, color, static_cast<int>(defaults().integerForKey("ODWhitePointKind")), true);
}

CGImageRef ODEffectsBridge::copyWEBPPrevieForContext(CGContextRef context, ODDocumentData* document,
                                                     const ODUserDefaultsStore* options) {
  return previewWebP(manager(), context, document, options);
}

CGImageRef ODEffectsBridge::copyJPEG2000PrevieForContext(CGContextRef context, ODDocumentData* document,
                                                         const ODUserDefaultsStore* options) {
  return previewJPEG2000(manager(), context, document, options);
}

CGImageRef ODEffectsBridge::copyJPEGPrevieForContext(CGContextRef context, ODDocumentData* document,
                                                     const T_SavePrefsRecS* savePrefs) {
  return previewJPEG(manager(), context, document, savePrefs);
}

CGImageRef ODEffectsBridge::copyMrSIDPreviewForFile(const FSRef* file, CGRect rect) {
  return previewMrSID(manager(), file, rect);
}

CGImageRef ODEffectsBridge::copyRAWPreviewForOpaqueRAWData(const void* rawData, SInt64* fullWidth,
                                                           SInt64* fullHeight) {
  return previewRAW(manager(), rawData, fullWidth, fullHeight);
}

CGContextRef ODEffectsBridge::copyImageCalculatorPreviewForDocumentData(ODDocumentData* first, ODDocumentData* second,
                                                                        int op, double multiplication, double addition,
                                                                        CGRect rect) {
  // Only the size of rect counts: (30, 40, 200, 100) is previewed as (0, 0, 200, 100). rect is a
  // copy, so the caller's rectangle keeps its origin.
  rect.origin = CGPoint{};
  return previewImageCalculator(manager(), first, second, op, multiplication, addition, rect);
}

void ODEffectsBridge::pixmapInformationFromDocumentData(ODDocumentData* document, SInt64* width, SInt64* height,
                                                        double* xResolution, double* yResolution, SInt64* depth,
                                                        SInt32* colorsUsed, SInt64* memoryUsed, RGBColor** palette) {
  pixmapInformation(manager(), document, width, height, xResolution, yResolution, depth, colorsUsed, memoryUsed,
                    palette);
}

void ODEffectsBridge::calculateHistogramForFITSHeader(FITSHeaderRecord* header, double minimum, double maximum,
                                                      SInt64 dataLength) {
  // The data length moves ahead of the two limits here. Integers and doubles convert into each
  // other, so a wrong order would compile and only show in the histogram.
  fitsHistogram(header, dataLength, minimum, maximum);
}

bool ODEffectsBridge::createFITSPreviewContext(CGContextRef* context, const FITSHeaderRecord* header) {
  // Only an answer of exactly 1 counts as success; any other value, nonzero ones included, becomes
  // false. The context comes back through the pointer, which the kernel takes second.
  return fitsPreviewContext(header, context) == 1;
}

}  // namespace od
