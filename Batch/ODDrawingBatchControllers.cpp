/*
 * Backs the panels of three drawing batch functions with default entries, a readable summary of
 * the entries, and limits for the number fields. The entries live in the base class's property
 * dictionary. Writes arrive through setValueForKeyPath, which stores first and then announces the
 * derived keys that depend on the entry. Reads go through valueForKeyPath, which answers derived
 * keys from the stored entries and leaves other paths to the base. awakeFromNib reads those
 * entries to set up ranges and selections, so they must be in place before it runs. The source of
 * font names is process-wide state behind one mutex.
 */
#include "Batch/ODDrawingBatchControllers.h"

#include <algorithm>
#include <mutex>
#include <system_error>
#include <filesystem>

#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/PreferenceHooks.h"
#include "Batch/ODBatchColorKeys.h"
#include "Batch/ODBatchDescriptions.h"

namespace od {
namespace {

// The background colour a new text function starts with; the summary shows it only once
// "fillBackground" is 1.
constexpr RGBColor kBatchGray{32767, 32767, 32767};

// Created on first use and never freed, so the mutex and the source below remain usable while
// other static objects are destroyed at exit.
std::mutex& fontSourceMutex() {
  static auto* m = new std::mutex;
  return *m;
}
// Holds an empty function until setFontFamiliesSource installs one, so callers test it before the
// call and hold fontSourceMutex around both.
std::function<std::vector<std::string>()>& fontSource() {
  static auto* f = new std::function<std::vector<std::string>()>;
  return *f;
}

/// The offsets' group "{→0 : ↓0}" of the image and text functions.
std::string offsetGroup(const ODAlignmentSymbols& s, const ODOrderedDictionary& p) {
  // Alignment 3 with offsets 10 and 20 gives "{←10 : ↑20} "; the trailing blank separates it from
  // the group the caller appends next.
  return fillFormat("{%@%@ : %@%@} ",
                    {s.xArrow, numberText(p.objectForKey("xOffset")), s.yArrow, numberText(p.objectForKey("yOffset"))});
}

// Trailing slashes go first, otherwise the part after the last slash would be empty: "/a/b/" gives
// "b". The size test keeps a lone "/", whose name is then the empty text.
std::string drawingFileName(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const std::size_t slash = trimmed.find_last_of('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

// For keys that are computed and not stored. Callers run it after the entry is stored, so an
// observer that reads the key in response gets the new answer.
void announceDrawingState(ODBatchController& c, const char* key) {
  c.willChangeValueForKey(key);
  c.didChangeValueForKey(key);
}

}  // namespace

void registerDrawingBatchFunctions() {
  registerBatchFunctionClass<ODFillRectangleBatchController>();
  registerBatchFunctionClass<ODInsertImageBatchController>();
  registerBatchFunctionClass<ODInsertTextBatchController>();
}

// The arrows show which way a positive offset moves the drawing: inwards from the chosen corner.
// Code 3, the lower right corner, therefore pairs a left arrow with an up arrow.
ODAlignmentSymbols alignmentSymbols(std::int64_t alignment) {
  switch (alignment) {
    case 0: return {"\u25F0", kRightArrow, kDownArrow};
    case 1: return {"\u25F1", kRightArrow, kUpArrow};
    // The glyph numbers are not in step with the codes: U+25F3 marks the upper right quadrant and
    // U+25F2 the lower right one, so codes 2 and 3 take them in reverse order.
    case 2: return {"\u25F3", kLeftArrow, kDownArrow};
    case 3: return {"\u25F2", kLeftArrow, kUpArrow};
    case 4: return {"\u29C8", kRightArrow, kDownArrow};
    default: return {};
  }
}

std::string fileReferenceForPath(const std::string& path) { return path.empty() ? std::string() : "file://" + path; }

std::string pathOfFileReference(const PropertyValue* value) {
  const std::string* s = value ? value->asString() : nullptr;
  if (!s) return {};
  if (s->rfind("file://", 0) == 0) return s->substr(7);
  return *s;
}

// ---- fill rectangle

ODOrderedDictionary ODFillRectangleBatchController::defaultBatchProperties() {
  // "size" selects the unit of the four edges: 0 means points, any other value percent. The same
  // test is repeated in the summary, the unit label and the range, so they have to change
  // together.
  return batchDictionary({{"action", kAction},
                          {"size", 0.0},
                          {"left", 0.0},
                          {"top", 0.0},
                          {"right", 0.0},
                          {"bottom", 0.0},
                          {"color", batchColorData(kBatchWhite)}});
}

ODBatchDescription ODFillRectangleBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  const std::string u = integerEntry(p, "size", 0) != 0 ? "%" : localizedText("p");
  auto n = [&](const char* key) { return numberText(p.objectForKey(key)); };
  ODBatchDescription d;
  // The last brace stays open here, because the swatch is a separate piece of the description; the
  // text after it adds the hexadecimal colour and closes the group.
  appendPlainText(d, fillFormat("{%@%@%@ : %@%@%@} {%@%@%@ : %@%@%@} {",
                                {kLeftArrow, n("left"), u, n("right"), u, kRightArrow, kUpArrow, n("top"), u,
                                 n("bottom"), u, kDownArrow}));
  const RGBColor colour = batchColorEntry(p, "color");
  appendColorSwatch(d, colour);
  appendPlainText(d, fillFormat(" : %@}", {batchColorHex(colour)}));
  return d;
}

void ODFillRectangleBatchController::awakeFromNib() {
  // Uses the unit that is already stored; later unit changes move only the upper limit, in
  // setValueForKeyPath.
  setWholeNumberRange(formatter_, 0, integerEntry(properties(), "size", 0) != 0 ? 100 : 32000);
}

std::string ODFillRectangleBatchController::units() const {
  return integerEntry(properties(), "size", 0) != 0 ? "%" : "Points";
}

PropertyValue ODFillRectangleBatchController::valueForKeyPath(const std::string& keyPath) const {
  // "units" is computed from "size" and has no entry of its own, so it must be answered before the
  // base sees the path.
  if (keyPath == "units") return PropertyValue(units());
  return ODBatchController::valueForKeyPath(keyPath);
}

void ODFillRectangleBatchController::setValueForKeyPath(const PropertyValue& value, const std::string& keyPath) {
  ODBatchController::setValueForKeyPath(value, keyPath);
  // Also ends the recursion below: the nested calls write an edge, not the unit, and return here.
  if (keyPath != "properties.size") return;
  announceDrawingState(*this, "units");
  const double maximum = integerEntry(properties(), "size", 0) != 0 ? 100 : 32000;
  formatter_.setMaxValue(maximum);
  // Only edges above the new limit are rewritten. A left edge of 640 points becomes 100 after a
  // switch to percent, while 40 stays 40; the number is cut off, not converted between units. The
  // switch back to points raises the limit to 32000 and does not bring the 640 back.
  for (const char* key : {"left", "top", "right", "bottom"})
    if (double(integerEntry(properties(), key, 0)) > maximum)
      setValueForKeyPath(PropertyValue(std::int64_t(maximum)), std::string("properties.") + key);
}

// ---- insert image

ODOrderedDictionary ODInsertImageBatchController::defaultBatchProperties() {
  // With "copyType" 0 the transparency colour is what counts; the opacity of 60 appears in the
  // summary only after "copyType" becomes nonzero.
  return batchDictionary({{"action", kAction},
                          {"alignment", 0},
                          {"xOffset", 0},
                          {"yOffset", 0},
                          {"opacity", 60},
                          {"copyType", 0},
                          {"filename", std::string()},
                          {"transparency", batchColorData(kBatchBlack)}});
}

ODBatchDescription ODInsertImageBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  // Reads the dictionary directly, since the function is static and gets the raw reference, not
  // the display name that valueForKeyPath returns.
  const std::string path = pathOfFileReference(p.objectForKey("filename"));
  const std::string name = path.empty() ? localizedText("<no image>") : drawingFileName(path);
  const ODAlignmentSymbols s = alignmentSymbols(integerEntry(p, "alignment", 0));
  ODBatchDescription d;
  appendPlainText(d, fillFormat(localizedText("{%@ : %@} "), {name, s.symbol}) + offsetGroup(s, p));
  // Opacity and transparency colour exclude each other, so the summary names just the one that the
  // copy type uses.
  if (integerEntry(p, "copyType", 0) != 0) {
    appendPlainText(d, fillFormat(localizedText("{opacity %@}"), {numberText(p.objectForKey("opacity"))}));
  } else {
    appendPlainText(d, localizedText("{transparency "));
    appendColorSwatch(d, batchColorEntry(p, "transparency"));
    appendPlainText(d, "}");
  }
  return d;
}

void ODInsertImageBatchController::awakeFromNib() {
  setWholeNumberRange(offsetFormatter_, -32000, 32000);
  setWholeNumberRange(opacityFormatter_, 0, 100);
}

bool ODInsertImageBatchController::useCopyWithTransparency() const {
  return integerEntry(properties(), "copyType", 0) == 0;
}

bool ODInsertImageBatchController::openImage(const std::string& path) {
  std::error_code error;
  // The error_code overload reports a failed lookup through the variable instead of throwing. An
  // empty path is refused before the file system is asked, and a folder is refused because it is
  // not a regular file.
  if (path.empty() || !std::filesystem::is_regular_file(path, error)) {
    const std::string message = error ? error.message() : std::string("No such file: ") + path;
    // The log hook is optional; without one the refusal shows only in the return value.
    if (hostServices().log) hostServices().log(message);
    return false;
  }
  setValueForKeyPath(PropertyValue(path), "properties.filename");
  return true;
}

PropertyValue ODInsertImageBatchController::valueForKeyPath(const std::string& keyPath) const {
  if (keyPath == "useCopyWithTransparency") return PropertyValue(useCopyWithTransparency());
  // Reading and writing this path are not symmetrical: it takes a full path but gives back only
  // the last component or a placeholder. Code that needs the path itself goes through properties()
  // and pathOfFileReference.
  if (keyPath == "properties.filename") {
    const std::string path = pathOfFileReference(properties().objectForKey("filename"));
    return PropertyValue(path.empty() ? localizedText("(no image)") : drawingFileName(path));
  }
  return ODBatchController::valueForKeyPath(keyPath);
}

void ODInsertImageBatchController::setValueForKeyPath(const PropertyValue& value, const std::string& keyPath) {
  if (keyPath == "properties.filename") {
    // A value that is not a string counts as an empty path, so it clears the stored image.
    const std::string* path = value.asString();
    ODBatchController::setValueForKeyPath(PropertyValue(fileReferenceForPath(path ? *path : std::string())), keyPath);
    return;
  }
  ODBatchController::setValueForKeyPath(value, keyPath);
  if (keyPath == "properties.copyType") announceDrawingState(*this, "useCopyWithTransparency");
}

// ---- insert text

std::string ODInsertTextBatchController::defaultFontName() {
  std::vector<std::string> families;
  {
    // The lock is held while the source runs. A source must therefore not call defaultFontName,
    // fontFamilies or setFontFamiliesSource, as std::mutex cannot be locked again by the same
    // thread.
    std::lock_guard<std::mutex> lock(fontSourceMutex());
    if (fontSource()) families = fontSource()();
  }
  // The outer loop runs over the preferences, so their order decides and not that of the installed
  // list: with Noto Sans listed before Liberation Sans, Liberation Sans is still returned.
  for (const char* preferred : {"DejaVu Sans", "Liberation Sans", "Noto Sans"})
    for (const std::string& f : families)
      if (f == preferred) return f;
  // Without a source, or with one that lists nothing, a fixed name is returned so that "fontName"
  // is never empty for lack of a list.
  return families.empty() ? std::string("DejaVu Sans") : families.front();
}

void ODInsertTextBatchController::setFontFamiliesSource(std::function<std::vector<std::string>()> source) {
  std::lock_guard<std::mutex> lock(fontSourceMutex());
  fontSource() = std::move(source);
}

// The position in the outer list is the group index used by selected_ and chooseInfoToInsert. Both
// the array and the loops are fixed at three groups, so a further group needs changes there too.
const std::vector<std::vector<std::int64_t>>& ODInsertTextBatchController::informationGroups() {
  // The text; the dates; the names and the metadata.
  static const std::vector<std::vector<std::int64_t>> groups = {{0}, {1, 5}, {2, 3, 4}};
  return groups;
}

ODOrderedDictionary ODInsertTextBatchController::defaultBatchProperties() {
  // The font name is looked up at the time of the call, so a source installed later affects only
  // defaults made after it.
  return batchDictionary({{"action", kAction},
                          {"alignment", 0},
                          {"xOffset", 0},
                          {"yOffset", 0},
                          {"textColor", batchColorData(kBatchBlack)},
                          {"fontName", defaultFontName()},
                          {"sizeType", 0},
                          {"absoluteSize", 18},
                          {"relativeSize", 1.0},
                          {"insertInfo", 0},
                          {"text", std::string()},
                          {"dateWithTime", 0},
                          {"metadata", PropertyValue::Array{}},
                          {"fillBackground", 0},
                          {"backgroundKind", 0},
                          {"backgroundColor", batchColorData(kBatchGray)},
                          {"transparent", 0},
                          {"shadow", 0},
                          {"shadowWidth", 3},
                          {"shadowHeight", 3},
                          {"shadowBlur", 3},
                          {"shadowColor", batchColorData(kBatchBlack)},
                          {"stroke", 0},
                          {"strokeWidth", -30},
                          {"strokeColor", batchColorData(kBatchWhite)}});
}

ODBatchDescription ODInsertTextBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  // Indexed by "insertInfo" minus 1, so the order must follow the codes: code 5 reads the last
  // label. Code 0 is typed text and has no label.
  static const char* const kKinds[] = {"<creating date>", "<filename.***>", "<filename>", "<metadata>",
                                       "<modif. date>"};
  const std::int64_t info = integerEntry(p, "insertInfo", 0);
  std::string text;
  // Typed text is shown as it is, the other kinds as a localized label. A code outside 0 to 5
  // leaves the text empty instead of reading past the table.
  if (info == 0) {
    if (const PropertyValue* v = p.objectForKey("text"))
      if (const std::string* s = v->asString()) text = *s;
  } else if (info >= 1 && info <= 5) {
    text = localizedText(kKinds[info - 1]);
  }
  ODBatchDescription d;
  appendColoredText(d, text, batchColorEntry(p, "textColor"));
  const ODAlignmentSymbols s = alignmentSymbols(integerEntry(p, "alignment", 0));
  appendPlainText(d, fillFormat(localizedText(" %@ {%@%@ : %@%@} "),
                                {s.symbol, s.xArrow, numberText(p.objectForKey("xOffset")), s.yArrow,
                                 numberText(p.objectForKey("yOffset"))}));
  if (integerEntry(p, "fillBackground", 0) == 1) {
    const RGBColor background = batchColorEntry(p, "backgroundColor");
    appendPlainText(d, localizedText("{background "));
    appendColorSwatch(d, background);
    appendPlainText(d, fillFormat(" : %@}", {batchColorHex(background)}));
  }
  return d;
}

