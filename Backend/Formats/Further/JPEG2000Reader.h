// Opening JPEG 2000 files (JP2, JPX, JPF and raw J2C/J2K codestreams), recognised by
// their extension: the codestream to decode is chosen (a JPX file with several
// codestreams opens as pages), the codec glue decodes it, and its pixels, profile,
// metadata and resolution go into the document.
#pragma once

#include <string>
#include <vector>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
struct ProgressReporter;
struct SubImageState;
struct DetectionRequest;

/// The codestream starts (FF 4F FF 51) of a JPX file: searches from 0, each next one at
/// least 200 bytes after the last hit, at most 4,096.
std::vector<SInt64> findJPXCodestreamStarts(const UInt8* data, SInt64 length);

/// Reads the file (its bytes, which the reader may rewrite in place to bring a chosen
/// codestream to the front) into the document. True when read; a decoding error is
/// reported by the mode. Files of 128 bytes or less, and other extensions than JP2,
/// JPX, JPF, J2C and J2K, are not taken. A JPX file read as one of several pages
/// becomes the document's file (file), so that its other pages can be asked for.
bool readJPEG2000Image(ODBContextManager* context, ODDocumentData* document, UInt8* data, SInt64 length,
                       const std::string& fileName, int reportMode, ProgressReporter* progress,
                       SubImageState* subImage, const FSRef* file = nullptr);
bool readJPEG2000ImageRequest(DetectionRequest& request);

}  // namespace od
