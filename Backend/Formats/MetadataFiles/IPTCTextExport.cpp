/*
 * Appends one row of tab-separated, quoted columns for a file and its IPTC record to an open fork,
 * with a header row first when the fork is empty. Values are decoded to UTF-8, stripped by
 * cleanedText of characters that would break the layout, then quoted and written at the fork's
 * current mark. The row's write order must therefore match the header names one for one. Without a
 * record, the row holds just the file name and path.
 */
#include "Backend/Formats/MetadataFiles/IPTCTextExport.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacErrors.h"

namespace od {

namespace {

std::optional<std::string> utf8OfValue(const char* value) {
  // A null value is an empty text, not a failure; the empty optional is kept for bytes that do not
  // decode as UTF-8.
  if (!value) return std::string();
  return decodeInCharset(std::string_view(value, std::size_t(getSizedBlockSize(value))), "UTF-8");
}

std::string cleanedText(const std::string& text, bool listEntry) {
  std::string out;
  for (char c : text) {
    // Quotes are dropped because columns are wrapped in them without escaping, and commas in list
    // entries because a comma ends each entry. As plain text, a"b, a tab, c, a line feed and d
    // become ab c<br>d.
    if (c == '"' || (listEntry && c == ',')) continue;
    if (c == '\t') {
      out += ' ';
    } else if (c == '\n' || c == '\r') {
      if (!listEntry) out += "<br>";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

OSErr writeStringToFork(FSIORefNum fork, const std::string& text) {
  if (text.empty()) return noErr;
  UInt32 count = UInt32(text.size());
  return writeToForkAtMark(fork, &count, text.data());
}

OSErr writeQuotedColumn(FSIORefNum fork, const std::string& text) {
  // An empty text still writes two quotes and a tab, so later columns keep their places.
  return writeStringToFork(fork, "\"" + text + "\"\t");
}

OSErr writeIPTCTextColumn(const char* value, FSIORefNum fork) {
  // A value that is not UTF-8 is read in the system encoding rather than dropped.
  const std::optional<std::string> text = utf8OfValue(value);
  return writeQuotedColumn(fork, cleanedText(text ? *text : stringFromIPTCValue(value), false));
}

OSErr writeIPTCListColumn(SInt32 count, const IPTCValue* list, FSIORefNum fork) {
  std::string column;
  // The count is also held to the list's capacity, and a null list gives an empty column.
  for (SInt32 i = 0; list && i < count && i < kIPTCListCapacity; ++i) {
    if (!list[i]) continue;
    const std::optional<std::string> text = utf8OfValue(list[i]);
    // An entry that is not UTF-8 is left out here, with no second try in another encoding.
    if (!text) continue;
    const std::string entry = cleanedText(*text, true);
    // The comma follows every entry, the last included: "sea" and "a,b" give sea,ab, in the
    // column.
    if (!entry.empty()) column += entry + ",";
  }
  return writeQuotedColumn(fork, column);
}

std::string labelNameForIndex(SInt64 index) {
  static constexpr const char* kNames[] = {"Gray", "Green", "Purple", "Blue", "Yellow", "Red", "Orange"};
  // The numbers match those that the rating and label scan returns, from 1 Gray to 7 Orange; 0 and
  // other values give an empty name.
  return index >= 1 && index <= 7 ? kNames[index - 1] : "";
}

OSErr writeIPTCTextExportRow(ODBContextManager*, const T_IPTCRecS* rec, FSIORefNum fork, const FSRef* file) {
  static constexpr const char* kHeaders[] = {
      "filename", "path",    "caption",        "caption writer", "headline", "special instructions",
      "by line",  "by line title", "credit",   "source",         "object name", "creation date",
      "city",     "state",   "country",        "reference",      "category", "sub categories",
      "keywords", "copyright", "rating",       "label",          "urgency",  "peoples",
      "event",    "status",  "location"};
  SInt64 size = 0;
  // Only an empty fork gets the header, so further calls on the same fork add rows beneath it.
  if (queryForkLength(fork, &size) == noErr && size == 0) {
    for (const char* header : kHeaders) writeQuotedColumn(fork, header);
    writeStringToFork(fork, "\n");
  }
  writeQuotedColumn(fork, getNameStringOfFSRef(file));
  const std::string path = POSIXPathOfFSRef(file);
  // A path of 2048 bytes or more leaves its column empty, but the column is still written.
  writeQuotedColumn(fork, path.size() < 2048 ? path : std::string());
  if (rec) {
    // The order follows kHeaders from caption to category; a field added here needs a header at
    // the same place.
    for (const IPTCValue value : {rec->caption, rec->captionWriter, rec->headline, rec->specialInstructions,
                                  rec->byLine, rec->byLineTitle, rec->credit, rec->source, rec->objectName,
                                  rec->dateCreated, rec->city, rec->state, rec->country, rec->reference,
                                  rec->category})
      writeIPTCTextColumn(value, fork);
    writeIPTCListColumn(rec->subCategoryCount, rec->subCategories, fork);
    writeIPTCListColumn(rec->keywordCount, rec->keywords, fork);
    writeIPTCTextColumn(rec->copyright, fork);
    writeQuotedColumn(fork, std::to_string(rec->rating));
    // The first byte holds the length and the text follows it. The length is limited to the
    // array's remaining size, so a large count cannot read past the field.
    const std::string_view labelBytes(reinterpret_cast<const char*>(rec->label + 1),
                                      std::min<std::size_t>(rec->label[0], sizeof rec->label - 1));
    const std::optional<std::string> label = decodeInCharset(labelBytes, "UTF-8");
    writeQuotedColumn(fork, label ? *label : decodeInCharset(labelBytes, "macintosh").value_or(""));
    writeQuotedColumn(fork, std::to_string(rec->urgency));
    writeIPTCListColumn(rec->peopleCount, rec->people, fork);
    for (const IPTCValue value : {rec->event, rec->status, rec->location}) writeIPTCTextColumn(value, fork);
  }
  return writeStringToFork(fork, "\n");
}

}  // namespace od
