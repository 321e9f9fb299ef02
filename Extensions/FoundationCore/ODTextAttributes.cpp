/*
 * Builds the fonts, paragraph styles, colours and shadows of the drawn labels and hands them out
 * as shared pointers to const sets, so callers share one object and can't alter it through the
 * pointer. Two of the sets are local statics built once; the sets that depend on a font sit in a
 * map behind a mutex.
 */
#include "Extensions/FoundationCore/ODTextAttributes.h"

#include <map>
#include <mutex>

#include "Backend/Utils/Services/ODUtilities.h"

namespace od {

double systemFontSizeForControlSize(ODControlSize size) {
  switch (size) {
    case ODControlSize::small: return 11;
    case ODControlSize::mini: return 9;
    case ODControlSize::regular: break;
  }
  return 13;
}

ODTextShadow standardTextShadowForLabels() { return {0, 1, 1, {0, 0, 0, 1.0 / 3.0}}; }

ODParagraphStyle centerTextAlignmentStyleForLabels() {
  return {ODTextAlignment::center, ODLineBreakMode::truncatingTail};
}

std::shared_ptr<const ODTextAttributes> attributesDictionaryForPopupModeText() {
  static const std::shared_ptr<const ODTextAttributes> attributes = [] {
    auto a = std::make_shared<ODTextAttributes>();
    a->font = ODFontDescription::systemFont(systemFontSizeForControlSize(ODControlSize::mini));
    a->paragraphStyle = centerTextAlignmentStyleForLabels();
    a->foregroundColor = ODRGBAColor::white();
    if (!ODUtilities::flatAppearance()) a->shadow = standardTextShadowForLabels();
    return a;
  }();
  return attributes;
}

std::shared_ptr<const ODTextAttributes> attributesDictionaryForWhileLabelTextForFont(const ODFontDescription& font) {
  static std::mutex mutex;
  static std::map<ODFontDescription, std::shared_ptr<const ODTextAttributes>> byFont;
  // Held through both the lookup and the fill, so two threads that ask for the same new font get
  // one set, and neither sees the map while the other changes it.
  std::lock_guard lock(mutex);
  // For a new font operator[] puts in a null pointer, which marks the entry as still to be filled.
  auto& entry = byFont[font];
  if (!entry) {
    auto a = std::make_shared<ODTextAttributes>();
    a->font = font;
    a->foregroundColor = ODRGBAColor::white();
    a->shadow = standardTextShadowForLabels();
    entry = std::move(a);
  }
  return entry;
}

std::shared_ptr<const ODTextAttributes> attributesDictionaryForBatchLabel() {
  static const std::shared_ptr<const ODTextAttributes> attributes = [] {
    auto a = std::make_shared<ODTextAttributes>();
    a->foregroundColor = ODRGBAColor::gray();
    a->paragraphStyle = ODParagraphStyle{ODTextAlignment::natural, ODLineBreakMode::truncatingTail};
    return a;
  }();
  return attributes;
}

}  // namespace od
