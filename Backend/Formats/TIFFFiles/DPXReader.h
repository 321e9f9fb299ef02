// DPX film scans (either byte order) and their predecessor, Cineon: the
// header's texts and the source, film and television fields become the comment,
// the first image element's pixels an RGB picture of 8 bits a channel (8-bit
// data) or 16 (10, 12 and 16-bit data).
#pragma once

#include <string>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
struct DetectionRequest;

/// Reads a DPX ("SDPX" or "XPDS") or Cineon (80 2A 5F D7) file into the
/// document; the magic number alone decides, so this is probe and read in one.
/// False for another file, a width, height or bit size out of range, or a
/// picture beyond the data's budget (the comment already made stays).
/// Rows are laid out as ImageMagick and GraphicsMagick write them: 8 and 10-bit
/// rows and bit-packed ones (packing 0 at 10 and 12 bits) start on a 32-bit word,
/// 12-bit samples fill 16-bit halves, 16-bit samples run on.
/// Unsupported descriptors, packings and bit sizes are said on standard error
/// and read as far as they go (black where nothing is decoded); data that ends
/// early leaves the rows beyond black and is reported as cut.
bool readDPXImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                  const std::string& fileName, int reportMode);

/// One 10, 12 or 16-bit sample of the 32-bit data words, widened to 16 bits.
/// The word at *cursor is read in the file's byte order (0 when it would reach
/// past length, the cursor staying); *counter counts the samples and picks the
/// bits of the word: three 10-bit samples from the high bits down, or the two
/// 16-bit halves in file order (12 bits in a half's high bits, its low bits for
/// packing 2); the cursor moves past the word with its last sample. 0 for
/// another bit size or a packing above 2.
UInt16 readDPXSample(int bitSize, int packing, bool littleEndian, const UInt8* data, SInt64* cursor, SInt64* counter,
                     SInt64 length);

/// The reader in the form format detection and the open dispatch call it.
bool readDPXImageRequest(DetectionRequest& request);

}  // namespace od
