// The save-for-web settings and rules without a toolkit: the thirteen "ODWWW…" user
// defaults with their clamps, the size of the web picture, the information line with
// its transfer times, the copy a Cancel puts back, and the ".www" settings files.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "Platform/Foundation/PropertyValue.h"

namespace od {

/// One setting: its key, whether it is a flag, and its range (numbers only; no range
/// when min > max).
struct ODWebSetting {
  const char* key;
  bool flag;
  std::int64_t min;
  std::int64_t max;
};

/// The thirteen settings, in the order a settings file applies them (the format last).
const std::array<ODWebSetting, 13>& webSettings();

/// The stored value of a setting held as its setter holds it: a flag as 0 or 1, a
/// number within its range; a format other than 0 or 1 counts as JPEG (0).
std::int64_t clampedWebSetting(const ODWebSetting& setting, std::int64_t value);

/// The size of the web picture of a width × height picture at those resolutions:
/// with "reduce to 72 ppi" and without a pixel limit the sides become side × 72 / ppi;
/// with the limit the longer side becomes the limit when it is larger, the other in
/// proportion. Sides are rounded half away from zero; 0 × 0 for an empty picture.
struct ODWebSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
};
ODWebSize webImageSize(std::int64_t width, std::int64_t height, double xDpi, double yDpi, bool scaleToPixel,
                       std::int64_t limit, bool reduceTo72ppi);
/// Whether a web picture of that size can be made (both sides 1 to 32,000).
bool isMakeableWebSize(ODWebSize size);

/// "1024x683 / 152.3 KB / Analog 28.8: 42 s / ISDN 64.0: 19 s / DSL 1000: 1 s": the
/// size, the file size in words and the transfer times at the three line speeds.
std::string webInfoLine(std::int64_t width, std::int64_t height, std::int64_t fileSize);

/// The settings over the standard user defaults: each read goes to the defaults, each
/// write is held as the setter holds it and stored at once.
class ODSaveForWebSettings {
 public:
  std::int64_t value(const char* key) const;
  bool flag(const char* key) const { return value(key) != 0; }
  /// Holds and stores the value; false for a key that is no setting.
  bool setValue(const char* key, std::int64_t value);
  /// The stored format when it is 0 or 1; a stored format of another value reads as JPEG.
  std::int64_t format() const;
  /// Whether the stored format is one the save can write (0 or 1).
  bool storedFormatIsWritable() const;

  /// Keeps what the user's own defaults hold for the thirteen keys (absent ones too).
  void takeSnapshot();
  /// Puts the kept values back exactly: keys that were absent are removed again.
  void restoreSnapshot() const;

  /// The thirteen keys with their current values (flags as booleans, numbers as integers).
  PropertyValue settingsDictionary() const;
  /// Applies a settings dictionary in the file order: a missing key or a value of
  /// another kind gives off or 0, which the setters then hold in range.
  void applySettingsDictionary(const PropertyValue& dictionary);
  /// Reads a settings file: nothing, with the reason in *error, when the file cannot be
  /// read or holds no dictionary.
  static std::optional<PropertyValue> readSettingsFile(const std::string& path, std::string* error);
  /// Writes the current settings to the file atomically (a temporary beside it, renamed
  /// over it); false with the reason when it cannot be written.
  bool writeSettingsFile(const std::string& path, std::string* error) const;
  /// The folder of settings files ("SaveWWW" in the user's Ordalith data folder),
  /// created when missing; empty when it cannot be made.
  static std::string settingsFolder();

 private:
  std::array<PropertyValue, 13> snapshot_{};
  bool hasSnapshot_ = false;
};

}  // namespace od
