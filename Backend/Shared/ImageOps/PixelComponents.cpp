/*
 * Builds 16-bit values from single bytes, so neither the pixel's alignment nor the machine's byte
 * order matters, then reorders the stored components so that alpha comes first.
 */
#include "Backend/Shared/ImageOps/PixelComponents.h"

#include <cstdint>

namespace od {

void loadPixelComponents(UInt16 components[4], const void* pixel, SInt32 bitsPerComponent, bool alphaFirst) {
  const auto* p = static_cast<const std::uint8_t*>(pixel);
  UInt16 stored[4];
  for (int i = 0; i < 4; ++i)
    stored[i] = bitsPerComponent == 16 ? UInt16(p[2 * i] | p[2 * i + 1] << 8) : UInt16(p[i]);
  const int alpha = alphaFirst ? 0 : 3, red = alphaFirst ? 1 : 0;
  components[0] = stored[alpha];
  for (int c = 0; c < 3; ++c) components[1 + c] = stored[red + c];
}

}  // namespace od
