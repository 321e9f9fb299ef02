// The state of one batch run ("convert and modify"): the run record with the run's
// formats, counters and the working state of the kinds that make one output of many
// files, and the file list, a singly linked list of fixed-size entries with inline
// names, one per file or folder to process. Neither layout is stored in a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Backend/Formats/Open/LoadDocument.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODUserDefaultsStore;

/// One batch run. Starts all zero (value-initialise it).
struct T_MehrfachKonvertRecS {
  SInt16 QuelleFormatIndex;
  SInt16 ZielFormatIndex;
  /// The run parameters; not owned.
  const ODUserDefaultsStore* convertParams;
  /// List entries: the basis of the progress value.
  SInt32 filesCount;
  SInt32 foldersCount;
  UInt8 applyXMPAdjustments;
  /// Drawing context of the run (catalogue page, concatenation canvas); owned.
  CGContextRef context;
  UInt64 bitsPerPixel;
  FSRef picsRef;
  FSRef catalogFolder;
  Rect KatalogRect;
  SInt32 KatalogIndex;
  SInt16 KatalogAktAnz;
  SInt32 KatalogSeiten;
  SInt32 KatalogThumAnz;
  SInt32 HTMLPos;
  UInt8* HTMLPtr;
  SInt32 HTMLAnz;
  UInt8 HTMLTROffen;
  UInt8 GIFGueltig;
  FSRef GIFRef;
  FSRef imagesFolder;
  FSRef thumbsFolder;
  UInt8 SkipAll;
  UInt8 OverwriteAll;
  UInt8 RenameAll;
  SInt32 Index;
  SInt32 ConcatAkt;
  SInt32 ConcatBreite;
  SInt32 ConcatHoehe;
  Str255 ConcatNameStr;
  RGBColor ConcatPaletteArr[256];
  SInt32 ConcatBitsProPixel;
  double ConcatXDpi;
  double ConcatYDpi;
  UInt8 ConcatMitAlpha;
  SInt32 GIFBreite;
  SInt32 GIFHoehe;
  SInt32 qtindex;
  SInt32 qtAbsolutIndex;
  /// First, last, next, previous, up.
  Str255 NavigationNameArr[5];
  SInt32 qtWidth;
  SInt32 qtHeight;
  T_UseForAllRecS UseForAllRec;
  SInt32 delayArr[1024];
  UInt8 delayArrValid;
  /// Where the run's report (metadata.txt, mean.txt, Keywords.txt) was written, when the
  /// caller asks; left alone when none was.
  std::string* reportWritten;
  /// Never followed by the engine.
  T_MehrfachKonvertRecS* Next;
};

/// One entry of the file list: a SizedBlock, zero-filled, freed individually.
struct T_BatchFileRecS {
  /// 0 file, 1 folder.
  SInt16 kind;
  /// UTF-8 Pascal string; with volume and parentDirID it locates the item.
  Str255 sourceName;
  Str255 targetName;
  FSVolumeRefNum volume;
  UInt32 parentDirID;
  UInt32 nodeID;
  /// Seconds since 1904, 0 when unknown.
  UInt32 creationDate;
  HFSUniStr255 uniName;
  UInt32 dataSize;
  UInt32 rsrcSize;
  OSType creator;
  OSType fileType;
  SInt16 reserved1;
  SInt16 reserved2;
  SInt32 sortKey;
  UInt8 renamePending;
  FSRef renamedRef;
  HFSUniStr255 finalUniName;
  Str255 newName;
  UInt8 thmFound;
  UInt8 jpgSidecarFound;
  FSRef sidecarRef;
  UInt8 xmpFound;
  FSRef xmpRef;
  /// Position among the files / folders of the parent folder (kind 60).
  SInt64 fileIndex;
  SInt64 folderIndex;
  /// "YYYY:MM:DD hh:mm:ss", empty when the file has none.
  char exifDate[20];
  T_BatchFileRecS* next;
};

