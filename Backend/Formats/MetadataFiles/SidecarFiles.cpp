/*
 * Works with the files that stand beside a picture under the same base name: thumbnails, XMP
 * sidecars and companion pictures. The lookups swap the extension and test for a sibling in a
 * folder, and a missing thumbnail can be made from a raw file's embedded preview. XMP found in a
 * sidecar or resource fork is handed over as a Handle, to the caller or to the document's record,
 * which keeps a packet it already has. The companion copy reads the source's metadata, merges its
 * IPTC into the XMP and writes both to the first companion found.
 */
#include "Backend/Formats/MetadataFiles/SidecarFiles.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "Backend/Formats/Further/CameraRawReader.h"
#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/JPEGFiles/FileRewriting.h"
#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/Metadata/XMPLayer.h"
#include "Backend/Formats/MetadataFiles/CompanionMetadataWriting.h"
#include "Backend/Formats/MetadataFiles/FileMetadataBlocks.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {

namespace {

/// The name without the characters from its last '.' on (the whole name without one).
std::string baseNameOf(const std::string& name) {
  // Only the last extension goes: "a.b.CR2" gives "a.b", and ".xmp" gives an empty base.
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

/// Looks up base + extension beside the file; *out is cleared when it does not exist.
bool lookUpSibling(const FSRef* folder, const std::string& name, FSRef* out) {
  // Both tests are needed: success in making the reference is not taken as proof that the file
  // exists.
  return makeFSRefForNamedChild(folder, name, out) == noErr && isFSRefValid(out);
}

}  // namespace

// The comparison is exact, so callers pass the extension in upper case and without its dot.
bool isRawOrMediaExtension(const std::string& upperCaseExtension) {
  return isRawCameraExtension(upperCaseExtension) || upperCaseExtension == "MOV" || upperCaseExtension == "MP4" ||
         upperCaseExtension == "AVI";
}

// Tries THM, MSH and then JPG, and makes a THM only when none of them exists. *out is cleared
// first, so the early returns leave no stale reference in it.
bool findThumbnailSidecarFile(ODBContextManager* context, const FSRef* file, FSRef* out, bool withoutJPG,
                              SInt64 saveValue1, SInt64 saveValue2) {
  clearFSRef(out);
  const std::string name = getNameStringOfFSRef(file);
  const std::string extension = getUpperCaseExtension(name);
  const bool rawOrMedia = isRawOrMediaExtension(extension);
  // What this adds to rawOrMedia is MPG. A file admitted by this test alone gets the sibling
  // lookups but no newly made THM.
  const bool movie = extension == "MP4" || extension == "MPG" || extension == "AVI" || extension == "MOV";
  if (!rawOrMedia && !movie) return false;
  const std::string base = baseNameOf(name);
  // A '#' anywhere in the base rules the file out, so "IMG#2.CR2" gets no thumbnail sidecar.
  if (base.find('#') != std::string::npos) return false;
  FSRef folder{};
  if (getParentFSRef(file, &folder) != noErr) return false;
  const std::size_t dot = name.rfind('.');
  // The first character of the extension decides the case of the names tried: "a.Cr2" looks for
  // "a.MSH", "a.cr2" for "a.msh". A digit counts as lower case, and a name ending in '.' is caught
  // before the index is used.
  const bool upper = dot != std::string::npos && dot + 1 < name.size() && name[dot + 1] >= 'A' && name[dot + 1] <= 'Z';
  if (lookUpSibling(&folder, base + ".THM", out)) return true;
  if (lookUpSibling(&folder, base + (upper ? ".MSH" : ".msh"), out)) return true;
  if (!withoutJPG && lookUpSibling(&folder, base + (upper ? ".JPG" : ".jpg"), out)) return true;
  // Comes last because it runs the raw decoder and writes a file, and it needs the user's
  // preference as well.
  if (rawOrMedia && standardUserDefaultFlag(context, "browserCreatesTHMForRAW") &&
      createTHMForRawFile(context, file, saveValue1, saveValue2))
    // On a file system that tells cases apart the THM made is found under its own name.
    return lookUpSibling(&folder, base + ".THM", out) || lookUpSibling(&folder, base + (upper ? ".THM" : ".thm"), out);
  return false;
}

// Returns true only when the THM is in place; the two save values are not used here.
bool createTHMForRawFile(ODBContextManager*, const FSRef* rawFile, SInt64, SInt64) {
  const std::string path = POSIXPathOfFSRef(rawFile);
  const std::size_t slash = path.rfind('/');
  if (path.empty() || slash == std::string::npos) return false;
  // The raw decoder extracts the embedded preview beside a temporary link to the file.
  std::string extracted;
  if (extractEmbeddedJPEGWithRawDecoder(path, &extracted) != noErr || extracted.empty()) return false;
  const std::string name = path.substr(slash + 1);
  // base.THM, the name the lookup tries first whatever the extension's case.
  const std::string thm = path.substr(0, slash + 1) + baseNameOf(name) + ".THM";
  // Only a JPEG preview becomes a THM file; other previews are left out.
  bool made = false;
  if (getUpperCaseExtension(extracted) == "JPG") {
    std::error_code ec;
    // A THM already there is replaced, by the rename as well as by the copy.
    std::filesystem::rename(extracted, thm, ec);
    if (ec) {
      // Another file system: copied, then the extracted file goes.
      made = std::filesystem::copy_file(extracted, thm, std::filesystem::copy_options::overwrite_existing, ec) && !ec;
    } else {
      made = true;
    }
  }
  // Needed after a copy, a failed copy or a preview that is not a JPEG. After a rename the name is
  // already gone and the call does nothing.
  std::remove(extracted.c_str());
  return made;
}

// Returns 1 when the sidecar exists and 0 otherwise; *out is written only in the first case.
int findXMPSidecarFile(const FSRef* file, FSRef* out, bool rawOnly) {
  const std::string name = getNameStringOfFSRef(file);
  if (rawOnly && !isRawOrMediaExtension(getUpperCaseExtension(name))) return 0;
  FSRef folder{};
  if (getParentFSRef(file, &folder) != noErr) return 0;
  FSRef found{};
  if (!lookUpSibling(&folder, baseNameOf(name) + ".xmp", &found)) return 0;
  *out = found;
  return 1;
}

// *packet must be null or a handle the caller owns. Success replaces it and disposes of the old
// one; failure leaves it as it was.
OSErr readXMPSidecarFile(const FSRef* file, Handle* packet, bool rawOnly) {
  std::string path = POSIXPathOfFSRef(file);
  if (rawOnly && !isRawOrMediaExtension(getUpperCaseExtension(path))) return fnfErr;
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder. Without this test "/a.b/photo" would be
  // turned into "/a.xmp".
  if (path.empty() || path.size() > 4096 || dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return fnfErr;
  path = path.substr(0, dot + 1) + "xmp";
  FSRef sidecar{};
  if (const OSErr err = FSRefFromPOSIXPath(path, &sidecar)) return err;
  FSIORefNum fork = 0;
  if (const OSErr err = openDataFork(&sidecar, 1, &fork)) {
    std::fprintf(stderr, "[OD] ODFSOpenDataFork in XMPFileOeffnen failed with %d\n", int(err));
    return err;
  }
  SInt64 size = 0;
  OSErr err = queryForkLength(fork, &size);
  // A sidecar is a text packet: one beyond a 32-bit size is not read.
  if (!err && (size < 0 || size > SInt64(INT32_MAX))) err = memFullErr;
  Handle h = err ? nullptr : NewHandle(Size(size));
  if (!err && !h) err = memFullErr;
  // An empty sidecar skips the read and still succeeds, giving a handle of size zero.
  if (!err && size) {
    UInt32 count = UInt32(size);
    // count goes in as the bytes wanted and comes back as the bytes read, so a short read is
    // noticed and becomes eofErr.
    err = FSReadFork(fork, fsFromStart, 0, count, *h, &count);
    if (!err && count != UInt32(size)) err = eofErr;
  }
  closeFork(fork);
  if (err) {
    if (h) DisposeHandle(h);
    return err;
  }
  // The old packet is given up only now, when the new one has been read completely.
  if (*packet) DisposeHandle(*packet);
  *packet = h;
  return noErr;
}

// Applies to names that begin with '#': "#a.CR2" takes its XMP from "#a.xmp". Failures are silent
// and leave XMPHdl null.
void readXMPSidecarIntoDocument(ODDocumentData* document, const FSRef* source) {
  T_BildRecS* r = document->bildPtr();
  const std::string name = getNameStringOfFSRef(source);
  const std::size_t dot = name.rfind('.');
  const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  if (r->XMPHdl || name.empty() || name[0] != '#' || extension == "JPG" || extension == "TIF" || extension == "TIFF")
    return;
  FSRef folder{};
  FSRef sidecar{};
  std::vector<UInt8> bytes;
  if (getParentFSRef(source, &folder) != noErr || !lookUpSibling(&folder, baseNameOf(name) + ".xmp", &sidecar) ||
      readWholeFileData(&sidecar, &bytes, INT32_MAX) != noErr)
    return;
  Handle packet = NewHandle(Size(bytes.size()));
  if (!packet) return;
  // An empty vector may have a null data pointer, which must not reach memcpy.
  if (!bytes.empty()) std::memcpy(*packet, bytes.data(), bytes.size());
  r->XMPHdl = packet;
}

void readXMPFromResourceFork(ODBContextManager* context, ODDocumentData* document, const FSRef* file) {
  T_BildRecS* r = document->bildPtr();
  if (r->XMPHdl) return;
  // Starts as a copy of the given file, so there is a usable reference even if resolving does not
  // change it.
  FSRef resolved = *file;
  SInt64 folder = 0;
  resolveAliasOrSymlink(file, &resolved, &folder, 1);
  ResourceForkMap* map = nullptr;
  if (parseResourceForkMap(&resolved, &map, standardUserDefaultFlag(context, "ODUseVerboseConsole"), false) != noErr)
    return;
  // The record keeps this handle after the map is disposed of, so it must not depend on the map's
  // lifetime.
  r->XMPHdl = getResourceFromMap(map, FOUR_CHAR_CODE("8BIM"), 1060);
  disposeResourceForkMap(&map);
}

// Replaces byte for byte, so the length stays the same and destination needs room for length
// bytes. No terminator is added.
void copyWithCRLineEnds(const UInt8* source, std::size_t length, UInt8* destination) {
  for (std::size_t i = 0; i < length; ++i) destination[i] = source[i] == 0x0A ? 0x0D : source[i];
}

// False means that writing to the companion failed. A missing source, no companion or no IPTC in
// the source counts as nothing to do and gives true.
bool copyMetadataToCompanionFile(ODBContextManager* context, FSVolumeRefNum volume, UInt32 folderID,
                                 ConstStr255Param name, const FSRef* destinationFolder) {
  struct Companion {
    const char* extension;
    OSType container;
  };
  // The order is the priority: with both "A.TIF" and "A.JPG" in the folder, only the TIF is
  // updated.
  static constexpr Companion kCompanions[] = {
      {"TIF", FOUR_CHAR_CODE("TIFF")}, {"TIFF", FOUR_CHAR_CODE("TIFF")}, {"JPG", FOUR_CHAR_CODE("JPEG")},
      {"RAF", FOUR_CHAR_CODE("    ")}, {"CRW", FOUR_CHAR_CODE("    ")}, {"MRW", FOUR_CHAR_CODE("    ")},
      {"X3F", FOUR_CHAR_CODE("    ")}, {"DCS", FOUR_CHAR_CODE("    ")}, {"ORF", FOUR_CHAR_CODE("    ")},
      {"RDC", FOUR_CHAR_CODE("    ")}, {"NEF", FOUR_CHAR_CODE("    ")}, {"NRW", FOUR_CHAR_CODE("    ")},
      {"SRF", FOUR_CHAR_CODE("    ")}, {"SRW", FOUR_CHAR_CODE("    ")}, {"RAW", FOUR_CHAR_CODE("    ")},
      {"DCR", FOUR_CHAR_CODE("    ")}, {"PEF", FOUR_CHAR_CODE("    ")}, {"CR2", FOUR_CHAR_CODE("    ")},
      {"DNG", FOUR_CHAR_CODE("    ")}, {"KDC", FOUR_CHAR_CODE("    ")}, {"FFF", FOUR_CHAR_CODE("    ")},
      {"SR2", FOUR_CHAR_CODE("    ")}, {"ARW", FOUR_CHAR_CODE("    ")}, {"MOS", FOUR_CHAR_CODE("    ")},
  };
  FSRef source{};
  if (makeFSRefFromDirIDAndName(volume, folderID, name, &source) != noErr) return true;
  const std::string base = baseNameOf(getNameStringOfFSRef(&source));
  FSRef companion{};
  const Companion* found = nullptr;
  // The table's spelling, then the same in lower case: on a volume that tells case
  // apart, "A.tif" is as much a companion as "A.TIF".
  for (const Companion& c : kCompanions) {
    std::string lower = c.extension;
    for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    if (lookUpSibling(destinationFolder, base + "." + c.extension, &companion) ||
        lookUpSibling(destinationFolder, base + "." + lower, &companion)) {
      // Points into the static table, so it stays valid after the loop.
      found = &c;
      break;
    }
  }
  if (!found) return true;
  T_IPTCRecS* iptc = nullptr;
  Handle packet = nullptr;
  XMPMetaObject* xmp = nullptr;
  OSType container = 0;
  // container receives the source's type, but the write below uses the companion's from the table,
  // since the two files may differ in format.
  readFileIPTCAndXMP(context, &source, &iptc, &packet, &xmp, &container, false, false);
  bool ok = true;
  if (iptc) {
    // Must come before the write, so that the packet written carries the IPTC values too. It gets
    // the packet's address and may replace the handle, so the cleanup below uses the current
    // value.
    storeIPTCRecordInXMP(&xmp, iptc, &packet);
    const OSErr err = writeMetadataToCompanionFile(context, iptc, packet, found->container, found->extension,
                                                   &companion);
      if (err) {
      reportFileError(context, err, getNameStringOfFSRef(&companion), 1);
      ok = false;
    }
  }
  if (packet) DisposeHandle(packet);
  releaseXMPObject(&xmp);
  freeIPTCRecord(&iptc);
  return ok;
}

}  // namespace od
