// Files that travel with a camera raw file or a movie: thumbnail sidecars (THM, MSH, a
// JPG of the same name), the XMP sidecar base.xmp, and the companion copy that carries a
// source's IPTC and XMP into an output file of the same base name.
#pragma once

#include <cstddef>
#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class ODDocumentData;

/// Raw camera extensions and the movie extensions MOV, MP4 and AVI (upper case).
bool isRawOrMediaExtension(const std::string& upperCaseExtension);

/// The thumbnail sidecar of a raw or movie file (MP4, MPG, AVI, MOV or a raw or media
/// extension; never for a base name holding '#'): base.THM, then base.MSH (base.msh when
/// the file's extension does not start with an upper-case letter), then unless
/// withoutJPG base.JPG (base.jpg). *out receives the last name looked up, cleared when
/// it does not exist. True when one exists.
bool findThumbnailSidecarFile(ODBContextManager* context, const FSRef* file, FSRef* out, bool withoutJPG,
                              SInt64 saveValue1, SInt64 saveValue2);
/// base.THM beside the raw file, from the JPEG preview the raw decoder extracts; false when there is none (a preview
/// of another kind is not kept).
bool createTHMForRawFile(ODBContextManager* context, const FSRef* rawFile, SInt64 saveValue1, SInt64 saveValue2);
/// 1 and base.xmp beside the file when it exists, else 0 (at once with rawOnly for a
/// file whose extension is not a raw or media one).
int findXMPSidecarFile(const FSRef* file, FSRef* out, bool rawOnly);
/// 0 with the sidecar's whole content in a new handle (the one in *packet disposed);
/// -43 when rawOnly rules the file out, else the lookup's or the open's error with
/// *packet untouched.
OSErr readXMPSidecarFile(const FSRef* file, Handle* packet, bool rawOnly);
/// For a document without an XMP packet whose source name begins with '#' and whose
/// extension is not exactly "JPG", "TIF" or "TIFF": base.xmp beside the source, read whole,
/// becomes the document's packet. Nothing happens when it cannot be read.
void readXMPSidecarIntoDocument(ODDocumentData* document, const FSRef* source);
/// For a document without an XMP packet: a copy of the '8BIM' 1060 resource of the
/// file's resource fork (aliases and links resolved) becomes its packet.
void readXMPFromResourceFork(ODBContextManager* context, ODDocumentData* document, const FSRef* file);
/// Copies the bytes, every line feed becoming a carriage return.
void copyWithCRLineEnds(const UInt8* source, std::size_t length, UInt8* destination);
/// Carries the source's IPTC record and XMP into the first of base.TIF, base.TIFF,
/// base.JPG and base.<raw extension> in the destination folder. True unless writing
/// failed (also when there is no companion or nothing to carry).
bool copyMetadataToCompanionFile(ODBContextManager* context, FSVolumeRefNum volume, UInt32 folderID,
                                 ConstStr255Param name, const FSRef* destinationFolder);

}  // namespace od
