#include "Backend/Formats/JPEGFiles/JPEGSegments.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Backend/Formats/JPEG/JPEGLibraryLayer.h"
#include "Backend/Formats/JPEG/JPEGSegmentBounds.h"
#include "Backend/Formats/JPEG/LosslessJPEG.h"
#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/Metadata/EXIFParser.h"
#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/Metadata/XMPLayer.h"
#include "Backend/Formats/Pipeline/MetadataServices.h"
#include "Backend/Formats/TIFF/EXIFOrientation.h"
#include "Backend/Formats/TIFF/PhotoshopResources.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/CommentText.h"
#include "Backend/Utils/DateConversions.h"
#include "Backend/Utils/ODQColorSync.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {

namespace {

constexpr char kXMPSignature[] = "http://ns.adobe.com/xap/1.0/";                // 28 characters
constexpr char kExtendedXMPSignature[] = "http://ns.adobe.com/xmp/extension/";  // 34 characters
constexpr std::size_t kIdentifierLength = 28;
/// Identifier, its NUL, the 32-character GUID, full length and offset.
constexpr SInt64 kExtendedXMPHeader = 2 + 28 + 39 + 8;
/// Largest "Exif" payload kept as it stands (the most one segment can carry).
constexpr SInt64 kMaxEXIFPayload = 65533;

UInt16 segmentBE16(const UInt8* p) { return UInt16((p[0] << 8) | p[1]); }
UInt32 segmentBE32(const UInt8* p) { return (UInt32(p[0]) << 24) | (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | p[3]; }

bool isProgressiveFrameMarker(int marker) { return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE; }
/// Markers whose segments the walk handles or skips by an unsigned length.
bool isKnownSegment(int marker) {
  return marker == 0xC0 || marker == 0xC4 || (marker >= 0xDB && marker <= 0xDD) || (marker >= 0xE0 && marker <= 0xEF) ||
         marker == 0xFE;
}

/// The chunks of an ICC profile as they arrived; joined after the walk.
struct ICCChunk {
  int sequence;
  int count;
  const UInt8* bytes;
  SInt64 length;
};

/// The extended packet named by guid, joined from its chunks by their offsets; empty
/// unless chunks of one full length cover it completely. Chunks of other packets, of
/// another full length or reaching past the full length are left out. Nothing is
/// allocated before the chunks are known to hold the whole packet.
std::string joinExtendedXMP(const std::vector<ExtendedXMPChunk>& chunks, const std::string& guid) {
  std::vector<const ExtendedXMPChunk*> own;
  for (const ExtendedXMPChunk& c : chunks)
    if (c.guid == guid) own.push_back(&c);
  if (own.empty()) return {};
  const std::uint64_t full = own.front()->fullLength;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;  // offset, end
  for (const ExtendedXMPChunk* c : own) {
    const std::uint64_t endOfChunk = std::uint64_t(c->offset) + std::uint64_t(c->length);
    if (c->fullLength == full && c->length > 0 && endOfChunk <= full) spans.emplace_back(c->offset, endOfChunk);
  }
  std::sort(spans.begin(), spans.end());
  std::uint64_t covered = 0;
  for (const auto& [from, to] : spans) {
    if (from > covered) break;
    covered = std::max(covered, to);
  }
  if (full == 0 || covered != full) return {};
  std::string packet(std::size_t(full), '\0');
  for (const ExtendedXMPChunk* c : own) {
    const std::uint64_t endOfChunk = std::uint64_t(c->offset) + std::uint64_t(c->length);
    if (c->fullLength == full && c->length > 0 && endOfChunk <= full)
      std::memcpy(packet.data() + c->offset, c->bytes, std::size_t(c->length));
  }
  return packet;
}

struct WalkState {
  ODBContextManager* context;
  ODDocumentData* document;
  T_BildRecS* rec;
  T_BildRecS* commentRec;
  const UInt8* bytes;
  SInt64 length;
  const std::string* fileName;
  bool takeText;
  bool takeAPP1;
  bool takeICC;
  SInt16 mode;
  bool frameFound = false;
  int firstFrameMarker = 0;
  bool app0Seen = false;
  bool commentTaken = false;
  // The last comment segment was full (65,533 bytes): the next one goes on with its text.
  bool commentGoesOn = false;
  SInt64 x = 72, y = 72;
  std::vector<ICCChunk> icc;
  std::vector<ExtendedXMPChunk> extended;
  /// The resources of the Photoshop segments read so far in a row.
  std::vector<UInt8> photoshop;
  /// Comment text still to be appended: a file of many comment segments costs one copy
  /// of the comment, not one per segment.
  std::string pendingComment;

  void appendComment(const void* text, SInt64 count, bool separator) {
    appendBytesToCommentText(text, count, separator, commentRec->KommentarPtr != nullptr || !pendingComment.empty(),
                             &pendingComment);
  }
  void flushComment() {
    if (pendingComment.empty()) return;
    appendBytesToComment(pendingComment.data(), SInt64(pendingComment.size()), false, &commentRec->KommentarPtr, false);
    pendingComment.clear();
  }
};

std::int64_t parameterProperty(ODBContextManager* context, const char* key) {
  ODUserDefaultsBridge* bridge = context ? context->userDefaults() : nullptr;
  return bridge ? bridge->integerForKey(key) : 0;
}

// ---- APP0 ----------------------------------------------------------------------------

void readJFIF(WalkState& s, SInt64 pos, SInt64 end) {
  // identifier (4) + 1 + version (2) + units (1) + X (2) + Y (2)
  const UInt8* p = s.bytes + pos + 2;
  if (pos + 2 + 12 > end || std::memcmp(p, "JFIF", 4) != 0) return;
  const int units = p[7];
  const SInt64 xDensity = SInt16(segmentBE16(p + 8));
  const SInt64 yDensity = SInt16(segmentBE16(p + 10));
  SInt64 x = s.x, y = s.y;
  if (units == 1) {
    x = xDensity;
    y = yDensity;
  } else if (units == 2) {
    x = std::llround(double(xDensity) * 2.54);
    y = std::llround(double(yDensity) * 2.54);
  } else if (units == 0) {
    if (xDensity >= 73 && yDensity == xDensity && parameterProperty(s.context, "unknownUnit") != 0) x = y = xDensity;
  }
  if (x >= 50 && y <= 10) y = x;
  if (x > 5000) x = 72;
  if (y > 5000) y = 72;
  clampToRange(&x, 10, 5000);
  clampToRange(&y, 10, 5000);
  s.x = x;
  s.y = y;
  s.rec->Xdpi = double(x);
  s.rec->Ydpi = double(y);
}

// ---- APP1 ----------------------------------------------------------------------------

void readEXIFSegment(WalkState& s, SInt64 pos, SInt64 end) {
  // "Exif" and two zero bytes, then the TIFF data.
  const SInt64 identifier = pos + 2;
  const SInt64 payload = std::min(end - identifier, kMaxEXIFPayload);
  if (payload <= 6) return;
  void* block = allocateSizedBlock(std::uint64_t(payload));
  if (block) {
    std::memcpy(block, s.bytes + identifier, std::size_t(payload));
    freeSizedBlock(&s.rec->orgEXIFPtr);
    s.rec->orgEXIFPtr = block;
  }
  const UInt8* tiff = s.bytes + identifier + 6;
  const SInt64 tiffLength = end - identifier - 6;
  parseEXIFBlock(tiff, tiffLength, 0, 0, 0, &s.rec->EXIFDataPtr);
  if (s.mode != 4 && metadataServices().formatEXIFTextRecords) metadataServices().formatEXIFTextRecords(s.rec);
  if (!s.rec->EXIFDataPtr) return;
  SInt32 orientation = 0;
  readEXIFOrientationAndThumbnail(s.context, s.document, tiff, tiffLength, s.mode, nullptr, nullptr, nullptr, nullptr,
                                  &orientation, false);
  s.rec->Orientierung = orientation;
  if (parameterProperty(s.context, "EXIFRotatesDependingOnOrientation") == 0) s.rec->Orientierung = 1;
}

void readFLIRSegment(WalkState& s, SInt64 pos, SInt64 end) {
  const SInt64 n = end - (pos + 2);
  void* block = allocateSizedBlock(std::uint64_t(n));
  if (!block) return;
  std::memcpy(block, s.bytes + pos + 2, std::size_t(n));
  freeSizedBlock(&s.rec->flirDataPtr);
  s.rec->flirDataPtr = block;
  s.rec->flirDataLen = SInt32(n);
}

void readXMPSegment(WalkState& s, SInt64 pos, SInt64 end) {
  if (pos + 2 + SInt64(kIdentifierLength) > end) return;
  const UInt8* id = s.bytes + pos + 2;
  // Some writers put "XMP\0" where the namespace begins; the rest must still match.
  const auto matches = [&](const char* signature) {
    return std::memcmp(id + 4, signature + 4, kIdentifierLength - 4) == 0;
  };
  const SInt64 L = end - pos;
  if (matches(kXMPSignature)) {
    if (L <= 31) return;
    Handle h = NewHandle(Size(L - 31));
    if (!h) return;
    std::memcpy(*h, s.bytes + pos + 31, std::size_t(L - 31));
    freeHandleAndClearRef(&s.rec->XMPHdl);
    s.rec->XMPHdl = h;
  } else if (matches(kExtendedXMPSignature)) {
    if (pos + kExtendedXMPHeader > end) return;
    ExtendedXMPChunk chunk;
    if (readExtendedXMPChunk(s.bytes + pos + 2, std::size_t(L - 2), &chunk)) s.extended.push_back(chunk);
  }
}

void readAPP1(WalkState& s, SInt64 pos, SInt64 end) {
  if (pos + 6 > end) return;
  const UInt8* id = s.bytes + pos + 2;
  if (std::memcmp(id, "Exif", 4) == 0) readEXIFSegment(s, pos, end);
  else if (std::memcmp(id, "FLIR", 4) == 0) readFLIRSegment(s, pos, end);
  else if (std::memcmp(id, "http", 4) == 0 || std::memcmp(id, "XMP", 3) == 0) readXMPSegment(s, pos, end);
}

// ---- APP2 ----------------------------------------------------------------------------

void readICCChunk(WalkState& s, SInt64 pos, SInt64 L) {
  if (L < 17 || std::memcmp(s.bytes + pos + 2, "ICC_PROFILE", 11) != 0) return;
  const UInt8* p = s.bytes + pos + 2 + 11;
  s.icc.push_back({p[1], p[2], p + 3, L - 16});
}

/// The chunks in the order of their sequence numbers when those are complete (1 to
/// the count, each once, every chunk naming the same count), else in file order.
std::vector<UInt8> joinICCChunks(std::vector<ICCChunk> chunks) {
  const std::size_t count = chunks.size();
  bool complete = count > 0 && count <= 255;
  std::vector<bool> seen(count + 1, false);
  for (const ICCChunk& c : chunks) {
    if (!complete) break;
    if (std::size_t(c.count) != count || c.sequence < 1 || std::size_t(c.sequence) > count || seen[c.sequence])
      complete = false;
    else
      seen[c.sequence] = true;
  }
  if (complete)
    std::stable_sort(chunks.begin(), chunks.end(),
                     [](const ICCChunk& a, const ICCChunk& b) { return a.sequence < b.sequence; });
  std::vector<UInt8> profile;
  for (const ICCChunk& c : chunks) profile.insert(profile.end(), c.bytes, c.bytes + c.length);
  return profile;
}

// ---- APP12 ---------------------------------------------------------------------------

std::string olympusDateLine(std::string_view value) {
  // Seconds since 1970 on a 32-bit clock counted from 1904.
  const UInt32 seconds = UInt32(std::strtoul(std::string(value).c_str(), nullptr, 10) + 2082844800ul);
  DateTimeRec date{};
  ODQConvertSecondsToDateRec(seconds, &date);
  char text[64];
  std::snprintf(text, sizeof text, "%d:%02d:%02d %02d:%02d:%02d", date.year, date.month, date.day, date.hour,
                date.minute, date.second);
  return std::string("Date Time Orginial: ") + text;
}

void readOlympusText(WalkState& s, SInt64 pos, SInt64 end) {
  if (pos + 2 + 7 > end || std::memcmp(s.bytes + pos + 2, "OLYMPUS", 7) != 0) return;
  const UInt8* p = s.bytes + pos + 2;
  const UInt8* stop = s.bytes + end;
  // The rest of the first line is the camera's header.
  const UInt8* lf = std::find(p, stop, UInt8('\n'));
  if (lf == stop) return;
  p = lf + 1;
  while (p < stop) {
    lf = std::find(p, stop, UInt8('\n'));
    if (lf == stop) {
      if (s.takeText) s.appendComment(p, stop - p, true);
      break;
    }
    std::size_t n = std::size_t(lf - p);
    if (n > 0 && p[n - 1] == '\r') --n;
    n = std::min<std::size_t>(n, 254);
    std::string line(reinterpret_cast<const char*>(p), n);
    p = lf + 1;
    if (line == "[diag info]") break;
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos && equals >= 2 && equals + 1 < line.size() &&
        std::string_view(line).substr(0, equals) == "TimeDate")
      line = olympusDateLine(std::string_view(line).substr(equals + 1));
    if (s.takeText) s.appendComment(line.data(), SInt64(line.size()), true);
  }
}

// ---- APP13 and COM -------------------------------------------------------------------

/// A Photoshop segment's resources join those of the APP13 segments right before it: a
/// block longer than one segment holds goes on in the next.
void readPhotoshopSegment(WalkState& s, SInt64 pos, SInt64 end) {
  if (!s.takeText || pos + 2 > end) return;
  appendPhotoshopSegmentResources(s.bytes + pos + 2, std::size_t(end - pos - 2), &s.photoshop);
}

/// The joined resources of a run of Photoshop segments, once the run has ended.
void takePhotoshopResources(WalkState& s) {
  if (s.photoshop.empty()) return;
  const std::vector<UInt8> resources = std::move(s.photoshop);
  s.photoshop.clear();
  const SInt64 length = SInt64(resources.size());
  parsePhotoshopImageResources(s.context, s.document, resources.data(), length, true, true, true, false, s.mode,
                               *s.fileName);
  carryImageResources(s.context, resources.data(), length, &s.rec->IPTCPtr);
  s.x = std::llround(s.rec->Xdpi);
  s.y = std::llround(s.rec->Ydpi);
}

/// A comment segment; answers where the next segment starts.
SInt64 readComment(WalkState& s, SInt64 pos, SInt64 L) {
  const UInt8* text = s.bytes + pos + 2;
  if (L == 6 && pos + 7 <= s.length && std::all_of(text, text + 5, [](UInt8 c) { return c == 'a'; })) return pos + 7;
  const SInt64 next = pos + L;
  if (L < 3 || next > s.length) return next;
  const SInt64 n = L - 2;
  if (L <= 29) {
    std::string_view shortText(reinterpret_cast<const char*>(text), std::size_t(n == 10 ? 9 : n));
    while (!shortText.empty() && shortText.back() == 0) shortText.remove_suffix(1);
    if (shortText == "Created by AccuSoft Corp") return (next < s.length && s.bytes[next] != 0xFF) ? next + 2 : next;
    if (shortText == "AppleMark") return next;
  }
  if (!s.takeText || s.mode == 4) return next;
  const bool separator = text[n - 1] != '\r' && !s.commentGoesOn;
  s.commentGoesOn = SInt64(kJPEGCommentGoesOnBytes) <= n;
  if (s.commentTaken) {
    s.appendComment(text, n, separator);
  } else {
    // The first comment goes in front of the text the comment already holds.
    s.flushComment();
    appendBytesToComment(text, n, separator, &s.commentRec->KommentarPtr, true);
    s.commentTaken = true;
  }
  return next;
}

// ---- the walk ------------------------------------------------------------------------

void walkSegments(WalkState& s, SInt64* components, SInt64* width, SInt64* height, UInt8* cmyk) {
  SInt64 position = 0;
  while (position + 1 < s.length && s.bytes[position] == 0xFF) {
    const int marker = s.bytes[position + 1];
    const SInt64 pos = position + 2;  // the length field
    if (marker == 0xD8) {
      position = pos;
      continue;
    }
    if (pos + 2 > s.length) break;
    const SInt64 L = segmentBE16(s.bytes + pos);
    // No segment is shorter than its length field; a shorter one ends the walk.
    if (L < 2) break;
    const SInt64 end = std::min(pos + L, s.length);
    SInt64 next = pos + L;
    if (isJPEGFrameMarker(marker) && s.firstFrameMarker == 0) s.firstFrameMarker = marker;
    if (marker != 0xED) takePhotoshopResources(s);
    switch (marker) {
      case 0xC0:
        if (pos + 8 <= s.length) {
          const SInt64 h = segmentBE16(s.bytes + pos + 3), w = segmentBE16(s.bytes + pos + 5), count = s.bytes[pos + 7];
          if (components) *components = count;
          if (width) *width = w;
          if (height) *height = h;
          // The length counts as a signed number here: a negative one is no frame.
          if (L < 0x8000 && h >= 1 && w >= 1 && count >= 1 && count <= 4) {
            s.frameFound = true;
            if (count == 4 && cmyk) *cmyk = 1;
          }
        }
        break;
      case 0xE0:
        if (!s.app0Seen) {
          s.app0Seen = true;
          readJFIF(s, pos, end);
        }
        break;
      case 0xE1:
        if (s.takeAPP1) readAPP1(s, pos, end);
        break;
      case 0xE2:
        if (s.takeICC && pos + L <= s.length) readICCChunk(s, pos, L);
        break;
      case 0xEC:
        if (s.takeAPP1 && s.mode != 2) readOlympusText(s, pos, end);
        break;
      case 0xED:
        readPhotoshopSegment(s, pos, end);
        break;
      case 0xFE:
        next = readComment(s, pos, L);
        break;
      default:
        // Segments outside the tables above carry a signed length.
        if (!isKnownSegment(marker) && L >= 0x8000) return;
        break;
    }
    position = next;
    if (position >= s.length) break;
  }
}

/// The frame of a stream whose first frame is not a baseline one, from the library's
/// header reader. The frame marker is taken from the walk, or from the stream when the
/// walk ended before it.
bool headerFallback(WalkState& s, SInt64* components, SInt64* width, SInt64* height, UInt8* progressive,
                    UInt8* cmyk) {
  int w = 0, h = 0, c = 0;
  if (!readJPEGStreamHeader(s.bytes, std::size_t(s.length), &w, &h, &c, nullptr)) return false;
  if (components) *components = c;
  if (width) *width = w;
  if (height) *height = h;
  int marker = s.firstFrameMarker;
  if (marker == 0) {
    jpegcodec::FrameInfo frame;
    if (jpegcodec::scanFrame(s.bytes, std::size_t(s.length), &frame)) marker = frame.sofMarker;
  }
  if (progressive && isProgressiveFrameMarker(marker)) *progressive = 1;
  if (cmyk && c == 4) *cmyk = 1;
  return true;
}

}  // namespace

