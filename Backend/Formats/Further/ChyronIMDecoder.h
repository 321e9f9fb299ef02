// Chyron Liberty Paint (.IM) pictures: a record table pointing at an image header, a
// stream of run counts and a stream of 32-bit pixels, placed on a canvas.
#pragma once

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

struct ODGWorld;

/// Decodes the file's bytes into a new 32-bit world of the canvas's size (cleared, the
/// image placed on it; stream pixels R, G, B, A land as A, R, G, B). Returns 0 and sets
/// *world, *width, *height and *bits; -1 for a file it cannot decode (no CC DD
/// signature, no image header, a header kind other than 15); kODGWorldBufferFailed when
/// the canvas is larger than the data's budget or memory allows. Nothing is read past
/// length bytes and nothing written outside the canvas; when the streams end before the
/// image does, *cut (when given) is set and the rows decoded so far stay.
int decodeChyronIMImage(const UInt8* bytes, SInt64 length, ODGWorld** world, SInt64* width, SInt64* height,
                        SInt64* bits, bool* cut = nullptr);

}  // namespace od
