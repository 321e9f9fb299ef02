// readPSDImage over arbitrary bytes on both roads (the first byte chooses the import
// kind: merged image only, layers, or film frames): every outcome is fine except a
// crash, a leak or a read outside the data.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "Backend/Formats/Photoshop/PSDReader.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "fuzz/FuzzSupport.h"

// A header claims a canvas (and layers) of up to 64 MB that a few bytes of run-length
// data fill legitimately; making and compositing such canvases held the target to 34
// inputs a second under the sanitizers. Pictures are held to 4 MB here, which reaches
// every road of the reader; a reader allocating past its budget still meets
// libFuzzer's allocation limit.
constexpr od::SInt64 kFuzzPSDCeiling = od::SInt64(4) << 20;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static auto context = [] {
    auto started = od::fuzz::coreContext();
    od::setReaderMemoryCeiling(kFuzzPSDCeiling);
    return started;
  }();
  if (auto* defaults = context->stdUserDefaults()) defaults->setInteger(data[0] % 3, "ODPSDImportKind");
  auto document = od::ODDocumentData::create(context.get());
  od::UInt8 handled = 0;
  od::readPSDImage(context.get(), document.get(), data + 1, od::SInt64(size - 1), 1, nullptr, "fuzz.psd", nullptr,
                   &handled, false);
  context->messageStr.clear();
  return 0;
}
