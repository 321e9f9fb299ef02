/*
 * Covers the work around writing an image file: keeping or giving up a transparent colour, moving
 * a finished file into the target's place, updating the document's record, naming tiles, writing
 * PICT files and running an outside converter. finishSafeSave deals with an old and a new file at
 * once, so what it needs from the old one is read before the new one takes its place.
 * adoptSavedFile and recordSaveMethodAndLength act only after a successful save. File errors are
 * passed to the user through reportFileError under the caller's report mode, except in the
 * converter, which just returns its code.
 */
#include "Backend/Formats/Save/SaveHelpers.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "Backend/Formats/Save/IconCreation.h"
#include "Backend/Formats/Save/PICTCreation.h"
#include "Backend/Shared/ImageOps/AlphaOperations.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/FileOperations.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Platform/CarbonCore/DateTimeUtils.h"
#include "Backend/Utils/GlobalLock.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/Services/ToolRunner.h"
#include "Backend/Utils/StringLists/BackendLog.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {

namespace {

using ContextPtr = CGPtr<CGContext>;

constexpr SInt32 kTransparencyMessage = 144;
// For photo.jpg, column 2 and row 11 this gives photo-02-11.jpg. The running number does not
// appear, as the pattern has no # sign.
constexpr const char* kDefaultSplitPattern = "n-cc-rr.x";

bool isOneOf(SInt32 value, std::initializer_list<SInt32> list) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

/// The resources a save writes itself, which the old file's must not replace.
bool isWrittenBySave(OSType type, SInt16 id) {
  struct Skip {
    // Four characters and the closing zero of the literal.
    char type[5];
    SInt16 id;
  };
  static constexpr Skip kSkipped[] = {
      {"ANPA", 10000}, {"STR#", 128},    {"TEXT", 128},    {"STR ", -16396}, {"vers", 2},     {"ICN#", -16455},
      {"ics4", -16455}, {"icns", -16455}, {"icl4", -16455}, {"ics#", -16455}, {"ics8", -16455}, {"icl8", -16455},
      {"pnot", 0},      {"pltt", 128},    {"TEXT", 29876},  {"PICT", 29876},  {"clut", 128},
  };
  // Type and id must both match: TEXT 128 is held back, while TEXT 129 is carried over.
  for (const Skip& s : kSkipped)
    if (FOUR_CHAR_CODE(s.type) == type && s.id == id) return true;
  return false;
}

/// The number in exactly `digits` digits: zero-padded, or its last digits.
std::string paddedNumber(SInt64 value, std::size_t digits) {
  // The sign is dropped, so -7 in two digits becomes 07.
  std::string text = std::to_string(value < 0 ? -value : value);
  if (text.size() < digits) text.insert(0, digits - text.size(), '0');
  // After padding the text has at least the wanted length, so the subtraction cannot go below
  // zero. 123 in two digits becomes 23.
  return text.substr(text.size() - digits);
}

// The length of the run sets the number of digits: ccc with 7 becomes 007. Later runs of the same
// letter stay as they are, and so does a pattern without the letter.
void replaceFirstRun(std::string* pattern, char letter, SInt64 value) {
  const std::size_t at = pattern->find(letter);
  if (at == std::string::npos) return;
  std::size_t end = at;
  while (end < pattern->size() && (*pattern)[end] == letter) ++end;
  pattern->replace(at, end - at, paddedNumber(value, end - at));
}

}  // namespace

// ---- Transparent colour ------------------------------------------------------------

CGContextRef createAlphaFromTransparentColor(ODDocumentData* document) {
  if (!document || !document->bildPtr()->TransparentAktiv) return nullptr;
  const T_BildRecS* r = document->bildPtr();
  return createAlphaMaskForTransparentColor(getCurrentImageContext(document), r->TransparentIndex, r->TransparentRGB);
}

bool convertTransparentColorToAlphaContext(ODDocumentData* document) {
  if (!document || !document->bildPtr()->TransparentAktiv) return false;
  convertTransparentColorToAlpha(document);
  // Success is judged by the result: an alpha context must be present once the conversion has run.
  return getCurrentAlphaContext(document) != nullptr;
}

