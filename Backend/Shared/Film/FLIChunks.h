// The sub-chunk decoders of FLI, FLC and FLH animations: each takes one sub-chunk's data
// (the bytes after its 6-byte head) and updates the 256-entry palette or the frame buffer
// that holds the current frame (8 bits per pixel; 16 bits, RGB555 high byte first, for
// FLH). A decoder reads only inside its data and writes only inside the buffer: a packet
// that would pass either end ends the sub-chunk there, and the decoder answers false (the
// sub-chunk is damaged).
#pragma once

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

struct ODGWorld;

/// Sub-chunk types.
inline constexpr UInt16 kFLIColor256 = 4, kFLIDeltaFLC = 7, kFLIColor64 = 11, kFLIDeltaFLI = 12, kFLIBlack = 13,
                        kFLIByteRun = 15, kFLICopy = 16, kFLIPostageStamp = 18, kFLIHighColorRun = 25;

bool decodeFLIColor256(const UInt8* data, SInt64 size, RGBColor* palette);
/// 6-bit components widened to v × 4 + v / 16 (63 gives 255).
bool decodeFLIColor64(const UInt8* data, SInt64 size, RGBColor* palette);
bool decodeFLIDeltaWords(const UInt8* data, SInt64 size, ODGWorld* world);
bool decodeFLIDeltaBytes(const UInt8* data, SInt64 size, ODGWorld* world);
void decodeFLIBlack(ODGWorld* world);
bool decodeFLIByteRun(const UInt8* data, SInt64 size, ODGWorld* world);
bool decodeFLICopy(const UInt8* data, SInt64 size, ODGWorld* world);
/// The postage stamp is a thumbnail of the frame: nothing is read or written.
void decodeFLIPostageStamp();
bool decodeFLIHighColorRun(const UInt8* data, SInt64 size, ODGWorld* world, SInt64 encodingFLH);

/// One stored FLH pixel (bytes b0, b1 in file order) turned into the frame buffer's
/// RGB555 pixel, high byte first, by the import mode: 0 little-endian 5-5-5, 1
/// little-endian 5-6-5, 2 big-endian 5-6-5; any other mode gives black.
void convertFLHPixel(SInt64 encodingFLH, UInt8* b0, UInt8* b1);

/// Calls the decoder of the type; other types are skipped. False when the sub-chunk's
/// data is damaged: it ends before what it announces, or a run or packet passes its row
/// or the colour table.
bool decodeFLIChunk(UInt16 type, const UInt8* data, SInt64 size, ODGWorld* world, RGBColor* palette,
                    SInt64 encodingFLH);

}  // namespace od
