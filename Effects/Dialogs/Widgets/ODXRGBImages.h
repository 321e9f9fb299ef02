// 8-bit XRGB rows (a padding or alpha byte, then red, green, blue: the layout the Velcron
// and Mordane engines read) to and from Qt's RGB images.
#pragma once

#include <QImage>
#include <cstdint>
#include <vector>

namespace od {

/// An RGB image of the rows; null for an empty size.
QImage rgbImageFromXRGBRows(const std::uint8_t* pixels, std::int64_t bytesPerRow, int width, int height);
/// The image's pixels as tightly packed XRGB rows (padding byte 0).
std::vector<std::uint8_t> xrgbRowsFromImage(const QImage& image);

}  // namespace od
