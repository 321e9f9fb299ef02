/*
 * Reads JPEG headers, estimates quality from quantization tables, and decodes and writes lossless
 * Huffman streams. The frame scan and the lossless decoder share one segment walk; the decoder
 * then pulls bits through BitReader, rebuilds samples in per-component planes one MCU row at a
 * time, converts colour and hands each finished row to storeDecodedRow. The encoder must be driven
 * in order: writeHeaders, encodeRow once per row from the top, then finish, which reports failed
 * writes. It predicts and codes differences the way the decoder undoes them, so a change on one
 * side needs its match on the other.
 */
#include "Backend/Formats/JPEG/LosslessJPEG.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "Backend/Formats/JPEG/JPEGSegmentBounds.h"

namespace od::jpegcodec {

namespace {

inline unsigned readBE16(const UInt8* p) { return (unsigned(p[0]) << 8) | p[1]; }

/// Walks the marker segments of a stream's header part. For each segment the visitor
/// gets (marker, payload, payload length) and answers whether to go on. Returns the
/// offset just past the segment the walk stopped at, or 0 when the data ran out first.
template <typename Visitor>
std::size_t walkSegments(const UInt8* bytes, std::size_t length, Visitor&& visit) {
  // Without SOI (FF D8) there is nothing to walk. The 0 returned cannot be a real stop offset,
  // since a stop lies past at least one segment.
  if (length < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return 0;
  std::size_t pos = 2;
  for (;;) {
    while (pos < length && bytes[pos] != 0xFF) ++pos;  // stray bytes between segments
    while (pos < length && bytes[pos] == 0xFF) ++pos;  // fill bytes
    if (pos >= length) return 0;
    const int marker = bytes[pos++];
    // TEM and RST0 to RST7 stand alone; taking the bytes after them for a length would send the
    // walk to a wrong place.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    if (marker == 0xD9 || marker == 0xD8) return 0;
    std::size_t payload = 0, end = 0;
    // pos is just past the code, so pos - 2 is the last FF before it, even after a run of fill
    // bytes.
    if (!readJPEGSegmentBounds(bytes, length, pos - 2, &payload, &end)) return 0;
    const bool goOn = visit(marker, bytes + payload, end - payload);
    pos = end;
    if (!goOn) return pos;
  }
}

// Records the markers that later decide the colour conversion. The Adobe transform is the byte at
// offset 11, so a segment under 12 bytes counts as absent.
void noteAppSegment(int marker, const UInt8* p, std::size_t n, FrameInfo* info) {
  if (marker == 0xE0 && n >= 5 && std::memcmp(p, "JFIF\0", 5) == 0) info->sawJFIF = true;
  if (marker == 0xEE && n >= 12 && std::memcmp(p, "Adobe", 5) == 0) {
    info->sawAdobe = true;
    info->adobeTransform = p[11];
  }
}

// Reads precision, height, width and component count, then three bytes per component, of which the
// third is not used. On false, the fields read so far stay set, so info means nothing after a
// failure.
bool readFrameHeader(int marker, const UInt8* p, std::size_t n, FrameInfo* info) {
  if (n < 6) return false;
  info->sofMarker = marker;
  info->precision = p[0];
  info->height = int(readBE16(p + 1));
  info->width = int(readBE16(p + 3));
  info->components = p[5];
  if (info->components < 1 || n < 6 + 3 * std::size_t(info->components)) return false;
  for (int c = 0; c < info->components; ++c) {
    const UInt8* comp = p + 6 + 3 * c;
    if (c < 4) info->componentIds[c] = comp[0];
    if (c < 4) info->sampling[c] = comp[1];
    info->maxHorizontal = std::max(info->maxHorizontal, comp[1] >> 4);
    info->maxVertical = std::max(info->maxVertical, comp[1] & 15);
  }
  return true;
}

}  // namespace

// Stops at the first frame header, so a JFIF or Adobe segment after it leaves no trace in out. A
// missing frame, a scan that comes first and a malformed header all return false.
bool scanFrame(const UInt8* bytes, std::size_t length, FrameInfo* out) {
  *out = FrameInfo{};
  bool ok = false;
  walkSegments(bytes, length, [&](int marker, const UInt8* p, std::size_t n) {
    if (marker == 0xDA) return false;  // a scan before any frame
    if (isJPEGFrameMarker(marker)) {
      ok = readFrameHeader(marker, p, n, out);
      return false;
    }
    noteAppSegment(marker, p, n, out);
    return true;
  });
  return ok;
}

// ---- the row store shared by every decoder -----------------------------------------

void storeDecodedRow(const UInt8* samples, std::size_t pixelCount, int componentsPerPixel, int wanted, bool invert,
                     bool copyBytesForGrey, UInt8* dst, std::size_t dstBytes) {
  // Any other wanted count falls back to the components the samples have, or to 1 when these are
  // neither 3 nor 4.
  if (wanted != 1 && wanted != 3 && wanted != 4) wanted = (componentsPerPixel == 3 || componentsPerPixel == 4) ? componentsPerPixel : 1;
  const std::size_t sampleCount = pixelCount * std::size_t(componentsPerPixel);
  if (wanted == 1) {
    if (copyBytesForGrey) {
      // A raw copy of the interleaved samples: a three-component row fills three bytes per pixel
      // here, not one.
      std::memcpy(dst, samples, std::min(sampleCount, dstBytes));
      return;
    }
    const std::size_t n = std::min(pixelCount, dstBytes);
    for (std::size_t i = 0; i < n; ++i) dst[i] = samples[i * std::size_t(componentsPerPixel)];
    return;
  }
  // The remaining layouts take four bytes per pixel. The smaller of what the row holds and what
  // the samples supply sets the count, so a short row is cut at a whole pixel.
  const std::size_t n = std::min(dstBytes / 4, sampleCount / std::size_t(wanted));
  if (wanted == 3) {
    for (std::size_t i = 0; i < n; ++i, dst += 4, samples += 3) {
      dst[0] = 0;
      dst[1] = samples[0];
      dst[2] = samples[1];
      dst[3] = samples[2];
    }
    return;
  }
  // XOR with 255 equals 255 - value, so one loop serves both polarities; invert has no effect on
  // the layouts above.
  const UInt8 flip = invert ? 255 : 0;
  for (std::size_t i = 0; i < 4 * n; ++i) dst[i] = samples[i] ^ flip;
}

// ---- quality estimate ---------------------------------------------------------------

int estimateQualityFromTables(const UInt16* const tables[4]) {
  // Thresholds by quality: entry i belongs to quality i + 1, and the values fall as quality rises.
  // The arrays ending in 2 serve streams with a second table, those ending in 1 streams without.
  static constexpr std::array<int, 100> kHash2 = {
      1020, 1015, 932, 848, 780, 735, 702, 679, 660, 645, 632, 623, 613, 607, 600, 594, 589, 585, 581, 571,
      555,  542,  529, 514, 494, 474, 457, 439, 424, 410, 397, 386, 373, 364, 351, 341, 334, 324, 317, 309,
      299,  294,  287, 279, 274, 267, 262, 257, 251, 247, 243, 237, 232, 227, 222, 217, 213, 207, 202, 198,
      192,  188,  183, 177, 173, 168, 163, 157, 153, 148, 143, 139, 132, 128, 125, 119, 115, 108, 104, 99,
      94,   90,   84,  79,  74,  70,  64,  59,  55,  49,  45,  40,  34,  30,  25,  20,  15,  11,  6,   4};
  static constexpr std::array<int, 100> kSums2 = {
      32640, 32635, 32266, 31495, 30665, 29804, 29146, 28599, 28104, 27670, 27225, 26725, 26210, 25716, 25240,
      24789, 24373, 23946, 23572, 22846, 21801, 20842, 19949, 19121, 18386, 17651, 16998, 16349, 15800, 15247,
      14783, 14321, 13859, 13535, 13081, 12702, 12423, 12056, 11779, 11513, 11135, 10955, 10676, 10392, 10208,
      9928,  9747,  9564,  9369,  9193,  9017,  8822,  8639,  8458,  8270,  8084,  7896,  7710,  7527,  7347,
      7156,  6977,  6788,  6607,  6422,  6236,  6054,  5867,  5684,  5495,  5305,  5128,  4945,  4751,  4638,
      4442,  4248,  4065,  3888,  3698,  3509,  3326,  3139,  2957,  2775,  2586,  2405,  2216,  2037,  1846,
      1666,  1483,  1297,  1109,  927,   735,   554,   375,   201,   128};
  static constexpr std::array<int, 100> kHash1 = {
      510, 505, 422, 380, 355, 338, 326, 318, 311, 305, 300, 297, 293, 291, 288, 286, 284, 283, 281, 280,
      279, 278, 277, 273, 262, 251, 243, 233, 225, 218, 211, 205, 198, 193, 186, 181, 177, 172, 168, 164,
      158, 156, 152, 148, 145, 142, 139, 136, 133, 131, 129, 126, 123, 120, 118, 115, 113, 110, 107, 105,
      102, 100, 97,  94,  92,  89,  87,  83,  81,  79,  76,  74,  70,  68,  66,  63,  61,  57,  55,  52,
      50,  48,  44,  42,  39,  37,  34,  31,  29,  26,  24,  21,  18,  16,  13,  11,  8,   6,   3,   2};
  static constexpr std::array<int, 100> kSums1 = {
      16320, 16315, 15946, 15277, 14655, 14073, 13623, 13230, 12859, 12560, 12240, 11861, 11456, 11081, 10714,
      10360, 10027, 9679,  9368,  9056,  8680,  8331,  7995,  7668,  7376,  7084,  6823,  6562,  6345,  6125,
      5939,  5756,  5571,  5421,  5240,  5086,  4976,  4829,  4719,  4616,  4463,  4393,  4280,  4166,  4092,
      3980,  3909,  3835,  3755,  3688,  3621,  3541,  3467,  3396,  3323,  3247,  3170,  3096,  3021,  2952,
      2874,  2804,  2727,  2657,  2583,  2509,  2437,  2362,  2290,  2211,  2136,  2068,  1996,  1915,  1858,
      1773,  1692,  1620,  1552,  1477,  1398,  1326,  1251,  1179,  1109,  1031,  961,   884,   814,   736,
      667,   592,   518,   441,   369,   292,   221,   151,   86,    64};
  // The sum takes in the third and fourth tables too when given, whereas q below samples two
  // entries from each of the first two.
  long sum = 0;
  for (int t = 0; t < 4; ++t)
    if (tables[t])
      for (int k = 0; k < 64; ++k) sum += tables[t][k];
  if (!tables[0]) return -1;
  long q = long(tables[0][2]) + tables[0][53];
  const bool two = tables[1] != nullptr;
  if (two) q += long(tables[1][0]) + tables[1][63];
  const auto& hash = two ? kHash2 : kHash1;
  const auto& sums = two ? kSums2 : kSums1;
  // Stops at the first quality whose threshold either figure reaches. Two tables of all ones give
  // q = 4 and sum = 128: they pass i = 98 (6 and 201) and stop at i = 99, quality 100. From i = 50
  // on, one figure above its threshold is tolerated; below that it gives -1. Figures both under
  // the last thresholds run off the end and also give -1.
  for (int i = 0; i < 100; ++i) {
    if (q < hash[i] && sum < sums[i]) continue;
    return ((q <= hash[i] && sum <= sums[i]) || i >= 50) ? i + 1 : -1;
  }
  return -1;
}

// ---- lossless decoder ---------------------------------------------------------------

namespace {

constexpr int kLookahead = 9;  // codes up to this length decode by one table look-up

// A canonical code table: maxCode[l] is the largest code of length l, or -1 when there is none,
// and code + valueOffset[l] indexes values.
struct HuffmanTable {
  bool defined = false;
  std::array<int, 18> maxCode{};
  std::array<int, 17> valueOffset{};
  std::array<UInt8, 256> values{};
  std::array<UInt16, 1 << kLookahead> fast{};  // (length << 8) | value, 0 for longer codes
};

// Codes of one length are consecutive, and the next length starts at the following number doubled.
// Counts 0, 1, 5, 1 give 00, then 010 to 110, then 1110; length 3 starts at code 2 with value
// index 1, so its offset is -1. used tells the caller how many value bytes to step over.
bool buildHuffmanTable(const UInt8* counts, const UInt8* values, std::size_t available, HuffmanTable* t,
                       std::size_t* used) {
  std::size_t total = 0;
  for (int l = 0; l < 16; ++l) total += counts[l];
  // Bounds the copy below by the 256 places in values and by the bytes left in the segment.
  if (total > 256 || total > available) return false;
  std::memcpy(t->values.data(), values, total);
  t->fast.fill(0);
  int code = 0;
  int k = 0;
  for (int l = 1; l <= 16; ++l) {
    const int n = counts[l - 1];
    if (code + n > (1 << l)) return false;  // more codes than fit this length
    t->valueOffset[l] = k - code;
    t->maxCode[l] = n ? code + n - 1 : -1;
    // A short code fills each slot whose leading bits equal it: a 3-bit code takes 64 of the 512.
    // As l is at least 1, a filled entry is never 0, which leaves 0 free to mean a longer code.
    for (int i = 0; i < n && l <= kLookahead; ++i) {
      const int first = (code + i) << (kLookahead - l);
      for (int j = 0; j < (1 << (kLookahead - l)); ++j) t->fast[std::size_t(first + j)] = UInt16((l << 8) | values[k + i]);
    }
    code += n;
    k += n;
    code <<= 1;
  }
  t->maxCode[17] = 0x7FFFFFFF;
  t->defined = true;
  *used = total;
  return true;
}

/// Entropy-coded data: bytes with 0xFF 0x00 stuffing, stopped by a marker. Past a marker
/// or the end it feeds zero bytes, as libjpeg does; the stream counts as damaged only when
/// such padding is actually consumed.
class BitReader {
 public:
  BitReader(const UInt8* data, std::size_t length) : p_(data), end_(data + length) {}
  // Returns the next n bits, first bit highest, without consuming them. Bits above count_ in the
  // buffer are already used, and the mask drops them.
  int peek(int n) {
    fill(n);
    return int((buffer_ >> (count_ - n)) & ((1u << n) - 1));
  }
  void skip(int n) { count_ -= n; }
  int bits(int n) {
    if (n == 0) return 0;
    const int v = peek(n);
    count_ -= n;
    return v;
  }
  /// At a restart: drops what is left of the interval's last byte and reads the RSTn marker.
  void restart() {
    // Must come before the reset, which would erase the evidence that the interval ran into
    // padding.
    noteConsumedPadding();
    count_ = 0;
    padding_ = 0;
    buffer_ = 0;
    // A marker that reading already met is held in marker_; otherwise the interval was left early
    // and the search runs forward to the next one.
    if (marker_ < 0) {
      while (p_ < end_ && *p_ != 0xFF) ++p_;  // damaged data before the marker
      while (p_ < end_ && *p_ == 0xFF) ++p_;
      if (p_ < end_) marker_ = *p_++;
    }
    // Clearing marker_ lets nextByte read data again. Another marker stays held, so what follows
    // decodes from zero padding.
    if (marker_ >= 0xD0 && marker_ <= 0xD7)
      marker_ = -1;
    else
      corrupt_ = true;
  }
  void markDamaged() { corrupt_ = true; }
  bool damaged() {
    noteConsumedPadding();
    return ended_ || corrupt_;
  }
  bool ended() {
    noteConsumedPadding();
    return ended_;
  }
  bool corrupt() const { return corrupt_; }

