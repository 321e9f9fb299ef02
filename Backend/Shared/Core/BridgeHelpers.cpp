/*
 * Offers small services around files and parameters: it lists colour profiles, sorts sheets into
 * folders named by their QR codes, and copies a multiscale entry between the parameter record and
 * a dictionary. Sorting runs from sortFilesByQRCode, which asks the installed reader for a file's
 * codes, through qrCodeFolderName to moveFileWithSidecars. The reader is shared state and is
 * reached under its lock; until one is set, sorting moves nothing.
 */
#include "Backend/Shared/Core/BridgeHelpers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "Backend/Utils/Files/FileOperations.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/MacTypesExtensions.h"

namespace od {
namespace {

std::mutex gReaderLock;
QRCodeReader gQRCodeReader;

std::string upperCased(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return text;
}

std::string extensionOf(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string withoutExtension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// A Pascal string field as text: UTF-8 when it is, else Mac Roman.
std::string pascalText(const Str255 s) { return stringWithPascalString(s); }

// Mac Roman when every character has a byte there (one byte each); other text stays
// UTF-8, cut at the last whole character within 255 bytes, never inside one.
void setPascalText(Str255 field, const std::string& text) {
  std::string roman;
  // Both branches stop at 255 bytes, the largest length the byte in field[0] can state. Field
  // bytes behind the text keep their old values.
  const std::string_view bytes = utf8ToMacRoman(text, &roman) ? std::string_view(roman).substr(0, 255)
                                                              : std::string_view(text).substr(0, utf8PrefixLength(text, 255));
  field[0] = UInt8(bytes.size());
  std::memcpy(field + 1, bytes.data(), bytes.size());
}

void readNumber(const ODOrderedDictionary* d, const char* key, SInt32* field) {
  const PropertyValue* v = d->objectForKey(key);
  if (!v) return;
  // An integer keeps its low 32 bits, so 4294967297 becomes 1, while a real is limited to the
  // SInt32 range and loses its fraction. A missing key, a NaN or a value of another type leaves
  // the field as it was.
  if (const std::int64_t* i = v->asInteger()) *field = SInt32(UInt32(UInt64(*i)));
  else if (const double* r = v->asReal(); r && *r == *r) *field = SInt32(std::clamp(*r, -2147483648.0, 2147483647.0));
}

}  // namespace

int getDefaultSaveFileTypeIndex() { return kDefaultSaveFileTypeIndex; }

void collectUserColorProfiles(std::vector<std::string>* paths, std::vector<std::string>* names) {
  if (!paths || !names) return;
  const std::string folderPath = getSupportFolderURL(9);
  FSRef folder;
  if (folderPath.empty() || FSRefFromPOSIXPath(folderPath, &folder) != noErr) return;
  enumerateFolderContents(
      kFSCatInfoNodeFlags | kFSCatInfoFinderInfo,
      [&](const std::string& name, const FSRef* item, const FSCatalogInfo* info) {
        // Reads just the two kinds of catalog information requested above; testing another field
        // here means adding its flag there.
        if ((info->finderInfo.finderFlags & kIsAlias) || (info->nodeFlags & kFSNodeIsDirectoryMask) ||
            name.empty() || name[0] == '.')
          return;
        if (upperCased(extensionOf(name)) != "ICC") return;
        const std::string path = POSIXPathOfFSRef(item);
        if (path.empty()) return;
        // Path and name are added together, so one index fits both lists. Entries already in the
        // lists stay.
        paths->push_back(path);
        names->push_back(withoutExtension(name));
      },
      &folder);
}

std::optional<std::string> copyDisplayProfileName() {
  // No display profile is known to the core on this system.
  return std::nullopt;
}

void setQRCodeReader(QRCodeReader reader) {
  std::lock_guard g(gReaderLock);
  gQRCodeReader = std::move(reader);
}

std::optional<std::string> qrCodeFolderName(const std::string& text) {
  std::string name = text;
  // The replacements come before the checks, because they can create a leading dot: ":x" becomes
  // ".x" and is refused. "A/B:1" becomes "A_B.1".
  for (char& c : name) {
    if (c == '/') c = '_';
    else if (c == ':') c = '.';
  }
  // The text comes from the image: it must name exactly one new folder beside the file.
  // A leading "." also names a hidden folder that the browser would not show.
  if (name.empty() || name.front() == '.' || name.find('\\') != std::string::npos) return std::nullopt;
  // Unsigned, because the bytes of a non-ASCII UTF-8 character could be negative as plain char and
  // would then count as control characters.
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F) return std::nullopt;
  name.resize(utf8PrefixLength(name, 255));
  return name;
}

OSErr moveFileWithSidecars(ODBContextManager*, const FSRef* file, const FSRef* folder) {
  FSRef parent;
  // Base name and parent are taken before the move, since afterwards the file no longer leads to
  // the folder where its sidecars lie.
  const std::string base = withoutExtension(getNameStringOfFSRef(file));
  const bool haveParent = getParentFSRef(file, &parent) == noErr;
  FSRef moved;
  const OSErr error = moveObjectIntoFolder(file, folder, &moved);
  if (error != noErr || !haveParent) return error;
  for (const char* ext : {"THM", "thm", "XMP", "xmp"}) {
    FSRef sidecar, out;
    // For "a.jpg" this looks for "a.THM" and so on. A sidecar that is missing or cannot be moved
    // does not change the result.
    if (makeFSRefForNamedChild(&parent, base + "." + ext, &sidecar) == noErr && isFSRefValid(&sidecar))
      moveObjectIntoFolder(&sidecar, folder, &out);
  }
  return noErr;
}

void sortFilesByQRCode(ODBContextManager* context, const FSRef* files, int count, ProgressCallback callback,
                       void* callbackContext) {
  QRCodeReader reader;
  {
    std::lock_guard g(gReaderLock);
    // Works on a copy, so the lock is not held while images are read and a reader set meanwhile
    // takes effect with the next sort.
    reader = gQRCodeReader;
  }
  ProgressReporter* progress = createProgressReporter(callback, callbackContext);
  // The folder of the last sheet with a code; none before the first code and after a
  // code that names no usable folder.
  std::optional<FSRef> target;
  for (int i = 0; files && i < count; ++i) {
    const FSRef* file = &files[i];
    std::vector<std::string> texts;
    if (reader && reader(context, file, &texts) && !texts.empty()) {
      std::fprintf(stderr, "[OD] Found QR code: %s\n", texts.front().c_str());
      // Forgets the old folder before trying the new code, so sheets after an unusable code stay
      // where they are instead of joining the previous group. The sheet carrying the code moves as
      // well.
      target.reset();
      FSRef parent, folder;
      if (const auto name = qrCodeFolderName(texts.front());
          name && getParentFSRef(file, &parent) == noErr && createFolderIfNeeded(&parent, *name, &folder) == noErr &&
          isFSRefFolder(&folder))
        target = folder;
    }
    if (target) moveFileWithSidecars(context, file, &*target);
    // Asked after the move, so a cancel leaves whole files behind. 100LL keeps the product from
    // overflowing an int, which would happen from about 21.5 million files.
    if (reportProgressAndCheckCancel(progress, SInt32(100LL * (i + 1) / count))) break;
  }
  finishProgressReporter(&progress);
}

std::shared_ptr<ODOrderedDictionary> copyMultiscaleEntryDictionary(const T_ParameterRec* p, int index) {
  if (!p || index < 0 || index >= 20) return nullptr;
  auto d = ODOrderedDictionary::dictionaryWithCapacity(4);
  d->setObject(PropertyValue(p->multiscaleOriginalsize[index]), "method");
  d->setObject(PropertyValue(p->multiscaleWidth[index]), "width");
  d->setObject(PropertyValue(p->multiscaleHeight[index]), "height");
  d->setObject(PropertyValue(p->multiscaleSharpen[index]), "sharpen");
  d->setObject(PropertyValue(pascalText(p->multiscaleAddtoname[index])), "addToName");
  d->setObject(PropertyValue(pascalText(p->multiscaleReplace[index])), "replace");
  d->setObject(PropertyValue(pascalText(p->multiscaleWith[index])), "with");
  return d;
}

void setMultiscaleEntryFromDictionary(T_ParameterRec* p, const ODOrderedDictionary* d, int index) {
  if (!p || !d || index < 0 || index >= 20) return;
  // Missing numbers keep the record's width, height and sharpen values, but missing texts below
  // become empty.
  readNumber(d, "width", &p->multiscaleWidth[index]);
  readNumber(d, "height", &p->multiscaleHeight[index]);
  readNumber(d, "sharpen", &p->multiscaleSharpen[index]);
  auto text = [&](const char* key) {
    const PropertyValue* v = d->objectForKey(key);
    const std::string* s = v ? v->asString() : nullptr;
    return s ? *s : std::string();
  };
  setPascalText(p->multiscaleAddtoname[index], text("addToName"));
  setPascalText(p->multiscaleReplace[index], text("replace"));
  setPascalText(p->multiscaleWith[index], text("with"));
  // Set to 0 first because readNumber leaves the field alone when "method" is missing; otherwise
  // the slot's earlier method would remain.
  p->multiscaleOriginalsize[index] = 0;
  readNumber(d, "method", &p->multiscaleOriginalsize[index]);
}

}  // namespace od
