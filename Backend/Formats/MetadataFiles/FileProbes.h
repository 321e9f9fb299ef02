// Small, fast readers that answer one question about a file without the full metadata
// machinery: the star rating and colour label in its XMP (found by a plain byte scan),
// the raw "Exif" APP1 of a JPEG, the size of its baseline frame, the density of its JFIF
// segment, and the offsets of the images of a multi-picture (MPO) JPEG.
//
// Nothing is reported: failures leave the outputs at 0 or null, or at what was found
// before the failure. Every fork, mapping and buffer a call opens is closed before it
// returns.
#pragma once

#include <cstdint>
#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// The characters after the last '.' of the path, upper-cased; empty when the last '.'
/// or '/' is a '/', there is no '.', the '.' is first or last, or the extension is
/// longer than 4 characters.
std::string getShortUpperCaseExtension(const std::string& path);

/// Rating (the digit of xmp:Rating) and label index (1 Gray ... 7 Orange) of the file's
/// XMP packet or, for raw files and files without a packet, of its sidecar. Both 0 first.
void readRatingAndLabelFromPath(const std::string& path, SInt32* rating, SInt32* label);
/// The rating and label scan over a packet's bytes (packets of 100 bytes or less give 0).
void scanXMPRatingAndLabel(const UInt8* packet, std::uint64_t length, SInt32* rating, SInt32* label);

/// The XMP packet of a JPEG read segment by segment from an open fork (from offset 2).
void findJPEGXMPPacketInFork(FSIORefNum fork, Handle* packet);
/// The first XMP packet of a JPEG stream in memory.
void findJPEGXMPPacketInData(const UInt8* bytes, std::uint64_t length, Handle* packet);
/// The packet of a PNG's "XML:com.adobe.xmp" iTXt chunk when longer than 100 bytes.
void findPNGXMPPacketInData(const UInt8* bytes, std::uint64_t length, Handle* packet);
/// Resource 1060 of a Photoshop document.
void findPhotoshopXMPInData(const UInt8* bytes, std::uint64_t length, Handle* packet);

/// A new handle with the data of the first "Exif" APP1 (from the "Exif" header on).
void readJPEGEXIFSegment(const FSRef* file, Handle* segment);
/// Width and height of the baseline (SOF0) frame; 0 x 0 for other frames.
void readJPEGFrameSize(const FSRef* file, SInt32* width, SInt32* height);
/// The X density of the JFIF APP0 segment, whatever its units.
void readJPEGJFIFDensity(const FSRef* file, SInt32* density);

}  // namespace od
