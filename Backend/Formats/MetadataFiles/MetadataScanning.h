// Byte-level helpers shared by the metadata readers of this folder: numbers in either
// byte order, the walk over a TIFF file's first directory, the walk over a Photoshop
// document's image resources and the making of packet handles. Every offset, length
// and count comes from the file and is checked against its length in 64 bits.
#pragma once

#include <cstdint>
#include <functional>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// The identifier of an XMP packet in a JPEG APP1 segment (28 characters, then a NUL).
inline constexpr const char kXMPSignature[] = "http://ns.adobe.com/xap/1.0/";
inline constexpr std::size_t kXMPSignatureLength = 28;

inline UInt32 readUInt16At(const UInt8* p, bool bigEndian) {
  return bigEndian ? UInt32(p[0]) << 8 | p[1] : UInt32(p[1]) << 8 | p[0];
}
inline UInt32 readUInt32At(const UInt8* p, bool bigEndian) {
  return bigEndian ? UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3]
                   : UInt32(p[3]) << 24 | UInt32(p[2]) << 16 | UInt32(p[1]) << 8 | p[0];
}

/// One 12-byte entry of a TIFF directory: the value field is the first 16 bits for
/// type 3 (SHORT) and the 32 bits otherwise, taken as the data offset.
struct TIFFDirectoryEntryView {
  UInt16 tag;
  UInt16 type;
  UInt32 count;
  UInt32 value;
};

/// Walks the first directory of a TIFF or BigTIFF file in memory ("MM" big-endian,
/// anything else little-endian): the directory offset in the header must leave room for
/// the entry count, the count must be 1 to 200 and the file must hold the entries. False
/// (and no visit) otherwise. A BigTIFF's entries are given in the same view.
bool walkFirstTIFFDirectory(const UInt8* bytes, std::uint64_t length,
                            const std::function<void(const TIFFDirectoryEntryView&)>& visit);

/// Walks the image resources section of a Photoshop document (version 1) in memory:
/// visit(id, data, dataLength) for each resource whose data lie inside the bytes; a
/// visit answering false ends the walk. Resources are signature, id, padded name,
/// 32-bit length and padded data; the walk ends at the first one that does not fit.
void walkPhotoshopDocumentResources(const UInt8* bytes, std::uint64_t length,
                                    const std::function<bool(int id, const UInt8* data, std::uint64_t size)>& visit);

/// A new handle holding a copy of the bytes; the handle in *packet before is disposed.
/// False (and *packet unchanged) when memory runs out.
bool replacePacketHandle(Handle* packet, const UInt8* bytes, std::uint64_t length);

/// True for "RIFF" at 0 and "WEBP" at 8, and the others by their first bytes.
bool hasPNGSignature(const UInt8* bytes, std::uint64_t length);
bool hasPhotoshopSignature(const UInt8* bytes, std::uint64_t length);
bool hasWebPSignature(const UInt8* bytes, std::uint64_t length);

}  // namespace od
