// Scientific and camera formats whose header of its own precedes (or lies beside) plain
// samples: FLIR FPF thermal images, Analyze 7.5 volumes (.hdr with an .img beside it),
// Princeton Instruments SPE, CCD images described by an .INF text file and MacWavelets
// WBIN floats (also written). Each checks its header and hands the samples to importRawPixelData.
#pragma once

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// *.FPF: the camera's, lens's and filter's texts go into the comment first.
bool readFLIRImage(const CodecReadArgs& args);
/// *.hdr whose size field equals its length; the samples come from the .img beside it
/// (args.file). Data types other than signed 16-bit are reported (message 267).
bool readAnalyzeImage(const CodecReadArgs& args);
/// *.SPE with its 4,100-byte header.
bool readSPEImage(const CodecReadArgs& args);
/// *.IMG whose .INF beside it (args.file) starts with "CCD_IMAGE_FILE".
bool readCCDImage(const CodecReadArgs& args);
/// Files of type 'WBIN' (args.fileType) holding exactly their header and floats.
bool readWBINImage(const CodecReadArgs& args);
/// A WBIN file of the image's grey values v as the floats (v - 128) / 10; true when every
/// write succeeded and no cancel was asked (else the old file stays).
bool writeWBINImage(const CodecWriteArgs& args);

}  // namespace od
