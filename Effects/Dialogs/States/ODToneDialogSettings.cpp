/*
 * Reads, clamps and stores the slider values of the tone dialogs through a pair of store
 * functions. An arrow request finds its setting by tag, starts from the clamped stored value and
 * passes the result to setValue, which writes first and then tells the observer. Values are
 * narrowed to float both when written and when read, so changes are compared as floats.
 */
#include "Effects/Dialogs/States/ODToneDialogSettings.h"

#include <cmath>

#include "Effects/ToneSettings.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {

ODToneSettingsStore ODToneSettingsStore::standardUserDefaults() {
  return {[](const std::string& key) -> std::optional<double> {
            const PropertyValue v = UserDefaults::standardUserDefaults().objectForKey(key);
            // The stored value may be a real, an integer or a flag; anything else counts as
            // nothing stored, and value() then gives the neutral value.
            if (const double* d = v.asReal()) return *d;
            if (const std::int64_t* i = v.asInteger()) return double(*i);
            if (const bool* b = v.asBool()) return *b ? 1.0 : 0.0;
            return std::nullopt;
          },
          [](const std::string& key, double value) { UserDefaults::standardUserDefaults().setDouble(value, key); }};
}

ODToneDialogSettings::ODToneDialogSettings(std::vector<ODToneSetting> settings, ODToneSettingsStore store)
    : settings_(std::move(settings)), store_(std::move(store)) {}

std::vector<ODToneSetting> ODToneDialogSettings::colorBalanceSettings() {
  std::vector<ODToneSetting> s;
  // Three groups of three sliders: i = 4 gives tag (4 / 3 + 1) × 100 + 4 % 3 = 201, and the last
  // tag is 302.
  for (int i = 0; i < 9; ++i)
    s.push_back({(i / 3 + 1) * 100 + i % 3, tone::kColorBalanceKeys[i], -tone::kColorBalanceLimit,
                 tone::kColorBalanceLimit, 0});
  return s;
}

std::vector<ODToneSetting> ODToneDialogSettings::highlightsShadowsSettings() {
  return {{100, tone::kShadowsKey, tone::kShadowsMinimum, tone::kShadowsMaximum, tone::kShadowsNeutral},
          {101, tone::kHighlightsKey, tone::kHighlightsMinimum, tone::kHighlightsMaximum, tone::kHighlightsNeutral}};
}

std::vector<ODToneSetting> ODToneDialogSettings::equalizerSettings() {
  std::vector<ODToneSetting> s;
  for (int i = 0; i < tone::kEqualizerBands; ++i)
    s.push_back({100 + i, "ODEqualizerValue" + std::to_string(i), -tone::kEqualizerLimit, tone::kEqualizerLimit, 0,
                 0.05});
  return s;
}

// The pointer refers into settings_ and holds only as long as this object does.
const ODToneSetting* ODToneDialogSettings::settingForTag(int tag) const {
  for (const ODToneSetting& s : settings_)
    if (s.tag == tag) return &s;
  return nullptr;
}

const ODToneSetting* ODToneDialogSettings::settingForKey(const std::string& key) const {
  for (const ODToneSetting& s : settings_)
    if (s.key == key) return &s;
  return nullptr;
}

double ODToneDialogSettings::value(const std::string& key) const {
  const ODToneSetting* s = settingForKey(key);
  if (!s) return 0;
  const std::optional<double> stored = store_.read ? store_.read(key) : std::nullopt;
  // Stored as a float: read back the way it was written.
  const double v = stored ? double(float(*stored)) : s->neutral;
  return tone::clampedSetting(v, s->minimum, s->maximum, s->neutral);
}

bool ODToneDialogSettings::setValue(const std::string& key, double requested) {
  const ODToneSetting* s = settingForKey(key);
  if (!s) return false;
  const double v = double(float(tone::clampedSetting(requested, s->minimum, s->maximum, s->neutral)));
  // The request is clamped before this test, so asking for more at the end of the range is no
  // change.
  if (float(v) == float(value(key))) return false;
  if (store_.write) store_.write(key, v);
  // Told after the write, so that an observer reading value() gets the new one.
  if (changed) changed();
  return true;
}

bool ODToneDialogSettings::changeSliderValue(int tag, bool isUp, int steps) {
  const ODToneSetting* s = settingForTag(tag);
  if (!s) return false;
  const double current = value(s->key);
  const double step = steps * s->step;
  // Held to the hundredths the sliders show, so that 0.45 + 0.1 lands on 0.55 exactly.
  const double next = std::round((isUp ? current + step : current - step) * 100) / 100;
  // Clamped after rounding: with a maximum of 0.5, 0.45 + 10 × 0.01 = 0.55 is held to 0.5.
  const double clamped = tone::clampedSetting(next, s->minimum, s->maximum, s->neutral);
  if (float(clamped) == float(current)) return false;
  return setValue(s->key, clamped);
}

void ODToneDialogSettings::resetValues() {
  // Writes straight to the store, past setValue, which is why no notice goes out.
  for (const ODToneSetting& s : settings_)
    if (store_.write) store_.write(s.key, s.neutral);
}

}  // namespace od
