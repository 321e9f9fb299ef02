// Two uncompressed pictures: "Zeig's mir" colour pictures (a signature, a size, a
// depth and a 256-entry palette before packed rows) and IBM PIC files (a size and
// 16-bit pixels, known only by their exact length).
#pragma once

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// Depths 4, 8 and 16 as stored; 24 and 32 from their 3-byte pixels into 32 bits.
/// "Z04" … "Z32", 'Zeig'.
bool readZeigSMirImage(const CodecReadArgs& args);
/// Files longer than 256 bytes of exactly 2 × width × height + 4 bytes. "IBM PIC",
/// 'IPIC'.
bool readIBMPICImage(const CodecReadArgs& args);

}  // namespace od
