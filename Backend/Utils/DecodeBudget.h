// What a reader may spend on the pixels of a file, and how it says that the file's data
// ended before its picture did.
//
// A few bytes of header must not buy gigabytes: the bytes of the layer a picture becomes
// are held to a budget that grows with the data that arrived. A picture whose data ran
// out still opens with the part that arrived; the reader reports it once, on standard
// error, and the load is marked so that the open road's callers (a batch) can tell a
// partial picture from a whole one.
#pragma once

#include <string_view>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// Bytes of decoded pixels that dataLength bytes of coded data may buy: 64 MiB for any
/// file, 4,096 bytes for each byte of data beyond that.
SInt64 decodeBudgetForData(SInt64 dataLength);

/// Bits per pixel of the layer a world of worldBits becomes: 32 for every depth up to 32
/// (palette and bilevel pictures are shown in colour), the depth itself above.
SInt64 layerBitsForWorld(SInt64 worldBits);

/// Bytes of a width × height picture at bitsPerPixel with rows laid out as a world's,
/// counted in 64 bits; -1 when a side or the depth is negative, the rows do not fit a
/// world, or the bytes exceed budget.
SInt64 pictureBytesWithinBudget(SInt64 width, SInt64 height, SInt64 bitsPerPixel, SInt64 budget);

/// Whether the layer of a width × height picture decoded into a world of worldBits fits
/// the budget of dataLength bytes of data.
bool layerFitsDataBudget(SInt64 width, SInt64 height, SInt64 worldBits, SInt64 dataLength);

/// The reader's data ended before its picture did: writes "[OD] The data of file
/// "name" ends before the picture does; only the part that arrived is shown." to
/// standard error (once per load) and marks the load of the calling thread as damaged.
void reportIncompleteImageData(std::string_view fileName);
/// The open road clears the mark when it starts a load.
void clearIncompleteImageData();
/// Whether a reader reported incomplete data since the mark was last cleared.
bool incompleteImageDataReported();

}  // namespace od
