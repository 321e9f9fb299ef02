// The rules of the brightness, contrast and hue dialog without a toolkit: ten whole
// values (brightness, contrast and saturation 0..200 with 100 neutral, hue -43..43 with
// 0 neutral), the optional linking of a row's three channels, the grey-image mirroring
// of the red row, the arrow-key steps by slider tag and the last confirmed values the
// run of the application keeps for every brightness dialog.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace od {

class ODBrightnessDialogState {
 public:
  enum Property : int {
    brightnessRed,
    brightnessGreen,
    brightnessBlue,
    contrastRed,
    contrastGreen,
    contrastBlue,
    hueRed,
    hueGreen,
    hueBlue,
    saturation,
    propertyCount
  };
  using Values = std::array<int, propertyCount>;

  static constexpr int kMinimumValue = 0, kMaximumValue = 200, kNeutralValue = 100;
  static constexpr int kMaximumHue = 43;

  static int correctedBrightness(std::int64_t v) { return clampTo(v, kMinimumValue, kMaximumValue); }
  static int correctedContrast(std::int64_t v) { return clampTo(v, kMinimumValue, kMaximumValue); }
  static int correctedSaturation(std::int64_t v) { return clampTo(v, kMinimumValue, kMaximumValue); }
  static int correctedHue(std::int64_t v) { return clampTo(v, -kMaximumHue, kMaximumHue); }
  /// The range a property's row offers.
  static int minimumOf(Property p) { return isHue(p) ? -kMaximumHue : kMinimumValue; }
  static int maximumOf(Property p) { return isHue(p) ? kMaximumHue : kMaximumValue; }
  static bool isHue(Property p) { return p == hueRed || p == hueGreen || p == hueBlue; }
  /// The key a property goes by in notices and the change callbacks.
  static const char* propertyName(Property p);
  /// Slider tag to property: 100..102 brightness, 200..202 contrast, 300..302 hue, 400
  /// saturation.
  static const std::map<int, Property>& propertiesAndSliderTags();
  static int sliderTagOf(Property p);
  static Values defaultValues();

  bool isMonochromeImage = false;
  bool shouldLinkSliders = false;
  /// Told for every property that changes with its own notice (the linked channels and
  /// the restored last values); the grey mirroring of the red row is silent.
  std::function<void(Property)> didChangeProperty;

  int value(Property p) const { return values_[p]; }
  const Values& values() const { return values_; }
  /// Clamps, links and mirrors; false when the clamped value is the stored one.
  bool setValue(Property p, std::int64_t v);
  /// An arrow-key request of the slider with this tag: its property moves by steps up or
  /// down through the setter; false for an unknown tag or no change.
  bool changeProperty(int tag, bool isUp, int steps);
  /// The defaults, each with a notice, and the link setting as stored.
  void setupInitialValues(bool linkSetting);
  /// Red brightness and contrast always; the rest only on a colour image.
  void restoreLastValues();
  /// The values as the dialog posts them: on a grey image the red row's values fill its
  /// green and blue.
  Values postedValues() const;

  /// The process-wide last confirmed values.
  static Values lastValues();
  static void setLastValues(const Values& values);

 private:
  static int clampTo(std::int64_t v, int lo, int hi) { return int(v < lo ? lo : v > hi ? hi : v); }
  static Property rowStart(Property p) { return Property(p / 3 * 3); }
  void tell(Property p) {
    if (didChangeProperty) didChangeProperty(p);
  }
  Values values_ = defaultValues();
};

}  // namespace od
