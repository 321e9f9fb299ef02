// The document entries of the tone and colour commands and of the one-click corrections:
// each records its undo step, picks the pixels (the floating selection's context when
// there is one, else the current layer's image; "layer" entries always the current
// layer's image) and runs a kernel. The levels entries keep the last levels applied,
// shared by all documents.
#pragma once

#include <cstdint>
#include <vector>

#include "Backend/Utils/ProgressReporter.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;

inline constexpr SInt16 kUndoActionBrightnessContrast = 13;
inline constexpr SInt16 kUndoActionInvert = 17;
inline constexpr SInt16 kUndoActionThreshold = 27;
inline constexpr SInt16 kUndoActionMedian = 28;
inline constexpr SInt16 kUndoActionSepia = 55;
inline constexpr SInt16 kUndoActionCenterBrightness = 64;
inline constexpr SInt16 kUndoActionCurve = 83;
inline constexpr SInt16 kUndoActionHistogramEqualization = 97;
inline constexpr SInt16 kUndoActionColorBalance = 98;
inline constexpr SInt16 kUndoActionHighlightsShadows = 99;
inline constexpr SInt16 kUndoActionEqualizer = 100;
inline constexpr SInt16 kUndoActionBrightnessWithCurve = 101;
inline constexpr SInt16 kUndoActionAutoColor = 116;
inline constexpr SInt16 kUndoActionChangeColorUsage = 117;
inline constexpr SInt16 kUndoActionWhiteBalanceFirst = 136;  // + method 0 to 4

// ---- Tone and colour adjustments ----------------------------------------------------

/// Median of the size on the edit target, progress through the callback when given; 1.
int applyMedianToDoc(ODBContextManager* context, ODDocumentData* document, int size, ProgressCallback callback,
                     void* callbackContext);
void applyRGBCurvesToLayer(ODBContextManager* context, ODDocumentData* document, const std::vector<CGPoint>& red,
                           const std::vector<CGPoint>& green, const std::vector<CGPoint>& blue);
void applyStoredCurvesToDoc(ODBContextManager* context, ODDocumentData* document);
/// shifts: cyan-red, magenta-green, yellow-blue of the shadows, midtones, highlights.
void applyColorBalanceToLayer(ODBContextManager* context, ODDocumentData* document, bool preserveLuminosity,
                              const double shifts[9]);
void applyHighlightsShadowsToLayer(ODBContextManager* context, ODDocumentData* document, double highlights,
                                   double shadows);
void applyChangeColorUsageToDoc(ODBContextManager* context, ODDocumentData* document, int colorCount);
void applyEqualizerToDoc(ODBContextManager* context, ODDocumentData* document, const double bands[9]);
/// Percentages, 100 unchanged: brightness, contrast (red, green, blue), saturation, hue
/// (red, green, blue). Nothing and no undo step at depths other than 8, 16, 32, 64; 1.
int applyBrightnessContrastToDoc(ODBContextManager* context, ODDocumentData* document, SInt32 brightnessRed,
                                 SInt32 brightnessGreen, SInt32 brightnessBlue, SInt32 contrastRed,
                                 SInt32 contrastGreen, SInt32 contrastBlue, SInt32 saturation, SInt32 hueRed,
                                 SInt32 hueGreen, SInt32 hueBlue);
void applyCenterBrightnessToDoc(ODBContextManager* context, ODDocumentData* document);
void applyBrightnessCurveToLayer(ODBContextManager* context, ODDocumentData* document, std::size_t pointCount,
                                 const CGPoint* points, int strength);
/// Black below the threshold, white above, on the edit target; 1.
int applyThresholdToDoc(ODBContextManager* context, ODDocumentData* document, SInt32 threshold);
/// False, recording nothing, for a gamma of exactly 1.
bool applyGammaToDoc(ODBContextManager* context, ODDocumentData* document, double gamma);
/// White correction with a colour of components 0 to 1 (the painting kernels' white
/// correction, which records its own undo step; correctWhitePointAtImagePoint there takes
/// the colour at an image point). Mode non-zero balances grey, zero stretches to white.
void correctWhiteWithColor(ODBContextManager* context, ODDocumentData* document, double red, double green,
                           double blue, int mode);
/// The current layer toned by the sepia table (converted to 32 bits per pixel first).
void toneLayerSepia(ODBContextManager* context, ODDocumentData* document);
/// The same, recording no undo step with noUndo (a batch on a file).
void toneLayerSepia(ODBContextManager* context, ODDocumentData* document, bool noUndo);
/// The sepia colour of a grey level: red, green, blue.
void sepiaColor(int grey, std::uint8_t rgb[3]);
/// The selection or the current layer inverted (the alpha or skip component kept).
void invertDocPixels(ODBContextManager* context, ODDocumentData* document, bool noUndo);

// ---- Levels and automatic corrections ------------------------------------------------

/// The white point, then the black point, of the histogram (in-out low and high).
void calculateAutoLevels(ODBContextManager* context, const std::int32_t histogram[256], int* low, int* high,
                         std::int64_t pixelCount);
void calculateAutoWhiteLevel(ODBContextManager* context, const std::int32_t histogram[256], int* low, int* high,
                             std::int64_t pixelCount);
void calculateAutoBlackLevel(ODBContextManager* context, const std::int32_t histogram[256], int* low, int* high,
                             std::int64_t pixelCount);
/// Keeps the five values as the last levels and applies them (undo "Levels").
void applyLevelsToDoc(ODBContextManager* context, ODDocumentData* document, int inputLow, int inputHigh,
                      int outputLow, int outputHigh, double gamma);
/// The last levels (0, 255, 0, 255, 1.0 before any); whether levels were applied since
/// the parameter record was made.
bool getLastLevels(ODBContextManager* context, int* inputLow, int* inputHigh, int* outputLow, int* outputHigh,
                   double* gamma);
/// Automatic levels: mode 0 both points, 1 the white point only, 2 the black point only.
void autoLevelDoc(ODBContextManager* context, ODDocumentData* document, bool noUndo, int mode);
void autoColorDoc(ODBContextManager* context, ODDocumentData* document, bool noUndo);
/// Methods 0 to 4 (undo steps 136 to 140); other methods change nothing.
void autoWhiteBalanceDoc(ODBContextManager* context, ODDocumentData* document, bool noUndo, int method);
/// Contrast-limited adaptive equalisation of 32- and 64-bit pictures (a picture its 4 x 4
/// regions do not divide: nothing, no step); other depths record the step only.
void equalizeHistogramAdaptive(ODBContextManager* context, ODDocumentData* document, bool noUndo);

}  // namespace od
