// Version-2 PICT data of a document or of its floating selection: one DirectBitsRect
// of 32-bit pixels, PackBits-packed by component, without the 512-byte file header.
#pragma once

#include <cstdint>
#include <vector>

#include "Backend/Shared/ImageRecord/ODDocumentData.h"

namespace od {

class ODBContextManager;

/// The encoder's limits: a side of at most 65,535 pixels and 4 × width below 16,381.
bool canEncodePICT(std::size_t width, std::size_t height);
/// Encodes the whole context at the resolutions (whole numbers, 72 when 0); false for
/// a size the format cannot hold or a context that cannot be read. With withFileHeader
/// the picture follows the 512 zero bytes that start a PICT file.
bool createPICTDataFromContext(CGContextRef context, SInt32 xdpi, SInt32 ydpi, std::vector<UInt8>* out,
                               bool withFileHeader = false);
/// The PICT of the document's pixels (the floating selection with useSelection) at
/// its resolution, in a new locked Handle the caller disposes of; null when it cannot
/// be encoded (then, with showAlert, the width alert on the main thread).
Handle createPICTHandleFromDocument(ODBContextManager* context, ODDocumentData* document, bool useSelection,
                                    bool showAlert);
void showPICTWidthAlert();

}  // namespace od