void promptTransparentColorForFormat(ODBContextManager* context, ODDocumentData* document, SInt32 formatIndex,
                                     int reportMode) {
  // A running script gets neither the question nor the message, as nobody may be there to answer.
  if (!context || !document || context->scriptActive) return;
  const T_BildRecS* r = document->bildPtr();
  if (!r->TransparentAktiv) return;
  const auto reportLoss = [&] { reportNumberedMessage(*context, kTransparencyMessage, "", "", SInt16(reportMode)); };
  if (r->BitsProPixel >= 32) {
    // At 32 bits a nonzero report mode silences both the question and the message. Below 32 bits
    // the mode is handed on to the message instead.
    if (reportMode != 0) return;
    if (isOneOf(formatIndex, {1, 3, 22, 39, 64})) {
      // With an alpha context already present there is nothing to create, so the question is left
      // out.
      if (getCurrentAlphaContext(document)) return;
      const SInt16 answer = showStandardAlert(
          getLocalizedString("Your image contains a transparent color. The selected file format does not support "
                             "transparent colors. However, the file format supports an alpha channel. Should "
                             "Ordalith create an alpha channel from the transparent color?"),
          "", getLocalizedString("Create Alpha Channel"), getLocalizedString("Don't Create"), "");
      if (answer == kAlertDefaultReturn) convertTransparentColorToAlphaContext(document);
    } else if (!isOneOf(formatIndex, {4, 26, 33, 44})) {
      reportLoss();
    }
  } else if (!isOneOf(formatIndex, {4, 26, 33, 51, 79})) {
    reportLoss();
  }
}

// ---- Safe save -----------------------------------------------------------------------

OSErr finishSafeSave(ODBContextManager* context, ODDocumentData* /*document*/, int reportMode,
                     const T_SavePrefsRecS* savePrefs, FSRef* target, FSRef* written) {
  // Without a context the file is still put in place, but neither resources nor the creator are
  // carried over.
  const T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  // Taken before the move, because the target reference is handed over for changing and the error
  // message still needs the name.
  const std::string targetName = getNameStringOfFSRef(target);
  FileInfo oldInfo{};
  // Readable Finder info is the sign that an old file exists. It has to be read now, since after
  // the move the target is the new file.
  const bool replacing = getFSRefFinderInfo(target, &oldInfo) == noErr;
  // The old file's resources pass to the new one only when the user asked for it;
  // otherwise they go with the old file.
  if (replacing && p && p->useCopyOriginalResources && savePrefs && savePrefs->ResourceAnfuegen)
    carryOverResources(context, reportMode, target, written);
  OSErr error = FSPlaceWrittenFile(written, target);
  // Only the creator code is put back; the new file's type and other Finder info are read first
  // and written back as they were.
  if (error == noErr && replacing && p && getParamShouldChangeSaveCreator(p)) {
    FileInfo info{};
    getFSRefFinderInfo(target, &info);
    info.fileCreator = oldInfo.fileCreator;
    setFSRefFinderInfo(target, &info);
  }
  if (error != noErr) reportFileError(context, error, targetName, reportMode);
  return error;
}

void carryOverResources(ODBContextManager* context, int reportMode, const FSRef* oldFile, const FSRef* newFile) {
  // Held to the end of the function, so it covers both open resource maps.
  ODGlobalLockScope lock(ODGlobalLock::resoureForkOperationLock());
  ResourceMapFile* oldFork = nullptr;
  // An old file whose map cannot be opened has nothing to give, so the save goes on without a
  // message.
  if (openResourceMapFile(oldFile, fsRdPerm, &oldFork) != noErr) return;
  ResourceMapFile* newFork = nullptr;
  // When the old file has no resources the new one is not opened at all and stays untouched.
  OSErr error = oldFork->resources.empty() ? OSErr(noErr) : openResourceMapFile(newFile, fsRdWrPerm, &newFork);
  if (newFork) {
    // A resource that cannot be moved is skipped.
    for (const ResourceToWrite& r : oldFork->resources)
      if (!isWrittenBySave(r.type, r.id)) addResourceToMapFile(newFork, r.type, r.id, r.name, r.data.data(), r.data.size());
    // Reached only after a successful open, so no earlier error is lost; a failure in closing is
    // what gets reported.
    error = closeResourceMapFile(&newFork);
  }
  closeResourceMapFile(&oldFork);
  if (error != noErr) reportFileError(context, error, getNameStringOfFSRef(newFile), reportMode);
}

