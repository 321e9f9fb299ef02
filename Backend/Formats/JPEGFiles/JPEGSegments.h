// The marker segments at the start of JPEG data held in memory, taken into a document:
// the frame size and component count, the JFIF resolution, the EXIF block (raw and
// parsed), FLIR camera data, the XMP packet (merged with the extended packet it names
// when that arrived whole, else as it stands), the ICC profile,
// Olympus text lines, Photoshop image resources and comments. Pixels are never decoded.
//
// Every length in the data is hostile: no read leaves [bytes, bytes + length).
#pragma once

#include <string>
#include <vector>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class ODDocumentData;

/// One extended-XMP chunk as it stands in JPEG data: the GUID of the packet it belongs
/// to, the packet's full length, the chunk's offset in it and its bytes (pointing into
/// the data).
struct ExtendedXMPChunk {
  std::string guid;
  UInt32 fullLength = 0;
  UInt32 offset = 0;
  const UInt8* bytes = nullptr;
  SInt64 length = 0;
};

/// The chunk of an APP1 payload (from its identifier on) that carries extended XMP;
/// false when the payload is not one or too short.
bool readExtendedXMPChunk(const UInt8* payload, std::size_t length, ExtendedXMPChunk* chunk);

/// Replaces the standard packet by one packet merged with the extended packet that its
/// xmpNote:HasExtendedXMP names, when chunks of one full length cover that packet whole
/// and both parse; otherwise the packet stays as it is (chunks of other packets, of
/// another full length or reaching past it are never used).
void mergeExtendedXMPIntoPacket(Handle* packet, const std::vector<ExtendedXMPChunk>& chunks);

/// Walks the segments into document (the picture's metadata) and commentDocument (its
/// comment text; both are the same document as a rule). takeTextBlocks takes comments,
/// Olympus lines and Photoshop resources; takeAPP1 the EXIF, FLIR and XMP blocks and
/// the Olympus block; takeICC the profile. messageMode: 0 interactive, 1 batch, 2
/// slide show, 4 browser preview. fileName's extension and fileType ('JPEG') allow the
/// header fallback for frames other than baseline. The outputs (each may be null) hold
/// the frame's component count, width and height and whether it is progressive
/// (SOF2, SOF6, SOF10, SOF14) or has four components. 1 when a frame was found, else 0.
int parseJPEGMetadataSegments(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes,
                              SInt32 length, const std::string& fileName, SInt64* outComponents,
                              UInt8* outProgressive, UInt8* outCMYK, ODDocumentData* commentDocument,
                              bool takeTextBlocks, bool takeAPP1, bool takeICC, SInt16 messageMode, SInt32 reserved,
                              SInt64* outWidth, SInt64* outHeight, OSType fileType);

}  // namespace od
