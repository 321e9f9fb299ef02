// Convolution filters over one bitmap context: the 3x3 filters chosen by a filter kind
// (the user-defined matrix, two sharpening masks whose strength sets their centre
// weight and number of passes, one fixed sharpening mask) and the n x n matrices of the
// user's matrix list. The document-level entries that pick the context and record undo
// live in Effects/FilterDocuments.
//
// Every variant reads neighbours outside the image as the nearest edge pixel, sums in
// 64-bit integers, divides with truncation toward zero and clamps to the component
// range. Memory: a window of n padded rows, never a copy of the image. The passes of the
// sharpening kinds run in one sweep over bands of rows, three rows of each pass's result
// kept at a time, with the results of running them one after the other.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Backend/Shared/Editing/SharpeningStrength.h"
#include "Backend/Utils/ProgressReporter.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
struct UserFilterMatrix;

/// Filter kinds of the 3x3 filters.
inline constexpr SInt16 kFilterKindUserDefined = 0;
inline constexpr SInt16 kFilterKindSharpenCross = 200;   // "0 -1 0 -1 x -1 0 -1 0"
inline constexpr SInt16 kFilterKindSharpenSquare = 201;  // "-1 -1 -1 -1 x -1 -1 -1 -1"
inline constexpr SInt16 kFilterKindSharpenFixed = 202;   // "0 -1 0 -1 8 -1 0 -1 0"

/// The user-defined 3x3 matrix of the preferences ("ODUserDefinedFilterMatrix": nine
/// integers, row-major); the identity when it is missing or malformed.
inline constexpr const char* kUserDefinedFilterMatrixKey = "ODUserDefinedFilterMatrix";

/// A built 3x3 kernel: nine values row-major and the divisor, their sum (1 when 0).
struct FilterKernel3x3 {
  SInt64 values[9] = {};
  SInt64 divisor = 1;
};

// The kinds 200 and 201 take their centre weight and passes from the strength through
// sharpenWeightAndPasses (SharpeningStrength.h).

/// Kind 0 copies the user-defined matrix of the context's user defaults; the other
/// kinds parse their mask text, "x" becoming the centre weight.
void buildFilterMatrix3x3(ODBContextManager* context, SInt16 kind, SInt64 centreWeight, FilterKernel3x3* kernel);

/// The 3x3 filter of a kind with a strength on a 32-bit (alpha or skipped byte first),
/// 64-bit (RGBA 16), 8-bit grey and 16-bit grey context. They return 1; a context of
/// another layout, or a window that cannot be allocated, is left unchanged.
int applyMatrixFilterToContext8(ODBContextManager* context, SInt16 kind, SInt64 strength, CGContextRef bitmap);
int applyMatrixFilterToContext16(ODBContextManager* context, SInt16 kind, SInt64 strength, CGContextRef bitmap);
int applyMatrixFilterToGrayContext8(ODBContextManager* context, SInt16 kind, SInt64 strength, CGContextRef bitmap);
int applyMatrixFilterToGrayContext16(ODBContextManager* context, SInt16 kind, SInt64 strength, CGContextRef bitmap);

/// The layouts the filters address.
enum class FilterPixelLayout { rgb8, rgb16, gray8, gray16 };

/// The 3x3 filter of the given matrix (nine values row by row, the divisor their sum, 1
/// when 0) on a context of the layout, as kind 0 filters with the user-defined matrix;
/// returns 1, leaving a context of another layout unchanged.
int applyMatrixFilter3x3ToContext(CGContextRef bitmap, FilterPixelLayout layout, const SInt64 values[9]);

/// One n x n convolution (n odd) over rows of a layout, the colour components only (the
/// alpha or skipped component too when filterAlpha). Progress (i + 1) x 100 / height
/// before each output row i when a reporter is given. False when the window cannot be
/// allocated (nothing changed).
bool convolveRows(void* base, std::size_t rowBytes, std::size_t width, std::size_t height, FilterPixelLayout layout,
                  int size, const SInt64* coefficients, SInt64 divisor, bool filterAlpha, ProgressReporter* progress);

/// An n x n user matrix on a context of a layout: the divisor is the sum of its
/// coefficients (1 when 0); the alpha or skipped component is not touched.
bool applyUserMatrixToContext(CGContextRef bitmap, FilterPixelLayout layout, const UserFilterMatrix& matrix,
                              ProgressReporter* progress);

}  // namespace od
