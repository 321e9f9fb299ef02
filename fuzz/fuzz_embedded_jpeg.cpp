// The readers of JPEG streams inside containers of their own over arbitrary bytes: PSF
// picture files, iPod thumbnail files, JPEG streams behind a short header, DSCIM camera
// files and HPI files (with their PNG mask), and the FlashPix notice. The first byte
// chooses the reader; every outcome is fine except a crash, a leak or a read or write
// outside a buffer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Backend/Formats/Further/EmbeddedJPEGFiles.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 0x7FFFFFFF) return 0;
  // The document frees the EXIF record a reader gives it through the EXIF services.
  static auto context = od::fuzz::coreContext();
  auto document = od::ODDocumentData::create(context.get());
  // The DSCIM reader moves the JPEG to the front of its buffer, so each reader gets a
  // copy of its own.
  std::vector<od::UInt8> bytes(data + 1, data + size);
  const od::SInt64 length = od::SInt64(bytes.size());
  const int reportMode = 3;
  switch (data[0] % 6) {
    case 0:
      od::readPSFImage(context.get(), document.get(), bytes.data(), length, "fuzz.psf", reportMode, nullptr);
      break;
    case 1:
      od::readITHMBImage(context.get(), document.get(), bytes.data(), length, "fuzz.ithmb", reportMode);
      break;
    case 2:
      od::readHeaderedJPEGImage(context.get(), document.get(), bytes.data(), length, "fuzz.snx", reportMode, "SNX");
      od::readHeaderedJPEGImage(context.get(), document.get(), bytes.data(), length, "fuzz.jpx", reportMode, "JPX");
      break;
    case 3:
      od::readDSCIMImage(context.get(), document.get(), bytes.data(), length, reportMode, nullptr);
      break;
    case 4:
      od::readHPIImage(context.get(), document.get(), bytes.data(), length, "fuzz.hpi", reportMode);
      break;
    default:
      od::warnFlashPixImage(context.get(), document.get(), bytes.data(), length, "fuzz.fpx", 1);
      break;
  }
  context->messageStr.clear();
  return 0;
}
