// Legacy pictures packed by a scheme of their own (Microsoft Paint MSP, Alias PIX, PC
// Paint PIC, BAYO tiles) and files that carry a picture for another decoder (the
// preview of ArtRage PTG projects, the three PICT pictures of 4D files).
#pragma once

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// "DanM" rows as stored, "LinS" run-length rows behind their row table; a "DanM"
/// file too short for its rows is tried as run-length data too. 1 bit, a set file bit
/// white. "MSP", 'MSPp'.
bool readMSPImage(const CodecReadArgs& args);
/// Packets of count and value (8 bits) or count, blue, green, red (24 bits); probed
/// files need the extension "PIX" or "MASK" or the Finder type 'PIX ' or 'APIX'.
bool readAliasPIXImage(const CodecReadArgs& args, bool probing);
/// Marker-packed blocks filling the rows from the bottom up.
bool readPCPaintImage(const CodecReadArgs& args);
/// A square grid of tiles of run-coded lines, each tile bottom line first.
bool readBAYOImage(const CodecReadArgs& args);
/// The PNG preview of a ".ptg" project through the PNG reader.
bool readArtRagePreview(const CodecReadArgs& args);
/// Three blocks of PICT data (pages); the sub-image state picks the one read.
bool read4DImage(const CodecReadArgs& args);
/// A probe that reads nothing and declines every file.
bool emptyFormatProbe(const CodecReadArgs& args);

}  // namespace od
