// The core's layer over file references: names, paths, catalogue and Finder
// information, file dates in seconds since 1904 (local wall-clock time), forks and
// the creation of files and folders. Every operation returns an OSErr (or the
// value the comment gives) and shows no message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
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

/// The named item of the folder that a volume and directory ID give (the folder
/// itself for an empty name). The name is read as UTF-8, else in the system
/// encoding. The folder's lookup error when it cannot be found (see FSResolveNodeID).
OSErr makeFSRefFromDirIDAndName(FSVolumeRefNum volume, UInt32 dirID, ConstStr255Param name, FSRef* out);
/// The same as a path; paramErr without a buffer.
OSErr makePathFromDirIDAndName(FSVolumeRefNum volume, UInt32 dirID, ConstStr255Param name, char* path,
                               std::size_t maxLength);
/// The folder of a volume and directory ID, confirmed to exist; out is written only
/// on success.
OSErr makeFolderFSRefFromDirID(FSVolumeRefNum volume, UInt32 dirID, FSRef* out);
/// Creates the named folder in the folder a volume and directory ID give; errors are
/// not returned (out stays as it was).
void createFolderInDirID(FSVolumeRefNum volume, UInt32 dirID, ConstStr255Param name, FSRef* out);
/// Clear the outputs; when the item exists read its HFS name, set *found and, with
/// a buffer, write the name as a Pascal string: Mac OS Roman first (the first
/// form) or UTF-8 first (the second), then the fallbacks of
/// copyCFStringToPascalString. Answer the found flag.
bool getFSRefUniAndPascalName(const FSRef* ref, HFSUniStr255* name, bool* found, StringPtr pascalName);
bool getFSRefUniAndUTF8Name(const FSRef* ref, HFSUniStr255* name, bool* found, StringPtr pascalName);

// ---- Catalogue and Finder information -----------------------------------------

FSVolumeRefNum getFSRefVolumeRefNum(const FSRef* ref);
/// paramErr without output.
OSErr queryFSRefVolume(const FSRef* ref, FSVolumeRefNum* volume);
/// True only for a folder; the node ID is written whenever the catalogue can be read.
bool getFolderDirID(const FSRef* ref, UInt32* id);
/// The user-privilege byte and the 16 bytes of permissions (owner, group, mode, 0),
/// each only when asked for.
OSErr getFSRefAccessRights(const FSRef* ref, UInt8* privileges, UInt32* permissions4);
/// Whether the item is an application and whether it is a package, with its type
/// and creator. An application is an executable file or a folder named "*.app";
/// a package is a folder holding "Contents", named "*.app", or taken by a document
/// package test (below). A packaged
/// application whose type is not 'APPL' takes type and creator from the first 8
/// bytes of its Contents/PkgInfo when that file exists.
OSErr getApplicationKindInfo(const FSRef* ref, bool* isApplication, bool* isPackage, OSType* type, OSType* creator);
/// Whether the item is a package as getApplicationKindInfo tells it, asked without its
/// Finder information (which a folder's many entries would each read again).
bool isPackageItem(const FSRef* ref);
/// The same for a path already known to name a folder (not a link to one).
bool isPackageFolderPath(const std::string& path);
/// Adds a test for folders that are documents of the application (a collage package):
/// such a folder counts as a package, shown and opened as one item. The test may be
/// asked from any thread.
void registerDocumentPackageTest(std::function<bool(const std::string& path)> test);
/// Whether a registered test takes the folder for a document package.
bool isDocumentPackageFolder(const std::string& path);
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
/// Tells that an item changed: its folder is announced to this process's folder
/// watching (FNNotify), which refreshes the browser also where inotify is silent. No
/// Finder runs here to take its update event: always procNotFound, which callers ignore.
OSErr notifyFinderOfChange(const FSRef* ref);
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
/// Sums the logical and physical sizes of the item's forks (the data fork of a file,
/// and its resource fork when it has one) and counts them; a folder has none.
OSErr getTotalForkSizes(const FSRef* ref, UInt64* logicalTotal, UInt64* physicalTotal, UInt32* forkCount);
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
/// Answers the write's error (an immutable file keeps its flag), for a caller that must
/// not call a kept icon removed.
OSErr clearCustomIconFlag(bool alsoClearInited, const FSRef* ref);
bool hasCustomIconFlag(const FSRef* ref);

// ---- Volumes -------------------------------------------------------------------

/// The volume's name and sizes (the sizes read only when one of them is asked for).
OSErr getVolumeSpace(FSVolumeRefNum volume, HFSUniStr255* name, UInt64* freeBytes, UInt64* totalBytes);
OSErr getVolumeFileSystemID(FSVolumeRefNum volume, UInt16* fileSystemID, UInt16* signature);
/// The root folders of all volumes as 80-byte references in a new Handle. paramErr
/// for a missing output, memFullErr when the Handle cannot be made; on another error
/// the Handle is disposed of and set to null and the count to 0.
OSErr listMountedVolumes(Handle* roots, SInt64* count);
/// 1 when the volume is hardware- or software-locked.
OSErr isVolumeLocked(FSVolumeRefNum volume, UInt8* locked);
/// The index-th volume (from 1; nsvErr past the last): its name as a Pascal string
/// (UTF-8 first), reference number, whether it is larger than 2,097,152 bytes and
/// whether it is locked.
OSErr getIndexedVolumeInfo(ItemCount index, StringPtr name, FSVolumeRefNum* volume, UInt8* large, UInt8* locked);
/// True when the volume has at least count free bytes; false on error.
bool hasVolumeFreeBytes(FSVolumeRefNum volume, UInt64 count);

