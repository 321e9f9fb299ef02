// The eight batch functions that correct tones: gamma; brightness, contrast, saturation
// and hue; levels; curves from a curves file; highlights and shadows; a nine-band tone
// equalizer; a white point; and a black-and-white threshold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Batch/ODBatchController.h"
#include "Batch/ODScaleBatchControllers.h"
#include "Extensions/FoundationCore/ODNumberFormatter.h"

namespace od {

/// Registers the eight classes.
void registerToneBatchFunctions();

// Sets the pattern that the fixed-range classes here share: static members describe the function
// and need no instance, while three protected overrides hand the numeric range to the base class.
// Because they are virtual, a call made from the base's constructor would not reach the versions
// given here.
class ODGammaBatchController : public ODFixedRangeBatchController {
 public:
  static constexpr const char* kClassName = "ODGammaBatchController";
  static constexpr const char* kNibName = "ODGammaBatch";
  static constexpr bool kHasProperties = true;
  // The eight classes carry eight different numbers, in no order: 12 is followed by 8 and then 23.
  // Keep them distinct, so that a number still picks out one class.
  static constexpr std::int32_t kAction = 12;
  static ODOrderedDictionary defaultBatchProperties();
  // Being static, it can't read a controller's own members: the description has to come from the
  // properties passed in, so settings can be described without creating a controller.
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);

 protected:
  double minimum() const override { return 0; }
  // With 0 as the minimum and two fraction digits, entries run from 0.00 to 3.00.
  double maximum() const override { return 3; }
  int fractionDigits() const override { return 2; }
};

// Derives from ODBatchController directly and owns its formatters, since hue and the brightness
// and contrast fields can't share the single range that the fixed-range overrides give.
class ODBrightnessContrastHueBatchController : public ODBatchController {
 public:
  static constexpr const char* kClassName = "ODBrightnessContrastHueBatchController";
  static constexpr const char* kNibName = "ODBrightnessContrastHueBatch";
  static constexpr bool kHasProperties = true;
  static constexpr std::int32_t kAction = 8;
  static ODOrderedDictionary defaultBatchProperties();
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);

  // Returns the member itself, not a copy, so a change made through the reference is seen by
  // whoever holds the formatter's address. That address is good only while the controller lives.
  ODNumberFormatter& hueFormatter() { return hue_; }
  // A limit set on this formatter holds for every field bound to it; one of those fields can't be
  // given a range of its own here.
  ODNumberFormatter& brightAndContrastFormatter() { return brightAndContrast_; }
  // Belongs before the binding of fields, the order ODIfBatchView keeps with its own controller:
  // bindField formats the stored value at once, with the formatter as it then stands.
  void awakeFromNib();

 private:
  ODNumberFormatter hue_{ODNumberFormatter::NumberStyle::none};
  ODNumberFormatter brightAndContrast_{ODNumberFormatter::NumberStyle::none};
};

// Has five formatters rather than one, so that the limits of one point can change without touching
// those of the others.
class ODLevelsBatchController : public ODBatchController {
 public:
  static constexpr const char* kClassName = "ODLevelsBatchController";
  static constexpr const char* kNibName = "ODLevelsBatch";
  static constexpr bool kHasProperties = true;
  static constexpr std::int32_t kAction = 23;
  static ODOrderedDictionary defaultBatchProperties();
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);

  ODNumberFormatter& inputLowFormatter() { return inputLow_; }
  ODNumberFormatter& mediumFormatter() { return medium_; }
  ODNumberFormatter& inputHighFormatter() { return inputHigh_; }
  ODNumberFormatter& outputLowFormatter() { return outputLow_; }
  ODNumberFormatter& outputHighFormatter() { return outputHigh_; }
  void awakeFromNib();
  /// Stores, then keeps each low point's field at least 2 below its high point.
  void setValueForKeyPath(const PropertyValue& value, const std::string& keyPath) override;

 private:
  ODNumberFormatter inputLow_{ODNumberFormatter::NumberStyle::none};
  ODNumberFormatter medium_{ODNumberFormatter::NumberStyle::none};
  ODNumberFormatter inputHigh_{ODNumberFormatter::NumberStyle::none};
  ODNumberFormatter outputLow_{ODNumberFormatter::NumberStyle::none};
  ODNumberFormatter outputHigh_{ODNumberFormatter::NumberStyle::none};
};

