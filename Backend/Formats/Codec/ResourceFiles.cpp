/*
 * Opens a file's resource fork, picks one picture or icon resource and loads it into the
 * document's current layer. A ForkMapHolder keeps the parsed map while the FromMap readers search
 * it, and a ResourceBytes holds the resource they find. The 'cicn', 'icl8' and 'ICN#' paths set
 * size and palette on the document's record, copy rows with commitRows, add the mask as alpha and
 * finish the load; 'PICT', 'TIFF' and 'icns' go to their own decoders. readResourceFile chooses
 * among the listed entries, readResourceFileEntry takes the caller's choice, and both end in
 * readEntryFromMap. Document and file pointers are checked at the outer functions, and the inner
 * readers rely on that.
 */
#include "Backend/Formats/Codec/ResourceFiles.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Backend/Formats/Codec/IconFamily.h"
#include "Backend/Formats/Codec/PICTReader.h"
#include "Backend/Formats/Pipeline/PostLoadFinishing.h"
#include "Backend/Formats/TIFFFiles/TIFFReader.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/ByteReader.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ODQContexts.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {

namespace {

// Owns the parsed map for one read and disposes it on every return path, so it has to outlive the
// readers that get the map. Pass it by pointer: a copy would dispose the same map twice.
struct ForkMapHolder {
  ResourceForkMap* map = nullptr;
  ~ForkMapHolder() { disposeResourceForkMap(&map); }
};

/// A resource's bytes, freed with the holder.
struct ResourceBytes {
  Handle handle = nullptr;
  ~ResourceBytes() {
    if (handle) DisposeHandle(handle);
  }
  // Dereferences the handle, so call it after takeResource has returned true; size() alone copes
  // with an empty holder.
  const UInt8* data() const { return reinterpret_cast<const UInt8*>(*handle); }
  SInt64 size() const { return handle ? SInt64(GetHandleSize(handle)) : 0; }
};

/// The resource of the type and ID, or the first of the type without byID.
bool takeResource(const ResourceForkMap* map, OSType type, SInt16 id, bool byID, ResourceBytes* out) {
  out->handle = byID ? getResourceFromMap(map, type, id) : getIndexedResourceFromMap(map, type, 1);
  return out->handle != nullptr;
}

bool parseFork(const CodecReadArgs& args, ForkMapHolder* holder, OSErr* error = nullptr) {
  if (!args.file) return false;
  // With true as the last argument small forks are not taken, unlike the false in
  // listResourceFileImages and readResourceFileEntry; readResourceFile then tries the file as a
  // startup screen.
  const OSErr e = parseResourceForkMap(args.file, &holder->map, false, true);
  if (error) *error = e;
  // noErr without a map counts as failure too, and *error then stays noErr; readResourceFile
  // reports mapReadErr in that case.
  return e == noErr && holder->map;
}

/// A grey alpha context (0 opaque) from one-bit mask rows (1 opaque), made the current
/// layer's alpha.
void setAlphaFromMaskBits(ODDocumentData* document, const UInt8* mask, SInt64 maskRowBytes, SInt64 maskRows,
                          SInt64 width, SInt64 height) {
  CGContextRef alpha = ODQCreateGrayBitmapContext(std::size_t(width), std::size_t(height), 8);
  if (!alpha) return;
  auto* pixels = static_cast<UInt8*>(CGBitmapContextGetData(alpha));
  const SInt64 rowBytes = SInt64(CGBitmapContextGetBytesPerRow(alpha));
  for (SInt64 y = 0; y < height; ++y)
    for (SInt64 x = 0; x < width; ++x) {
      // The high bit is the leftmost pixel: x = 10 tests byte 1 with 0x80 >> 2 = 0x20. Pixels
      // beyond the mask's rows or row bytes become transparent, so a mask smaller than the image
      // is not read past its end.
      const bool opaque = y < maskRows && x / 8 < maskRowBytes && (mask[y * maskRowBytes + x / 8] & (0x80 >> (x & 7)));
      pixels[y * rowBytes + x] = opaque ? 0 : 255;
    }
  setCurrentAlphaContext(document, alpha);
  CGContextRelease(alpha);
}

/// The world made, filled from rows of sourceRowBytes and committed; false (reported)
/// when it cannot be made.
bool commitRows(const CodecReadArgs& args, SInt64 width, SInt64 height, SInt64 depth, const UInt8* rows,
                SInt64 sourceRowBytes) {
  T_BildRecS* rec = args.document->bildPtr();
  disposeODGWorld(&rec->BildODGWorldPtr);
  const int created = createODGWorld(&rec->BildODGWorldPtr, width, height, depth);
  if (created != 0) {
    reportFileError(args.context, OSErr(created), "", args.alertKind);
    return false;
  }
  ODGWorld* world = rec->BildODGWorldPtr;
  // The world's rows may be longer or shorter than the resource's, so each row is copied
  // separately at the smaller length. The callers have already checked that rows holds height *
  // sourceRowBytes bytes.
  const SInt64 copied = std::min(sourceRowBytes, world->rowBytes);
  for (SInt64 y = 0; y < height; ++y)
    std::memcpy(world->pixels + y * world->rowBytes, rows + y * sourceRowBytes, std::size_t(copied));
  commitODGWorldToCurrentLayer(args.document, false, false);
  return true;
}

// Shared ending of the 'cicn', 'icl8' and 'ICN#' readers; it stops the timing they began with
// startLoadTiming.
bool finishIcon(const CodecReadArgs& args, std::string_view name, OSType type) {
  codecSetFormat(args.document, name, type);
  args.document->setFileURL(POSIXPathOfFSRef(args.file));
  stopLoadTiming(args.document);
  return finishLoadedDocument(args.context, args.document, 0, true, args.alertKind, false);
}

// Walks the 'cicn' layout: a 50-byte pixel map, two 14-byte bit maps and a 4-byte field, then from
// byte 82 the mask bits, icon bits, colour table and pixel rows. All parts are measured before the
// document is changed, so a malformed icon is declined without touching it.
bool readColorIconFromMap(const CodecReadArgs& args, const ResourceForkMap* map, SInt16 id, bool byID) {
  ResourceBytes icon;
  if (!takeResource(map, FOUR_CHAR_CODE("cicn"), id, byID, &icon)) return false;
  ByteReader r(icon.data(), std::size_t(icon.size()));
  r.skip(4);
  // The top bit is a flag, not part of the length: 0x8001 means 1 row byte.
  const SInt64 rowBytes = r.u16be() & 0x7FFF;
  const SInt64 top = r.s16be(), left = r.s16be(), bottom = r.s16be(), right = r.s16be();
  r.skip(2 + 2 + 4 + 8 + 2);
  const SInt64 depth = r.u16be();
  // The mask and icon bit maps: row bytes and bounds, rows = bottom - top.
  auto bitMapRows = [&](SInt64 at, SInt64* rowBytesOut) {
    r.seek(std::uint64_t(at));
    *rowBytesOut = r.u16be() & 0x7FFF;
    const SInt64 mapTop = r.s16be();
    r.skip(2);
    return std::max<SInt64>(r.s16be() - mapTop, 0);
  };
  SInt64 maskRowBytes = 0, iconRowBytes = 0;
  // The bit maps start at 50 and 64; 54 and 68 skip the 4-byte address field that precedes the row
  // bytes.
  const SInt64 maskRows = bitMapRows(54, &maskRowBytes);
  const SInt64 iconRows = bitMapRows(68, &iconRowBytes);
  const SInt64 width = right - left, height = bottom - top;
  // One r.ok() covers all the header reads above. The row test counts bits: 4 pixels at 2 bits
  // need 8, so 1 row byte is just enough.
  if (!r.ok() || width <= 0 || height <= 0 || (depth != 1 && depth != 2 && depth != 4 && depth != 8) ||
      rowBytes * 8 < width * depth)
    return false;
  // Every part must lie inside the resource: masks, the colour table, the rows.
  const SInt64 maskAt = 82, tableAt = maskAt + maskRowBytes * maskRows + iconRowBytes * iconRows;
  ByteReader table = r.from(std::uint64_t(tableAt));
  table.skip(6);
  // The table stores its last index, not its count: 3 means four entries. With tableAt = 86 the
  // pixel rows then start at 86 + 8 + 32 = 126.
  const SInt64 last = table.u16be();
  if (!table.ok() || last > 255) return false;
  const SInt64 rowsAt = tableAt + 8 + 8 * (last + 1);
  // The masks and the colour entries all lie before rowsAt, so this one test bounds them too and
  // the palette loop needs no check.
  if (rowsAt + rowBytes * height > icon.size()) return false;

  T_BildRecS* rec = args.document->bildPtr();
  startLoadTiming(args.document);
  setImageDimensions(args.document, width, height);
  clearPalette(rec->Palette);
  rec->BitsProPixel = depth;
  for (SInt64 i = 0; i <= last; ++i) {
    const UInt16 value = table.u16be();
    // Braces evaluate left to right, so the reads arrive as red, green, blue; parenthesised
    // arguments would not guarantee that order.
    RGBColor colour{table.u16be(), table.u16be(), table.u16be()};
    if (value <= 255) rec->Palette[value] = colour;
  }
  if (!commitRows(args, width, height, depth, icon.data() + rowsAt, rowBytes)) return false;
  setAlphaFromMaskBits(args.document, icon.data() + maskAt, maskRowBytes, maskRows, width, height);
  return finishIcon(args, "cicn", FOUR_CHAR_CODE("cicn"));
}

/// 'icl8' (32 rows of 32 indices) or 'ICN#' (32 rows of 4 bytes of bits, then the mask).
bool readIconFromMap(const CodecReadArgs& args, const ResourceForkMap* map, SInt16 id, bool byID, bool eightBit) {
  // list is declared here and not in the branch that fills it, because mask points into its bytes
  // until the alpha is built.
  ResourceBytes icon, list;
  if (!takeResource(map, eightBit ? FOUR_CHAR_CODE("icl8") : FOUR_CHAR_CODE("ICN#"), id, byID, &icon)) return false;
  if (icon.size() < (eightBit ? 1024 : 256)) return false;
  // A missing or short 'ICN#' beside an 'icl8' is no failure: mask stays null and no alpha is set.
  const UInt8* mask = nullptr;
  if (!eightBit) {
    mask = icon.data() + 128;
  } else if (takeResource(map, FOUR_CHAR_CODE("ICN#"), id, byID, &list) && list.size() >= 256) {
    mask = list.data() + 128;
  }
  T_BildRecS* rec = args.document->bildPtr();
  startLoadTiming(args.document);
  setImageDimensions(args.document, 32, 32);
  rec->BitsProPixel = eightBit ? 8 : 1;
  loadSystemPalette(eightBit ? 8 : 1, rec->Palette);
  if (!commitRows(args, 32, 32, eightBit ? 8 : 1, icon.data(), eightBit ? 32 : 4)) return false;
  if (mask) setAlphaFromMaskBits(args.document, mask, 4, 32, 32, 32);
  return finishIcon(args, eightBit ? "icl8" : "ICN#", FOUR_CHAR_CODE("icl8"));
}

bool readIcnsFromMap(const CodecReadArgs& args, const ResourceForkMap* map, SInt16 id, bool byID) {
  ResourceBytes family;
  if (!takeResource(map, FOUR_CHAR_CODE("icns"), id, byID, &family)) return false;
  // The decoder gets the same arguments with the resource as its bytes. They are borrowed from
  // family, which lives until this function returns.
  CodecReadArgs inner = args;
  inner.bytes = family.data();
  inner.length = family.size();
  if (!readIcnsIntoDocument(inner)) return false;
  args.document->bildPtr()->Format = FOUR_CHAR_CODE("icns");
  args.document->setFileURL(POSIXPathOfFSRef(args.file));
  return finishLoadedDocument(args.context, args.document, 0, true, args.alertKind, false);
}

}  // namespace

