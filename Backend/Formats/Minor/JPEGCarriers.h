// Pictures that are JPEG data in disguise. Seattle FilmWorks files (SFW) are JPEG
// streams whose marker codes are replaced by other values and whose Huffman tables are
// left out: the reader rebuilds a standard stream and turns the picture upright.
#pragma once

#include <vector>

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// The DHT segment of the four standard tables of ITU-T T.81 Annex K.3 (luminance DC,
/// chrominance DC, luminance AC, chrominance AC): 420 bytes beginning FF C4 01 A2.
const std::vector<UInt8>& standardHuffmanSegment();

/// Rebuilds a JPEG stream from the SFW data into *out (appended): the start of image at
/// the first FF C8 FF D0, markers mapped, the standard Huffman tables in front of the
/// scan, up to the end-of-image marker. The input is not changed. 0 on success, -128
/// when no stream could be rebuilt.
int convertSFWToJPEG(const UInt8* bytes, SInt64 length, std::vector<UInt8>* out);

/// Reads a file named *.sfw (or of type 'SFWI'); true when a picture was read. A file
/// whose stream cannot be rebuilt or decoded is reported as corrupt.
bool readSFWImage(const CodecReadArgs& args);

}  // namespace od
