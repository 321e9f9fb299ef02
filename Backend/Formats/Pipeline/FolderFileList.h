// The sorted list of the pictures of a folder (optionally of its subfolders to a depth),
// for operations that work on all pictures of a folder. System files, hidden files,
// camera side folders ("Originals", "Thumbs"), sidecar files (THM, XMP) and ignored
// extensions are left out; entries are kept sorted while they are collected.
#pragma once

#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;

/// One file of the list; the list owns its entries (freeFolderFileList).
struct ODFolderFileEntry {
  FSRef fileRef;
  UInt32 creationDate;      // seconds since 1904, local time
  UInt32 modificationDate;  // seconds since 1904, local time
  UInt32 dataSize;
  UInt32 resourceSize;
  Handle pathPrefix;  // subfolders below the start folder joined by colons; empty when none
  SInt32 folderNumber;
  HFSUniStr255 uniName;
  std::string name;
  std::string folderPath;  // kept only when entries are grouped by folder
  ODFolderFileEntry* next;
};

/// Sort kinds of listFolderFiles.
enum : SInt32 {
  kFolderSortByName = 0,
  kFolderSortByCreationDate = 1,
  kFolderSortByModificationDate = 2,
  kFolderSortBySize = 3,
};

/// Walks the start folder (depth 1) and, with recurse, subfolders while the depth is
/// below maxDepth. Returns the head of the sorted list (null for none), the index of
/// its last entry in *lastIndex (-1 for none) and the folders entered added to
/// *folderCounter (the start folder keeps the caller's number).
ODFolderFileEntry* listFolderFiles(ODBContextManager* context, bool recurse, SInt32 sortKind, bool groupByFolder,
                                   SInt32 maxDepth, const FSRef* startFolder, bool pathPrefix,
                                   SInt32* folderCounter, SInt32* lastIndex);

/// Frees every entry, clears the head and sets *lastIndex to -1.
void freeFolderFileList(ODFolderFileEntry** head, SInt32* lastIndex);

}  // namespace od
