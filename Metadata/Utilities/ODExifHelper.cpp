/*
 * Turns a document's metadata into ordered dictionaries of display names and texts, and those into
 * plain or styled text. EXIF and ExifTool data become sections of entries, the IPTC rows follow a
 * fixed table, and the summary, slide-show and print catalogue lists are looked up by item codes
 * stored in the preferences. Dictionaries of several documents can be merged into one before they
 * are shown. The order of insertion is the order of display throughout, and a null document gives
 * empty results rather than an error.
 */
#include "Metadata/Utilities/ODExifHelper.h"

#include <algorithm>

#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Shared/Entries/DocumentAccessors.h"
#include "Backend/Shared/Entries/MetadataEntries.h"
#include "Backend/Utils/ODDateExtension.h"
#include "Backend/Utils/PreferenceHooks.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Metadata/Utilities/ODCustomMetadataTags.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"

namespace od {

namespace {

constexpr double kLabelFontSize = 11;
constexpr double kCaptionFontSize = 12;

// The section of that name in the result, added at the end when it is not there yet.
ODOrderedDictionary* sectionNamed(ODOrderedDictionary& sections, const std::string& name) {
  // A value of that name which is not a dictionary does not count as found, and a new section is
  // set under the name.
  if (const PropertyValue* found = sections.objectForKey(name))
    if (ODOrderedDictionary* section = found->asDictionary()) return section;
  auto section = ODOrderedDictionary::dictionary();
  sections.setObject(PropertyValue(section), name);
  // Callers fill the section through this plain pointer after it was stored, so the stored value
  // has to share the section and the result has to outlive the pointer.
  return section.get();
}

// Searching backwards from position 0 can match only at the start, so the rest of a long text is
// not scanned.
bool beginsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

// One line of text ends at any of the usual line separators.
bool isNewline(const std::string& text, std::size_t i, std::size_t* width) {
  // Where char is signed, bytes from 0x80 up are negative and would not equal 0xC2 or 0xE2 below,
  // hence the unsigned copy.
  const unsigned char c = static_cast<unsigned char>(text[i]);
  *width = 1;
  if (c == '\n' || c == '\r' || c == '\v' || c == '\f') return true;
  // U+0085, U+2028 and U+2029 in UTF-8.
  if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
    *width = 2;
    return true;
  }
  // All three bytes must lie inside the text before the second and third are compared; a sequence
  // cut off at the end is ordinary text.
  if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
      (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
    *width = 3;
    return true;
  }
  return false;
}

ODBContextManager* infoContext() { return ODBContextManager::sharedInstance(); }

}  // namespace

// The marker is localised once, on the first call, and the same string serves from then on.
const std::string& ODExifHelper::multipleValuesString() {
  static const std::string marker = localizedText("<multiple values>");
  return marker;
}

std::shared_ptr<ODOrderedDictionary> ODExifHelper::exifInfoFromData(ODDocumentData* document) {
  auto sections = ODOrderedDictionary::dictionary();
  if (!document) return sections;
  // Entries that come before the first marker are filed under this name.
  std::string name = localizedText("-- IFD0 --");
  const SInt64 count = getDocEXIFCount(document);
  for (SInt64 i = 0; i < count; ++i) {
    const std::optional<std::string> description = copyDocEXIFDescriptionAtIndex(document, i);
    // A description that begins with two dashes is a heading: it names the section for the entries
    // after it and has no value of its own.
    const bool marker = description && beginsWith(*description, "--");
    if (marker) name = *description;
    // The section is made before the test below, so a heading with no entries still shows up as an
    // empty section. A heading that returns later continues its earlier section.
    ODOrderedDictionary* section = sectionNamed(*sections, name);
    if (marker || !description) continue;
    // An entry without a value is left out, not shown blank.
    if (const std::optional<std::string> value = copyDocEXIFValueAtIndex(document, i))
      section->setObject(PropertyValue(*value), *description);
  }
  return sections;
}

std::shared_ptr<ODOrderedDictionary> ODExifHelper::exifToolInfoFromData(ODDocumentData* document) {
  // No document and no ExifTool text are treated alike: both parse as an empty text and give an
  // empty dictionary.
  return exifToolInfoFromText(document ? copyDocExifToolInfo(document).value_or("") : std::string());
}

