/*
 * Runs picture effects on an open document: an entry point finds the bitmap to work on, reads
 * settings where it needs them and hands both to a pixel kernel. Many effects share helpers that
 * record an undo step first, run the kernel and then mark the document changed. Some of them work
 * on the selection's bitmap when there is one, others on the current layer regardless. The adjust
 * functions towards the end work on the current layer and record no step themselves. A result of 1
 * does not prove a change, since it is also returned in cases where there was no bitmap.
 */
#include "Backend/Shared/Entries/EffectDocEntries.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/Editing/SharpeningStrength.h"
#include "Backend/Shared/Editing/ToneKernels.h"
#include "Backend/Shared/ImageOps/ColourDepth.h"
#include "Backend/Shared/ImageOps/CropAndMargins.h"
#include "Backend/Shared/ImageOps/QuarterTurns.h"
#include "Backend/Shared/ImageOps/RedEye.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODBitmapLayer.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/Preferences/ParameterRecFields.h"
#include "Backend/Shared/Undo/UndoStore.h"
#include "Effects/ColorEffectKernels.h"
#include "Effects/EdgeKernels.h"
#include "Effects/LensKernels.h"
#include "Effects/MatrixFilters.h"
#include "Effects/MedianNoiseKernels.h"
#include "Effects/ODAcceleratorOpenCL.h"
#include "Effects/TemperatureKernels.h"
#include "Effects/Entries/EffectSettings.h"
#include "Platform/Foundation/KeyedArchive.h"

