// The NetPBM formats whose headers are lines: PAM ("P7", keyword lines up to "ENDHDR",
// a tuple type) and PFM ("PF" colour or "Pf" grey, 32-bit floating-point samples whose
// byte order the scale's sign gives). Neither has a writer.
#pragma once

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// The PFM sample v as a byte of the picture's range minimum...maximum: round((v − min)
/// × 255 / (max − min)), halves away from zero. A picture whose samples are all equal
/// (max ≤ min) gives the value clamped to 0...1 as a byte; NaN and −∞ give 0, +∞ 255.
UInt8 scalePFMSample(double v, double minimum, double maximum);

/// Reads a PAM file into the document: true when it was one and was read. The tuple
/// types BLACKANDWHITE, GRAYSCALE and RGB, each with or without _ALPHA; another tuple
/// type, or a DEPTH that is not the type's sample count, is declined.
bool readPAMImage(const CodecReadArgs& args);
/// Reads a PFM file into the document: true when it was one and was read.
bool readPFMImage(const CodecReadArgs& args);

}  // namespace od
