// The samples of a FITS image: reading one sample of each format code (big-endian, as
// the files hold them) and drawing a plane of them into a grey context. The FITS reader
// and the FITS preview of the effect entries draw through the same row loops.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// Bytes per sample of a format code (the BITPIX value: 8 unsigned bytes, 16 signed
/// 16-bit, -16 unsigned 16-bit, 32 signed 32-bit, 64 signed 64-bit, -32 float, -64
/// double); 0 for others.
std::size_t fitsSampleBytes(SInt32 formatCode);
/// The sample at p (fitsSampleBytes of them readable) as a double; floats as they are,
/// not a number included. 0 for an unknown code.
double fitsSampleValue(const std::uint8_t* p, SInt32 formatCode);
/// Whether a format code holds floating-point samples.
inline bool isFITSFloatFormat(SInt32 formatCode) { return formatCode == -32 || formatCode == -64; }

/// Writes round(sample x scale + offset) (halves away from zero), clamped to the grey
/// context's range (8 or 16 bits), for the width x height samples in row order into the
/// context's rows from the first in memory (from the last with bottomUp, so that the
/// data's first row ends at the bottom); only the part both share is drawn. Samples
/// that do not lie wholly within the first dataLength bytes count as 0; a result that
/// is not a number as 0. Other depths or format codes: nothing drawn. Large planes are
/// drawn in bands on the worker pool.
void drawFITSSamplesToGrayContext(SInt64 width, SInt64 height, SInt32 formatCode, const std::uint8_t* data,
                                  SInt64 dataLength, CGContextRef context, double offset, double scale,
                                  bool bottomUp = false);

}  // namespace od
