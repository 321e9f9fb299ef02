// The four-colour filter's settings without a window: the grey level and the band a
// pixel falls in, the bounds' arrow steps, which colours are in use, and the colour-range
// files that save and load the 21 settings as one property-list dictionary.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Effects/Entries/EffectSettings.h"
#include "Platform/Foundation/PropertyValue.h"

namespace od {

struct ODFourColorRules {
  static constexpr int kMinCount = 4, kMaxCount = 10, kColours = 10;
  static constexpr int kResetBounds[4] = {50, 100, 150, 200};
  /// Colour-range files larger than this are not read (a real one is a few kilobytes).
  static constexpr std::size_t kMaxFileSize = 256 * 1024;

  /// (30 red + 59 green + 11 blue) / 100, components 0 … 255.
  static int greyLevel(int red, int green, int blue);
  /// The colour (0-based) a grey level takes: the first of the count in use whose bound
  /// is above it, else the last in use (whose own bound is not used).
  static int bandOf(int grey, int count, const int bounds[kColours]);
  /// A bound moved by a number of arrow steps, held within 0 … 255.
  static int steppedBound(int bound, bool up, int steps);
  /// Colour n (1 … 10) is in use: always for 1 … 4, else when the count reaches n.
  static bool enabled(int n, int count);

  static std::string countKey() { return "ODFilterFourColorCount"; }
  static std::string boundKey(int n) { return "ODFilterFourColor" + std::to_string(n) + "Index"; }
  static std::string colourKey(int n) { return "ODFilterFourColor" + std::to_string(n); }
  /// The 21 keys of a colour range: the count, the ten bounds, the ten colours.
  static std::vector<std::string> settingsKeys();

  /// The 21 keys with their stored values; a key with nothing stored gives its
  /// registered value, so a file saved after a fresh start holds every key.
  static PropertyValue::Dictionary dictFromSettings(const DefaultsLookup& stored);

  /// One setting a loaded range gives: a null value removes the stored one, so the
  /// registered value applies again.
  struct Entry {
    std::string key;
    PropertyValue value;
  };
  /// The settings of a loaded dictionary, all or none: nothing (with the reason) when it
  /// is no dictionary, or any of its keys holds a value of the wrong kind or range (a
  /// count outside 4 … 10, a bound outside 0 … 255, a colour that is no colour archive).
  static std::optional<std::vector<Entry>> settingsFromDict(const PropertyValue& plist, std::string* reason);

  /// The folder of the colour-range files ("ColorRange" in the user's Ordalith folder),
  /// created when asked; empty with the reason on failure.
  static std::string colorRangeFolder(bool create, std::string* reason);
  /// Writes the dictionary as an XML property list beside the file, renamed over it.
  static bool writeColorRange(const std::string& path, const PropertyValue::Dictionary& dict, std::string* reason);
  /// Reads a colour-range file's property list; nothing, with the reason, when it cannot
  /// be read, is too large or is no property list.
  static std::optional<PropertyValue> readColorRange(const std::string& path, std::string* reason);
};

}  // namespace od
