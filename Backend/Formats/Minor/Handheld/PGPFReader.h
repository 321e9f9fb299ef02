// The tiled pictures of the handheld photo viewers ("PGPF"): Palm resource databases of
// type and creator 'IMVS' holding per picture an information resource ('iINF', id 1100
// on), a palette ('iPLT'), a tile list ('iFRI') and square tiles ('iTIL'), raw or
// run-length coded, with a comment ('tSTR' 1000).
#pragma once

#include <vector>

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// The tile run-length code: units of one byte (8 to 15 bits a pixel) or two bytes
/// (other depths); a unit equal to the one before (that did not itself close a pair) is
/// followed by a count byte of further copies. Decodes into out until it is full or
/// the data ends.
void decodePGPFTile(const UInt8* data, SInt64 length, SInt64 bitsPerPixel, std::vector<UInt8>* out);

/// Reads the picture the sub-image state chooses; true when one was read.
bool readPGPFImage(const CodecReadArgs& args);

}  // namespace od
