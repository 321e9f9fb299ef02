/*
 * Turns a table of text into metadata edits on image files. The bytes are decoded and cut into
 * rows first, then the header row is mapped to a list of columns, each pairing a role with the
 * record field it fills. That list is indexed like the cells of a row, so column i always
 * describes cell i. For each later row the image is located, checked against the table's folder,
 * read, altered in memory and written back, with record, packet and XMP object released before the
 * next row. Problems with the table as a whole end the import, while a problem with one row skips
 * just that row.
 */
#include "Backend/Shared/Batch/IPTCTableImport.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/Metadata/XMPLayer.h"
#include "Backend/Formats/MetadataFiles/FileMetadataBlocks.h"
#include "Backend/Formats/MetadataFiles/MetadataWriting.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {
namespace {

namespace fs = std::filesystem;

// Also serves as the "not found" column index, since real indexes run from 0 to 29.
constexpr std::size_t kTableColumns = 30;
constexpr std::size_t kListItems = 1000;
/// The largest table read.
constexpr std::uintmax_t kMaximumTable = 64ull << 20;

// A header that matches nothing gets none, which keeps its place in the column list so that later
// cells stay aligned.
enum class Role { none, path, number, text, list, date, rating, label, urgency };

// Pointers to members let one switch fill many record fields. Text and date columns use text; list
// columns use list and count together, and the other roles leave all three null.
struct Column {
  Role role = Role::none;
  char* T_IPTCRecS::*text = nullptr;
  IPTCValue* T_IPTCRecS::*list = nullptr;
  SInt32 T_IPTCRecS::*count = nullptr;
};

// Names match exactly, including case and blanks, so "Caption" or "caption " yields a column with
// role none and its cells are ignored.
Column columnOf(const std::string& name) {
  static const struct {
    const char* name;
    char* T_IPTCRecS::*field;
  } texts[] = {{"caption", &T_IPTCRecS::caption},
               {"caption writer", &T_IPTCRecS::captionWriter},
               {"headline", &T_IPTCRecS::headline},
               {"special instructions", &T_IPTCRecS::specialInstructions},
               {"by line", &T_IPTCRecS::byLine},
               {"by line title", &T_IPTCRecS::byLineTitle},
               {"credit", &T_IPTCRecS::credit},
               {"source", &T_IPTCRecS::source},
               {"object name", &T_IPTCRecS::objectName},
               {"city", &T_IPTCRecS::city},
               {"state", &T_IPTCRecS::state},
               {"country", &T_IPTCRecS::country},
               {"reference", &T_IPTCRecS::reference},
               {"category", &T_IPTCRecS::category},
               {"copyright", &T_IPTCRecS::copyright},
               {"event", &T_IPTCRecS::event},
               {"status", &T_IPTCRecS::status},
               {"location", &T_IPTCRecS::location}};
  for (const auto& t : texts)
    if (name == t.name) return {Role::text, t.field, nullptr, nullptr};
  if (name == "path") return {Role::path};
  if (name == "number") return {Role::number};
  if (name == "creation date") return {Role::date, &T_IPTCRecS::dateCreated};
  if (name == "sub categories") return {Role::list, nullptr, &T_IPTCRecS::subCategories, &T_IPTCRecS::subCategoryCount};
  if (name == "keywords") return {Role::list, nullptr, &T_IPTCRecS::keywords, &T_IPTCRecS::keywordCount};
  if (name == "peoples") return {Role::list, nullptr, &T_IPTCRecS::people, &T_IPTCRecS::peopleCount};
  if (name == "rating") return {Role::rating};
  if (name == "label") return {Role::label};
  if (name == "urgency") return {Role::urgency};
  return {};
}

// Strips every quote at both ends but keeps those inside. A cell made up of quotes alone becomes
// empty, because start and end meet.
std::string trimmedQuotes(const std::string& cell) {
  std::size_t start = 0, end = cell.size();
  while (start < end && cell[start] == '"') ++start;
  while (end > start && cell[end - 1] == '"') --end;
  return cell.substr(start, end - start);
}

std::string withLineBreaks(std::string text) {
  // Four characters shrink to one, and the increment steps past the new line break: "A<br>B" is
  // found at 1, becomes "A\nB", and the search resumes at 2.
  for (std::size_t at = 0; (at = text.find("<br>", at)) != std::string::npos;) text.replace(at, 4, "\n"), ++at;
  return text;
}

// Quotes stay in the cells, so callers strip them where needed. An empty line still gives one
// empty cell, so a row is never without cells.
std::vector<std::string> splitCells(const std::string& line, char separator) {
  std::vector<std::string> cells;
  std::string cell;
  bool quoted = false;
  for (char c : line) {
    // Quotes protect separators only in comma tables; in tab tables they are plain characters. A
    // doubled quote flips the state twice and so leaves it unchanged.
    if (separator == ',' && c == '"') quoted = !quoted;
    if (c == separator && !quoted) {
      cells.push_back(std::move(cell));
      // A moved-from string has unspecified content, so it is cleared before the next cell is
      // gathered.
      cell.clear();
      // Stopping here bounds the work and memory for a very wide line; the rest of it is not
      // scanned.
      if (cells.size() == kTableColumns) return cells;
      continue;
    }
    cell += c;
  }
  cells.push_back(std::move(cell));
  return cells;
}

// The pattern is the lookup key for the localized text, and the name goes in afterwards, so
// translations can place "%@" where they need it. Only the first placeholder is replaced.
void alertUser(const std::string& pattern, const std::string& name, const std::string& informative = {}) {
  std::string message = getLocalizedString(pattern.c_str());
  if (const std::size_t at = message.find("%@"); at != std::string::npos) message.replace(at, 2, name);
  HostAlert alert;
  alert.message = message;
  alert.informative = informative;
  if (hostServices().alert) hostServices().alert(alert);
}

/// Whether the path names an item inside the folder (no ".." and no way out).
bool liesInFolder(const fs::path& path, const fs::path& folder) {
  // The loop looks at the path as given, because normalizing would already have folded any ".."
  // away.
  const fs::path normal = path.lexically_normal();
  for (const fs::path& part : path)
    if (part == "..") return false;
  // Compares whole path components, so a folder "/shoot" does not accept "/shoot2/a.jpg". The path
  // lies inside when the folder's components run out before a difference appears.
  const auto [end, it] = std::mismatch(folder.begin(), folder.end(), normal.begin(), normal.end());
  return end == folder.end();
}

}  // namespace

