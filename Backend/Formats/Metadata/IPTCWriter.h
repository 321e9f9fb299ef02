// IPTC-IIM blocks built from the document's IPTC record, for the writers that embed
// them (JPEG APP13, TIFF tag 33723, Photoshop resources).
#pragma once

namespace od {

class ODBContextManager;
struct T_IPTCRecS;

/// A new SizedBlock holding the record's IIM block (record 2 datasets), its size the
/// bytes written; null for a null record, a record without values, or when memory runs
/// out. The caller frees it with disposeSizedBlock.
void* buildIPTCDataFromRecord(ODBContextManager* context, const T_IPTCRecS* record);

}  // namespace od
