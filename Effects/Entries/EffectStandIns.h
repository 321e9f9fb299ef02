// Kernels the effect entry points call that other parts of the core provide: the colour
// adjustment, levels and 3 x 3 matrix kernels of this subsystem's colour and filter
// files, the colour balance, highlights and shadows, white point and image calculator
// kernels of the editing engine, and the WebP and JPEG 2000 writers. Until those join,
// each stand-in leaves its context unchanged (the writers decline), so the entries run
// end to end and their conversions can be tested.
#pragma once

#include <cstddef>
#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;

/// Brightness offsets (8-bit levels), contrast factors, saturation factor, hue shifts
/// (1/256 turn) per channel.
struct ColorAdjustValues {
  int brightness[3];
  double contrast[3];
  double saturation;
  int hue[3];
};
void applyColorAdjustToRGBContext8StandIn(CGContextRef context, const ColorAdjustValues& values, bool progress);
void applyColorAdjustToRGBContext16StandIn(CGContextRef context, const ColorAdjustValues& values, bool progress);
void applyLevelsToRGBContext8StandIn(CGContextRef context, int low, int high, int outLow, int outHigh, double gamma);
void applyLevelsToRGBContext16StandIn(CGContextRef context, int low, int high, int outLow, int outHigh, double gamma);
/// Matrix filter of a kind (200, 201, ...) with a strength; answers 1.
int applyMatrixFilterToContext8StandIn(ODBContextManager* backend, int kind, int strength, CGContextRef context);
int applyMatrixFilterToContext16StandIn(ODBContextManager* backend, int kind, int strength, CGContextRef context);
/// The 3 x 3 filter of the given matrix (row by row), read from no shared record.
void applyMatrixFilter3x3ToContextStandIn(CGContextRef context, const SInt32 matrix[9]);

void applyColorBalanceToRows8StandIn(void* data, std::size_t bytesPerRow, std::size_t height, bool preserveLuminosity,
                                     const double shifts[9]);
void applyColorBalanceToRows16StandIn(void* data, std::size_t bytesPerRow, std::size_t height,
                                      bool preserveLuminosity, const double shifts[9]);
void applyHighlightsShadowsToRowsStandIn(void* data, std::size_t bytesPerRow, std::size_t height,
                                         std::size_t bitsPerComponent, std::size_t bitsPerPixel, double highlights,
                                         double shadows);
void applyWhitePointToContextStandIn(CGContextRef context, bool pick, int red, int green, int blue, CGPoint point,
                                     int kind);
/// The image calculator's combination into result; answers whether it combined.
bool combineContextsByOperationStandIn(CGContextRef first, CGContextRef second, CGContextRef result, int op,
                                       long factor1000, long offset1000);

/// The WebP and JPEG 2000 writers: they decline (false) and write nothing.
bool writeWebPImageStandIn(ODBContextManager* backend, ODDocumentData* document, CGContextRef context,
                           const std::string& name, const FSRef& folder, FSRef* written);
bool writeJPEG2000ImageStandIn(ODBContextManager* backend, ODDocumentData* document, CGContextRef context,
                               const std::string& name, const FSRef& folder, FSRef* written);

}  // namespace od