void ODInsertTextBatchController::awakeFromNib() {
  setWholeNumberRange(offset_, -32000, 32000);
  setDecimalRange(relativeSize_, 0, 100, 2);
  setWholeNumberRange(absoluteSize_, 0, 255);
  setWholeNumberRange(transparent_, 0, 100);
  setWholeNumberRange(shadow_, -30, 30);
  setWholeNumberRange(blur_, 1, 30);
  setWholeNumberRange(stroke_, -100, 100);
  const std::int64_t info = integerEntry(properties(), "insertInfo", 0);
  // Cleared first so that at most one group ends up selected, even when the method runs again. A
  // code found in no group leaves all three at -1.
  for (std::int64_t& s : selected_) s = -1;
  for (std::size_t g = 0; g < 3; ++g) {
    const std::vector<std::int64_t>& tags = informationGroups()[g];
    if (std::find(tags.begin(), tags.end(), info) != tags.end()) {
      selected_[g] = info;
      break;
    }
  }
  announceDrawingState(*this, "selectedInformation");
}

std::int64_t ODInsertTextBatchController::selectedInformation(std::size_t group) const {
  // The index is unsigned, so a negative number passed in becomes a huge one and also yields -1.
  return group < 3 ? selected_[group] : -1;
}

void ODInsertTextBatchController::chooseInfoToInsert(std::size_t group, std::int64_t tag) {
  if (group < 3) {
    // One pass sets the chosen group and clears the others, which keeps the three groups acting as
    // a single choice. Choosing tag 5 in group 1 leaves {-1, 5, -1}.
    for (std::size_t g = 0; g < 3; ++g) selected_[g] = g == group ? tag : -1;
    announceDrawingState(*this, "selectedInformation");
  }
  // Goes through the override, not straight to the base, so that the three flags depending on
  // "insertInfo" are announced as well.
  setValueForKeyPath(PropertyValue(tag), "properties.insertInfo");
}

