// The camera raw reader's metadata over arbitrary bytes: the "Exif" marker search, the
// name checks that look into the data (Kodak DCS and Canon EOS-1D ".tif" files, scanner
// DNGs), and the EXIF record read from the file's TIFF structure or an "Exif" block
// inside it. Every outcome is fine except a crash, a leak or a read outside the data.
#include <cstddef>
#include <cstdint>
#include <string>
#include <cstdlib>

#include "Backend/Formats/Further/CameraRawReader.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 0x7FFFFFFF) return 0;
  static auto context = od::fuzz::coreContext();
  const bool formatTexts = data[0] & 1;
  const od::UInt8* bytes = data + 1;
  const od::SInt64 length = od::SInt64(size - 1);

  od::SInt64 cursor = 0;
  od::findExifMarker(bytes, &cursor, length);
  if (cursor < 0 || cursor > length) std::abort();
  (void)od::rawTreatedExtension("TIF", bytes, length);
  (void)od::isScannerDNG(bytes, length);

  auto document = od::ODDocumentData::create(context.get());
  od::readRawFileMetadata(context.get(), document.get(), bytes, length, std::string(), nullptr, formatTexts);
  context->messageStr.clear();
  return 0;
}
