// The browser's EXIF commands on files: camera texts and the dialog's values read and
// written, the orientation set, host, software and maker-note entries removed, all
// entries but a keep list deleted, and the formatted EXIF fields of many files exported
// into one tab-separated text file. Single entries change through ExifTool (one run per
// file, whose output replaces the file whole); deleting entries rebuilds the EXIF block
// here and writes it into the JPEG file.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Metadata/ExifTool/ExifToolOperations.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;

/// From an EXIF number to the text ExifTool takes for it; each made once and kept.
using EXIFValueTable = std::map<long, std::string>;
const EXIFValueTable& flashValueTable();
const EXIFValueTable& exposureProgramValueTable();
const EXIFValueTable& meteringModeValueTable();

/// A number with as many fraction digits as it needs (at most six, rounded half up,
/// trailing zeros dropped): 1.5 stays "1.5", 2.0 is "2". The EXIF texts' formatter.
std::string exifNumberText(double value);
/// The exposure time of a rational: reduced by the factors 2 and 5, then "1/n" when it
/// is below a second (10/1250 "1/125", 3/10 "1/3"), else the number (15/10 "1.5").
std::string exposureTimeText(SInt64 numerator, SInt64 denominator);
/// The exposure time of an APEX shutter speed value: 7 gives "1/128", -1 gives "2".
std::string shutterSpeedText(double apex);

/// Maker, model, software and date text of the file's EXIF; none without EXIF.
struct EXIFCameraTexts {
  std::string maker, model, software, dateText;
};
std::optional<EXIFCameraTexts> getEXIFCameraTexts(const FSRef* file);
/// The dialog's values of the file (the keys of exifFieldArguments; "ODFileDate" as its
/// date text); none when the file gives none.
std::optional<EXIFFieldDictionary> getEXIFDataOfItem(const FSRef* file);
/// Writes the dialog's values: flash, exposure program and metering mode numbers found
/// in their tables are handed to ExifTool as the tables' texts, others as raw numbers.
SInt16 setEXIFDataOfFile(ODBContextManager* context, const std::string& path, const EXIFFieldDictionary& fields);

/// Orientation 1 to 8 into IFD0 and IFD1; other values change nothing (paramErr). A file
/// whose orientation already is the value is left as it was (kExifToolUnchanged). Answers
/// the tool's error.
SInt16 changeEXIFOrientationOfFile(ODBContextManager* context, int orientation, FSRef file);
/// Keys "ODEXIFMake", "ODEXIFModel", "ODEXIFSoftware", "ODEXIFFileDate": texts of at most
/// 254 bytes; empty ones and longer ones are not written. Answers the tool's error.
SInt16 editAddEXIFOfFile(ODBContextManager* context, const std::map<std::string, std::string>& texts, FSRef file);
/// The question before the host and software entries are removed: true for "Remove".
bool askRemoveHostSoftware();
/// HostComputer and Software removed, ModifyDate set to the capture (or digitized) date;
/// a file holding neither is left alone and answered kExifToolUnchanged.
OSErr removeHostSoftwareEXIF(ODBContextManager* context, FSRef file);
/// UserComment, MakerNotes and Artist removed; a file holding none of them is left alone
/// and answered kExifToolUnchanged.
OSErr deleteEXIFMakerNotes(ODBContextManager* context, FSRef file);

/// The tags of a keep list: runs of hexadecimal digits, everything else separating them;
/// at most 50 ("0x010F" gives 0 and 0x10F).
std::vector<UInt16> parseEXIFKeepList(const std::string& list);
/// Every entry whose tag is not in the keep list deleted, written back into the JPEG.
OSErr deleteEXIFTagsOfFile(ODBContextManager* context, const std::string& keepList, FSRef file);

/// The name of the export file.
inline constexpr const char* kEXIFExportFileName = "exif export.txt";
/// Opens the export file in the folder for appending (made when missing, type 'TEXT');
/// *index becomes 0 for an empty file and 1 for one that holds lines already. Lines are
/// added only to an earlier export (empty, or opened by the header line): anything else
/// at the name stays as it was and the export takes a free name beside it (*placed, when
/// given, is the name opened).
bool prepareEXIFExportFile(ODBContextManager* context, const std::string& name, SInt64* index, FSIORefNum* fork,
                           const FSRef* folder, std::string* placed = nullptr);
/// The rows of an EXIF export as they are read: each file's name and its formatted
/// fields, in their order.
struct EXIFExportTable {
  struct Row {
    std::string fileName;
    std::vector<std::pair<std::string, std::string>> fields;
  };
  std::vector<Row> rows;
};
/// Adds the file's formatted EXIF fields as a row of the table; a file without EXIF adds
/// nothing (answering false).
bool exportEXIFFieldsOfFile(EXIFExportTable* table, FSRef file);
/// The export's text: a header line of "Filename" and the union of the names of the
/// existing text's header and of every row, each name once in the order first met; the
/// existing text's other lines as they were; then one line a row, each value under its
/// own name and empty where the row lacks it. Tab-separated UTF-8, each line ended by a
/// carriage return.
std::string composeEXIFExport(const std::string& existing, const EXIFExportTable& table);
/// The table written into the export file at path behind the lines it holds, the file
/// replaced whole; false when it could not be read or written (it stays as it was).
bool writeEXIFExport(const std::string& path, const EXIFExportTable& table);

}  // namespace od