void ODInsertTextBatchController::defineMetadata(bool accepted, const std::vector<std::int64_t>& tags) {
  // A cancelled dialog leaves the stored tags alone, whereas an accepted empty list replaces them
  // with an empty array.
  if (!accepted) return;
  PropertyValue::Array items;
  for (std::int64_t tag : tags) items.emplace_back(tag);
  setValueForKeyPath(PropertyValue(std::move(items)), "properties.metadata");
}

std::vector<std::int64_t> ODInsertTextBatchController::metadataTags() const {
  std::vector<std::int64_t> tags;
  const PropertyValue* v = properties().objectForKey("metadata");
  // A missing entry or one that is not an array gives no tags, and elements that are not integers
  // are skipped.
  if (const PropertyValue::Array* items = v ? v->asArray() : nullptr)
    for (const PropertyValue& item : *items)
      if (const std::int64_t* i = item.asInteger()) tags.push_back(*i);
  return tags;
}

bool ODInsertTextBatchController::absoluteSizeChoosen() const { return integerEntry(properties(), "sizeType", 0) == 0; }
bool ODInsertTextBatchController::insertTextChoosen() const { return integerEntry(properties(), "insertInfo", 0) == 0; }
// The creation and modification dates have the codes 1 and 5, which are not adjacent, so a range
// test would not do.
bool ODInsertTextBatchController::insertDateChoosen() const {
  const std::int64_t info = integerEntry(properties(), "insertInfo", 0);
  return info == 1 || info == 5;
}
bool ODInsertTextBatchController::metadataChoosen() const { return integerEntry(properties(), "insertInfo", 0) == 4; }
bool ODInsertTextBatchController::fillBackground() const {
  return integerEntry(properties(), "fillBackground", 0) == 1;
}

