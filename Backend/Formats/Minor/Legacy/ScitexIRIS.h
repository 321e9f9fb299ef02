// Prepress files read only: Scitex CT (one line per colour separation, stored as the
// complement of the ink), LW (run-length coded colour indices) and BM (one bit a pixel)
// with their sizes as text fields, and IRIS files of four CMYK bytes a pixel.
#pragma once

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// Scitex CT, LW and BM by the kind at offset 80; CT colour opens as CMYK.
bool readScitexImage(const CodecReadArgs& args);
/// IRIS (248, 0, 130 and 32 bits per pixel): CMYK.
bool readIRISImage(const CodecReadArgs& args);

/// The text fields of the Scitex header at bytes + *cursor (14 and 12 characters); the
/// cursor moves past the field. The caller makes sure the field lies in the data.
double readScitexRealField(const UInt8* bytes, SInt64* cursor);
SInt64 readScitexIntegerField(const UInt8* bytes, SInt64* cursor);

}  // namespace od
