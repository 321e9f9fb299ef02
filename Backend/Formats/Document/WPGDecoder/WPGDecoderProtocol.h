// What the WPG decoder process and the reader say to each other. The reader writes the
// drawing's bytes to the decoder's standard input and closes it, the resolution (pixels
// per inch) its one argument; the decoder answers on its standard output with a header
// and, for a drawing, its xRGB rows, and exits 0. Any other end means no drawing.
#pragma once

#include <cstddef>

namespace od::wpgdecoder {

/// The answer's header: the magic, then little-endian 32-bit result (0 drawn, 1 no
/// drawing, 2 a page over the pixel budget), width and height, and a 64-bit byte count
/// of the rows that follow (width × 4 bytes each).
inline constexpr char kMagic[4] = {'O', 'D', 'W', 'P'};
inline constexpr std::size_t kHeaderBytes = 4 + 3 * 4 + 8;

/// Seconds of processor time the decoder may take before the system ends it.
inline constexpr unsigned kProcessorSeconds = 30;

}  // namespace od::wpgdecoder