std::vector<std::string> splitIPTCListCell(const std::string& cell) {
  std::vector<std::string> items;
  std::size_t start = 0;
  // Equality is allowed so that an empty last part is visited too; substr accepts a start equal to
  // the size but throws beyond it. The limit counts kept items, not commas.
  while (start <= cell.size() && items.size() < kListItems) {
    std::size_t end = cell.find(',', start);
    if (end == std::string::npos) end = cell.size();
    std::string part = cell.substr(start, end - start);
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!part.empty() && blank(part.front())) part.erase(part.begin());
    while (!part.empty() && blank(part.back())) part.pop_back();
    if (!part.empty()) items.push_back(part);
    start = end + 1;
  }
  return items;
}

std::vector<std::vector<std::string>> readIPTCTableRows(const std::vector<unsigned char>& bytes, bool commaTable) {
  std::string text;
  // The two mark bytes also tell the byte order: FF FE puts the low byte first, FE FF the high
  // byte.
  if (bytes.size() >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
    const bool little = bytes[0] == 0xFF;
    icu::UnicodeString u;
    // Starts after the mark and takes whole pairs, so an odd last byte is dropped. Surrogate pairs
    // come through as two consecutive units.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
      u.append(char16_t(little ? bytes[i] | bytes[i + 1] << 8 : bytes[i] << 8 | bytes[i + 1]));
    u.toUTF8String(text);
  } else {
    text.assign(bytes.begin(), bytes.end());
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  }
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      // Swallows the LF of a CR LF pair, which would otherwise add an empty row after every line.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.push_back(std::move(line));
      line.clear();
      continue;
    }
    line += c;
  }
  // Keeps a last line that has no line end, while a table that does end with one gains no extra
  // row.
  if (!line.empty()) lines.push_back(std::move(line));
  // The first line decides for the whole table: a single tab there makes even a comma table split
  // at tabs.
  const char separator = commaTable && !lines.empty() && lines.front().find('\t') == std::string::npos ? ',' : '\t';
  std::vector<std::vector<std::string>> rows;
  rows.reserve(lines.size());
  for (const std::string& l : lines) rows.push_back(splitCells(l, separator));
  return rows;
}

