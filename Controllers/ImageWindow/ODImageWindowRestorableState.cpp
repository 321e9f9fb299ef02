/*
 * Turns an image window's state into a property list dictionary and back. Encoding writes what it
 * is given without applying the limits; decoding does the checking, since the stored form may have
 * been changed in between. It reads each value through small helpers that return nothing for a
 * missing key or a wrong kind, and drops unsound parts one by one instead of refusing the whole.
 * Neither direction reports an error: the worst input decodes to an empty state.
 */
#include "Controllers/ImageWindow/ODImageWindowRestorableState.h"

#include <cmath>
#include <cstdint>
#include <optional>

#include "Platform/Foundation/OrderedDictionary.h"

namespace od {
namespace {

// These keys are the stored format, shared by both directions; a changed key leaves states already
// stored without that value.
constexpr const char* kPathKey = "ODUIPreservationImagePath";
constexpr const char* kXFactorKey = "UIPreservationDisplayXFactor";
constexpr const char* kYFactorKey = "UIPreservationDisplayYFactor";
constexpr const char* kSlicesKey = "UIPreservationSliceObjects";
// Slice rectangles are taken back only inside a square of this side.
constexpr double kLargestSliceCoordinate = 2147483647.0;

// Takes reals and integers alike, so a stored 2 reads as 2.0. A text such as "2" is not converted.
std::optional<double> numberOf(const ODOrderedDictionary& dictionary, const char* key) {
  const PropertyValue* value = dictionary.objectForKey(key);
  if (!value) return std::nullopt;
  if (const double* real = value->asReal()) return *real;
  if (const std::int64_t* integer = value->asInteger()) return double(*integer);
  return std::nullopt;
}

std::optional<std::string> textOf(const ODOrderedDictionary& dictionary, const char* key) {
  const PropertyValue* value = dictionary.objectForKey(key);
  const std::string* text = value ? value->asString() : nullptr;
  if (!text) return std::nullopt;
  return *text;
}

// Zero is the mark for "no zoom". Both ends of the range are kept: 50 stays 50, while 50.1 gives
// 0. The finite test is needed because a NaN compares false with both bounds and would slip
// through.
double keptZoom(std::optional<double> factor) {
  if (!factor || !std::isfinite(*factor) || *factor < kMinimumRestoredZoom || *factor > kMaximumRestoredZoom) return 0;
  return *factor;
}

// The rectangle is all or nothing, but a missing name or link, or one of the wrong kind, just
// becomes empty.
std::optional<ODRestorableSlice> sliceOf(const PropertyValue& value) {
  const ODOrderedDictionary* dictionary = value.asDictionary();
  if (!dictionary) return std::nullopt;
  const auto x = numberOf(*dictionary, "x"), y = numberOf(*dictionary, "y");
  const auto w = numberOf(*dictionary, "width"), h = numberOf(*dictionary, "height");
  if (!x || !y || !w || !h) return std::nullopt;
  for (double v : {*x, *y, *w, *h})
    if (!std::isfinite(v) || std::fabs(v) > kLargestSliceCoordinate) return std::nullopt;
  // Negative origins pass, negative sizes do not; a width or height of zero is kept.
  if (*w < 0 || *h < 0) return std::nullopt;
  ODRestorableSlice slice;
  slice.rect = CGRectMake(*x, *y, *w, *h);
  slice.name = textOf(*dictionary, "name").value_or("");
  slice.url = textOf(*dictionary, "URL").value_or("");
  // An overlong text drops the whole slice; it is not cut short. The size counts bytes: 4096 pass,
  // 4097 do not.
  if (slice.name.size() > kMaximumRestoredSliceText || slice.url.size() > kMaximumRestoredSliceText) return std::nullopt;
  return slice;
}

}  // namespace

PropertyValue encodeImageWindowRestorableState(const ODImageWindowRestorableState& state) {
  auto dictionary = ODOrderedDictionary::dictionary();
  dictionary->setObject(state.path, kPathKey);
  // Written as a pair or not at all. The decoder reads the missing keys as zeros, so a state
  // without a zoom comes back equal.
  if (state.displayXFactor > 0 && state.displayYFactor > 0) {
    dictionary->setObject(state.displayXFactor, kXFactorKey);
    dictionary->setObject(state.displayYFactor, kYFactorKey);
  }
  PropertyValue::Array slices;
  for (const ODRestorableSlice& slice : state.slices) {
    auto entry = ODOrderedDictionary::dictionary();
    entry->setObject(double(slice.rect.origin.x), "x");
    entry->setObject(double(slice.rect.origin.y), "y");
    entry->setObject(double(slice.rect.size.width), "width");
    entry->setObject(double(slice.rect.size.height), "height");
    entry->setObject(slice.name, "name");
    entry->setObject(slice.url, "URL");
    slices.emplace_back(entry);
  }
  dictionary->setObject(std::move(slices), kSlicesKey);
  return PropertyValue(dictionary);
}

// The result owns copies of its texts and does not depend on the value passed in.
ODImageWindowRestorableState decodeImageWindowRestorableState(const PropertyValue& value) {
  ODImageWindowRestorableState state;
  const ODOrderedDictionary* dictionary = value.asDictionary();
  if (!dictionary) return state;
  state.path = textOf(*dictionary, kPathKey).value_or("");
  state.displayXFactor = keptZoom(numberOf(*dictionary, kXFactorKey));
  state.displayYFactor = keptZoom(numberOf(*dictionary, kYFactorKey));
  // Both factors or neither: a zoom is one pair.
  if (state.displayXFactor == 0 || state.displayYFactor == 0) state.displayXFactor = state.displayYFactor = 0;
  if (const PropertyValue* slices = dictionary->objectForKey(kSlicesKey); slices && slices->asArray())
    for (const PropertyValue& entry : *slices->asArray()) {
      // Counts the slices taken, not the entries read, so unsound entries do not use up the limit.
      if (state.slices.size() >= kMaximumRestoredSlices) break;
      if (std::optional<ODRestorableSlice> slice = sliceOf(entry)) state.slices.push_back(std::move(*slice));
    }
  return state;
}

}  // namespace od
