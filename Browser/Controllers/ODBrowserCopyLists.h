// The orders in which the browser copies its selection into a folder: as selected, mixed
// at random, or interleaved folder by folder. The mixed and interleaved orders reach the
// disk through the mixed copy, which names each copy by its place in the list
// ("Mixed_00001.jpg"). A selected folder gives its own visible plain files (no
// subfolders, no links, no hidden files); its contents may be large, so the lists are
// built from plain values that a worker thread can hold.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Browser/FileSystemModel/BaseModel/ODItem.h"

namespace od {

/// One selected item as the lists need it.
struct ODCopySource {
  std::string path;
  bool isFolder = false;
};

/// The selection's real files and folders in selection order: neither logical nor
/// camera items.
std::vector<ODCopySource> copySourcesOfItems(const std::vector<ODItem::Ptr>& items);
/// The selection as selected: the sources' paths (folders as folders).
std::vector<std::string> copyListAsSelected(const std::vector<ODCopySource>& sources);
/// A folder's own visible plain files in the order the folder lists them.
std::vector<std::string> folderContentsForCopy(const std::string& folder);

/// Mixed: each file taken (a folder's files in turn) goes in at a random index below the
/// list's length, so the first one taken stays last.
std::vector<std::string> mixedCopyList(const std::vector<ODCopySource>& sources);
/// Interleaved: the single files in selection order, then the first file of every folder,
/// then the second of every folder, and so on; each folder's files sorted by name
/// (case-insensitive, digit runs by value with number sorting).
std::vector<std::string> interleavedCopyList(const std::vector<ODCopySource>& sources, bool numberSorting);

/// The program's one source of random numbers for the mixed order, seeded from
/// std::random_device; any thread may draw.
std::uint32_t browserRandomNumber();
/// Replaces the source (tests fix it); an empty function puts the seeded one back.
void setBrowserRandomSource(std::function<std::uint32_t()> source);

}  // namespace od
