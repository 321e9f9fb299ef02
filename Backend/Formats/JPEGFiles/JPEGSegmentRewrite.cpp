/*
 * Edits the metadata segments of a JPEG that is held whole in memory as a byte vector. One path
 * walks the leading segments, erases the kinds asked for, then repairs the IPTC block, trims the
 * tail and recompresses, in that order; the other patches or inserts the JFIF density. Both edit
 * the vector in place, so after an error code it may be half edited. The two file-level functions
 * therefore load, edit and only then replace the file, and they turn a failed allocation into a
 * return code.
 */
#include "Backend/Formats/JPEGFiles/JPEGSegmentRewrite.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "Backend/Formats/JPEG/JPEGLibraryLayer.h"
#include "Backend/Formats/JPEG/XMPSegments.h"
#include "Platform/CarbonCore/ReplacingFile.h"
#include "Platform/CarbonCore/PathKinds.h"

namespace od {

// An empty file succeeds with an empty vector. After a read error the result is false, yet the
// bytes read so far stay in out.
bool readJPEGFileBytes(const char* path, std::vector<UInt8>* out) {
  if (!path || !out) return false;
  std::FILE* file = openUserFileStream(path, "rb");
  if (!file) return false;
  out->clear();
  UInt8 buffer[65536];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) out->insert(out->end(), buffer, buffer + n);
  const bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}

// Needs payload <= end, since the unsigned difference would wrap otherwise. The length test comes
// first so that memcmp stays inside the segment.
bool payloadStartsWith(const UInt8* data, std::size_t payload, std::size_t end, const char* identifier,
                       std::size_t identifierLength) {
  return end - payload >= identifierLength && std::memcmp(data + payload, identifier, identifierLength) == 0;
}

namespace {

constexpr std::size_t kEOICutMinimumOffset = 512;
constexpr std::size_t kReencodeMargin = 10485760;

bool isAPPOrCOM(UInt8 code) { return (code >= 0xE0 && code <= 0xEF) || code == 0xFE; }

// APP0 and APP1 are shared by several formats and are told apart by signature; APP2, APP13, APP14
// and COM go by their marker code alone.
bool segmentGoes(const UInt8* data, std::size_t payload, std::size_t end, UInt8 code, const JPEGSegmentRemoval& s) {
  const bool isJFIF = payloadStartsWith(data, payload, end, "JFIF", 4);
  const bool isExif = payloadStartsWith(data, payload, end, "Exif", 4);
  // The standard packet and the pieces of an extended one are XMP alike.
  const bool isXMP = payloadStartsWith(data, payload, end, kXMPSegmentSignature, kXMPNamespaceLength) ||
                     payloadStartsWith(data, payload, end, kXMPExtensionSignature, sizeof kXMPExtensionSignature);
  switch (code) {
    case 0xE0: return isJFIF ? s.jfif : s.otherApp;
    case 0xE1: return isExif ? s.exif : isXMP ? s.xmp : s.otherApp;
    case 0xE2: return s.icc;
    case 0xED: return s.iptc;
    case 0xEE: return s.app14;
    case 0xFE: return s.comment;
    default: return s.otherApp;  // APP3-APP12 and APP15
  }
}

// Each byte is widened before the shift; as a plain int, a first byte of 0x80 or more would be
// shifted into the sign bit.
UInt32 readBE32(const UInt8* p) { return UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3]; }

void cutAfterLastEOI(std::vector<UInt8>* data) {
  // The test for i == 0 inside the loop ends the search before --i can wrap.
  for (std::size_t i = data->size() >= 2 ? data->size() - 2 : 0; data->size() >= 2; --i) {
    if ((*data)[i] == 0xFF && (*data)[i + 1] == 0xD9) {
      // A pair at 600 in 1000 bytes leaves 602. A last pair at 512 or lower cuts nothing and still
      // ends the search.
      if (i > kEOICutMinimumOffset) data->resize(i + 2);
      return;
    }
    if (i == 0) return;
  }
}

