// What the DICOM decoder process and the reader say to each other. The reader writes the
// file's bytes (cut after the pixel data's fragments) to the decoder's standard input and
// closes it; the decoder answers on its standard output with a header and the first
// frame's samples, and exits 0. Any other end (a failing status, a signal, a short or
// malformed answer) means the pixel data could not be decoded.
#pragma once

#include <cstddef>

namespace od::dicomdecoder {

/// The answer's header: the magic, then little-endian 32-bit columns, rows, bits per
/// pixel (all samples of a pixel), planar configuration, and a 64-bit sample byte count.
inline constexpr char kMagic[4] = {'O', 'D', 'D', 'X'};
inline constexpr std::size_t kHeaderBytes = 4 + 4 * 4 + 8;

// The decoder's one argument is the most sample bytes it may answer with (decimal); a
// larger frame ends it with a failing status.

/// Seconds of processor time the decoder may take before the system ends it.
inline constexpr unsigned kProcessorSeconds = 30;

}  // namespace od::dicomdecoder
