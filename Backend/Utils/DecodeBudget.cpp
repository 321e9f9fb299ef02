#include "Backend/Utils/DecodeBudget.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"

namespace od {
namespace {

/// The readers' one budget (PictureBudget.h): any file may fill this much, however
/// short, and no more than this for each byte of data beyond.
constexpr SInt64 kBytesWithoutData = kReaderWorldBytesWithoutData;
constexpr SInt64 kMostExpansion = kReaderWorldBytesPerDataByte;

/// One load runs on one thread from the open road's start to its callers' check.
thread_local bool tIncomplete = false;

}  // namespace

SInt64 decodeBudgetForData(SInt64 dataLength) {
  if (dataLength <= 0) return kBytesWithoutData;
  if (dataLength > kODGWorldMaxByteCount / kMostExpansion) return kODGWorldMaxByteCount;
  return std::max(kBytesWithoutData, dataLength * kMostExpansion);
}

SInt64 layerBitsForWorld(SInt64 worldBits) { return worldBits <= 32 ? 32 : worldBits; }

SInt64 pictureBytesWithinBudget(SInt64 width, SInt64 height, SInt64 bitsPerPixel, SInt64 budget) {
  if (width < 0 || height < 0 || width > kODGWorldMaxDimension || height > kODGWorldMaxDimension) return -1;
  const SInt64 rowBytes = computeODGWorldRowBytes(width, bitsPerPixel);
  if (rowBytes < 0 || (height > 0 && rowBytes > kODGWorldMaxByteCount / height)) return -1;
  const SInt64 bytes = rowBytes * height;
  return bytes > budget ? -1 : bytes;
}

bool layerFitsDataBudget(SInt64 width, SInt64 height, SInt64 worldBits, SInt64 dataLength) {
  return pictureBytesWithinBudget(width, height, layerBitsForWorld(worldBits), decodeBudgetForData(dataLength)) >= 0;
}

void reportIncompleteImageData(std::string_view fileName) {
  if (tIncomplete) return;
  tIncomplete = true;
  const std::string line = "[OD] The data of file \"" + std::string(fileName) +
                           "\" ends before the picture does; only the part that arrived is shown.\n";
  std::fputs(line.c_str(), stderr);
}

void clearIncompleteImageData() { tIncomplete = false; }

bool incompleteImageDataReported() { return tIncomplete; }

}  // namespace od
