// The JPEG header reads over arbitrary bytes: every outcome is fine except a crash, a leak
// or a read outside the buffer. Outputs must be 0 on failure and sane on success.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Backend/Formats/JPEG/JPEGLibraryLayer.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  int width = -1, height = -1, components = -1, reserved = -1;
  const int ok = od::readJPEGStreamHeader(data, size, &width, &height, &components, &reserved);
  if (reserved != 0 || (!ok && (width | height | components) != 0)) std::abort();
  return 0;
}
