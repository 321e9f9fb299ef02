// NetPBM pictures: the plain and raw bitmaps, grey maps and colour maps (P1 to P6)
// read into the image record, and PBM, PGM or PPM written plain or raw. The header
// scanners and the raw-sample row decoders serve the readers of NetPBM-like formats.
#pragma once

#include <vector>

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// The byte at *cursor (the cursor moves on), or -1 at or past length. A "#" starts a
/// comment that is read up to and including the next LF or CR (or the end of the
/// data); its last byte read is answered, so a comment reads as one line end.
SInt16 readPNMChar(const UInt8* bytes, SInt64* cursor, SInt64 length);

/// The next decimal number after blanks (space, tab, CR, LF; comments skipped): -1 at
/// the end of the data, 0 when the first other character is no digit (that character
/// is consumed). digitLimit below 2 reads a single digit, else the whole run; the
/// character after the digits is left unread. Values saturate at 2^31 - 1, so a long
/// run of digits cannot wrap into a small or negative size.
SInt32 readPNMNumber(const UInt8* bytes, SInt64* cursor, SInt64 length, SInt32 digitLimit);

/// Row y of packed 1-bit rows starting at *cursor (rows padded to whole bytes) into
/// dest; bytes that lie past length read as 0 (white). The cursor does not move.
void readRawBitRow(const UInt8* bytes, const SInt64* cursor, UInt8* dest, SInt64 row, SInt64 width, SInt64 length);
/// One 8-bit grey row of raw samples: one byte per sample up to maxval 255, two bytes
/// big-endian above; scaled by v × 255 / maxval (stored as is at 255). Samples that do
/// not lie wholly before length are 0. False when a sample is above maxval.
bool readRawGrayRow(const UInt8* bytes, SInt64* cursor, UInt8* dest, SInt64 width, SInt64 length, SInt32 maxval);
/// One 32-bit row (byte 0, red, green, blue) of three raw samples per pixel, four with
/// alpha (red, green, blue, alpha; alpha into byte 0). Above maxval 65,535 a sample is
/// four bytes and its first byte is kept. A pixel that does not lie wholly before
/// length is all zeros. False when a sample (of one or two bytes) is above maxval.
bool readRawRGBRow(const UInt8* bytes, SInt64* cursor, UInt8* dest, SInt64 width, SInt64 length, SInt32 maxval,
                   bool alpha);

/// The maxval rule of every netpbm format (PGM, PPM, PAM): 1 to 65,535. nullptr when
/// maxval keeps it, else the damage to name (a missing or unreadable maxval is taken as
/// 0 or below).
const char* pnmMaxvalFault(SInt64 maxval);

/// Reads a P1 to P6 file into the document: true when it was one and was read.
bool readPNMImage(const CodecReadArgs& args);
bool readPNMImageRequest(DetectionRequest& request);
/// Registers the reader under its probe-chain row.
void registerPNMProbeReader();

/// The kinds writePNMImage writes.
enum PNMKind : int { kPNMKindPBM = 0, kPNMKindPGM = 1, kPNMKindPPM = 2 };

/// The bytes of a PNM file of the image (the document gives the comment).
/// ODSaveOptionPGMType 1 (the default) writes raw rasters, other values plain ones;
/// ODSaveOptionPGMComment non-zero (the default) writes the comment block. Empty when
/// the image cannot be converted or the progress callback cancelled.
std::vector<UInt8> encodePNMImage(const CodecWriteArgs& args, PNMKind kind, bool* cancelled = nullptr);
/// Writes the file (type '.PPM' for all three kinds); true when it was written.
bool writePNMImage(const CodecWriteArgs& args, PNMKind kind);

}  // namespace od
