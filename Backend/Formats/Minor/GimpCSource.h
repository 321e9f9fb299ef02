// Pictures saved as C source in the form of the GIMP image editor's C-source export: a
// struct named gimp_image with width, height and bytes per pixel, its pixel data a C
// string literal (or a list of hexadecimal byte values).
#pragma once

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// Reads a GIMP C-source dump; true when read. Text without "gimp_image = {" in its
/// first 1024 bytes, or whose size or bytes per pixel are 0 or less, is declined.
bool readCSourceImage(const CodecReadArgs& args);

/// Writes the image as C source of GIMP's struct: width, height and bytes per pixel (1
/// for a grey picture, 4 with the document's alpha, else 3), the pixel data as a list of
/// hexadecimal byte values, every line ended by CR LF; true when written.
bool writeGimpCSourceImage(const CodecWriteArgs& args);

}  // namespace od
