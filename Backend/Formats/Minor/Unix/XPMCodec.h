// X pixmaps: the C source of quoted strings (XPM 3: values, one string a colour, one a
// row of keys) and the plain XPM2 form of lines. Colours are "#" hex digits, X11 names
// or None (transparent). Written as XPM 3 with one key character for up to 26 colours,
// two beyond, the picture reduced to 256 colours where it holds more.
#pragma once

#include <string>
#include <string_view>

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// A C identifier for the pixmap's array from a file name: the name without its
/// extension, every character that is no letter, digit or "_" as "_", and a "_" before
/// a leading digit ("my pic.xpm" gives "my_pic", "1a-b.xpm" "_1a_b").
std::string xpmArrayName(std::string_view fileName);

/// The characters from *cursor up to the next double quote (or the end of the data); the
/// cursor moves past that quote. False at the end of the data.
bool readQuotedString(const UInt8* bytes, SInt64* cursor, std::string_view* string, SInt64 length);
/// The two upper-case hexadecimal digits of a byte.
std::string makeHexByte(UInt8 value);

/// Reads an XPM 3 or XPM2 file into the document: true when it was one and was read.
bool readXPMImage(const CodecReadArgs& args);
/// Reads the XPM2 file whose lines follow *cursor (just after its "! XPM2").
bool readXPM2Image(const CodecReadArgs& args, SInt64 cursor);
/// Writes the image as an XPM 3 C source; true when it was written.
bool writeXPMImage(const CodecWriteArgs& args);

}  // namespace od
