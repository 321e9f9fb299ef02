// What the batch functions of the colour, output, alpha, stereo, colour-table and filter
// families share beside the colour keys of all functions: default dictionaries from a
// list, the grey label line, the 1,536-byte colour tables of stored dictionaries (16-bit
// components, little-endian), file URL entries, and the declaration of a function class
// that has nothing but defaults and a description.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "Batch/ODBatchColorKeys.h"
#include "Batch/ODBatchController.h"
#include "Batch/ODBatchDescriptions.h"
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

/// Components from 0 to 1, each times 65535 with the fraction cut off (out-of-range
/// components are held to the range).
RGBColor rgbColorFromComponents(double red, double green, double blue);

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

/// A function with one 0-255 field.
class ODByteFieldBatchController : public ODBatchController {
 public:
  ODNumberFormatter& formatter() { return formatter_; }
  void awakeFromNib() { setDecimalRange(formatter_, 0, 255, 0); }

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
