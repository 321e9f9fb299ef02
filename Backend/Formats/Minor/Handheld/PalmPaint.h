// Handheld pictures of the Palm family read without a writer: the photo databases ('Foto',
// or type ".jpg": JPEG data in "DBLK" records), the Monkey logo databases ('More': a text
// field, then 1-bit rows of 9 bytes) and the Nokia OTA bitmap (an info byte,
// the size, a byte, then one bit a pixel, 1 black, rows without padding), and the Palm
// bitmap stream (a 16-byte header, an optional colour table, the rows).
#pragma once

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// Reads a photo database's JPEG: true when it was one and its picture was read.
bool readPalmPhotoDatabase(const CodecReadArgs& args);
/// Reads a Palm bitmap stream (the extension "STREAM"): 1 to 8-bit indices or greys with
/// an optional colour table, or 16-bit 5-6-5 colour; raw, scan-line, run-length or
/// PackBits coded. True when read.
bool readPalmStreamBitmap(const CodecReadArgs& args);
/// Reads a Monkey database ('More', creator 'MkLG' 72 × 14 or 'MkCF' 72 × 28, 1-bit,
/// its text into the comment): true when read.
bool readMonkeyDatabase(const CodecReadArgs& args);
/// Reads an OTA bitmap (the extension "OTA" and the exact length): true when read.
bool readNokiaOTABitmap(const CodecReadArgs& args);

}  // namespace od
