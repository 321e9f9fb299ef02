// The core's effect entry points: what the effects bridge (and the image record's colour
// adjustment and four-colour operation, the save-for-web dialog and the pixel-count
// script command) call. Each converts the dialog's units to the kernel's, picks the
// kernel by the context's depth (64 bits per pixel or 16 per component: the 16-bit
// kernel; 32 or 8: the 8-bit kernel; others unchanged unless said otherwise) and runs
// it on the caller's thread. The previews return new objects the caller releases.
#pragma once

#include <cstdint>
#include <vector>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Effects/ColorKernels.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODDocumentData;
class ODUserDefaultsStore;

/// A colour as the interface's colour object gives it: components 0-1.
struct EffectColor {
  double red = 0, green = 0, blue = 0;
};

/// The FITS reader's header record as far as the FITS entries read and write it.
/// Samples are in the file's order (big-endian), formatCode the BITPIX value: 8 unsigned
/// bytes, 16 signed 16-bit, -16 unsigned 16-bit, 32 signed 32-bit, -32 float, -64 double.
struct FITSHeaderRecord {
  SInt32 formatCode = 0;
  SInt64 width = 0, height = 0;
  const std::uint8_t* data = nullptr;
  SInt64 dataLength = 0;
  double offset = 0, scale = 1;
  double histogramMinimum = 0, histogramMaximum = 0;
  SInt32 histogram[451] = {};
};

void effectColorBalance(int bitsPerComponent, void* data, std::size_t bytesPerRow, std::size_t height,
                        bool preserveLuminosity, const double shifts[9]);
/// Brightness, contrast and saturation in percent (100 = unchanged), hues in 1/256 turn.
ColorAdjustment colorAdjustValuesFromPercent(int brightnessRed, int brightnessGreen, int brightnessBlue,
                                               int contrastRed, int contrastGreen, int contrastBlue, int saturation,
                                               int hueRed, int hueGreen, int hueBlue);
void effectAdjustColors(CGContextRef context, int brightnessRed, int brightnessGreen, int brightnessBlue,
                        int contrastRed, int contrastGreen, int contrastBlue, int saturation, int hueRed, int hueGreen,
                        int hueBlue, bool progress);
void effectMedian(ODBContextManager* backend, CGContextRef context, int radius);
void effectRGBCurves(CGContextRef context, const std::vector<CGPoint>& red, const std::vector<CGPoint>& green,
                     const std::vector<CGPoint>& blue);
void effectStoredCurves(CGContextRef context);
void effectHighlightsShadows(CGContextRef context, double highlights, double shadows);
void effectCenterBrightness(CGContextRef context);
void effectBrightnessWithCurve(CGContextRef context, int brightness, const CGPoint* points, std::size_t count);
/// 64 bits per pixel to the 16-bit levels kernel; 32 to the 8-bit one; grey and other
/// contexts are left unchanged (the levels dialog hands RGB contexts only).
void effectLevels(CGContextRef context, int low, int high, int outLow, int outHigh, double gamma,
                  const RGBColor* palette);
void effectThreshold(ODBContextManager* backend, CGContextRef context, int threshold, ODDocumentData* document);
void effectGamma(CGContextRef context, ODDocumentData* document, double gamma);
void effectTemperature(CGContextRef context, int amount, int strength);
/// Reads "ODLensShowGrid" and "ODLensShowAutoCrop" itself.
void effectLens(CGContextRef context, bool interpolate, double amount, double edge, double scale, double centerX,
                double centerY);
/// Reads "ODFishEyeShowAutoCrop" itself.
void effectFishEye(CGContextRef context, int method, bool interpolate, double amount, double zoom, double centerX,
                   double centerY);
