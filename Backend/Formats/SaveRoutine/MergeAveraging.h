// The batch's merge action: a group of files opened one after the other, their pixels
// averaged component by component, and the average saved in the batch's target format.
// Also the two format-index pass-throughs of the batch engine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Backend/Formats/SaveRoutine/SaveRoutine.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class ODUserDefaultsStore;

/// One entry of the batch's file list: the file's volume, parent folder and name.
struct BatchFileEntry {
  FSVolumeRefNum volume = 0;
  UInt32 parentDirID = 0;
  Str255 name{};
};

/// The files to average, in order.
using FileRefList = std::vector<FSRef>;
/// Frees the list, leaves it empty and sets the count to -1.
void disposeFileRefList(FileRefList* list, SInt32* count);

/// Everything saveImageDocument takes besides the document and the folder, handed on
/// unchanged.
struct AverageSaveArguments {
  std::string fileName;
  FSRef* resultFile = nullptr;
  HFSUniStr255* uniName = nullptr;
  SInt64* uniNameValid = nullptr;
  bool saveAs = false;
  bool unattended = true;
  bool onlySelection = false;
  bool saveCopy = false;
  SInt32 reportMode = 2;
  bool allowSegments = false;
  T_SavePrefsRecS* savePrefs = nullptr;
  ODUserDefaultsStore* formatOptions = nullptr;
};

/// The bytes of the sums of a width x height group (four 64-bit sums a pixel), in 64
/// bits; UINT64_MAX when that does not fit or a side is not positive.
std::uint64_t averageSumsByteCount(SInt64 width, SInt64 height);

/// Opens the listed files silently, averages every one of the first one's size (up to
/// count of them; 0 is no limit) and saves the average into destination. Files that do
/// not open or differ in size are left out; nothing is saved when none is added.
void averageImageFiles(ODBContextManager* context, const FileRefList& fileList, SInt32 count, FSRef destination,
                       SInt64 formatIndex, const AverageSaveArguments& save);
/// The same over the first count entries of the batch's file list.
void mergeFilesByAveraging(ODBContextManager* context, const std::vector<BatchFileEntry>& files, SInt32 count,
                           FSRef destination, SInt64 formatIndex, const AverageSaveArguments& save);

/// The batch's target format index narrowed to 32 bits.
int mapFormatIndex(SInt64 index);
int mapShortFormatIndex(int index);

}  // namespace od