void collectResourcesOfType(std::vector<ResourceListEntry>* list, OSType type, const ResourceForkMap* map) {
  if (!list || !map) return;
  for (const ResourceForkMapEntry& entry : map->entries)
    if (entry.type == type && list->size() < kMaxResourceListEntries) list->push_back({type, SInt16(entry.id)});
}

bool readColorIconResource(const CodecReadArgs& args, SInt16 id, bool byID) {
  ForkMapHolder holder;
  // The order matters: && stops at a missing document or an unparsed fork before the reader uses
  // either one.
  return args.document && parseFork(args, &holder) && readColorIconFromMap(args, holder.map, id, byID);
}
bool readIcl8Resource(const CodecReadArgs& args, SInt16 id, bool byID) {
  ForkMapHolder holder;
  return args.document && parseFork(args, &holder) && readIconFromMap(args, holder.map, id, byID, true);
}
bool readIconListResource(const CodecReadArgs& args, SInt16 id, bool byID) {
  ForkMapHolder holder;
  return args.document && parseFork(args, &holder) && readIconFromMap(args, holder.map, id, byID, false);
}
bool readIcnsResource(const CodecReadArgs& args, SInt16 id, bool byID) {
  ForkMapHolder holder;
  return args.document && parseFork(args, &holder) && readIcnsFromMap(args, holder.map, id, byID);
}