/// Colours 1..count (at most 10) by luminance bands below the thresholds.
void effectFourColor(CGContextRef context, int count, const int thresholds[10], const EffectColor colors[10]);
void effectAddNoise(CGContextRef context, ODDocumentData* document, double variance);
void effectDespeckle(CGContextRef context, ODDocumentData* document, double radius, double threshold);
void effectUnsharpMask(CGContextRef context, double radius, double amount, double threshold);
/// The matrix filter kind of the sharpen-edges method value: its integer part's low
/// byte non-zero selects 200, zero 201.
int sharpenEdgesKind(double normalMethod);
void effectSharpenEdges(ODBContextManager* backend, CGContextRef context, int strength, double normalMethod);
void effectLocalContrast(CGContextRef context, double radius, double amount);
/// The 3 x 3 filter of the nine values (row by row), handed to the kernel directly: the
/// shared parameter record is not touched, so concurrent jobs never see this matrix.
void effectUserFilter(ODBContextManager* backend, CGContextRef context, const SInt32 matrix[9]);
void effectWhiteCorrection(CGContextRef context, const EffectColor& color, int kind, bool unused);

/// The picture as the WebP or JPEG 2000 save with these options (the standard user
/// defaults when null) would give it back, alpha left out. The temporary file lives in
/// the private temporary folder and is removed on every path.
CGImageRef previewWebP(ODBContextManager* backend, CGContextRef context, ODDocumentData* document,
                       const ODUserDefaultsStore* options = nullptr);
CGImageRef previewJPEG2000(ODBContextManager* backend, CGContextRef context, ODDocumentData* document,
                           const ODUserDefaultsStore* options = nullptr);
/// The picture as the JPEG save with these settings would give it back, transparent
/// areas white. The temporary file lives in the private temporary folder and is removed
/// on every path.
CGImageRef previewJPEG(ODBContextManager* backend, CGContextRef context, ODDocumentData* document,
                       const T_SavePrefsRecS* savePrefs);
/// A preview of the MrSID file that fits the rectangle; null without the decoder.
CGImageRef previewMrSID(ODBContextManager* backend, const FSRef* file, CGRect rect);
/// The raw data developed into a scratch document (half size), the sizes set to twice
/// its own, and a copy of its image; null, sizes left alone, while no developer can.
/// Develops the camera raw file of a raw import dialog record (rawData) into the document
/// with the stored development settings, at the quality and half size given.
OSErr developRAWImage(ODBContextManager* backend, ODDocumentData* document, const void* rawData, SInt32 quality,
                      SInt32 halfSize, void* reserved);
CGImageRef previewRAW(ODBContextManager* backend, const void* rawData, SInt64* fullWidth, SInt64* fullHeight);
/// Both documents flattened and scaled whole into a rectangle of the first one's
/// proportions (its origin ignored), combined by the image calculator (factor and
/// offset x 1000, rounded) into a new RGB context of 4 x the larger bits per component;
/// null when a document cannot be flattened, the rectangle is empty or the operator
/// unknown.
CGContextRef previewImageCalculator(ODBContextManager* backend, ODDocumentData* first, ODDocumentData* second,
                                    int op, double multiplication, double addition, CGRect rect);
/// Size, resolution, depth, colours used, memory used and a new 256-entry palette block
/// (the caller frees it with disposeSizedBlock).
void pixmapInformation(ODBContextManager* backend, ODDocumentData* document, SInt64* width, SInt64* height,
                       double* xResolution, double* yResolution, SInt64* depth, SInt32* colorsUsed,
                       SInt64* memoryUsed, RGBColor** palette);
/// The 450-bin histogram of the samples between minimum and maximum into the record.
void fitsHistogram(FITSHeaderRecord* header, SInt64 dataLength, double minimum, double maximum);
/// A new 8-bit grey context of the record's size with its samples drawn (offset and
/// scale applied) into *context, and 1; 0 (and null) when none can be made.
int fitsPreviewContext(const FITSHeaderRecord* header, CGContextRef* context);
CGContextRef saveForWebScaleContext(ODBContextManager* backend, CGContextRef source, SInt64 width, SInt64 height,
                                    SInt64 bitsPerPixel, SInt32 algorithm, bool halving);
int saveForWebSharpen(ODBContextManager* backend, int kind, int strength, CGContextRef context);
/// Pixels of the document's working image (the selection's when it has one) equal to
/// the colour, compared at the document's depth.
SInt64 countPixelsOfColor(ODBContextManager* backend, ODDocumentData* document, const RGBColor& color);

}  // namespace od
