// X bitmaps: C source with two "#define" lines (width, height) and an array of
// hexadecimal values, bytes (X11) or 16-bit words (X10), the first pixel of each group
// of eight in the lowest bit, a set bit black. Written in either form.
#pragma once

#include <string>
#include <string_view>

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// Sets *out to "0x" and the `digits` lowest hexadecimal digits of value, most
/// significant first, upper case.
void makeHexDigits(UInt32 value, int digits, std::string* out);

/// The C identifier of a file name: every character that is not an ASCII letter, a
/// digit or "_" becomes "_" (the extension's dot too); a leading digit gets a "_" before it.
std::string xbmIdentifier(std::string_view fileName);

/// Reads an X bitmap into the document as a 1-bit picture; true when it was read.
bool readXBMImage(const CodecReadArgs& args);
/// Writes the image as an X bitmap, X10 words with option ODSaveOptionXBMVersion 1 and
/// X11 bytes with 2; true when the file was written.
bool writeXBMImage(const CodecWriteArgs& args);

}  // namespace od
