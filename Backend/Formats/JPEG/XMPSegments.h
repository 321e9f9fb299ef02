// The APP1 payloads that carry an XMP packet in a JPEG file. A packet that fits one
// segment goes as it is behind the XMP signature. A larger one is written as extended
// XMP: the standard segment holds a small packet whose xmpNote:HasExtendedXMP names the
// extended packet by its GUID (the MD5 digest of its bytes as 32 upper-case hexadecimal
// digits), and the extended packet follows in segments of its own, each with the
// extension signature, the GUID, the full length and the chunk's offset (big-endian).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// "http://ns.adobe.com/xap/1.0/" and "http://ns.adobe.com/xmp/extension/" (without NUL).
inline constexpr char kXMPStandardSignature[] = "http://ns.adobe.com/xap/1.0/";
inline constexpr char kXMPExtensionSignature[] = "http://ns.adobe.com/xmp/extension/";
/// Bytes of the extended packet in one extension segment.
inline constexpr std::size_t kXMPExtensionChunkBytes = 65400;
/// The largest packet written at all (the rest of the file is refused rather than
/// a packet of this size being written).
inline constexpr std::size_t kXMPLargestPacket = 64u << 20;

/// The MD5 digest of the bytes as 32 upper-case hexadecimal digits.
std::string md5HexDigest(const UInt8* bytes, std::size_t length);

/// The APP1 payloads (signature, its NUL, then the data) that carry the packet, in
/// file order: one for a packet of at most 65,504 bytes, else the standard segment and
/// the extension segments. False (nothing in *out)
/// for an empty packet or one above kXMPLargestPacket.
bool buildXMPSegmentPayloads(const UInt8* packet, std::size_t length, std::vector<std::vector<UInt8>>* out);

}  // namespace od
