// Two vector drawings opened by drawing them into a new 32-bit canvas: Lotus 1-2-3 chart
// pictures (PIC: polygons, lines and labels on a 3,200 x 2,311 page) and RISC OS Draw
// files, of which the text objects are drawn.
#pragma once

#include <string>

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// Lotus PIC: the fixed 17-byte header, then one-byte opcodes with their operands.
bool readLotusPICImage(const CodecReadArgs& args);
/// RISC OS Draw: "Draw", its bounding box (256 units a pixel), then objects.
bool readAcornDrawImage(const CodecReadArgs& args);

/// Characters from bytes + *cursor up to a 0 byte, end or 255 characters; the cursor
/// moves past the 0 byte when there is one.
void readAcornString(const UInt8* bytes, SInt64* cursor, std::string* text, SInt64 end);
/// A colour word at bytes + *cursor (the caller makes sure four bytes remain): a reserved
/// byte, then red, green and blue; the cursor moves past the word.
void readAcornColour(const UInt8* bytes, SInt64* cursor, RGBColor* colour);

}  // namespace od
