/*
 * Pulls single facts out of raw picture data and reports failure as zero sizes, an empty string or
 * false. The JPEG walk and the mask view stand alone, while the DPX reader loads a file prefix and
 * hands four of its bytes to the BCD decoder.
 */
#include "Backend/Formats/Further/RasterServices.h"

#include <cstring>

#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/SizedBlock.h"

namespace od {

void scanJPEGFrameSize(const UInt8* bytes, SInt64 length, SInt64* width, SInt64* height) {
  *width = *height = 0;
  if (!bytes) return;
  SInt64 at = 0;
  while (at + 2 <= length && bytes[at] == 0xFF) {
    const UInt8 marker = bytes[at + 1];
    // The start marker has no length field, so it is stepped over alone.
    if (marker == 0xD8) {
      at += 2;
      continue;
    }
    if (at + 4 > length) return;
    const SInt64 segment = SInt64(bytes[at + 2]) << 8 | bytes[at + 3];
    if (segment < 2) return;
    if (marker == 0xC0) {
      if (at + 9 > length) return;
      *height = SInt64(bytes[at + 5]) << 8 | bytes[at + 6];
      *width = SInt64(bytes[at + 7]) << 8 | bytes[at + 8];
      return;
    }
    // The length counts its own two bytes but not the marker: length 16 at offset 2 leads to
    // offset 20.
    at += 2 + segment;
  }
}

std::string readBCDTimecode(const UInt8* bytes) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    text.push_back(char('0' + ((bytes[i] >> 4) & 0x0F)));
    text.push_back(char('0' + (bytes[i] & 0x0F)));
  }
  return text;
}

std::string readDPXTimeCode(const FSRef* file) {
  void* block = nullptr;
  UInt32 length = 0;
  if (!file || readDataForkPrefix(file, &block, &length, 2048) != noErr) return {};
  std::string code;
  const auto* p = static_cast<const UInt8*>(block);
  // 1,924 is the offset plus the four bytes the decoder reads without a check of its own.
  if (p && length >= 1924 && std::memcmp(p, "SDPX", 4) == 0) code = readBCDTimecode(p + 1920);
  freeSizedBlock(&block);
  return code;
}

bool viewInvertedAlphaRows(CGContextRef mask, SInt64 width, SInt64 height, InvertedAlphaRows* out) {
  if (!mask) return false;
  const std::size_t bits = CGBitmapContextGetBitsPerPixel(mask);
  if ((bits != 8 && bits != 16) || SInt64(CGBitmapContextGetWidth(mask)) < width ||
      SInt64(CGBitmapContextGetHeight(mask)) < height || !CGBitmapContextGetData(mask))
    return false;
  // The rows point into the mask's own pixels without retaining it, so the mask must outlive them.
  out->data = static_cast<const UInt8*>(CGBitmapContextGetData(mask));
  out->rowBytes = CGBitmapContextGetBytesPerRow(mask);
  out->step = bits / 8;
  return true;
}

}  // namespace od
