/*
 * Works out what the run option panels show and accept: whether a rename may start, how new names
 * will look, which regions are valid, and how catalogue sizes and creator codes are brought into
 * range. Most functions are pure and take plain values. Those that take a context work on its
 * parameter record and, for the rename reset, its user defaults, and they accept a null context.
 * The rename preview reads settings afresh on each call and passes one run state through its files
 * in order, so a row can depend on the rows before it.
 */
#include "Batch/Editor/ODRunOptionStates.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

#include "Backend/Shared/Batch/RenameEngine.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/Foundation/OrderedDictionary.h"

namespace od {

namespace {

void resetParam(T_ParameterRec* p, void (*set)(T_ParameterRec*, SInt32), SInt32 value) { set(p, value); }

}  // namespace

// ---- Rename ---------------------------------------------------------------

bool renameOKEnabled(const RenameSettings& s) {
  // Any nonzero value counts as on. An option that should enable OK by itself must be listed here
  // or in the final return; otherwise choosing it alone leaves OK disabled.
  const std::int64_t switches[] = {s.addIndex,   s.changeIndex, s.changeName,   s.addBeforeName, s.addAfterName,
                                   s.addDate,    s.webSafeLower, s.unixUpLo,    s.macOS89,       s.windows,
                                   s.uppercase,  s.firstCharUppercase, s.lowercase, s.wordCase,   s.removeText,
                                   s.removeBegin, s.removeEnd,  s.addTimecode,  s.addDICOM,      s.replace,
                                   s.changeExtension, s.withEXIF, s.titleCase,  s.sentenceCase};
  for (const std::int64_t on : switches)
    if (on) return true;
  return s.regularExpression || s.replaceRange || s.insertAt;
}

// Resets two stores in turn. A missing parameter record skips the first part but the user defaults
// are still reset; missing defaults leave only the parameters changed.
void uncheckAllRenameOptions(ODBContextManager* context) {
  if (!context) return;
  if (T_ParameterRec* p = context->paramPtr()) {
    // Setters whose neutral value is 0. A new rename parameter has to be added here or to the list
    // of ones below, or it survives the reset.
    void (*const off[])(T_ParameterRec*, SInt32) = {
        setParamRenameAddIndex, setParamRenameIndexOffset, setParamRenameIndexDigits, setParamRenameIndexRemoveMoreDigits,
        setParamRenameSubtractIndex, setParamRenameAddIndexPosition, setParamRenameIndexInsertSeparator,
        setParamRenameChangeIndex, setParamRenameRemoveExistingIndex, setParamRenameRemoveIndexWhere,
        setParamRenameIndexResetDate, setParamRenameIndexResetTime, setParamRenameIndexResetFolder,
        setParamRenameUseGlobalIndex, setParamRenameGlobalIndex, setParamRenameChangeName, setParamRenameAddBeforeName,
        setParamRenameAddAfterName, setParamRenameRemoveText, setParamRenameRemoveBegin, setParamRenameRemoveEnd,
        setParamRenameReplace, setParamRenameWithEXIF, setParamRenameUppercase, setParamRenameLowercase,
        setParamRenameFirstCharUppercase, setParamRenameWordCase, setParamRenameTitelCase, setParamRenameSentenceCase,
        setParamRenameMacOS89, setParamRenameWindows, setParamRenameUNIX, setParamRenameUNIXUpLo,
        setParamRenameChangeExtension, setParamRenameChangeExtensionFirst, setParamRenameAddDate,
        setParamRenameAddDateKindFirst, setParamRenameAddDateWhereFirst, setParamRenameAddDateWithSpace,
        setParamRenameAddTimecode, setParamRenameAddDICOM, setParamRenameLabel, setParamRenameLabelCaseSensitive};
    for (auto* set : off) resetParam(p, set, 0);
    // These rest at 1 and not 0, among them the index step and the bounds of the two remove
    // ranges.
    for (auto* set : {setParamRenameIndexStep, setParamRenameRemoveBegin1, setParamRenameRemoveBegin2,
                      setParamRenameRemoveEnd1, setParamRenameRemoveEnd2, setParamRenameFilesFolders})
      resetParam(p, set, 1);
    // The label kind is set per slot, 0 to 5, so it does not fit the setter tables.
    for (int i = 0; i < 6; ++i) setParamRenameLabelKind(p, i, 0);
  }
  ODUserDefaultsStore* d = context->stdUserDefaults();
  if (!d) return;
  for (const char* key : {"ODRenameSeparator", "ODRenNameStr", "ODRenameBefore", "ODRenameAfter", "ODRenameRemove",
                          "ODRenameFind", "ODRenameReplace", "ODRenameReplaceWith", "ODRenameInsertStr",
                          "ODRenameRegularExpressionPattern", "ODRenameRegularExpressionWith", "ODRenEndungStr",
                          "ODRenDateStr"})
    d->setObject(PropertyValue(std::string()), key);
  for (int i = 1; i <= 6; ++i) d->setObject(PropertyValue(std::string()), "ODRenameExtension" + std::to_string(i));
  // These two formats go back to a usable pattern, unlike the texts above, which are emptied.
  d->setObject(PropertyValue(std::string("&name.&extension")), "ODRenameDefaultEXIF");
  d->setObject(PropertyValue(std::string("YYYY-MM-DD hh.mm.ss")), "ODDateFormat");
  for (const char* key : {"ODRenameLimitRange", "ODRenameInsertAt"}) d->setBool(false, key);
  // The range numbers return to starting values that differ from those of renameEmptiedFieldValue:
  // the upper limit is 4 here but 1 there, and the replace end 2 here but 0 there.
  d->setInteger(1, "ODRenameLimitRangeFrom");
  d->setInteger(4, "ODRenameLimitRangeTo");
  d->setInteger(0, "ODRenameReplaceRange");
  d->setInteger(0, "ODRenameReplaceFrom");
  d->setInteger(2, "ODRenameReplaceTo");
  d->setInteger(1, "ODRenameInsertPosition");
  d->setInteger(0, "ODRenameRegularExpression");
}

// Counts every name first and flags in a second pass, so the first of two equal rows is marked as
// well: "a", "b", "a" gives true, false, true. The comparison is exact, so "A" and "a" do not
// clash.
std::vector<bool> clashingPreviewRows(const std::vector<std::string>& names) {
  std::map<std::string, int> counts;
  for (const std::string& n : names) ++counts[n];
  std::vector<bool> clashing;
  clashing.reserve(names.size());
  for (const std::string& n : names) clashing.push_back(counts[n] > 1);
  return clashing;
}

// Takes the text after the first "(" up to, but without, the last character: "Title (abc)" gives
// "abc". The last character is dropped unchecked, so the title must end with its parenthesis.
std::string metadataPlaceholderOfTitle(const std::string& title) {
  const std::size_t open = title.find('(');
  // Between the "(" and the title's last character (its closing parenthesis).
  if (open == std::string::npos || open + 2 > title.size()) return {};
  return title.substr(open + 1, title.size() - open - 2);
}

// The number a field takes when its text is emptied. None for an unknown key, so the caller can
// tell "no rule" from the value 0.
std::optional<std::int64_t> renameEmptiedFieldValue(const std::string& key) {
  static const std::map<std::string, std::int64_t> values = {{"ODRenameReplaceFrom", 0},
                                                             {"ODRenameReplaceTo", 0},
                                                             {"ODRenameLimitRangeFrom", 0},
                                                             {"ODRenameLimitRangeTo", 1},
                                                             {"ODRenameInsertPosition", 1}};
  const auto it = values.find(key);
  if (it == values.end()) return std::nullopt;
  return it->second;
}

ODRenamePreviewPass::ODRenamePreviewPass(std::vector<std::string> files, std::size_t limit)
    : files_(std::move(files)), captureDates_(makeRenameCaptureDates()) {
  // Cut once at construction, so the limit bounds the file lookups of every later call. A limit of
  // 0 leaves no rows.
  if (files_.size() > limit) files_.resize(limit);
}

// Gives one line per held path, in the same order. The flag is true for a row that has a problem
// and false for a normal name.
std::vector<ODRenamePreviewLine> ODRenamePreviewPass::lines(ODBContextManager* context) const {
  std::vector<ODRenamePreviewLine> lines;
  lines.reserve(files_.size());
  const RenameSettings settings = readRenameSettings(context);
  // Local to the call, so repeated previews start from the same counter. It lives across the loop
  // because previewNewName gets its address for each file in turn.
  RenameRunState state;
  state.captureDates = captureDates_;
  const T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  // Numbering starts at the stored global index when that is in use. The parameter record is only
  // read here, so previewing does not use up numbers.
  if (p && getParamRenameUseGlobalIndex(p)) state.counter = getParamRenameGlobalIndex(p);
  for (std::size_t i = 0; i < files_.size(); ++i) {
    FSRef ref{};
    // A path that cannot be resolved still gets a row, which keeps the rows aligned with the
    // files. It skips previewNewName and so leaves the run state alone.
    if (FSRefFromPOSIXPath(files_[i], &ref) != noErr) {
      lines.push_back({" ", true});
      continue;
    }
    UInt32 creation = 0, modification = 0;
    getFSRefDatesInSeconds(&ref, &creation, &modification);
    const std::string& path = files_[i];
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The modification date stands in when the creation date is 0. The position and the count
    // refer to the held paths, after the limit was applied.
    const std::string built = previewNewName(settings, name, creation ? creation : modification, &ref, &state,
                                             std::int64_t(i), std::int64_t(files_.size()));
    // An empty result means the built name is acceptable; otherwise the returned text replaces it
    // in the row and the flag is set.
    const std::string checked = checkedNewName(built);
    lines.push_back(checked.empty() ? ODRenamePreviewLine{built, false} : ODRenamePreviewLine{checked, true});
  }
  return lines;
}

// Entries with a positive tag are taken as old settings and dropped; those with tag 0 or below are
// kept in their order after the new ones.
std::vector<ODSettingsMenuEntry> rebuiltSettingsMenu(const std::vector<ODSettingsMenuEntry>& menu,
                                                     const std::vector<std::string>& names) {
  std::vector<ODSettingsMenuEntry> rebuilt;
  rebuilt.reserve(names.size() + menu.size());
  // Runs backwards, yet the tag is the name's place in the list plus 1: "A", "B" gives B with tag
  // 2, then A with tag 1. The test before the decrement stops the unsigned counter at 0.
  for (std::size_t i = names.size(); i-- > 0;) rebuilt.push_back({names[i], int(i) + 1});
  for (const ODSettingsMenuEntry& entry : menu)
    if (entry.tag <= 0) rebuilt.push_back(entry);
  return rebuilt;
}

// ---- Region lists ---------------------------------------------------------

std::string regionEntryProblem(const ODOrderedDictionary& entry, const std::string& nameKey) {
  // Returns the first problem found, or empty text for a valid entry. The edges come first, since
  // later messages quote all four.
  std::int64_t edge[4] = {};
  const char* const keys[] = {"left", "top", "right", "bottom"};
  for (int i = 0; i < 4; ++i) {
    const PropertyValue* v = entry.objectForKey(keys[i]);
    if (!v || !v->asInteger()) return std::string("A region has no whole number for \"") + keys[i] + "\".";
    edge[i] = *v->asInteger();
  }
  const std::string where = "(" + std::to_string(edge[0]) + "," + std::to_string(edge[1]) + "),(" +
                            std::to_string(edge[2]) + "," + std::to_string(edge[3]) + ")";
  // Two bounds per axis are enough: with the order check below, a left edge of 0 or more and a
  // right edge within the limit hold both edges inside.
  if (edge[0] < 0 || edge[1] < 0 || edge[2] > kODRegionLimit || edge[3] > kODRegionLimit)
    return "The region " + where + " lies beyond 32000 pixels.";
  // Equal edges are refused too: left 10 and right 10 make a region of width 0.
  if (edge[2] <= edge[0] || edge[3] <= edge[1]) return "The region " + where + " has no width or no height.";
  const PropertyValue* name = entry.objectForKey(nameKey);
  // A missing name is allowed and treated as empty; a name of another kind is an error.
  if (name && !name->asString()) return "The name of the region " + where + " is no text.";
  const std::string text = name ? *name->asString() : std::string();
  // A slash would act as a path separator in a file name, and a zero byte, which a std::string can
  // hold, would end it early in C calls.
  if (text.find('/') != std::string::npos || text.find('\0') != std::string::npos)
    return "The name \"" + text + "\" of the region " + where + " may not hold \"/\".";
  return {};
}

// ---- Catalogues -----------------------------------------------------------

ODPictureCatalogSizes clampedPictureCatalogSizes(ODPictureCatalogSizes s) {
  // The picture is clamped before the thumbnail because the thumbnail's upper bounds depend on it.
  s.pictureWidth = std::clamp<std::int64_t>(s.pictureWidth, 32, 16000);
  s.pictureHeight = std::clamp<std::int64_t>(s.pictureHeight, 32, 16000);
  // For a picture 100 wide the thumbnail may be at most 98. Even the smallest picture, 32 by 32,
  // leaves bounds of 30 and 24, above the lower bound of 16 as std::clamp requires.
  s.thumbWidth = std::clamp<std::int64_t>(s.thumbWidth, 16, s.pictureWidth - 2);
  s.thumbHeight = std::clamp<std::int64_t>(s.thumbHeight, 16, s.pictureHeight - 8);
  s.margin = std::clamp<std::int64_t>(s.margin, 0, 20);
  return s;
}

ODCatalogGrid catalogColumnsAndRows(const ODPictureCatalogSizes& s, std::int64_t captionLines, double lineHeight) {
  const double rowHeight = double(s.thumbHeight + 2) + double(captionLines) * lineHeight + 2;
  const double columns = double(s.pictureWidth) / double(s.thumbWidth + 2);
  const double rows = rowHeight > 0 ? double(s.pictureHeight) / std::trunc(rowHeight) : 1;
  // The casts drop partial cells, and the lower bound keeps one column and one row when a
  // thumbnail is larger than the picture.
  return {std::max<std::int64_t>(std::int64_t(columns), 1), std::max<std::int64_t>(std::int64_t(rows), 1)};
}

std::string catalogNameForExtension(const std::string& name, const std::string& extension) {
  // Cuts at the first dot, not the last: "a.b.tif" with "JPG" becomes "a.jpg". A name without a
  // dot is kept whole, as npos then serves as the length.
  std::string base = name.substr(0, name.find('.'));
  if (extension.empty()) return base;
  std::string lower = extension;
  // The unsigned cast is needed because tolower is undefined for negative char values, which bytes
  // above 127 can be.
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  return base + "." + lower;
}

// Writes the values back in place. Both kinds of catalogue share the thumbnail and font size
// parameters but hold them to different ranges, so the flag must match the catalogue being run.
void clampCatalogSettings(ODBContextManager* context, bool picture) {
  T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  if (!p) return;
  const auto hold = [p](SInt32 (*get)(const T_ParameterRec*), void (*set)(T_ParameterRec*, SInt32), SInt32 low,
                        SInt32 high) { set(p, std::clamp(get(p), low, high)); };
  if (picture) {
    // The braces fill the members by position, so the getters must follow the declared order of
    // ODPictureCatalogSizes. The sizes are clamped together because they depend on one another,
    // and afterwards they fit SInt32.
    ODPictureCatalogSizes sizes{getParamKatalogWidth(p), getParamKatalogHeight(p), getParamKatalogThumbWidth(p),
                                getParamKatalogThumbHeight(p), getParamKatalogPictureAddMargin(p)};
    sizes = clampedPictureCatalogSizes(sizes);
    setParamKatalogWidth(p, SInt32(sizes.pictureWidth));
    setParamKatalogHeight(p, SInt32(sizes.pictureHeight));
    setParamKatalogThumbWidth(p, SInt32(sizes.thumbWidth));
    setParamKatalogThumbHeight(p, SInt32(sizes.thumbHeight));
    setParamKatalogPictureAddMargin(p, SInt32(sizes.margin));
    hold(getParamKatalogFontSize, setParamKatalogFontSize, 3, 288);
    hold(getParamKatalogIndexDigits, setParamKatalogIndexDigits, 0, 10);
    hold(getParamKatalogIndexOffset, setParamKatalogIndexOffset, 0, 1000);
    return;
  }
  hold(getParamKatalogXAnz, setParamKatalogXAnz, 1, 300);
  hold(getParamKatalogYAnz, setParamKatalogYAnz, 1, 300);
  hold(getParamKatalogThumbWidth, setParamKatalogThumbWidth, 16, 2048);
  hold(getParamKatalogThumbHeight, setParamKatalogThumbHeight, 16, 2048);
  hold(getParamLinkedImageWidth, setParamLinkedImageWidth, 128, 8192);
  hold(getParamLinkedImageHeight, setParamLinkedImageHeight, 128, 8192);
  hold(getParamHtmlKatalogWidthPercent, setParamHtmlKatalogWidthPercent, 50, 100);
  hold(getParamHtmlCellspacing, setParamHtmlCellspacing, 0, 100);
  hold(getParamKatalogFontSize, setParamKatalogFontSize, 9, 36);
  hold(getParamHtmlBorderWidth, setParamHtmlBorderWidth, 0, 32000);
}

// ---- Creator codes ----------------------------------------------------------

std::string creatorCodeText(std::uint32_t code) {
  std::string bytes;
  // Reads the code from its highest byte down and leaves out zero bytes, so 0x61620000 gives "ab".
  // The bytes are Mac OS Roman until the final conversion.
  for (int shift = 24; shift >= 0; shift -= 8)
    if (const char c = char((code >> shift) & 0xFF); c != '\0') bytes.push_back(c);
  return macRomanToUTF8(bytes);
}

// Packs at most four characters, the first in the highest byte: "JPEG" gives 0x4A504547. Further
// text is ignored.
std::uint32_t creatorCodeOfText(const std::string& text) {
  std::string bytes;
  // Character by character, so that one without a Mac OS Roman byte costs only itself.
  for (std::size_t at = 0; at < text.size() && bytes.size() < 4;) {
    const auto lead = std::uint8_t(text[at]);
    // The lead byte tells the length of the UTF-8 sequence; the minimum stops a sequence cut off
    // at the end from reaching past the text.
    const std::size_t length =
        std::min(text.size() - at, std::size_t(lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4));
    std::string one;
    // A character that does not convert to exactly one byte becomes "?", so it still takes one of
    // the four places and the others keep theirs.
    bytes += utf8ToMacRoman(std::string_view(text).substr(at, length), &one) && one.size() == 1 ? one : "?";
    at += length;
  }
  std::uint32_t code = 0;
  // Short text is filled with zero bytes on the right: "ab" gives 0x61620000, and empty text gives
  // 0.
  for (std::size_t i = 0; i < 4; ++i) code = (code << 8) | (i < bytes.size() ? std::uint8_t(bytes[i]) : 0u);
  return code;
}

}  // namespace od
