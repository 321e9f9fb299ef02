// The core's layer over file references: names, paths, catalogue and Finder
// information, file dates in seconds since 1904 (local wall-clock time), forks and
// the creation of files and folders. Every operation returns an OSErr (or the
// value the comment gives) and shows no message.
#pragma once

#include <cstdint>
#include <string>

#include "Backend/Utils/Files/FileServices.h"
#include "Platform/CarbonCore/Files.h"

namespace od {

// ---- References, names and paths ----------------------------------------------

void clearFSRef(FSRef* ref);
/// The named child of a folder (name cut at 255 UTF-16 units); the out reference is
/// cleared first.
OSErr makeFSRefForNamedChild(const FSRef* folder, const std::string& name, FSRef* out);
OSErr makeFSRefFromHFSUniStr(const FSRef* folder, const HFSUniStr255* name, FSRef* out);
/// Replaces the reference by its sibling of that name; all zero when there is none.
void makeSiblingFSRef(FSRef* ref, const std::string& name);
bool isFSRefValid(const FSRef* ref);
bool isFSRefValidWithError(const FSRef* ref, OSErr* error);
bool isSameFSRef(const FSRef* a, const FSRef* b);
/// The parent folder; all zero (and 0) for the root folder.
OSErr getParentFSRef(const FSRef* ref, FSRef* parent);
OSErr getFSRefHFSName(const FSRef* ref, HFSUniStr255* name);
/// The item's name; empty for a null reference or on error.
std::string getNameStringOfFSRef(const FSRef* ref);
std::string copyFSRefNameString(const FSRef* ref);
/// Renames; with the replace flag a name clash deletes the other item of that name
/// and tries once more (the item's own current name succeeds without deleting).
OSErr renameFSRef(FSRef* ref, const HFSUniStr255* name, bool replace);
OSErr renameFileWithName(const FSRef* ref, const std::string& name, FSRef* out);
/// The item's path; empty when none can be made.
std::string getURLPathOfFSRef(const FSRef* ref);
/// Writes the path (at most 2,047 bytes and the terminator) into a buffer of at
/// least 2,048 bytes; the buffer is left as it was on failure.
void writePOSIXPathOfFSRef(const FSRef* ref, char* buffer);
/// The folder's path with the name appended, within length bytes (terminator included).
OSErr makeChildPath(const FSRef* folder, const std::string& name, char* buffer, std::size_t length);
/// Cuts a path at its last slash (the slash removed); no slash gives "".
void cutLastPathComponent(char* path);

// ---- Catalogue and Finder information -----------------------------------------

FSVolumeRefNum getFSRefVolumeRefNum(const FSRef* ref);
UInt32 getFSRefParentDirID(const FSRef* ref);
UInt32 getFSRefNodeID(const FSRef* ref);
OSErr getFSRefNodeIDAndKind(const FSRef* ref, UInt32* nodeID, bool* isFolder);
bool isFSRefFolder(const FSRef* ref);
bool isFSRefLocked(const FSRef* ref);
/// Finder alias flag (also set for symbolic links).
bool isAliasFile(const FSRef* ref);
/// fLckdErr for a locked item, wPrErr on a read-only volume, else 0.
OSErr checkFSRefWritable(const FSRef* ref);
OSErr getFSRefFinderInfo(const FSRef* ref, FileInfo* info);
OSErr setFSRefFinderInfo(const FSRef* ref, const FileInfo* info);
OSErr getFSRefFinderInfoAll(const FSRef* ref, FileInfo* info, UInt8* extInfo16, bool* isFolder);
OSErr setFSRefFinderInfoAll(const FSRef* ref, const FileInfo* info, const UInt8* extInfo16);
/// notAFileErr for a folder; a zero code is left unchanged.
OSErr changeFileTypeAndCreator(const FSRef* ref, OSType creator, OSType type);
OSErr changeFinderFlags(const FSRef* ref, bool set, UInt16 mask);
/// Sets the modification date to now (one second later when that equals the stored
/// date); always 0.
OSErr touchModificationDate(const FSRef* ref);
/// Copies Finder information, dates and permissions; the has-been-inited bit is
/// cleared, the lock copied only on request.
OSErr copyCatalogSettings(const FSRef* source, const FSRef* destination, bool copyLock);
/// Label 0-7 (values outside are clamped) in bits 1-3 of the Finder flags.
OSErr setFinderLabel(int label, const FSRef* ref);
/// The Finder label 0 to 7 (bits 1 to 3 of the Finder flags) into *label, 0 when the
/// Finder information cannot be read; answers the catalogue error.
OSErr getFinderLabelOfFile(SInt64* label, FSRef file);
OSErr getForkSizes(UInt32* dataSize, UInt32* rsrcSize, const FSRef* ref);
OSErr getFSRefForkSizes(const FSRef* ref, UInt64* dataSize, UInt64* rsrcSize);
/// Dates as seconds since 1904 in local time; both 0 on failure.
OSErr getFSRefDatesInSeconds(const FSRef* ref, UInt32* creation, UInt32* modification);
/// The creation date cannot be set here; the modification date only with the flag.
/// The result is that of reading the catalogue.
OSErr setFSRefDatesFromSeconds(const FSRef* ref, UInt32 creation, UInt32 modification, bool setModification);

OSErr setFinderInvisible(const FSRef* ref);
OSErr clearFinderInvisible(const FSRef* ref);
OSErr setFinderNameLocked(const FSRef* ref);
OSErr clearFinderNameLocked(const FSRef* ref);
OSErr setFinderStationery(const FSRef* ref);
OSErr clearFinderStationery(const FSRef* ref);
OSErr setFinderCustomIcon(const FSRef* ref);
OSErr clearFinderCustomIcon(const FSRef* ref);
OSErr clearFinderInited(const FSRef* ref);

// The lighter family: no date touch, write errors ignored.
void setStationeryFlag(const FSRef* ref);
bool hasStationeryFlag(const FSRef* ref);
void setFinderFlagBit4(const FSRef* ref);
void clearFinderFlagBit4(const FSRef* ref);
bool hasFinderFlagBit4(const FSRef* ref);
void setCustomIconFlag(const FSRef* ref);
void clearCustomIconFlag(bool alsoClearInited, const FSRef* ref);
bool hasCustomIconFlag(const FSRef* ref);

// ---- Forks ---------------------------------------------------------------------

/// Permission 1 read, 2 write, 3 read and write.
OSErr openDataFork(const FSRef* ref, SInt8 permission, FSIORefNum* fork);
OSErr openResourceForkRaw(const FSRef* ref, SInt8 permission, FSIORefNum* fork);
void closeFork(FSIORefNum fork);
/// Writes at the mark; a failure is reported with an empty file name.
bool writeForkBytesReportingError(ODBContextManager* context, FSIORefNum fork, UInt32 count, const void* buffer,
                                  int reportMode);
OSErr readFromForkAtMark(FSIORefNum fork, UInt32* count, void* buffer);
OSErr writeToForkAtMark(FSIORefNum fork, UInt32* count, const void* buffer);
OSErr queryForkLength(FSIORefNum fork, SInt64* length);
void setForkLength(FSIORefNum fork, SInt64 length);
OSErr queryForkOffset32(FSIORefNum fork, UInt32* offset);
UInt32 getForkPosition32(FSIORefNum fork);
OSErr getFSRefOfOpenFork(FSIORefNum fork, FSRef* ref);
/// Copies a whole fork; a buffer above 4,095 bytes is used up to its largest
/// multiple of 4,096. The end of the source counts as success; a write error wins
/// over a read error.
OSErr copyForkContents(FSIORefNum source, FSIORefNum destination, void* buffer, UInt32 bufferSize);
/// The whole data fork as a new SizedBlock (memFullErr when it cannot be had).
OSErr readWholeDataFork(const FSRef* ref, void** block, UInt32* length);
OSErr readDataForkPrefix(const FSRef* ref, void** block, UInt32* length, UInt32 maximum);
/// The whole resource fork as a new SizedBlock.
OSErr readWholeResourceFork(const FSRef* ref, void** block, UInt32* length);

// ---- Creation ------------------------------------------------------------------

OSErr createFileWithTypeAndCreator(const FSRef* folder, const std::string& name, OSType creator, OSType type,
                                   FSRef* out);
OSErr createFolderNamed(const FSRef* folder, const std::string& name, FSRef* out, UInt32* dirID);
/// An existing item of that name is returned instead (whatever kind it is).
OSErr createFolderIfNeeded(const FSRef* folder, const std::string& name, FSRef* out);
/// A new file whose resource fork is an empty map. An empty map is not written to
/// disk (no "._" file): reading it back gives an empty fork, which every lookup
/// treats as a map without resources.
OSErr createResourceFileNamed(const FSRef* folder, const std::string& name, FSRef* out);
OSErr createResourceFileWithTypeAndCreator(const FSRef* folder, const std::string& name, OSType creator, OSType type,
                                           FSRef* out);
OSErr addResourceForkToFile(const FSRef* ref, OSType creator, OSType type);
OSErr createResourceFork(const FSRef* ref);

// ---- Names ---------------------------------------------------------------------

void copyCFStringToHFSUniStr(const std::string& text, HFSUniStr255* name);
std::string createCFStringFromHFSUniStr(const HFSUniStr255* name);
bool isSameHFSName(const HFSUniStr255* a, const HFSUniStr255* b);

// ---- Dates ---------------------------------------------------------------------

/// Local-time seconds since 1904 of a UTC date-time, and back.
UInt32 localSecondsFromUTCDateTime(const UTCDateTime& utc);
UTCDateTime utcDateTimeFromLocalSeconds(UInt32 seconds);

}  // namespace od
