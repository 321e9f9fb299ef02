#include "Backend/Formats/JPEGFiles/JPEGOrientationReset.h"

#include <cstring>
#include <string>
#include <type_traits>

#include "Backend/Formats/JPEG/JPEGSegmentBounds.h"
#include "Backend/Formats/JPEGFiles/EXIFModule/EXIFModule.h"
#include "Backend/Formats/JPEGFiles/JPEGSegmentRewrite.h"
#include "Platform/CarbonCore/OnDemandLibraries.h"

namespace od {
namespace {

constexpr UInt8 kExifIdentifier[6] = {'E', 'x', 'i', 'f', 0, 0};
/// The most a segment's payload holds beside its two length bytes.
constexpr std::size_t kSegmentPayloadLimit = 65533;

/// Where the EXIF segment is (begin == end when there is none) and where a new one goes.
struct EXIFPlace {
  std::size_t begin = 0;
  std::size_t end = 0;
};

/// Walks the segments before the first frame or table: the first APP1 starting with
/// the EXIF identifier, or the place after SOI and a leading JFIF segment. False when
/// the stream does not start like a JPEG stream or a segment runs past it.
bool findEXIFPlace(const std::vector<UInt8>& s, EXIFPlace* place) {
  if (s.size() < 4 || s[0] != 0xFF || s[1] != 0xD8) return false;
  place->begin = place->end = 2;
  std::size_t pos = 2;
  bool first = true;
  while (pos + 4 <= s.size() && s[pos] == 0xFF) {
    const UInt8 code = s[pos + 1];
    if (!((code >= 0xE0 && code <= 0xEF) || code == 0xFE)) return true;
    std::size_t payload = 0, end = 0;
    if (!readJPEGSegmentBounds(s.data(), s.size(), pos, &payload, &end)) return false;
    if (code == 0xE1 && payloadStartsWith(s.data(), payload, end, reinterpret_cast<const char*>(kExifIdentifier), 6)) {
      place->begin = pos;
      place->end = end;
      return true;
    }
    if (first && code == 0xE0 && payloadStartsWith(s.data(), payload, end, "JFIF", 5)) place->begin = place->end = end;
    first = false;
    pos = end;
  }
  return true;
}

/// The EXIF module's table, loaded at the first reset; null (said once on standard error)
/// when it cannot be loaded.
const exifmodule::Table* exifTable() {
  static const exifmodule::Table* loaded = [] {
#if OD_EXIF_ON_DEMAND
    static_assert(std::is_same_v<decltype(odEXIFModuleTable), OwnModuleEntry>,
                  "the module's entry is called through an OwnModuleEntry pointer");
    std::string why;
    const void* table =
        loadOwnModuleTable(OD_EXIF_MODULE_NAME, OD_EXIF_MODULE_BUILD_PATH, "odEXIFModuleTable", &why);
#else
    const void* table = odEXIFModuleTable();
    const std::string why = "no table";
#endif
    return checkedOwnModuleTable<exifmodule::Table>(
        table, exifmodule::kTableVersion, "The EXIF of turned JPEG files cannot be rewritten: the EXIF module", why);
  }();
  return loaded;
}

}  // namespace

bool resetJPEGStreamOrientation(std::vector<UInt8>* stream, const UInt8* thumbnail, std::size_t thumbnailLength) {
  if (!stream) return false;
  EXIFPlace place;
  if (!findEXIFPlace(*stream, &place)) return false;
  const exifmodule::Table* table = exifTable();
  if (!table) return false;
  // The TIFF structure after the identifier.
  const UInt8* tiff = place.end > place.begin ? stream->data() + place.begin + 4 + 6 : nullptr;
  const std::size_t tiffLength = place.end > place.begin ? place.end - place.begin - 4 - 6 : 0;
  std::vector<UInt8> result;
  const auto take = [](void* context, const std::uint8_t* bytes, std::size_t length) {
    static_cast<std::vector<UInt8>*>(context)->assign(bytes, bytes + length);
  };
  if (!table->resetOrientation(tiff, tiffLength, thumbnail, thumbnailLength, take, &result)) return false;
  if (result.empty() || result.size() + 6 > kSegmentPayloadLimit) return false;
  std::vector<UInt8> segment;
  segment.reserve(result.size() + 10);
  const std::size_t length = result.size() + 6 + 2;
  segment.insert(segment.end(), {0xFF, 0xE1, UInt8(length >> 8), UInt8(length)});
  segment.insert(segment.end(), kExifIdentifier, kExifIdentifier + 6);
  segment.insert(segment.end(), result.begin(), result.end());
  if (segment.size() == place.end - place.begin) {
    std::memcpy(stream->data() + place.begin, segment.data(), segment.size());
    return true;
  }
  // One copy of the stream around the new segment.
  std::vector<UInt8> out;
  out.reserve(stream->size() - (place.end - place.begin) + segment.size());
  out.insert(out.end(), stream->begin(), stream->begin() + std::ptrdiff_t(place.begin));
  out.insert(out.end(), segment.begin(), segment.end());
  out.insert(out.end(), stream->begin() + std::ptrdiff_t(place.end), stream->end());
  stream->swap(out);
  return true;
}

}  // namespace od
