/*
 * Turns lengths, byte counts, times and hexadecimal numbers into other units or display texts, and
 * answers questions about the system version and language. Length conversions go through inches:
 * pixels are divided by the resolution, and unitsPerInch gives the factor for the other units.
 * Methods and core functions call each other in both directions: the methods leave number
 * formatting to the core functions, while formatByteCount goes through the shared instance. The
 * class has no fields; results that depend on user defaults, translations, locale or preferred
 * languages look them up on each call.
 */
#include "Backend/Utils/Services/ODUtilities.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/PreferenceHooks.h"
#include "Backend/Utils/StringConversions.h"
#include "Backend/Utils/StringLists/Localization.h"

namespace od {

namespace {

// Relies on the unit codes running from 1 to 6 without a gap. Callers check here before using
// unitsPerInch, which answers 1.0 for an unknown code too.
bool isKnownUnit(SInt64 unit) { return unit >= kUnitPixel && unit <= kUnitPica; }

/// Units per inch; the pixel counts as one once the value has been divided by the
/// resolution.
double unitsPerInch(SInt64 unit) {
  switch (unit) {
    case kUnitMillimetre: return 25.4;
    case kUnitCentimetre: return 2.54;
    case kUnitPoint: return 72.0;
    case kUnitPica: return 6.0;
    default: return 1.0;  // pixel, inch
  }
}

// The longest 64-bit number takes 20 characters with its sign, so 24 are enough. to_chars writes
// no terminating null, hence the string is built from the end it reports.
std::string decimalText(long long value) {
  char text[24];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  return std::string(text, ec == std::errc() ? end : text);
}

// Keeps counts above the signed range intact. Callers cast explicitly, since an argument of type
// long would fit both overloads equally well and not compile.
std::string decimalText(unsigned long long value) {
  char text[24];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  return std::string(text, ec == std::errc() ? end : text);
}

/// A localised format with one "%d" filled in. The translation is only ever a
/// pattern for this substitution, never handed to printf.
std::string fillCount(std::string_view key, const std::string& number) {
  std::string format = getLocalizedString(key);
  std::size_t at = format.find("%d");
  // A translation without the placeholder is shown as it is, without the number.
  if (at == std::string::npos) return format;
  return format.replace(at, 2, number);
}

// Copies the separator at once, because a later localeconv or setlocale call may overwrite the
// text it points to.
std::string decimalSeparator() {
  const std::lconv* conventions = std::localeconv();
  return conventions && conventions->decimal_point ? conventions->decimal_point : ".";
}

std::string bytesText(UInt64 count, bool optimal) {
  bool binary = integerUserDefault("ODUnitOfFileAndMemorySizes") != 0;
  UInt64 unit = binary ? 1024 : 1000;
  if (!optimal || count < unit) return fillCount("%d B", decimalText(static_cast<unsigned long long>(count)));
  // below is the first count too large for the step, tenth the bytes in a tenth of its unit. The 0
  // of the last step is not compared, as the loop looks at the first two only.
  struct Step {
    UInt64 below;
    double tenth;
    const char* name;
  };
  static constexpr Step kBinary[] = {
      {1048576ull, 102.4, " KiB"}, {1073741824ull, 104857.6, " MiB"}, {0, 107374182.4, " GiB"}};
  static constexpr Step kDecimal[] = {{1000000ull, 100.0, " KB"}, {1000000000ull, 100000.0, " MB"}, {0, 1e8, " GB"}};
  const Step* steps = binary ? kBinary : kDecimal;
  const Step* step = &steps[2];
  // The unit is chosen before rounding, so 1048575 stays in KiB and shows as "1024.0 KiB".
  for (int i = 0; i < 2; ++i)
    if (count < steps[i].below) {
      step = &steps[i];
      break;
    }
  // The count is at least one whole unit here, so there are at least two digits and one always
  // stands before the separator.
  std::string digits = decimalText(static_cast<long long>(std::llround(double(count) / step->tenth)));
  if (std::string separator = decimalSeparator(); !separator.empty() && !digits.empty())
    digits.insert(digits.size() - 1, separator);
  return digits + getLocalizedString(step->name);
}

// Only the first language counts, and an empty list answers false.
bool firstPreferredLanguageContains(const char* part) {
  std::vector<std::string> preferred = preferredLocalizations();
  return !preferred.empty() && preferred.front().find(part) != std::string::npos;
}

}  // namespace

// ---- Core entry points ---------------------------------------------------------------

std::string formatDoubleWithDecimals(SInt64 decimals, double value) {
  // Fixed notation with a point, whatever the process locale; more decimals than a
  // double can hold only pad zeros, so the count is bounded.
  int n = decimals > 0 ? static_cast<int>(decimals < 340 ? decimals : 340) : 0;
  // The largest double has 309 digits before the point, so 400 extra characters also cover the
  // sign and the point.
  std::vector<char> text(static_cast<std::size_t>(n) + 400);
  auto [end, ec] = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, n);
  return ec == std::errc() ? std::string(text.data(), end) : std::string();
}

