// Classic Mac resource files: their picture and icon resources listed and one of them
// read (PICT, TIFF, colour icons 'cicn', 8-bit icons 'icl8' with their 'ICN#' mask,
// black-and-white icon lists 'ICN#', icon families 'icns'); a file without a readable
// resource fork may be a startup screen.
#pragma once

#include <vector>

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

struct ResourceForkMap;

struct ResourceListEntry {
  OSType type;
  SInt16 id;
};
/// Entries beyond this many are not listed.
inline constexpr std::size_t kMaxResourceListEntries = 5000;

/// Appends the map's resources of the type, in map order, while the list holds fewer
/// than kMaxResourceListEntries.
void collectResourcesOfType(std::vector<ResourceListEntry>* list, OSType type, const ResourceForkMap* map);

/// Lists the pictures and icons of args.file's resource fork, chooses one (the only
/// one, the last 'icns' when "best icon by default" is on and no sub-image state is
/// given, else by choosePageToOpen) and reads it; finishes the load itself.
bool readResourceFile(const CodecReadArgs& args);
bool readResourceFileRequest(DetectionRequest& request);

/// The resources of the file's fork that readResourceFileEntry can read (pictures,
/// TIFF images and the icon kinds), in the reader's list order: 0 with the list
/// (possibly empty), else the fork's read or parse error and an empty list.
OSErr listResourceFileImages(const FSRef* file, std::vector<ResourceListEntry>* list);
/// Reads that one resource of args.file's fork into args.document (an image of one
/// page) and finishes the load; false (a message for an unreadable fork) when the fork no longer holds it.
bool readResourceFileEntry(const CodecReadArgs& args, ResourceListEntry entry);

/// The icon readers: the resource of their type and ID (the first of the type without
/// byID) from args.file's resource fork; each finishes the load itself. Resources
/// shorter than their layout are declined.
bool readColorIconResource(const CodecReadArgs& args, SInt16 id, bool byID);
bool readIcl8Resource(const CodecReadArgs& args, SInt16 id, bool byID);
bool readIconListResource(const CodecReadArgs& args, SInt16 id, bool byID);
bool readIcnsResource(const CodecReadArgs& args, SInt16 id, bool byID);

}  // namespace od
