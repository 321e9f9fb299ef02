// The fax file readers (raw Group 3, SFF, WinFax, JEDMICS C4) and the CALS reader over
// arbitrary bytes: every outcome is fine except a crash, a leak or a read or write
// outside a buffer. The first byte picks the reader, the rest is the file; FAXstf and
// FaxExpress read their page index from a resource fork and are not reached here.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Backend/Formats/TIFFFiles/CALSReader.h"
#include "Backend/Formats/TIFFFiles/FaxReaders.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static auto context = od::fuzz::coreContext();
  auto document = od::ODDocumentData::create(context.get());
  // The file in a buffer of exactly its length, so that any read past it is seen.
  const std::vector<od::UInt8> file(data + 1, data + size);
  const od::SInt64 n = od::SInt64(file.size());
  od::SubImageState pages{0, od::SInt32(data[0] >> 3), 0};
  switch (data[0] % 5) {
    case 0: od::readFaxG3Image(context.get(), document.get(), file.data(), n, "fuzz.g3", false, 1, nullptr); break;
    case 1: od::readSFFImage(context.get(), document.get(), file.data(), n, 0, nullptr, &pages); break;
    case 2: od::readWinFaxImage(context.get(), document.get(), file.data(), n, "fuzz.fxm", 0, nullptr, &pages); break;
    case 3: od::readJEDMICSC4Image(context.get(), document.get(), file.data(), n, "fuzz.c4", 1, nullptr); break;
    default: od::readCALSImage(context.get(), document.get(), file.data(), n, 1, nullptr); break;
  }
  return 0;
}
