// DjVu documents, read through the DjVu decoder (ddjvu): the chosen page is decoded into
// a temporary TIFF that the TIFF reader opens. A document of several pages keeps its
// page count and the page shown, as a multi-page TIFF does.
#pragma once

#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
struct ProgressReporter;
struct DetectionRequest;
struct SubImageState;

/// Reports a converter's failure: its text (line feeds made carriage returns) is kept,
/// and "tool error" becomes the context's message while messages are not shown at once.
void reportToolError(ODBContextManager* context, const char* text, SInt32 length);

/// A DjVu file (extension DJVU): the preview shows page 1 at a quarter of its size;
/// otherwise the page the multi-page preference (or the sub-image state) picks. False
/// when the file is no DjVu or could not be decoded; in report mode 0 a decoder that said
/// something is reported (reportToolError) and *cancelled set.
bool readDjVuImage(ODBContextManager* context, ODDocumentData* document, const FSRef* file,
                   const std::string& fileName, int reportMode, ProgressReporter* progress, bool preview,
                   UInt8* cancelled, SubImageState* subImage);

bool readDjVuImageRequest(DetectionRequest& request);

}  // namespace od