void reencodeLosslessly(std::vector<UInt8>* data) {
  std::vector<UInt8> out;
  try {
    // The margin rules up to 10485760 bytes of input, doubling above that: 1000000 bytes get a
    // buffer of 11485760.
    out.resize(std::max(data->size() * 2, data->size() + kReencodeMargin));
  } catch (const std::bad_alloc&) {
    return;  // the step is skipped
  }
  std::size_t length = out.size();
  // length goes in as the capacity and is then used as the size of the result. The swap comes
  // last, so a failure leaves data as it was.
  if (transformJPEGStreamLossless(data->data(), data->size(), out.data(), &length, 0) != 0) return;
  out.resize(length);
  data->swap(out);
}

}  // namespace

// Returns a rebuilt payload, or an empty vector when there is nothing to repair or the resources
// can't be followed; the caller then keeps the old bytes. The first IPTC resource found settles
// the result.
std::vector<UInt8> verifyIPTC(const UInt8* payload, std::size_t length) {
  // The signature ends with its zero byte.
  std::size_t p = 9;
  while (p < length && payload[p] != 0) ++p;
  if (p >= length) return {};
  ++p;
  // Image resources: "8BIM", ID, padded Pascal name, 32-bit size, padded data. Only the
  // IPTC resource is looked into; every other one stays byte for byte.
  while (length - p >= 7) {
    const UInt16 id = UInt16(payload[p + 4] << 8 | payload[p + 5]);
    // Length byte plus name, rounded up to even: a name of 0 takes 2 bytes, 3 takes 4, 4 takes 6.
    const std::size_t nameField = (std::size_t(payload[p + 6]) + 2) & ~std::size_t(1);
    const std::size_t sizeAt = p + 6 + nameField;
    // sizeAt is compared first because length - sizeAt would wrap if the name ran past the end.
    if (sizeAt > length || length - sizeAt < 4) break;
    const UInt32 size = readBE32(payload + sizeAt);
    const std::size_t dataStart = sizeAt + 4;
    if (size & 0x80000000u) break;
    if (id != 0x0404) {
      const std::size_t padded = std::size_t(size) + (size & 1);
      if (padded > length - dataStart) break;
      p = dataStart + padded;
      continue;
    }
    if (size == 0) break;
    // A declared size of 100 with 60 bytes left is clamped to 60, and the shortfall alone marks
    // the block as damaged.
    const std::size_t blockEnd = dataStart + std::min<std::size_t>(size, length - dataStart);
    // Every whole dataset of every record is kept; what is cut or is no dataset goes.
    std::vector<UInt8> kept;
    bool damaged = blockEnd - dataStart < size;
    std::size_t q = dataStart;
    while (q < blockEnd && payload[q] == 0x1C && blockEnd - q >= 5) {
      std::size_t valueLength = std::size_t(payload[q + 3]) << 8 | payload[q + 4];
      std::size_t valueStart = q + 5;
      // With the top bit set, the low 15 bits count the length bytes that follow: 80 04 00 01 00
      // 00 means a value of 65536 bytes.
      if (valueLength & 0x8000) {
        const std::size_t lengthBytes = valueLength & 0x7FFF;
        if (lengthBytes == 0 || lengthBytes > 4 || blockEnd - valueStart < lengthBytes) break;
        valueLength = 0;
        for (std::size_t i = 0; i < lengthBytes; ++i) valueLength = valueLength << 8 | payload[valueStart + i];
        valueStart += lengthBytes;
      }
      // Leaving here keeps q on the cut dataset, so its nonzero 0x1C byte is met by the padding
      // scan below and counts as damage.
      if (valueLength > blockEnd - valueStart) break;
      const std::size_t next = valueStart + valueLength;
      kept.insert(kept.end(), payload + q, payload + next);
      q = next;
    }
    // Zero bytes behind the last dataset are padding.
    for (std::size_t r = q; r < blockEnd; ++r) damaged = damaged || payload[r] != 0;
    if (!damaged || kept.empty()) return {};
    // An odd size has a pad byte that is dropped with the old data; min covers a block that ends
    // with the payload.
    const std::size_t resourceEnd = std::min(length, blockEnd + (size & 1));
    std::vector<UInt8> out(payload, payload + sizeAt);
    const UInt32 keptSize = UInt32(kept.size());
    // The size field holds the unpadded count: 7 kept bytes are written as 7 and followed by one
    // zero.
    out.insert(out.end(), {UInt8(keptSize >> 24), UInt8(keptSize >> 16), UInt8(keptSize >> 8), UInt8(keptSize)});
    out.insert(out.end(), kept.begin(), kept.end());
    if (kept.size() % 2) out.push_back(0);
    out.insert(out.end(), payload + resourceEnd, payload + length);
    return out;
  }
  return {};
}

