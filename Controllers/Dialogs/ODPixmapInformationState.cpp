/*
 * Collects a document's pixmap facts into a plain value and formats them with localized unit
 * words. ofDocument fetches everything in one bridge call, copies the colours into a fixed array
 * and releases the block. The string methods then need only the stored fields.
 */
#include "Controllers/Dialogs/ODPixmapInformationState.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Backend/Utils/StringLists/Localization.h"
#include "Effects/Entries/ODEffectsBridge.h"
#include "Backend/Utils/SizedBlock.h"

namespace od {
namespace {

// The format must take a double and then a string, in that order. Text beyond 95 characters is cut
// off.
std::string formatted(const char* format, double value, const char* word) {
  char text[96];
  std::snprintf(text, sizeof text, format, value, getLocalizedString(word).c_str());
  return text;
}

std::string whole(std::int64_t value, const char* word) {
  return std::to_string(value) + " " + getLocalizedString(word);
}

}  // namespace

ODPixmapInformation ODPixmapInformation::ofDocument(ODDocumentData* document) {
  ODPixmapInformation info;
  SInt64 w = 0, h = 0, depth = 0, memory = 0;
  double x = 72, y = 72;
  SInt32 colours = 0;
  RGBColor* palette = nullptr;
  ODEffectsBridge::pixmapInformationFromDocumentData(document, &w, &h, &x, &y, &depth, &colours, &memory, &palette);
  info.pixelWidth = w;
  info.pixelHeight = h;
  info.horizontalResolution = x;
  info.verticalResolution = y;
  info.depth = depth;
  info.colorUsed = colours;
  info.memoryUsed = memory;
  if (palette) {
    // Cells beyond the colours used are black, whatever the block holds there.
    const std::size_t used = std::size_t(std::clamp<SInt32>(colours, 0, 256));
    // Only the copy is limited: with 300 colours, 256 are copied while colorUsed still says 300.
    std::copy(palette, palette + used, info.palette.begin());
    // Must follow the copy, which reads from this block.
    disposeSizedBlock(&palette);
  }
  return info;
}

std::string ODPixmapInformation::sideString(std::int64_t pixels, double resolution, int unit) {
  // 3000 pixels at 300 per inch give 10 inches, or 25.4 cm. A zero, negative or non-finite
  // resolution gives 0 instead of a division; the pixel text does not depend on it.
  const double inches = resolution > 0 && std::isfinite(resolution) ? double(pixels) / resolution : 0;
  switch (unit) {
    case 1: return whole(pixels, "pixels");
    case 2: return formatted("%.1f %s", inches, "inch");
    case 3: return formatted("%.1f %s", inches * 2.54, "cm");
    default: return " ";
  }
}

std::string ODPixmapInformation::horizontalResolutionString() const {
  return formatted("%.1f %s", horizontalResolution, "ppi");
}
std::string ODPixmapInformation::verticalResolutionString() const {
  return formatted("%.1f %s", verticalResolution, "ppi");
}
std::string ODPixmapInformation::depthString() const { return whole(depth, "Bits"); }
std::string ODPixmapInformation::memoryUsedString() const { return whole(memoryUsed, "Bytes"); }

}  // namespace od
