// The rules of the tone dialogs whose settings live in the user defaults (colour
// balance, highlights and shadows, the tone equalizer) without a toolkit: each slider's
// tag, key, range and neutral value, the arrow-key change (steps of 0.01, 0.05 for the
// equalizer's bands, clamped, stored
// only when the value moves) and the reading that holds a damaged stored value to its
// range. Every stored change is followed by one change notice, told to `changed`.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace od {

struct ODToneSetting {
  int tag = 0;
  std::string key;
  double minimum = 0, maximum = 0, neutral = 0;
  /// What one arrow-key step moves the value by.
  double step = 0.01;
};

/// Where the settings are kept: the standard user defaults in the program, a map in tests.
struct ODToneSettingsStore {
  std::function<std::optional<double>(const std::string& key)> read;
  std::function<void(const std::string& key, double value)> write;
  static ODToneSettingsStore standardUserDefaults();
};

class ODToneDialogSettings {
 public:
  ODToneDialogSettings(std::vector<ODToneSetting> settings, ODToneSettingsStore store);
  static std::vector<ODToneSetting> colorBalanceSettings();
  static std::vector<ODToneSetting> highlightsShadowsSettings();
  static std::vector<ODToneSetting> equalizerSettings();

  const std::vector<ODToneSetting>& settings() const { return settings_; }
  const ODToneSetting* settingForTag(int tag) const;
  const ODToneSetting* settingForKey(const std::string& key) const;
  /// The stored value held to its range (the neutral value when none or not a number).
  double value(const std::string& key) const;
  /// Stores the clamped value and tells `changed`; false (and nothing told) for an
  /// unknown key or no change.
  bool setValue(const std::string& key, double value);
  /// An arrow-key request: steps × the setting's step up or down from the current value.
  bool changeSliderValue(int tag, bool isUp, int steps);
  /// Every setting back to its neutral value, without a notice.
  void resetValues();

  std::function<void()> changed;

 private:
  std::vector<ODToneSetting> settings_;
  ODToneSettingsStore store_;
};

}  // namespace od