// The signed 32-bit cast makes "FFFFFFFF" -1, and nativeHexToNumber keeps the sign when it widens
// the result.
SInt32 coreHexToNumber(std::string_view text) { return static_cast<SInt32>(parseHexString(text)); }
std::string coreFormatWithDecimals(SInt64 decimals, double value) { return formatDoubleWithDecimals(decimals, value); }
std::string coreNumberToHex2(UInt32 value) { return makeHexByteString(value); }
SInt32 coreBytesPerRow(SInt32 bitsPerPixel, SInt32 width) { return computeAlignedRowBytes(bitsPerPixel, width); }

void formatByteCount(std::string* out, SInt64 count, bool optimal) {
  if (out) *out = ODUtilities::sharedUtilities().bytesInString(count, optimal);
}

// ---- ODUtilities -------------------------------------------------------------------------

ODUtilities& ODUtilities::sharedUtilities() {
  // Made on the first call, and only once even when several threads arrive together.
  static ODUtilities shared;
  return shared;
}

bool ODUtilities::flatAppearance() { return true; }

// The unnamed flag has no effect: the separator is a point either way.
std::string ODUtilities::nativeExtendedInString(double value, SInt64 decimalDigits, bool) const {
  return coreFormatWithDecimals(decimalDigits, value);
}

SInt64 ODUtilities::nativeBPSModify(SInt32 bitsPerPixel, SInt32 width) const {
  return coreBytesPerRow(bitsPerPixel, width);
}

std::string ODUtilities::numberToStringWithKind(SInt64 unit, std::optional<SInt64> pixels, double dpi) const {
  if (!pixels || !isKnownUnit(unit)) return {};
  if (unit == kUnitPixel) return decimalText(static_cast<long long>(*pixels));
  double inches = double(*pixels) / dpi;
  // 150 pixels at 72 dpi are 2.0833 inches, which gives "52.9" in millimetres. Only centimetres
  // get a second decimal.
  return nativeExtendedInString(inches * unitsPerInch(unit), unit == kUnitCentimetre ? 2 : 1, false);
}

SInt64 ODUtilities::numberToIntWithKind(SInt64 unit, std::optional<double> length, double dpi) const {
  double value = length.value_or(0.0);
  // Pixels and unknown units skip the scaling and are only rounded.
  if (isKnownUnit(unit) && unit != kUnitPixel) value = value * dpi / unitsPerInch(unit);
  return std::llround(value);
}

UnitNumber ODUtilities::pixelInUnitConversion(SInt64 pixels, double dpi, SInt64 unit, SInt64* decimalDigits) const {
  // Set first, so that the early returns for pixels and unknown units leave 0 decimals.
  if (decimalDigits) *decimalDigits = 0;
  if (unit == kUnitPixel) return pixels;
  if (!isKnownUnit(unit)) return 0.0;
  // Depends on the order of the codes: millimetre, centimetre and inch get 2 decimals, point and
  // pica 1. numberToStringWithKind uses its own counts.
  if (decimalDigits) *decimalDigits = unit <= kUnitInch ? 2 : 1;
  return double(pixels) / dpi * unitsPerInch(unit);
}

UnitNumber ODUtilities::unitInPixelConversion(double length, double dpi, SInt64 unit) const {
  // Has to come first, because numberToIntWithKind would take an unknown unit as pixels and make 3
  // of 2.5.
  if (!isKnownUnit(unit)) return 0.0;
  return numberToIntWithKind(unit, length, dpi);
}

// The low margin is tested first, which decides crossed margins: with low 10 and high 3, 5 gives
// 10 and 12 gives 3.
SInt64 ODUtilities::valueInMarginTest(SInt64 value, SInt64 lowMargin, SInt64 highMargin) const {
  if (value < lowMargin) return lowMargin;
  if (value > highMargin) return highMargin;
  return value;
}

// A NaN fails both comparisons and comes back unchanged.
double ODUtilities::valueInMarginTestReal(double value, double lowMargin, double highMargin) const {
  if (value < lowMargin) return lowMargin;
  if (value > highMargin) return highMargin;
  return value;
}

std::string ODUtilities::bytesInString(SInt64 count, bool optimal) const {
  // Caught before the cast, which would turn -1 into 18446744073709551615.
  if (count < 0) return getLocalizedString(">2GB");
  return bytesText(static_cast<UInt64>(count), optimal);
}