std::shared_ptr<ODOrderedDictionary> ODExifHelper::exifToolInfoFromText(const std::string& text) {
  auto result = ODOrderedDictionary::dictionary();
  // Name and value lines that come before any heading go to the top level of the result.
  ODOrderedDictionary* target = result.get();
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = start, width = 0;
    while (end < text.size() && !isNewline(text, end, &width)) ++end;
    const std::string line = text.substr(start, end - start);
    // The width is set only when a separator was found, so it is not used at the end of the text.
    start = end + (end < text.size() ? width : 0);
    // A CR LF pair counts as two separators with an empty line between them, and that line is
    // dropped here.
    if (line.empty()) continue;
    // A line without a tab is a heading, the others are a name and a value. "EXIF", then "ISO" tab
    // "400", gives a section EXIF with ISO set to 400. Only the first tab divides the line;
    // further ones stay in the value.
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) {
      auto section = ODOrderedDictionary::dictionary();
      result->setObject(PropertyValue(section), line);
      target = section.get();
    } else {
      target->setObject(PropertyValue(line.substr(tab + 1)), line.substr(0, tab));
    }
  }
  return result;
}

std::string ODExifHelper::urgencyString(long urgency) {
  switch (urgency) {
    // The caller passes -1 when the document has no IPTC record, and the row then stays blank.
    case -1: return {};
    case 1: return localizedText("High");
    case 5: return localizedText("Normal");
    case 8: return localizedText("Low");
    case 10: return localizedText("No");
    // Levels without a word are shown as their number, so 3 gives "3".
    default: return std::to_string(urgency);
  }
}

std::string ODExifHelper::copyrightStatusString(long status) {
  if (status == 1) return localizedText("Public Domain");
  if (status == 2) return localizedText("Copyrighted");
  // Any other status, 0 included, is shown as unknown.
  return localizedText("Unknown");
}

std::shared_ptr<ODOrderedDictionary> ODExifHelper::iptcInfoFromData(ODDocumentData* document) {
  struct Row {
    const char* label;
    int field;  // the record's field, or one of the three special rows below
  };
  // The switch below tells these rows from the record's fields by value alone, so no field
  // constant may equal one of them.
  constexpr int kUrgencyRow = -1, kCopyrightStatusRow = -2, kRatingRow = -3, kCommentRow = -4;
  static constexpr Row kRows[] = {
      {"Caption", kIPTCCaption},
      {"Caption Writer", kIPTCCaptionWriter},
      {"Headline", kIPTCHeadline},
      {"Title", kIPTCObjectName},
      {"Event", kIPTCEvent},
      {"Keywords", kIPTCKeywords},
      {"People", kIPTCPeople},
      {"Category", kIPTCCategory},
      {"Supplemental Categories", kIPTCSubCategories},
      {"Urgency", kUrgencyRow},
      {"By-line", kIPTCByLine},
      {"By-line Title", kIPTCByLineTitle},
      {"Credit", kIPTCCredit},
      {"Source", kIPTCSource},
      {"Status", kIPTCStatus},
      {"Special Instructions", kIPTCSpecialInstructions},
      {"Date Created", kIPTCDateCreated},
      {"City", kIPTCCity},
      {"Province/State", kIPTCState},
      {"Country", kIPTCCountry},
      {"Reference", kIPTCReference},
      {"Location", kIPTCLocation},
      {"Copyright Notice", kIPTCCopyright},
      {"URL", kIPTCURL},
      {"Copyright Status", kCopyrightStatusRow},
      {"Rights Usage Terms", kIPTCRightsUsageTerms},
      {"Contact City", kIPTCContactCity},
      {"Contact Country", kIPTCContactCountry},
      {"Contact Address", kIPTCContactExtendedAddress},
      {"Contact ZIP", kIPTCContactPostalCode},
      {"Contact Region", kIPTCContactRegion},
      {"Contact E-Mail", kIPTCContactEMail},
      {"Contact Phone", kIPTCContactPhone},
      {"Contact URL", kIPTCContactURL},
      {"Rating", kRatingRow},
      {"Comment", kCommentRow},
  };
  auto rows = ODOrderedDictionary::dictionaryWithCapacity(std::size(kRows));
  // Only the urgency needs this test: without a record it is shown blank instead of as a number.
  const bool hasRecord = document && getDocIPTCRecord(document);
  for (const Row& row : kRows) {
    // The row is added whatever happens, so every document gives the same names in the same order,
    // with empty texts where there is no value or no document. This keeps the results comparable.
    std::string value;
    if (document) {
      switch (row.field) {
        case kUrgencyRow: value = urgencyString(hasRecord ? getDocIPTCUrgency(document) : -1); break;
        case kCopyrightStatusRow: value = copyrightStatusString(getDocIPTCCopyrightStatus(document)); break;
        case kRatingRow: value = std::to_string(getDocRating(document)); break;
        case kCommentRow: value = getDocInfoForKey(infoContext(), document, 10); break;
        default: value = getDocIPTCField(document, row.field).value_or(""); break;
      }
    }
    rows->setObject(PropertyValue(std::move(value)), localizedText(row.label));
  }
  return rows;
}

