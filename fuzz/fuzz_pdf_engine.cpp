// The PDF engine's roads over arbitrary bytes, chosen by the input's first byte: an
// enhanced metafile (EMF) drawn as a page, the same gzip-compressed (EMZ, inflated within
// its caps), and a PDF's first page rendered into the document at 72 ppi without a
// dialog. The PDF is written to a private temporary file, as the reader reads it through
// its reference. Every outcome is fine except a crash, a leak or a read or write outside
// a buffer.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "Backend/Formats/Document/MetafileThroughPDF.h"
#include "Backend/Formats/PDF/PDFReader.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t inputSize) {
  if (inputSize < 1) return 0;
  static auto context = od::fuzz::coreContext();
  const std::uint8_t* data = input + 1;
  const auto size = od::SInt64(inputSize - 1);
  auto document = od::ODDocumentData::create(context.get());
  od::UInt8 cancelled = 0;
  switch (input[0] % 3) {
    case 0:
      od::readEMFImageThroughPDF(context.get(), document.get(), data, size, "fuzz.emf", 1, nullptr, &cancelled);
      break;
    case 1:
      od::readEMZImage(context.get(), document.get(), data, size, "fuzz.emz", 1, nullptr, &cancelled);
      break;
    default: {
      static const std::string path = od::makeTemporaryFolderPath() + "/fuzz.pdf";
      std::ofstream(path, std::ios::binary | std::ios::trunc)
          .write(reinterpret_cast<const char*>(data), std::streamsize(size));
      od::FSRef ref{};
      if (od::FSPathMakeRef(reinterpret_cast<const od::UInt8*>(path.c_str()), &ref, nullptr) != od::noErr) break;
      if (size >= 4 && data[0] == '%' && data[1] == 'P' && data[2] == 'D' && data[3] == 'F')
        od::readPDFImage(context.get(), document.get(), data, size, 3, nullptr, 0, ref, nullptr, &cancelled, 0);
      break;
    }
  }
  context->messageStr.clear();
  return 0;
}
