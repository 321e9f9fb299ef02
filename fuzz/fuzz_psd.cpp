// readPSDImage over arbitrary bytes on both roads (the first byte chooses the import
// kind: merged image only, layers, or film frames): every outcome is fine except a
// crash, a leak or a read outside the data.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "Backend/Formats/Photoshop/PSDReader.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static auto context = od::fuzz::coreContext();
  if (auto* defaults = context->stdUserDefaults()) defaults->setInteger(data[0] % 3, "ODPSDImportKind");
  auto document = od::ODDocumentData::create(context.get());
  od::UInt8 handled = 0;
  od::readPSDImage(context.get(), document.get(), data + 1, od::SInt64(size - 1), 1, nullptr, "fuzz.psd", nullptr,
                   &handled, false);
  context->messageStr.clear();
  return 0;
}
