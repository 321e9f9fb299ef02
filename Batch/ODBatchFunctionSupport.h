// What the batch functions of the colour, output, alpha, stereo, colour-table and filter
// families share: default dictionaries from a list, the grey label line, the 6-byte
// colours and 1,536-byte colour tables of stored dictionaries (16-bit components,
// little-endian), the colour swatch of description lines, file URL entries, and the
// declaration of a function class that has nothing but defaults and a description.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "Batch/ODBatchController.h"
#include "Extensions/FoundationCore/ODNumberFormatter.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// "action" and the listed entries, in order.
ODOrderedDictionary batchDefaults(std::int32_t action,
                                  std::initializer_list<std::pair<const char*, PropertyValue>> entries = {});
/// A fixed sentence in the batch lists' grey label style.
ODBatchDescription batchLabelDescription(const char* englishKey);
/// A plain localised text.
ODBatchDescription localizedDescription(const char* englishKey);
/// An entry as text; empty when absent or not a text.
std::string textEntry(const ODOrderedDictionary& properties, const char* key);

/// The colour of 6 stored bytes; black when the entry is missing or shorter.
RGBColor colorEntry(const ODOrderedDictionary& properties, const char* key);
PropertyValue colorData(const RGBColor& color);
/// Components from 0 to 1, each times 65535 with the fraction cut off (out-of-range
/// components are held to the range).
RGBColor rgbColorFromComponents(double red, double green, double blue);
inline constexpr RGBColor kWhiteRGBColor{65535, 65535, 65535};
inline constexpr RGBColor kBlackRGBColor{0, 0, 0};
/// "#RRGGBB" of the components' upper bytes.
std::string upperHTMLColor(const RGBColor& color);
/// The square symbol "￭".
inline constexpr const char* kSwatchSymbol = "\uFFED";
/// Appends the swatch drawn in the colour.
void appendSwatch(ODBatchDescription& description, const RGBColor& color);
/// Appends plain text.
void appendPlain(ODBatchDescription& description, const std::string& text);

/// The 256 colours of a stored colour table; missing entries black.
std::array<RGBColor, 256> colorTableEntry(const ODOrderedDictionary& properties, const char* key);
PropertyValue colorTableData(const std::array<RGBColor, 256>& table);
/// Fills the 256 entries with black (the default colour table).
void getDefaultColorTable(RGBColor table[256]);
/// Reads a colour-table file of RGB triplets (".act", ".pal"); false when it cannot be
/// read, the table then unchanged.
bool loadColorTableFromFile(const std::string& path, std::array<RGBColor, 256>* table);

/// The path of a stored file URL ("file://" taken off); empty when there is none.
std::string fileEntryPath(const ODOrderedDictionary& properties, const char* key);
/// The stored form of a chosen path; null for an empty one (the none item).
PropertyValue fileURLValue(const std::string& path);
/// The last path component of a file entry; empty when there is none.
std::string fileEntryName(const ODOrderedDictionary& properties, const char* key);

/// A number formatter with a fixed range of whole or decimal numbers.
void setFormatterRange(ODNumberFormatter& formatter, double minimum, double maximum, std::uint64_t fractionDigits);

/// A function with one 0-255 field.
class ODByteFieldBatchController : public ODBatchController {
 public:
  ODNumberFormatter& formatter() { return formatter_; }
  void awakeFromNib() { setFormatterRange(formatter_, 0, 255, 0); }

 private:
  ODNumberFormatter formatter_{ODNumberFormatter::NumberStyle::none};
};

/// A function with a colour well: the stored 6 bytes are reached as a colour through
/// colorForKeyPath and stored from one with setColorForKeyPath.
class ODColorKeyBatchController : public ODBatchController {
 public:
  RGBColor colorForKeyPath(const std::string& keyPath) const;
  /// Components from 0 to 1 (a colour well's), stored as 16-bit components.
  void setColorForKeyPath(double red, double green, double blue, const std::string& keyPath);
};

}  // namespace od

/// A function class with only its defaults and description (and, for NO, no settings).
#define OD_DECLARE_BATCH_FUNCTION(Name, actionCode, settings)                                       \
  class Name : public ::od::ODBatchController {                                                     \
   public:                                                                                          \
    static constexpr const char* kClassName = #Name;                                                \
    static constexpr bool kHasProperties = settings;                                                \
    static constexpr std::int32_t kAction = actionCode;                                             \
    static ::od::ODOrderedDictionary defaultBatchProperties();                                      \
    static ::od::ODBatchDescription batchDescriptionForProperties(const ::od::ODOrderedDictionary&); \
  }
