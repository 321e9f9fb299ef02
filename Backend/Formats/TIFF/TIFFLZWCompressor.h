// The LZW coder of TIFF compression 5: one buffer of image bytes compressed into a code
// stream (Clear first, EndOfInformation last, codes of 9 to 12 bits most significant bit
// first, the code width growing one entry early as TIFF readers expect) that is written
// straight into an open fork in blocks of 10,240 bytes.
//
// The code table and the bit buffer belong to one call, so any number of compressions may
// run at the same time on different threads.
#pragma once

#include <vector>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
struct ProgressReporter;

/// The least number of bytes the caller's output buffer must hold.
inline constexpr SInt64 kLZWOutputBufferBytes = 10243;

/// Compresses `inputLength` bytes and writes the code stream at the fork's mark, using the
/// caller's output buffer (at least kLZWOutputBufferBytes) for the pending codes.
/// *bytesWritten receives the bytes that reached the fork. With a reporter, progress is
/// reported as a percentage of the input, and a set cancel byte ends the stream at once
/// (still with a valid EndOfInformation). True when every write to the fork succeeded;
/// false with 0 bytes when the code table cannot be had (the allocation alert of the
/// alert kind is shown).
bool compressLZWToFork(ODBContextManager* context, const UInt8* input, UInt8* outputBuffer, SInt64 inputLength,
                       FSIORefNum fork, UInt32* bytesWritten, SInt32 alertKind, ProgressReporter* progress,
                       UInt8* cancel);

/// The same code stream into bytes (replacing what they held): for strips compressed side
/// by side and written afterwards in order. False, with no bytes, when memory is short.
bool compressLZWToBytes(const UInt8* input, SInt64 inputLength, std::vector<UInt8>* bytes);

}  // namespace od
