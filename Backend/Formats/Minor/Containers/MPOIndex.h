// The picture index of MPO streams (stereo and multi-picture JPEG files).
#pragma once

#include <cstdint>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// The file offsets of the images of an MPO stream (CIPA DC-007 "MPF" APP2 index):
/// image 0 at its stored offset, the others relative to the MP header. A file of four
/// images gives images 0 and 2 (count 2). *count is the table's capacity on entry and
/// the number of images on return; no more than the capacity are stored.
void findMPOImageOffsets(const UInt8* bytes, std::uint64_t length, UInt32* offsets, SInt32* count);

}  // namespace od