 private:
  // Padding lies below the real bits, so holding fewer bits than were padded means some padding
  // was used: with 3 real and 8 padding bits held, taking 5 leaves 6 < 8. fill raises both counts
  // alike, so the gap lasts until it is noted, and checking at restarts and at the end is enough.
  void noteConsumedPadding() {
    if (count_ < padding_) ended_ = true;
  }
  void fill(int n) {
    while (count_ < n) {
      buffer_ = (buffer_ << 8) | nextByte();
      count_ += 8;
    }
  }
  // FF 00 stands for a data byte FF. FF with another code is a marker, kept so that later calls
  // feed padding instead of reading beyond it. FF as the very last byte counts as EOI.
  UInt8 nextByte() {
    if (marker_ < 0 && p_ < end_) {
      const UInt8 b = *p_++;
      if (b != 0xFF) return b;
      while (p_ < end_ && *p_ == 0xFF) ++p_;
      const int next = p_ < end_ ? *p_++ : 0xD9;
      if (next == 0) return 0xFF;
      marker_ = next;
    }
    padding_ += 8;
    return 0;
  }
  const UInt8* p_;
  const UInt8* end_;
  UInt64 buffer_ = 0;
  int count_ = 0;    // bits held in the low end of buffer_
  int padding_ = 0;  // of those, the zero bits fed past a marker or the end
  int marker_ = -1;
  bool ended_ = false;
  bool corrupt_ = false;
};

// The nine-bit peek may run into padding near the end of the data. That alone is no damage, since
// only the bits of the code found are skipped.
int decodeSymbol(BitReader& in, const HuffmanTable& t) {
  const int entry = t.fast[std::size_t(in.peek(kLookahead))];
  if (entry) {
    in.skip(entry >> 8);
    return entry & 0xFF;
  }
  // Longer codes grow bit by bit until they fit under the largest code of their length; a length
  // without codes has -1 and is passed. A code still too large at 16 bits belongs to no symbol.
  int code = in.bits(kLookahead);
  int l = kLookahead;
  while (code > t.maxCode[l]) {
    if (++l > 16) {
      in.markDamaged();
      return 0;
    }
    code = (code << 1) | in.bits(1);
  }
  return t.values[std::size_t(std::clamp(code + t.valueOffset[l], 0, 255))];
}

/// A difference of the scan; a category wider than any difference of P-bit samples can
/// be (P + 1 bits, a prediction of a + b − c passing the samples' range; 16 is 32768
/// alone) is damaged data.
int decodeDifference(BitReader& in, const HuffmanTable& t, int precision) {
  const int s = decodeSymbol(in, t);
  if (s == 0) return 0;
  if (s > precision + 1 && precision < 15) {
    in.markDamaged();
    return 0;
  }
  // Category 16 carries no extra bits; reading some would put the reader out of step with the
  // stream.
  if (s >= 16) return 32768;
  // The lower half of the s-bit values stands for negatives. With s = 3, bits 101 are 5, while
  // bits 010 are 2, below 4, and give 2 - 8 + 1 = -5.
  const int v = in.bits(s);
  return v < (1 << (s - 1)) ? v - (1 << s) + 1 : v;
}

/// The prediction of selection value 1..7 from the left, upper and upper-left samples.
inline int predict(int selection, int ra, int rb, int rc) {
  // The shifts round down, -3 >> 1 being -2, where a division would give -1 and change the
  // samples. The default is selection 7, as readLosslessHeaders admits only 1 to 7.
  switch (selection) {
    case 1: return ra;
    case 2: return rb;
    case 3: return rc;
    case 4: return ra + rb - rc;
    case 5: return ra + ((rb - rc) >> 1);
    case 6: return rb + ((ra - rc) >> 1);
    default: return (ra + rb) >> 1;
  }
}

inline UInt8 clampByte(int v) { return UInt8(std::clamp(v, 0, 255)); }

/// YCbCr to RGB as libjpeg rounds it (16-bit fixed point).
void convertYCbCrRow(UInt8* row, std::size_t pixels, int stride) {
  // Factors are scaled by 65536, and 32768 adds the half for rounding: cr = 100 gives (9188100 +
  // 32768) >> 16 = 140, for 140.2.
  for (std::size_t i = 0; i < pixels; ++i, row += stride) {
    const int y = row[0], cb = row[1] - 128, cr = row[2] - 128;
    row[0] = clampByte(y + ((91881 * cr + 32768) >> 16));
    row[1] = clampByte(y + ((-22554 * cb - 46802 * cr + 32768) >> 16));
    row[2] = clampByte(y + ((116130 * cb + 32768) >> 16));
    if (stride == 4) {  // YCCK: the colour part becomes CMY
      row[0] = UInt8(255 - row[0]);
      row[1] = UInt8(255 - row[1]);
      row[2] = UInt8(255 - row[2]);
    }
  }
}

// What the headers settle before decoding: tableOf maps a component to its Huffman table, and
// dataOffset is where the entropy-coded bytes begin.
struct LosslessScan {
  FrameInfo frame;
  HuffmanTable tables[4];
  int tableOf[4] = {};
  int predictor = 0;
  int pointTransform = 0;
  unsigned restartInterval = 0;
  std::size_t dataOffset = 0;
};

// Collects the headers up to the scan and checks the values the decoder computes with. The visitor
// returns false both to stop at the scan and to give up, so ok tells the two apart.
bool readLosslessHeaders(const UInt8* bytes, std::size_t length, LosslessScan* s) {
  bool ok = true;
  bool haveFrame = false;
  const std::size_t end = walkSegments(bytes, length, [&](int marker, const UInt8* p, std::size_t n) {
    if (marker == 0xC4) {
      // One segment may hold several tables, each a class and id byte, 16 counts and the values.
      while (n > 0 && ok) {
        if (n < 17) return ok = false;
        const int cls = p[0] >> 4, id = p[0] & 15;
        // Tables of another class are not used for decoding, but must be parsed to find where the
        // next table starts.
        HuffmanTable scratch;
        std::size_t used = 0;
        if (id > 3 || !buildHuffmanTable(p + 1, p + 17, n - 17, cls == 0 ? &s->tables[id] : &scratch, &used))
          return ok = false;
        // A lossless table's symbols are difference categories, 0 to 16.
        if (cls == 0 && std::any_of(p + 17, p + 17 + used, [](UInt8 v) { return v > 16; })) return ok = false;
        p += 17 + used;
        n -= 17 + used;
      }
      return ok;
    }
    if (marker == 0xDD) {
      if (n < 2) return ok = false;
      // An interval of 0 means no restarts.
      s->restartInterval = readBE16(p);
      return true;
    }
    if (isJPEGFrameMarker(marker)) {
      // Accepts a single frame, and only SOF3, the lossless Huffman process.
      if (haveFrame || marker != 0xC3 || !readFrameHeader(marker, p, n, &s->frame)) return ok = false;
      haveFrame = true;
      return true;
    }
    if (marker == 0xDA) {
      if (!haveFrame || n < 1) return ok = false;
      const int ns = p[0];
      if (ns != s->frame.components || n < std::size_t(1 + 2 * ns + 3)) return ok = false;
      for (int c = 0; c < ns; ++c) {
        if (p[1 + 2 * c] != s->frame.componentIds[c]) return ok = false;
        s->tableOf[c] = (p[2 + 2 * c] >> 4) & 3;
      }
      // In a lossless scan the byte after the component pairs is the predictor, and the low half
      // of the last byte the point transform.
      s->predictor = p[1 + 2 * ns];
      s->pointTransform = p[3 + 2 * ns] & 15;
      return false;
    }
    noteAppSegment(marker, p, n, &s->frame);
    return true;
  });
  if (!ok || end == 0 || !haveFrame) return false;
  const FrameInfo& f = s->frame;
  if (f.precision < 2 || f.precision > 16 || f.width < 1 || f.height < 1 || f.components > 4) return false;
  for (int c = 0; c < f.components; ++c) {
    // A zero factor would make a plane without samples, so it is refused, even for a single
    // component, whose factors the decoder ignores.
    const int h = f.sampling[c] >> 4, v = f.sampling[c] & 15;
    if (h < 1 || h > 4 || v < 1 || v > 4) return false;
  }
  // A point transform below the precision keeps the shift that makes the initial prediction from
  // going negative.
  if (s->predictor < 1 || s->predictor > 7 || s->pointTransform >= f.precision) return false;
  for (int c = 0; c < f.components; ++c)
    if (!s->tables[s->tableOf[c]].defined) return false;
  s->dataOffset = end;
  return true;
}

}  // namespace

int decodeLosslessToRows(const UInt8* bytes, std::size_t length, UInt8* destination, std::size_t destinationBytesPerRow,
                         std::size_t destinationRows, int wantedComponents, bool invert, int significantBits,
                         LosslessDamage* damage) {
  LosslessScan scan;
  // The result is -1, with destination and damage untouched, when the headers cannot be used; 1
  // when the image came out whole and undamaged in 8 bits; 2 when rows are missing, data was
  // damaged or samples were wider than 8 bits, the reversible 9-bit RGB apart.
  if (!readLosslessHeaders(bytes, length, &scan)) return -1;
  const FrameInfo& f = scan.frame;
  const int nc = f.components;
  const std::size_t width = std::size_t(f.width), height = std::size_t(f.height);

  // Each component's samples in its own plane; an MCU holds h × v samples of each (one
  // sample when the scan has a single component), planes padded to whole MCUs.
  struct Plane {
    std::size_t h = 1, v = 1, width = 0;
    std::vector<UInt16> rows;  // v + 1 rows: the row above the MCU row, then its v rows
  };
  std::array<Plane, 4> planes{};
  std::size_t maxH = 1, maxV = 1;
  if (nc > 1)
    for (int c = 0; c < nc; ++c) {
      planes[std::size_t(c)].h = std::size_t(f.sampling[c] >> 4);
      planes[std::size_t(c)].v = std::size_t(f.sampling[c] & 15);
      maxH = std::max(maxH, planes[std::size_t(c)].h);
      maxV = std::max(maxV, planes[std::size_t(c)].v);
    }
  // Rounds up to whole MCUs: a width of 17 with maxH = 2 makes 9 MCUs, and a component with h = 2
  // gets a plane 18 samples wide.
  const std::size_t mcusX = (width + maxH - 1) / maxH, mcusY = (height + maxV - 1) / maxV;
  for (int c = 0; c < nc; ++c) {
    Plane& p = planes[std::size_t(c)];
    p.width = mcusX * p.h;
    p.rows.assign((p.v + 1) * p.width, 0);
  }
  const std::size_t rowSamples = width * std::size_t(nc);
  std::vector<UInt8> out(rowSamples);

  // Brings samples down to 8 bits. A significantBits of 11 or 12 overrides the shift taken from
  // the precision: 4095 in a 16-bit sample then gives 255 instead of 15, and larger values are
  // capped at 255.
  int shift = std::max(0, f.precision - 8);
  if (significantBits == 11 || significantBits == 12) shift = significantBits - 8;
  const bool allFull = std::all_of(planes.begin(), planes.begin() + nc, [](const Plane& p) { return p.h == 1 && p.v == 1; });
  const bool reversibleRGB = nc == 3 && f.precision == 9 && allFull && !f.sawAdobe && !f.sawJFIF;
  // Without a JFIF or Adobe marker, three components count as YCbCr unless their ids spell R, G,
  // B; four are converted only for an Adobe transform of 2.
  const bool ycc = !reversibleRGB &&
                   ((nc == 3 && (f.sawJFIF || (f.sawAdobe ? f.adobeTransform != 0
                                                          : !(f.componentIds[0] == 'R' && f.componentIds[1] == 'G' &&
                                                              f.componentIds[2] == 'B')))) ||
                    (nc == 4 && f.sawAdobe && f.adobeTransform == 2));
  // Sums wrap at the sample width: at 8 bits, a prediction of 250 with a difference of 10 becomes
  // 4.
  const unsigned mask = (1u << f.precision) - 1;

  BitReader in(bytes + scan.dataOffset, length - scan.dataOffset);
  // Half the sample range after the point transform: 128 for 8 bits and transform 0, the value
  // encodeRow starts from.
  const int initial = 1 << (f.precision - scan.pointTransform - 1);
  const std::size_t rows = std::min(height, destinationRows);
  unsigned untilRestart = scan.restartInterval;
  // Where the image or the current restart interval began, in MCUs: its first sample
  // line predicts from the left, its first sample from the initial value.
  std::size_t intervalRow = 0, intervalColumn = 0;
  std::size_t y0 = 0;
  for (std::size_t my = 0; my < mcusY && y0 < rows; ++my, y0 += maxV) {
    for (std::size_t mx = 0; mx < mcusX; ++mx) {
      if (scan.restartInterval) {
        // Tested before an MCU rather than after one, so no marker is looked for once the last MCU
        // is decoded.
        if (untilRestart == 0) {
          in.restart();
          untilRestart = scan.restartInterval;
          intervalRow = my;
          intervalColumn = mx;
        }
        --untilRestart;
      }
      for (int c = 0; c < nc; ++c) {
        Plane& p = planes[std::size_t(c)];
        const HuffmanTable& table = scan.tables[scan.tableOf[c]];
        for (std::size_t sy = 0; sy < p.v; ++sy) {
          UInt16* line = p.rows.data() + (sy + 1) * p.width;
          const UInt16* above = p.rows.data() + sy * p.width;
          const bool firstLine = my == intervalRow && sy == 0;
          for (std::size_t sx = 0; sx < p.h; ++sx) {
            const std::size_t x = mx * p.h + sx;
            int prediction;
            // On later lines the left edge has no left neighbour and predicts from above, whatever
            // the scan's selection.
            if (firstLine)
              prediction = x == intervalColumn * p.h ? initial : line[x - 1];
            else if (x == 0)
              prediction = above[x];
            else
              prediction = predict(scan.predictor, line[x - 1], above[x], above[x - 1]);
            line[x] = UInt16(unsigned(prediction + decodeDifference(in, table, f.precision - scan.pointTransform)) & mask);
          }
        }
      }
    }
    // The MCU row's picture rows, each component's sample taken from the pixel's place
    // in its plane.
    for (std::size_t py = 0; py < maxV && y0 + py < rows; ++py) {
      for (int c = 0; c < nc; ++c) {
        const Plane& p = planes[std::size_t(c)];
        // Plane row 0 is the carried row, hence the 1. Smaller components are repeated: with v = 1
        // and maxV = 2 both picture rows read plane row 1, and with h = 1 and maxH = 2 pixel 5
        // reads sample 2.
        const UInt16* line = p.rows.data() + (1 + py * p.v / maxV) * p.width;
        for (std::size_t x = 0; x < width; ++x) {
          const unsigned sample = (unsigned(line[x * p.h / maxH]) << scan.pointTransform) & mask;
          out[x * std::size_t(nc) + std::size_t(c)] = reversibleRGB ? UInt8(0) : UInt8(std::min(255u, sample >> shift));
        }
      }
      if (reversibleRGB) {
        const UInt16* ys = planes[0].rows.data() + planes[0].width;
        const UInt16* bs = planes[1].rows.data() + planes[1].width;
        const UInt16* rs = planes[2].rows.data() + planes[2].width;
        for (std::size_t x = 0; x < width; ++x) {
          // The planes hold a luma, blue minus green and red minus green, the differences raised
          // by 0x100. R, G, B of 200, 100, 50 are stored as 112, 206, 356: (206 + 356 - 512) >> 2
          // is 12, so g = 100, and red is 356 + 100 - 256 = 200.
          const int g = int(ys[x]) - ((int(bs[x]) + int(rs[x]) - 0x200) >> 2);
          out[3 * x] = clampByte(int(rs[x]) + g - 0x100);
          out[3 * x + 1] = clampByte(g);
          out[3 * x + 2] = clampByte(int(bs[x]) + g - 0x100);
        }
      }
      if (ycc) convertYCbCrRow(out.data(), width, nc);
      storeDecodedRow(out.data(), width, nc, wantedComponents, invert, true,
                      destination + (y0 + py) * destinationBytesPerRow, destinationBytesPerRow);
    }
    for (int c = 0; c < nc; ++c) {
      Plane& p = planes[std::size_t(c)];
      // The last plane row becomes row 0, because the next MCU row's first line predicts from it.
      std::copy_n(p.rows.begin() + long(p.v * p.width), p.width, p.rows.begin());
    }
  }
  const bool complete = rows == height;
  const bool damaged = in.damaged();
  if (damage) {
    damage->ended = in.ended();
    damage->corrupt = in.corrupt();
  }
  return (complete && !damaged && (f.precision <= 8 || reversibleRGB)) ? 1 : 2;
}

// ---- lossless encoder ---------------------------------------------------------------

namespace {

// The luminance DC table of the JPEG standard (K.3), enough for 8-bit differences.
constexpr UInt8 kTableCounts[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
constexpr UInt8 kTableValues[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

struct EncodingTable {
  UInt16 code[12];
  UInt8 size[12];
};

// Assigns codes by the rule of buildHuffmanTable, indexed by difference category: category 0 gets
// 00, category 1 gets 010.
constexpr EncodingTable makeEncodingTable() {
  EncodingTable t{};
  int code = 0, k = 0;
  for (int l = 1; l <= 16; ++l) {
    for (int n = 0; n < kTableCounts[l - 1]; ++n, ++k) {
      t.code[kTableValues[k]] = UInt16(code++);
      t.size[kTableValues[k]] = UInt8(l);
    }
    code <<= 1;
  }
  return t;
}
constexpr EncodingTable kEncoding = makeEncodingTable();

}  // namespace

LosslessEncoder::LosslessEncoder(std::FILE* file, int width, int height, int components)
    : file_(file), width_(width), height_(height), components_(components),
      previous_(std::size_t(width) * std::size_t(components)) {
  out_.reserve(1 << 16);
}

// Gathers 64 KiB before writing. A failed write only sets failed_, so encoding carries on and
// finish reports it.
void LosslessEncoder::putByte(UInt8 b) {
  out_.push_back(b);
  if (out_.size() >= (1 << 16)) {
    if (std::fwrite(out_.data(), 1, out_.size(), file_) != out_.size()) failed_ = true;
    out_.clear();
  }
}

// Entropy-coded bits pass through here, so the zero after an FF byte is stuffed here and not in
// putByte, which also writes real markers. Fewer than 8 bits stay held between calls, and high
// bits of code beyond count are masked off.
void LosslessEncoder::putBits(UInt32 code, int count) {
  bitBuffer_ = (bitBuffer_ << count) | (code & ((1u << count) - 1));
  bitCount_ += count;
  while (bitCount_ >= 8) {
    const UInt8 b = UInt8(bitBuffer_ >> (bitCount_ - 8));
    putByte(b);
    if (b == 0xFF) putByte(0);
    bitCount_ -= 8;
  }
  bitBuffer_ &= (1u << bitCount_) - 1;
}

void LosslessEncoder::writeSegment(int marker, const UInt8* prefix, std::size_t prefixLength, const UInt8* data,
                                   std::size_t dataLength) {
  const std::size_t n = 2 + prefixLength + dataLength;
  putByte(0xFF);
  putByte(UInt8(marker));
  putByte(UInt8(n >> 8));
  putByte(UInt8(n));
  for (std::size_t i = 0; i < prefixLength; ++i) putByte(prefix[i]);
  for (std::size_t i = 0; i < dataLength; ++i) putByte(data[i]);
}

bool LosslessEncoder::writeHeaders(bool jfif, int horizontalDensity, int verticalDensity,
                                   const std::vector<Segment>& segments) {
  // Checked before the first byte is put, so a refusal leaves nothing written. The length field
  // has 16 bits and counts itself, which leaves 65,533 bytes for prefix and data.
  for (const Segment& s : segments)
    if (2 + s.prefixLength + s.dataLength > 65535) return false;
  putByte(0xFF);
  putByte(0xD8);
  if (jfif) {
    const UInt8 app0[14] = {'J', 'F', 'I', 'F', 0, 1, 1, 1, UInt8(horizontalDensity >> 8), UInt8(horizontalDensity),
                            UInt8(verticalDensity >> 8), UInt8(verticalDensity), 0, 0};
    writeSegment(0xE0, app0, sizeof app0, nullptr, 0);
  }
  if (components_ > 1) {  // samples stored as they come: RGB or CMYK, no colour transform
    const UInt8 app14[12] = {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 0};
    writeSegment(0xEE, app14, sizeof app14, nullptr, 0);
  }
  for (const Segment& s : segments) writeSegment(s.marker, s.prefix, s.prefixLength, s.data, s.dataLength);
  // The leading zero is class 0, table 0, the table the scan header selects for each component.
  UInt8 dht[1 + 16 + 12] = {0x00};
  std::memcpy(dht + 1, kTableCounts, 16);
  std::memcpy(dht + 17, kTableValues, 12);
  writeSegment(0xC4, dht, sizeof dht, nullptr, 0);
  // Indexed by the component count less one, with ids for 1, 3 and 4 components. The scan header
  // repeats the frame's ids in the same order, which readLosslessHeaders insists on.
  static constexpr UInt8 kIds[4][4] = {{1}, {}, {'R', 'G', 'B'}, {'C', 'M', 'Y', 'K'}};
  UInt8 sof[6 + 12] = {8, UInt8(height_ >> 8), UInt8(height_), UInt8(width_ >> 8), UInt8(width_), UInt8(components_)};
  UInt8 sos[1 + 8 + 3] = {UInt8(components_)};
  for (int c = 0; c < components_; ++c) {
    sof[6 + 3 * c] = kIds[components_ - 1][c];
    sof[7 + 3 * c] = 0x11;
    sof[8 + 3 * c] = 0;
    sos[1 + 2 * c] = kIds[components_ - 1][c];
    sos[2 + 2 * c] = 0x00;
  }
  writeSegment(0xC3, sof, 6 + 3 * std::size_t(components_), nullptr, 0);
  sos[1 + 2 * components_] = 1;  // predictor 1 (left neighbour)
  sos[2 + 2 * components_] = 0;
  sos[3 + 2 * components_] = 0;  // point transform 0
  writeSegment(0xDA, sos, 4 + 2 * std::size_t(components_), nullptr, 0);
  return true;
}

// Takes one row of width times components interleaved bytes; calls beyond the height are ignored.
void LosslessEncoder::encodeRow(const UInt8* row) {
  if (rowsDone_ >= height_) return;
  const std::size_t n = previous_.size();
  const std::size_t nc = std::size_t(components_);
  for (std::size_t i = 0; i < n; ++i) {
    // The first pixel predicts from the one above, or from 128 in the top row; other samples
    // predict from the same component one pixel to the left. This mirrors decodeLosslessToRows
    // under predictor 1.
    const int prediction = i < nc ? (rowsDone_ == 0 ? 128 : previous_[i]) : row[i - nc];
    const int diff = int(row[i]) - prediction;
    const int magnitude = diff < 0 ? -diff : diff;
    // s becomes the bit length of the magnitude: 3 for 5, and at most 8 for 255, within the 12
    // table entries.
    int s = 0;
    while ((1 << s) <= magnitude) ++s;
    putBits(kEncoding.code[s], kEncoding.size[s]);
    // A negative difference is sent as diff - 1 cut to s bits: for -5 the low three bits of -6 are
    // 010, which decodeDifference turns back into -5.
    if (s) putBits(UInt32(diff < 0 ? diff - 1 : diff), s);
  }
  std::memcpy(previous_.data(), row, n);
  ++rowsDone_;
}

bool LosslessEncoder::finish() {
  // Must precede EOI, or the 1 to 7 bits still held would be lost; putBits stuffs a zero if the
  // padded byte comes out as FF.
  if (bitCount_ > 0) putBits(0x7F, 8 - bitCount_);  // pad with one bits
  putByte(0xFF);
  putByte(0xD9);
  if (!out_.empty() && std::fwrite(out_.data(), 1, out_.size(), file_) != out_.size()) failed_ = true;
  out_.clear();
  // Fewer rows than the height also count as failure. The file is left open.
  return !failed_ && rowsDone_ == height_;
}

}  // namespace od::jpegcodec