namespace {

/// The resource types the file reader lists, in list order.
constexpr OSType kListedTypes[] = {FOUR_CHAR_CODE("TIFF"), FOUR_CHAR_CODE("PICT"), FOUR_CHAR_CODE("ppat"),
                                   FOUR_CHAR_CODE("cicn"), FOUR_CHAR_CODE("ICON"), FOUR_CHAR_CODE("ICN#"),
                                   FOUR_CHAR_CODE("icl8"), FOUR_CHAR_CODE("icns")};

// Has to match what readEntryFromMap can decode: listResourceFileImages offers the types accepted
// here, and readResourceFileEntry refuses the others before opening the fork.
bool isReadableType(OSType type) {
  return type == FOUR_CHAR_CODE("TIFF") || type == FOUR_CHAR_CODE("PICT") || type == FOUR_CHAR_CODE("cicn") ||
         type == FOUR_CHAR_CODE("ICN#") || type == FOUR_CHAR_CODE("icl8") || type == FOUR_CHAR_CODE("icns");
}

/// Reads the entry (one of the map's) into args.document; entries and chosen are
/// recorded as the page count and the page read.
bool readEntryFromMap(const CodecReadArgs& args, const ResourceForkMap* map, ResourceListEntry entry,
                      SInt32 entries, SInt32 chosen) {
  T_BildRecS* rec = args.document->bildPtr();
  std::string typeText;
  formatOSTypeString(entry.type, &typeText);
  // Gives a name such as "PICT_128", written before the read is attempted.
  getStr255(typeText + "_" + std::to_string(entry.id), rec->RSRC_NameTypStr);

  auto recordPages = [&] {
    rec->Seiten = entries;
    rec->AktSeite = chosen;
  };
  if (entry.type == FOUR_CHAR_CODE("PICT") || entry.type == FOUR_CHAR_CODE("TIFF")) {
    ResourceBytes resource;
    if (!takeResource(map, entry.type, entry.id, true, &resource)) return false;
    bool read = false;
    if (entry.type == FOUR_CHAR_CODE("PICT")) {
      CodecReadArgs inner = args;
      inner.bytes = resource.data();
      inner.length = resource.size();
      inner.fileType = FOUR_CHAR_CODE("PICT");
      read = readPICTImage(inner);
      // The resource itself was decoded as 'PICT'; for a caller that came with 'SCRN', the startup
      // screen format is set afterwards.
      if (read && args.fileType == FOUR_CHAR_CODE("SCRN")) {
        codecSetFormat(args.document, "Startup Screen", FOUR_CHAR_CODE("SCRN"));
        args.document->setFileURL(POSIXPathOfFSRef(args.file));
      }
    } else {
      std::vector<UInt8> copy(resource.data(), resource.data() + resource.size());
      read = readTIFFImage(args.context, args.document, copy.data(), SInt64(copy.size()), args.file, args.fileName,
                           SInt16(args.alertKind), nullptr, false, 0, 0, nullptr, nullptr);
      if (read) {
        rec->Format = FOUR_CHAR_CODE("TIFF");
        rec->SpecGueltig = 1;
        args.document->setFileURL(POSIXPathOfFSRef(args.file));
      }
    }
    if (!read) return false;
    rec->originalRef = *args.file;
    recordPages();
    return finishLoadedDocument(args.context, args.document, resource.size(), rec->SpecGueltig != 0, args.alertKind,
                                false);
  }
  // The icon readers finish the load themselves, so their pages are recorded afterwards; the
  // branch above records them before finishing.
  bool read = false;
  switch (entry.type) {
    case FOUR_CHAR_CODE("cicn"): read = readColorIconFromMap(args, map, entry.id, true); break;
    case FOUR_CHAR_CODE("icl8"): read = readIconFromMap(args, map, entry.id, true, true); break;
    case FOUR_CHAR_CODE("ICN#"): read = readIconFromMap(args, map, entry.id, true, false); break;
    case FOUR_CHAR_CODE("icns"): read = readIcnsFromMap(args, map, entry.id, true); break;
    default: return false;  // 'ppat' and 'ICON' are listed, not read
  }
  if (read) recordPages();
  return read;
}

}  // namespace

