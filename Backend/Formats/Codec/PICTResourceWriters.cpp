/*
 * Encodes a document as QuickDraw picture data and stores it as a 'PICT' resource, either in a
 * fresh resource file or inside an existing fork. Both public writers render first, so a document
 * that can't be encoded fails before any file is touched, and then hold the resource fork lock
 * while they write. Fresh files are built under a temporary name and renamed into place, then
 * given icon resources; existing forks are edited in place. File errors are collected as an OSErr
 * and reported once at the end, and the caller's file reference is set on success alone.
 */
#include "Backend/Formats/Codec/PICTResourceWriters.h"

#include <string>
#include <vector>

#include "Backend/Formats/Save/IconCreation.h"
#include "Backend/Formats/Save/PICTCreation.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/GlobalLock.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {

namespace {

/// The rendered picture's bytes; empty when the document cannot be encoded.
std::vector<UInt8> renderPicture(ODBContextManager* context, ODDocumentData* document, bool useSelection) {
  // The handle belongs to this function: its bytes are copied out before it is disposed, so
  // callers hold an ordinary vector and have nothing to free.
  Handle picture = createPICTHandleFromDocument(context, document, useSelection, true);
  if (!picture) return {};
  const auto* bytes = reinterpret_cast<const UInt8*>(*picture);
  std::vector<UInt8> out(bytes, bytes + GetHandleSize(picture));
  DisposeHandle(picture);
  return out;
}

// Text with its length in the first byte. The length is capped at capacity - 1, so a length byte
// of 200 in a 64-byte field yields 63 characters instead of reading past the field.
std::string pascalText(const UInt8* text, std::size_t capacity) {
  return std::string(reinterpret_cast<const char*>(text + 1), std::min<std::size_t>(text[0], capacity - 1));
}

/// A new file of the name holding only the resources: written under a temporary name
/// in the folder, then put in the place of the old file in one rename (a failure
/// leaves the old file as it was and removes the temporary).
OSErr writeNewResourceFile(const FSRef& folder, const std::string& name, OSType creator, OSType type,
                           const std::vector<ResourceToWrite>& resources, FSRef* written) {
  // The temporary sits in the target's own folder, so the final step can be a rename rather than a
  // copy.
  const std::string temporary = makeUniqueFileNameInFolder("." + makeGloballyUniqueName(name), &folder);
  FSRef temporaryRef{};
  OSErr e = createResourceFileWithTypeAndCreator(&folder, temporary, creator, type, &temporaryRef);
  if (e) return e;
  ResourceMapFile* map = nullptr;
  e = openResourceMapFile(&temporaryRef, 3, &map);
  // After the first error, a failed open included, the remaining resources are skipped.
  for (const ResourceToWrite& r : resources)
    if (!e) e = addResourceToMapFile(map, r.type, r.id, r.name, r.data.data(), r.data.size());
  // The map is closed even when adding failed, and before the file is moved. A close error counts
  // unless an earlier one is already held.
  if (map) {
    const OSErr closed = closeResourceMapFile(&map);
    if (!e) e = closed;
  }
  FSRef target{};
  if (!e) e = FSRefFromPOSIXPathUnchecked(POSIXPathOfFSRef(&folder) + "/" + name, &target);
  if (!e) e = FSPlaceWrittenFile(&temporaryRef, &target);
  if (e) {
    FSDeleteObject(&temporaryRef);
    return e;
  }
  if (written) *written = target;
  return noErr;
}

/// Replaces (or adds) 'PICT' id in an existing file's resource fork.
OSErr replacePictureResource(const FSRef& file, SInt16 id, const std::string& name, const std::vector<UInt8>& data) {
  // The removal's result is ignored because the id may not exist yet. An error from adding takes
  // precedence over one from closing.
  ResourceMapFile* map = nullptr;
  OSErr e = openResourceMapFile(&file, 3, &map);
  if (e) return e;
  removeResourceFromMapFile(map, FOUR_CHAR_CODE("PICT"), id);
  e = addResourceToMapFile(map, FOUR_CHAR_CODE("PICT"), id, name, data.data(), data.size());
  const OSErr closed = closeResourceMapFile(&map);
  return e ? e : closed;
}

// The creator code comes from the options, or is 'RSED' without a stored string. "AB" becomes "AB"
// and two blanks, packed first character highest as 0x41422020; the UInt8 casts keep characters
// above 0x7F from sign-extending over the others.
OSType creatorFromOption(const ODUserDefaultsStore* options) {
  std::string text = "RSED";
  if (options) {
    const PropertyValue v = options->objectForKey("ODSaveOptionPICTResourceCreatorString");
    if (const std::string* s = v.asString()) text = *s;
  }
  // A creator of other than four characters is padded with blanks or cut.
  text.resize(4, ' ');
  return OSType(UInt8(text[0])) << 24 | OSType(UInt8(text[1])) << 16 | OSType(UInt8(text[2])) << 8 | UInt8(text[3]);
}

// The key is tested for presence first, so a stored 0 is told apart from an unset option.
SInt64 optionInteger(const ODUserDefaultsStore* options, const char* key, SInt64 fallback) {
  return options && !options->objectForKey(key).isNull() ? options->integerForKey(key) : fallback;
}

}  // namespace

// Joins all digits of the name into one number, with a '-' counting only before the first digit:
// "Scan-12b3" gives -123, "12-3" gives 123, and a name without digits gives the fallback.
SInt32 resourceIDFromName(const std::string& name, SInt32 fallback) {
  std::string collected;
  for (char c : name) {
    if (c >= '0' && c <= '9')
      collected += c;
    else if (c == '-' && collected.empty())
      collected += c;
  }
  if (collected.empty() || collected == "-") return fallback;
  // A '-' collected before a later digit may stand in front of none: "-" alone counts as no number.
  SInt64 value = 0;
  // The cap at 1048576 is applied at each digit, so a long run of digits can't overflow.
  for (char c : collected)
    if (c != '-') value = std::min<SInt64>(value * 10 + (c - '0'), 1 << 20);
  return SInt32(collected[0] == '-' ? -value : value);
}

