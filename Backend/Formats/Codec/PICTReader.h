// QuickDraw pictures read by our own interpreter: PICT files (with or without the
// 512-byte file header), 'PICT' resources of a resource fork and the picture
// sequences of 'PBB+' files. The raster opcodes (BitsRect, PackBitsRect,
// DirectBitsRect and their region forms) are drawn exactly; every other opcode is
// stepped over by its length.
#pragma once

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// Whether a picture header starts at offset (0 or 512): the frame is not empty and a
/// version-1 picture's size is 0, the remaining length or one less; other pictures
/// need the version-2 opcode or the file type 'PICT'.
bool isPICTHeaderAt(const UInt8* bytes, SInt64 length, OSType fileType, SInt64 offset);

/// Reads the picture into the document (32 bits, white behind what it draws). Only
/// data of file type 'PICT' or a name ending in PICT, PCT or PIC is examined.
bool readPICTImage(const CodecReadArgs& args);
bool readPICTImageRequest(DetectionRequest& request);

/// The first 'PICT' resource of args.file's resource fork: Format 'RSRC', the file
/// reference marked valid.
bool readPICTFromResourceFork(const CodecReadArgs& args);
bool readPICTFromResourceForkRequest(DetectionRequest& request);

/// One picture of a 'PBB+' file (its 'PICT' resources): the first with firstOnly or
/// without a sub-image state, else the page choosePageToOpen picks.
bool readPICTSequenceFile(const CodecReadArgs& args);
bool readPICTSequenceFileRequest(DetectionRequest& request);

/// Registers the readers under their probe-chain rows.
void registerPICTProbeReaders();

}  // namespace od
