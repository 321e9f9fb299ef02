// Paint Shop Pro images: the block walk (general attributes, palette, layer bank with
// its layer and channel sub-blocks; composite images and other blocks skipped) and one
// image built from it: colour layers drawn into one 32-bit image at their rectangles
// (the first layer's transparency channel as alpha), palette and grey images from the
// first layer's channel. Channels raw, run-length or deflate.
#pragma once

#include <string>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
struct DetectionRequest;

inline constexpr SInt32 kPSPCorruptMessage = 153;
/// Layers read from the layer bank.
inline constexpr SInt32 kPSPMaxLayers = 98;

/// A rectangle as the layer chunks store it.
struct PSPRect {
  SInt32 left = 0, top = 0, right = 0, bottom = 0;
};

/// Reads the file in data. True when an image was loaded; *failed (may be null) is set
/// after a structural error, which is reported with message 153 (also when the first
/// layer still gave an image). 15- and 16-bit files are declined with message 153.
bool readPSPImage(ODBContextManager* context, ODDocumentData* document, const UInt8* data, SInt64 length,
                  const std::string& fileName, int mode, UInt8* failed);

/// Decodes one channel (compressedLength bytes at channelOffset; compression 0 raw,
/// 1 run-length, 2 deflate) and writes row r of it, byte after byte stride apart, from
/// destinationOffset + the rectangle's left edge + (top + r) × rowBytes of pixels (a world
/// of worldHeight rows of depth bits per pixel), clipped to the world.
void decodePSPChannel(const UInt8* data, SInt64 length, SInt64 destinationOffset, SInt64 stride,
                      SInt64 channelOffset, SInt64 compressedLength, const PSPRect& rect, int compression,
                      SInt64 depth, SInt64 worldWidth, SInt64 worldHeight, SInt64 rowBytes, UInt8* pixels);

bool readPSPImageRequest(DetectionRequest& request);

}  // namespace od
