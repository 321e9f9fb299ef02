// IBL and QTL (16-bit pixels with a one-bit alpha), the 2-bit grey pages of the Cybook
// e-book reader (T2B), Chyron Liberty Paint pictures (written; their run-length packets
// and pixel values) and the 16 x 16 icon (favicon) writer.
#pragma once

#include <vector>

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// IBL and QTL by the file's extension: big-endian width, height and x-5-5-5 pixels
/// whose bit 15 is the alpha.
bool readIBLQTLImage(const CodecReadArgs& args);
/// IBL with ibl set, else QTL; bit 15 clear where the document's alpha is not opaque.
bool writeIBLQTLImage(const CodecWriteArgs& args, bool ibl);

/// A Cybook page: exactly 3,456 bytes, 96 x 144 pixels of four greys.
bool readT2BImage(const CodecReadArgs& args);
/// The image fitted and centred on a white 96 x 144 page, in four greys.
bool writeT2BImage(const CodecWriteArgs& args);

/// The packets of one row of 32-bit pixels: codes (runs below 0x80, literals with bit 7)
/// appended to codes, pixel values (red, green, blue, then byte 0) to values.
void packChyronRow(const UInt8* row, SInt64 width, std::vector<UInt8>* codes, std::vector<UInt8>* values);
/// Writes a Chyron Liberty Paint picture; a cancel gives false and no file.
bool writeChyronIMImage(const CodecWriteArgs& args);

/// The image fitted into 16 x 16 (never enlarged, centred on white) as an icon file, the
/// document's alpha as its mask.
bool writeIcon16Image(const CodecWriteArgs& args);

}  // namespace od
