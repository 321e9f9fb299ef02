/*
 * Supplies the batch functions that settle how, and under which name, an image is written: their
 * registration, their default properties and the short text describing their settings. Defaults
 * are built with batchDefaults around the action number, and descriptions read the dictionary they
 * are handed, not the controller's own state. Edits reach the stored properties through
 * setValueForKeyPath, which the creator and comment functions override to bring text into its
 * stored form first. The format menu is a pair of methods: one lists the items, the other takes
 * the chosen item's tag back into "format".
 */
#include "Batch/ODOutputBatchControllers.h"

#include <algorithm>

#include "Backend/Formats/Save/ODSaveTypesCollection.h"
#include "Backend/Utils/PreferenceHooks.h"
#include "Batch/ODBatchDescriptions.h"

namespace od {
namespace {

// Text of blanks alone gives an empty string. Otherwise the length runs from the first to the last
// non-blank: " ab " has them at 1 and 2, so two bytes are kept.
std::string trimmedBlanks(const std::string& text) {
  const char* blanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

/// The bytes of the first n characters of UTF-8 text.
std::size_t utf8CharactersPrefix(const std::string& text, std::size_t n) {
  std::size_t at = 0;
  for (std::size_t count = 0; at < text.size() && count < n; ++count) {
    // Steps over the first byte of a character, then over its continuation bytes (binary
    // 10xxxxxx), so a cut cannot fall inside a character. With "é12" and n = 2 the result is 3, as
    // é takes two bytes.
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return at;
}

// Counts the bytes that start a character. A letter followed by a separate combining accent counts
// as two.
std::size_t utf8CharacterCount(const std::string& text) {
  std::size_t count = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

std::string replacedAll(std::string text, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text, so a replacement that contains the searched text
  // is not replaced again. from must not be empty, as an empty text is found at every position and
  // the loop would not finish.
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
  return text;
}

}  // namespace

// A new output function needs a line here besides its class.
void registerOutputBatchFunctions() {
  registerBatchFunctionClass<ODChangeFormatBatchController>();
  registerBatchFunctionClass<ODUseOriginalFormatBatchController>();
  registerBatchFunctionClass<ODSetCreatorForSavingBatchController>();
  registerBatchFunctionClass<ODJPEGSpecialFilesizeBatchController>();
  registerBatchFunctionClass<ODAssignSliceFileBatchController>();
  registerBatchFunctionClass<ODCommentBatchController>();
  registerBatchFunctionClass<ODCombineBatchController>();
  registerBatchFunctionClass<ODAddTextToFilenameBatchController>();
  registerBatchFunctionClass<ODReplaceTextInFilenameBatchController>();
  registerBatchFunctionClass<ODDeleteOriginalBatchController>();
}

// ---- change format

ODOrderedDictionary ODChangeFormatBatchController::defaultBatchProperties() {
  return batchDefaults(kAction, {{"format", 3}});
}

ODBatchDescription ODChangeFormatBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  const std::int64_t format = integerEntry(p, "format", 0);
  // Tested in 64 bits before the cast below, which could turn a huge number into a valid format. A
  // missing entry reads as 0 and gives an empty description.
  if (format < 1 || format > 92) return std::string();
  const ODOrderedDictionary* entry = ODSaveTypesCollection::sharedCollection().dictionaryForFormatType(std::int32_t(format));
  return entry ? textEntry(*entry, "Name") : std::string();
}

std::vector<ODChangeFormatMenuItem> ODChangeFormatBatchController::formatMenuItems(bool all) const {
  const ODSaveTypesCollection& formats = ODSaveTypesCollection::sharedCollection();
  const std::int64_t current = integerEntry(properties(), "format", 0);
  std::vector<ODChangeFormatMenuItem> items;
  // The current format is listed even when it is switched off in the preferences, so the menu can
  // still show what is stored.
  for (std::int32_t type : formats.formatTypes())
    if (all || type == current || formats.isSaveFileTypeActive(type))
      items.push_back({type, formats.formatNameForFormatType(type)});
  // Sorted before the separator and "Show All" are added, which keeps those two at the bottom.
  // Titles compare byte by byte, so capitals come before small letters, and equal titles keep the
  // table's order.
  std::stable_sort(items.begin(), items.end(),
                   [](const ODChangeFormatMenuItem& a, const ODChangeFormatMenuItem& b) { return a.title < b.title; });
  if (!all) {
    items.push_back({0, std::string()});
    items.push_back({kShowAllFormatsTag, localizedText("Show All")});
  }
  return items;
}

void ODChangeFormatBatchController::formatDidChange(std::int32_t tag) {
  // Drops the tags that are not formats: 0 of the separator and 93 of "Show All".
  if (tag < 1 || tag > 92) return;
  setValueForKeyPath(PropertyValue(tag), "properties.format");
}

ODOrderedDictionary ODUseOriginalFormatBatchController::defaultBatchProperties() { return batchDefaults(kAction); }
ODBatchDescription ODUseOriginalFormatBatchController::batchDescriptionForProperties(const ODOrderedDictionary&) {
  return batchLabelDescription("Use original format");
}

// ---- creator

ODOrderedDictionary ODSetCreatorForSavingBatchController::defaultBatchProperties() {
  return batchDefaults(kAction, {{"creator", "ODLT"}});
}

ODBatchDescription ODSetCreatorForSavingBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  return textEntry(p, "creator");
}

// Counts characters, not bytes: "AB" becomes "AB" and two blanks, "ABCDE" becomes "ABCD", and an
// empty text becomes four blanks.
std::string ODSetCreatorForSavingBatchController::fourCharacters(const std::string& text) {
  const std::size_t count = utf8CharacterCount(text);
  // The inner test keeps the unsigned subtraction from being reached with a count of 4 or more.
  if (count < 5) return text + std::string(count < 4 ? 4 - count : 0, ' ');
  return text.substr(0, utf8CharactersPrefix(text, 4));
}

// Hides the padding that fourCharacters adds, so a stored "AB" with two blanks is shown as "AB".
std::string ODSetCreatorForSavingBatchController::shownCreator() const {
  return trimmedBlanks(textEntry(properties(), "creator"));
}

std::size_t ODSetCreatorForSavingBatchController::creatorTextDidChange(const std::string& text,
                                                                       std::size_t selectionStart) {
  // Stored first, because the caret's limit comes from the text as it reads afterwards. Typing
  // "ABCDE" with the caret at 5 stores "ABCD" and answers 4.
  setValueForKeyPath(PropertyValue(text), "properties.creator");
  return std::min(selectionStart, utf8CharacterCount(shownCreator()));
}

// Padding here rather than in the field's handler covers every write through this key path. Values
// that are not text, and other keys, go to the base class unchanged.
void ODSetCreatorForSavingBatchController::setValueForKeyPath(const PropertyValue& value, const std::string& keyPath) {
  const std::string* text = value.asString();
  if (keyPath == "properties.creator" && text)
    ODBatchController::setValueForKeyPath(PropertyValue(fourCharacters(*text)), keyPath);
  else
    ODBatchController::setValueForKeyPath(value, keyPath);
}

// ---- JPEG file size, slices

ODOrderedDictionary ODJPEGSpecialFilesizeBatchController::defaultBatchProperties() {
  return batchDefaults(kAction, {{"kind", 0}, {"maxSize", 512}});
}

ODBatchDescription ODJPEGSpecialFilesizeBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  const std::string size = std::to_string(integerEntry(p, "maxSize", 0));
  // maxSize keeps its number whatever the kind, but is shown just for kinds 1 and 2; the default
  // kind 0 reads "no special size".
  switch (integerEntry(p, "kind", 0)) {
    case 2: return fillFormat(localizedText("reduce quality reach %@ KB"), {size});
    case 1: return fillFormat(localizedText("resize to reach %@ KB"), {size});
    default: return localizedDescription("no special size");
  }
}

ODOrderedDictionary ODAssignSliceFileBatchController::defaultBatchProperties() { return batchDefaults(kAction); }

ODBatchDescription ODAssignSliceFileBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  const std::string name = fileEntryName(p, "filename");
  return name.empty() ? std::string("<none>") : name;
}

