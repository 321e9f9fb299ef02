// The ArtRage preview locator over arbitrary bytes: the offset it finds lies inside the
// file, and nothing is read outside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Backend/Formats/CodecServices/CodecServices.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  std::uint64_t offset = 1;
  od::findArtRagePreview(data, size, &offset);
  if (offset > size)
    std::abort();
  return 0;
}
