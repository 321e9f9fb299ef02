/*
 * Carries out the batch actions that deal with file names, conditions, inserted text, target
 * formats and JPEG target sizes, and supplies the helpers for names and paths they lean on. Values
 * arrive through Params under their setting keys; results go into the document, the caller's out
 * parameters or the user defaults. Names built for output pass through limitedName, which cuts
 * them to the byte limit.
 */
#include "Backend/Shared/Batch/BatchActionGroups.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <string>

#include "Backend/Shared/Batch/TextAndPictureActions.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/StringConversions.h"

namespace od {
namespace batchactions {

namespace {

// Works byte by byte. The cast matters: a char of a multi-byte UTF-8 character may be negative,
// and std::tolower is undefined for such a value.
std::string lowered(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::string lastComponent(const std::string& location) {
  const std::size_t slash = location.find_last_of('/');
  return slash == std::string::npos ? location : location.substr(slash + 1);
}

// Looks at the last path component alone, so a folder name cannot match. An empty text has to be
// refused first, since find would report it at position 0 of every name.
bool fileNameContains(ODDocumentData* d, const std::string& text) {
  if (text.empty()) return false;
  return lowered(lastComponent(d->fileURL())).find(lowered(text)) != std::string::npos;
}

std::string limitedName(std::string name) {
  name.resize(utf8PrefixLength(name, kMaxTargetNameBytes));
  return name;
}

// Turns a name into a single path component. Slashes go first, then a leading "..": "../a" becomes
// ".._a" and then "__a". No step makes the name longer, so the length limit can come last.
std::string containedName(std::string name) {
  std::replace(name.begin(), name.end(), '/', '_');
  if (name.rfind("..", 0) == 0) name.replace(0, 2, "_");
  if (name == ".") name = "_";
  return limitedName(std::move(name));
}

// A dot in first place starts no extension: ".profile" is all base, while "a.tar.gz" gives "a.tar"
// and "gz". base must not point to name itself, because name would then be shortened before the
// extension is read from it and substr would throw.
void splitExtension(const std::string& name, std::string* base, std::string* extension) {
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0) {
    *base = name;
    extension->clear();
  } else {
    *base = name.substr(0, dot);
    *extension = name.substr(dot + 1);
  }
}

// Each active test can turn the condition off, but none turns it on again, so the tests are joined
// by "and" with one another and with the value passed in. Bounds are inclusive.
void ifAction(ODDocumentData* d, const FSRef* sourceFile, const Params& p, UInt8* condition) {
  const T_BildRecS* r = d->bildPtr();
  auto test = [&](bool active, bool outcome) {
    if (active && *condition) *condition = outcome ? 1 : 0;
  };
  test(p.integer("depthActive") != 0,
       p.integer("depthMin") <= r->BitsProPixel && r->BitsProPixel <= p.integer("depthMax"));
  test(p.integer("widthActive") != 0, p.integer("widthMin") <= r->Breite && r->Breite <= p.integer("widthMax"));
  test(p.integer("heightActive") != 0, p.integer("heightMin") <= r->Hoehe && r->Hoehe <= p.integer("heightMax"));
  // A square picture passes both ways, as each comparison admits equality.
  test(p.integer("formatActive") != 0, p.integer("format") == 0 ? r->Breite >= r->Hoehe : r->Breite <= r->Hoehe);
  // Without a source file, or when its fork sizes cannot be read, the size test is left out and
  // the condition stays as the other tests left it.
  if (p.integer("sizeActive") != 0 && *condition && sourceFile && !FSRefIsNull(sourceFile)) {
    UInt64 data = 0, resource = 0;
    if (getFSRefForkSizes(sourceFile, &data, &resource) == noErr) {
      // Both forks count, and the division drops the remainder: a file of 2047 bytes counts as 1
      // and so still passes "at most 1".
      const UInt64 kib = (data + resource) / 1024;
      const SInt64 size = p.integer("size");
      test(true, p.integer("comparingSizeType") == 0 ? SInt64(kib) >= size : SInt64(kib) <= size);
    }
  }
}

bool insertTextAction(ODBContextManager* context, ODDocumentData* d, const Params& p) {
  const std::string location = d->fileURL();
  const std::string name = lastComponent(location);
  std::string text;
  switch (p.integer("insertInfo")) {
    case 1:
    case 5: {
      FSRef file{};
      UInt32 created = 0, modified = 0;
      if (!location.empty() && FSRefFromPOSIXPath(location, &file) == noErr)
        getFSRefDatesInSeconds(&file, &created, &modified);
      const UInt32 seconds = p.integer("insertInfo") == 1 ? created : modified;
      text = makeDateStringFrom1904Seconds(seconds, false);
      // The time goes in front of the date, parted by a comma.
      if (p.integer("dateWithTime") != 0) text = makeTimeStringFrom1904Seconds(seconds, false) + ", " + text;
      break;
    }
    case 2:
      text = name;
      break;
    case 3: {
      std::string extension;
      splitExtension(name, &text, &extension);
      break;
    }
    case 4:
      // The document information texts are not in this build.
      reportNotAvailable(context, 40);
      return false;
    default:
      text = p.text("text");
      break;
  }
  const SInt64 W = imageWidth(d), H = imageHeight(d);
  double size;
  SInt32 x = p.integer("xOffset"), y = p.integer("yOffset");
  // Type 0 takes size and offsets as they are stored; other types read them as percentages, the
  // size of the shorter side, x of the width and y of the height. In a 400 x 200 picture a
  // relative size of 10 gives 20, and offsets of 50 and 50 give 200 and 100.
  if (p.integer("sizeType") == 0) {
    size = p.integer("absoluteSize");
  } else {
    size = std::round(p.real("relativeSize") / 100.0 * double(std::min(W, H)));
    x = SInt32(std::lround(x / 100.0 * double(W)));
    y = SInt32(std::lround(y / 100.0 * double(H)));
  }
  TextDrawingStyle style;
  // The width is stored in tenths: 15 gives 1.5.
  style.strokeWidth = p.integer("strokeWidth") / 10.0;
  style.textColor = p.color("textColor");
  style.fillBackground = p.integer("fillBackground") != 0;
  style.backgroundKind = p.integer("backgroundKind");
  style.transparency = p.integer("transparent");
  style.backgroundColor = p.color("backgroundColor");
  style.shadow = p.integer("shadow") != 0;
  style.shadowWidth = p.integer("shadowWidth");
  style.shadowHeight = p.integer("shadowHeight");
  style.shadowBlur = p.integer("shadowBlur");
  style.shadowColor = p.color("shadowColor");
  style.stroke = p.integer("stroke") != 0;
  style.strokeColor = p.color("strokeColor");
  drawTextWithFontName(d, p.integer("alignment"), x, y, text.c_str(), p.text("fontName"), size, style);
  return true;
}

// The pointers may each be null and are then passed over. The return value is that of
// setDocumentFormatCode alone; the name and the other outputs are set whatever it says.
bool changeFormatAction(ODDocumentData* d, T_MehrfachKonvertRecS* runRecord, const Params& p, std::string* name,
                        SInt16* targetFormat, UInt8* useOriginalFormat) {
  const SInt32 format = p.integer("format");
  if (runRecord) runRecord->ZielFormatIndex = SInt16(format);
  if (targetFormat) *targetFormat = SInt16(format);
  const bool result = setDocumentFormatCode(d, format);
  const std::string extension = getSaveFormatExtension(format).value_or("");
  if (name) {
    // An extension of up to five characters goes (the last dot among the final six
    // characters); a name shorter than five characters loses only a final dot.
    if (name->size() >= 5) {
      // "photo.jpeg" has ten characters, so the search limit is 4; its dot at 5 qualifies and
      // "photo" remains. In "my.holiday" the dot at 2 lies before the limit and the name is kept
      // whole.
      const std::size_t from = name->size() > 6 ? name->size() - 6 : 0;
      const std::size_t dot = name->find_last_of('.');
      if (dot != std::string::npos && dot >= from) name->resize(dot);
    } else if (!name->empty() && name->back() == '.') {
      name->pop_back();
    }
    if (!extension.empty()) *name = limitedName(*name + "." + extension);
  }
  if (useOriginalFormat) *useOriginalFormat = 0;
  return result;
}

// Resizing and lowering the quality are two ways to one goal, so each kind sets both switches and
// at most one is on. The size is stored under the key of the chosen way; an unknown kind changes
// nothing.
void jpegTargetSizeAction(ODBContextManager* context, const Params& p) {
  ODUserDefaultsStore* defaults = context->stdUserDefaults();
  if (!defaults) return;
  const SInt32 kind = p.integer("kind"), maxSize = p.integer("maxSize");
  if (kind == 0) {
    defaults->setBool(false, "ODJPEGSaveResizeToReachFileSize");
    defaults->setBool(false, "ODJPEGSaveQualityToReachFileSize");
  } else if (kind == 1) {
    defaults->setBool(true, "ODJPEGSaveResizeToReachFileSize");
    defaults->setBool(false, "ODJPEGSaveQualityToReachFileSize");
    defaults->setInteger(maxSize, "ODJPEGSaveResizeToReachFileSizeMB");
  } else if (kind == 2) {
    defaults->setBool(false, "ODJPEGSaveResizeToReachFileSize");
    defaults->setBool(true, "ODJPEGSaveQualityToReachFileSize");
    defaults->setInteger(maxSize, "ODJPEGSaveQualityToReachFileSizeMB");
  }
}

// path is filled before the reference is made, so after a failure the caller can still name the
// file. It stays untouched when the setting is missing, empty or no text.
bool bookmarkFile(const Params& p, std::string* path, FSRef* ref) {
  const PropertyValue v = p.value("filename");
  const std::string* s = v.asString();
  if (!s || s->empty()) return false;
  *path = *s;
  return FSRefFromPOSIXPath(*s, ref) == noErr;
}

// The kind is tested before the size, so a pipe or folder is turned down without being opened;
// opening a pipe could wait for a writer. The error_code overloads report failures without
// throwing, and a failed query counts as "no".
bool isPlainFileOfAtMost(const std::string& path, std::uintmax_t bytes) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error) || error) return false;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return !error && size <= bytes;
}

void reportMissingFile(ODBContextManager* context, const std::string& path) {
  reportFileError(context, fnfErr, path.empty() ? std::string() : lastComponent(path), kBatchReportMode);
}

}  // namespace batchactions
}  // namespace od
