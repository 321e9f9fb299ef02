// Puts an edited IPTC record and XMP packet back into an image file without decoding
// the image: JPEG segments, TIFF tags, a PNG iTXt chunk, Photoshop resources, a WebP
// chunk, an XMP sidecar beside raw and media files, or IPTC resources in the resource
// fork of any other file; then copies the descriptive texts into the file's tag store.
#pragma once

#include <cstdint>
#include <vector>

#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;

/// The user default that switches the tag-store copy (registered as on).
inline constexpr const char* kCopyMetadataToTagStoreKey = "ODCopyMetadataToTagStore";

/// Writes by file type ('JPEG', 'TIFF', 'PNGf', '8BPS', 'webp', other); an extension of
/// a raw or media file writes the XMP sidecar instead. extension null: the file's own,
/// in capitals. A null record leaves the file's IPTC as it is. 0 or the writer's error.
OSErr writeMetadataToFile(ODBContextManager* context, OSType fileType, const char* extension, const T_IPTCRecS* iptc,
                          Handle xmpPacket, SInt32 iptcResourceOption, const FSRef* file);

/// Whether writeMetadataToFile stores an XMP packet in a file of the type (or, for a raw
/// or media extension in capitals, beside it): the other types (GIF, BMP, PPM…) have no
/// place for one.
bool metadataContainerHoldsXMP(OSType fileType, const std::string& upperCaseExtension);
/// Why a file whose type metadataContainerHoldsXMP refuses takes no metadata, in words
/// after "cannot hold IPTC or XMP": an empty file, a file named as a kind that holds
/// them whose structure could not be read, or a format with no place for them.
std::string metadataRefusalReason(const std::string& path, const std::string& upperCaseExtension);

/// The PNG's XMP iTXt chunk replaced in place, or inserted right behind IHDR. The file
/// is rewritten through a temporary and a rename. 0, or the error.
OSErr writeXMPIntoPNGFile(Handle xmpPacket, const FSRef* file);
/// The bytes of a PNG with its XMP chunk set; empty when the data is no PNG.
std::vector<std::uint8_t> pngWithXMPChunk(const std::uint8_t* bytes, std::size_t length, const void* packet,
                                          std::size_t packetLength);

/// The star rating (0 to 5) as the desktops' rating attribute "user.baloo.rating" on its
/// 0-10 scale; other ratings and file systems without attributes are left alone.
void writeDesktopRatingAttribute(const std::string& path, SInt32 stars);

/// Rating and texts of the record into the file's tag store (extended attributes).
void copyIPTCToTagStore(ODBContextManager* context, const FSRef* file, const T_IPTCRecS* iptc);

}  // namespace od