// ---- After a save ----------------------------------------------------------------------

void adoptSavedFile(ODDocumentData* document, bool success, bool selectionOnly, OSType fileType, bool saveCopy,
                    const FSRef* saved) {
  // After saving a selection or a copy the document still belongs to its former file, so its path,
  // format and change marks must stay.
  if (!document || !success || selectionOnly || saveCopy) return;
  setDocFileURL(document, POSIXPathOfFSRef(saved));
  T_BildRecS* r = document->bildPtr();
  r->SpecGueltig = 1;
  r->Format = fileType;
  r->Geaendert = 0;
  r->FrameGeaendert = 0;
}

void recordSaveMethodAndLength(ODDocumentData* document, bool success, const std::string& method,
                               const FSRef* saved) {
  if (!document || !success) return;
  T_BildRecS* r = document->bildPtr();
  // The text is stored with its length in the first byte, so 255 is the most it can express: LZW
  // becomes 3, L, Z, W, and a name of 300 bytes is cut to 255.
  const std::size_t n = std::min<std::size_t>(method.size(), 255);
  r->Verfahren[0] = UInt8(n);
  std::memcpy(r->Verfahren + 1, method.data(), n);
  FSCatalogInfo info{};
  // Data and resource fork count together: 1000 and 200 bytes give 1200. On failure the length
  // becomes 0, so that no value from an earlier file remains.
  if (FSGetCatalogInfo(saved, kFSCatInfoDataSizes | kFSCatInfoRsrcSizes, &info, nullptr, nullptr, nullptr) == noErr)
    r->Quelllaenge = SInt64(info.dataLogicalSize + info.rsrcLogicalSize);
  else
    r->Quelllaenge = 0;
}

// ---- Tile names ----------------------------------------------------------------------

std::string makeSplitTileNameWithPattern(const std::string& pattern, const std::string& fileName, SInt64 column,
                                         SInt64 row, SInt64 number) {
  std::string name = pattern;
  // The numbers go in before the file name. The other way round, a c or r inside a name such as
  // car.png could be taken for a placeholder.
  replaceFirstRun(&name, 'c', column);
  replaceFirstRun(&name, 'r', row);
  replaceFirstRun(&name, '#', number);
  // The last dot divides the name: a.b.jpg gives a.b and jpg. Without a dot the whole name is the
  // base and the extension is empty.
  const std::size_t dot = fileName.rfind('.');
  const std::string base = dot == std::string::npos ? fileName : fileName.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : fileName.substr(dot + 1);
  // Both places are found before either is replaced; the later one goes first.
  const std::size_t x = name.find('x'), n = name.find('n');
  // Pattern x-n with lena.png: n at 2 is replaced first, giving x-lena, then x at 0, giving
  // png-lena. Starting with x would shift the position found for n.
  if (x != std::string::npos && n != std::string::npos && n > x) {
    name.replace(n, 1, base);
    name.replace(x, 1, extension);
  } else {
    // Here n stands before x or one of them is missing, so replacing x first leaves the position
    // of n valid.
    if (x != std::string::npos) name.replace(x, 1, extension);
    if (n != std::string::npos) name.replace(n, 1, base);
  }
  return name;
}

