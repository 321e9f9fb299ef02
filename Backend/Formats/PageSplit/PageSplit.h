// Documents of several pages taken apart or put together: every page of an open
// document into a file of its own, and the pages of one TIFF file appended to another.
#pragma once

#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class ODDocumentData;

/// The file name of page index (from 0) of a split: the destination's name without its
/// extension cut to 23 characters, a blank, the page number with at least three digits,
/// a point and the extension ("Scan.tif", "tif", 6 -> "Scan 007.tif").
std::string splitPageFileName(const std::string& destinationName, const std::string& extension, SInt32 index);

/// Writes every page of the document's file into the destination's folder, each under
/// splitPageFileName, through the save routine ("tif" saves TIFF, "pdf" PDF, other
/// extensions the format the page was opened in). The destination item itself is never
/// removed: it may be the source. A page that does not open or save ends the split; the
/// files written before stay.
void splitMultiPageDocument(ODBContextManager* context, ODDocumentData* document, const FSRef* destination,
                            const std::string& extension);

/// The pages of the source TIFF appended to the destination TIFF (the scripting
/// command's direct parameter and its "toFile" argument). first and second are handed
/// through as the command gives them. True when the destination was rewritten.
bool concatTIFFPages(ODBContextManager* context, const FSRef* source, const FSRef* destination, SInt32 first,
                     SInt32 second);

}  // namespace od
