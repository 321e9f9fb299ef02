// The facts of the pixmap information dialog without a toolkit: the picture's size (of
// the selection when there is one), resolution, depth, colours used, the bitmap's memory
// and the first 256 colours it uses, with the strings the dialog shows.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODDocumentData;

struct ODPixmapInformation {
  std::int64_t pixelWidth = 0, pixelHeight = 0;
  double horizontalResolution = 72, verticalResolution = 72;
  std::int64_t depth = 0;
  std::int64_t colorUsed = 0;
  std::int64_t memoryUsed = 0;
  /// The colours used, then black.
  std::array<RGBColor, 256> palette{};

  /// Read from the document through the effects' entry.
  static ODPixmapInformation ofDocument(ODDocumentData* document);

  /// Unit 1 pixels, 2 inches, 3 centimetres.
  std::string widthString(int unit) const { return sideString(pixelWidth, horizontalResolution, unit); }
  std::string heightString(int unit) const { return sideString(pixelHeight, verticalResolution, unit); }
  std::string horizontalResolutionString() const;
  std::string verticalResolutionString() const;
  std::string depthString() const;
  std::string memoryUsedString() const;

 private:
  static std::string sideString(std::int64_t pixels, double resolution, int unit);
};

}  // namespace od
