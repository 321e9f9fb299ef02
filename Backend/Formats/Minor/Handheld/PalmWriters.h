// The "PDB (Palm)" save: an image viewer database ('vIMG', creator 'View') of 16-bit
// 5-6-5 pixels on a canvas of at least 160 × 160, raw or run-length coded, in pieces of at
// most 32,000 bytes; or a photo database ('Foto') holding the picture as JPEG data in
// records of 4,096 bytes ("DBLK", length, data).
#pragma once

#include <string>
#include <vector>

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// The image viewer's run-length code of one piece (the reader's decoder undoes it).
std::vector<UInt8> encodePalmRuns(const UInt8* bytes, SInt64 count);

/// The 32 bytes of a database name: one byte per character (the low byte of its UTF-16
/// unit), at most 31 characters and a zero, zero-padded.
std::vector<UInt8> palmDatabaseName(const std::string& utf8);

/// The most pieces the image viewer database's record list is made for.
inline constexpr SInt64 kPalmMaxPieces = 12781;

/// The save dispatch's writer: "ODSaveOptionPalmVariant" 0 the image viewer database
/// (compression "ODSaveOptionFireViewerCompression", 0 raw, else run-length), 1 the photo
/// database (Finder creator 'Gld1' with "ODSaveOptionUsePalmCreator"). True when the
/// file was written.
bool writePalmDatabase(const CodecWriteArgs& args);
bool writePalmImageViewer(const CodecWriteArgs& args);
bool writePalmPhotoDatabase(const CodecWriteArgs& args);

}  // namespace od
