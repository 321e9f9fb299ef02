// Two 3-D renderers' picture formats, all numbers big-endian: Softimage PIC (read and
// written; channel packets, uncompressed or mixed run-length) and Wavefront RLA (read;
// a scanline offset table, per-channel run-length data, bottom-up rows).
#pragma once

#include <vector>

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

struct RetroSource;

/// Reads a Softimage PIC file (magic 0x5380F634, "PICT"); true when read.
bool readSoftimagePICImage(const CodecReadArgs& args);

/// Writes the image (and the alpha of args.alpha, when given) as a PIC file of version
/// 2.65 with a colour packet and, with alpha, an alpha packet, both run-length coded.
bool writeSoftimagePICImage(const CodecWriteArgs& args);

/// One row of the writer's image as four bytes a pixel: 0, red, green, blue.
void expandRowToRGB32(const RetroSource& source, SInt64 y, UInt8* out);

/// Mixed run-length coding of one packet of one row: n pixels, each `channels` bytes
/// taken from offsets `first`.. of every `stride`-byte pixel.
void encodePICPacketRow(const UInt8* pixels, SInt64 n, SInt64 stride, SInt64 first, SInt64 channels,
                        std::vector<UInt8>* out);

/// Reads a Wavefront RLA file named *.rla with three colour channels of kind "rgb".
bool readRLAImage(const CodecReadArgs& args);

}  // namespace od
