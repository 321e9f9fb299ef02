// Slice files: a set of named web slices saved from one image, appended to another's
// slice table. The file holds the magic "SLICES REV.1" or "SLICES REV.2", a signed
// 32-bit count and the records in the byte order of the machine that wrote them
// (little-endian): revision 2 records are 520 bytes (QuickDraw Rect top, left, bottom,
// right; a Str255 URL; a Str255 name), revision 1 records 24 bytes (the Rect and 16
// ignored bytes).
#pragma once

#include <string>
#include <vector>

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

/// One slice of a slice file: its rectangle (top-down) and its texts as the file holds them.
struct SliceFileEntry {
  Rect frame{};
  std::string url;
  std::string name;
};

/// The slices of a slice file for an image of the size, in file order, reported like the
/// loading above: at most 400, those starting in the last column or row or beyond it
/// dropped, the others cut to the image. The document is not touched.
std::vector<SliceFileEntry> loadSlicesFromFile(ODBContextManager* context, const FSRef* file, SInt32 width,
                                          SInt32 height);

/// Writes the document's slices as a revision 2 slice file (type 'SLIC', creator '8BIM'),
/// texts cut to 255 bytes. An existing file of the name is replaced only once the new one
/// is complete. False, with the error reported, when it is not written.
bool saveSlicesToFile(ODBContextManager* context, const std::string& path, const ODDocumentData* document);

/// The document's slices as an HTML image map: one AREA per slice in table order, with
/// its QuickDraw coordinates (left, top, right, bottom) and its link.
std::string sliceImageMap(const ODDocumentData* document);

}  // namespace od
