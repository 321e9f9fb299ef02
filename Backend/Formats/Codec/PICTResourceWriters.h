// Pictures written as resources: startup-screen files ('SCRN'), PICT resource files
// ('rsrc', new or added to), Finder clippings ('clpp') and a picture written back into
// the resource fork it was read from ('RSRC'). Resource forks live in the AppleDouble
// "._name" file beside the data fork. A new file is written whole under a temporary
// name and then put in the place of the old one, so a failed save leaves it as it was.
#pragma once

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// The resource ID a picture takes from the name of the file it was read from (index
/// option 2): the digits of the name in order, a '-' only before the first digit;
/// fallback when the name holds no digit.
SInt32 resourceIDFromName(const std::string& name, SInt32 fallback);

/// Writes the document's picture as 'PICT' resource 0 named after the file into a new
/// startup-screen file (type 'SCRN'), then its custom icons. Errors are reported once.
bool writeStartupScreenFile(ODBContextManager* context, ODDocumentData* document, const FSRef& folder,
                            const std::string& fileName, bool useSelection, int alertKind, FSRef* written);

/// What writePICTResource writes into.
enum class PICTResourceTarget {
  kResourceFile,    // 'rsrc': a new file, or with "ODSaveOptionPICTResourceAdd" the named file
  kClipping,        // 'clpp': a new Finder clipping
  kSourceResource,  // 'RSRC': the resource the picture was read from, in *written
};
/// Writes the document's picture as a 'PICT' resource (IDs and options as the save
/// options dialog sets them). False, reported once, on any error.
bool writePICTResource(ODBContextManager* context, ODDocumentData* document, const FSRef& folder,
                       const std::string& fileName, bool useSelection, PICTResourceTarget target, SInt16 resourceID,
                       const std::string& resourceName, const ODUserDefaultsStore* options, int alertKind,
                       FSRef* written);

}  // namespace od
