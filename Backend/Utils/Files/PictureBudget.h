// The memory budget of readers that decode compressed data into a picture, and the
// message with which they refuse a picture beyond it. A few bytes of header must not buy
// gigabytes: a picture is refused by its size before anything of that size is allocated.
#pragma once

#include <string>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;

/// A picture of up to this many bytes is made whatever the data's length.
inline constexpr SInt64 kReaderWorldBytesWithoutData = SInt64(64) << 20;
/// A larger one only when the data could plausibly fill it: this many bytes for every
/// byte of data (LZW makes 4,096 bytes of 9 bits; no JPEG comes near it).
inline constexpr SInt64 kReaderWorldBytesPerDataByte = 4096;

/// The bytes of a world of width × height at bitsPerPixel (rows padded as a world's are)
/// when the budget for dataLength bytes of data allows it and it stays within the
/// largest world; -1 otherwise, also for sizes that are no picture.
SInt64 readerWorldBytesWithinBudget(SInt64 width, SInt64 height, SInt64 bitsPerPixel, SInt64 dataLength);

/// The refusal: the file's name (or none) and the picture's size in pixels.
std::string pictureSizeMessage(const std::string& fileName, SInt64 width, SInt64 height);
/// That message through the report path of reportFileError (the report mode's).
void reportPictureSizeRefused(ODBContextManager* context, const std::string& fileName, SInt64 width, SInt64 height,
                              int reportMode);

}  // namespace od