// The setting is a file and not a number, so there is no formatter here: path gives the chooser
// what to show, and pathPopUpDidChangePath takes the answer back.
class ODCurveBatchController : public ODBatchController {
 public:
  static constexpr const char* kClassName = "ODCurveBatchController";
  static constexpr const char* kNibName = "ODCurveBatch";
  static constexpr bool kHasProperties = true;
  static constexpr std::int32_t kAction = 63;
  static ODOrderedDictionary defaultBatchProperties();
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);

  /// The file types the chooser offers.
  static std::vector<std::string> allowedFileTypes() { return {"curve"}; }
  /// The path the chooser shows: the stored file's, empty for none.
  std::string path() const;
  /// The chooser's new path: a file reference is stored; the none item's empty path
  /// removes the file, so that the function describes itself "<none>" and applies no
  /// curves.
  void pathPopUpDidChangePath(const std::string& path);
};

// Shadows and highlights each have a formatter, so their limits can differ.
class ODHighlightsAndShadowsBatchController : public ODBatchController {
 public:
  static constexpr const char* kClassName = "ODHighlightsAndShadowsBatchController";
  static constexpr const char* kNibName = "ODHighlightsAndShadowsBatch";
  static constexpr bool kHasProperties = true;
  static constexpr std::int32_t kAction = 73;
  static ODOrderedDictionary defaultBatchProperties();
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);

  ODNumberFormatter& shadowsFormatter() { return shadows_; }
  ODNumberFormatter& highlightsFormatter() { return highlights_; }
  void awakeFromNib();

 private:
  ODNumberFormatter shadows_{ODNumberFormatter::NumberStyle::none};
  ODNumberFormatter highlights_{ODNumberFormatter::NumberStyle::none};
};

class ODEqualizerBatchController : public ODFixedRangeBatchController {
 public:
  static constexpr const char* kClassName = "ODEqualizerBatchController";
  static constexpr const char* kNibName = "ODEqualizerBatch";
  static constexpr bool kHasProperties = true;
  static constexpr std::int32_t kAction = 74;
  static ODOrderedDictionary defaultBatchProperties();
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);

 protected:
  // The range is symmetric about 0, while the other fixed-range classes here start at 0, so
  // negative entries have to be accepted.
  double minimum() const override { return -1; }
  double maximum() const override { return 1; }
  int fractionDigits() const override { return 2; }
};

class ODWhitePointBatchController : public ODFixedRangeBatchController {
 public:
  static constexpr const char* kClassName = "ODWhitePointBatchController";
  // Equals the class name, while the other seven classes drop "Controller" from theirs. Code must
  // read this constant and not build the name from kClassName.
  static constexpr const char* kNibName = "ODWhitePointBatchController";
  static constexpr bool kHasProperties = true;
  static constexpr std::int32_t kAction = 66;
  static ODOrderedDictionary defaultBatchProperties();
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);

 protected:
  double minimum() const override { return 0; }
  double maximum() const override { return 255; }
  // Negative, where the other fixed-range classes give 0 or 2, so a reader of fractionDigits can't
  // treat the result as a plain count.
  int fractionDigits() const override { return -1; }
};

class ODThresholdBatchController : public ODFixedRangeBatchController {
 public:
  static constexpr const char* kClassName = "ODThresholdBatchController";
  static constexpr const char* kNibName = "ODThresholdBatch";
  static constexpr bool kHasProperties = true;
  static constexpr std::int32_t kAction = 24;
  static ODOrderedDictionary defaultBatchProperties();
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);

 protected:
  double minimum() const override { return 0; }
  double maximum() const override { return 255; }
  // With the limits 0 and 255, no fraction digits leave 256 possible entries, all whole numbers.
  int fractionDigits() const override { return 0; }
};

}  // namespace od
