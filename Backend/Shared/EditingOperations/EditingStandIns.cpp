/*
 * Weighs the three colour components of each source pixel into one grey value and stores it in the
 * destination's green component alone, with separate loops for 8-bit and 16-bit components.
 */
#include "Backend/Shared/EditingOperations/EditingStandIns.h"

#include <algorithm>

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/Editing/LayerCompositing.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/ODQAlpha.h"
#include "Backend/Utils/ODQContexts.h"

namespace od {

void copyLuminanceIntoGreenChannelStandIn(CGContextRef source, CGContextRef destination) {
  if (!source || !destination) return;
  const std::size_t bpp = CGBitmapContextGetBitsPerPixel(destination);
  // A null context, unequal depths or any other depth leaves the destination untouched.
  if (bpp != CGBitmapContextGetBitsPerPixel(source) || (bpp != 32 && bpp != 64)) return;
  const std::size_t w = std::min(CGBitmapContextGetWidth(source), CGBitmapContextGetWidth(destination));
  const std::size_t h = std::min(CGBitmapContextGetHeight(source), CGBitmapContextGetHeight(destination));
  const auto* s = static_cast<const UInt8*>(CGBitmapContextGetData(source));
  auto* d = static_cast<UInt8*>(CGBitmapContextGetData(destination));
  const std::size_t srb = CGBitmapContextGetBytesPerRow(source), drb = CGBitmapContextGetBytesPerRow(destination);
  for (std::size_t y = 0; y < h; ++y) {
    const UInt8* sr = s + y * srb;
    UInt8* dr = d + y * drb;
    if (bpp == 32) {
      // Byte 0 is skipped, so red, green and blue are bytes 1 to 3. For 200, 100, 50 the sum is
      // 12450 and 124 is stored.
      for (std::size_t x = 0; x < w; ++x)
        dr[4 * x + 2] = UInt8((30u * sr[4 * x + 1] + 59u * sr[4 * x + 2] + 11u * sr[4 * x + 3]) / 100u);
    } else {
      // Here colour starts at component 0, so green is index 1; the largest sum, 6553500, fits the
      // unsigned arithmetic.
      const auto* sp = reinterpret_cast<const UInt16*>(sr);
      auto* dp = reinterpret_cast<UInt16*>(dr);
      for (std::size_t x = 0; x < w; ++x)
        dp[4 * x + 1] = UInt16((30u * sp[4 * x] + 59u * sp[4 * x + 1] + 11u * sp[4 * x + 2]) / 100u);
    }
  }
}

}  // namespace od
