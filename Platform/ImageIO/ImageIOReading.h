// The platform image reader for the TIFF images our own decoders leave alone (CIELab,
// 32-bit and float samples, compressed samples deeper than 8 bits, BigTIFF, compressions
// only libtiff decodes): a thin layer over libtiff that decodes one page held in memory
// into a new bitmap context, every error libtiff raises on its pixels being damage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// What the reader was asked for and what it found.
struct ImageIOReadResult {
  CGContextRef context = nullptr;  // the caller's reference
  std::int64_t bitsPerPixel = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  double xResolution = 72;
  double yResolution = 72;
  std::string formatName;
  /// Non-empty when libtiff could not decode the page's data (a strip or tile that does
  /// not decode, an error it reported while decoding): what went wrong. The context then
  /// holds the rows before the first that failed, the rest left blank; the caller
  /// reports the file damaged.
  std::string damage;
  /// The page's embedded ICC profile, as libtiff reads it; empty without one.
  std::vector<std::uint8_t> iccProfile;
};

/// Reads page imageIndex of the TIFF in bytes. keepAlpha keeps an alpha channel in the
/// context (premultiplied first); sixteenBit asks for 16 bits per component where the
/// samples have more than 8. The Lab flag and the profile bytes are accepted for the
/// callers' sake; libtiff converts CIELab to RGB itself. Images larger than maxPixels
/// pixels are refused. 0 on success (see ImageIOReadResult::damage), -11 when the bytes
/// cannot be opened as an image, -108 when memory is short. Floating-point samples of
/// 16, 32 or 64 bits and integer samples of 32 bits come as 16-bit grey or RGB, floats
/// clamped to 0…1.
int readImageWithImageIO(const std::uint8_t* bytes, std::int64_t length, ImageIOReadResult* result, bool keepAlpha,
                         bool lab, const std::uint8_t* iccProfile, std::int64_t iccLength, std::int32_t imageIndex,
                         bool sixteenBit, std::int64_t maxPixels);

/// What a reader that keeps the picture's own layout asks besides.
struct ImageIOReadOptions {
  /// Grey and CMYK pictures keep their model: grey into an 8-bit grey context (16-bit
  /// with sixteenBit and deeper samples) unless its alpha is kept (then RGB with alpha);
  /// CMYK into a 32-bit context, component k in byte k, never with alpha (sixteenBit
  /// does not apply); RGB of deeper samples without a kept alpha into 64 bits with
  /// sixteenBit. Off: every picture comes as RGB, as above.
  bool ownColourModels = false;
  /// 16-bit samples keep their 16 bits (with sixteenBit), whatever ownColourModels says:
  /// grey without a kept alpha as 16-bit grey, RGB without one as 64 bits, RGB or grey
  /// with a kept straight alpha as 64 bits beside a 16-bit alpha context, and CMYK as
  /// 64-bit RGB (its kept alpha, the fifth sample, likewise in a 16-bit context).
  bool deepSamples = false;
  /// False: a thumbnail of at most thumbnailMaxSize pixels on its longer side is asked.
  /// One of at least 512 pixels on both sides is given at that size; a smaller one is
  /// the whole picture at a quarter of its size (halved again for data beyond
  /// 1,000,000,000 bytes).
  bool fullImage = true;
  std::int64_t thumbnailMaxSize = 0;
  /// CMYK, or RGB with a straight alpha, when the alpha is kept: receives a grey context
  /// of the inverted alpha (255 fully transparent; 8 bits, or 16 with deepSamples for
  /// 16-bit samples); the caller releases it.
  CGContextRef* alphaContext = nullptr;
};
int readImageWithImageIO(const std::uint8_t* bytes, std::int64_t length, ImageIOReadResult* result, bool keepAlpha,
                         bool lab, const std::uint8_t* iccProfile, std::int64_t iccLength, std::int32_t imageIndex,
                         bool sixteenBit, std::int64_t maxPixels, const ImageIOReadOptions& options);

/// The reason libtiff refuses directory imageIndex of the TIFF in bytes (the first error
/// it raises reading it; its warnings are passed over), or empty when it takes the
/// directory. Only the directory is read, never the pixels.
std::string tiffDirectoryError(const std::uint8_t* bytes, std::int64_t length, std::int32_t imageIndex);

/// Whether libtiff here decodes the compression (its codec is configured).
bool platformReaderDecodesCompression(int compression);
/// TIFF samples only the platform reader takes, in every layout and compression: 32 and
/// 64 bits of any kind, floats of 16 bits, signed integers of 8 and 16 bits (which it
/// shifts by half their range, as it does the wider ones; sampleFormat as the tag has it,
/// 1 when none).
bool isWideTIFFSample(int bitsPerSample, int sampleFormat);
/// Whether colours beside an extra sample of this kind (the ExtraSamples value) are
/// premultiplied by it. The first extra sample is the alpha whatever its kind: associated
/// (1), straight (2) and unspecified (0), which is straight too.
bool tiffExtraSampleIsAssociated(int extraSample);
/// The compression codes of every codec libtiff here has configured.
std::vector<int> platformReaderCompressions();

}  // namespace od