// ---- comment, background

ODOrderedDictionary ODCommentBatchController::defaultBatchProperties() { return batchDefaults(kAction, {{"text", ""}}); }

ODBatchDescription ODCommentBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  auto attributes = std::make_shared<ODTextAttributes>();
  // A long comment is cut at its end with an ellipsis instead of wrapping.
  attributes->paragraphStyle = ODParagraphStyle{ODTextAlignment::natural, ODLineBreakMode::truncatingTail};
  const std::string text = textEntry(p, "text");
  return ODBatchDescription(text.empty() ? localizedText("<no text>") : text, std::move(attributes));
}

void ODCommentBatchController::setValueForKeyPath(const PropertyValue& value, const std::string& keyPath) {
  // U+2028 is the Unicode line separator. It is replaced before storing, so "a", U+2028, "b" is
  // kept as two lines parted by a plain line feed.
  const std::string* text = value.asString();
  if (keyPath == "properties.text" && text)
    ODBatchController::setValueForKeyPath(PropertyValue(replacedAll(*text, "\u2028", "\n")), keyPath);
  else
    ODBatchController::setValueForKeyPath(value, keyPath);
}

ODOrderedDictionary ODCombineBatchController::defaultBatchProperties() {
  // "text" holds the background picture's name here, while in the comment function the same key
  // holds the comment.
  return batchDefaults(kAction, {{"text", "background.jpg"}});
}