// ---- Forks ---------------------------------------------------------------------

/// Permission 1 read, 2 write, 3 read and write.
OSErr openDataFork(const FSRef* ref, SInt8 permission, FSIORefNum* fork);
OSErr openResourceForkRaw(const FSRef* ref, SInt8 permission, FSIORefNum* fork);
void closeFork(FSIORefNum fork);
/// Writes at the mark; a failure (a full volume) is reported with the name of the fork's
/// file, so that the message says which file could not be written.
bool writeForkBytesReportingError(ODBContextManager* context, FSIORefNum fork, UInt32 count, const void* buffer,
                                  int reportMode);
OSErr readFromForkAtMark(FSIORefNum fork, UInt32* count, void* buffer);
OSErr writeToForkAtMark(FSIORefNum fork, UInt32* count, const void* buffer);
OSErr queryForkLength(FSIORefNum fork, SInt64* length);
void setForkLength(FSIORefNum fork, SInt64 length);
OSErr queryForkOffset32(FSIORefNum fork, UInt32* offset);
UInt32 getForkPosition32(FSIORefNum fork);
OSErr getFSRefOfOpenFork(FSIORefNum fork, FSRef* ref);
/// The name of an open fork's file; empty when the fork is not open.
std::string nameOfOpenFork(FSIORefNum fork);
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
/// The same with the catalogue information whichInfo names (Finder information and
/// permissions take effect).
OSErr createResourceFileWithInfo(const FSRef* folder, const std::string& name, FSCatalogInfoBitmap whichInfo,
                                 const FSCatalogInfo* info, FSRef* out);
OSErr createResourceFileWithTypeAndCreator(const FSRef* folder, const std::string& name, OSType creator, OSType type,
                                           FSRef* out);
OSErr addResourceForkToFile(const FSRef* ref, OSType creator, OSType type);
OSErr createResourceFork(const FSRef* ref);
/// A file whose resource fork cannot be read (a damaged map) gets a fresh, empty one;
/// its data and Finder information stay as they are. 0 or the file system's error.
OSErr recreateFileWithResourceFork(const FSRef* ref);

// ---- Names and string conversions ------------------------------------------------
// Strings are UTF-8. The system encoding is Mac OS Roman, the encoding of the
// core's older Pascal texts.

using CFStringEncoding = UInt32;
inline constexpr CFStringEncoding kCFStringEncodingMacRoman = 0;
inline constexpr CFStringEncoding kCFStringEncodingISOLatin1 = 0x0201;
inline constexpr CFStringEncoding kCFStringEncodingASCII = 0x0600;
inline constexpr CFStringEncoding kCFStringEncodingUTF8 = 0x08000100;

CFStringEncoding querySystemStringEncoding();
/// The text as a Pascal string of at most 254 bytes in the encoding; when that
/// fails (a character the encoding lacks, or too long: the text is never cut), in
/// the system encoding, then in UTF-8; else an empty string. True when one worked.
bool copyCFStringToPascalString(const std::string& text, StringPtr out256, CFStringEncoding encoding);
/// UTF-16 units up to count or the first zero unit, as a Pascal string in the system
/// encoding, else UTF-8; empty on failure.
void convertUTF16ToPascalString(const UniChar* units, std::size_t count, StringPtr out256);
/// The Pascal string read as UTF-8 when encoding is UTF-8 (length 0 when it is not
/// valid UTF-8), otherwise in the system encoding.
void convertPascalStringToHFSUniStr(ConstStr255Param pascal, HFSUniStr255* name, CFStringEncoding encoding);
/// UTF-8 first, then the fallbacks of copyCFStringToPascalString.
void convertHFSUniStrToPascalString(const HFSUniStr255* name, StringPtr out256);
void copyCFStringToHFSUniStr(const std::string& text, HFSUniStr255* name);
std::string createCFStringFromHFSUniStr(const HFSUniStr255* name);
std::string createCFStringFromUTF16(const UniChar* units, std::size_t count);
/// Units up to count or the first zero unit.
std::string createCFStringFromUTF16Prefix(const UniChar* units, std::size_t count);
/// Bytes in an encoding; none when they are not valid in it.
std::optional<std::string> makeCFStringFromEncodedBytes(const void* bytes, std::size_t length,
                                                        CFStringEncoding encoding);
std::optional<std::string> makeCFStringFromStr255(ConstStr255Param pascal, CFStringEncoding encoding);
/// The text with its terminator into a buffer of size bytes (empty when it does
/// not fit); answers and stores the byte length.
std::size_t copyCFStringToUTF8(const std::string& text, char* buffer, std::size_t size, std::size_t* length);
/// At most maxUnits UTF-16 units of the text; stores and answers the number copied.
std::size_t copyCFStringUTF16Prefix(const std::string& text, UniChar* out, std::size_t maxUnits, std::size_t* copied);
/// When count is not 0, deletes the last count + 1 characters; then appends tail.
void replaceStringTail(std::string* text, std::size_t count, const std::string& tail);
bool isSameHFSName(const HFSUniStr255* a, const HFSUniStr255* b);
/// The data of a Handle (null for a null Handle); the low 16 bits of a value.
Ptr handleData(Handle handle);
UInt16 truncateToUInt16(std::int64_t value);

// ---- Dates ---------------------------------------------------------------------

/// Local-time seconds since 1904 of a UTC date-time, and back.
UInt32 localSecondsFromUTCDateTime(const UTCDateTime& utc);
UTCDateTime utcDateTimeFromLocalSeconds(UInt32 seconds);

}  // namespace od
