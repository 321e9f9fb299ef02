// The descriptive header fields of DPX and Cineon film-scan files, read without their
// pixels: as "KEY: value" comment lines, and the SMPTE time code and user bits as text.
#pragma once

#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
struct T_BildRecS;

/// The header bytes the comment is made from (a shorter file counts as zero beyond).
inline constexpr UInt32 kDPXHeaderBytesRead = 1928;

/// The four bytes of a 32-bit value, most significant first, each as the decimal value
/// of its high nibble followed by that of its low nibble, joined by colons: a BCD time
/// code 0x10203004 gives "10:20:30:04".
std::string formatSMPTETimeCode(UInt32 value);

/// Adds the header's lines to the record's comment for a DPX or Cineon header of
/// kDPXHeaderBytesRead bytes, and the time code and user bits (DPX only); another header
/// changes nothing.
void readDPXHeaderComment(const UInt8* header, T_BildRecS* rec);

/// Reads the first 1,928 bytes of the file. For a DPX file ("SDPX" big-endian, "XPDS"
/// little-endian) or a Cineon file, *outCommentHandle gets a new locked handle with the
/// header's lines (each ended by CR); the time code and user bits (DPX only) go to the
/// two strings. Another file gives an empty handle and empty strings; a file that
/// cannot be opened gives no handle and leaves the strings alone.
void readDPXHeaderInfo(ODBContextManager* context, Handle* outCommentHandle, std::string* outTimeCode,
                       std::string* outUserBits, FSRef fileRef);

}  // namespace od
