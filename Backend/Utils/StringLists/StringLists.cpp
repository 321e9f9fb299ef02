/*
 * Looks up fixed texts by list number and index in a table that is built, sorted and checked at
 * compile time. The string getters find an entry by binary search and translate it if its list is
 * marked for that; the Pascal variants convert the result to Mac Roman in the caller's buffer.
 * getStringListEntry picks the Pascal getter for a list id and turns the buffer back into a
 * string, so its results are bound by the Pascal form's encoding and length. The table is
 * constant, so lookups share no changing state here.
 */
#include "Backend/Utils/StringLists/StringLists.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/StringLists/Localization.h"

namespace od {
namespace {

// Lists without a list id of their own get internal numbers that no caller can
// pass to getStringListEntry.
constexpr SInt32 kGeneralLabelList = -1;
constexpr SInt32 kToolTipList = -2;

// One text of one list. The view does not own its characters, so they must last as long as the
// table, as string literals do.
struct Entry {
  SInt32 list;
  SInt32 index;
  std::string_view text;
};

// Tells whether the texts of a list go through getLocalizedString or are returned exactly as
// stored.
struct ListInfo {
  SInt32 list;
  bool localised;
};

// The data file is included twice with different macro definitions. In this pass the OD_STRING
// lines become rows and the OD_STRING_LIST lines vanish; the pass below does the reverse. The
// #undef lines make room for the second pair of definitions.
constexpr Entry kRawEntries[] = {
#define OD_STRING_LIST(list, localised)
#define OD_STRING(list, index, text) Entry{list, index, text},
#include "Backend/Utils/StringLists/StringListData.def"
#undef OD_STRING
#undef OD_STRING_LIST
};

constexpr ListInfo kLists[] = {
#define OD_STRING_LIST(list, localised) ListInfo{list, localised},
#define OD_STRING(list, index, text)
#include "Backend/Utils/StringLists/StringListData.def"
#undef OD_STRING
#undef OD_STRING_LIST
};

// Sorting, the duplicate check and the search all have to use this same order. The text takes no
// part in it, so a search key can leave its text empty.
constexpr bool entryLess(const Entry& a, const Entry& b) {
  return a.list != b.list ? a.list < b.list : a.index < b.index;
}

// The entries sorted by list and index at compile time, for binary search.
constexpr auto kEntries = [] {
  std::array<Entry, std::size(kRawEntries)> sorted{};
  std::copy(std::begin(kRawEntries), std::end(kRawEntries), sorted.begin());
  // Sorting in a constant expression needs the constexpr std::sort of C++20. It also lets the data
  // file list its entries in any order.
  std::sort(sorted.begin(), sorted.end(), entryLess);
  return sorted;
}();

// After sorting, two entries with the same list and index stand side by side, and neither is less
// than the other. Comparing neighbours for strictly rising order therefore finds every duplicate.
constexpr bool dataIsConsistent() {
  for (size_t i = 1; i < kEntries.size(); ++i)
    if (!entryLess(kEntries[i - 1], kEntries[i])) return false;  // an index given twice
  for (const Entry& e : kEntries) {
    bool declared = false;
    for (const ListInfo& l : kLists) declared = declared || l.list == e.list;
    if (!declared) return false;
  }
  return true;
}
// A repeated index or an entry of an undeclared list stops the build, so the lookups below need
// not deal with either.
static_assert(dataIsConsistent(), "every entry belongs to a declared list and appears once");

// Returns a pointer into the constant table, or null if the list has no such index.
const std::string_view* findText(SInt32 list, SInt32 index) {
  Entry key{list, index, {}};
  auto it = std::lower_bound(kEntries.begin(), kEntries.end(), key, entryLess);
  // lower_bound gives the first entry not less than the key. For a gap that is the next index or
  // the next list's first entry, hence the comparison of both numbers.
  if (it == kEntries.end() || it->list != list || it->index != index) return nullptr;
  return &it->text;
}

// The false at the end is for a list that is not declared. entry asks only after finding a text,
// and the compile-time check guarantees that such a text's list is declared.
bool isLocalised(SInt32 list) {
  for (const ListInfo& l : kLists)
    if (l.list == list) return l.localised;
  return false;
}

// The entry as the list's text getter gives it.
std::optional<std::string> entry(SInt32 list, SInt32 index) {
  const std::string_view* text = findText(list, index);
  // No value means that the entry does not exist; an entry with empty text gives an empty string.
  // Callers can tell the two apart until entryOrEmpty or the Pascal form merges them.
  if (!text) return std::nullopt;
  if (isLocalised(list)) return getLocalizedString(*text);
  return std::string(*text);
}

std::string entryOrEmpty(SInt32 list, SInt32 index) { return entry(list, index).value_or(std::string()); }

// Stores text in the system encoding, as at most 254 bytes; anything else leaves the
// empty Pascal string.
void storePascal(StringPtr buffer, const std::optional<std::string>& text) {
  if (!buffer) return;
  // Set before anything can fail, so that each early return below leaves a valid empty string.
  buffer[0] = 0;
  if (!text) return;
  std::string system;
  // The limit applies to the converted bytes, not to the UTF-8 length: "é" takes two bytes in
  // UTF-8 and one in Mac Roman. A text of 255 converted bytes is dropped whole, not cut. The
  // caller's buffer needs room for 255 bytes, the length byte and up to 254 of text.
  if (!utf8ToMacRoman(*text, &system) || system.size() > 254) return;
  buffer[0] = static_cast<unsigned char>(system.size());
  if (!system.empty()) std::memcpy(buffer + 1, system.data(), system.size());
}

}  // namespace

// --- Numbered messages and notes ---

std::optional<std::string> getNumberedMessage(SInt32 number) { return entry(400, number); }
void getNumberedMessagePascal(StringPtr buffer, SInt32 number) { storePascal(buffer, getNumberedMessage(number)); }
std::optional<std::string> getNumberedNote(SInt32 number) { return entry(401, number); }
void getNumberedNotePascal(StringPtr buffer, SInt32 number) { storePascal(buffer, getNumberedNote(number)); }

// --- General labels ---

std::string lookUpGeneralLabel(SInt32 labelId) { return entryOrEmpty(kGeneralLabelList, labelId); }
std::string getGeneralLabel(SInt32 labelId) { return lookUpGeneralLabel(labelId); }
// The label arrives as a plain string, so a missing label is stored as an empty text, with the
// same result as no value.
void getGeneralLabelPascal(StringPtr buffer, SInt32 labelId) { storePascal(buffer, getGeneralLabel(labelId)); }

// --- Interface names ---

std::optional<std::string> getUndoActionName(SInt32 action) { return entry(170, action); }
void getUndoActionNamePascal(StringPtr buffer, SInt32 action) { storePascal(buffer, getUndoActionName(action)); }
std::optional<std::string> getMeasurementUnitName(SInt32 unit) { return entry(30000, unit); }
void getMeasurementUnitNamePascal(StringPtr buffer, SInt32 unit) {
  storePascal(buffer, getMeasurementUnitName(unit));
}
void getColorDepthNamePascal(StringPtr buffer, SInt32 number) { storePascal(buffer, entry(3001, number)); }

std::optional<std::string> getToolTip(SInt64 tool) {
  // Checked at 64 bits, before the cast below narrows the number; 4294967296 would otherwise turn
  // into tool 0.
  if (tool < 0 || tool > 34) return std::nullopt;
  return entry(kToolTipList, static_cast<SInt32>(tool));
}

std::optional<std::string> getChannelName(SInt32 channel) { return entry(161, channel); }
void getChannelNamePascal(StringPtr buffer, SInt32 channel) { storePascal(buffer, getChannelName(channel)); }
std::optional<std::string> getKeywordTemplate(SInt32 number) { return entry(11000, number); }
void getKeywordTemplatePascal(StringPtr buffer, SInt32 number) { storePascal(buffer, getKeywordTemplate(number)); }
void getDateComponentLabelPascal(StringPtr buffer, SInt32 number) { storePascal(buffer, entry(139, number)); }
std::optional<std::string> getProtocolFileName(SInt32 number) { return entry(181, number); }
void getProtocolFileNamePascal(StringPtr buffer, SInt32 number) {
  storePascal(buffer, getProtocolFileName(number));
}

// --- Metadata names ---

void getLightSourceNamePascal(StringPtr buffer, SInt32 index) {
  std::optional<std::string> name = entry(182, index);
  // An index without an entry gives the localised "reserved" and not the empty string, also when
  // it comes through getStringListEntry.
  storePascal(buffer, name ? name : getLocalizedString("reserved"));
}

std::optional<std::string> getEXIFTagName(SInt32 index) { return entry(183, index); }
void getEXIFTagNamePascal(StringPtr buffer, SInt32 index) { storePascal(buffer, getEXIFTagName(index)); }
void getEXIFValueTextPascal(StringPtr buffer, SInt32 index) { storePascal(buffer, entry(184, index)); }
void getFlashModeTextPascal(StringPtr buffer, SInt32 index) { storePascal(buffer, entry(186, index)); }
void getCanonTagNamePascal(StringPtr buffer, SInt32 index) { storePascal(buffer, entry(187, index)); }
void getGPSTagNamePascal(StringPtr buffer, SInt16 index) { storePascal(buffer, entry(188, index)); }

// Writes the language option for the user's first preferred localization. The buffer is left empty
// if there is no preference, no matching row or not enough room.
void makeExifToolLanguageOption(char* buffer, std::size_t capacity) {
  if (!buffer || capacity == 0) return;
  buffer[0] = '\0';
  std::vector<std::string> preferred = preferredLocalizations();
  if (preferred.empty()) return;
  std::string first = preferred.front();
  // Lowers ASCII letters only, independent of the locale, to match the table's spelling: "German"
  // becomes "german" and "zh_CN" becomes "zh_cn".
  for (char& c : first)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // A row without a long name has null there, which must be tested before the comparison, since a
  // std::string must not be compared with a null pointer.
  struct Choice {
    const char* longName;
    const char* shortName;
    const char* option;
  };
  static constexpr Choice kChoices[] = {
      {"french", "fr", "-lang fr "},   {"german", "de", "-lang de "},   {"italian", "it", "-lang it "},
      {"spanish", "es", "-lang es "},  {"japanese", "ja", "-lang ja "}, {nullptr, "cs", "-lang cs "},
      {nullptr, "sv", "-lang sv "},    {nullptr, "nl", "-lang nl "},    {nullptr, "ru", "-lang ru "},
      {nullptr, "zh_cn", "-lang zh-cn "}, {nullptr, "zh_tw", "-lang zh-tw "},
  };
  for (const Choice& c : kChoices) {
    if ((c.longName && first == c.longName) || first == c.shortName) {
      size_t n = std::strlen(c.option);
      // Copies the terminator too: "-lang fr " has 9 characters and needs a capacity of at least
      // 10. An option that does not fit is left out whole, and the search still ends.
      if (n < capacity) std::memcpy(buffer, c.option, n + 1);
      return;
    }
  }
}

// --- Format and text tables ---

std::string getDefaultSaveFormatExtension(SInt32 format) { return entryOrEmpty(501, format); }
void getDefaultSaveFormatExtensionPascal(StringPtr buffer, SInt32 format) {
  storePascal(buffer, getDefaultSaveFormatExtension(format));
}
void getCharsetNamePascal(StringPtr buffer, SInt32 number) { storePascal(buffer, entry(143, number)); }
std::optional<std::string> getHTMLEntity(SInt32 number) { return entry(8303, number); }
void getHTMLEntityPascal(StringPtr buffer, SInt32 number) { storePascal(buffer, getHTMLEntity(number)); }
std::optional<std::string> getColorPermutationLevel(SInt32 number) { return entry(140, number); }
void getColorPermutationLevelPascal(StringPtr buffer, SInt32 number) {
  storePascal(buffer, getColorPermutationLevel(number));
}

// --- Fax code words ---

std::optional<std::string> getFaxModeCodeWord(SInt32 index) { return entry(6000, index); }
// The fax tables are separate lists, 6000 to 6008, so an index counts within its own table. A
// getter's list number must agree with its case in getStringListEntry.
void getFaxModeCodeWordPascal(StringPtr buffer, SInt32 index) { storePascal(buffer, getFaxModeCodeWord(index)); }
std::optional<std::string> getFaxWhiteTerminatingCodeWord(SInt32 index) { return entry(6001, index); }
void getFaxWhiteTerminatingCodeWordPascal(StringPtr buffer, SInt32 index) {
  storePascal(buffer, getFaxWhiteTerminatingCodeWord(index));
}
std::optional<std::string> getFaxBlackTerminatingCodeWord(SInt32 index) { return entry(6002, index); }
void getFaxBlackTerminatingCodeWordPascal(StringPtr buffer, SInt32 index) {
  storePascal(buffer, getFaxBlackTerminatingCodeWord(index));
}
std::optional<std::string> getFaxWhiteMakeUpCodeWord(SInt32 index) { return entry(6003, index); }
void getFaxWhiteMakeUpCodeWordPascal(StringPtr buffer, SInt32 index) {
  storePascal(buffer, getFaxWhiteMakeUpCodeWord(index));
}
std::optional<std::string> getFaxBlackMakeUpCodeWord(SInt32 index) { return entry(6004, index); }
void getFaxBlackMakeUpCodeWordPascal(StringPtr buffer, SInt32 index) {
  storePascal(buffer, getFaxBlackMakeUpCodeWord(index));
}
std::optional<std::string> getFaxExtendedMakeUpCodeWord(SInt32 index) { return entry(6005, index); }
void getFaxExtendedMakeUpCodeWordPascal(StringPtr buffer, SInt32 index) {
  storePascal(buffer, getFaxExtendedMakeUpCodeWord(index));
}
std::optional<std::string> getFaxEndOfLineCodeWord(SInt32 index) { return entry(6006, index); }
void getFaxEndOfLineCodeWordPascal(StringPtr buffer, SInt32 index) {
  storePascal(buffer, getFaxEndOfLineCodeWord(index));
}
std::optional<std::string> getFaxUncompressedModeCodeWord(SInt32 index) { return entry(6007, index); }
void getFaxUncompressedModeCodeWordPascal(StringPtr buffer, SInt32 index) {
  storePascal(buffer, getFaxUncompressedModeCodeWord(index));
}
std::optional<std::string> getFaxEndOfLineTagCodeWord(SInt32 index) { return entry(6008, index); }
void getFaxEndOfLineTagCodeWordPascal(StringPtr buffer, SInt32 index) {
  storePascal(buffer, getFaxEndOfLineTagCodeWord(index));
}

// --- Dispatch by list id ---

std::string getStringListEntry(SInt32 listId, SInt32 index) {
  Str255 buffer;
  // An unknown list id writes nothing to the buffer, so this is what makes its result empty.
  buffer[0] = 0;
  // Indexes wrap to 16 bits; the GPS tags D000 and D001 are reached that way.
  const SInt16 i = static_cast<SInt16>(static_cast<UInt16>(static_cast<UInt32>(index) & 0xFFFFu));
  // The cases receive the wrapped index: 65537 arrives as 1, and 53248 (D000) as -12288. A new
  // list needs a case here as well as its getter to be reachable by id.
  switch (listId) {
    case 139: getDateComponentLabelPascal(buffer, i); break;
    case 140: getColorPermutationLevelPascal(buffer, i); break;
    case 143: getCharsetNamePascal(buffer, i); break;
    case 161: getChannelNamePascal(buffer, i); break;
    case 170: getUndoActionNamePascal(buffer, i); break;
    case 181: getProtocolFileNamePascal(buffer, i); break;
    case 182: getLightSourceNamePascal(buffer, i); break;
    case 183: getEXIFTagNamePascal(buffer, i); break;
    case 184: getEXIFValueTextPascal(buffer, i); break;
    case 186: getFlashModeTextPascal(buffer, i); break;
    case 187: getCanonTagNamePascal(buffer, i); break;
    case 188: getGPSTagNamePascal(buffer, i); break;
    case 400: getNumberedMessagePascal(buffer, i); break;
    case 401: getNumberedNotePascal(buffer, i); break;
    case 501: getDefaultSaveFormatExtensionPascal(buffer, i); break;
    case 3001: getColorDepthNamePascal(buffer, i); break;
    case 6000: getFaxModeCodeWordPascal(buffer, i); break;
    case 6001: getFaxWhiteTerminatingCodeWordPascal(buffer, i); break;
    case 6002: getFaxBlackTerminatingCodeWordPascal(buffer, i); break;
    case 6003: getFaxWhiteMakeUpCodeWordPascal(buffer, i); break;
    case 6004: getFaxBlackMakeUpCodeWordPascal(buffer, i); break;
    case 6005: getFaxExtendedMakeUpCodeWordPascal(buffer, i); break;
    case 6006: getFaxEndOfLineCodeWordPascal(buffer, i); break;
    case 6007: getFaxUncompressedModeCodeWordPascal(buffer, i); break;
    case 6008: getFaxEndOfLineTagCodeWordPascal(buffer, i); break;
    case 8303: getHTMLEntityPascal(buffer, i); break;
    case 11000: getKeywordTemplatePascal(buffer, i); break;
    case 30000: getMeasurementUnitNamePascal(buffer, i); break;
    default: break;  // no such list (185 included): the empty string
  }
  // A text that Mac Roman cannot hold, or one over 254 bytes, comes out empty here even where the
  // list's string getter returns it in full.
  return stringWithPascalString(buffer);
}

void getIndexedStringAsPascal(StringPtr buffer, SInt32 listId, SInt32 index) {
  if (!buffer) return;
  buffer[0] = 0;
  // If the conversion fails, the length byte is cleared again, whatever the attempt left in the
  // buffer.
  if (!getStr255(getStringListEntry(listId, index), buffer)) buffer[0] = 0;
}

}  // namespace od
