// The document entries of the effect commands and of the live adjust-colours dialog.
//
// An effect entry records its undo step, picks its pixels (the floating selection's
// context when there is one, else the current layer's image; "layer" entries always the
// current layer's image), reads its settings from its arguments or the user defaults
// and runs a kernel. Entries answer 1 unless said otherwise. The adjust-colours
// operations change the current layer's pixels while the dialog's sliders move: they
// record no undo step and leave the document unmarked.
//
// The matrix filter entries (sharpen edges, the user-defined 3 x 3 filter and the
// loaded matrix filters) live beside the matrix filter routine, in
// Effects/FilterDocuments/MatrixFilterEntries.h.
#pragma once

#include "Backend/Utils/ProgressReporter.h"
#include "Effects/Entries/EffectEntryPoints.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;

inline constexpr SInt16 kUndoActionOverlayGrid = 36;
inline constexpr SInt16 kUndoActionUnsharpMask = 40;
inline constexpr SInt16 kUndoActionEnhanceLocalContrast = 77;
inline constexpr SInt16 kUndoActionDespeckle = 105;
inline constexpr SInt16 kUndoActionAverage = 106;
inline constexpr SInt16 kUndoActionLensCorrection = 118;
inline constexpr SInt16 kUndoActionGradientIntensity = 119;
inline constexpr SInt16 kUndoActionEdges = 120;
inline constexpr SInt16 kUndoActionFishEye = 121;
inline constexpr SInt16 kUndoActionColorRange = 122;
inline constexpr SInt16 kUndoActionVignettingCorrection = 125;
inline constexpr SInt16 kUndoActionFreeze = 126;
inline constexpr SInt16 kUndoActionAtmosphere = 127;
inline constexpr SInt16 kUndoActionInvertHue = 128;
inline constexpr SInt16 kUndoActionInvertLuminance = 129;
inline constexpr SInt16 kUndoActionShiftChannelsLeft = 130;
inline constexpr SInt16 kUndoActionShiftChannelsRight = 131;
inline constexpr SInt16 kUndoActionThermic = 132;
inline constexpr SInt16 kUndoActionColorTemperature = 133;
inline constexpr SInt16 kUndoActionAddNoise = 143;

// ---- Effects ----------------------------------------------------------------------------

/// Lens distortion removed with the "ODLens..." keys; with "ODLensShowAutoCrop" the
/// canvas is cut to the rectangle that still holds picture, unless it touches an edge.
int applyLensCorrectionToDoc(ODBContextManager* context, ODDocumentData* document);
/// The fish-eye projection of "ODFishEyeMethod" with the "ODFishEye..." keys and the
/// same automatic crop under "ODFishEyeShowAutoCrop".
int applyFishEyeToDoc(ODBContextManager* context, ODDocumentData* document);
int applyVignettingToDoc(ODBContextManager* context, ODDocumentData* document);
int applyFreezeToDoc(ODBContextManager* context, ODDocumentData* document);
int applyAtmosphereToDoc(ODBContextManager* context, ODDocumentData* document);
int applyThermicToDoc(ODBContextManager* context, ODDocumentData* document);
/// which 0 inverts the hue, any other value the luminance.
int invertComponentOfDoc(ODBContextManager* context, ODDocumentData* document, int which);
/// direction 0 shifts the channels left, any other value right.
int shiftChannelsOfDoc(ODBContextManager* context, ODDocumentData* document, int direction);
/// "ODTemperatureAmount" and "ODTemperatureStrength".
int applyTemperatureToDoc(ODBContextManager* context, ODDocumentData* document);
/// "ODFilterFourColorCount", the ten "ODFilterFourColor<n>Index" thresholds and the ten
/// archived colours "ODFilterFourColor<n>".
int applyFourColorToDoc(ODBContextManager* context, ODDocumentData* document);
/// 0, recording nothing, for a size of 0 or less.
int despeckleDoc(ODBContextManager* context, ODDocumentData* document, double size, double threshold);
int addNoiseToDoc(ODBContextManager* context, ODDocumentData* document, double amount);
int fillWithAverageColor(ODBContextManager* context, ODDocumentData* document);
int applyGradientIntensityToDoc(ODBContextManager* context, ODDocumentData* document);
int detectEdgesInLayer(ODBContextManager* context, ODDocumentData* document);
/// Radius in pixels (the kernel takes hundredths), amount in percent; pictures of 8 or
/// 16 bits per component only, progress through the callback when one is given.
int applyUnsharpMaskToDoc(ODBContextManager* context, ODDocumentData* document, ProgressCallback callback,
                          void* callbackContext, double radius, double amount, double threshold);
int enhanceLocalContrastOfDoc(ODBContextManager* context, ODDocumentData* document, ProgressCallback callback,
                              void* callbackContext, double radius, double amount);
/// Lines every spacing pixels in both directions, from 0, stroked once without
/// antialiasing. A spacing of 0 or less draws nothing and records nothing.
int drawOverlayGrid(ODBContextManager* context, ODDocumentData* document, SInt32 spacing, double lineWidth,
                    const EffectColor& color);
/// Red eye removed in the selection (the kernel records its own step); its result.
int removeRedEyeOfDoc(ODBContextManager* context, ODDocumentData* document);

// ---- Adjust colours (no undo, not marked) ---------------------------------------------------

/// Brightness, contrast and saturation in percent (100 unchanged), hues in 1/256 turn;
/// the accelerator's answer when it is available, else 1 after the processor kernel.
int adjustColorsInLayer(ODBContextManager* context, ODDocumentData* document, SInt32 brightnessRed,
                        SInt32 brightnessGreen, SInt32 brightnessBlue, SInt32 contrastRed, SInt32 contrastGreen,
                        SInt32 contrastBlue, SInt32 saturation, SInt32 hueRed, SInt32 hueGreen, SInt32 hueBlue);
/// Gamma percent / 100.
int adjustLayerGamma(ODBContextManager* context, ODDocumentData* document, SInt32 percent);
/// The sharpening of the normal method at 32 and 64 bits per pixel; 0 at other depths.
int adjustLayerSharpness(ODBContextManager* context, ODDocumentData* document, SInt32 strength);
int adjustLayerShadowsHighlights(ODBContextManager* context, ODDocumentData* document, double shadows,
                                 double highlights);
/// Levels 0-255 onto 0-255 with gamma percent / 100.
int adjustLayerLevels(ODBContextManager* context, ODDocumentData* document, SInt32 percent);
/// The white corners of a turn by (value - 100) / 10 degrees cut away, with the options
/// preference on and a plain single-layer document only; whether it ran.
bool adjustLayerAutoCrop(ODBContextManager* context, ODDocumentData* document, SInt32 value);
/// Turns the picture by (value - 100) / 10 degrees: a plain single-layer document in
/// place (its corners cut by the options), else the current layer onto a larger canvas
/// that keeps it centred.
int adjustLayerRotation(ODBContextManager* context, ODDocumentData* document, SInt32 value);

}  // namespace od
