// The batch functions of how and where an image is written: the output format (changed
// or the original one), the creator code, a JPEG's target file size, slices, the
// comment, a background picture, the written name (text added or replaced) and the
// deletion of the source once the edited file is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Batch/ODBatchFunctionSupport.h"

namespace od {

void registerOutputBatchFunctions();

/// One item of the format menu: a format (tag its save-format index), a separator
/// (tag 0) or "Show All" (tag kShowAllFormatsTag).
struct ODChangeFormatMenuItem {
  std::int32_t tag = 0;
  std::string title;
};

class ODChangeFormatBatchController : public ODBatchController {
 public:
  static constexpr const char* kClassName = "ODChangeFormatBatchController";
  static constexpr bool kHasProperties = true;
  static constexpr std::int32_t kAction = 52;
  static constexpr std::int32_t kShowAllFormatsTag = 93;
  static ODOrderedDictionary defaultBatchProperties();
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);

  /// The formats switched on in the save preferences and the current one, sorted by
  /// name, then a separator and "Show All"; with all, every format of the table and no
  /// show-all item.
  std::vector<ODChangeFormatMenuItem> formatMenuItems(bool all) const;
  /// The chosen item's tag becomes "format" (the show-all item stores nothing).
  void formatDidChange(std::int32_t tag);
};

OD_DECLARE_BATCH_FUNCTION(ODUseOriginalFormatBatchController, 79, false);

/// The creator is stored as exactly four characters: padded with blanks or cut.
class ODSetCreatorForSavingBatchController : public ODBatchController {
 public:
  static constexpr const char* kClassName = "ODSetCreatorForSavingBatchController";
  static constexpr bool kHasProperties = true;
  static constexpr std::int32_t kAction = 41;
  static ODOrderedDictionary defaultBatchProperties();
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);
  /// A text padded with blanks to four characters, or cut to its first four.
  static std::string fourCharacters(const std::string& text);
  /// The stored creator with white space trimmed from both ends (what the field shows).
  std::string shownCreator() const;
  /// The field's text was edited with the caret at selectionStart (a selection of
  /// selectionLength): stores it and answers the caret's new start, kept within the
  /// shown text.
  std::size_t creatorTextDidChange(const std::string& text, std::size_t selectionStart);
  void setValueForKeyPath(const PropertyValue& value, const std::string& keyPath) override;
};

OD_DECLARE_BATCH_FUNCTION(ODJPEGSpecialFilesizeBatchController, 103, true);
OD_DECLARE_BATCH_FUNCTION(ODAssignSliceFileBatchController, 48, true);

/// Line separators typed into the comment are stored as line feeds.
class ODCommentBatchController : public ODBatchController {
 public:
  static constexpr const char* kClassName = "ODCommentBatchController";
  static constexpr bool kHasProperties = true;
  static constexpr std::int32_t kAction = 17;
  static ODOrderedDictionary defaultBatchProperties();
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);
  void setValueForKeyPath(const PropertyValue& value, const std::string& keyPath) override;
};

OD_DECLARE_BATCH_FUNCTION(ODCombineBatchController, 33, true);
OD_DECLARE_BATCH_FUNCTION(ODAddTextToFilenameBatchController, 49, true);
OD_DECLARE_BATCH_FUNCTION(ODReplaceTextInFilenameBatchController, 104, true);
OD_DECLARE_BATCH_FUNCTION(ODDeleteOriginalBatchController, 32, false);

}  // namespace od
