// The data set of a DICOM file (medical images; with or without the 128-byte preamble
// and "DICM", and the older ACR-NEMA files): recognition, the walk over its elements,
// the attributes that decide how the pixels are read, and the comment lines built from
// the elements the dictionary names. The walk reads the bytes through bounds-checked
// accessors only; every length and offset in the file is taken as hostile.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// How the data set after the file meta group is encoded.
enum class DICOMEncoding : int {
  /// No transfer syntax in the meta group: explicit when signed, each element's value
  /// representation recognised by its second byte; implicit without the signature.
  Guessed = 0,
  ImplicitLittle,
  ExplicitLittle,
  ExplicitBig,
  /// The deflated transfer syntax: the data set is a raw deflate stream (explicit little
  /// endian inside).
  Deflated,
  /// GE's private syntax: implicit little endian, the pixel data's words big endian.
  ImplicitLittleBigPixels,
};

/// What compression the transfer syntax names for the pixel data.
enum class DICOMCompression : int { None = 0, JPEG, JPEGLossless, JPEGLS, JPEG2000, RLE, Other };

/// A transfer syntax the readers know: how its data set is encoded and its pixels coded.
struct DICOMTransferSyntax {
  const char* uid;
  DICOMEncoding encoding;
  DICOMCompression compression;
};
/// Every transfer syntax the readers take by name; any other is explicit little endian
/// with pixels of a compression they do not decode (DICOMCompression::Other).
const std::vector<DICOMTransferSyntax>& dicomTransferSyntaxes();

struct DICOMDataSet {
  bool signature = false;
  DICOMEncoding encoding = DICOMEncoding::Guessed;
  DICOMCompression compression = DICOMCompression::None;
  std::string transferSyntax;
  SInt32 samplesPerPixel = 1;
  SInt32 rows = 0;
  SInt32 columns = 0;
  SInt32 bitsAllocated = 0;
  SInt32 bitsStored = 0;
  /// The top bit of the stored ones within each allocated sample; -1 when the file gives none.
  SInt32 highBit = -1;
  /// 0 unsigned samples, 1 two's complement.
  SInt32 pixelRepresentation = 0;
  /// 0 interleaved colour samples, 1 one plane per colour.
  SInt32 planarConfiguration = 0;
  SInt32 frames = 1;
  double pixelSpacing[2] = {0, 0};
  double windowCenter = 0;
  double windowWidth = 0;
  double rescaleIntercept = 0;
  double rescaleSlope = 1;
  /// The photometric interpretation, trailing blanks dropped ("MONOCHROME2", "RGB" ...).
  std::string photometric;
  /// Offset of the pixel data's value, -1 when none was found; its length, -1 undefined.
  SInt64 pixelOffset = -1;
  SInt64 pixelLength = 0;
  /// Whether the pixel data came from the tag search after the walk lost its way.
  bool pixelsBySearch = false;
  /// Every element the walk met before the pixel data ends within the data.
  bool lengthsFit = true;
  /// After pixel data of a defined length that the data holds, the data set ends inside
  /// an element: bytes too few for an element's header, or an element whose value runs
  /// past the data.
  bool endsInsideAnElement = false;
  /// The pixel data's value representation is OW (words, swapped as words in big endian).
  bool pixelsAsWords = false;
  /// An element of the meta header runs past the data or past the group's stated end:
  /// its length is damaged, and what follows it cannot be found.
  bool metaOverrun = false;

  /// The red, green and blue lookup tables of PALETTE COLOR pixels: each descriptor's
  /// entry count (0 standing for 65,536), the first pixel value it maps and the bits of its
  /// entries, and the entries as the file holds them (words).
  struct PaletteLUT {
    SInt32 entries = -1;
    SInt32 firstValue = 0;
    SInt32 bits = 0;
    std::vector<UInt16> data;
  };
  PaletteLUT palette[3];

  /// Where a deflated data set's stream starts (after the meta group); -1 for others.
  SInt64 deflatedStart = -1;

  bool bigEndianPixels() const {
    return encoding == DICOMEncoding::ExplicitBig || encoding == DICOMEncoding::ImplicitLittleBigPixels;
  }
};

/// Whether the data is DICOM (signature, preamble-less group 0008, or one of the
/// extensions DIC, RVG, ACR, DCM and OIB); without probing, any data is taken.
/// signature tells whether "DICM" stands at 128 (the data set starts at 132).
bool recognizeDICOM(const UInt8* bytes, SInt64 length, std::string_view fileName, bool probing, bool* signature);

/// Walks the data set; comment (a comment block of the record, may be null) receives a
/// line for each element the dictionary names whose value has at most 254 bytes. A
/// deflated data set ends the walk at its stream (deflatedStart); inflated is whether the
/// bytes after the meta group are that stream inflated, walked then as explicit little
/// endian, the meta group's lines not given again.
DICOMDataSet walkDICOMDataSet(const UInt8* bytes, SInt64 length, bool signature, void** comment,
                              bool inflated = false);

/// The dictionary's name of an element (" (RET)" for retired ones), or null.
const char* dicomElementName(UInt16 group, UInt16 element);

}  // namespace od
