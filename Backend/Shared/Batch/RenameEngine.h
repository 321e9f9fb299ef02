// The rename engine: new names for files and folders from the rename settings (a fixed
// chain of optional steps: characters removed, a running number, a new name, texts
// before and after, a new extension, a date, removed texts, a DPX timecode, DICOM
// values, web-safe characters, case changes, a replaced range, an inserted text, a find
// and replace, a metadata template and a regular expression), the two-pass renaming of
// a run's listed items with their THM, JPEG and XMP sidecars, and the naming of the
// target files of conversion runs.
//
// A new name never leaves the item's folder: a name holding "/" or a NUL, ".", ".." or
// an empty name is refused for that item (reported, the item untouched), and a name
// longer than 255 bytes is cut at a character boundary before its extension.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Backend/Shared/Batch/BatchRecords.h"
#include "Platform/CarbonCore/Files.h"

namespace od {

class ODBContextManager;

/// Every setting the chain reads, taken once per run from the context's parameter
/// record and standard user defaults.
struct RenameSettings {
  // Parameter record (flags are 0 off, anything else on).
  std::int64_t removeBegin = 0, removeBegin1 = 1, removeBegin2 = 1;
  std::int64_t removeEnd = 0, removeEnd1 = 1, removeEnd2 = 1;
  std::int64_t indexResetDate = 0, indexResetTime = 0, indexResetFolder = 0;
  std::int64_t addIndex = 0, addIndexMode = 0, changeIndex = 0, removeExistingIndex = 0, removeIndexWhere = 0;
  std::int64_t indexOffset = 0, indexStep = 1, indexDigits = 0, indexRemoveMoreDigits = 0, subtractIndex = 0;
  std::int64_t indexInsertSeparator = 0, addIndexPosition = 0;
  std::int64_t changeName = 0, addBeforeName = 0, addAfterName = 0, changeExtension = 0, changeExtensionFirst = 0;
  std::int64_t addDate = 0, addDateKindFirst = 0, addDateWhereFirst = 0, addDateWithSpace = 0;
  std::int64_t removeText = 0, addTimecode = 0, addDICOM = 0, webSafeLower = 0, unixUpLo = 0;
  std::int64_t titleCase = 0, sentenceCase = 0, macOS89 = 0, windows = 0;
  std::int64_t uppercase = 0, lowercase = 0, firstCharUppercase = 0, wordCase = 0;
  std::int64_t replace = 0, withEXIF = 0, filesFolders = 0, label = 0, labelCaseSensitive = 0;
  std::int64_t labelKinds[6] = {};
  // Standard user defaults.
  std::string newName, before, after, extension, dateText, dateFormat, removeString, separator;
  std::string find, replaceWith, exifTemplate;
  bool replaceRange = false;
  std::int64_t replaceFrom = 0, replaceTo = 0;
  std::string replaceRangeWith;
  bool insertAt = false;
  std::int64_t insertPosition = 0;
  std::string insertString;
  bool limitRange = false;
  std::int64_t limitRangeFrom = 0, limitRangeTo = 0;
  bool regularExpression = false;
  std::string regexPattern, regexWith;
  std::string labelExtensions[6];
};

/// The settings as the context holds them now.
RenameSettings readRenameSettings(ODBContextManager* context);

/// A run's state, owned by the caller and shared by every call of one run.
/// Capture dates read once and kept by file, for passes that name the same files again
/// (the rename dialog's preview); see makeRenameCaptureDates.
struct RenameCaptureDates;
std::shared_ptr<RenameCaptureDates> makeRenameCaptureDates();

struct RenameRunState {
  std::int64_t counter = 0;
  std::int64_t lastYear = 0, lastMonth = 0, lastDay = 0, lastHour = 0, lastMinute = 0, lastSecond = 0;
  std::int64_t lastFolder = 0;
  /// A permutation of 0..n-1 (makeRandomOrder), empty when not numbering at random.
  std::vector<std::int64_t> randomOrder;
  /// Paths whose item must still get the suffix "_1" (suffixDisplacedItems).
  std::vector<std::string> displaced;
  /// Items that kept a temporary or a wrong name, or whose new name was refused.
  std::vector<std::string> failures;
  /// Where set, capture dates are taken from and kept in it instead of read each time.
  std::shared_ptr<RenameCaptureDates> captureDates;
};

/// The new name of an item named name (with extension) whose date is fileDate (seconds
/// since 1904, local calendar); file may be null (the steps that need the item are then
/// skipped). Updates the run's counter, last date parts and last folder. fileIndex
/// indexes the random order. The result is not checked (see checkedNewName).
std::string buildNewName(const RenameSettings& settings, const std::string& name, UInt32 fileDate,
                         const FSRef* file, RenameRunState* state, std::int64_t fileIndex);
/// The same with the context's current settings.
std::string buildNewName(ODBContextManager* context, const std::string& name, UInt32 fileDate, const FSRef* file,
                         RenameRunState* state, std::int64_t fileIndex);

/// The name an item may take: empty when the name holds "/" or a NUL, is ".", ".." or
/// empty; a name over 255 bytes cut at a character boundary before its extension.
std::string checkedNewName(const std::string& name);

/// "&parent;" (its first occurrence) replaced by the name of the folder holding file.
std::string expandParentToken(const std::string& text, const FSRef* file);

/// The value after key in an ExifTool listing up to the line end, ":" dropped, each
/// byte one Latin-1 character, at most 255 characters; empty when the key is missing.
std::string findExifToolValue(const std::string& listing, const std::string& key);

/// The DPX file's timecode as "hh:mm:ss:ff"; false when it is no DPX file or has none.
bool readDPXTimecode(const FSRef* file, std::string* timecode);

/// 0..n-1 in random order.
std::vector<std::int64_t> makeRandomOrder(std::int64_t n);

/// Pass 0 prepares the entry (its new name and sidecars), pass 1 renames it; see the
/// run driver below. *itemRef gets the item. Returns an OSErr.
OSErr renameListedItem(const RenameSettings& settings, ODBContextManager* context, T_BatchFileRecS* entry,
                       RenameRunState* state, FSRef* itemRef, int pass, std::int64_t fileIndex);
/// Gives every item still found under a displaced path the suffix "_1"; an item that
/// cannot take it is listed in the state's failures.
void suffixDisplacedItems(RenameRunState* state);
/// The whole rename of a list: every new name built before any item is renamed, the
/// clashes resolved, the displaced items suffixed. Returns the run's failures (paths
/// with their reason), empty when every item got its name.
std::vector<std::string> renameListedItems(ODBContextManager* context, T_BatchFileRecS* head);

/// The preview's name of the file (no rename); the random order is kept process-wide
/// for fileCount files.
std::string previewNewName(ODBContextManager* context, const std::string& name, UInt32 fileDate, const FSRef* file,
                           RenameRunState* state, std::int64_t fileIndex, std::int64_t fileCount);
/// The same with settings read once for a whole pass.
std::string previewNewName(const RenameSettings& settings, const std::string& name, UInt32 fileDate,
                           const FSRef* file, RenameRunState* state, std::int64_t fileIndex, std::int64_t fileCount);

/// The target name of the file numbered number (1-based) of a conversion run, changed
/// in place (a UTF-8 Pascal string).
void numberTargetName(ODBContextManager* context, StringPtr targetName, SInt16 number);

}  // namespace od
