// Detail kernels: the median filter (each pixel takes the pixel of its square
// neighbourhood whose luminance is nearest the neighbourhood's mean), despeckle (small
// dark spots painted white), Gaussian noise, and the entry points that hand a context
// to the unsharp-mask kernel for unsharp masking and local contrast.
#pragma once

#include <cstdint>

#include "Backend/Utils/ProgressReporter.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;

/// 64-bit contexts to applyMedianToRGBContext16, 32-bit ones to ...8, others unchanged.
void applyMedianToContext(ODBContextManager* backend, CGContextRef context, int radius, bool progress,
                          SInt32 alertKind, ProgressReporter* reporter);
void applyMedianToRGBContext16(ODBContextManager* backend, CGContextRef context, int radius, bool progress,
                               SInt32 alertKind, ProgressReporter* reporter);
void applyMedianToRGBContext8(ODBContextManager* backend, CGContextRef context, int radius, bool progress,
                              SInt32 alertKind, ProgressReporter* reporter);

/// 8-bit grey and 32-bit RGB: dark 4-connected spots (below threshold x 255, or
/// R + G + B below threshold x 765) reaching at most spotSize pixels from their first
/// pixel in every direction become white. Other depths unchanged.
void despeckleContext(CGContextRef context, double spotSize, double threshold);

/// Gaussian noise of variance 10 x amount (x 256 for 16-bit components), one draw per
/// pixel added to red, green and blue alike. Each call seeds a generator of its own.
void addNoiseToContext(CGContextRef context, double amount);
/// The same with a given seed: the noise of a row depends only on the seed and the row,
/// so the result is the same however the rows are shared among threads.
void addNoiseToContextWithSeed(CGContextRef context, double amount, std::uint64_t seed);

/// Unsharp masking (radius x 100, amount in percent, threshold) of 64- or 32-bit
/// contexts; contexts of another depth are left unchanged.
void applyUnsharpMaskToRGBContext16(CGContextRef context, ProgressReporter* reporter, double radius100, double amount,
                                    double threshold);
void applyUnsharpMaskToRGBContext16(CGContextRef context, double radius100, double amount, double threshold);
void applyUnsharpMaskToRGBContext8(CGContextRef context, ProgressReporter* reporter, double radius100, double amount,
                                   double threshold);
void applyUnsharpMaskToRGBContext8(CGContextRef context, double radius100, double amount, double threshold);
/// The 16- or the 8-bit-per-component variant by the context's depth, without a reporter.
void applyUnsharpMaskByDepth(CGContextRef context, double radius100, double amount, double threshold);
/// Local contrast enhancement (radius x 100, amount in percent) of 64- or 32-bit contexts.
void applyLocalContrastToRGBContext16(CGContextRef context, ProgressReporter* reporter, double radius100,
                                      double amount);
void applyLocalContrastToRGBContext16(CGContextRef context, double radius100, double amount);
void applyLocalContrastToRGBContext8(CGContextRef context, ProgressReporter* reporter, double radius100,
                                     double amount);
void applyLocalContrastToRGBContext8(CGContextRef context, double radius100, double amount);

}  // namespace od
