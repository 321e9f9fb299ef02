// Photoshop brush files (ABR versions 1, 2 and 6) and pattern files (PAT) opened as
// images: one brush or pattern at a time, chosen through the sub-image state and
// recorded as the document's page (AktSeite) of the count (Seiten). Brushes become 8-bit
// grey images, patterns 32-bit colour.
#pragma once

#include <vector>

#include "Backend/Formats/Codec/CodecFrame.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// The largest brush and pattern tables read: more items in a version 6 "samp" section,
/// more rows in a packed brush or a pattern channel, and the file is declined.
inline constexpr SInt64 kABRMaxItems = 1280;
inline constexpr SInt64 kABRMaxPackedRows = 5120;
inline constexpr SInt64 kPATMaxRows = 4096;

/// Reads one brush of an ABR file (name ending in "ABR" or "8BBR"). False without a
/// message for anything it does not take.
bool readABRImage(const CodecReadArgs& args);
/// Reads one pattern of a PAT file ("8BPT", version 1). False without a message for
/// anything it does not take.
bool readPATImage(const CodecReadArgs& args);

/// One pattern channel at *cursor into a new block of (right - left) × (bottom - top)
/// samples, one byte each (16-bit samples by their high byte); the cursor passes the
/// channel. False for a depth other than 8 or 16 or a channel that cannot be had.
bool readPATChannel(const UInt8* bytes, SInt64 length, SInt64* cursor, std::vector<UInt8>* samples);

/// PackBits rows of a pattern channel: the row byte counts (16 bits each) at *cursor,
/// then the rows, decoded one after the other into destination (rows × rowBytes bytes,
/// nothing written past it). A row whose bytes consumed differ from its count is logged.
/// The cursor passes the counts table and the bytes consumed.
void unpackPATChannelRows(const UInt8* bytes, SInt64 length, UInt8* destination, SInt64 rows, SInt64 rowBytes,
                          SInt64* cursor);

bool readABRImageRequest(DetectionRequest& request);
bool readPATImageRequest(DetectionRequest& request);

}  // namespace od
