// The DAT files of the DJ1000 camera: 243 rows of 512 photosite values behind a mosaic
// of complementary colour filters, rebuilt into a 500 × 241 RGB picture.
#pragma once

#include <array>
#include <cstdint>

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

inline constexpr int kDJ1000Rows = 243;
inline constexpr int kDJ1000Columns = 512;
inline constexpr SInt64 kDJ1000RawBytes = SInt64(kDJ1000Rows) * kDJ1000Columns;

/// One working plane of the reconstruction (wider than the camera's 16 bits, so that
/// intermediate values never wrap).
using DJ1000Plane = std::array<std::array<std::int32_t, kDJ1000Columns>, kDJ1000Rows>;

/// Fills A (red), B (green) and C (blue) with 8-bit values for rows 1 to 241 and columns
/// 2 to 501 of the raw bytes (kDJ1000RawBytes of them); N is the interpolation plane.
/// The black and white points found for the first file of the process serve every
/// later one.
void reconstructDJ1000Colours(const UInt8* raw, DJ1000Plane& c, DJ1000Plane& b, DJ1000Plane& a, DJ1000Plane& n);

/// Reads a DAT file of 124,416 to 124,928 bytes (named *.dat when probing); true when
/// read.
bool readDJ1000Image(const CodecReadArgs& args, bool probing);

}  // namespace od
