// The picture databases of the Palm image viewers (database type 'vIMG'): one picture,
// in one record with a 58-byte header, or in numbered pieces of one record each with a
// 70-byte header; 1 to 8-bit indices or greys (8 bits with an optional colour table) or
// 16-bit 5-6-5 colour; raw or run-length coded (a control byte c: bit 7 set, the next byte
// (c & 0x7F) + 1 times; else the next (c & 0x7F) + 1 bytes as they are).
#pragma once

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// Reads an image viewer database into the document: true when it was one and was read.
bool readPalmImageViewer(const CodecReadArgs& args);

}  // namespace od
