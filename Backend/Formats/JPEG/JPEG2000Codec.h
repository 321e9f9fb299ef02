// JPEG 2000 pictures (JP2 files and raw codestreams, ISO/IEC 15444-1) through OpenJPEG:
// decoding into a bitmap context with the profile, XMP, IPTC, Photoshop resources and
// resolution of the file's boxes, and encoding a bitmap as an OpenJPEG codestream inside
// JP2 boxes written here (header, colour, channel definitions, resolution, UUID boxes).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

struct ODGWorld;

struct ProgressReporter;

/// The largest picture (width × height of the header) decoded.
inline constexpr SInt64 kJPEG2000MaxPixelCount = SInt64(1) << 28;
/// The most components decoded; further ones are left out.
inline constexpr SInt32 kJPEG2000MaxComponents = 4;
/// A component whose bit depth differs from the first one's.
inline constexpr OSErr kJPEG2000DepthMismatch = -35;
/// Data the codec cannot decode (no JPEG 2000, damaged or cut short).
inline constexpr OSErr kJPEG2000Undecodable = -39;

/// Colour-space codes of a decoded picture.
enum JPEG2000ColourSpace : int {
  kJ2KGrey = 10,
  kJ2KRGB = 20,
  kJ2KYCbCr = 30,
  kJ2KCMYK = 50,
};

/// UUIDs of the metadata boxes.
inline constexpr UInt8 kJP2XMPUUID[16] = {0xBE, 0x7A, 0xCF, 0xCB, 0x97, 0xA9, 0x42, 0xE8,
                                          0x9C, 0x71, 0x99, 0x94, 0x91, 0xE3, 0xAF, 0xAC};
inline constexpr UInt8 kJP2PhotoshopUUID[16] = {0x2C, 0x4C, 0x01, 0x00, 0x85, 0x04, 0x40, 0xB9,
                                                0xA0, 0x3E, 0x56, 0x21, 0x48, 0xD6, 0xDF, 0xEB};
inline constexpr UInt8 kJP2IPTCUUID[16] = {0x33, 0xC7, 0xA4, 0xD2, 0xB8, 0x1D, 0x47, 0x23,
                                           0xA0, 0xBA, 0xF1, 0xA3, 0xE0, 0x97, 0xAD, 0x38};
/// "JpgTiffExif->JP2": the box of an EXIF block (its TIFF structure).
inline constexpr UInt8 kJP2EXIFUUID[16] = {'J', 'p', 'g', 'T', 'i', 'f', 'f', 'E',
                                           'x', 'i', 'f', '-', '>', 'J', 'P', '2'};

/// What decodeJPEG2000Image gives back.
struct JPEG2000Decoded {
  /// 8- or 16-bit grey (one grey component; depths above 8 spread over 16 bits),
  /// 32-bit CMYK (component k in byte k), 64-bit RGB for three full-size components
  /// deeper than 8 bits (R, G, B, opaque, 16 bits each least significant byte first,
  /// spread as grey is), else 32-bit alpha first (A, R, G, B; colours
  /// premultiplied when the picture has alpha, unless straight alpha was asked). The caller releases it; it is handed
  /// back also after a failed decoding once it was made.
  CGContextRef context = nullptr;
  /// Asked for with rgbRows: a plain 8-bit RGB picture (three full-size components, no
  /// alpha) as 24-bit rows (R, G, B) instead of a context, for a picture that goes to a
  /// writer unchanged. The caller takes it over (releaseJPEG2000Decoded disposes of it).
  ODGWorld* rgbRows = nullptr;
  bool rgbRowsWanted = false;
  /// Asked for with alphaRows: an RGB picture with alpha as the rows a layer is made from,
  /// the colours as coded: 32-bit A, R, G, B, or 64-bit R, G, B, A (16 bits each, least
  /// significant byte first, spread as grey is) where every component is deeper than 8
  /// bits and at full size. The caller takes it over (releaseJPEG2000Decoded disposes of it).
  ODGWorld* alphaRows = nullptr;
  bool alphaRowsWanted = false;
  bool cmyk = false;
  SInt64 width = 0;
  SInt64 height = 0;
  SInt64 bitsPerPixel = 0;
  int colourSpace = 0;
  /// The components the picture has (grey with alpha counts as 4).
  SInt32 components = 0;
  std::vector<UInt8> icc;
  std::vector<UInt8> xmp;
  std::vector<UInt8> photoshopResources;
  /// The body of the first EXIF UUID box.
  std::vector<UInt8> exif;
  /// The bodies of the IPTC UUID boxes, in file order.
  std::vector<std::vector<UInt8>> iptc;
  /// Capture (else display) resolution in dots per inch; 0 when absent.
  SInt32 xResolution = 0;
  SInt32 yResolution = 0;
  /// Set when the codestream is damaged though a codec decoded it: what is wrong, in words.
  std::string damage;
};