ODBatchDescription ODCombineBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  return fillFormat(localizedText("background: %@"), {textEntry(p, "text")});
}

// ---- names

ODOrderedDictionary ODAddTextToFilenameBatchController::defaultBatchProperties() {
  return batchDefaults(kAction, {{"text", ""}, {"position", 0}});
}

ODBatchDescription ODAddTextToFilenameBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  // Built once, on the first call, and shared by the descriptions made afterwards; being const, it
  // cannot be altered through one of them.
  static const std::shared_ptr<const ODTextAttributes> grey = [] {
    auto a = std::make_shared<ODTextAttributes>();
    a->font = ODFontDescription::systemFont(12);
    a->foregroundColor = ODRGBAColor::gray();
    return a;
  }();
  const std::string text = textEntry(p, "text");
  ODBatchDescription d;
  // Position 0 puts the text behind the name and any other value puts it in front: "_small" gives
  // "<filename>_small" at 0 and "_small<filename>" at 1. The two tests exclude each other, so the
  // text appears once.
  if (integerEntry(p, "position", 0) != 0) appendPlainText(d, text);
  d.appendString(localizedText("<filename>"), grey);
  if (integerEntry(p, "position", 0) == 0) appendPlainText(d, text);
  return d;
}

ODOrderedDictionary ODReplaceTextInFilenameBatchController::defaultBatchProperties() {
  // The example words are localized when the defaults are made, so the stored texts depend on the
  // language in use at that moment.
  return batchDefaults(kAction, {{"replace", localizedText("source")}, {"with", localizedText("destination")}});
}

ODBatchDescription ODReplaceTextInFilenameBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  return fillFormat(localizedText("replace %@ with %@"), {textEntry(p, "replace"), textEntry(p, "with")});
}

ODOrderedDictionary ODDeleteOriginalBatchController::defaultBatchProperties() { return batchDefaults(kAction); }
ODBatchDescription ODDeleteOriginalBatchController::batchDescriptionForProperties(const ODOrderedDictionary&) {
  return batchLabelDescription("Deletes the source \uFB01le after the edited \uFB01le has been saved.");
}

}  // namespace od