bool readResourceFile(const CodecReadArgs& args) {
  if (!args.document || !args.file) return false;
  ForkMapHolder holder;
  OSErr error = noErr;
  if (!parseFork(args, &holder, &error)) {
    // A file without a usable fork may still be a startup screen; the error is reported here once
    // that has failed too.
    if (readStartupScreen(args)) return true;
    reportFileError(args.context, error ? error : OSErr(mapReadErr), args.fileName, args.alertKind);
    return false;
  }
  std::vector<ResourceListEntry> list;
  for (OSType type : kListedTypes) collectResourcesOfType(&list, type, holder.map);
  if (list.empty()) return false;

  SInt32 count = SInt32(list.size()), chosen = 0;
  const T_ParameterRec* params = args.context ? args.context->paramPtr() : nullptr;
  if (count >= 2) {
    // 'icns' comes last in kListedTypes, so if the list holds one, its last entry is one: a PICT
    // and an icns give count 2 and chosen 1. A given sub-image state overrides the preference.
    if (params && params->bestByDefaultICO && list.back().type == FOUR_CHAR_CODE("icns") && !args.subImageState)
      chosen = count - 1;
    else
      choosePageToOpen(args.context, &count, &chosen, SInt16(args.alertKind), args.subImageState);
  }
  // choosePageToOpen gets count and chosen by pointer and may change them, so the index is clamped
  // and the page total is taken from list.size().
  chosen = std::clamp<SInt32>(chosen, 0, SInt32(list.size()) - 1);
  return readEntryFromMap(args, holder.map, list[std::size_t(chosen)], SInt32(list.size()), chosen);
}

