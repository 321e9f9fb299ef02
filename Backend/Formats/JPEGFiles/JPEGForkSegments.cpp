/*
 * Seeks to an absolute offset before each marker, so the callback may read any part of a segment's
 * data without disturbing the walk.
 */
#include "Backend/Formats/JPEGFiles/JPEGForkSegments.h"

#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"

namespace od {

bool readForkExactly(FSIORefNum fork, void* buffer, UInt32 count) {
  UInt32 got = 0;
  return FSReadFork(fork, fsAtMark, 0, count, buffer, &got) == noErr && got == count;
}

void walkJPEGForkSegments(FSIORefNum fork, const std::function<bool(UInt8, UInt32)>& visit) {
  SInt64 position = 2;
  for (;;) {
    UInt8 head[2];
    if (FSSetForkPosition(fork, fsFromStart, position) != noErr || !readForkExactly(fork, head, 2)) return;
    if (head[0] != 0xFF) return;
    UInt16 length = 0;
    if (readBigEndianShortFromFork(fork, &length) != noErr || length < 2) return;
    if (!visit(head[1], length)) return;
    // The length counts its own two bytes but not the marker's: from 2, length 16 leads to 20.
    position += 2 + SInt64(length);
  }
}

}  // namespace od
