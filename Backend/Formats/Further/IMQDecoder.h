// IMQ pictures: 800 × 800 grey lines coded as first differences with a Huffman code,
// in variable-length records after a text label.
#pragma once

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

inline constexpr SInt64 kIMQSide = 800;

/// Decodes the file's bytes into 800 rows of 800 grey bytes, rowBytes apart. Returns 1
/// when the picture was decoded (all 800 lines, or fewer when the line records end after
/// at least one; *lines, when given, says how many), 0 otherwise. No record is read past
/// length bytes.
int decodeIMQImage(const UInt8* bytes, SInt64 length, UInt8* pixels, SInt64 rowBytes, SInt64* lines = nullptr);

}  // namespace od
