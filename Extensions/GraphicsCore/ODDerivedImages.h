// Image data and images derived from others, for the interface and the core: PNG and
// TIFF encodings, a black-and-white map, a pixel comparison of two TIFF encodings, the
// swatches of the fill patterns, the crop of transparent rows, the colour histogram,
// and the shaded layer images of the browser's image layers and previews.
//
// Functions whose names begin with new answer an image the caller releases; images
// kept for the process are not to be released.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Extensions/GraphicsCore/ODColorExtensions.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

using ODImageData = std::vector<std::uint8_t>;

/// PNG data of the image; nothing for a null image or a failed encoding.
std::optional<ODImageData> pngDataFromCGImage(CGImageRef image);
/// Writes the image as a TIFF file at the path (through a temporary file); true on success.
bool dumpODImage(CGImageRef image, const std::string& path);
/// TIFF data of the image; nothing on failure.
std::optional<ODImageData> dumpDataFromODImage(CGImageRef image);
/// The image as a Windows bitmap (24-bit rows over white, bottom row first) written by
/// the bitmap writer; nothing for a null image or when writing fails.
std::optional<ODImageData> BMPRepresentation(CGImageRef image);

/// One byte per pixel, rows from the top: 1 where the luminance (0.299 R + 0.587 G +
/// 0.114 B) is below one half, else 0. Empty for a null or empty image.
std::vector<std::uint8_t> blackAndWhiteBitmap(CGImageRef image);

/// True when both TIFF encodings decode to images of the same size, both with alpha or
/// both without, whose pixels have equal colours wherever either is not fully
/// transparent. The data is outside input: it is decoded under the TIFF reader's
/// memory limits, and what cannot be read compares unequal.
bool isEqualTIFFData(const ODImageData& a, const ODImageData& b);

/// The swatch of fill pattern index (0-based; pattern number index + 1): a mask pattern
/// painted in the fore colour over the back colour, a colour pattern as it is. Null (and
/// a reported inconsistency) when the pattern has no image.
CGImageRef newImageForPatternAtIndex(long index, const ODColor& foreColor, const ODColor& backColor);

/// The image without the fully transparent rows above and below its content, at full
/// width. Null for a null image, an image without alpha, and an image with no visible
/// pixel at all (the caller keeps the uncropped image).
CGImageRef newCGImageByTruncatingTransparentSidesInImage(CGImageRef image);

/// 256 counts per channel of the 8-bit values (16-bit values divided by 256) of an image
/// of four components of 8 or 16 bits; false, and the results untouched, for any other.
bool histogramRed(std::vector<std::uint32_t>* red, std::vector<std::uint32_t>* green,
                  std::vector<std::uint32_t>* blue, CGImageRef image);

/// A 320 x 320 shade: black at alpha 0.5 at the bottom to black at alpha 1 at the top.
CGImageRef shadowLayerImage();
/// The resources' "DefaultLayerImage.tiff" reduced to fit 512 x 512; null when absent.
CGImageRef defaultLayerImage();
/// The default layer image with the shade drawn over its visible pixels.
CGImageRef defaultLayerReflectionImage();
/// The image with the shade drawn over its visible pixels.
CGImageRef newReflectionImageFromImage(CGImageRef image);

}  // namespace od
