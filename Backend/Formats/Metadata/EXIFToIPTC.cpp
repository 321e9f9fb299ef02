#include "Backend/Formats/Metadata/EXIFToIPTC.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "Backend/Formats/Metadata/IPTCReader.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/Files.h"

namespace od {
namespace {

// The first entry of a tag in any section: its data (null when it has none), the bytes
// the data holds and the entry's count.
struct TagData {
  const UInt8* data = nullptr;
  UInt64 length = 0;
  UInt64 count = 0;
};

TagData firstEntryOfTag(const EXIFStructRec* exif, UInt16 tag) {
  TagData out;
  SInt64 index = 0;
  UInt16 section = 0;
  if (!findNextEXIFEntryWithTag(&index, tag, &section, exif)) return out;
  UInt8* data = nullptr;
  UInt16 type = 0;
  getEXIFEntryDataAt(exif, index, &out.length, &data, &type);
  out.data = data;
  out.count = exif->entries[index].count;
  return out;
}

struct Modes {
  bool overwrite;
  bool fillEmpty;
};

void storeText(ODBContextManager* context, IPTCValue* field, const UInt8* text, UInt64 length, bool utf8,
               Modes modes) {
  const SInt64 start = 0;
  if (modes.overwrite || !*field)
    copyIPTCDatasetValue(context, text, &start, SInt64(length), field, utf8);
  else if (modes.fillEmpty && shouldFillIPTCField(*field, text, std::size_t(length)))
    copyIPTCDatasetValue(context, text, &start, SInt64(length), field, utf8);
}

// Each answers whether the EXIF holds a text for the tag.
bool copyASCIITag(ODBContextManager* context, const EXIFStructRec* exif, T_IPTCRecS** rec, UInt16 tag,
                  IPTCValue T_IPTCRecS::*member, Modes modes) {
  const TagData t = firstEntryOfTag(exif, tag);
  if (t.count < 5 || !t.data || t.length == 0 || t.data[0] == 0) return false;
  // A camera's placeholder description.
  if (tag == 270 && t.count >= 8 && t.length >= 7 && std::memcmp(t.data, "OLYMPUS", 7) == 0) return false;
  createIPTCRecordIfNeeded(rec);
  if (!*rec) return true;
  UInt64 length = t.length;
  if (t.data[length - 1] == 0) --length;
  IPTCValue* field = &((*rec)->*member);
  if (*field && getSizedBlockSize(*field) > length) return true;
  storeText(context, field, t.data, length, false, modes);
  return true;
}

bool copyXPTag(ODBContextManager* context, const EXIFStructRec* exif, T_IPTCRecS** rec, UInt16 tag,
               IPTCValue T_IPTCRecS::*member, Modes modes) {
  const TagData t = firstEntryOfTag(exif, tag);
  if (t.count < 5 || !t.data) return false;
  UInt64 length = 0;
  void* text = decodeWindowsXPTagText(exif, t.data, t.length, &length);
  if (!text) return false;
  createIPTCRecordIfNeeded(rec);
  if (*rec) {
    const auto* bytes = static_cast<const UInt8*>(text);
    if (!member) {
      // Windows keeps its keywords in one text, each ended by ';': each is a keyword of
      // its own, without the blanks around it.
      std::size_t at = 0;
      while (at <= length) {
        std::size_t end = at;
        while (end < length && bytes[end] != ';') ++end;
        std::size_t first = at, last = end;
        while (first < last && std::isspace(bytes[first])) ++first;
        while (last > first && std::isspace(bytes[last - 1])) --last;
        const SInt64 start = SInt64(first);
        if (last > first && !addUniqueIPTCListValue(context, bytes, &start, SInt64(last - first), &(*rec)->keywords,
                                                    &(*rec)->keywordCount, true))
          (*rec)->listOverCapacity = true;
        at = end + 1;
      }
    } else {
      storeText(context, &((*rec)->*member), bytes, length, true, modes);
    }
  }
  freeSizedBlock(&text);
  return true;
}

}  // namespace

void* decodeWindowsXPTagText(const EXIFStructRec* exif, const UInt8* data, UInt64 length, UInt64* resultLength) {
  if (resultLength) *resultLength = 0;
  if (!exif || !data || length < 2) return nullptr;
  // The Windows XP tags are byte arrays of UTF-16 little-endian whatever the byte order of
  // the EXIF block around them: Windows and ExifTool write them so, and a Motorola-order
  // photo (a Nikon's, say) tagged by either would otherwise read as byte-swapped text.
  // Every unit but the last (the terminator).
  const std::size_t unitCount = std::size_t(length / 2) - 1;
  std::vector<UniChar> units(unitCount);
  for (std::size_t i = 0; i < unitCount; ++i) units[i] = UniChar(data[2 * i + 1] << 8 | data[2 * i]);
  // The UTF-8 buffer is sized for the text: East Asian characters take three bytes for
  // one UTF-16 unit, so a buffer of the UTF-16 byte count would drop them.
  const std::string utf8 = UTF8FromUniChars(units.data(), units.size());
  const std::size_t textLength = std::strlen(utf8.c_str());
  if (textLength == 0) return nullptr;
  void* block = allocateSizedBlock(textLength + 1);
  if (!block) return nullptr;
  std::memcpy(block, utf8.data(), textLength);
  if (resultLength) *resultLength = textLength;
  return block;
}

bool copyEXIFTextToIPTCRecord(ODBContextManager* context, const EXIFStructRec* exif, T_IPTCRecS** rec,
                              bool fillEmpty, bool overwrite) {
  if (!exif || !rec) return false;
  ODBContextManager* ctx = context ? context : ODBContextManager::sharedInstance();
  const T_ParameterRec* p = ctx ? ctx->paramPtr() : nullptr;
  const SInt64 kind = p ? getParamIPTCResourceOverwriteKind(p) : 0;
  const Modes modes{kind == 1 || overwrite, kind != 2 && fillEmpty};

  bool held = copyASCIITag(context, exif, rec, 270, &T_IPTCRecS::caption, modes);
  held |= copyASCIITag(context, exif, rec, 315, &T_IPTCRecS::byLine, modes);
  held |= copyASCIITag(context, exif, rec, 33432, &T_IPTCRecS::copyright, modes);
  held |= copyXPTag(context, exif, rec, 40091, &T_IPTCRecS::objectName, modes);
  held |= copyXPTag(context, exif, rec, 40092, &T_IPTCRecS::caption, modes);
  held |= copyXPTag(context, exif, rec, 40093, &T_IPTCRecS::captionWriter, modes);
  held |= copyXPTag(context, exif, rec, 40094, nullptr, modes);
  held |= copyXPTag(context, exif, rec, 40095, &T_IPTCRecS::headline, modes);
  return held;
}

}  // namespace od