int parseJPEGMetadataSegments(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes,
                              SInt32 length, const std::string& fileName, SInt64* outComponents,
                              UInt8* outProgressive, UInt8* outCMYK, ODDocumentData* commentDocument,
                              bool takeTextBlocks, bool takeAPP1, bool takeICC, SInt16 messageMode, SInt32 /*reserved*/,
                              SInt64* outWidth, SInt64* outHeight, OSType fileType) {
  if (outProgressive) *outProgressive = 0;
  if (outCMYK) *outCMYK = 0;
  if (!document || !bytes || length <= 0) return 0;
  WalkState s{};
  s.context = context;
  s.document = document;
  s.rec = document->bildPtr();
  s.commentRec = (commentDocument ? commentDocument : document)->bildPtr();
  s.bytes = bytes;
  s.length = length;
  s.fileName = &fileName;
  s.takeText = takeTextBlocks;
  s.takeAPP1 = takeAPP1;
  s.takeICC = takeICC;
  s.mode = messageMode;
  s.rec->Xdpi = s.rec->Ydpi = 72.0;

  walkSegments(s, outComponents, outWidth, outHeight, outCMYK);
  takePhotoshopResources(s);
  s.flushComment();

  if (!s.frameFound) {
    const std::string extension = getUpperCaseExtension(fileName);
    const bool mayBeJPEG = s.app0Seen || extension == "JPG" || extension == "JPEG" || fileType == FOUR_CHAR_CODE("JPEG");
    if (mayBeJPEG && length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8)
      s.frameFound = headerFallback(s, outComponents, outWidth, outHeight, outProgressive, outCMYK);
  }

  // Extended XMP joins the standard packet only when the packet names it and it arrived
  // whole; the two become one packet (appending the bytes would make invalid XML).
  if (s.rec->XMPHdl) mergeExtendedXMPIntoPacket(&s.rec->XMPHdl, s.extended);

  if (takeICC && !s.icc.empty()) {
    const std::vector<UInt8> profile = joinICCChunks(std::move(s.icc));
    const std::string url = profile.empty() ? std::string() : ODQSaveProfileDataToProfilesFolder(profile.data(), profile.size());
    if (!url.empty()) {
      setDocumentProfileURL(document, url);
      s.rec->ProfileValid = 1;
    }
  }
  return s.frameFound ? 1 : 0;
}

