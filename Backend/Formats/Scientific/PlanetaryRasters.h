// Three readers of grey rasters with decoders of their own: planetary pictures behind a
// VICAR text label ("NASA IMG"), SRTM elevation tiles (HGT) and NASA Raster Metafiles
// (run-length coded 8-bit frames in 512-byte blocks).
#pragma once

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// Note shown for an ".rm" file that is a streaming-media file instead.
inline constexpr SInt32 kRealMediaNote = 22;

/// A file whose first seven bytes are "LBLSIZE": the label's KEYWORD=VALUE items go to
/// the comment as "keyword = value" lines; N2 rows of N1 8-bit samples follow the label
/// (NL rows of NS samples where N1 or N2 is 0).
/// A label size beyond the data is declined; rows the data does not reach stay black
/// and the file is reported as incomplete.
bool readVICARImage(const CodecReadArgs& args);

/// A square tile of n × n big-endian signed 16-bit elevations (length exactly 2 n²),
/// mapped from its lowest to its highest elevation onto 16-bit grey; voids (−32768)
/// count as 0. A tile whose elevations are all equal is mid-grey.
bool readSRTMImage(const CodecReadArgs& args);

/// The headers of a Raster Metafile (blocks starting 00 00 00 E0); at most this many
/// are read.
inline constexpr int kRasterMetafileMaxImages = 200;
/// With probing only files with the extension "RM" are looked at. A streaming ".rm"
/// file (starting "rtsp" or ".RMF") shows the note once (unless *suppressNote is set;
/// it is set afterwards) and sets the cancel byte, so detection stops there. Several
/// images become a '.RM ' film, sharing the document's palette when every frame's
/// colour table equals the first.
bool readNasaRasterMetafile(const CodecReadArgs& args, bool probing, UInt8* suppressNote);

}  // namespace od
