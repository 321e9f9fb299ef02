// Small conversions shared by the interface and the core: lengths between pixels and
// physical units at a resolution, display texts of lengths, byte counts and transfer
// times, clamping, hexadecimal texts, a byte swap, the system version and the user's
// language.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// Measurement-unit codes (the numbering of the measurement-unit names).
enum : SInt64 {
  kUnitPixel = 1,
  kUnitMillimetre = 2,
  kUnitCentimetre = 3,
  kUnitInch = 4,
  kUnitPoint = 5,
  kUnitPica = 6,
};

/// A number that is either whole or real, as the conversions answer it.
using UnitNumber = std::variant<SInt64, double>;
inline double unitNumberValue(const UnitNumber& n) {
  return std::holds_alternative<SInt64>(n) ? double(std::get<SInt64>(n)) : std::get<double>(n);
}

class ODUtilities {
 public:
  /// The shared instance.
  static ODUtilities& sharedUtilities();
  /// Whether the system offers the flat (vibrant light) appearance: always here.
  static bool flatAppearance();

  /// The value with that many decimals, none for 0 or fewer ("." as separator).
  std::string nativeExtendedInString(double value, SInt64 decimalDigits, bool localize) const;
  /// Bytes per row, padded to whole 32-bit words (24 bits counted as 32).
  SInt64 nativeBPSModify(SInt32 bitsPerPixel, SInt32 width) const;

  /// A pixel count as a length text in a unit; empty for no value or an unknown unit.
  std::string numberToStringWithKind(SInt64 unit, std::optional<SInt64> pixels, double dpi) const;
  /// A length in a unit as whole pixels (halves away from zero); no value counts as 0
  /// and an unknown unit as pixels.
  SInt64 numberToIntWithKind(SInt64 unit, std::optional<double> length, double dpi) const;
  /// Pixels as a length in a unit (whole for pixels), and the decimals to show it with.
  UnitNumber pixelInUnitConversion(SInt64 pixels, double dpi, SInt64 unit, SInt64* decimalDigits) const;
  /// A length in a unit as whole pixels; the real 0 for an unknown unit.
  UnitNumber unitInPixelConversion(double length, double dpi, SInt64 unit) const;

  /// Low when below low, else high when above high, else the value.
  SInt64 valueInMarginTest(SInt64 value, SInt64 lowMargin, SInt64 highMargin) const;
  double valueInMarginTestReal(double value, double lowMargin, double highMargin) const;

  /// A byte count for display: whole bytes, or with optimal one decimal of KiB/MiB/GiB
  /// (binary units chosen by the user default "ODUnitOfFileAndMemorySizes") or
  /// KB/MB/GB. A negative count gives the text of ">2GB".
  std::string bytesInString(SInt64 count, bool optimal) const;
  std::string bytesInStringLongLong(UInt64 count, bool optimal) const;

  /// Two upper-case hexadecimal digits of the low byte.
  std::string nativeNumberToHex2(SInt64 value) const;
  /// The value of the hexadecimal digits of a text (others skipped), sign-extended
  /// from 32 bits.
  SInt64 nativeHexToNumber(std::string_view text) const;

  /// The time a transfer takes at a rate in bytes per second: "<s> s" below a minute,
  /// else "<m> min <s> s". A rate of 0 or less counts as no time.
  std::string wwwTimeAtRateForFileSize(SInt64 size, SInt64 rate) const;

  /// Lengths between units at a resolution; the same or an unknown unit leaves them.
  double convertValue(double value, SInt64 fromUnit, SInt64 toUnit, double dpi) const;
  CGPoint convertPoint(CGPoint point, SInt64 fromUnit, SInt64 toUnit, double dpi) const;
  CGSize convertSize(CGSize size, SInt64 fromUnit, SInt64 toUnit, double dpi) const;
  CGRect convertRect(CGRect rect, SInt64 fromUnit, SInt64 toUnit, double dpi) const;

  /// Reverses the order of four bytes in place.
  void swap4BytesIntegerData(void* bytes) const;

  /// The system version packed as 0x1000 + 16 x minor (+ patch for the exact form).
  UInt64 currentSystemVersion() const;
  UInt64 currentExactSystemVersion() const;

  /// Whether the user's first preferred language contains "en", "de", "da", "it".
  bool englishLanguage() const;
  bool germanLanguage() const;
  bool danishLanguage() const;
  bool italianLanguage() const;
  /// Whether the current locale's identifier contains "fr".
  bool frenchLanguage() const;
  /// The first two characters of the first preferred language.
  std::optional<std::string> languageCode() const;
};

// ---- The core's entry points ---------------------------------------------------

/// The value with n decimals when n is above 0, else with none.
std::string formatDoubleWithDecimals(SInt64 decimals, double value);
SInt32 coreHexToNumber(std::string_view text);
std::string coreFormatWithDecimals(SInt64 decimals, double value);
std::string coreNumberToHex2(UInt32 value);
SInt32 coreBytesPerRow(SInt32 bitsPerPixel, SInt32 width);
/// The byte-count text of bytesInString into *out.
void formatByteCount(std::string* out, SInt64 count, bool optimal);

}  // namespace od