void importIPTCFromTextFile(ODBContextManager* context, const FSRef* table) {
  if (!context || !table) return;
  const std::string name = getNameStringOfFSRef(table);
  FSCatalogInfo info{};
  if (name.empty() || FSGetCatalogInfo(table, kFSCatInfoFinderInfo, &info, nullptr, nullptr, nullptr) != noErr) {
    reportFileError(context, fnfErr, name, kReportToBatch);
    return;
  }
  std::string extension = fs::path(name).extension().string();
  // Raises ASCII letters only, so ".csv" and ".Csv" both compare equal to ".CSV".
  for (char& c : extension)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  // Either the file type or the extension is enough to accept the table.
  if (info.finderInfo.fileType != FOUR_CHAR_CODE("TEXT") && extension != ".TXT" && extension != ".CSV") {
    alertUser("The file %@ seems not to be a text file with IPTC information. Please check.", name);
    return;
  }
  const std::string tablePath = POSIXPathOfFSRef(table);
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(tablePath, ec);
  std::vector<unsigned char> bytes;
  // The size is checked before the buffer is allocated, so an oversized table costs no memory.
  if (!ec && size <= kMaximumTable) {
    bytes.resize(static_cast<std::size_t>(size));
    UserFileInput in(tablePath, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    // A short read is turned into an error code, so it ends in the same alert as a failed size
    // query.
    if (in.gcount() != std::streamsize(bytes.size())) ec = std::make_error_code(std::errc::io_error);
  }
  if (ec || size > kMaximumTable) {
    alertUser("The metadata file %@ can't be opened due an encoding issue. Please save your text file in utf8 or "
              "utf16 encoding.",
              name, ec ? ec.message() : std::string());
    return;
  }
  const std::vector<std::vector<std::string>> rows = readIPTCTableRows(bytes, extension == ".CSV");
  std::vector<Column> columns;
  // If a name occurs twice in the header, the last such column wins. An empty table has no header,
  // leaves both at the marker and ends in the alert below.
  std::size_t pathColumn = kTableColumns, numberColumn = kTableColumns;
  if (!rows.empty())
    for (std::size_t i = 0; i < rows.front().size() && i < kTableColumns; ++i) {
      columns.push_back(columnOf(rows.front()[i]));
      if (columns.back().role == Role::path) pathColumn = i;
      if (columns.back().role == Role::number) numberColumn = i;
    }
  if (pathColumn == kTableColumns && numberColumn == kTableColumns) {
    alertUser("The header of the file %@ contained not a field \"path\" or \"number\". So, no assignment of the data "
              "was possible.",
              name);
    return;
  }
  const fs::path folder = fs::path(tablePath).parent_path().lexically_normal();
  std::vector<std::string> entries;
  // The folder is listed once for all rows, and only when images are looked up by number.
  if (pathColumn == kTableColumns)
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      entries.push_back(it->path().filename().string());
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const std::vector<std::string>& row = rows[r];
    fs::path image;
    // With both columns present the path decides and the number is not consulted.
    if (pathColumn != kTableColumns) {
      if (row.size() <= pathColumn) continue;
      image = fs::path(trimmedQuotes(row[pathColumn]));
      if (image.is_relative()) image = folder / image;
    } else {
      if (row.size() <= numberColumn || row[numberColumn].empty()) continue;
      // Takes the first entry, in directory order, whose name contains the cell's text.
      const auto found = std::find_if(entries.begin(), entries.end(), [&](const std::string& entry) {
        return entry.find(row[numberColumn]) != std::string::npos;
      });
      if (found == entries.end()) continue;
      image = folder / *found;
    }
    if (!liesInFolder(image, folder)) {
      hostServices().log("[OD] Insert of IPTC refused for \"" + image.string() + "\": outside the table's folder");
      continue;
    }
    FSRef file{};
    if (!fs::is_regular_file(image, ec) || FSRefFromPOSIXPath(image.string(), &file) != noErr) {
      hostServices().log("[OD] Insert of IPTC failed for \"" + image.string() + "\" due missing file");
      continue;
    }
    T_IPTCRecS* iptc = nullptr;
    Handle packet = nullptr;
    XMPMetaObject* xmp = nullptr;
    OSType container = 0;
    readFileIPTCAndXMP(context, &file, &iptc, &packet, &xmp, &container, false, false);
    createIPTCRecordIfNeeded(&iptc);
    bool changed = false;
    // Bounded by both sizes, since a row can be shorter or longer than the header.
    for (std::size_t c = 0; iptc && c < row.size() && c < columns.size(); ++c) {
      const std::string value = trimmedQuotes(row[c]);
      // An empty cell leaves the image's existing value alone instead of erasing it.
      if (value.empty()) continue;
      changed = true;
      const Column& column = columns[c];
      switch (column.role) {
        case Role::text: setIPTCValueFromString(&(iptc->*column.text), withLineBreaks(value)); break;
        case Role::date:
          // Takes the eight-character form such as 20130704; "2013-07-04" has ten and is passed
          // over.
          if (value.size() == 8) setIPTCValueFromString(&(iptc->*column.text), value);
          break;
        case Role::list: {
          // The old entries go first, so the cell replaces the list rather than adding to it.
          freeIPTCList(&(iptc->*column.list), &(iptc->*column.count));
          for (const std::string& item : splitIPTCListCell(value))
            appendIPTCListEntry(&(iptc->*column.list), &(iptc->*column.count), item.data(), item.size());
          break;
        }
        // Text that does not begin with a number gives 0, and "3 stars" gives 3.
        case Role::rating: iptc->rating = SInt32(std::atol(value.c_str())); break;
        case Role::urgency: iptc->urgency = SInt32(std::atol(value.c_str())); break;
        case Role::label: {
          // The label is stored with its length in the first byte and the text after it, without a
          // terminator; 31 caps the bytes copied.
          const std::size_t n = utf8PrefixLength(value, 31);
          iptc->label[0] = UInt8(n);
          std::memcpy(iptc->label + 1, value.data(), n);
          break;
        }
        default: break;
      }
    }
    if (changed && iptc) {
      if (!xmp) xmp = makeEmptyXMPObject();
      // Must precede the write, as it receives the packet by address and the write then passes
      // that packet on.
      storeIPTCRecordInXMP(&xmp, iptc, &packet);
      writeMetadataToFile(context, container, nullptr, iptc, packet, 1, &file);
    }
    // The three are declared afresh for each row, so they are released here whether or not the row
    // was written.
    freeIPTCRecord(&iptc);
    if (packet) DisposeHandle(packet);
    releaseXMPObject(&xmp);
  }
}

}  // namespace od
