/*
 * Writes a palette as the data fork of a new file, then adds version, message and icon resources
 * to it. saveColorTableFile holds the resource fork lock throughout and closes the data fork
 * before addColorTableResources opens the file again by its FSRef. What comes from the program's
 * own resource map is optional: absent versions are built from OD_VERSION and absent icons are
 * skipped. The custom icon flag is set last, once the resources are written.
 */
#include "Backend/Utils/Files/ColorTableFileSaving.h"

#include <cstdio>
#include <vector>

#include "Backend/Utils/ColorTableFiles.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/GlobalLock.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Platform/CarbonCore/MacMemory.h"

#ifndef OD_VERSION
#define OD_VERSION "0.0"
#endif

namespace od {
namespace {

constexpr SInt16 kFinderMessageID = -16397;
constexpr SInt16 kCustomIconID = -16455;
constexpr SInt16 kApplicationIconID = 129;
constexpr OSType kIconTypes[] = {FOUR_CHAR_CODE("ICN#"), FOUR_CHAR_CODE("icl4"), FOUR_CHAR_CODE("icl8"),
                                 FOUR_CHAR_CODE("ics#"), FOUR_CHAR_CODE("ics4"), FOUR_CHAR_CODE("ics8")};

/// The program's resource map, or null when it ships none.
ResourceForkMap* applicationResources() {
  void* block = nullptr;
  UInt32 length = 0;
  // Stays null when the resource file cannot be read; the caller tests for that before each
  // lookup.
  ResourceForkMap* map = nullptr;
  if (readResourcesFileIntoBlock(kApplicationResourceFileName, &block, &length) == noErr)
    parseResourceForkBlock(block, length, &map, false, false);
  return map;
}

// Takes over the handle: its bytes are copied out and it is disposed of here, so the caller must
// not use h again. A null handle gives an empty vector, which the caller treats as a missing
// resource.
std::vector<UInt8> handleBytes(Handle h) {
  std::vector<UInt8> bytes;
  if (h) {
    bytes.assign(reinterpret_cast<UInt8*>(*h), reinterpret_cast<UInt8*>(*h) + GetHandleSize(h));
    DisposeHandle(h);
  }
  return bytes;
}

// Packs the last two decimal digits into one byte, so 37 becomes 0x37.
int bcd(int value) { return ((value / 10 % 10) << 4) | (value % 10); }

/// A 'vers' resource of the build's version: BCD major, minor and bug-fix numbers,
/// release stage, region 0, the short and the long version text.
std::vector<UInt8> buildVersionResource() {
  // Parts that OD_VERSION lacks stay 0, as the fix number does for "0.0".
  int major = 0, minor = 0, fix = 0;
  std::sscanf(OD_VERSION, "%d.%d.%d", &major, &minor, &fix);
  const std::string shortText = OD_VERSION;
  const std::string longText = std::string("Ordalith ") + OD_VERSION;
  // Minor and fix numbers share the second byte, one digit each: 1.4.2 starts with 0x01, 0x42.
  std::vector<UInt8> v = {UInt8(bcd(major)), UInt8((bcd(minor) & 0x0F) << 4 | (fix & 0x0F)), 0x80, 0, 0, 0};
  // Both texts are stored as Pascal strings, a length byte before the characters.
  v.push_back(UInt8(shortText.size()));
  v.insert(v.end(), shortText.begin(), shortText.end());
  v.push_back(UInt8(longText.size()));
  v.insert(v.end(), longText.begin(), longText.end());
  return v;
}

/// Adds the resources to the new file; true when they were written.
bool addColorTableResources(const FSRef* file, bool* iconsAdded) {
  ResourceMapFile* resources = nullptr;
  if (openResourceMapFile(file, fsRdWrPerm, &resources) != noErr) return false;
  ResourceForkMap* app = applicationResources();
  bool ok = true;
  // After the first failure ok stays false and later calls add nothing, but control still reaches
  // the disposal and the close below.
  auto add = [&](OSType type, SInt16 id, const std::vector<UInt8>& bytes) {
    ok = ok && addResourceToMapFile(resources, type, id, "", bytes.data(), bytes.size()) == noErr;
  };
  const OSType vers = FOUR_CHAR_CODE("vers");
  std::vector<UInt8> v130 = handleBytes(app ? getResourceFromMap(app, vers, 130) : nullptr);
  std::vector<UInt8> v128 = handleBytes(app ? getResourceFromMap(app, vers, 128) : nullptr);
  add(vers, 1, v130.empty() ? buildVersionResource() : v130);
  add(vers, 2, v128.empty() ? buildVersionResource() : v128);
  // Byte 0 of the Pascal string is its length, so 256 bytes hold the longest one and 1 +
  // message[0] bytes are stored.
  unsigned char message[256];
  copyCFStringToPascalString(getLocalizedString(kColorTableFinderMessage), message, querySystemStringEncoding());
  add(FOUR_CHAR_CODE("STR "), kFinderMessageID, std::vector<UInt8>(message, message + 1 + message[0]));
  *iconsAdded = false;
  for (OSType type : kIconTypes) {
    std::vector<UInt8> icon = handleBytes(app ? getResourceFromMap(app, type, kApplicationIconID) : nullptr);
    if (icon.empty()) continue;
    add(type, kCustomIconID, icon);
    *iconsAdded = true;
  }
  disposeResourceForkMap(&app);
  OSErr closed = closeResourceMapFile(&resources);
  return ok && closed == noErr;
}

}  // namespace

bool saveColorTableFile(ODBContextManager* context, const std::string& fileName, const RGBColor* palette,
                        std::size_t count, int reportMode, const FSRef* parentFolder) {
  // A null palette is accepted only with a count of 0.
  if (!palette && count) return false;
  ODGlobalLockScope lock(ODGlobalLock::resoureForkOperationLock());
  FSIORefNum fork = 0;
  FSRef file;
  if (!createAndOpenSaveFile(context, fileName, kColorTableFileCreator, kColorTableFileType, &fork, true,
                             parentFolder, reportMode, &file))
    return false;
  const std::string data = colorTableFileData(palette, count);
  // A failed write abandons the fork instead of closing it, so that an incomplete file does not
  // replace an existing one.
  if (!writeForkBytesReportingError(context, fork, UInt32(data.size()), data.data(), reportMode)) {
    FSAbandonFork(fork);
    return false;
  }
  if (OSErr e = FSCloseFork(fork)) {
    reportFileError(context, e, fileName, reportMode);
    return false;
  }
  bool icons = false;
  // The data fork is already closed here, so false from this step does not mean that no file was
  // saved.
  if (!addColorTableResources(&file, &icons)) return false;
  if (icons) setCustomIconFlag(&file);
  return true;
}

}  // namespace od
