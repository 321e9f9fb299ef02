// The three batch functions that draw into every image: fill a rectangle with a colour,
// place another image file on it, and write a line of text (typed in, a date of the
// file, its name, or chosen metadata) with its background, shadow and outline.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Batch/ODBatchController.h"
#include "Extensions/FoundationCore/ODNumberFormatter.h"

namespace od {

/// Registers the three classes.
void registerDrawingBatchFunctions();

/// The symbol of an alignment code (0 to 4) and the arrows its offsets move along;
/// empty texts for any other code.
struct ODAlignmentSymbols {
  std::string symbol, xArrow, yArrow;
};
ODAlignmentSymbols alignmentSymbols(std::int64_t alignment);

/// A stored file reference ("file://" and the path) of a path; a path that is empty
/// gives an empty reference.
std::string fileReferenceForPath(const std::string& path);
/// The path of a stored file reference (a file URL or a plain path); empty for none.
std::string pathOfFileReference(const PropertyValue* value);

class ODFillRectangleBatchController : public ODBatchController {
 public:
  static constexpr const char* kClassName = "ODFillRectangleBatchController";
  static constexpr const char* kNibName = "ODFillRectangleBatch";
  static constexpr bool kHasProperties = true;
  static constexpr std::int32_t kAction = 42;
  static ODOrderedDictionary defaultBatchProperties();
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);

  ODNumberFormatter& formatter() { return formatter_; }
  void awakeFromNib();
  /// The unit label: "%" in percent, else "Points".
  std::string units() const;
  PropertyValue valueForKeyPath(const std::string& keyPath) const override;
  void setValueForKeyPath(const PropertyValue& value, const std::string& keyPath) override;

 private:
  ODNumberFormatter formatter_{ODNumberFormatter::NumberStyle::none};
};

class ODInsertImageBatchController : public ODBatchController {
 public:
  static constexpr const char* kClassName = "ODInsertImageBatchController";
  static constexpr const char* kNibName = "ODInsertImageBatch";
  static constexpr bool kHasProperties = true;
  static constexpr std::int32_t kAction = 15;
  static ODOrderedDictionary defaultBatchProperties();
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);

  ODNumberFormatter& offsetFormatter() { return offsetFormatter_; }
  ODNumberFormatter& opacityFormatter() { return opacityFormatter_; }
  void awakeFromNib();
  /// Copying leaves out the pixels of the transparency colour ("copyType" 0).
  bool useCopyWithTransparency() const;
  /// The choose button's end: a reachable file is stored; another is logged and not
  /// stored. False when nothing was stored.
  bool openImage(const std::string& path);
  /// "properties.filename" gives the file's name for the field, or "(no image)".
  PropertyValue valueForKeyPath(const std::string& keyPath) const override;
  /// "properties.filename" takes a path and stores its file reference.
  void setValueForKeyPath(const PropertyValue& value, const std::string& keyPath) override;

 private:
  ODNumberFormatter offsetFormatter_{ODNumberFormatter::NumberStyle::none};
  ODNumberFormatter opacityFormatter_{ODNumberFormatter::NumberStyle::none};
};

class ODInsertTextBatchController : public ODBatchController {
 public:
  static constexpr const char* kClassName = "ODInsertTextBatchController";
  static constexpr const char* kNibName = "ODInsertTextBatch";
  static constexpr bool kHasProperties = true;
  static constexpr std::int32_t kAction = 40;
  static ODOrderedDictionary defaultBatchProperties();
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);
  /// The family of the system font.
  static std::string defaultFontName();
  /// Where the font families come from (the view installs the toolkit's list).
  static void setFontFamiliesSource(std::function<std::vector<std::string>()> source);

  /// The three information groups' tags, in order: "insertInfo" codes.
  static const std::vector<std::vector<std::int64_t>>& informationGroups();

  ODNumberFormatter& offsetFormatter() { return offset_; }
  ODNumberFormatter& relativeSizeFormatter() { return relativeSize_; }
  ODNumberFormatter& absoluteSizeFormatter() { return absoluteSize_; }
  ODNumberFormatter& transparentFormatter() { return transparent_; }
  ODNumberFormatter& shadowFormatter() { return shadow_; }
  ODNumberFormatter& blurFormatter() { return blur_; }
  ODNumberFormatter& strokeFormatter() { return stroke_; }

  /// The formatters' ranges, and the information group cell of "insertInfo" selected.
  void awakeFromNib();
  /// The selected cell's tag of each group; -1 where none is selected.
  std::int64_t selectedInformation(std::size_t group) const;
  /// A cell chosen in a group: the other groups lose their selection and "insertInfo"
  /// becomes the tag. A group outside 0 to 2 only stores the tag.
  void chooseInfoToInsert(std::size_t group, std::int64_t tag);
  /// The metadata dialog's answer: the tags when it ended with OK, nothing otherwise.
  void defineMetadata(bool accepted, const std::vector<std::int64_t>& tags);
  std::vector<std::int64_t> metadataTags() const;

  bool absoluteSizeChoosen() const;
  bool insertTextChoosen() const;
  bool insertDateChoosen() const;
  bool metadataChoosen() const;
  bool fillBackground() const;
  std::vector<std::string> fontFamilies() const;

  PropertyValue valueForKeyPath(const std::string& keyPath) const override;
  void setValueForKeyPath(const PropertyValue& value, const std::string& keyPath) override;

 private:
  ODNumberFormatter offset_{ODNumberFormatter::NumberStyle::none};
  ODNumberFormatter relativeSize_{ODNumberFormatter::NumberStyle::none};
  ODNumberFormatter absoluteSize_{ODNumberFormatter::NumberStyle::none};
  ODNumberFormatter transparent_{ODNumberFormatter::NumberStyle::none};
  ODNumberFormatter shadow_{ODNumberFormatter::NumberStyle::none};
  ODNumberFormatter blur_{ODNumberFormatter::NumberStyle::none};
  ODNumberFormatter stroke_{ODNumberFormatter::NumberStyle::none};
  std::int64_t selected_[3] = {-1, -1, -1};
};

}  // namespace od
