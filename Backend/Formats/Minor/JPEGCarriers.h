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

/// The Huffman tables of ITU-T T.81 Annex K.3 as four DHT segments (luminance DC,
/// luminance AC, chrominance DC, chrominance AC): 432 bytes.
std::vector<UInt8> standardHuffmanSegments();

/// A Casio QV picture's JPEG stream from the bare scans of a type-3 block: data are the
/// block's bytes behind its 8-byte header (table 0, table 1, then the Y, Cb and Cr
/// scans of l1, l2 and l3 bytes), appended to *out for a 480 × 240 frame. False when the
/// lengths do not fit the block.
bool buildCasioJPEGStream(const UInt8* data, SInt64 dataLength, std::vector<UInt8>* out, SInt64 l1, SInt64 l2,
                          SInt64 l3);

/// Reads a Casio QV file (magic 07 20 4D 4D): the picture block of its directory, bare
/// scans (type 3, shown at 480 × 360 and 72 dpi) or a JPEG stream (type 4), else a
/// stream at offset 54 of an "MM" file. "CAM - Casio", 'CAMf'.
bool readCasioCAMImage(const CodecReadArgs& args);

}  // namespace od
