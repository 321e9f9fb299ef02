// FITS, the astronomers' image format: the primary image read into a 16-bit grey
// document through a linear stretch of its samples (between their extremes, or about
// their mean by a number of deviations), a third axis as a film of planes; any image
// written as a 16-bit grey FITS file.
#pragma once

#include <string>
#include <string_view>

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// The header values the reader keeps, with their starting values. Only BITPIX and the
/// three axis lengths steer the reading.
struct FITSHeader {
  SInt32 simple = 0;
  SInt32 bitpix = 0;
  SInt32 naxis = 0;
  SInt32 naxis1 = 0;
  SInt32 naxis2 = 0;
  SInt32 naxis3 = 0;
  double dataMin = 0;
  double dataMax = 1;
  double bzero = 0;
  double bscale = 1;
};

/// Whether the 80-character card holds the keyword (followed by a blank or "="); the
/// value text is then the first word after it that is no blank or "=" (a quoted text
/// keeps its quotes).
bool matchFITSCard(std::string_view keyword, const char* card, std::string* value);

/// Reads 2,880-byte blocks of cards from the start while more bytes follow a block, up
/// to the block that holds END. True when a usable header was found: END seen, BITPIX 8,
/// 16, 32, 64, -32 or -64, both first axes above 0. *position is left at the data.
bool parseFITSHeader(const UInt8* bytes, SInt64* position, FITSHeader* header, SInt64 length);

/// Fills one plane (width × height samples of the BITPIX kind, of which the first
/// available bytes are present; the rest read as 0) into an 8- or 16-bit grey context:
/// round(sample × scale + offset), cut to the context's range. With firstRowAtBottom
/// the plane's first row becomes the context's bottom row.
void convertFITSSamples(SInt64 width, SInt64 height, SInt32 bitpix, const UInt8* samples, SInt64 available,
                        CGContextRef grey, double offset, double scale, bool firstRowAtBottom);

/// The reader: names ending in .FTS, .FIT or .FITS when probing, any file otherwise.
bool readFITSImage(const CodecReadArgs& args, bool probing);

/// Appends one card to the header: the keyword padded to eight characters, "= " and the
/// value ending in column 30 (END and the empty keyword stand alone), padded to 80.
void writeFITSCard(std::string* header, std::string_view keyword, std::string_view value);

/// Writes the image as a 16-bit grey FITS file of type 'FITS' (the grey value in the
/// low byte of each sample, the bottom row first); an existing file of the name stays
/// as it was when writing fails or is cancelled.
bool writeFITSImage(const CodecWriteArgs& args);

}  // namespace od