/// Run kinds the engine names.
enum : SInt16 {
  kBatchKindConvert = 1,
  kBatchKindConvertUnlabelled = 2,
  kBatchKindStop = 3,
  kBatchKindCopy = 4,
  kBatchKindHTMLCatalog = 5,
  kBatchKindPictureCatalog = 6,
  kBatchKindConcat = 7,
  kBatchKindSplit = 8,
  kBatchKindConvertText = 9,
  kBatchKindConvertLineEndings = 10,
  kBatchKindIPTCAsText = 11,
  kBatchKindStripJPEGMetadata = 12,
  kBatchKindMeanColour = 14,
  kBatchKindMerge = 13,
  kBatchKindEXIFThumbnail = 17,
  kBatchKindIPTCToUTF8 = 19,
  kBatchKindIPTCToLatin1 = 20,
  kBatchKindIPTCRewriteUTF8 = 21,
  kBatchKindSortByCameraModel = 22,
  kBatchKindEXIFAsText = 23,
  kBatchKindCropJPEGLossless = 24,
  kBatchKindPICTToPDF = 25,
  kBatchKindDevelopRaw = 27,
  kBatchKindDevelopRawToEXR = 28,
  kBatchKindConcatStrip = 29,
  kBatchKindMultiscale = 30,
  kBatchKindMetafileToPDF = 31,
  kBatchKindHPGLToPDF = 32,
  kBatchKindNothing = 34,
  kBatchKindIPTCFromTable = 35,
  kBatchKindRename = 36,
  kBatchKindRemoveResourceForks = 38,
  kBatchKindSuperpalette = 39,
  kBatchKindLowerCaseNames = 40,
  kBatchKindUpperCaseNames = 41,
  kBatchKindBlackSeparators = 42,
  kBatchKindFindDamaged = 44,
  kBatchKindChangeTIFFOffset = 46,
  kBatchKindRepairShiftedTIFF = 54,
  kBatchKindCollectKeywords = 55,
  kBatchKindPostScriptToPDF = 56,
  kBatchKindMulticopy = 57,
  kBatchKindCopyFlat = 58,
  kBatchKindCustomIcons = 59,
  kBatchKindFirstOfFolder = 60,
  kBatchKindMulticrop = 66,
  kBatchKindSVGToPDF = 68,
  kBatchKindIPTCAsTextFiles = 69,
  kBatchKindScalePDFPages = 72,
  kBatchKindMulticollage = 73,
};

/// The order of two entries: key A minus key B when the keys differ, else the names
/// case-insensitively, digit runs by value while the context's number sorting is on.
int compareBatchNames(ODBContextManager* context, SInt32 keyA, SInt32 keyB, const std::string& nameA,
                      const std::string& nameB);

/// The EXIF capture date of a file, "YYYY:MM:DD hh:mm:ss" (DateTimeOriginal, else
/// DateTimeDigitized, else DateTime), into a 20-byte buffer; empty when it has none.
void readBatchEXIFDateString(const FSRef* file, char out20[20]);

/// Builds the list from POSIX paths (Algorithms of the file list): the ignore list,
/// auto convert's writable retries, sorting for the sorted kinds, kind 60's numbering.
/// Clears both counters; always true.
bool buildBatchFileList(ODBContextManager* context, const std::vector<std::string>& paths, T_BatchFileRecS** head,
                        int kind, SInt32* filesCount, SInt32* foldersCount, UInt8 autoConvert);

/// Allocates, fills and links in one entry; nothing when memory is short.
void insertBatchFileListEntry(ODBContextManager* context, T_MehrfachKonvertRecS* record, SInt16 kind,
                              const std::string& name, FSVolumeRefNum volume, UInt32 parentDirID, UInt32 nodeID,
                              const HFSUniStr255* uniName, SInt16 reserved1, SInt16 reserved2, UInt32 dataSize,
                              UInt32 rsrcSize, OSType creator, OSType fileType, UInt32 creationDate,
                              T_BatchFileRecS** head, UInt8* fileAdded, UInt8 sortedInsert, T_BatchFileRecS** tail,
                              SInt32 sortKey);

void freeBatchFileList(T_BatchFileRecS* head);
void freeBatchFileListAndClear(T_BatchFileRecS** head);

/// The listed item's reference (volume, parent directory and source name).
OSErr makeFSRefOfBatchEntry(const T_BatchFileRecS* entry, FSRef* out);

}  // namespace od
