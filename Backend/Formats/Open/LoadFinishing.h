// The finishing every successful read ends with, as the open road calls it. Kept
// behind these two functions so that the road has one place where it hands a read
// document on to the post-load finishing.
#pragma once

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
struct T_BildRecS;

/// Turns what a reader left into the canonical document: stores the source length in
/// Quelllaenge and the specification flag in SpecGueltig, and the rest of the
/// post-load finishing. False only for an empty image (width or height below 1),
/// which is reported with numbered message 61.
bool finishOpenedDocument(ODBContextManager* context, ODDocumentData* document, SInt64 sourceLength,
                          bool specification, int reportMode, bool mergeProfile);

/// The XMP step alone, for a record whose XMPHdl a reader already filled.
void applyOpenedXMPPacket(ODBContextManager* context, T_BildRecS* record, int reportMode);

}  // namespace od
