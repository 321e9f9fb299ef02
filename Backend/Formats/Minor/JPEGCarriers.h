// Pictures that are JPEG data in disguise. Seattle FilmWorks files (SFW) are JPEG
// streams whose marker codes are replaced by other values and whose Huffman tables are
// left out: the reader rebuilds a standard stream and turns the picture upright. A roll
// (PWP) holds several such pictures one after the other.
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

/// Where the pictures of a Seattle FilmWorks roll (PWP) begin and how long each is: from
/// offset 20, each at the text "SFW94A", its 24-bit little-endian length 12 bytes before
/// the text; at most 256. A picture that reaches the end of the data is the last.
struct PWPPicture {
  SInt64 start, length;
};
std::vector<PWPPicture> listPWPPictures(const UInt8* bytes, SInt64 length);

/// Reads one picture of a roll named *.pwp (the sub-image state picks which); the
/// document knows how many there are.
bool readPWPImage(const CodecReadArgs& args);

}  // namespace od
