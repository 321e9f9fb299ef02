// SGI image files: a 512-byte big-endian header, then the channels one after the other,
// each row from the bottom of the picture up, stored verbatim or run-length encoded, one
// or two bytes a sample. Read into grey or RGB(A); written grey or colour, one byte a
// sample, by the option ODSaveOptionSGICompression (1 grey verbatim, 2 grey run-length,
// 3 colour verbatim, 4 colour run-length; colour with alpha when the document has it).
#pragma once

#include <vector>

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// One row of bytes as SGI runs: a repeat (count, byte) for two or more equal bytes, at
/// most 127, else literals (0x80 | count, bytes), then the 0 that ends the row.
void encodeSGIRow(const UInt8* row, SInt64 width, std::vector<UInt8>* out);

/// Reads an SGI file (magic 474, or any magic under the extension RGB with valid fields)
/// into the document: true when it was one and was read.
bool readSGIImage(const CodecReadArgs& args);
/// Writes the image as an SGI file by the save options; true when it was written.
bool writeSGIImage(const CodecWriteArgs& args);

}  // namespace od