std::shared_ptr<ODOrderedDictionary> ODExifHelper::fullInfoFromData(ODDocumentData* document,
                                                                    const std::vector<long>& tags) {
  auto items = ODOrderedDictionary::dictionary();
  for (const long tag : tags) {
    const std::string* name = ODCustomMetadataTags::nameForCode(tag);
    // A stored code that the catalogue lacks is skipped, so old or damaged lists still work.
    if (!name) continue;
    // Without a document the item keeps its name and gets an empty text.
    std::string text = document ? getDocFullInfoForKey(infoContext(), document, int(tag), false) : std::string();
    items->setObject(PropertyValue(std::move(text)), *name);
  }
  return items;
}

std::vector<long> ODExifHelper::printCatalogTags(const PropertyValue& stored) {
  const PropertyValue::Array* list = stored.asArray();
  // The default applies only when no list is stored. A stored empty list stays empty, so a user
  // can choose to print no items.
  if (!list) return {0};  // the file name
  std::vector<long> tags;
  // Elements that are not integers are passed over, and the others keep their order.
  for (const PropertyValue& v : *list)
    if (const std::int64_t* code = v.asInteger()) tags.push_back(long(*code));
  return tags;
}

std::vector<long> ODExifHelper::tagListForKey(const std::string& key) {
  std::vector<long> tags;
  ODUserDefaultsStore* defaults = infoContext()->stdUserDefaults();
  // With no preferences at hand the print catalogue still gets its default through an empty value,
  // while the other lists are empty.
  if (!defaults) return key == kPrintCatalogTagsKey ? printCatalogTags(PropertyValue()) : tags;
  const PropertyValue stored = defaults->objectForKey(key);
  if (key == kPrintCatalogTagsKey) return printCatalogTags(stored);
  const PropertyValue::Array* list = stored.asArray();
  if (!list) return tags;
  for (const PropertyValue& v : *list)
    if (const std::int64_t* code = v.asInteger()) tags.push_back(long(*code));
  return tags;
}

// The list is read from the preferences at each call, so a changed choice takes effect with the
// next one.
std::shared_ptr<ODOrderedDictionary> ODExifHelper::summaryInfoFromData(ODDocumentData* document) {
  return fullInfoFromData(document, tagListForKey(kSummaryTagsKey));
}
std::shared_ptr<ODOrderedDictionary> ODExifHelper::slideShowMetadataInfoFromData(ODDocumentData* document) {
  return fullInfoFromData(document, tagListForKey(kSlideShowTagsKey));
}
std::shared_ptr<ODOrderedDictionary> ODExifHelper::printCatalogMetadataInfoFromData(ODDocumentData* document) {
  return fullInfoFromData(document, tagListForKey(kPrintCatalogTagsKey));
}

std::shared_ptr<ODOrderedDictionary> ODExifHelper::combinedDictionary(
    const std::vector<std::shared_ptr<ODOrderedDictionary>>& dictionaries) {
  if (dictionaries.empty()) return nullptr;
  // The last dictionary is the starting point and the earlier ones are merged into it one by one.
  // With a single dictionary the result is that same object, not a copy, so a change to it also
  // changes the input.
  std::shared_ptr<ODOrderedDictionary> result = dictionaries.back();
  const PropertyValue marker(multipleValuesString());
  for (std::size_t i = 0; i + 1 < dictionaries.size(); ++i) {
    if (!dictionaries[i]) continue;
    // If the last dictionary was null, the first one that exists takes its place as the starting
    // point.
    result = result ? result->recursiveIntersectionWithDictionary(*dictionaries[i], marker) : dictionaries[i];
  }
  return result;
}

