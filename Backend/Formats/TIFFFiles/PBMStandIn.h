// Binary PBM (P4) images into the document: the one-bit files the JBIG decoder writes.
#pragma once

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODDocumentData;

/// Reads a P4 file (header with comments, packed rows, set bits black) into a one-bit
/// world committed to the document's layer: palette white at entry 0, black at entry 1.
/// Rows the data does not reach stay white. False for anything but P4 or a size the
/// data cannot hold a row of. With setBitsWhite the bits are inverted on the way (for
/// data whose set bits mean white).
bool readPBMStandIn(ODDocumentData* document, const UInt8* data, SInt64 length, bool setBitsWhite = false);

}  // namespace od
