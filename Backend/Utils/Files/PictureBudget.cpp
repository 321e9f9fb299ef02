#include "Backend/Utils/Files/PictureBudget.h"

#include <algorithm>

#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/ODGWorld.h"

namespace od {

SInt64 readerWorldBytesWithinBudget(SInt64 width, SInt64 height, SInt64 bitsPerPixel, SInt64 dataLength) {
  if (width <= 0 || height <= 0 || dataLength < 0) return -1;
  const SInt64 rowBytes = computeODGWorldRowBytes(width, bitsPerPixel);
  if (rowBytes <= 0 || rowBytes > kODGWorldMaxByteCount / height) return -1;
  const SInt64 bytes = rowBytes * height;
  const SInt64 data = std::min(dataLength, kODGWorldMaxByteCount / kReaderWorldBytesPerDataByte);
  const SInt64 budget = std::max(kReaderWorldBytesWithoutData, data * kReaderWorldBytesPerDataByte);
  return bytes <= budget ? bytes : -1;
}

std::string pictureSizeMessage(const std::string& name, SInt64 width, SInt64 height) {
  const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
  if (name.empty()) return "A picture of " + size + " can't be opened: it is larger than its data or the memory allows.";
  return "The file " + name + " can't be opened: its picture of " + size +
         " is larger than its data or the memory allows.";
}

void reportPictureSizeRefused(ODBContextManager* context, const std::string& name, SInt64 width, SInt64 height,
                              int mode) {
  fileServices().reportMessage(context, pictureSizeMessage(name, width, height), mode);
}

}  // namespace od
