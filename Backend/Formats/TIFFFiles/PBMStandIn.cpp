/*
 * Decodes a binary PBM (P4) held in memory into a one-bit ODGWorld and commits it to the
 * document's current layer. Both header reads advance one shared offset, so width must be read
 * before height, and the offset then leads to the rows.
 */
#include "Backend/Formats/TIFFFiles/PBMStandIn.h"

#include <algorithm>
#include <cstring>

#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/ODGWorld.h"

namespace od {

namespace {

/// The next decimal number of the header; -1 when none comes before the data ends.
SInt64 headerNumber(const UInt8* data, SInt64 length, SInt64* at) {
  while (*at < length) {
    const UInt8 c = data[*at];
    if (c == '#') {
      while (*at < length && data[*at] != '\n' && data[*at] != '\r') ++*at;
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      ++*at;
    } else {
      break;
    }
  }
  // Starting at -1 tells a missing number from a real 0; "12" goes -1, 1, 12.
  SInt64 value = -1;
  while (*at < length && data[*at] >= '0' && data[*at] <= '9') {
    value = std::max<SInt64>(value, 0) * 10 + (data[*at] - '0');
    // Tested after each digit, so a long run of digits is rejected before the value can overflow.
    if (value > kODGWorldMaxDimension) return -1;
    ++*at;
  }
  return value;
}

}  // namespace

bool readPBMStandIn(ODDocumentData* document, const UInt8* data, SInt64 length, bool setBitsWhite) {
  if (!document || !data || length < 3 || data[0] != 'P' || data[1] != '4') return false;
  SInt64 at = 2;
  const SInt64 width = headerNumber(data, length, &at);
  const SInt64 height = headerNumber(data, length, &at);
  if (width <= 0 || height <= 0 || at >= length) return false;
  ++at;  // the single white-space character before the rows
  // Rows are padded to whole bytes: width 12 takes (12 + 7) / 8 = 2.
  const SInt64 rowBytes = (width + 7) / 8;
  // One complete row is required; the division below drops a partial last one.
  if (length - at < rowBytes) return false;
  // Rows beyond the data stay white and are not allocated beyond the data's own size.
  const SInt64 rows = std::min(height, (length - at) / rowBytes);
  T_BildRecS* rec = document->bildPtr();
  // The header checks come first, so a malformed header leaves the existing world in place.
  disposeODGWorld(&rec->BildODGWorldPtr);
  if (createODGWorld(&rec->BildODGWorldPtr, width, height, 1) != 0) return false;
  ODGWorld* world = rec->BildODGWorldPtr;
  for (SInt64 y = 0; y < rows; ++y) {
    // The world has its own row stride, so rows are copied singly.
    UInt8* row = world->pixels + y * world->rowBytes;
    std::memcpy(row, data + at + y * rowBytes, std::size_t(rowBytes));
    if (setBitsWhite)
      for (SInt64 i = 0; i < rowBytes; ++i) row[i] = UInt8(~row[i]);
  }
  if (setBitsWhite)
    for (SInt64 y = rows; y < height; ++y) std::memset(world->pixels + y * world->rowBytes, 0xFF, std::size_t(rowBytes));
  setImageDimensions(document, width, height);
  rec->BitsProPixel = 1;
  setBlackWhitePalette(true, rec->Palette);
  commitODGWorldToCurrentLayer(document, false, false);
  return true;
}

}  // namespace od
