// The row loop of the writers that store an image as one grey value per pixel in a
// format of their own (TCL, WBIN, FITS).
#pragma once

#include <functional>

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// Converts each row of args.image to 8-bit grey values in grey (room for the image's
/// width), lets encode turn them into the file's row (it returns the bytes to write,
/// rowBytes of them) and writes that to the fork, reporting (row + 1) × 100 / height.
/// False at the first failed write or a cancel. With bottomUp the rows go from the
/// bottom row of the image to the top one.
bool writeGreyRows(const CodecWriteArgs& args, FSIORefNum fork, UInt8* grey, SInt64 rowBytes,
                   const std::function<const UInt8*(UInt8* grey)>& encode, bool bottomUp = false);

}  // namespace od
