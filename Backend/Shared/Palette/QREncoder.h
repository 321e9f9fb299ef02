// QR code (model 2) encoder: text to the module matrix of a symbol of version 1 to 40
// at error-correction level L, M, Q or H, handed back as a packed bit map. Numeric,
// alphanumeric and 8-bit segments with a bit-saving split, the smallest version that
// holds the data, Reed-Solomon blocks over GF(256) (x^8 + x^4 + x^3 + x^2 + 1), and the
// data mask of the lowest penalty.
//
// Every encoder keeps its working state in its own instance, so encodings may run at
// the same time on different threads; encodeQRCode makes one for each call.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// Bytes of the output bit map: enough for 177 x 177 modules.
inline constexpr std::size_t kQROutputBytes = 3917;
/// Segments a text may split into; also the most data codewords of any symbol.
inline constexpr std::size_t kQRMaxSegments = 2956;

/// Encodes text (length 0: up to its NUL) at level 0 (L) to 3 (H) into output (3,917
/// bytes, cleared first; bit row x size + column, top bit first, 1 = dark). Version 0
/// picks the smallest that holds the text. The symbol size, or -1 for an empty text, a
/// text no symbol at the level holds, or a requested version too small.
SInt32 encodeQRCode(SInt32 level, SInt32 version, const UInt8* text, SInt32 length, UInt8* output);

/// Data codewords of a version at a level (0 for others).
SInt32 qrDataCodewordCount(SInt32 version, SInt32 level);
bool isQRNumericChar(UInt8 c);
bool isQRAlphanumericChar(UInt8 c);
/// 0-9 for digits, 10-35 for A-Z, then space $ % * + - . / : as 36 to 44.
SInt32 qrAlphanumericValue(UInt8 c);
/// Bits of a segment of mode (0 numeric, 1 alphanumeric, 2 8-bit) and character count,
/// with the count widths of version group 0 (1-9), 1 (10-26) or 2 (27-40).
SInt32 qrSegmentBitLength(SInt32 mode, SInt32 count, SInt32 group);

class QREncoderState {
 public:
  struct Segment {
    UInt8 mode;
    SInt32 count;
  };

  SInt32 encode(SInt32 level, SInt32 version, const UInt8* text, SInt32 length, UInt8* output);

  // The steps, in the order encode runs them (public for the tests).
  /// Appends count bits of value at bit position; the new position, or -1 past the
  /// capacity.
  SInt32 appendQRBits(SInt32 position, UInt32 value, SInt32 count);
  /// Splits and merges the segments for the version group and writes the bit stream;
  /// false when it does not fit (or the text has more runs than segments fit).
  bool encodeQRSegments(const UInt8* text, SInt32 length, SInt32 group);
  /// The smallest version from the requested one's group that holds the text; 0 for none.
  SInt32 chooseQRVersion(SInt32 requested, const UInt8* text, SInt32 length);
  void computeQRErrorCorrection(UInt8* block, SInt32 dataCount, SInt32 eccCount);
  void placeQRFinderPattern(SInt32 column, SInt32 row);
  void placeQRAlignmentPattern(SInt32 column, SInt32 row);
  void placeQRVersionInformation();
  void placeQRFunctionPatterns();
  void placeQRCodewords();
  void applyQRMask(SInt32 mask);
  void placeQRFormatInformation(SInt32 mask);
  SInt32 scoreQRMaskPenalty() const;
  void buildQRModuleMatrix();
  void setQROutputBit(UInt8* output, SInt32 index) const;

  const std::vector<Segment>& segments() const { return segments_; }
  SInt32 dataBitLength() const { return bitLength_; }
  const UInt8* dataCodewords() const { return data_.data(); }
  SInt32 version() const { return version_; }
  SInt32 mask() const { return mask_; }
  /// Whether the module at (column, row) is dark after the matrix was built.
  bool isDark(SInt32 column, SInt32 row) const { return (module(column, row) & 0x11) != 0; }

 private:
  UInt8& module(SInt32 column, SInt32 row) { return matrix_[std::size_t(column) * 177 + std::size_t(row)]; }
  UInt8 module(SInt32 column, SInt32 row) const { return matrix_[std::size_t(column) * 177 + std::size_t(row)]; }
  void setFunction(SInt32 column, SInt32 row, bool dark);

  SInt32 level_ = 0;
  SInt32 mask_ = -1;
  SInt32 version_ = 1;
  SInt32 size_ = 21;
  std::vector<Segment> segments_;
  SInt32 bitLength_ = 0;
  std::array<UInt8, kQRMaxSegments> data_{};
  std::array<UInt8, 3706> codewords_{};
  std::array<UInt8, 153> work_{};
  std::array<UInt8, 177 * 177> matrix_{};
};

}  // namespace od
