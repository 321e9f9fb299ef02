#include "Backend/Formats/JPEGFiles/JPEGOrientationReset.h"

#include <exiv2/exif.hpp>
#include <exiv2/error.hpp>

#include <cstring>
#include <exception>

#include "Backend/Formats/JPEG/JPEGSegmentBounds.h"
#include "Backend/Formats/JPEGFiles/JPEGSegmentRewrite.h"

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

}  // namespace

bool resetJPEGStreamOrientation(std::vector<UInt8>* stream, const UInt8* thumbnail, std::size_t thumbnailLength) {
  if (!stream) return false;
  EXIFPlace place;
  if (!findEXIFPlace(*stream, &place)) return false;
  try {
    Exiv2::ExifData exif;
    Exiv2::ByteOrder order = Exiv2::bigEndian;
    // The TIFF structure after the identifier, parsed from a copy that the writer may
    // update in place.
    Exiv2::Blob tiff;
    if (place.end > place.begin) {
      tiff.assign(stream->begin() + std::ptrdiff_t(place.begin + 4 + 6), stream->begin() + std::ptrdiff_t(place.end));
      order = Exiv2::ExifParser::decode(exif, tiff.data(), uint32_t(tiff.size()));
      if (order == Exiv2::invalidByteOrder) return false;
    }
    exif["Exif.Image.Orientation"] = uint16_t(1);
    if (thumbnail && thumbnailLength > 0) {
      Exiv2::ExifThumb(exif).setJpegThumbnail(thumbnail, long(thumbnailLength));
      exif["Exif.Thumbnail.Orientation"] = uint16_t(1);
    } else if (exif.findKey(Exiv2::ExifKey("Exif.Thumbnail.Orientation")) != exif.end()) {
      exif["Exif.Thumbnail.Orientation"] = uint16_t(1);
    }
    Exiv2::Blob rewritten;
    const Exiv2::WriteMethod method =
        Exiv2::ExifParser::encode(rewritten, tiff.empty() ? nullptr : tiff.data(), uint32_t(tiff.size()), order, exif);
    // Written in place: the copy holds the result.
    const Exiv2::Blob& result = method == Exiv2::wmNonIntrusive ? tiff : rewritten;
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
  } catch (const std::exception&) {
    // A damaged EXIF structure libexiv2 gives up on (or no memory): the stream stays.
    return false;
  }
}

}  // namespace od