std::vector<std::string> ODInsertTextBatchController::fontFamilies() const {
  std::lock_guard<std::mutex> lock(fontSourceMutex());
  return fontSource() ? fontSource()() : std::vector<std::string>{};
}

PropertyValue ODInsertTextBatchController::valueForKeyPath(const std::string& keyPath) const {
  if (keyPath == "absoluteSizeChoosen") return PropertyValue(absoluteSizeChoosen());
  // Always the opposite of absoluteSizeChoosen, so a "sizeType" other than 0 counts as relative.
  if (keyPath == "relativeSizeChoosen") return PropertyValue(!absoluteSizeChoosen());
  if (keyPath == "insertTextChoosen") return PropertyValue(insertTextChoosen());
  if (keyPath == "insertDateChoosen") return PropertyValue(insertDateChoosen());
  if (keyPath == "metadataChoosen") return PropertyValue(metadataChoosen());
  // The bare key is a yes or no answer; "properties.fillBackground" is a different path and
  // reaches the stored number through the base.
  if (keyPath == "fillBackground") return PropertyValue(fillBackground());
  return ODBatchController::valueForKeyPath(keyPath);
}

void ODInsertTextBatchController::setValueForKeyPath(const PropertyValue& value, const std::string& keyPath) {
  ODBatchController::setValueForKeyPath(value, keyPath);
  // Flags are announced per entry: a change of size type touches two, a change of information
  // three. A new derived key needs its announcement here, or bound controls keep their old state.
  if (keyPath == "properties.sizeType") {
    announceDrawingState(*this, "absoluteSizeChoosen");
    announceDrawingState(*this, "relativeSizeChoosen");
  } else if (keyPath == "properties.insertInfo") {
    announceDrawingState(*this, "insertTextChoosen");
    announceDrawingState(*this, "insertDateChoosen");
    announceDrawingState(*this, "metadataChoosen");
  } else if (keyPath == "properties.fillBackground") {
    announceDrawingState(*this, "fillBackground");
  }
}

}  // namespace od
