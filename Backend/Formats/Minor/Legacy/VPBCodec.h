// VPB pictures of a video paint system: a 2,048-byte header of tagged records (kind,
// sizes, image entries and IPTC texts, a caption at 1024), then 4:2:2 studio-range
// pixels: the picture, and for a cut-out a second picture that carries the stencil.
#pragma once

#include <vector>

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// A VPB file (extension VPB) as a 32-bit image; a cut-out's stencil becomes its alpha;
/// the header's texts go to the IPTC record and the kind to the comment.
bool readVPBImage(const CodecReadArgs& args);

/// Writes a picture, a stencil (grey images) or a cut-out (images with an alpha), rows
/// padded to a multiple of 8 pixels.
bool writeVPBImage(const CodecWriteArgs& args);

/// Appends one header record: type, flag byte, length, data (nothing for length 0).
void writeVPBRecord(std::vector<UInt8>* buffer, UInt8 type, UInt8 flag, UInt8 length, const void* data);
/// Appends the two 16-bit pixel-ratio values of "ODSaveVPBPixelRatio" (1 and 1 by default).
void writeVPBPixelRatio(ODBContextManager* context, std::vector<UInt8>* buffer);

/// Row y of an image context as 32-bit pixels (X, R, G, B): grey 8 and 16, indexed 8
/// through the palette, xRGB and ARGB 32, RGB 64; width pixels into out.
void expandRowToXRGB(CGContextRef image, SInt64 y, SInt64 width, const RGBColor* palette, UInt8* out);

}  // namespace od
