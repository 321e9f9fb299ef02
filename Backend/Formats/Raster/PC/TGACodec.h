// Truevision Targa files: colour-mapped and grey images of 1 to 8 bits and true-colour
// images of 16, 24 and 32 bits, uncompressed or run-length coded. The format has no
// signature: the 18-byte header alone decides. The image ID becomes (and comes from)
// the document's comment.
#pragma once

#include <vector>

#include "Backend/Formats/Codec/CodecFrame.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// Reads the Targa file of args into the document. False without a message when the
/// header is not a Targa header, the name's extension is ICO or no row reader takes the
/// layout; message 19 for the compressed types 32 and 33. Short data opens partly.
bool readTGAImage(const CodecReadArgs& args);
bool readTGAImageRequest(DetectionRequest& request);
/// Whether one of the reader's row readers takes the header's image type, colour map
/// type and depth: its roads, one for each combination it takes.
bool tgaRowReaderTakes(int imageType, int mapType, int depth);
void registerTGAProbeReader();

/// One row of pixels (bytesPerPixel bytes each, already in file order) run-length
/// coded: runs of 2 to 128 equal pixels as a run packet, other pixels in raw packets.
/// At 24 bits (compareBytes 3 of 4 stored) the first byte is not compared.
void encodeTGARow(const UInt8* pixels, SInt64 count, int bytesPerPixel, std::vector<UInt8>* out);

/// Writes args.image as a Targa file: colour-mapped or grey below 16 bits, true colour
/// above, run-length coded unless ODSaveOptionProcessTGA is 1 (or below 8 bits); the
/// document's comment as the image ID. The old file stays unless the whole file was written.
bool writeTGAImage(const CodecWriteArgs& args);

}  // namespace od