int rewriteJPEGData(std::vector<UInt8>* bytes, const JPEGSegmentRemoval& remove) {
  std::vector<UInt8>& data = *bytes;
  // Stays valid during the walk, as later erasures happen behind this marker.
  std::size_t lastAPP13 = std::string::npos;
  for (std::size_t offset = 0; offset < data.size();) {
    if (data[offset] != 0xFF || data.size() - offset < 2) return kJPEGRewriteBadMarker;
    // One fill byte may stand in front of the marker; it stays when the segment goes.
    const std::size_t marker = data[offset + 1] == 0xFF ? offset + 1 : offset;
    if (data.size() - marker < 2) return kJPEGRewriteBadMarker;
    const UInt8 code = data[marker + 1];
    if (code == 0xD8) {
      offset = marker + 2;
      continue;
    }
    // The first marker of another kind ends the walk, so segments behind it are left alone.
    if (!isAPPOrCOM(code)) break;
    if (data.size() - marker >= 4 && data[marker + 2] == 0 && data[marker + 3] == 0) return kJPEGRewriteEmptySegment;
    std::size_t payload = 0, end = 0;
    if (!readJPEGSegmentBounds(data.data(), data.size(), marker, &payload, &end)) return kJPEGRewriteBadMarker;
    if (segmentGoes(data.data(), payload, end, code, remove)) {
      data.erase(data.begin() + std::ptrdiff_t(marker), data.begin() + std::ptrdiff_t(end));
      // offset stays put because the next segment has slid into the gap.
      continue;
    }
    if (code == 0xED) lastAPP13 = marker;
    offset = end;
  }

  if (remove.verifyIPTC && lastAPP13 != std::string::npos) {
    std::size_t payload = 0, end = 0;
    // The result needs no test: the walk already accepted this segment and its bytes haven't
    // changed since.
    readJPEGSegmentBounds(data.data(), data.size(), lastAPP13, &payload, &end);
    const std::vector<UInt8> reduced = verifyIPTC(data.data() + payload, end - payload);
    if (!reduced.empty()) {
      data.erase(data.begin() + std::ptrdiff_t(payload), data.begin() + std::ptrdiff_t(end));
      data.insert(data.begin() + std::ptrdiff_t(payload), reduced.begin(), reduced.end());
      // The length field counts its own two bytes: 300 bytes of payload give 302, stored as 01 2E.
      const std::size_t length = reduced.size() + 2;
      data[lastAPP13 + 2] = UInt8(length >> 8);
      data[lastAPP13 + 3] = UInt8(length);
    }
  }
  // Trimming comes first so that the recompression doesn't get the tail as input.
  if (remove.afterEOI) cutAfterLastEOI(&data);
  if (remove.otherApp) reencodeLosslessly(&data);
  return 0;
}