/// Releases the context and empties the record.
void releaseJPEG2000Decoded(JPEG2000Decoded* decoded);

/// Decodes a JP2 file or a raw codestream held in memory (or, without data, the file's
/// data fork). 0, a file error, memFullErr for a header beyond kJPEG2000MaxPixelCount
/// or the data's budget (width and height then say the size refused),
/// kJPEG2000DepthMismatch, or kJPEG2000Undecodable. With
/// straightAlpha the colours of a picture with alpha stay as coded. With rgbRows a plain
/// 8-bit RGB picture comes back in out->rgbRows, with alphaRows an RGB picture with alpha
/// in out->alphaRows (any other in out->context).
OSErr decodeJPEG2000Image(const UInt8* data, SInt64 length, const FSRef* file, JPEG2000Decoded* out,
                          ProgressReporter* progress, bool straightAlpha = false, bool rgbRows = false,
                          bool alphaRows = false);
/// For tests: pictures are decoded by OpenJPEG alone, not by Grok first (both give the
/// same pictures).
inline bool jpeg2000DecodeByOpenJPEGAlone = false;

/// The first component of a picture as the samples it codes, for readers that map
/// them themselves (a DICOM window).
struct JPEG2000Samples {
  SInt64 width = 0;
  SInt64 height = 0;
  int bits = 0;
  bool isSigned = false;
  /// Row after row, one byte per sample or two (two's complement, the high byte first).
  std::vector<UInt8> words;
};

/// Decodes a JP2 file or a raw codestream held in memory into its first component's
/// samples, bytesPerSample (1 or 2) each. The codes of decodeJPEG2000Image.
OSErr decodeJPEG2000Samples(const UInt8* data, SInt64 length, int bytesPerSample, JPEG2000Samples* out);

/// What encodeJPEG2000Image writes.
struct JPEG2000EncodeSettings {
  /// 0 grey (8-bit grey pixels), 1 RGB (32-bit alpha-first pixels), 2 CMYK (32-bit).
  int kind = 1;
  std::span<const UInt8> icc;
  std::span<const UInt8> iptc;
  std::span<const UInt8> xmp;
  /// The EXIF block as its TIFF structure.
  std::span<const UInt8> exif;
  /// Photoshop image resources ("8BIM" records, without the "Photoshop 3.0" heading).
  std::span<const UInt8> photoshop;
  SInt32 xResolution = 72;
  SInt32 yResolution = 72;
  /// Lossy (9/7 wavelet) with the target size when it is above 0, else the quality
  /// (1 to 100); lossless (5/3) otherwise.
  bool lossy = false;
  SInt64 targetSize = 0;
  SInt32 quality = 100;
  /// RGB with its alpha (byte 0) as a fourth, opacity, channel.
  bool alpha = false;
};

/// The JP2 file of width × height pixels (rows rowBytes apart) as bytes. 0, memFullErr,
/// paramErr for a size or kind the codec cannot take, or kJPEG2000Undecodable when the
/// codec fails.
OSErr encodeJPEG2000ToBytes(const UInt8* pixels, SInt64 rowBytes, SInt64 width, SInt64 height,
                            const JPEG2000EncodeSettings& settings, std::vector<UInt8>* out);
/// The same, written into the open fork from its mark; ioErr when the write fails.
OSErr encodeJPEG2000Image(FSIORefNum fork, const UInt8* pixels, SInt64 rowBytes, SInt64 width, SInt64 height,
                          const JPEG2000EncodeSettings& settings, ProgressReporter* progress);

/// The offset of the first codestream start (FF 4F FF 51) at or after from; -1 when
/// there is none.
SInt64 findJPEG2000CodestreamStart(const UInt8* data, SInt64 length, SInt64 from);

}  // namespace od
