// Bytes of any kind as an NAA/IPTC file: the dataset walk, the texts, the object data
// table and the decoding of the noted pieces. Every outcome is fine except a crash, a
// read or write outside a buffer, or an allocation the data do not pay for.
#include <cstddef>
#include <cstdint>

#include "Backend/Formats/MetadataFiles/NAAIPTCImage.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  od::ODBContextManager* context = od::ODBContextManager::sharedInstance();
  auto document = od::ODDocumentData::create(context);
  od::readNAAIPTCImage(context, document.get(), data, size, false, od::FOUR_CHAR_CODE("ANPA"), "fuzz", 0, 0, nullptr);
  return 0;
}
