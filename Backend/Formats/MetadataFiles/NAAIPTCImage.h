// Pictures held inside IPTC-IIM records: NAA/IPTC news-photo files (file type 'ANPA'),
// whose image is the IIM object data of records 3, 7, 8 and 9, and FreeHand 10 and 11
// documents, which begin with an IIM block carrying a preview in dataset 2:202.
#pragma once

#include <cstdint>
#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class ODDocumentData;

/// Object data of at most this many components, each of at most this many pieces;
/// further components and pieces are ignored.
inline constexpr int kNAAMaxComponents = 4;
inline constexpr int kNAAMaxPieces = 255;
/// The largest picture an object may declare (bytes of its 32-bit pixel buffer).
inline constexpr std::uint64_t kNAAMaxPixelBytes = std::uint64_t(1) << 30;

/// Reads the record-2 texts into a fresh IPTC record of the document and the picture
/// (the object data, or the 2:202 preview) into its bitmap. With freehandCheck only
/// FreeHand 10/11 data (typed 'AGD5', 'AGD6' or 'JPEG') are read. True when a picture
/// was loaded.
bool readNAAIPTCImage(ODBContextManager* context, ODDocumentData* document, const UInt8* buffer,
                      std::uint64_t length, bool freehandCheck, OSType fileType, const std::string& fileName,
                      UInt8 readerOption, SInt16 reportMode, const FSRef* file);

}  // namespace od
