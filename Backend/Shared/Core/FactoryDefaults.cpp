/*
 * Resets the parameter record behind the preferences and converts its GEM character table to and
 * from a 512-byte file. The reset sends most values through the shared bridge by key and writes
 * the Lotus palette straight into the same record. The full defaults run that reset in the middle,
 * so later steps may overwrite what it set. The table functions take the record from the context
 * they are given, while the resets use the shared or current one.
 */
#include "Backend/Shared/Core/FactoryDefaults.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Undo/UndoStore.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/SizedBlock.h"
#include "Effects/CurvesStore.h"

namespace od {
namespace {

// The factory values, by bridge property.
constexpr const char* kResetToOne[] = {
    "EXIFResolutionOverwriteJPEGResolution", "EXIFScansColorMode", "EXIFScansThumbnail",
    "EXIFRotatesDependingOnOrientation", "EXIFUsesFirstOrientationTag", "showRulers", "shouldDetectOnlyClearFormats",
    "minSizeMetaFileGEM", "lotusColor", "fITSStatistic", "unknownUnit", "tryToDecodeJPEGStream",
    "shouldAddIcon48x48", "shouldAddIconBlackBorder", "shouldAddIcon128x128", "shouldAddIcon256x256",
    "shouldAddIcon512x512", "eraseContentWhileMovingSelection", "rememberCurrentTool", "rememberLastSettings",
    "arrowKeysMoveContentOfSelection", "useDefaultTypeForClipboard", "allowsUndo", "showsUndoDiskFullWarning",
    "useNumberSorting", "shouldShowScriptMenu", "convertAndModifyIndexStart", "convertAndModifyIndexStep",
    "keepsFileDateAfterChangeOfMetadata", "gIFEnlargeFrames", "multipageOpenPage", "bestByDefaultICO",
    "browserUsesJPEGLosslessRotation", "browserWritesLabelsInXMP", "IPTCIgnoresLengthRestrictions", "XMPActive",
    "askAlwaysYUV",
};

// No key here also stands in the list of ones, so neither loop undoes the other. The strings are
// looked up at run time, so a misspelt key would not stop the build.
constexpr const char* kResetToZero[] = {
    "EXIFInfoCopiesToComment", "shouldRemoveUnusedOpacifier", "numberFormatCGMGEM", "contentOfTags",
    "useCopyOriginalResources", "shouldIgnoreTransparencyForIcon", "shouldAddIcon1024x1024", "saveCreatorKind",
    "additionalMarginForTrim", "dragIntoTopLeft", "showPixelsBounds", "moveImagePartsUpWhenErase",
    "disableToolboxShortcuts", "snapZoomToMousePosition", "disableDoubleClickToCrop", "addMaskRegionToClipboard",
    "shouldCopyImageAsPICTandTIFFToClipboard", "useSilentModeForNotifications",
    "convertAndModifyCreateIconPreviewOnlyIfNotExists", "convertAndModifyPhotoshopLayersSeparately",
    "convertAndModifyPhotoshopAddBackgroundLayer", "convertAndModifyPhotoshopNamesAsLayers",
    "convertAndModifyRAWWithWhiteCorrection", "convertAndModifyPDFCombineDeletesOriginals",
    "convertAndModifyChangeIndex", "convertAndModifyChangeName", "convertAndModifyChangeStartIndex",
    "browserCreatesLog", "browserCreatesTHMForRAW", "gIFItsAGif", "encodingFLH", "bioradImport", "contentOfTagsTIFF",
    "checkPremultipliedTIFF", "multipageOpenKindTIFF", "browserDontModifyEXIFDuringRotation",
    "browserDontWarnDuringRotation", "browserCalculatesFocusLengthTo35mm", "openBrowserUponLaunch",
    "browserShortcutOperationType", "browserShortcutUseAutoRename", "BMP1516BitImport", "IPTCImportConversionKind",
    "IPTCResourceOverwritesDatafork", "IPTCResourceOverwriteKind", "conversionYUV", "importmrSIDReduced",
};

// Pairs a key with a value that carries its own type, for settings the two lists can't express.
// 1.0 for "fITSMin" is a floating-point value, for instance, not the integer 1 the first list
// sends.
struct OtherValue {
  const char* key;
  PropertyValue value;
};

// The Lotus palette as fractions of full intensity.
constexpr double kLotusColors[16][3] = {
    {0, 0, 0},          {0, 0, 1},       {0, 1, 0},       {0, 1, 1},       {1, 0, 0},          {1, 0, 1},
    {0.27, 0, 0},       {1, 1, 1},       {0.46, 0.46, 0.46}, {0.46, 0.46, 1}, {0.46, 1, 0.46}, {0.46, 1, 1},
    {1, 0.46, 0.46},    {1, 0.46, 1},    {1, 1, 0},       {1, 1, 1},
};

// A calibrated component stored as 16 bits: times 65535, cut to an integer.
UInt16 component16(double fraction) { return UInt16(fraction * 65535.0); }

}  // namespace

void resetParametersToFactoryDefaults() {
  ODUserDefaultsBridge* bridge = ODUserDefaultsBridge::sharedUserDefaults();
  // The record pointer is needed for the palette below. Testing it before the first bridge call
  // means a missing record leaves every setting as it was, rather than half of them reset.
  T_ParameterRec* p = bridge->paramPtr();
  if (!p) return;
  for (const char* key : kResetToOne) bridge->setValueForKey(PropertyValue(std::int64_t(1)), key);
  for (const char* key : kResetToZero) bridge->setValueForKey(PropertyValue(std::int64_t(0)), key);
  const OtherValue others[] = {
      {"maxXMetafileGEM", PropertyValue(std::int64_t(1024))},
      {"maxYMetafileGEM", PropertyValue(std::int64_t(1024))},
      {"fontScaleMetafileGEM", PropertyValue(0.8)},
      {"fITSMin", PropertyValue(1.0)},
      {"fITSMax", PropertyValue(3.0)},
      {"fITSPoints", PropertyValue(std::int64_t(100))},
      {"saveCreatorString", PropertyValue(std::string("ODLT"))},
      {"convertAndModifyIndexMinDigitsNumber", PropertyValue(std::int64_t(5))},
      {"browserMaxPreviewsCount", PropertyValue(std::int64_t(2))},
      {"imageMagicResolution", PropertyValue(std::int64_t(72))},
  };
  for (const OtherValue& o : others) bridge->setValueForKey(o.value, o.key);
  // The palette has sixteen entries of three components and is written by index, not by key. The
  // index must stay within 0 to 15, the rows of the table.
  for (int i = 0; i < 16; ++i) {
    // The product is cut, not rounded: 0.46 gives 30146.1 and is stored as 30146, 0.27 gives
    // 17694.45 and is stored as 17694, and 1 gives the full 65535.
    const RGBColor c{component16(kLotusColors[i][0]), component16(kLotusColors[i][1]),
                     component16(kLotusColors[i][2])};
    setParamLotusColorValue(p, c, i);
  }
  setParamSaveCreateStandard(p, 0);
}

void setParameterRecordDefaults() {
  T_ParameterRec* p = currentParameterRecord();
  // Leaves before the undo warning flag is touched, so without a record the flag keeps its state
  // too.
  if (!p) return;
  setUndoDiskWarningShown(false);
  setParamLastLevelsValid(p, 0);
  // Must stay ahead of assignParameterRecordDefaultValues: where both set a field, the later call
  // decides, and swapping them would leave the factory value there instead.
  resetParametersToFactoryDefaults();
  // Clears all 256 entries, so no character keeps a conversion from a table read earlier.
  for (int i = 0; i < 256; ++i) setParamFontTransferGEM(p, 0, i);
  assignParameterRecordDefaultValues(p);
  resetCurvesToDefault();
}

void readGEMConversionTable(ODBContextManager* context, const FSRef* file) {
  T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  // A null context, a context without a record and a null file all end here without a report.
  if (!p || !file) return;
  FSIORefNum fork = 0;
  OSErr error = openDataFork(file, fsRdPerm, &fork);
  if (error == noErr) {
    UInt8 bytes[kGEMTableFileSize] = {};
    // Goes in as the room in the buffer and is afterwards taken as the number of bytes that
    // arrived. The result of the read is not looked at, so a short file is accepted without a
    // report.
    UInt32 count = kGEMTableFileSize;
    readFromForkAtMark(fork, &count, bytes);
    // A short file fills only the entries it holds whole or in part, as the bytes lie.
    count = std::min(count, kGEMTableFileSize);
    // Counts entries by their low byte, so an odd last byte still reaches one. With 5 bytes the
    // loop runs for entries 0, 1 and 2, and entries 3 to 255 keep their values.
    for (UInt32 i = 0; i * 2 < count; ++i) {
      const UInt16 old = UInt16(getParamFontTransferGEM(p, int(i)));
      // When the file ends between the two bytes of an entry, the high byte comes from the old
      // value: an old 0x1234 and a last byte 0x56 give 0x1256.
      const UInt16 high = 2 * i + 1 < count ? UInt16(bytes[2 * i + 1]) : UInt16(old >> 8);
      // Low byte first, whatever the machine's own order: the bytes 0x34 0x12 become 0x1234. From
      // 0x8000 upwards the signed entry is negative.
      setParamFontTransferGEM(p, SInt16(UInt16(bytes[2 * i] | (high << 8))), int(i));
    }
    // Closed only when the open succeeded. The shared variable then carries either the open's or
    // the close's error to the one report below.
    error = FSCloseFork(fork);
  }
  if (error != noErr) reportFileError(context, error, getNameStringOfFSRef(file), 0);
}

void writeGEMConversionTable(ODBContextManager* context, const FSRef* file) {
  T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  if (!p || !file) return;
  FSRef parent;
  // The save file is made from a folder and a name, so the parent must be known first. Without it
  // the function ends with no report.
  if (getParentFSRef(file, &parent) != noErr) return;
  const std::string name = getNameStringOfFSRef(file);
  FSIORefNum fork = 0;
  if (!createAndOpenSaveFile(context, name, kGEMTableFileCreator, kGEMTableFileType, &fork, true, &parent, 0))
    return;
  UInt8 bytes[kGEMTableFileSize];
  for (int i = 0; i < 256; ++i) {
    // The signed entry is made unsigned before it is split, so the shift brings in no sign bits:
    // -2 becomes 0xFFFE and is written as 0xFE, 0xFF.
    const UInt16 entry = UInt16(getParamFontTransferGEM(p, i));
    bytes[2 * i] = UInt8(entry & 0xFF);
    bytes[2 * i + 1] = UInt8(entry >> 8);
  }
  UInt32 count = kGEMTableFileSize;
  OSErr error = writeToForkAtMark(fork, &count, bytes);
  // A write that reports success but stored fewer than 512 bytes counts as an input/output error,
  // so it takes the abandon path as well.
  if (error == noErr && count != kGEMTableFileSize) error = ioErr;
  // A failed write must not replace the old table with a part of the new one.
  if (error != noErr) {
    FSAbandonFork(fork);
    reportFileError(context, error, name, 0);
    return;
  }
  // Closing can fail even after a full write, so its result is reported too.
  if ((error = FSCloseFork(fork)) != noErr) reportFileError(context, error, name, 0);
}

void allocateBlockIfRequested(void** out, std::uint64_t size, bool* requested) {
  // When the flag is clear, *out is not written, so the caller must have set it beforehand if it
  // means to read it.
  if (!requested || !*requested || !out) return;
  *out = allocateSizedBlock(size);
  *requested = *out != nullptr;
}

}  // namespace od