namespace od {

namespace {

constexpr SInt16 kEffectFlagsPixels = kUndoPixels;                          // 2
// The lens steps use this larger set, because their crop can change the canvas size after the step
// is recorded.
constexpr SInt16 kEffectFlagsPixelsAndSlices = kUndoPixels | kUndoPixelsAndSlices;  // 6

using ContextPtr = CGPtr<CGContext>;

/// 3 for palette pictures and grey of 8 bits or less (the palette is saved too), else 2.
SInt16 pixelFlagsForDepth(ODDocumentData* document) {
  return document->bildPtr()->BitsProPixel <= 8 ? SInt16(kUndoPalette | kUndoPixels) : kEffectFlagsPixels;
}

CGContextRef editTarget(ODDocumentData* document) {
  return hasSelectionContext(document) ? getSelectionContext(document) : getCurrentImageContext(document);
}

/// Records the step, runs the kernel on the target and marks the document changed.
template <typename Kernel>
int runEffect(ODBContextManager* context, ODDocumentData* document, SInt16 step, SInt16 flags, CGContextRef target,
              Kernel kernel) {
  // The step has to be recorded before the kernel overwrites the pixels, or undo would save the
  // changed picture. A null target skips just the kernel, and 1 comes back in every case.
  if (!document) return 1;
  registerUndoStep(context, document, step, flags, true);
  if (target) kernel(target);
  markDocumentChanged(document);
  return 1;
}

template <typename Kernel>
int runOnLayer(ODBContextManager* context, ODDocumentData* document, SInt16 step, Kernel kernel) {
  if (!document) return 1;
  return runEffect(context, document, step, kEffectFlagsPixels, getCurrentImageContext(document), kernel);
}

template <typename Kernel>
int runOnEditTarget(ODBContextManager* context, ODDocumentData* document, SInt16 step, Kernel kernel) {
  // Tested here as well as in runEffect, because pixelFlagsForDepth already reads through the
  // document while the arguments are evaluated.
  if (!document) return 1;
  return runEffect(context, document, step, pixelFlagsForDepth(document), editTarget(document), kernel);
}

ODUserDefaultsStore* defaultsOf(ODBContextManager* context) { return context ? context->stdUserDefaults() : nullptr; }

double defaultDouble(ODUserDefaultsStore* defaults, const std::string& key) {
  return defaults ? defaults->doubleForKey(key) : 0.0;
}

// The stored 64-bit number is limited before it is narrowed: 3,000,000,000 becomes 2,147,483,647,
// where a bare cast would turn it negative. Without a store the setting reads as 0.
int defaultInt(ODUserDefaultsStore* defaults, const std::string& key) {
  return defaults ? int(std::clamp<std::int64_t>(defaults->integerForKey(key), INT32_MIN, INT32_MAX)) : 0;
}

/// The rectangle a lens kernel reports (left, top, right, bottom, rows from the top);
/// the whole picture until the kernel says otherwise.
struct ValidRect {
  std::int64_t left = 0, top = 0, right = 0, bottom = 0;
};

/// Cuts the canvas to the rectangle, unless it touches an edge of the picture.
void cropToValidRect(ODBContextManager* context, ODDocumentData* document, const ValidRect& r, std::int64_t width,
                     std::int64_t height) {
  // All four sides must lie strictly inside. In a 1000x800 picture the rectangle 20, 10, 980, 790
  // gives margins of -10 at top and bottom and -20 at left and right, and negative margins cut. If
  // left were 0, nothing would be cut. The whole-picture rectangle fails the test too, so a kernel
  // that reports nothing causes no crop.
  if (!(r.left > 0 && r.top > 0 && r.right < width && r.bottom < height)) return;
  const auto top = SInt32(-r.top), bottom = SInt32(r.bottom - height), left = SInt32(-r.left),
             right = SInt32(r.right - width);
  if (isPlainSingleLayer(document))
    changeCanvasMargins(context, document, top, bottom, left, right, false, true, false, 0, false);
  else
    changeLayeredCanvasMargins(context, document, top, bottom, left, right, false, true, false, 0);
}

/// The lens or fish-eye step: the kernel on the current layer, then the automatic crop.
template <typename Kernel>
int runLensEffect(ODBContextManager* context, ODDocumentData* document, SInt16 step, const char* cropKey,
                  Kernel kernel) {
  if (!document) return 1;
  // The size is taken before the kernel runs and serves twice: as the starting rectangle and as
  // the measure the reported one is compared with. Without a bitmap both sides are 0, and the crop
  // test fails.
  CGContextRef image = getCurrentImageContext(document);
  const std::int64_t width = image ? std::int64_t(CGBitmapContextGetWidth(image)) : 0;
  const std::int64_t height = image ? std::int64_t(CGBitmapContextGetHeight(image)) : 0;
  ValidRect valid{0, 0, width, height};
  // The kernel fills valid during this call, so the crop below has to come after it. The undo step
  // is recorded in here too, and thus before both the kernel and the crop change anything.
  runEffect(context, document, step, kEffectFlagsPixelsAndSlices, image, [&](CGContextRef c) { kernel(c, &valid); });
  if (ODUserDefaultsStore* defaults = defaultsOf(context); defaults && defaults->boolForKey(cropKey))
    cropToValidRect(context, document, valid, width, height);
  return 1;
}

}  // namespace

// ---- Effects ----------------------------------------------------------------------------

int applyLensCorrectionToDoc(ODBContextManager* context, ODDocumentData* document) {
  ODUserDefaultsStore* d = defaultsOf(context);
  // The settings are read inside the kernel call, and the four pointers write straight into the
  // rectangle that decides the crop. Capturing by reference holds because runLensEffect calls the
  // kernel before it returns.
  return runLensEffect(context, document, kUndoActionLensCorrection, "ODLensShowAutoCrop",
                       [&](CGContextRef c, ValidRect* r) {
                         applyLensCorrectionToContext(c, true, false, false, defaultDouble(d, "ODLensAmount"),
                                                      defaultDouble(d, "ODLensEdge"), defaultDouble(d, "ODLensScale"),
                                                      defaultDouble(d, "ODLensCenterX"),
                                                      defaultDouble(d, "ODLensCenterY"), &r->left, &r->top, &r->right,
                                                      &r->bottom);
                       });
}

int applyFishEyeToDoc(ODBContextManager* context, ODDocumentData* document) {
  ODUserDefaultsStore* d = defaultsOf(context);
  return runLensEffect(context, document, kUndoActionFishEye, "ODFishEyeShowAutoCrop",
                       [&](CGContextRef c, ValidRect* r) {
                         applyFishEyeToContext(c, defaultInt(d, "ODFishEyeMethod"), true, false,
                                               defaultDouble(d, "ODFishEyeAmount"), defaultDouble(d, "ODFishEyeZoom"),
                                               defaultDouble(d, "ODFishEyeCenterX"),
                                               defaultDouble(d, "ODFishEyeCenterY"), &r->left, &r->top, &r->right,
                                               &r->bottom);
                       });
}

int applyVignettingToDoc(ODBContextManager* context, ODDocumentData* document) {
  return runOnLayer(context, document, kUndoActionVignettingCorrection,
                    [](CGContextRef c) { applyVignettingCorrection(c); });
}

int applyFreezeToDoc(ODBContextManager* context, ODDocumentData* document) {
  return runOnLayer(context, document, kUndoActionFreeze, [](CGContextRef c) { applyFreezeToContext(c); });
}

int applyAtmosphereToDoc(ODBContextManager* context, ODDocumentData* document) {
  return runOnLayer(context, document, kUndoActionAtmosphere, [](CGContextRef c) { applyAtmosphereToContext(c); });
}

int applyThermicToDoc(ODBContextManager* context, ODDocumentData* document) {
  return runOnLayer(context, document, kUndoActionThermic, [](CGContextRef c) { applyThermicToContext(c); });
}

int invertComponentOfDoc(ODBContextManager* context, ODDocumentData* document, int which) {
  // The undo action and the kernel's mode come from the same zero test, so they agree for any
  // value: 0 selects hue, and 5 counts as 1, luminance. shiftChannelsOfDoc treats its direction
  // the same way.
  return runOnLayer(context, document, which == 0 ? kUndoActionInvertHue : kUndoActionInvertLuminance,
                    [which](CGContextRef c) { invertHueOrLuminance(c, which == 0 ? 0 : 1); });
}

int shiftChannelsOfDoc(ODBContextManager* context, ODDocumentData* document, int direction) {
  return runOnLayer(context, document, direction == 0 ? kUndoActionShiftChannelsLeft : kUndoActionShiftChannelsRight,
                    [direction](CGContextRef c) { shiftColorChannels(c, direction == 0 ? 0 : 1); });
}

int applyTemperatureToDoc(ODBContextManager* context, ODDocumentData* document) {
  ODUserDefaultsStore* d = defaultsOf(context);
  const int amount = defaultInt(d, "ODTemperatureAmount"), strength = defaultInt(d, "ODTemperatureStrength");
  return runOnLayer(context, document, kUndoActionColorTemperature,
                    [&](CGContextRef c) { applyColorTemperatureToContext(c, amount, strength); });
}

int applyFourColorToDoc(ODBContextManager* context, ODDocumentData* document) {
  ODUserDefaultsStore* d = defaultsOf(context);
  // fourColorSettings gets a lookup function instead of the store, so a missing store is handled
  // here: a key then yields a default-constructed PropertyValue.
  const FourColorSettings s =
      fourColorSettings([d](const std::string& key) { return d ? d->objectForKey(key) : PropertyValue(); });
  return runOnLayer(context, document, kUndoActionColorRange,
                    [&](CGContextRef c) { effectFourColor(c, s.count, s.bounds, s.colours); });
}

int despeckleDoc(ODBContextManager* context, ODDocumentData* document, double size, double threshold) {
  // Written as a negated comparison so that a NaN size is refused along with 0 and negative ones;
  // size <= 0 would let it through. The refusal comes before the undo step, so no empty step is
  // left behind, and 0 tells the caller that nothing was done.
  if (!document || !(size > 0)) return 0;
  return runOnEditTarget(context, document, kUndoActionDespeckle,
                         [&](CGContextRef c) { despeckleContext(c, size, threshold); });
}

int addNoiseToDoc(ODBContextManager* context, ODDocumentData* document, double amount) {
  return runOnEditTarget(context, document, kUndoActionAddNoise,
                         [amount](CGContextRef c) { addNoiseToContext(c, amount); });
}

int fillWithAverageColor(ODBContextManager* context, ODDocumentData* document) {
  return runOnEditTarget(context, document, kUndoActionAverage, [](CGContextRef c) { fillContextWithAverageColor(c); });
}

int applyGradientIntensityToDoc(ODBContextManager* context, ODDocumentData* document) {
  // Neither helper above fits: the kernel works on the current layer even when a selection exists,
  // yet the flags follow the depth, so pictures of 8 bits or less have their palette saved too.
  // detectEdgesInLayer uses the same combination.
  if (!document) return 1;
  return runEffect(context, document, kUndoActionGradientIntensity, pixelFlagsForDepth(document),
                   getCurrentImageContext(document), [](CGContextRef c) { applyGradientIntensityToContext(c); });
}

int detectEdgesInLayer(ODBContextManager* context, ODDocumentData* document) {
  if (!document) return 1;
  return runEffect(context, document, kUndoActionEdges, pixelFlagsForDepth(document), getCurrentImageContext(document),
                   [](CGContextRef c) { applyEdgesToContext(c); });
}

namespace {

/// Records the step and runs kernel(target, reporter, wide) on a target of 8 (wide
/// false) or 16 bits per component with the callback's reporter; false for other
/// targets, which stay as they are.
template <typename Kernel>
bool runWithProgress(ODBContextManager* context, ODDocumentData* document, SInt16 step, CGContextRef target,
                     ProgressCallback callback, void* callbackContext, Kernel kernel) {
  registerUndoStep(context, document, step, kEffectFlagsPixels, true);
  const std::size_t bitsPerComponent = target ? CGBitmapContextGetBitsPerComponent(target) : 0;
  if (bitsPerComponent != 8 && bitsPerComponent != 16) return false;
  // The reporter lives from here to finishProgressReporter; a new way out in between would have to
  // finish it first.
  ProgressReporter* reporter = createProgressReporter(callback, callbackContext);
  kernel(target, reporter, bitsPerComponent == 16);
  finishProgressReporter(&reporter);
  return true;
}

}  // namespace

int applyUnsharpMaskToDoc(ODBContextManager* context, ODDocumentData* document, ProgressCallback callback,
                          void* callbackContext, double radius, double amount, double threshold) {
  if (!document) return 1;
  // The document is marked changed just when the kernel ran. An unsupported depth leaves the
  // pixels as they were, so there is nothing to mark.
  if (runWithProgress(context, document, kUndoActionUnsharpMask, editTarget(document), callback, callbackContext,
                      [&](CGContextRef c, ProgressReporter* reporter, bool wide) {
                        // The kernels take the radius in hundredths: 1.5 arrives as 150. Amount
                        // and threshold go through unscaled.
                        if (wide)
                          applyUnsharpMaskToRGBContext16(c, reporter, radius * 100.0, amount, threshold);
                        else
                          applyUnsharpMaskToRGBContext8(c, reporter, radius * 100.0, amount, threshold);
                      }))
    markDocumentChanged(document);
  return 1;
}

int enhanceLocalContrastOfDoc(ODBContextManager* context, ODDocumentData* document, ProgressCallback callback,
                              void* callbackContext, double radius, double amount) {
  if (!document) return 1;
  runWithProgress(context, document, kUndoActionEnhanceLocalContrast, getCurrentImageContext(document), callback,
                  callbackContext, [&](CGContextRef c, ProgressReporter* reporter, bool wide) {
                    if (wide)
                      applyLocalContrastToRGBContext16(c, reporter, radius * 100.0, amount);
                    else
                      applyLocalContrastToRGBContext8(c, reporter, radius * 100.0, amount);
                  });
  return 1;
}

int drawOverlayGrid(ODBContextManager* context, ODDocumentData* document, SInt32 spacing, double lineWidth,
                    const EffectColor& color) {
  // The lines step by the spacing: a spacing of 0 or less would never leave the picture.
  if (!document || spacing <= 0) return 1;
  registerUndoStep(context, document, kUndoActionOverlayGrid, kEffectFlagsPixels, true);
  CGContextRef image = getCurrentImageContext(document);
  if (!image) return 1;
  const auto width = std::int64_t(CGBitmapContextGetWidth(image)), height = std::int64_t(CGBitmapContextGetHeight(image));
  // Antialiasing, line width and stroke colour are changed on the layer's own context; without the
  // saved state they would affect whatever is drawn there later.
  CGContextSaveGState(image);
  CGContextSetShouldAntialias(image, false);
  // The current path is not part of the saved graphics state, so a leftover one is discarded here
  // before the lines are added.
  CGContextBeginPath(image);
  // A line lies centred on pixel n: an odd width is stroked through the pixel's centre.
  // Centred on the pixel's edge instead, a line of width 1 falls, without antialiasing,
  // on whichever side the rasteriser rounds to (row n, but column n - 1). Even widths
  // stay centred on the edge, covering as many pixels on either side.
  const double half = std::fmod(std::max(std::round(lineWidth), 1.0), 2.0) == 1.0 ? 0.5 : 0.0;
  // The first line lies at 0, the last below the height: 100 rows with a spacing of 30 give lines
  // at 0, 30, 60 and 90. A line width of 2.5 rounds to 3, which is odd, and shifts each of them by
  // 0.5.
  for (std::int64_t y = 0; y < height; y += spacing) {
    CGContextMoveToPoint(image, 0, double(y) + half);
    CGContextAddLineToPoint(image, double(width), double(y) + half);
  }
  for (std::int64_t x = 0; x < width; x += spacing) {
    CGContextMoveToPoint(image, double(x) + half, 0);
    CGContextAddLineToPoint(image, double(x) + half, double(height));
  }
  CGContextSetLineWidth(image, lineWidth);
  CGContextSetRGBStrokeColor(image, color.red, color.green, color.blue, 1.0);
  CGContextStrokePath(image);
  CGContextRestoreGState(image);
  return 1;
}

int removeRedEyeOfDoc(ODBContextManager* context, ODDocumentData* document) {
  if (!document) return 0;
  CGRect found = CGRectZero;
  return removeRedEyeInSelection(context, document, &found) ? 1 : 0;
}

// ---- Adjust colours -----------------------------------------------------------------------

int adjustColorsInLayer(ODBContextManager*, ODDocumentData* document, SInt32 brightnessRed, SInt32 brightnessGreen,
                        SInt32 brightnessBlue, SInt32 contrastRed, SInt32 contrastGreen, SInt32 contrastBlue,
                        SInt32 saturation, SInt32 hueRed, SInt32 hueGreen, SInt32 hueBlue) {
  CGContextRef image = document ? getCurrentImageContext(document) : nullptr;
  if (!image) return 1;
  if (ODAcceleratorOpenCL::isAvailable()) {
    // Filled by position, so the order must match the members of tagODAdjustColorsParameters. All
    // ten values are SInt32, and a swapped pair would compile unnoticed.
    const tagODAdjustColorsParameters parameters{brightnessRed, brightnessGreen, brightnessBlue, contrastRed,
                                                 contrastGreen, contrastBlue,    saturation,     hueRed,
                                                 hueGreen,      hueBlue};
    return ODAcceleratorOpenCL::accelerator().adjustColorsForContext(image, parameters) ? 1 : 0;
  }
  effectAdjustColors(image, brightnessRed, brightnessGreen, brightnessBlue, contrastRed, contrastGreen, contrastBlue,
                     saturation, hueRed, hueGreen, hueBlue, true);
  return 1;
}

int adjustLayerGamma(ODBContextManager*, ODDocumentData* document, SInt32 percent) {
  // Percent to factor: 220 gives a gamma of 2.2, and 100 gives 1.0, which leaves the values as
  // they are. Dividing by 100.0 keeps the fraction that an integer division would drop.
  if (CGContextRef image = document ? getCurrentImageContext(document) : nullptr)
    applyGammaToContext(image, percent / 100.0);
  return 1;
}

int adjustLayerSharpness(ODBContextManager* context, ODDocumentData* document, SInt32 strength) {
  CGContextRef image = document ? getCurrentImageContext(document) : nullptr;
  const std::size_t bitsPerPixel = image ? CGBitmapContextGetBitsPerPixel(image) : 0;
  // Each hundred of strength is one more pass.
  const SInt64 limited = adjustmentSharpnessStrength(strength);
  // The pixel size picks the variant for 8 or 16 bits per component, and the filter's own result
  // is passed on. Other depths, and a missing image with its 0 bits, end in the 0 below.
  if (bitsPerPixel == 32) return applyMatrixFilterToContext8(context, kFilterKindSharpenCross, limited, image);
  if (bitsPerPixel == 64) return applyMatrixFilterToContext16(context, kFilterKindSharpenCross, limited, image);
  return 0;
}

int adjustLayerShadowsHighlights(ODBContextManager*, ODDocumentData* document, double shadows, double highlights) {
  // The amounts come from a typed field: a NaN or an infinity has no curve and would
  // reach the kernel's integer conversions, so it is refused and nothing changes.
  if (!std::isfinite(shadows) || !std::isfinite(highlights)) return 0;
  // The kernel takes the highlights before the shadows, the reverse of this function's own order;
  // both are doubles, so a mix-up would compile.
  if (CGContextRef image = document ? getCurrentImageContext(document) : nullptr)
    applyHighlightsShadowsToRows(CGBitmapContextGetData(image), CGBitmapContextGetBytesPerRow(image),
                                 CGBitmapContextGetHeight(image), CGBitmapContextGetBitsPerComponent(image),
                                 CGBitmapContextGetBitsPerPixel(image), highlights, shadows);
  return 1;
}

int adjustLayerLevels(ODBContextManager*, ODDocumentData* document, SInt32 percent) {
  if (CGContextRef image = document ? getCurrentImageContext(document) : nullptr)
    effectLevels(image, 0, 255, 0, 255, percent / 100.0, nullptr);
  return 1;
}

namespace {

// 100 is the resting position and gives 0 degrees; 145 gives 4.5 and 85 gives -1.5. One step is a
// tenth of a degree.
double sliderDegrees(SInt32 value) { return (double(value) - 100.0) / 10.0; }

// Takes the getter as a function pointer so that the null tests stand in one place; without a
// context or record the option counts as off.
bool optionSet(ODBContextManager* context, SInt32 (*getter)(const T_ParameterRec*)) {
  const T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  return p && getter(p) != 0;
}

}  // namespace

bool adjustLayerAutoCrop(ODBContextManager* context, ODDocumentData* document, SInt32 value) {
  // A missing context ends here too, since optionSet then reports off. The angle below comes from
  // the same conversion as in adjustLayerRotation, so both need the same slider value for the crop
  // to fit the turn.
  if (!document || !optionSet(context, getParamOptionsCropWhiteAreas) || !isPlainSingleLayer(document)) return false;
  CGContextRef image = getCurrentImageContext(document);
  if (!image) return false;
  cropRotationCorners(context, document, image, optionSet(context, getParamOptionsKeepProportions),
                      sliderDegrees(value));
  return true;
}

int adjustLayerRotation(ODBContextManager* context, ODDocumentData* document, SInt32 value) {
  if (!document) return 1;
  const double degrees = sliderDegrees(value);
  CGContextRef image = getCurrentImageContext(document);
  if (!image) return 1;
  // A plain picture is straightened as a whole, with both options applied; past this block just
  // the current layer is turned, and the options play no part.
  if (isPlainSingleLayer(document)) {
    straightenContext(context, document, image, optionSet(context, getParamOptionsCropWhiteAreas),
                      optionSet(context, getParamOptionsKeepProportions), degrees);
    return 1;
  }
  ODBitmapLayer* layer = getCurrentLayer(document);
  if (!layer) return 1;
  ContextPtr turned(createRotatedContext(image, document->bildPtr()->HFarbe, degrees));
  if (!turned) return 1;
  ContextPtr turnedAlpha;
  if (CGContextRef alpha = getCurrentAlphaContext(document)) {
    // The new corners are fully transparent (inverted alpha: white).
    turnedAlpha = ContextPtr(createRotatedContext(alpha, RGBColor{65535, 65535, 65535}, degrees));
    // Both bitmaps exist before either goes into the layer, so a failure here leaves image and
    // alpha unchanged and still belonging together.
    if (!turnedAlpha) return 1;
  }
  // Measured while the layer still holds the old image, because setImageContext replaces it.
  const double growX = double(CGBitmapContextGetWidth(turned.get())) - double(CGBitmapContextGetWidth(image));
  const double growY = double(CGBitmapContextGetHeight(turned.get())) - double(CGBitmapContextGetHeight(image));
  layer->setImageContext(turned.get());
  if (turnedAlpha) layer->setImageAlphaContext(turnedAlpha.get());
  if (growX > 0 || growY > 0) {
    // Moving back by half the growth keeps the centre in place: a layer at 50, 60 that grows from
    // 400x300 to 430x340 goes to 35, 40.
    const CGPoint p = layer->position();
    layer->setPosition(CGPointMake(p.x - growX / 2.0, p.y - growY / 2.0));
  }
  return 1;
}

}  // namespace od
