// Photoshop image resources ("8BIM" records carrying resolution, IPTC, URL, ICC, EXIF,
// XMP and paths) as PSD, TIFF, JPEG, EPS and JPEG 2000 files hold them, and the
// transparency of a one-layer image in the document data block of TIFF tag 37724.
//
// Record: "8BIM", ID (16 bits), Pascal name padded to an even length, data size
// (32 bits), data padded to an even length; all numbers big-endian.
#pragma once

#include <string>

#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
struct T_IPTCRecS;

/// The smallest EXIF resource (1058) read: the TIFF header, a one-entry directory and its
/// link to the next. A block of one Artist entry is well under a hundred bytes.
inline constexpr SInt64 kSmallestPhotoshopEXIFResource = 26;

/// Applies the records of a block of length bytes to the document: resolution (1005),
/// IPTC (1028, with readIPTC), URL (1035), ICC profile (1039, with readICC, while the
/// document has no valid profile), EXIF (1058, with readEXIF), XMP (1060, with readXMP)
/// and paths (2000 to 2999, at most 100). Stops quietly at the first record that does not
/// carry "8BIM", has a negative size or reaches past the block.
void parsePhotoshopImageResources(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes,
                                  SInt64 length, bool readIPTC, bool readICC, bool readXMP, bool readEXIF,
                                  SInt16 reportMode, const std::string& fileName);

/// The image resources a writer makes anew from the picture (its resolution, IPTC, URL,
/// thumbnails, profile, EXIF, XMP and paths). A rewrite carries every other one back as
/// the file held it: a JPEG's APP13 and a TIFF's tag 34377 alike.
bool rebuiltImageResource(int id);

/// Keeps in *record (created when missing, through the metadata hooks) each resource of
/// the block that rebuiltImageResource does not name, with its name and bytes, for the
/// writers to carry back. Stops as parsePhotoshopImageResources does.
void carryImageResources(ODBContextManager* context, const UInt8* bytes, SInt64 length, T_IPTCRecS** record);

/// Fills *record (created when missing) from resources 1035 and 1028 only.
void parsePhotoshopIPTCResources(ODBContextManager* context, const UInt8* bytes, SInt64 length,
                                 T_IPTCRecS** record);

/// The data of the largest resource of the id in a block of image resources: false, and
/// *data null and *size 0, when the block holds none.
bool findPhotoshopResource(const UInt8* bytes, SInt64 length, SInt16 id, const UInt8** data, SInt64* size);

/// For a document data block holding one layer whose first channel is the transparency
/// channel (ID 65535) packed with PackBits: stores into *mask a new 8-bit grey context of
/// imageWidth × imageHeight holding the inverted transparency (255 fully transparent;
/// pixels outside the layer 255). Otherwise *mask is left as it was. Either byte order.
void readPhotoshopDataBlockMask(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes,
                                SInt64 length, SInt64 imageWidth, SInt64 imageHeight, CGContextRef* mask);

}  // namespace od
