// Handheld pictures of the Palm family read without a writer: the photo databases ('Foto',
// or type ".jpg": JPEG data in "DBLK" records), the databases of the paint programs
// TealPaint ('TlPt'), GrayPaint ('GrP?': 4-bit grey, column by column) and DrawIt ('DRaw':
// 160 × 160, raw or run-length, its depth told by the companion "DrawItDBT.PDB"), the
// ScreenShot Hack screens ('Sshk'), the Monkey logo databases ('More': a text
// field, then 1-bit rows of 9 bytes) and the Nokia OTA bitmap (an info byte,
// the size, a byte, then one bit a pixel, 1 black, rows without padding), and the Palm
// bitmap stream (a 16-byte header, an optional colour table, the rows).
#pragma once

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// Reads a photo database's JPEG: true when it was one and its picture was read.
bool readPalmPhotoDatabase(const CodecReadArgs& args);
/// Reads a TealPaint database (creator "TlPt"): one picture per record, through the
/// TealPaint decoder when the file can be named, else by the records' own header and
/// optional run-length code. True when read.
bool readTealPaintDatabase(const CodecReadArgs& args);
/// Reads a GrayPaint database (creator "GrP?"): true when read.
bool readGrayPaintDatabase(const CodecReadArgs& args);
/// Reads a DrawIt database (creator "DRaw"): true when read.
bool readDrawItDatabase(const CodecReadArgs& args);
/// Reads a ScreenShot Hack database (type "DATA", creator "Sshk"): true when read.
bool readScreenShotHackDatabase(const CodecReadArgs& args);
/// Reads a Palm bitmap stream (the extension "STREAM"): 1 to 8-bit indices or greys with
/// an optional colour table, or 16-bit 5-6-5 colour; raw, scan-line, run-length or
/// PackBits coded. True when read.
bool readPalmStreamBitmap(const CodecReadArgs& args);
/// Reads a Monkey database ('More', creator 'MkLG' 72 × 14 or 'MkCF' 72 × 28, 1-bit,
/// its text into the comment): true when read.
bool readMonkeyDatabase(const CodecReadArgs& args);
/// Reads an OTA bitmap (the extension "OTA" or "OTB", no more bytes than its bits take;
/// fewer are a cut file, marked so): true when read.
bool readNokiaOTABitmap(const CodecReadArgs& args);

}  // namespace od
