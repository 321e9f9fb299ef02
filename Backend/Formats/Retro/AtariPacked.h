// Atari packed monochrome and grey formats: STAD (640 × 400, packed by rows or
// columns), ISS (monochrome or 256 greys), BLD (monochrome of any size, plain or
// packed), all read and written, and ESM (monochrome, grey or 8-bit colour), read.
#pragma once

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

bool readSTADImage(const CodecReadArgs& args);
bool readISSImage(const CodecReadArgs& args);
/// forced: the open dispatch names the format (detection needs the extension "BLD").
bool readBLDImage(const CodecReadArgs& args, bool forced);
bool readESMImage(const CodecReadArgs& args);

bool writeSTADImage(const CodecWriteArgs& args);
bool writeISSImage(const CodecWriteArgs& args);
bool writeBLDImage(const CodecWriteArgs& args);

}  // namespace od
