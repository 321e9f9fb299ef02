/*
 * Two independent converters that copy pixel by pixel within each row, because rows on either side
 * can be longer than the pixels they hold.
 */
#include "Effects/Dialogs/Widgets/ODXRGBImages.h"

#include <cstring>

namespace od {

QImage rgbImageFromXRGBRows(const std::uint8_t* pixels, std::int64_t bytesPerRow, int width, int height) {
  if (!pixels || width < 1 || height < 1) return {};
  QImage out(width, height, QImage::Format_RGB888);
  if (out.isNull()) return out;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* src = pixels + std::int64_t(y) * bytesPerRow;
    std::uint8_t* dst = out.scanLine(y);
    // For x = 2, source bytes 9 to 11 go to bytes 6 to 8; source byte 8 is skipped.
    for (int x = 0; x < width; ++x) std::memcpy(dst + 3 * x, src + 4 * x + 1, 3);
  }
  return out;
}

std::vector<std::uint8_t> xrgbRowsFromImage(const QImage& image) {
  // Fixes three bytes per pixel for the copy; a null image stays null and yields an empty vector.
  const QImage rgb = image.format() == QImage::Format_RGB888 ? image : image.convertToFormat(QImage::Format_RGB888);
  const std::size_t w = std::size_t(rgb.width()), h = std::size_t(rgb.height());
  std::vector<std::uint8_t> out(w * h * 4, 0);
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* src = rgb.constScanLine(int(y));
    for (std::size_t x = 0; x < w; ++x) std::memcpy(&out[(y * w + x) * 4 + 1], src + 3 * x, 3);
  }
  return out;
}

}  // namespace od
