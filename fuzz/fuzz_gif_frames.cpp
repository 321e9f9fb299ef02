// The GIF film through giflib over arbitrary bytes: every image composed onto the logical
// screen (disposal methods, transparency, local colour tables), then the first image
// alone as a preview asks it. Every outcome is fine except a crash, a leak or a read or
// write outside a buffer; canvases are held to the reader's own budget.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "Platform/ImageIO/GIFFrames.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  auto frames = std::make_unique<od::GIFFramesRecord>();
  for (bool firstOnly : {false, true}) {
    od::readGIFFramesThroughImageIO(data, size, frames.get(), firstOnly);
    od::releaseGIFFrames(frames.get());
  }
  return 0;
}
