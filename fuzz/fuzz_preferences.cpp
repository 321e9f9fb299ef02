// Hostile preference data: a property list read as a preferences domain, and keyed
// archives read as value graphs (the keyword list) and as arrays of objects (the
// batch list's form).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/PropertyList.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  const std::vector<std::uint8_t> bytes(data, data + size);
  od::propertyListFromData(bytes);
  od::KeyedUnarchiver::unarchiveValueWithData(bytes);
  od::KeyedUnarchiver::unarchiveObjectOfClass<od::ArchivedArray>(bytes);
  return 0;
}
