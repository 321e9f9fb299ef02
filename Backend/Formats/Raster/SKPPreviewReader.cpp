// SKP files carry a PNG preview near their start; it is read as the image.
// (Kept apart from PNGReader.cpp: the byte-stream and record helper headers cannot
// be included together.)
#include <cctype>
#include <cstring>

#include "Backend/Formats/Raster/PNGReader.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Utils/ByteStreams.h"

namespace od {

bool readSKPPreviewImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt32 length,
                         const std::string& fileName, int alertMode, ProgressReporter* progress) {
  const std::size_t dot = fileName.rfind('.');
  if (dot == std::string::npos || !bytes || length <= 0) return false;
  std::string extension = fileName.substr(dot + 1);
  for (char& c : extension) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (extension != "SKP") return false;
  SInt64 cursor = 0;
  if (!findStringInWindow(bytes, &cursor, "\x89PNG", length, 4096)) return false;
  if (!readPNGImage(context, document, bytes + cursor, SInt32(length - cursor), fileName, alertMode, progress,
                    nullptr))
    return false;
  Str255& verfahren = document->bildPtr()->Verfahren;
  verfahren[0] = 3;
  std::memcpy(verfahren + 1, "SKP", 3);
  return true;
}

}  // namespace od
