// parsePaletteText over arbitrary text: every outcome is fine except a crash or a read
// outside the text; the colours found are at most 256.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Backend/Shared/Entries/PaletteFiles.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (od::parsePaletteText(text).size() > od::kMaxPaletteFileColours) std::abort();
  return 0;
}
