// The Chyron Liberty Paint, IMQ and BodyPaint 3D decoders over arbitrary bytes; the
// first byte picks the decoder, the rest is the file. Every outcome is fine except a
// crash, a leak, deep recursion or a read outside the data.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Backend/Formats/Further/B3D/B3DReader.h"
#include "Backend/Formats/Further/ChyronIMDecoder.h"
#include "Backend/Formats/Further/IMQDecoder.h"
#include "Backend/Utils/ODGWorld.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t* file = data + 1;
  const od::SInt64 length = od::SInt64(size - 1);
  od::ODGWorld* world = nullptr;
  switch (data[0] % 3) {
    case 0: {
      od::SInt64 width = 0, height = 0, bits = 0;
      bool cut = false;
      od::decodeChyronIMImage(file, length, &world, &width, &height, &bits, &cut);
      break;
    }
    case 1: {
      static std::vector<std::uint8_t> pixels(std::size_t(od::kIMQSide * od::kIMQSide));
      od::SInt64 lines = 0;
      od::decodeIMQImage(file, length, pixels.data(), od::kIMQSide, &lines);
      break;
    }
    default: {
      bool hasAlpha = false, truncated = false;
      od::readB3DData(file, length, &world, &hasAlpha, &truncated);
      break;
    }
  }
  od::disposeODGWorld(&world);
  return 0;
}
