// The JPEG 2000 entries in front of the codec: the writer that chooses which context
// the encoder gets (8-bit grey, the document's CMYK, XRGB or the image itself), and the
// batch's splitting of a file with several codestreams into numbered JP2 files.
#pragma once

#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
class ODUserDefaultsStore;

/// Saves the picture as a JPEG 2000 file name in folder; with note a picture of
/// another depth than 32 bits (and not grey) first shows note 20. True when written.
bool writeJPEG2000Image(ODBContextManager* context, ODDocumentData* document, CGContextRef image, SInt64 width,
                        SInt64 height, const std::string& name, const FSRef* folder, bool note, int reportMode,
                        FSRef* written, const ODUserDefaultsStore* options);

/// Writes every codestream of source as "<base>_   n.JP2" (n right-aligned in four
/// places) into the folder: the bytes before the first codestream, then the
/// codestream. 0 (also when there is none), -108 when the file cannot be held, or the
/// file system's error.
OSErr splitJPEG2000Codestreams(ODBContextManager* context, const FSRef* source, const FSRef* folder,
                               const std::string& baseName);

}  // namespace od
