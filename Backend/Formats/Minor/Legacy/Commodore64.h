// Commodore 64 paint programs' pictures: the memory images recognised by their load
// address (Koala and its packed form, the 400-row interlace, Advanced Art Studio-like
// 160 × 200 layouts, high-resolution bitmaps), drawn by decodeC64Bitmap, and Doodle
// pictures, packed or not, recognised by their file names.
#pragma once

#include <cstdint>
#include <vector>

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// The most bytes unpackC64Data makes.
inline constexpr SInt64 kC64UnpackBlockBytes = 20480;

/// The packed form: 254, value, count stands for count copies of value; any other byte
/// for itself. Unpacks from the first byte into out (resized to the 20,480-byte block)
/// until the data ends or limit + 1,024 bytes are made; *unpacked gets the count made.
void unpackC64Data(const UInt8* bytes, std::vector<UInt8>* out, SInt64 length, SInt64* unpacked, SInt64 limit);

/// Memory images by the load address at 0 and their length. "C64", '64XX'.
bool readC64Image(const CodecReadArgs& args);
/// Doodle: the file name's second and third letters "DD" (as stored) or "JJ" (packed).
/// "Doodle", '64DD' or '64JJ'.
bool readDoodleImage(const CodecReadArgs& args);

}  // namespace od
