// PCX (and SCR, the same header with another first byte): run-length coded scanlines of
// 1, 2, 4 or 8 bits in one plane, 16 colours in four 1-bit planes and 24-bit colour in
// three 8-bit planes, with the palette from the header, the end of the file or the
// built-in 16-colour default. The writer saves version 5 files.
#pragma once

#include <vector>

#include "Backend/Formats/Codec/CodecFrame.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// Reads the PCX or SCR file of args into the document. False without a message for a
/// header it does not take (also bits and planes no merge handles, and bytes per line
/// below the width); false with the cancel byte set when the user stopped it.
bool readPCXImage(const CodecReadArgs& args);
bool readPCXImageRequest(DetectionRequest& request);
/// Whether the reader takes scanlines of this many bits a pixel in this many planes: its
/// roads, one for each layout it takes.
bool pcxLayoutTaken(int bitsPerPixel, int planes);
void registerPCXProbeReader();

/// Decodes the run-length stream from data[0] (length bytes) into scanlines of
/// bytesPerLine × planes bytes and puts scanline r into row r of the record's world,
/// which grows with the rows that arrive (codecWorldHoldRow): one plane as it is, 8 bits
/// in 3 or 4 planes merged to 0, red, green, blue pixels, four 1-bit planes to 4-bit
/// pixels. A run goes on across the planes of a scanline, never past its end: there the
/// rows stop and *runPastLine (when given) is set. Answers the rows filled, -1 when the rows grew
/// beyond what the data can buy (reported, the world freed); *cancelled is set when the
/// progress asked to stop; *consumed, when given, the bytes of data the filled rows took.
SInt64 decodePCXRows(const CodecReadArgs& args, const UInt8* data, SInt64 length, SInt64 width, SInt64 height,
                     SInt64 bytesPerLine, SInt32 bitsPerPixel, SInt32 planes, bool* cancelled,
                     SInt64* consumed = nullptr, bool* runPastLine = nullptr);

/// Whether the PCX picture at page (length bytes, its header first) holds every row its
/// header promises, each scanline made by runs that stay inside it, and a 256-colour
/// page with bytes after its rows its palette. For the pages of a multi-page file that
/// are not opened.
bool pcxPageWhole(const UInt8* page, SInt64 length);

/// One plane row of n bytes coded: runs of 2 to 63 equal bytes as 0xC0 + count and the
/// byte, single bytes above 0x3F as 0xC1 and the byte, others as themselves.
void encodePCXPlaneRow(const UInt8* bytes, SInt64 n, std::vector<UInt8>* out);

/// Writes args.image as a version 5 PCX file: 1, 2 (as four planes), 4 (four 1-bit
/// planes) and 8 bits from the document's palette, deeper images as three 8-bit planes.
/// The old file of the name stays unless the whole file was written.
bool writePCXImage(const CodecWriteArgs& args);

}  // namespace od
