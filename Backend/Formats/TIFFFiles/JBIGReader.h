// JBIG images through the outside decoder jbgtopbm (JBIG-KIT): stand-alone JBIG files and
// the first strip of a JBIG-compressed TIFF. The decoder is looked up on the PATH, started
// with an argument vector, and writes its PBM into the private temporary folder, from
// where it is read and deleted; nothing is written beside the user's file.
#pragma once

#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
struct DetectionRequest;

/// The page offered when the decoder is missing.
inline constexpr const char* kJBIGDecoderDownloadPage = "https://packages.debian.org/stable/jbigkit-bin";

/// The decoder's path: the first executable "jbgtopbm" of the PATH; empty when none.
std::string findJBIGDecoder();

/// Decodes JBIG bytes (a whole BIE) with the outside decoder into the document.
/// fileName names the file in messages. When the decoder is missing the user is told
/// (interactive modes 0 and 5 only) and *reported (may be null) is set. On success the
/// format name is "TIFF JBIG" and the file type 'TIFF'. setBitsWhite: the image's set
/// bits mean white (a BlackIsZero TIFF), where the decoder's PBM takes them as black.
bool decodeJBIGWithExternalTool(ODBContextManager* context, ODDocumentData* document, SInt16 alertMode,
                                UInt8* reported, const FSRef* file, const std::string& fileName, const UInt8* bytes,
                                SInt64 length, bool setBitsWhite = false);

/// The reader of stand-alone JBIG files (extension JBG in any case); format name "JBG",
/// file type '.JBG'.
bool readJBIGFile(ODBContextManager* context, ODDocumentData* document, const UInt8* data, SInt64 length,
                  SInt16 alertMode, UInt8* reported, const FSRef* file, const std::string& fileName);

bool readJBIGImageRequest(DetectionRequest& request);

}  // namespace od
