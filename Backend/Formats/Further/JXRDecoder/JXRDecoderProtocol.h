// What the JPEG XR decoder process and the reader say to each other. The reader starts
// the decoder with the most sample bytes it may answer with and the file's path; the
// decoder answers on its standard output with a header and the picture's samples, and
// exits 0. Exit status 2 means a pixel format the reader does not take (said on standard
// error); any other end (a failing status, a signal, a short or malformed answer) means
// the file could not be decoded.
#pragma once

#include <cstddef>

namespace od::jxrdecoder {

/// The answer's header: the magic, then little-endian 32-bit width, height, colour
/// components (1 grey, 3 RGB, 4 CMYK), alpha (0 or 1), bytes a sample (1 or 2), the
/// horizontal and vertical resolution in hundredths of a pixel an inch, and a 64-bit
/// sample byte count. The samples follow row by row, a pixel's components in order and
/// its alpha last, not premultiplied; two-byte samples are little-endian.
inline constexpr char kMagic[4] = {'O', 'D', 'X', 'R'};
inline constexpr std::size_t kHeaderBytes = 4 + 7 * 4 + 8;

/// The status of a pixel format the reader does not take.
inline constexpr int kUnreadFormat = 2;

/// Seconds of processor time the decoder may take before the system ends it.
inline constexpr unsigned kProcessorSeconds = 30;

}  // namespace od::jxrdecoder
