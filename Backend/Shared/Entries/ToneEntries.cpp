/*
 * Tone commands funnel through two helpers: runRecorded registers an undo step, hands a bitmap
 * context to a kernel and marks the document changed, and runToneOnLayer is its short form for the
 * current layer with pixel-only undo. The entries mostly translate dialog values into kernel
 * arguments and choose a kernel by pixel depth. Sepia, inversion, gamma, white correction and
 * levels go other ways, because they convert the layer, borrow edit contexts or delegate to a
 * document-level function. The levels entries also share one set of last values behind a mutex,
 * while the flag that says they are valid sits in the context's parameter record.
 */
#include "Backend/Shared/Entries/ToneEntries.h"

#include "Backend/Shared/Editing/PaintingKernels.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/Editing/ToneKernels.h"
#include "Backend/Shared/ImageOps/AdaptiveEqualization.h"
#include "Backend/Shared/ImageOps/ColourDepth.h"
#include "Backend/Shared/ImageOps/Histograms.h"
#include "Backend/Shared/ImageOps/Levels.h"
#include "Backend/Shared/ImageOps/ToneCurves.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Palette/Dithering.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ParameterRecFields.h"
#include "Backend/Shared/Undo/UndoStore.h"
#include "Backend/Utils/ContextPixels.h"
#include "Effects/ColorKernels.h"
#include "Effects/MedianNoiseKernels.h"
#include "Effects/ODCurvesBridge.h"

