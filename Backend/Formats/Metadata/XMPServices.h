// Installs the IPTC and XMP operations where the layers below the metadata engine
// reach them: the image record's releasers (the IPTC record, the XMP object) and the
// load pipeline's metadata services (parsing the packet, the IPTC record from and into
// XMP, the XMP of a file through the toolkit). Members installed by others stay.
#pragma once

namespace od {

class ODDocumentData;
struct T_IPTCRecS;

/// Once at the core start, before other threads run.
void installIPTCXMPServices();

/// Settles the document's IPTC against its file as read (settleIPTCRecord): the record
/// becomes the file's own IPTC block with the fields changed since, and the XMP mirrors
/// those fields and no others; with none changed the XMP packet stays as read. False,
/// with nothing done, for a document that keeps no IPTC as read.
bool settleDocumentIPTC(ODDocumentData* document);
/// What a save writes of the document's IPTC, by the same rule and leaving the record as
/// shown: *toWrite becomes a new record (the file's own block with the fields changed
/// since, null where the file had no block and none changed), and the XMP takes those
/// fields. False, with nothing done, for a document that keeps no IPTC as read.
bool documentIPTCToSave(ODDocumentData* document, T_IPTCRecS** toWrite);

}  // namespace od
