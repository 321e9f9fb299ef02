#include "Backend/BrowserCommands/EXIFEditing.h"

#include "Backend/BrowserCommands/FileMetadataEdit.h"

#include <cmath>
#include <algorithm>
#include <functional>
#include <cstdio>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/JPEGFiles/JPEGMetadataInsertion.h"
#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/Metadata/EXIFText.h"
#include "Backend/Formats/Metadata/EXIFWriter.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/Files/FileEditLock.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/OutputNames.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Metadata/Dates/CaptureDates.h"
#include "Platform/CarbonCore/ReplacingFile.h"

namespace od {
namespace {

constexpr UInt16 kExifSection = 34665;
constexpr std::size_t kMostKeptTags = 50;
constexpr std::size_t kLongestEditText = 254;
constexpr UInt16 kSoftwareTag = 305;
constexpr UInt16 kHostComputerTag = 316;

/// Whether the record holds one of the tags in any of its directories.
bool holdsAnyEXIFTag(const EXIFStructRec* record, std::initializer_list<UInt16> tags) {
  for (const UInt16 tag : tags) {
    SInt64 index = 0;
    UInt16 section = 0;
    if (findNextEXIFEntryWithTag(&index, tag, &section, record)) return true;
  }
  return false;
}

std::string pascalText(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

std::string valueTextForTag(const EXIFStructRec* record, UInt16 tag) {
  Str255 text{};
  getEXIFValueTextForTag(record, tag, text);
  std::string value = pascalText(text);
  return value == " " ? std::string() : value;
}

/// The rational of an entry in the Exif directory, else anywhere.
bool entryRational(const EXIFStructRec* record, UInt16 tag, SInt64* numerator, SInt64* denominator) {
  if (getEXIFEntryRational(record, kExifSection, tag, numerator, denominator)) return true;
  return getEXIFEntryRational(record, 0, tag, numerator, denominator) != 0;
}

bool entryValue(const EXIFStructRec* record, UInt16 tag, UInt64* value) {
  return getEXIFEntryValue(record, kExifSection, tag, value) || getEXIFEntryValue(record, 0, tag, value);
}

}  // namespace

const EXIFValueTable& flashValueTable() {
  static const EXIFValueTable table = {
      {0, "No Flash"},
      {1, "Fired"},
      {5, "Fired, Return not detected"},
      {7, "Fired, Return detected"},
      {8, "On, Not fired"},
      {9, "On, Fired"},
      {13, "On, Return not detected"},
      {15, "On, Return detected"},
      {16, "Off, Not fired"},
      {20, "Off, Not fired, Return not detected"},
      {24, "Auto, Not fired"},
      {25, "Auto, Fired"},
      {29, "Auto, Fired, Return not detected"},
      {31, "Auto, Fired, Return detected"},
      {32, "No flash function"},
      {48, "Off, No flash function"},
      {65, "Fired, Red-eye reduction"},
      {69, "Fired, Red-eye reduction, Return not detected"},
      {71, "Fired, Red-eye reduction, Return detected"},
      {73, "On, Red-eye reduction"},
      {77, "On, Red-eye reduction, Return not detected"},
      {79, "On, Red-eye reduction, Return detected"},
      {80, "Off, Red-eye reduction"},
      {88, "Auto, Not fired, Red-eye reduction"},
      {89, "Auto, Fired, Red-eye reduction"},
      {93, "Auto, Fired, Red-eye reduction, Return not detected"},
      {95, "Auto, Fired, Red-eye reduction, Return detected"},
  };
  return table;
}

const EXIFValueTable& exposureProgramValueTable() {
  static const EXIFValueTable table = {
      {0, "Not Defined"},      {1, "Manual"},
      {2, "Program AE"},       {3, "Aperture-priority AE"},
      {4, "Shutter speed priority AE"}, {5, "Creative (Slow speed)"},
      {6, "Action (High speed)"},       {7, "Portrait"},
      {8, "Landscape"},        {9, "Bulb"},
  };
  return table;
}

const EXIFValueTable& meteringModeValueTable() {
  static const EXIFValueTable table = {
      {0, "Unknown"}, {1, "Average"}, {2, "Center-weighted average"}, {3, "Spot"},
      {4, "Multi-spot"}, {5, "Multi-segment"}, {6, "Partial"}, {255, "Other"},
  };
  return table;
}

std::string exifNumberText(double value) {
  if (!std::isfinite(value)) return "0";
  // Rounded half up (away from zero) at the sixth fraction digit, then the trailing
  // zeros dropped: an exposure of 1.5 seconds stays 1.5 when it is written back.
  const double scaled = std::floor(std::fabs(value) * 1e6 + 0.5) / 1e6;
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", value < 0 ? -scaled : scaled);
  std::string result = text;
  while (!result.empty() && result.back() == '0') result.pop_back();
  if (!result.empty() && result.back() == '.') result.pop_back();
  if (result == "-0") result = "0";
  return result;
}

std::string exposureTimeText(SInt64 numerator, SInt64 denominator) {
  if (denominator == 0) return exifNumberText(0);
  reduceEXIFRational(&numerator, &denominator);
  if (numerator > 1 && numerator < denominator) {
    denominator = SInt64(std::llround(double(denominator) / double(numerator)));
    numerator = 1;
  }
  if (numerator < denominator) return std::to_string(numerator) + "/" + std::to_string(denominator);
  return exifNumberText(double(numerator) / double(denominator));
}

std::string shutterSpeedText(double apex) {
  const double time = std::pow(2.0, -apex);
  if (time < 1) return "1/" + exifNumberText(1 / time);
  return exifNumberText(time);
}

std::optional<EXIFCameraTexts> getEXIFCameraTexts(const FSRef* file) {
  EXIFRecordHolder holder(file);
  if (!holder.record) return std::nullopt;
  formatEXIFTextRecords(holder.record);
  EXIFCameraTexts texts;
  texts.maker = valueTextForTag(holder.record, 271);
  texts.model = valueTextForTag(holder.record, 272);
  texts.software = valueTextForTag(holder.record, 305);
  texts.dateText = valueTextForTag(holder.record, 306);
  return texts;
}

std::optional<EXIFFieldDictionary> getEXIFDataOfItem(const FSRef* file) {
  EXIFFieldDictionary fields;
  if (const std::optional<EXIFCameraTexts> texts = getEXIFCameraTexts(file)) {
    if (!texts->maker.empty()) fields["ODCameraMaker"] = texts->maker;
    if (!texts->model.empty()) fields["ODCameraModel"] = texts->model;
    if (!texts->software.empty()) fields["ODSoftware"] = texts->software;
    if (!texts->dateText.empty()) fields["ODFileDate"] = texts->dateText;
  }
  EXIFRecordHolder holder(file);
  if (const EXIFStructRec* record = holder.record) {
    SInt64 n = 0, d = 0;
    if (entryRational(record, 37386, &n, &d) && d) fields["ODFocalLength"] = double(n) / double(d);
    if (entryRational(record, 37377, &n, &d) && d) fields["ODShutterSpeed"] = shutterSpeedText(double(n) / double(d));
    if (entryRational(record, 33434, &n, &d) && d) fields["ODExposureTime"] = exposureTimeText(n, d);
    if (entryRational(record, 37378, &n, &d) && d) fields["ODAperture"] = std::pow(2.0, double(n) / double(d) / 2);
    if (entryRational(record, 33437, &n, &d) && d) fields["ODFNumber"] = double(n) / double(d);
    UInt64 value = 0;
    if (entryValue(record, 34855, &value)) fields["ODISO"] = long(value);
    if (entryValue(record, 37385, &value)) fields["ODFlash"] = long(value);
    if (entryValue(record, 34850, &value)) fields["ODExposureProgram"] = long(value);
    if (entryValue(record, 37383, &value)) fields["ODMeteringMode"] = long(value);
  }
  if (fields.empty()) return std::nullopt;
  return fields;
}

SInt16 setEXIFDataOfFile(ODBContextManager* context, const std::string& path, const EXIFFieldDictionary& fields) {
  EXIFFieldDictionary values = fields;
  const std::pair<const char*, const EXIFValueTable*> tables[] = {{"ODFlash", &flashValueTable()},
                                                                  {"ODExposureProgram", &exposureProgramValueTable()},
                                                                  {"ODMeteringMode", &meteringModeValueTable()}};
  for (const auto& [key, table] : tables) {
    auto found = values.find(key);
    if (found == values.end()) continue;
    if (const long* number = std::get_if<long>(&found->second)) {
      // A number the table does not know stays a number, which ExifTool writes as the
      // raw value: as a text it would find no such value and write nothing.
      auto text = table->find(*number);
      if (text != table->end()) found->second = text->second;
    }
  }
  return setEXIFFieldsWithExifTool(path, values, exifToolFlagsOf(context));
}

SInt16 changeEXIFOrientationOfFile(ODBContextManager* context, int orientation, FSRef file) {
  if (orientation < 1 || orientation > 8) return paramErr;
  {
    // A file whose directories already say so is not rewritten.
    EXIFRecordHolder holder(&file);
    UInt64 main = 0, thumbnail = 0;
    if (holder.record && getEXIFEntryValue(holder.record, 0, 274, &main) && main == UInt64(orientation) &&
        (!getEXIFEntryValue(holder.record, 1, 274, &thumbnail) || thumbnail == UInt64(orientation)))
      return kExifToolUnchanged;
  }
  return setEXIFOrientationWithExifTool(&file, orientation, exifToolFlagsOf(context));
}

SInt16 editAddEXIFOfFile(ODBContextManager* context, const std::map<std::string, std::string>& texts, FSRef file) {
  auto text = [&](const char* key) {
    auto found = texts.find(key);
    return found == texts.end() || found->second.size() > kLongestEditText ? std::string() : found->second;
  };
  if (const SInt16 err = setEXIFCameraInfoWithExifTool(&file, text("ODEXIFMake"), text("ODEXIFModel"),
                                                      text("ODEXIFSoftware"), text("ODEXIFFileDate"),
                                                      exifToolFlagsOf(context));
      err != 0)
    return err;
  UInt32 creation = 0, modification = 0;
  setFileDatesFromEXIFDate(context, &creation, &modification, true, &file);
  return noErr;
}

bool askRemoveHostSoftware() {
  HostAlert alert;
  alert.message =
      "Do you really want to remove the Host and Software exif entries and set the file date to the digitized date "
      "entry? You can't undo this operation!";
  alert.buttons = {"Remove", "Cancel"};
  return hostServices().alert(alert) == 0;
}

namespace {

/// Whether the record holds nothing but the host and software entries and IFD0's
/// resolution and YCbCr positioning. ExifTool takes such a block away whole once the
/// two entries go (the rest it counts as the defaults any reader assumes), so there
/// the entries are taken out of the record and the block written back here instead.
bool holdsOnlyBaselineBesidesSoftware(const EXIFStructRec* record) {
  for (SInt64 i = 0; i < record->entryCount; ++i) {
    const EXIFRec& e = record->entries[i];
    if (e.tag == kSoftwareTag || e.tag == kHostComputerTag) continue;
    if (e.section != kEXIFSectionMain || (e.tag != 282 && e.tag != 283 && e.tag != 296 && e.tag != 531)) return false;
  }
  return true;
}

bool startsAsJPEG(const FSRef& file) {
  const int fd = ::open(POSIXPathOfFSRef(&file).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  UInt8 head[3] = {};
  const ssize_t got = ::read(fd, head, sizeof head);
  ::close(fd);
  return got == 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
}

/// The entries of a JPEG's EXIF block that drop names taken out and the rest written back,
/// under the file's lock: a file another program holds is left as it was and answered as
/// in use, one with no EXIF record is answered absent. The maker note and the user comment
/// go back only when kept.
OSErr rewriteJPEGEXIFWithout(ODBContextManager* context, FSRef file, OSErr absent, bool keepNoteAndComment,
                             const std::function<bool(UInt16 tag)>& drop) {
  const FileEditLock lock(POSIXPathOfFSRef(&file));
  if (lock.busy()) return fBsyErr;
  EXIFRecordHolder holder(&file);
  if (!holder.record) return absent;
  for (SInt64 index = holder.record->entryCount - 1; index >= 0; --index)
    if (drop(holder.record->entries[index].tag)) removeEXIFEntryAt(index, holder.record);
  SInt64 length = 0;
  UInt8* block = buildEXIFBlock(holder.record, &length, nullptr, 0, 0, 0, keepNoteAndComment, keepNoteAndComment,
                                standardUserDefaultInteger(context, "ODSaveOptionJPEGStoreExifDataBehindDirectory") != 0);
  OSErr err = exifBlockOutgrows(block, length) ? kEXIFTooLargeErr : OSErr(-1);
  if (block && length > 0)
    err = insertMetadataIntoJPEGFile(context, nullptr, false, nullptr, false, nullptr, &file, 0, false, block,
                                     std::size_t(length), nullptr, false, FOUR_CHAR_CODE("JPEG"));
  freeSizedBlock(&block);
  return err;
}

/// The host and software entries taken out of a JPEG's EXIF block, the rest written back.
OSErr removeSoftwareEntriesFromJPEG(ODBContextManager* context, FSRef file) {
  return rewriteJPEGEXIFWithout(context, file, kExifToolUnchanged, true,
                                [](UInt16 tag) { return tag == kSoftwareTag || tag == kHostComputerTag; });
}

}  // namespace

OSErr removeHostSoftwareEXIF(ODBContextManager* context, FSRef file) {
  std::string date;
  {
    EXIFRecordHolder holder(&file);
    // Without a record read here, ExifTool itself judges whether it took anything out.
    if (!holder.record) return removeEXIFSoftwareTagsWithExifTool(&file, exifToolFlagsOf(context), date);
    // A file without either entry has nothing to remove: it is not rewritten (not even
    // for the date, which is set only together with the removal).
    if (!holdsAnyEXIFTag(holder.record, {kHostComputerTag, kSoftwareTag})) return kExifToolUnchanged;
    // Such a block has no Exif directory, so no digitized date to set either.
    if (holdsOnlyBaselineBesidesSoftware(holder.record) && startsAsJPEG(file))
      return removeSoftwareEntriesFromJPEG(context, file);
    for (UInt16 tag : {UInt16(36867), UInt16(36868)}) {
      char text[64] = {};
      if (getEXIFEntryBytes(holder.record, kExifSection, tag, text, sizeof text) && text[0]) {
        date = text;
        break;
      }
    }
  }
  return removeEXIFSoftwareTagsWithExifTool(&file, exifToolFlagsOf(context), date);
}

OSErr deleteEXIFMakerNotes(ODBContextManager* context, FSRef file) {
  return removeEXIFMakerNoteWithExifTool(&file, exifToolFlagsOf(context));
}

std::vector<UInt16> parseEXIFKeepList(const std::string& list) {
  std::vector<UInt16> tags;
  auto hexDigit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::size_t at = 0;
  while (at < list.size() && tags.size() < kMostKeptTags) {
    while (at < list.size() && hexDigit(list[at]) < 0) ++at;
    if (at >= list.size()) break;
    unsigned long value = 0;
    while (at < list.size() && hexDigit(list[at]) >= 0) {
      // A run longer than a tag number keeps its low 16 bits' worth from overflowing.
      value = ((value << 4) | unsigned(hexDigit(list[at]))) & 0xFFFFFul;
      ++at;
    }
    tags.push_back(UInt16(value));
  }
  return tags;
}

OSErr deleteEXIFTagsOfFile(ODBContextManager* context, const std::string& keepList, FSRef file) {
  const std::vector<UInt16> keep = parseEXIFKeepList(keepList);
  return rewriteJPEGEXIFWithout(context, file, kExifToolUnchanged, false, [&keep](UInt16 tag) {
    return std::find(keep.begin(), keep.end(), tag) == keep.end();
  });
}

bool prepareEXIFExportFile(ODBContextManager* context, const std::string& name, SInt64* index, FSIORefNum* fork,
                           const FSRef* folder, std::string* placedName) {
  if (index) *index = 0;
  // Lines are added only to an export file of this command (empty, or opened by its
  // header line); anything else at the name (a user's text, a link to a photo, a folder)
  // stays as it was and the export takes a free name beside it.
  const std::string folderPath = POSIXPathOfFSRef(folder);
  const std::string placed = MadeOutputNames().place(folderPath, name, [](const std::string& path) {
    static constexpr char kHeader[] = "Filename\t";
    char start[sizeof kHeader - 1] = {};
    // Opened as the lines will be added (for writing): an earlier export that is read-only
    // is left as it was and the export takes a free name.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const ssize_t got = ::read(fd, start, sizeof start);
    ::close(fd);
    return got == 0 || (got == ssize_t(sizeof start) && std::memcmp(start, kHeader, sizeof start) == 0);
  });
  if (placedName) *placedName = placed;
  FSRef file{};
  FSIORefNum opened = 0;
  if (placed == name && makeFSRefForNamedChild(folder, placed, &file) == noErr &&
      openDataFork(&file, 3, &opened) == noErr) {
    SInt64 size = 0;
    FSGetForkSize(opened, &size);
    FSSetForkPosition(opened, fsFromStart, size);
    if (size > 0 && index) *index = 1;
  } else if (!createAndOpenSaveFile(context, placed, FOUR_CHAR_CODE("????"), FOUR_CHAR_CODE("TEXT"), &opened, false,
                                    folder, 1)) {
    return false;
  }
  if (fork) *fork = opened;
  return true;
}

bool exportEXIFFieldsOfFile(EXIFExportTable* table, FSRef file) {
  EXIFRecordHolder holder(&file);
  if (!table || !holder.record) return false;
  formatEXIFTextRecords(holder.record);
  const SInt64 count = getEXIFTextCount(holder.record);
  // A file with no fields gets no row.
  if (count <= 0) return false;
  EXIFExportTable::Row row;
  // The file's name as UTF-8, as every other field of the file.
  row.fileName = getNameStringOfFSRef(&file);
  for (SInt64 i = 0; i < count; ++i) {
    Str255 name{}, value{};
    getEXIFTextLine(holder.record, i, name, value);
    std::string n = pascalText(name);
    // The name carries a tab when the value holds one; the export's own tabs separate.
    if (!n.empty() && n.back() == '\t') n.pop_back();
    row.fields.emplace_back(std::move(n), pascalText(value));
  }
  table->rows.push_back(std::move(row));
  return true;
}

std::string composeEXIFExport(const std::string& existing, const EXIFExportTable& table) {
  static constexpr char kFirstColumn[] = "Filename";
  // The existing header's names keep their places: its lines stay valid under the union.
  const std::size_t headerEnd = std::min(existing.find('\r'), existing.size());
  std::vector<std::string> columns;
  for (std::size_t at = 0; at < headerEnd;) {
    const std::size_t tab = std::min(existing.find('\t', at), headerEnd);
    columns.push_back(existing.substr(at, tab - at));
    at = tab + 1;
  }
  if (columns.empty() || columns.front() != kFirstColumn) columns.insert(columns.begin(), kFirstColumn);
  const auto columnOf = [&columns](const std::string& name) {
    return std::size_t(std::find(columns.begin() + 1, columns.end(), name) - columns.begin());
  };
  for (const EXIFExportTable::Row& row : table.rows)
    for (const auto& field : row.fields)
      if (columnOf(field.first) == columns.size()) columns.push_back(field.first);
  std::string text;
  for (std::size_t i = 0; i < columns.size(); ++i) text += (i ? "\t" : "") + columns[i];
  text += '\r';
  if (headerEnd < existing.size()) text += existing.substr(headerEnd + 1);
  if (!text.empty() && text.back() != '\r') text += '\r';
  for (const EXIFExportTable::Row& row : table.rows) {
    std::vector<std::string> values(columns.size());
    values[0] = row.fileName;
    // A name met twice in one file keeps its first value under the one heading.
    for (auto field = row.fields.rbegin(); field != row.fields.rend(); ++field)
      values[columnOf(field->first)] = field->second;
    for (std::size_t i = 0; i < values.size(); ++i) text += (i ? "\t" : "") + values[i];
    text += '\r';
  }
  return text;
}

bool writeEXIFExport(const std::string& path, const EXIFExportTable& table) {
  if (table.rows.empty()) return true;
  // The lines already there: only an export of this command is ever opened here, and
  // one larger than any export of a folder's photos is left as it was.
  static constexpr std::size_t kLargestExport = std::size_t(1) << 30;
  std::string existing;
  // The name was the export's own when the run began; whatever took its place since (a
  // link, a FIFO, a folder) is neither read nor written.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno != ENOENT) return false;
  if (fd >= 0) {
    struct stat st {};
    bool failed = ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode);
    char buffer[65536];
    while (!failed && existing.size() <= kLargestExport) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) failed = true;
      if (got <= 0) break;
      existing.append(buffer, std::size_t(got));
    }
    ::close(fd);
    if (failed || existing.size() > kLargestExport) return false;
  }
  const std::string text = composeEXIFExport(existing, table);
  return replaceFileContents(path, text.data(), text.size());
}

}  // namespace od
