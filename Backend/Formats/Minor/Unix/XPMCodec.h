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

/// Reads an XPM 3 or XPM2 file into the document: true when it was one and was read.
bool readXPMImage(const CodecReadArgs& args);
/// Writes the image as an XPM 3 C source; true when it was written.
bool writeXPMImage(const CodecWriteArgs& args);

}  // namespace od