int rewriteJPEGWithoutSegments(const char* inputPath, const char* outputPath, bool removeEXIF, bool removeIPTC,
                               bool removeICC, bool removeComment, bool removeAfterEOI, bool verifyIPTCBlock,
                               bool removeXMP, bool removeAPP14, bool removeJFIF, bool removeOtherApp,
                               bool* unchanged) {
  if (unchanged) *unchanged = false;
  try {
    std::vector<UInt8> data;
    if (!readJPEGFileBytes(inputPath, &data)) return kJPEGRewriteCannotOpen;
    // Filled by position, so the order must match the struct; two swapped flags would still
    // compile.
    const JPEGSegmentRemoval remove{removeEXIF, removeIPTC,      removeICC, removeComment, removeAfterEOI,
                                    verifyIPTCBlock, removeXMP, removeAPP14, removeJFIF,  removeOtherApp};
    // The copy is made only for a caller that asks. If *unchanged comes back true, nothing was
    // written, even where outputPath differs from inputPath.
    const std::vector<UInt8> before = unchanged ? data : std::vector<UInt8>();
    if (const int e = rewriteJPEGData(&data, remove)) return e;
    // A file that held none of the segments asked is not written over itself.
    if (unchanged && data == before) {
      *unchanged = true;
      return 0;
    }
    if (!outputPath || !replaceFileContents(outputPath, data.data(), data.size())) return kJPEGRewriteCannotWrite;
    return 0;
  } catch (const std::bad_alloc&) {
    return kJPEGRewriteNoMemory;
  }
}

int setJPEGDataDensity(std::vector<UInt8>* bytes, UInt16 dotsPerInch, bool* changed) {
  std::vector<UInt8>& data = *bytes;
  *changed = false;
  // 300 becomes 01 and 2C.
  const UInt8 hi = UInt8(dotsPerInch >> 8), lo = UInt8(dotsPerInch);
  for (std::size_t offset = 0; offset < data.size();) {
    if (data[offset] != 0xFF || data.size() - offset < 2) return kJPEGRewriteBadMarker;
    const UInt8 code = data[offset + 1];
    if (code == 0xD8) {
      offset += 2;
      continue;
    }
    // Reaching the frame or scan without a JFIF segment leads to the insertion below.
    if (code == 0xC0 || code == 0xDA) break;
    std::size_t payload = 0, end = 0;
    if (!readJPEGSegmentBounds(data.data(), data.size(), offset, &payload, &end)) return kJPEGRewriteBadMarker;
    // The 12 bytes are the identifier with its zero (5), version (2), units (1) and two densities
    // (4).
    if (code == 0xE0) {
      // Units at payload + 7, the densities behind them: a JFIF segment too short to
      // hold them is passed over and a complete one goes in front of it.
      if (!payloadStartsWith(data.data(), payload, end, "JFIF", 4) || end - payload < 12) break;
      UInt8* units = data.data() + payload + 7;
      // Units of 1 mean dots per inch. Equal values return with *changed false, which spares the
      // file a rewrite.
      if (units[0] == 1 && units[1] == hi && units[2] == lo && units[3] == hi && units[4] == lo) return 0;
      units[0] = 1;
      units[1] = units[3] = hi;
      units[2] = units[4] = lo;
      *changed = true;
      return 0;
    }
    offset = end;
  }
  // A new JFIF segment behind SOI.
  if (data.size() < 2 || data[0] != 0xFF || data[1] != 0xD8) return kJPEGRewriteBadMarker;
  // The length 0x10 covers the 16 bytes behind the marker; the last two zeros declare no
  // thumbnail.
  const UInt8 jfif[18] = {0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x02, 0x01, hi, lo, hi, lo, 0, 0};
  data.insert(data.begin() + 2, jfif, jfif + sizeof jfif);
  *changed = true;
  return 0;
}

// Errors in reading or parsing return before the write, so the file on disk keeps its old
// contents.
int setJPEGFileDensity(const char* path, UInt16 dotsPerInch) {
  try {
    std::vector<UInt8> data;
    if (!readJPEGFileBytes(path, &data)) return kJPEGRewriteCannotOpen;
    bool changed = false;
    if (const int e = setJPEGDataDensity(&data, dotsPerInch, &changed)) return e;
    if (!changed) return 0;
    // Replaced whole through a temporary file: a crash never leaves half a picture.
    return replaceFileContents(path, data.data(), data.size()) ? 0 : kJPEGRewriteCannotWrite;
  } catch (const std::bad_alloc&) {
    return kJPEGRewriteNoMemory;
  }
}

}  // namespace od
