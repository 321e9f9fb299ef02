// Pictures from scientific imaging, painting and broadcast video, read only: IPLab
// images (the tagged form with its byte order, and the older Macintosh form), Painter
// RIFF documents with their per-row codes and differences, and Quantel QNT frames of
// 4:2:2 video.
#pragma once

#include <string>

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// IPLab, by the file type 'IPLI' or the extension "IPL".
bool readIPLabImage(const CodecReadArgs& args);
/// Painter RIFF, by the extension "RIF" or "RIFF" or the file type 'RIFF'.
bool readRIFFImage(const CodecReadArgs& args);
/// QNT: exactly 829,440 bytes with the extension "QNT".
bool readQNTImage(const CodecReadArgs& args);

/// The Painter header fields the channel decoder uses.
struct RIFFHeader {
  UInt32 version = 0;
  SInt64 height = 0, width = 0;
  UInt32 flags = 0, colourMode = 0, greyLevels = 0;
  UInt32 channelOffset[3] = {};
};

/// True for the grey (0) and RGB (2) modes; otherwise message 2 with the file's name.
bool checkRIFFColourMode(ODBContextManager* context, UInt32 mode, const std::string& fileName, int alertKind);

/// Decodes channel (0 to 2) into every pixelStep-th byte of the rows at destination
/// (rowBytes apart), then undoes the differences. Progress runs from progressStart to
/// progressEnd percent over its rows. False when a row could not be decoded (its type
/// unknown or its data cut off; what follows stays 0) or the user asked to stop (the
/// record's world then freed and the cancel byte set).
bool decodeRIFFChannel(const CodecReadArgs& args, int channel, UInt8* destination, SInt64 rowBytes,
                       SInt32 progressStart, SInt32 progressEnd, const RIFFHeader& header, bool compressed,
                       SInt64 pixelStep, bool* cancelled);

/// Row type 0: count variable-length codes from data (length bytes) into every step-th
/// byte of out; returns how many were decoded before the bits ran out.
SInt64 decodeRIFFCodes(const UInt8* data, SInt64 length, UInt8* out, SInt64 count, SInt64 step);
/// Row type 2: literal and repeat pairs over length bytes into at most count values.
SInt64 decodeRIFFRuns(const UInt8* data, SInt64 length, UInt8* out, SInt64 count, SInt64 step);
/// One code at bit *bitCursor (most significant bit first); false when the bits end
/// inside it.
bool readRIFFCode(const UInt8* data, SInt64 length, SInt64* bitCursor, UInt8* value);
/// The differences undone, modulo 256: each row from the second adds the row above, then
/// each value from the second of its row adds its left neighbour.
void undoRIFFDeltas(UInt8* destination, SInt64 rowBytes, SInt64 width, SInt64 height, SInt64 pixelStep);

}  // namespace od
