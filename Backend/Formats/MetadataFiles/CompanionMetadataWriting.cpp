/*
 * Routes an IPTC record and XMP packet to one of two writers by container code: JPEG goes to the
 * JPEG inserter and any other code to the TIFF tag writer, whose fourth argument is true unless
 * the code is TIFF.
 */
#include "Backend/Formats/MetadataFiles/CompanionMetadataWriting.h"

#include "Backend/Formats/JPEGFiles/JPEGMetadataInsertion.h"
#include "Backend/Formats/TIFFFiles/TIFFMetadataRewrite.h"

namespace od {

OSErr writeMetadataToCompanionFile(ODBContextManager* context, const T_IPTCRecS* iptc, Handle packet,
                                   OSType container, const std::string&, const FSRef* file) {
  if (container == FOUR_CHAR_CODE("JPEG"))
    return insertMetadataIntoJPEGFile(context, nullptr, false, iptc, true, nullptr, file, 0, false, nullptr, 0,
                                      packet, packet != nullptr, FOUR_CHAR_CODE("JPEG"));
  return writeTIFFMetadataTags(context, iptc, packet, container != FOUR_CHAR_CODE("TIFF"), file);
}

}  // namespace od
