// Test support: the metadata of an image record besides EXIF and the profile, as the
// JPEG, JPEG 2000 and WebP writers embed it.
#pragma once

#include <cstring>
#include <string>

#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/Metadata/IPTCTestSupport.h"
#include "Backend/Shared/ImageRecord/ImageRecordTypes.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od::test {

/// The record gets the IPTC caption "Harbour at dawn", the comment "Saved by the test"
/// and an XMP packet rating the picture 4.
inline void addCaptionCommentAndXMP(T_BildRecS* record) {
  createIPTCRecordIfNeeded(&record->IPTCPtr);
  setText(&record->IPTCPtr->caption, "Harbour at dawn");
  const std::string comment = "Saved by the test";
  record->KommentarPtr = newSizedBlock(comment.size() + 1);
  std::memcpy(record->KommentarPtr, comment.c_str(), comment.size() + 1);
  const std::string xmp =
      "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
      "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
      "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/'><xmp:Rating>4</xmp:Rating>"
      "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
  record->XMPHdl = NewHandle(Size(xmp.size()));
  std::memcpy(*record->XMPHdl, xmp.data(), xmp.size());
}

}  // namespace od::test