std::string ODUtilities::bytesInStringLongLong(UInt64 count, bool optimal) const { return bytesText(count, optimal); }

// The mask drops everything above the low byte, so 427 (256 + 171) gives "AB" just as 171 does.
std::string ODUtilities::nativeNumberToHex2(SInt64 value) const {
  return coreNumberToHex2(static_cast<UInt32>(value & 0xFF));
}

SInt64 ODUtilities::nativeHexToNumber(std::string_view text) const { return coreHexToNumber(text); }

// Both divisions drop the remainder: 1000000 bytes at 8000 are 125 seconds, "2 min 5 s". Minutes
// are not gathered into hours, so 3600 seconds read "60 min 0 s".
std::string ODUtilities::wwwTimeAtRateForFileSize(SInt64 size, SInt64 rate) const {
  SInt64 seconds = rate > 0 ? size / rate : 0;
  if (seconds < 60) return fillCount("%d s", decimalText(static_cast<long long>(seconds)));
  return fillCount("%d min", decimalText(static_cast<long long>(seconds / 60))) + " " +
         fillCount("%d s", decimalText(static_cast<long long>(seconds % 60)));
}

double ODUtilities::convertValue(double value, SInt64 fromUnit, SInt64 toUnit, double dpi) const {
  // Returns before the resolution is used, so equal units keep their value even at 0 dpi.
  if (fromUnit == toUnit || !isKnownUnit(fromUnit) || !isKnownUnit(toUnit)) return value;
  // Pixels become inches first, since unitsPerInch counts a pixel as an inch: 150 pixels at 150
  // dpi are 1 inch, then 6 picas.
  if (fromUnit == kUnitPixel) value /= dpi;
  value *= unitsPerInch(toUnit) / unitsPerInch(fromUnit);
  if (toUnit == kUnitPixel) value *= dpi;
  return value;
}

CGPoint ODUtilities::convertPoint(CGPoint point, SInt64 fromUnit, SInt64 toUnit, double dpi) const {
  return {convertValue(point.x, fromUnit, toUnit, dpi), convertValue(point.y, fromUnit, toUnit, dpi)};
}

CGSize ODUtilities::convertSize(CGSize size, SInt64 fromUnit, SInt64 toUnit, double dpi) const {
  return {convertValue(size.width, fromUnit, toUnit, dpi), convertValue(size.height, fromUnit, toUnit, dpi)};
}

// Origin and size can be converted apart because a conversion is a plain factor without an offset.
CGRect ODUtilities::convertRect(CGRect rect, SInt64 fromUnit, SInt64 toUnit, double dpi) const {
  return {convertPoint(rect.origin, fromUnit, toUnit, dpi), convertSize(rect.size, fromUnit, toUnit, dpi)};
}

// Needs four writable bytes; null is ignored. Working byte by byte, it asks for no alignment.
void ODUtilities::swap4BytesIntegerData(void* bytes) const {
  if (!bytes) return;
  auto* b = static_cast<UInt8*>(bytes);
  std::swap(b[0], b[3]);
  std::swap(b[1], b[2]);
}

// The packed form only knows 10.x versions. Callers compare it with 10.x thresholds
// to switch on newer behaviour; this system has all of it, so it answers the highest
// version the packing can express.
UInt64 ODUtilities::currentSystemVersion() const { return 0x10F0; }
// 0x10F0 is 0x1000 + 16 x 15, minor version 15 with patch 0, so both forms answer the same number.
UInt64 ODUtilities::currentExactSystemVersion() const { return 0x10F0; }

bool ODUtilities::englishLanguage() const { return firstPreferredLanguageContains("en"); }
bool ODUtilities::germanLanguage() const { return firstPreferredLanguageContains("de"); }
bool ODUtilities::danishLanguage() const { return firstPreferredLanguageContains("da"); }
bool ODUtilities::italianLanguage() const { return firstPreferredLanguageContains("it"); }

// Unlike the other language checks this reads the environment, so the preferred languages have no
// influence on it.
bool ODUtilities::frenchLanguage() const {
  // The locale's identifier as the environment names it ("fr_CH.UTF-8").
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // The first variable that is not empty decides alone: LC_ALL "de_DE" answers false even when
    // LANG is "fr_FR".
    if (value && *value) return std::strstr(value, "fr") != nullptr;
  }
  return false;
}

std::optional<std::string> ODUtilities::languageCode() const {
  std::vector<std::string> preferred = preferredLocalizations();
  if (preferred.empty()) return std::nullopt;
  // Cuts "zh_TW" to "zh"; a shorter text comes back whole.
  return preferred.front().substr(0, 2);
}

}  // namespace od
