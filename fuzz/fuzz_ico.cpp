// readICOImage and readANIImage over arbitrary bytes: every outcome is fine except a
// crash, a leak or a read outside the data. The first byte picks the reader and the
// options, so directories, masks and RIFF chunks are fuzzed with every entry choice.
#include <cstddef>
#include <cstdint>

#include "Backend/Formats/Raster/PC/IconReader.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static auto context = od::fuzz::coreContext();
  auto document = od::ODDocumentData::create(context.get());
  const std::uint8_t choice = data[0];
  od::SubImageState state{1, od::SInt32(choice >> 4), 0};
  if (choice & 1)
    od::readANIImage(context.get(), document.get(), data + 1, od::SInt64(size - 1), "fuzz.ani", 1,
                     (choice & 2) ? &state : nullptr);
  else
    od::readICOImage(context.get(), document.get(), data + 1, od::SInt64(size - 1), (choice & 4) ? "f.cur" : "f.ico",
                     (choice & 8) ? 1 : 0, (choice & 2) != 0, (choice & 16) ? &state : nullptr);
  context->messageStr.clear();
  return 0;
}
