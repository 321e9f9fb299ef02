// The one reader of JPEG marker segments (ISO/IEC 10918-1) in memory: every walker over
// a stream's segments reads a segment's length field through it, so that the check of
// that length against the data stands in one place.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// The payload start and the end of the segment whose marker (FF, code) is at marker:
/// false when its length field is missing, below 2 or reaches past size.
bool readJPEGSegmentBounds(const UInt8* data, std::size_t size, std::size_t marker, std::size_t* payload,
                           std::size_t* end);

/// Where the first marker before a stream's first scan whose code `wanted` takes stands
/// (its FF byte), walking from the marker after SOI over fill bytes and whole segments;
/// size when none comes before the scan or the bytes break the marker syntax first. The
/// bounds of the found segment are the caller's to check.
template <typename Wanted>
std::size_t findJPEGMarkerBeforeScan(const UInt8* data, std::size_t size, Wanted wanted) {
  for (std::size_t at = 2; at + 4 <= size;) {
    if (data[at] != 0xFF) return size;
    const int code = data[at + 1];
    if (code == 0xFF) {
      ++at;  // a fill byte
      continue;
    }
    if (wanted(code)) return at;
    if (code == 0xDA || code == 0xD9) return size;
    std::size_t payload = 0, end = 0;
    if (!readJPEGSegmentBounds(data, size, at, &payload, &end)) return size;
    at = end;
  }
  return size;
}

/// Whether the marker code starts a frame header (SOF0-SOF15 but DHT, JPG and DAC).
inline bool isJPEGFrameMarker(int code) {
  return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

/// The bytes a comment segment (COM, 65,533 bytes at most) holds.
inline constexpr std::size_t kJPEGCommentSegmentBytes = 65533;
/// A comment segment this long or longer goes on in the next: a writer ends a long
/// comment's segment where a UTF-8 character ends, up to three bytes before the full length.
inline constexpr std::size_t kJPEGCommentGoesOnBytes = kJPEGCommentSegmentBytes - 3;

/// The length of the next comment segment of a comment whose remaining bytes start at
/// text: the segment full, or shorter where a whole UTF-8 sequence would otherwise be
/// cut in two (the next segment never starts with a continuation byte).
inline std::size_t jpegCommentSegmentLength(const UInt8* text, std::size_t remaining) {
  if (remaining <= kJPEGCommentSegmentBytes) return remaining;
  std::size_t length = kJPEGCommentSegmentBytes;
  while (length > kJPEGCommentGoesOnBytes && (text[length] & 0xC0) == 0x80) --length;
  // Not UTF-8 (four continuation bytes in a row): the segment full, as the bytes are.
  return (text[length] & 0xC0) == 0x80 ? kJPEGCommentSegmentBytes : length;
}

/// The signature that starts every Photoshop image resource segment (APP13), with its NUL.
inline constexpr char kPhotoshopSegmentSignature[] = "Photoshop 3.0";
inline constexpr std::size_t kPhotoshopSegmentSignatureBytes = sizeof kPhotoshopSegmentSignature;
/// The resource bytes one APP13 segment holds after the signature. A longer resource
/// block goes on in the next APP13 segments, each with the signature again; a reader
/// joins consecutive ones into one block.
inline constexpr std::size_t kPhotoshopSegmentResourceBytes = kJPEGCommentSegmentBytes - kPhotoshopSegmentSignatureBytes;

/// The image resources of one APP13 payload ("Photoshop" up to a NUL, then the
/// resources) appended to *joined: false when the payload is no Photoshop segment.
inline bool appendPhotoshopSegmentResources(const UInt8* payload, std::size_t length, std::vector<UInt8>* joined) {
  if (length < 9 || std::memcmp(payload, "Photoshop", 9) != 0) return false;
  const UInt8* stop = payload + length;
  const UInt8* nul = std::find(payload + 9, stop, UInt8(0));
  if (nul == stop) return false;
  joined->insert(joined->end(), nul + 1, stop);
  return true;
}

}  // namespace od
