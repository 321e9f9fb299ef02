#include "Backend/Formats/Open/LoadFinishing.h"

#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/StringLists/MessageReporting.h"

namespace od {

// The post-load finishing is not part of this build yet: until it is, an opened
// document gets the steps the open road itself relies on (the empty-image refusal,
// the source length and the specification flag, the changed flags cleared).
bool finishOpenedDocument(ODBContextManager* context, ODDocumentData* document, SInt64 sourceLength,
                          bool specification, int reportMode, bool /*mergeProfile*/) {
  if (!document) return false;
  T_BildRecS* r = document->bildPtr();
  if (r->Breite < 1 || r->Hoehe < 1) {
    if (context) {
      FSRef ref{};
      FSRefFromPOSIXPath(document->fileURL(), &ref);
      const std::string name = document->fileURL().empty() ? std::string() : getNameStringOfFSRef(&ref);
      reportNumberedMessage(*context, 61, name, "", SInt16(reportMode));
    }
    return false;
  }
  r->Quelllaenge = sourceLength;
  r->SpecGueltig = specification ? 1 : 0;
  r->Geaendert = 0;
  r->FrameGeaendert = 0;
  return true;
}

void applyOpenedXMPPacket(ODBContextManager*, T_BildRecS*, int) {}

}  // namespace od
