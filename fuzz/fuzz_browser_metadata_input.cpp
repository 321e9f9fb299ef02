// Outside input of the browser's metadata commands: a description file's lines, pasted
// EXIF data and a pasted IPTC block turned into the dialog's dictionary and back. Every
// outcome is fine except a crash, a leak or a read or write outside a buffer.
#include <cstddef>
#include <cstdint>

#include "Backend/BrowserCommands/IPTCDictionaries.h"
#include "Backend/BrowserCommands/MetadataCopies.h"
#include "Backend/Formats/Metadata/IPTCReader.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  if (size < 1) return 0;
  const std::uint8_t* bytes = data + 1;
  const std::size_t length = size - 1;
  switch (data[0] % 3) {
    case 0:
      for (const auto& [name, description] : od::parseDescriptionFile(bytes, length))
        if (name.size() > 255 * 3 || description.size() > 255 * 3) __builtin_trap();
      break;
    case 1:
      od::isPastableEXIFData(bytes, length);
      break;
    default: {
      od::T_IPTCRecS* rec = nullptr;
      od::parseIPTCData(nullptr, bytes, od::SInt64(length), &rec);
      od::T_IPTCRecS* back = od::createIPTCRecordFromDictionary(nullptr, od::createDictionaryFromIPTCRecord(rec));
      od::disposeIPTCRecord(&back);
      od::freeIPTCRecord(&rec);
    }
  }
  return 0;
}
