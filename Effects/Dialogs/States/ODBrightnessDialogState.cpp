#include "Effects/Dialogs/States/ODBrightnessDialogState.h"

#include <mutex>

namespace od {
namespace {

std::mutex& brightnessLastMutex() {
  static std::mutex m;
  return m;
}

ODBrightnessDialogState::Values& brightnessLastStore() {
  static ODBrightnessDialogState::Values values = ODBrightnessDialogState::defaultValues();
  return values;
}

}  // namespace

const char* ODBrightnessDialogState::propertyName(Property p) {
  static const char* const names[propertyCount] = {"brightnessRed", "brightnessGreen", "brightnessBlue",
                                                   "contrastRed",   "contrastGreen",   "contrastBlue",
                                                   "hueRed",        "hueGreen",        "hueBlue",
                                                   "saturation"};
  return p >= 0 && p < propertyCount ? names[p] : "";
}

const std::map<int, ODBrightnessDialogState::Property>& ODBrightnessDialogState::propertiesAndSliderTags() {
  static const std::map<int, Property> tags = {
      {100, brightnessRed}, {101, brightnessGreen}, {102, brightnessBlue}, {200, contrastRed}, {201, contrastGreen},
      {202, contrastBlue},  {300, hueRed},          {301, hueGreen},       {302, hueBlue},     {400, saturation}};
  return tags;
}

int ODBrightnessDialogState::sliderTagOf(Property p) {
  if (p == saturation) return 400;
  return (p / 3 + 1) * 100 + p % 3;
}

ODBrightnessDialogState::Values ODBrightnessDialogState::defaultValues() {
  Values v{};
  for (int i = 0; i < propertyCount; ++i) v[i] = isHue(Property(i)) ? 0 : kNeutralValue;
  return v;
}

bool ODBrightnessDialogState::setValue(Property p, std::int64_t requested) {
  if (p < 0 || p >= propertyCount) return false;
  const int v = isHue(p) ? correctedHue(requested) : correctedBrightness(requested);
  const int old = values_[p];
  if (v == old) return false;
  if (p == saturation) {
    values_[p] = v;
    return true;
  }
  const Property first = rowStart(p);
  if (shouldLinkSliders)
    for (int i = first; i < first + 3; ++i) {
      if (i == p) continue;
      const std::int64_t moved = std::int64_t(values_[i]) + (v - old);
      values_[i] = clampTo(moved, minimumOf(Property(i)), maximumOf(Property(i)));
      tell(Property(i));
    }
  values_[p] = v;
  // A grey image has one row: the red brightness or contrast stands for all three.
  if (isMonochromeImage && (p == brightnessRed || p == contrastRed)) values_[p + 1] = values_[p + 2] = v;
  return true;
}

bool ODBrightnessDialogState::changeProperty(int tag, bool isUp, int steps) {
  const auto& tags = propertiesAndSliderTags();
  const auto found = tags.find(tag);
  if (found == tags.end()) return false;
  const std::int64_t current = values_[found->second];
  return setValue(found->second, isUp ? current + steps : current - steps);
}

void ODBrightnessDialogState::setupInitialValues(bool linkSetting) {
  values_ = defaultValues();
  for (int i = 0; i < propertyCount; ++i) tell(Property(i));
  shouldLinkSliders = linkSetting;
}

void ODBrightnessDialogState::restoreLastValues() {
  const Values last = lastValues();
  for (int i = 0; i < propertyCount; ++i) {
    const bool always = i == brightnessRed || i == contrastRed;
    if (!always && isMonochromeImage) continue;
    values_[i] = clampTo(last[i], minimumOf(Property(i)), maximumOf(Property(i)));
    tell(Property(i));
  }
  if (isMonochromeImage) {
    values_[brightnessGreen] = values_[brightnessBlue] = values_[brightnessRed];
    values_[contrastGreen] = values_[contrastBlue] = values_[contrastRed];
  }
}

ODBrightnessDialogState::Values ODBrightnessDialogState::postedValues() const {
  Values v = values_;
  if (isMonochromeImage) {
    v[brightnessGreen] = v[brightnessBlue] = v[brightnessRed];
    v[contrastGreen] = v[contrastBlue] = v[contrastRed];
  }
  return v;
}

ODBrightnessDialogState::Values ODBrightnessDialogState::lastValues() {
  const std::lock_guard lock(brightnessLastMutex());
  return brightnessLastStore();
}

void ODBrightnessDialogState::setLastValues(const Values& values) {
  const std::lock_guard lock(brightnessLastMutex());
  brightnessLastStore() = values;
}

}  // namespace od
