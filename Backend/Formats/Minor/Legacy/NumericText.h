// Pictures stored as plain text of decimal numbers, one number a pixel: the channel
// text ("ASCII", read and written: a grey picture in one file, a colour one in three
// sibling files, one a channel), MathPad tables of grey levels between 0 and 1, and
// ESRI ASCII grids ("Landsat"), whose georeferencing header goes into the comment.
#pragma once

#include <string>

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// The next unsigned decimal number from *cursor on (anything not a digit is skipped,
/// at most 255 digits taken, the value saturating); 0 when the end comes first.
UInt64 scanDecimalInteger(const UInt8* bytes, SInt64* cursor, SInt64 end);

/// A channel text file by its extension (the configured red, green, blue or grey one,
/// in any case). A colour file needs its two siblings beside it.
bool readASCIIChannelsImage(const CodecReadArgs& args);
/// Fills byte 1, 2 or 3 (32-bit pixels) or component 0, 1 or 2 (64-bit pixels) of the
/// world's rows from the three channel files; a file that cannot be read leaves its
/// channel 0. False when no file could be read.
bool readASCIIChannelFiles(const CodecReadArgs& args, UInt8* pixels, const FSRef* red, const FSRef* green,
                           const FSRef* blue, SInt64 rowBytes, SInt64 width, SInt64 height, SInt64 bitsPerPixel);

/// Writes the image as channel text: one file under the grey extension, or for colour
/// three files under the red, green and blue extensions, each beside the name chosen.
/// A file that cannot be created or written fails the save and leaves the old file of
/// its name as it was.
bool writeASCIIChannelsImage(const CodecWriteArgs& args);
/// The text of one channel (0 red, 1 green, 2 blue; grey images 0) of rows of the
/// given depth (8, 16 little-endian, 32 x-R-G-B, 64 little-endian components),
/// appended to out.
void writeASCIIChannelText(std::string* out, const UInt8* pixels, SInt64 rowBytes, SInt64 width, SInt64 height,
                           SInt64 bitsPerPixel, int channel);

/// MathPad tables: line ends and the values of the first line.
SInt64 countTextLines(const UInt8* bytes, SInt64 length);
SInt64 countFirstLineValues(const UInt8* bytes, SInt64 length);
/// The next number (TAB, LF, CR, comma and semicolon skipped, up to 49 characters out
/// of digits, '-', '.', 'e'); 0 for an empty run or at the end.
double scanMathPadNumber(const UInt8* bytes, SInt64 length, SInt64* cursor);
/// A MathPad table (extension TXT): 10 to 5,000 rows and columns of values 0 to 1, read
/// as 16-bit grey.
bool readMathPadImage(const CodecReadArgs& args);

/// As scanMathPadNumber, skipping TAB, LF, CR and blank.
double scanGridNumber(const UInt8* bytes, SInt64 length, SInt64* cursor);
/// When key stands at the cursor: steps over it and its number (then over one LF, one
/// CR and one LF, each where present) and stores the number; else false.
bool readGridHeaderValue(const char* key, double* value, const UInt8* bytes, SInt64 length, SInt64* cursor);
/// An ESRI ASCII grid (extensions TXT, ASC, GRD; text starting with "ncols") as 8-bit
/// grey: values below 0 are 0, above 255 are 255, others truncated.
bool readESRIGridImage(const CodecReadArgs& args);

}  // namespace od
