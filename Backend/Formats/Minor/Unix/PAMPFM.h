// The NetPBM formats whose headers are lines: PAM ("P7", keyword lines up to "ENDHDR",
// a tuple type) and PFM ("PF" colour or "Pf" grey, 32-bit floating-point samples whose
// byte order the scale's sign gives). Neither has a writer.
#pragma once

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// The PFM sample v as a byte, as netpbm's reader gives it: v in units of the header's
/// scale (its magnitude), 0...1 as 0...255, rounded halves away from zero, clamped;
/// NaN and −∞ give 0, +∞ 255. Every picture has the same mapping, not its own range.
UInt8 scalePFMSample(double v, double scale);

/// Reads a PAM file into the document: true when it was one and was read. The tuple
/// types BLACKANDWHITE, GRAYSCALE and RGB, each with or without _ALPHA; another tuple
/// type, or a DEPTH that is not the type's sample count, is declined.
bool readPAMImage(const CodecReadArgs& args);
/// Reads a PFM file into the document: true when it was one and was read.
bool readPFMImage(const CodecReadArgs& args);

}  // namespace od
