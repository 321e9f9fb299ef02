// The interface's gateway to the effect entry points: class methods only, no state.
// Each takes a bitmap context the caller owns (borrowed), gathers the effect's settings
// from its arguments or from the standard user defaults at the moment of the call, and
// runs one entry point. Methods named copy... or create... hand back a new object.
#pragma once

#include <vector>

#include "Effects/Entries/EffectEntryPoints.h"

namespace od {

class ODEffectsBridge {
 public:
  /// The OpenCL accelerator when it is available, else the CPU entry (no progress).
  static void adjustColorsForContext(CGContextRef context, int brightnessRed, int brightnessGreen, int brightnessBlue,
                                     int contrastRed, int contrastGreen, int contrastBlue, int saturation, int hueRed,
                                     int hueGreen, int hueBlue);
  static void applyMedian(int radius, CGContextRef context);
  static void applyRedCurve(const std::vector<CGPoint>& red, const std::vector<CGPoint>& green,
                            const std::vector<CGPoint>& blue, CGContextRef context);
  static void applyCurvesForContext(CGContextRef context);
  /// The nine shifts and the flag from the "ODColorBalance..." user defaults.
  static void applyColorBalanceForContext(CGContextRef context);
  static void applyColorBalanceForContext(CGContextRef context, const double shifts[9], bool preserveLuminosity);
  static void applyHighlightsShadowsForContext(CGContextRef context, double highlights, double shadows);
  static void applyCenterBrightnessCorrectionForContext(CGContextRef context);
  /// "ODChangeColorUsageValue" colours at most (a count not within 2..256: the registered one).
  static void applyChangeColorUsageForContext(CGContextRef context);
  /// The nine bands "ODEqualizerValue0" to "ODEqualizerValue8".
  static void applyEqualizerForContext(CGContextRef context);
  /// "ODFilterFourColorCount" colours chosen by grey level; the document takes no part.
  static void applyFourColorForContext(CGContextRef context, ODDocumentData* document);
  /// Brightness with the stored brightness curve.
  static void applyBrightnessWithCurveForContext(CGContextRef context, int strength);
  /// A new context of the rectangle's size (a side of 0 becomes 1, negative sides their
  /// absolute value) holding the rectangle turned about its centre by the angle
  /// (counter-clockwise for positive degrees, Quartz coordinates); null when it cannot be made.
  static CGContextRef copyContextCropToRectRotatedBy(CGContextRef context, CGRect rect, double degrees);
  static void applyBrightness(int strength, const std::vector<CGPoint>& curve, CGContextRef context);
  static void applyLevelsForContext(CGContextRef context, int low, double medium, int high, int outLow, int outHigh,
                                    const RGBColor* palette);
  static void applyThresholdForCGContext(CGContextRef context, int threshold, ODDocumentData* document);
  static void applyGammaForContext(CGContextRef context, double gamma, ODDocumentData* document);
  /// "ODTemperatureAmount" (kelvin) and "ODTemperatureStrength".
  static void applyTemperatureForContext(CGContextRef context, ODDocumentData* document);
  /// "ODLensAmount", "ODLensEdge", "ODLensScale", "ODLensCenterX", "ODLensCenterY".
  static void applyLensForContext(CGContextRef context, ODDocumentData* document);
  /// "ODFishEyeMethod", "ODFishEyeAmount", "ODFishEyeZoom", "ODFishEyeCenterX", "ODFishEyeCenterY".
  static void applyFishEyeForContext(CGContextRef context, ODDocumentData* document);
  static void applyDespeckleForContext(CGContextRef context, double radius, double threshold,
                                       ODDocumentData* document);
  static void applyAddNoiseForContext(CGContextRef context, double variance, ODDocumentData* document);
  static void applyUnsharpMaskForContext(CGContextRef context, double radius, double amount, int threshold);
  static void applySharpenEdgesForContext(CGContextRef context, int strength, double isNormalMethod);
  static void applyEnhanceLocalContrastForContext(CGContextRef context, double radius, double amount);
  static void applyUserDefinedFilterForContext(CGContextRef context, const SInt32 matrix[9]);
  /// The white point kind from "ODWhitePointKind".
  static void applyWhiteCorrectionToContext(CGContextRef context, const EffectColor& color);

  /// The options are the dialog's storage (the standard user defaults when null).
  static CGImageRef copyWEBPPrevieForContext(CGContextRef context, ODDocumentData* document,
                                             const ODUserDefaultsStore* options = nullptr);
  static CGImageRef copyJPEG2000PrevieForContext(CGContextRef context, ODDocumentData* document,
                                                 const ODUserDefaultsStore* options = nullptr);
  static CGImageRef copyJPEGPrevieForContext(CGContextRef context, ODDocumentData* document,
                                             const T_SavePrefsRecS* savePrefs);
  static CGImageRef copyMrSIDPreviewForFile(const FSRef* file, CGRect rect);
  static CGImageRef copyRAWPreviewForOpaqueRAWData(const void* rawData, SInt64* fullWidth, SInt64* fullHeight);
  /// The rectangle is moved to the origin first.
  static CGContextRef copyImageCalculatorPreviewForDocumentData(ODDocumentData* first, ODDocumentData* second,
                                                                int op, double multiplication, double addition,
                                                                CGRect rect);
  static void pixmapInformationFromDocumentData(ODDocumentData* document, SInt64* width, SInt64* height,
                                                double* xResolution, double* yResolution, SInt64* depth,
                                                SInt32* colorsUsed, SInt64* memoryUsed, RGBColor** palette);
  static void calculateHistogramForFITSHeader(FITSHeaderRecord* header, double minimum, double maximum,
                                              SInt64 dataLength);
  /// YES when the entry answers 1.
  static bool createFITSPreviewContext(CGContextRef* context, const FITSHeaderRecord* header);
};

}  // namespace od