namespace od {

namespace {

constexpr SInt16 kToneFlagsPixels = kUndoPixels;                                        // 2
constexpr SInt16 kFlagsPaletteAndPixels = kUndoPalette | kUndoPixels;               // 3
constexpr SInt16 kToneFlagsEverythingAndPalette = kUndoEverything | kUndoPalette;        // 9
constexpr SInt16 kToneFlagsEverything = kUndoEverything | kUndoPixels | kUndoPalette;   // 11

// Bits per whole pixel, not per component: the dispatch below takes 16 as one 16-bit grey value
// and 64 as four 16-bit components.
SInt64 depthOf(ODDocumentData* document) { return document->bildPtr()->BitsProPixel; }

/// The floating selection's context when there is one, else the current layer's image.
CGContextRef toneEditTarget(ODDocumentData* document) {
  // The document must not be null here. Callers check it before asking for the target, since the
  // target is evaluated as an argument before runRecorded makes its own null check.
  return hasSelectionContext(document) ? getSelectionContext(document) : getCurrentImageContext(document);
}

/// Records the step, runs the kernel on the context and marks the document changed.
template <typename Kernel>
void runRecorded(ODBContextManager* context, ODDocumentData* document, SInt16 step, SInt16 flags, bool record,
                 CGContextRef target, Kernel kernel) {
  // A null document ends the call before a step is registered. The kernel runs before this
  // function returns, so callers may pass lambdas that capture their parameters by reference.
  if (!document) return;
  // The step has to come before the kernel, as registering it afterwards would find pixels that
  // are already changed.
  if (record) registerUndoStep(context, document, step, flags, true);
  // A null target skips only the kernel: the step stays registered and the document is still
  // marked changed.
  if (target) kernel(target);
  markDocumentChanged(document);
}

template <typename Kernel>
void runToneOnLayer(ODBContextManager* context, ODDocumentData* document, SInt16 step, Kernel kernel) {
  // The document is tested here as well, because getCurrentImageContext(document) is evaluated
  // before runRecorded is entered.
  if (document) runRecorded(context, document, step, kToneFlagsPixels, true, getCurrentImageContext(document), kernel);
}

/// The sepia tones at every sixteenth grey level (and 255); levels between are linear.
struct SepiaStop {
  int grey;
  std::uint8_t rgb[3];
};
// Must stay in ascending order, start at 0 and end at 255: the search in sepiaColor has no bounds
// check of its own and relies on the last stop to end it. Two stops with the same grey would make
// its divisor zero.
constexpr SepiaStop kSepiaStops[] = {
    {0, {0, 0, 0}},          {16, {10, 10, 10}},      {32, {17, 17, 17}},      {48, {29, 24, 15}},
    {64, {47, 33, 6}},       {80, {69, 44, 0}},       {96, {90, 60, 0}},       {112, {108, 78, 18}},
    {128, {128, 98, 38}},    {144, {149, 119, 59}},   {160, {169, 139, 79}},   {176, {192, 162, 102}},
    {192, {211, 181, 121}},  {208, {220, 202, 140}},  {224, {229, 223, 185}},  {240, {244, 238, 203}},
    {255, {255, 249, 214}},
};

// The last levels are shared by every document and written by batch workers and the
// main thread alike: read and written whole under one lock.
struct LastLevels {
  // The defaults map the full range onto itself, so a reader that comes before any levels command
  // gets neutral values.
  int inputLow = 0, inputHigh = 255, outputLow = 0, outputHigh = 255;
  double gamma = 1.0;
};
std::mutex lastLevelsLock;
LastLevels lastLevels;

// Inverts count components of each pixel, starting at component first, and leaves the others
// alone. T is the component type, so a 16-bit component is inverted as one number.
template <typename T>
void invertRows(const ContextPixels& px, int componentsPerPixel, int first, int count) {
  // All bits set in T, 255 or 65535. The outer casts are needed because ~ and - promote small
  // types to int.
  constexpr T kMax = T(~T(0));
  for (std::size_t y = 0; y < px.height; ++y) {
    // The pointer restarts from px.row(y) on each row, so bytes that pad a row beyond its pixels
    // are neither changed nor counted as pixels.
    T* p = reinterpret_cast<T*>(px.row(y));
    for (std::size_t x = 0; x < px.width; ++x, p += componentsPerPixel)
      for (int c = first; c < first + count; ++c) p[c] = T(kMax - p[c]);
  }
}

}  // namespace

// The result is 1 in every case, including a null document, so it tells the caller nothing about
// success.
int applyMedianToDoc(ODBContextManager* context, ODDocumentData* document, int size, ProgressCallback callback,
                     void* callbackContext) {
  if (!document) return 1;
  // The reporter may be null; the kernel is told so by a separate flag. It is finished only after
  // runRecorded returns, since the kernel uses it until then.
  ProgressReporter* reporter = createProgressReporter(callback, callbackContext);
  runRecorded(context, document, kUndoActionMedian, kToneFlagsEverything, true, toneEditTarget(document),
              [&](CGContextRef c) { applyMedianToContext(context, c, size, reporter != nullptr, 0, reporter); });
  finishProgressReporter(&reporter);
  return 1;
}

void applyRGBCurvesToLayer(ODBContextManager* context, ODDocumentData* document, const std::vector<CGPoint>& red,
                           const std::vector<CGPoint>& green, const std::vector<CGPoint>& blue) {
  runToneOnLayer(context, document, kUndoActionCurve,
             [&](CGContextRef c) { applyRGBCurvesToContext(c, red, green, blue); });
}

void applyStoredCurvesToDoc(ODBContextManager* context, ODDocumentData* document) {
  runToneOnLayer(context, document, kUndoActionCurve, [](CGContextRef c) { applyStoredCurvesToContext(c); });
}

void applyColorBalanceToLayer(ODBContextManager* context, ODDocumentData* document, bool preserveLuminosity,
                              const double shifts[9]) {
  runToneOnLayer(context, document, kUndoActionColorBalance, [&](CGContextRef c) {
    const ContextPixels px(c);
    // The component size selects the kernel. At other sizes the pixels stay as they are, though
    // runRecorded has already registered the step.
    if (px.bitsPerComponent == 8) applyColorBalanceToRows8(px.base, px.rowBytes, px.height, preserveLuminosity, shifts);
    else if (px.bitsPerComponent == 16)
      applyColorBalanceToRows16(px.base, px.rowBytes, px.height, preserveLuminosity, shifts);
  });
}

void applyHighlightsShadowsToLayer(ODBContextManager* context, ODDocumentData* document, double highlights,
                                   double shadows) {
  runToneOnLayer(context, document, kUndoActionHighlightsShadows, [&](CGContextRef c) {
    const ContextPixels px(c);
    applyHighlightsShadowsToRows(px.base, px.rowBytes, px.height, px.bitsPerComponent, px.bitsPerPixel, highlights,
                                 shadows);
  });
}

void applyChangeColorUsageToDoc(ODBContextManager* context, ODDocumentData* document, int colorCount) {
  runToneOnLayer(context, document, kUndoActionChangeColorUsage, [&](CGContextRef c) {
    const ContextPixels px(c);
    // Only four-component pixels of 8 bits are reduced. Other layouts keep their pixels but still
    // get an undo step.
    if (px.bitsPerPixel == 32 && px.bitsPerComponent == 8)
      reduceColorsInContext(px.base, px.rowBytes, px.width, px.height, colorCount);
  });
}

void applyEqualizerToDoc(ODBContextManager* context, ODDocumentData* document, const double bands[9]) {
  runToneOnLayer(context, document, kUndoActionEqualizer, [&](CGContextRef c) {
    const ContextPixels px(c);
    applyEqualizerToRows(px.base, px.rowBytes, px.height, px.bitsPerComponent, px.bitsPerPixel, bands);
  });
}

int applyBrightnessContrastToDoc(ODBContextManager* context, ODDocumentData* document, SInt32 brightnessRed,
                                 SInt32 brightnessGreen, SInt32 brightnessBlue, SInt32 contrastRed,
                                 SInt32 contrastGreen, SInt32 contrastBlue, SInt32 saturation, SInt32 hueRed,
                                 SInt32 hueGreen, SInt32 hueBlue) {
  if (!document) return 1;
  const SInt64 depth = depthOf(document);
  // Checked before anything is recorded, so a refused depth leaves no empty undo step behind.
  if (depth != 8 && depth != 16 && depth != 32 && depth != 64) return 1;
  ColorAdjustment a;
  // Brightness becomes an offset around 0, contrast and saturation become factors around 1: an
  // input of 150 gives +50 or 1.5. The hue values are passed on without rescaling.
  a.brightness[0] = brightnessRed - 100;
  a.brightness[1] = brightnessGreen - 100;
  a.brightness[2] = brightnessBlue - 100;
  a.contrast[0] = contrastRed / 100.0;
  a.contrast[1] = contrastGreen / 100.0;
  a.contrast[2] = contrastBlue / 100.0;
  a.saturation = saturation / 100.0;
  a.hueShift[0] = hueRed;
  a.hueShift[1] = hueGreen;
  a.hueShift[2] = hueBlue;
  runRecorded(context, document, kUndoActionBrightnessContrast, kToneFlagsPixels, true, toneEditTarget(document),
              [&](CGContextRef c) {
                // The depth read from the document picks the kernel, not the layout of the
                // context. The grey kernels have a single channel and take only the red brightness
                // and contrast; green, blue, saturation and hue have no effect there.
                if (depth == 64) applyColorAdjustToRGBContext16(c, a, false, nullptr);
                else if (depth == 32) applyColorAdjustToRGBContext8(c, a, false, nullptr);
                else if (depth == 16) applyBrightnessContrastToGrayContext16(c, a.brightness[0], a.contrast[0]);
                else applyBrightnessContrastToGrayContext8(c, a.brightness[0], a.contrast[0]);
              });
  return 1;
}

void applyCenterBrightnessToDoc(ODBContextManager* context, ODDocumentData* document) {
  runToneOnLayer(context, document, kUndoActionCenterBrightness,
             [](CGContextRef c) { applyCenterBrightnessCorrectionToContext(c); });
}

void applyBrightnessCurveToLayer(ODBContextManager* context, ODDocumentData* document, std::size_t pointCount,
                                 const CGPoint* points, int strength) {
  runToneOnLayer(context, document, kUndoActionBrightnessWithCurve,
             [&](CGContextRef c) { applyBrightnessWithCurveToContext(c, strength, points, pointCount); });
}

int applyThresholdToDoc(ODBContextManager* context, ODDocumentData* document, SInt32 threshold) {
  // The conditional guards the argument: toneEditTarget would run before runRecorded could reject
  // a null document.
  runRecorded(context, document, kUndoActionThreshold, kToneFlagsEverything, true, document ? toneEditTarget(document) : nullptr,
              [&](CGContextRef c) { applyThresholdToContext(context, threshold, false, document, c, 0); });
  return 1;
}

bool applyGammaToDoc(ODBContextManager* context, ODDocumentData* document, double gamma) {
  // An exact comparison, so 1.0001 is still applied. The return value tells whether the gamma was
  // passed on, not whether pixels changed.
  if (!document || gamma == 1.0) return false;
  applyGammaToDocumentContext(context, document, toneEditTarget(document), gamma);
  return true;
}

void correctWhiteWithColor(ODBContextManager* context, ODDocumentData* document, double red, double green,
                           double blue, int mode) {
  if (!document) return;
  CGContextRef image = getCurrentImageContext(document);
  // The full-scale value follows the component size of the current layer; without an image it
  // falls back to 255.
  const double maximum = image && CGBitmapContextGetBitsPerComponent(image) == 16 ? 65535.0 : 255.0;
  auto component = [maximum](double v) {
    // NaN and both infinities become 0, so positive infinity does not clamp to full scale. Finite
    // values are clamped to 0 to 1, then scaled and rounded: 0.5 gives 128 at 8 bits and 32768 at
    // 16 bits.
    return int(std::lround((std::isfinite(v) ? std::fmin(std::fmax(v, 0.0), 1.0) : 0.0) * maximum));
  };
  applyWhiteCorrectionToDocument(context, document, false, component(red), component(green), component(blue), 0, 0,
                                 mode != 0);
}

void sepiaColor(int grey, std::uint8_t rgb[3]) {
  // Clamping keeps the search inside the table: at 255 it stops at the last pair of stops, whose
  // upper grey is not below 255.
  grey = grey < 0 ? 0 : grey > 255 ? 255 : grey;
  std::size_t i = 0;
  while (kSepiaStops[i + 1].grey < grey) ++i;
  const SepiaStop& a = kSepiaStops[i];
  const SepiaStop& b = kSepiaStops[i + 1];
  // Linear between the two stops around the grey, halves rounded up. Grey 136 lies halfway between
  // 128 and 144, so red is 128 + 21 * 8 / 16 = 138.5, stored as 139. A grey that equals a stop is
  // the upper end of its pair and gets that stop's exact colour.
  for (int c = 0; c < 3; ++c)
    rgb[c] = std::uint8_t(std::lround(a.rgb[c] + double(b.rgb[c] - a.rgb[c]) * (grey - a.grey) / (b.grey - a.grey)));
}

void toneLayerSepia(ODBContextManager* context, ODDocumentData* document) { toneLayerSepia(context, document, false); }

void toneLayerSepia(ODBContextManager* context, ODDocumentData* document, bool noUndo) {
  if (!document) return;
  // Only a layer that is already 32-bit gets its step here. For other depths the conversion below
  // receives the undo wish and the sepia action number instead, which avoids asking for two steps.
  if (depthOf(document) == 32 && !noUndo)
    registerUndoStep(context, document, kUndoActionSepia, kToneFlagsEverythingAndPalette, true);
  if (!convertCurrentImageTo32Bit(context, document, true, !noUndo, kUndoActionSepia)) return;
  // Fetched after the conversion, so that the loop works on the 32-bit image rather than on a
  // context taken at the old depth.
  CGContextRef image = getCurrentImageContext(document);
  const ContextPixels px(image);
  if (!px.valid() || px.bitsPerPixel != 32) return;
  void* buffer = nullptr;
  // One grey byte per pixel of a single row; the same buffer is reused for each row and freed
  // after the loop.
  if (!allocateWorkBuffer(context, &buffer, SInt64(px.width), 0)) return;
  std::uint8_t table[256][3];
  // The 256 colours are worked out once, so the pixel loop needs only a lookup instead of an
  // interpolation.
  for (int g = 0; g < 256; ++g) sepiaColor(g, table[g]);
  auto* grey = static_cast<UInt8*>(buffer);
  for (std::size_t y = 0; y < px.height; ++y) {
    std::uint8_t* row = px.row(y);
    convertRowToGray8(row, px.width, 32, grey);
    // The first byte of each pixel is skipped and keeps its value; red, green and blue follow it.
    // The row can be overwritten in place because its greys are already in the buffer.
    for (std::size_t x = 0; x < px.width; ++x) std::memcpy(row + x * 4 + 1, table[grey[x]], 3);
  }
  freeWorkBuffer(&buffer);
  markDocumentChanged(document);
}

void invertDocPixels(ODBContextManager* context, ODDocumentData* document, bool noUndo) {
  if (!document) return;
  if (!noUndo) registerUndoStep(context, document, kUndoActionInvert, kToneFlagsPixels, true);
  CGContextRef image = nullptr, alpha = nullptr;
  SInt64 width = 0, height = 0;
  bool usedSelection = false, extracted = false;
  // The edit contexts come as a pair with releaseEditContexts: the two flags set here must reach
  // the release unchanged. The release also runs when the pixels are not valid, so nothing may
  // return early in between.
  acquireEditContexts(context, document, &image, &alpha, &width, &height, hasSelectionRegion(document), &usedSelection,
                      &extracted);
  const ContextPixels px(image);
  if (px.valid()) {
    switch (px.bitsPerPixel) {
      case 8: invertRows<std::uint8_t>(px, 1, 0, 1); break;
      case 16: invertRows<std::uint16_t>(px, 1, 0, 1); break;
      // The component to keep sits at different ends: first in a 32-bit pixel, so components 1 to
      // 3 are inverted, and last in a 64-bit pixel, so 0 to 2 are.
      case 32: invertRows<std::uint8_t>(px, 4, 1, 3); break;
      case 64: invertRows<std::uint16_t>(px, 4, 0, 3); break;
      default: break;
    }
  }
  releaseEditContexts(document, &image, &alpha, usedSelection, extracted, true);
  markDocumentChanged(document);
}

// ---- Levels and automatic corrections ------------------------------------------------

void calculateAutoLevels(ODBContextManager* context, const std::int32_t histogram[256], int* low, int* high,
                         std::int64_t pixelCount) {
  // The order matters: both searches share low and high, so the black point search starts from
  // what the white point search has left in them.
  findAutoLevelWhitePoint(context, histogram, low, high, pixelCount);
  findAutoLevelBlackPoint(context, histogram, low, high, pixelCount);
}

void calculateAutoWhiteLevel(ODBContextManager* context, const std::int32_t histogram[256], int* low, int* high,
                             std::int64_t pixelCount) {
  findAutoLevelWhitePoint(context, histogram, low, high, pixelCount);
}

void calculateAutoBlackLevel(ODBContextManager* context, const std::int32_t histogram[256], int* low, int* high,
                             std::int64_t pixelCount) {
  findAutoLevelBlackPoint(context, histogram, low, high, pixelCount);
}

void applyLevelsToDoc(ODBContextManager* context, ODDocumentData* document, int inputLow, int inputHigh,
                      int outputLow, int outputHigh, double gamma) {
  {
    // The lock covers only the copy and is released before the levels are applied, so other
    // threads do not wait for the pixel work. The values are kept before the document is looked
    // at.
    const std::lock_guard<std::mutex> lock(lastLevelsLock);
    lastLevels = {inputLow, inputHigh, outputLow, outputHigh, gamma};
  }
  if (T_ParameterRec* p = context ? context->paramPtr() : nullptr) setParamLastLevelsValid(p, 1);
  // The levels of the dialog are undoable like every other tone command.
  applyLevelsToCurrentImage(context, document, inputLow, inputHigh, outputLow, outputHigh, gamma, false);
}

// The outputs are filled even when the result is false, and any of the pointers may be null.
// Without a context or parameter record the result is false.
bool getLastLevels(ODBContextManager* context, int* inputLow, int* inputHigh, int* outputLow, int* outputHigh,
                   double* gamma) {
  LastLevels kept;
  {
    const std::lock_guard<std::mutex> lock(lastLevelsLock);
    // Copied whole under the lock, so the five values come from the same applyLevelsToDoc call
    // even if another thread is storing new ones.
    kept = lastLevels;
  }
  if (inputLow) *inputLow = kept.inputLow;
  if (inputHigh) *inputHigh = kept.inputHigh;
  if (outputLow) *outputLow = kept.outputLow;
  if (outputHigh) *outputHigh = kept.outputHigh;
  if (gamma) *gamma = kept.gamma;
  const T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  return p && getParamLastLevelsValid(p) != 0;
}

void autoLevelDoc(ODBContextManager* context, ODDocumentData* document, bool noUndo, int mode) {
  if (!document) return;
  int low = 0, high = 255;
  CGContextRef source = toneEditTarget(document);
  if (!source) return;
  std::int32_t histogram[256] = {};
  computeHistogramsOfContext(histogram, nullptr, nullptr, nullptr, source, 0, 0, 0, 0);
  // Widened before multiplying, so the pixel count of a large image does not overflow.
  const std::int64_t pixels = std::int64_t(CGBitmapContextGetWidth(source)) * std::int64_t(CGBitmapContextGetHeight(source));
  if (mode == 0 || mode == 1) findAutoLevelWhitePoint(context, histogram, &low, &high, pixels);
  if (mode == 0 || mode == 2) findAutoLevelBlackPoint(context, histogram, &low, &high, pixels);
  // Calls the kernel side directly instead of applyLevelsToDoc, so automatic levels do not replace
  // the last levels kept for the dialog. A mode outside 0 to 2 leaves the points at 0 and 255.
  applyLevelsToCurrentImage(context, document, low, high, 0, 255, 1.0, noUndo);
}

void autoColorDoc(ODBContextManager* context, ODDocumentData* document, bool noUndo) {
  if (!document) return;
  // The record argument is the negated noUndo; the document is marked changed either way.
  runRecorded(context, document, kUndoActionAutoColor, kToneFlagsPixels, !noUndo, getCurrentImageContext(document),
              [](CGContextRef c) {
                const ContextPixels px(c);
                if (px.valid()) applyAutoColorStretch(px.base, px.rowBytes, px.width, px.height, px.bitsPerPixel);
              });
}

void autoWhiteBalanceDoc(ODBContextManager* context, ODDocumentData* document, bool noUndo, int method) {
  // The range check also protects the undo numbers: the method is added to the first action, so
  // method 3 records 139, and a larger one would run past the five reserved numbers.
  if (!document || method < 0 || method > 4) return;
  runRecorded(context, document, SInt16(kUndoActionWhiteBalanceFirst + method), kToneFlagsPixels, !noUndo,
              getCurrentImageContext(document), [method](CGContextRef c) {
                const ContextPixels px(c);
                // Grey layers pass through unchanged, but their step has been registered by then.
                if (px.valid() && (px.bitsPerPixel == 32 || px.bitsPerPixel == 64))
                  applyAutoWhiteBalance(px.base, px.rowBytes, px.width, px.height, px.bitsPerPixel, method);
              });
}

void equalizeHistogramAdaptive(ODBContextManager* context, ODDocumentData* document, bool noUndo) {
  if (!document) return;
  // A colour picture the equaliser would refuse (its regions do not divide it) records
  // nothing; grey pictures record the step and stay as they are.
  const ContextPixels image(getCurrentImageContext(document));
  // A non-zero result of the size check means refusal. It has to be asked before runRecorded,
  // which registers the step before its kernel could decline.
  if ((image.bitsPerPixel == 32 || image.bitsPerPixel == 64) && checkAdaptiveEqualizationSize(image.width, image.height))
    return;
  runRecorded(context, document, kUndoActionHistogramEqualization, kToneFlagsEverythingAndPalette, !noUndo,
              getCurrentImageContext(document), [](CGContextRef c) {
                const ContextPixels px(c);
                if (!px.valid()) return;
                if (px.bitsPerPixel == 64) equalizeAdaptiveRGB16(px.base, px.rowBytes, px.width, px.height);
                else if (px.bitsPerPixel == 32) equalizeAdaptiveRGB8(px.base, px.rowBytes, px.width, px.height);
              });
}

}  // namespace od
