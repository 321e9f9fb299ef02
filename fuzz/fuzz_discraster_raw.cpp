// discraster's raw output (width, height, RGB rows) through the Photo CD reader's raw
// file road into a document: a hostile header must be refused by the file's length
// before anything of its size is allocated. Seeds: testdata/fuzz/discraster_raw.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Backend/Formats/Further/PhotoCDReader.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0x7FFFFFFF) return 0;
  static auto context = od::fuzz::coreContext();
  auto document = od::ODDocumentData::create(context.get());
  std::string error;
  od::readDiscrasterRaw(document.get(), data, od::SInt64(size), &error);
  return 0;
}