std::string makeSplitTileName(ODBContextManager* context, const std::string& fileName, SInt64 column, SInt64 row,
                              SInt64 number) {
  std::string pattern = kDefaultSplitPattern;
  if (ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr) {
    // objectForKey answers a copy: keep it alive while its string is read.
    const PropertyValue value = defaults->objectForKey("ODSplitStr");
    // If the stored value yields no string, the default pattern stays in force.
    if (const std::string* stored = value.asString()) pattern = *stored;
  }
  return makeSplitTileNameWithPattern(pattern, fileName, column, row, number);
}

// ---- PICT file -------------------------------------------------------------------------

bool saveDocumentAsPICTFile(ODBContextManager* context, ODDocumentData* document, const FSRef* folder,
                            const std::string& name, bool useSelection, bool withIcon, int reportMode, FSRef* outRef,
                            const T_SavePrefsRecS* savePrefs) {
  FSIORefNum fork = 0;
  FSRef file{};
  if (!createAndOpenSaveFile(context, name, kApplicationCreator, FOUR_CHAR_CODE("PICT"), &fork, false, folder,
                             reportMode, &file))
    return false;
  // A PICT file begins with 512 bytes ahead of the picture data; they are left zero here.
  const UInt8 header[512] = {};
  UInt32 written = 0;
  OSErr error = FSWriteFork(fork, fsFromStart, 0, sizeof header, header, &written);
  if (error == noErr) {
    Handle pict = createPICTHandleFromDocument(context, document, useSelection, true);
    if (!pict) {
      // The picture function gives no error code, so a missing handle is treated as lack of
      // memory.
      error = memFullErr;
    } else {
      // Writing at the mark continues right behind the header, at byte 512. The handle is released
      // afterwards whether or not the write succeeded.
      error = FSWriteFork(fork, fsAtMark, 0, UInt32(GetHandleSize(pict)), *pict, &written);
      DisposeHandle(pict);
    }
  }
  // After an error the fork is abandoned instead of closed normally. Otherwise an error from
  // closing still counts as a failed save.
  if (error != noErr) FSAbandonFork(fork);
  else error = FSCloseFork(fork);
  // Icons are added only once the data fork is closed without error, and their outcome does not
  // change the result.
  if (error == noErr && withIcon) writeIconResourcesForDocument(context, document, useSelection, reportMode, &file, savePrefs);
  // Set even when writing failed, as long as the file could be created.
  if (outRef) *outRef = file;
  if (error != noErr) reportFileError(context, error, name, reportMode);
  return error == noErr;
}

// ---- Outside vector converter ------------------------------------------------------------

OSErr convertWithVectorConverter(const FSRef* source, FSRef* destination) {
  const char* tool = getVectorprintToolPath();
  const std::string sourcePath = POSIXPathOfFSRef(source), destinationPath = POSIXPathOfFSRef(destination);
  constexpr std::size_t kCommandLimit = 4096;
  // The three lengths together may reach 4093: with the extra 2 that makes 4095, just under the
  // limit. A missing tool or an empty path also ends here, before the destination is deleted.
  if (!tool || !*tool || sourcePath.empty() || destinationPath.empty() ||
      std::strlen(tool) + sourcePath.size() + destinationPath.size() + 2 >= kCommandLimit)
    return -4;
  // A file left from an earlier run would otherwise pass for the converter's result in the check
  // below.
  FSDeleteObject(destination);
  char text[2048];
  SInt32 length = 0;
  const int status = runShellCommandCaptureOutput(tool, {sourcePath, destinationPath}, text, &length);
  std::fprintf(stderr, "%s\n", text);
  // The old reference belonged to the deleted file, so it is built again from the path saved at
  // the start.
  FSRefFromPOSIXPathUnchecked(destinationPath, destination);
  // The converter's word is not enough: it must have ended well and left a result.
  FSCatalogInfo info{};
  const bool made = FSGetCatalogInfo(destination, kFSCatInfoDataSizes, &info, nullptr, nullptr, nullptr) == noErr &&
                    info.dataLogicalSize > 0;
  // The status is in the form that wait delivers, so it is taken apart with its macros. An exit
  // code of 3 or an end by signal gives ioErr even if a file was written.
  const bool exitedWell = status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return exitedWell && made ? noErr : ioErr;
}

}  // namespace od