// Writes a 'SCRN' file whose picture has id 0. The inner block releases the lock before an error
// is reported.
bool writeStartupScreenFile(ODBContextManager* context, ODDocumentData* document, const FSRef& folder,
                            const std::string& fileName, bool useSelection, int alertKind, FSRef* written) {
  const std::vector<UInt8> picture = renderPicture(context, document, useSelection);
  if (picture.empty()) return false;
  OSErr e = noErr;
  FSRef file{};
  {
    ODGlobalLockScope guard(ODGlobalLock::resoureForkOperationLock());
    e = writeNewResourceFile(folder, fileName, chosenSaveCreator(context, kApplicationCreator),
                             FOUR_CHAR_CODE("SCRN"), {{FOUR_CHAR_CODE("PICT"), 0, fileName, picture}}, &file);
    // Icons go in last because they need the reference to the file in its final place.
    if (!e) e = writeIconResourcesForDocument(context, document, useSelection, alertKind, &file, nullptr);
  }
  if (e) {
    reportFileError(context, e, fileName, alertKind);
    return false;
  }
  if (written) *written = file;
  return true;
}

// For kSourceResource, written is also an input: it must name the file whose resource is replaced.
// For the other targets it may be null.
bool writePICTResource(ODBContextManager* context, ODDocumentData* document, const FSRef& folder,
                       const std::string& fileName, bool useSelection, PICTResourceTarget target, SInt16 resourceID,
                       const std::string& resourceName, const ODUserDefaultsStore* options, int alertKind,
                       FSRef* written) {
  if (!document) return false;
  const std::vector<UInt8> picture = renderPicture(context, document, useSelection);
  if (picture.empty()) return false;
  const T_BildRecS* rec = document->bildPtr();
  const std::string originalName = pascalText(rec->OrgNameStr, sizeof rec->OrgNameStr);
  const OSType creator = creatorFromOption(options);
  const SInt64 indexOption = optionInteger(options, "ODSaveOptionPICTResourceIndex", 0);
  SInt32 start = SInt32(optionInteger(options, "ODSaveOptionPICTResourceStartIndex", 128));
  // Index option 2 takes the id from the number in the original file's name, with the start index
  // as fallback.
  if (indexOption == 2) start = resourceIDFromName(getNameStringOfFSRef(&rec->originalRef), start);

  ODGlobalLockScope guard(ODGlobalLock::resoureForkOperationLock());
  OSErr e = noErr;
  FSRef file{};
  bool created = false;
  if (target == PICTResourceTarget::kSourceResource) {
    if (!written) return false;
    file = *written;
    e = replacePictureResource(file, resourceID, resourceName, picture);
  } else if (target == PICTResourceTarget::kClipping) {
    e = writeNewResourceFile(folder, fileName, creator, FOUR_CHAR_CODE("clpp"),
                             {{FOUR_CHAR_CODE("PICT"), 256, originalName, picture}}, &file);
    created = true;
  } else if (!optionInteger(options, "ODSaveOptionPICTResourceAdd", 0)) {
    e = writeNewResourceFile(folder, fileName, creator, FOUR_CHAR_CODE("rsrc"),
                             {{FOUR_CHAR_CODE("PICT"), SInt16(start), originalName, picture}}, &file);
    created = true;
  } else {
    std::string addName;
    const PropertyValue named = options ? options->objectForKey("ODResourceNameStr") : PropertyValue();
    if (const std::string* text = named.asString()) addName = *text;
    if (addName.empty()) addName = fileName;
    SInt32 id = start;
    ResourceMapFile* existing = nullptr;
    // Adding to a file requires that it exists and its resource map opens; otherwise the branch
    // below writes a new file. This first opening just looks for ids.
    if (makeFSRefForNamedChild(&folder, addName, &file) == noErr && openResourceMapFile(&file, 1, &existing) == noErr) {
      // With index option 1, or no original index (-1), the first free id from the start is taken:
      // if 128 and 129 are used, the picture gets 130. The search stops at 32767, the largest
      // SInt16, even if that id is taken.
      if (indexOption == 1 || rec->OrgIndex == -1)
        while (id < 32767 && findResourceInMapFile(existing, FOUR_CHAR_CODE("PICT"), SInt16(id))) ++id;
      // Closed before replacePictureResource opens the same fork again for writing.
      closeResourceMapFile(&existing);
      // Index option 0 keeps the document's original id, so a picture already stored under it is
      // replaced.
      if (indexOption == 0 && rec->OrgIndex != -1) id = rec->OrgIndex;
      e = replacePictureResource(file, SInt16(id), originalName, picture);
    } else {
      if (indexOption == 0 && rec->OrgIndex != -1) id = rec->OrgIndex;
      e = writeNewResourceFile(folder, addName, creator, FOUR_CHAR_CODE("rsrc"),
                               {{FOUR_CHAR_CODE("PICT"), SInt16(id), originalName, picture}}, &file);
      created = true;
    }
  }
  // Files that were merely edited keep the icons they have; new ones get theirs here.
  if (!e && created) e = writeIconResourcesForDocument(context, document, useSelection, alertKind, &file, nullptr);
  if (e) {
    reportFileError(context, e, fileName, alertKind);
    return false;
  }
  if (written) *written = file;
  return true;
}

}  // namespace od