bool readExtendedXMPChunk(const UInt8* payload, std::size_t length, ExtendedXMPChunk* chunk) {
  // Signature and NUL (35 bytes; "XMP\0" may stand for its first four), the GUID, the
  // full length and the offset.
  constexpr std::size_t kHeader = 35 + 32 + 8;
  if (!payload || !chunk || length < kHeader ||
      std::memcmp(payload + 4, kExtendedXMPSignature + 4, sizeof kExtendedXMPSignature - 4) != 0)
    return false;
  chunk->guid.assign(reinterpret_cast<const char*>(payload + 35), 32);
  chunk->fullLength = segmentBE32(payload + 67);
  chunk->offset = segmentBE32(payload + 71);
  chunk->bytes = payload + kHeader;
  chunk->length = SInt64(length - kHeader);
  return true;
}

void mergeExtendedXMPIntoPacket(Handle* packet, const std::vector<ExtendedXMPChunk>& chunks) {
  if (!packet || !*packet || chunks.empty()) return;
  const std::size_t size = std::size_t(GetHandleSize(*packet));
  const std::string guid = extendedXMPGUIDOfPacket(**packet, size);
  const std::string extended = guid.empty() ? std::string() : joinExtendedXMP(chunks, guid);
  if (extended.empty()) return;
  const std::optional<std::string> merged = mergeExtendedXMPPacket(**packet, size, extended.data(), extended.size());
  if (!merged) return;
  Handle h = NewHandle(Size(merged->size()));
  if (!h) return;
  std::memcpy(*h, merged->data(), merged->size());
  DisposeHandle(*packet);
  *packet = h;
}

}  // namespace od
