// Slice files: a set of named web slices saved from one image, appended to another's
// slice table. The file holds the magic "SLICES REV.1" or "SLICES REV.2", a signed
// 32-bit count and the records in the byte order of the machine that wrote them
// (little-endian): revision 2 records are 520 bytes (QuickDraw Rect top, left, bottom,
// right; a Str255 URL; a Str255 name), revision 1 records 24 bytes (the Rect and 16
// ignored bytes).
#pragma once

#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Platform/CarbonCore/Files.h"

namespace od {

class ODBContextManager;

/// The message reported for a file that is no slice file.
inline constexpr SInt32 kNotASliceFileMessage = 119;

/// Appends the file's slices to the document's slice table, skipping slices that lie
/// outside the image or overlap one already there, and marks the document changed.
/// Problems are reported through the context: message 119 for a file that is no slice
/// file, the file error of a file that ends early (-39). Records are taken only whole,
/// and only with a proper rectangle; reading stops at the end of the file whatever the
/// count says.
void loadSliceFileIntoDocument(ODBContextManager* context, const FSRef* file, ODDocumentData* document);

}  // namespace od