OSErr listResourceFileImages(const FSRef* file, std::vector<ResourceListEntry>* list) {
  if (!file || !list) return paramErr;
  // Cleared before the fork is parsed, so a read or parse error leaves an empty list.
  list->clear();
  ResourceForkMap* map = nullptr;
  const OSErr error = parseResourceForkMap(file, &map, false, false);
  if (error != noErr || !map) return error ? error : OSErr(mapReadErr);
  for (OSType type : kListedTypes)
    if (isReadableType(type)) collectResourcesOfType(list, type, map);
  disposeResourceForkMap(&map);
  return noErr;
}

bool readResourceFileEntry(const CodecReadArgs& args, ResourceListEntry entry) {
  if (!args.document || !args.file || !isReadableType(entry.type)) return false;
  // Parsed as the listing parses it (small forks too): what was listed can be read.
  ForkMapHolder holder;
  const OSErr error = parseResourceForkMap(args.file, &holder.map, false, false);
  if (error != noErr || !holder.map) {
    reportFileError(args.context, error ? error : OSErr(mapReadErr), args.fileName, args.alertKind);
    return false;
  }
  // The entry must be one the map holds: a stale list item (the file changed since it
  // was listed) reads nothing.
  std::vector<ResourceListEntry> list;
  for (OSType type : kListedTypes) collectResourcesOfType(&list, type, holder.map);
  const auto found = std::find_if(list.begin(), list.end(), [&](const ResourceListEntry& e) {
    return e.type == entry.type && e.id == entry.id;
  });
  if (found == list.end()) return false;
  // The resource is an image of its own, not a page of the file: one page.
  return readEntryFromMap(args, holder.map, entry, 1, 0);
}

bool readResourceFileRequest(DetectionRequest& request) { return readResourceFile(codecReadArgsFrom(request)); }

}  // namespace od
