// XPS documents through libgxps: the page count of a file and the picture of one page
// at a resolution, drawn by cairo on white; the reader of ".xps" files opens one page
// (chosen by the multi-page open preferences) at 72 pixels per inch.
#pragma once

#include <string>

#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
struct DetectionRequest;
struct FSRef;

/// The pixels a page may have; a page whose size at the resolution asks for more (the
/// size is the file's to say) is refused.
inline constexpr double kXPSMaxPixels = double(SInt64(1) << 28);

class ODXPSImport {
 public:
  /// The pages of every document of the file; 0 when it cannot be opened.
  static SInt32 pagesOfXPSDocument(const std::string& path);
  /// The page (from 0) at the resolution in pixels per inch; null when the file cannot
  /// be opened, has no such page, or the page would exceed kXPSMaxPixels. Released by
  /// the caller.
  static CGImageRef imageFromXPSDocument(const std::string& path, SInt32 pageIndex, double resolution);
  /// The same as an XRGB bitmap; *overBudget tells a page refused for its size.
  static CGContextRef bitmapFromXPSDocument(const std::string& path, SInt32 pageIndex, double resolution,
                                            bool* overBudget = nullptr);
};

/// Opens a file named .XPS: one page at 72 pixels per inch, the page count and the page
/// chosen kept in the image record for a document of several pages. With firstPageOnly
/// (a preview) the first page is taken without asking. The bytes are not used: the
/// library reads the file.
bool readXPSDocument(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                     const std::string& fileName, SInt32 alertKind, FSRef file, void* subImageState,
                     bool firstPageOnly);
/// The detection chain's entry: readXPSDocument with the request's values.
bool readXPSImageRequest(DetectionRequest& request);

}  // namespace od
