// Handheld pictures of the Palm family read without a writer: the photo databases ('Foto',
// or type ".jpg": JPEG data in "DBLK" records) and the Nokia OTA bitmap (an info byte,
// the size, a byte, then one bit a pixel, 1 black, rows without padding).
#pragma once

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// Reads a photo database's JPEG: true when it was one and its picture was read.
bool readPalmPhotoDatabase(const CodecReadArgs& args);
/// Reads an OTA bitmap (the extension "OTA" and the exact length): true when read.
bool readNokiaOTABitmap(const CodecReadArgs& args);

}  // namespace od
