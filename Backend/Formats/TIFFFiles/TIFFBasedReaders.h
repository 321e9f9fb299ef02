// Readers and tools that build on the TIFF structure without being the TIFF reader or
// writer: files that wrap TIFF pages (IXOS fax, AFP), intensity-mapping pages, and the
// batch tools that repair a TIFF or extract embedded JFIF streams.
#pragma once

#include <cstdint>
#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
struct ProgressReporter;
struct SubImageState;
struct DetectionRequest;

/// Page starts an IXOS fax file may list.
inline constexpr SInt32 kMaxIXVPages = 100;

/// Searches for an IXOS fax page start ("II", 42, first directory at 8) at or after
/// *cursor, below length - 512. True with *cursor on the page start when one is found.
bool findNextIXVPageHeader(const UInt8* data, SInt64* cursor, SInt64 length);

/// IXOS fax files (extension IXV: TIFF pages at 512-byte steps, at most kMaxIXVPages) and
/// AFP files (a TIFF behind a 24-byte prefix) through readTIFFImage; the further
/// arguments are the TIFF reader's.
bool readIXVOrAFPFile(ODBContextManager* context, ODDocumentData* document, UInt8* data, SInt64 length,
                      const FSRef* file, const std::string& fileName, SInt16 reportMode, ProgressReporter* progress,
                      bool preview, SInt32 previewWidth, SInt32 previewHeight, SubImageState* subImage,
                      UInt8* messageShown);
bool readIXVOrAFPRequest(DetectionRequest& request);

/// Three 16-bit grey pages holding 12-bit values become one 64-bit RGB image in the
/// first document (red, green, blue from the three).
void mergeIntensityMappingPages(ODDocumentData* red, ODDocumentData* green, ODDocumentData* blue);

}  // namespace od
