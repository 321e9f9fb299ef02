// ElectricImage files: a version and a picture count, then pictures each with its own
// rectangle, depth (1 to 8 with a palette, 16, or 24 with an optional alpha byte) and
// raw or run-length data. The first picture is the document's image; every further
// picture becomes a frame of an 'EIDI' animation film.
#pragma once

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// Reads the file: true when its first picture was read. Files of another version,
/// without pictures or with more than 2,047 are refused quietly.
bool readElectricImageFile(const CodecReadArgs& args);

/// Decodes one picture's data into rows: compression 1 is run-length (a header below
/// 128 repeats one unit header + 1 times, others copy header - 127 units; runs cross
/// row ends), else raw rows. Units are one byte of packed pixels (depths 1 to 8), two
/// bytes (16), or three or four bytes (24: four with the alpha byte set) stored into
/// bytes 1 to 3 or 0 to 3 of 32-bit pixels. Never reads past data + length; rows the
/// data does not reach stay as they were. Returns the units stored.
SInt64 unpackElectricImageRows(int compression, int alphaByte, int depth, const UInt8* data, SInt64 length,
                               UInt8* pixels, SInt64 rowBytes, SInt64 width, SInt64 height);

/// Writes the image, and unless currentImageOnly the frames of a frame animation, as an
/// ElectricImage file; "ODSaveOptionElectricImageKind" not 0 writes run-length data.
bool writeElectricImageFile(const CodecWriteArgs& args, bool currentImageOnly);

}  // namespace od