// Neighbouring IPTC or EXIF items are collected into one comma-separated group, while every other
// item stands alone. With titles and without line feeds, "IPTC: City" = Bonn, "IPTC: Country" =
// Germany and "Name" = a.jpg give "City: Bonn, Country: Germany; a.jpg". Titles appear only inside
// the groups.
std::string ODExifHelper::metadataStringFromDictionary(const ODOrderedDictionary& dictionary, bool withTitle,
                                                       bool withLinefeed) {
  static constexpr std::string_view kIPTC = "IPTC: ", kEXIF = "EXIF: ";
  const std::string separator = withLinefeed ? "\n" : "; ";
  std::string result, iptc, exif;
  const auto flush = [&](std::string& group) {
    if (group.empty()) return;
    result += group + separator;
    group.clear();
  };
  for (std::size_t i = 0; i < dictionary.count(); ++i) {
    const std::string& key = dictionary.allKeys()[i];
    const std::string* value = dictionary.allValues()[i].asString();
    // Empty values are skipped before the groups are looked at, so a blank item between two IPTC
    // items does not split their group.
    if (!value || value->empty()) continue;
    const bool isIPTC = beginsWith(key, kIPTC), isEXIF = beginsWith(key, kEXIF);
    // A group is written out before an item of another kind is added, which keeps the order of the
    // dictionary and means that at most one group is open at a time.
    if (!isIPTC) flush(iptc);
    if (!isEXIF) flush(exif);
    if (isIPTC || isEXIF) {
      std::string& group = isIPTC ? iptc : exif;
      if (!group.empty()) group += ", ";
      if (withTitle) group += key.substr((isIPTC ? kIPTC : kEXIF).size()) + ": ";
      group += *value;
    } else {
      result += *value + separator;
    }
  }
  // A group that reaches the end of the dictionary has had no later item to close it.
  flush(iptc);
  flush(exif);
  // This is a set of characters, not a text to match: any run of them is removed at either end,
  // including the separator that follows the last item.
  const char* trimmed = withLinefeed ? "\r\n" : "; ";
  const std::size_t first = result.find_first_not_of(trimmed);
  if (first == std::string::npos) return {};
  return result.substr(first, result.find_last_not_of(trimmed) - first + 1);
}

AttributedString ODExifHelper::metadataAttributedStringFromDictionary(const ODOrderedDictionary& dictionary,
                                                                      bool withTitle, bool withLinefeed,
                                                                      std::optional<ODFontDescription> font) {
  auto attributes = std::make_shared<ODTextAttributes>();
  // Without a font from the caller the caption uses the system font at 12 points.
  attributes->font = font.value_or(ODFontDescription::systemFont(kCaptionFontSize));
  attributes->paragraphStyle = ODParagraphStyle{ODTextAlignment::center, ODLineBreakMode::wordWrapping};
  return AttributedString(metadataStringFromDictionary(dictionary, withTitle, withLinefeed), attributes);
}

AttributedString ODExifHelper::exifInfoFromDictionary(const std::shared_ptr<ODOrderedDictionary>& sections) {
  AttributedString out;
  if (!sections) return out;
  auto plain = std::make_shared<ODTextAttributes>();
  plain->font = ODFontDescription::systemFont(kLabelFontSize);
  auto bold = std::make_shared<ODTextAttributes>(*plain);
  // The bold style differs from the plain one only in this trait.
  bold->font->traits = kODFontBoldTrait;
  for (std::size_t i = 0; i < sections->count(); ++i) {
    // Each line already ends in a line feed, so this one leaves an empty line between neighbouring
    // sections.
    if (i > 0) out.appendString("\n", plain);
    // A text at the top level, as from the IPTC or summary dictionaries, is a single row without a
    // heading.
    if (const std::string* row = sections->allValues()[i].asString()) {
      out.appendString(sections->allKeys()[i] + ": " + *row + "\n", plain);
      continue;
    }
    const ODOrderedDictionary* entries = sections->allValues()[i].asDictionary();
    if (!entries) continue;
    if (!sections->allKeys()[i].empty()) out.appendString(sections->allKeys()[i] + "\n", bold);
    for (std::size_t k = 0; k < entries->count(); ++k) {
      const std::string* value = entries->allValues()[k].asString();
      // An entry whose value is not a text keeps its name, followed by nothing.
      out.appendString(entries->allKeys()[k] + ": " + (value ? *value : std::string()) + "\n", plain);
    }
  }
  return out;
}

// The tags form the outer loop, so a valid DateTimeOriginal wins over DateTimeDigitized wherever
// the two stand in the record. A text that does not parse lets the search go on.
std::optional<Date> ODExifHelper::exifGenerationDateFromData(ODDocumentData* document) {
  const EXIFStructRec* r = document ? getDocEXIFDataPtr(document) : nullptr;
  if (!r) return std::nullopt;
  // The count comes from the record, so it is held between 0 and the maximum before it is used as
  // a loop limit.
  const SInt64 entries = std::clamp<SInt64>(r->entryCount, 0, SInt64(kEXIFMaxEntries));
  for (const UInt16 tag : {UInt16(36867), UInt16(36868)}) {
    for (SInt64 i = 0; i < entries; ++i) {
      const EXIFRec& e = r->entries[i];
      if (e.tag != tag || !e.data || e.dataLength == 0) continue;
      // The data need not end in a NUL, so the length is given explicitly; NULs at the end would
      // disturb the parsing and are removed next.
      std::string text(reinterpret_cast<const char*>(e.data), std::size_t(e.dataLength));
      while (!text.empty() && text.back() == '\0') text.pop_back();
      if (const std::optional<Date> date = dateFromEXIFString(text)) return date;
    }
  }
  return std::nullopt;
}

}  // namespace od
