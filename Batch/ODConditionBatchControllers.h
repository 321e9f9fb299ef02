// The eight batch functions that steer a run instead of changing pixels: If (tests on
// the image and its file), Else, EndIf, Stop, Do not export, Do not export if name, Do
// export if name, and Ignore even pages. The engine walks them; these classes give
// their stored keys, defaults and list lines.
#pragma once

#include <cstdint>

#include "Batch/ODBatchController.h"
#include "Extensions/FoundationCore/ODNumberFormatter.h"

namespace od {

/// Registers the eight classes.
void registerConditionBatchFunctions();

class ODIfBatchController : public ODBatchController {
 public:
  static constexpr const char* kClassName = "ODIfBatchController";
  static constexpr bool kHasProperties = true;
  static constexpr std::int32_t kAction = 18;
  static ODOrderedDictionary defaultBatchProperties();
  /// One group per active test: depth, width, height, orientation, file size; empty
  /// without an active test.
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);

  ODNumberFormatter& depthFormatter() { return depthFormatter_; }
  ODNumberFormatter& widthFormatter() { return widthFormatter_; }
  ODNumberFormatter& sizeFormatter() { return sizeFormatter_; }
  /// The view's set-up: the three formatters' ranges.
  void awakeFromNib();

 private:
  ODNumberFormatter depthFormatter_{ODNumberFormatter::NumberStyle::none};
  ODNumberFormatter widthFormatter_{ODNumberFormatter::NumberStyle::none};
  ODNumberFormatter sizeFormatter_{ODNumberFormatter::NumberStyle::none};
};

/// A flow function without settings: its action and its fixed list line.
template <std::int32_t Action>
class ODFlowBatchController : public ODBatchController {
 public:
  static constexpr bool kHasProperties = false;
  static constexpr std::int32_t kAction = Action;
  static ODOrderedDictionary defaultBatchProperties() {
    ODOrderedDictionary d;
    d.setObject(PropertyValue(Action), "action");
    return d;
  }
};

class ODElseIfBatchController : public ODFlowBatchController<27> {
 public:
  static constexpr const char* kClassName = "ODElseIfBatchController";
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);
};

class ODEndIfBatchController : public ODFlowBatchController<28> {
 public:
  static constexpr const char* kClassName = "ODEndIfBatchController";
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);
};

class ODDoNotExportBatchController : public ODFlowBatchController<29> {
 public:
  static constexpr const char* kClassName = "ODDoNotExportBatchController";
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);
};

class ODStopBatchController : public ODFlowBatchController<30> {
 public:
  static constexpr const char* kClassName = "ODStopBatchController";
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);
};

class ODIgnoreEvenPagesBatchController : public ODFlowBatchController<54> {
 public:
  static constexpr const char* kClassName = "ODIgnoreEvenPagesBatchController";
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);
};

/// A function that tests the source file's name for a text ("text", at most 255 bytes:
/// a longer text is cut at a character boundary when it is set).
class ODNameTestBatchController : public ODBatchController {
 public:
  static constexpr bool kHasProperties = true;
  /// The text between two straight double quotes.
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);
  void setValueForKeyPath(const PropertyValue& value, const std::string& keyPath) override;
  void setBatchProperties(const ODOrderedDictionary& properties) override;
};

class ODDoNotExportIfNameBatchController : public ODNameTestBatchController {
 public:
  static constexpr const char* kClassName = "ODDoNotExportIfNameBatchController";
  static constexpr std::int32_t kAction = 50;
  static ODOrderedDictionary defaultBatchProperties();
};

class ODDoExportIfNameBatchController : public ODNameTestBatchController {
 public:
  static constexpr const char* kClassName = "ODDoExportIfNameBatchController";
  static constexpr std::int32_t kAction = 83;
  static ODOrderedDictionary defaultBatchProperties();
};

/// The most bytes of a name test's text.
inline constexpr std::size_t kNameTestTextBytes = 255;

}  // namespace od
