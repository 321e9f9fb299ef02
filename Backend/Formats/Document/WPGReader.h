// WordPerfect graphics (WPG 1 and 2), parsed by libwpg: the library's drawing calls are
// played by our painter (WPGDecoder/WPGPainter.h) into a white bitmap sized from the
// drawing at the import resolution, which becomes the document's image. Both run in the
// WPG decoder process (ordalith-wpg), so that libwpg, librevenge and libwpd are mapped
// by no conversion of other files.
#pragma once

#include <string>

#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
struct DetectionRequest;

/// Pixels a drawing's bitmap may have; a larger page makes no bitmap.
inline constexpr double kWPGMaxPixels = double(SInt64(1) << 28);

/// Bytes of the compound-document wrapper that some WPG files carry before the drawing.
inline constexpr SInt64 kWPGWrapperLength = 1536;

/// Reads the drawing into the document; only files named .WPG.
bool readWPGImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                  const std::string& fileName, int reportMode);

/// What a parse gave: the drawing, no drawing (not a WPG, damaged, no start of graphics),
/// or a drawing whose bitmap would exceed the pixel budget.
enum class WPGParseResult { Drawn, Failed, OverBudget };

class ODWPGBridge {
 public:
  /// Parses the bytes at the resolution (pixels per inch); on Drawn *context receives the
  /// bitmap, which the caller releases. The backend context (may be null) decodes the
  /// bitmaps the drawing embeds.
  static WPGParseResult parse(const UInt8* bytes, SInt64 length, double resolution, CGContextRef* context,
                              ODBContextManager* backend = nullptr);
};

bool readWPGImageRequest(DetectionRequest& request);

}  // namespace od
