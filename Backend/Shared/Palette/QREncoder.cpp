/*
 * Turns a text into a QR symbol and returns it as packed bits. The text is cut into runs by
 * character class, runs are merged where that shortens the stream, and the smallest version that
 * fits is looked up. The stream is then padded, split into blocks with error correction,
 * interleaved, laid into the module matrix and masked. All stages share the encoder's state: the
 * level must be set before a version is chosen, and version and size before the matrix is built.
 * The padding continues the very stream that the version choice left in data_ and bitLength_.
 */
#include "Backend/Shared/Palette/QREncoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace od {
namespace {

// ---- Tables of ISO/IEC 18004 ------------------------------------------------------------

// Error-correction codewords per block and number of blocks, by level (L, M, Q, H) and version.
constexpr SInt8 kECCPerBlock[4][41] = {
    {-1, 7,  10, 15, 20, 26, 18, 20, 24, 30, 18, 20, 24, 26, 30, 22, 24, 28, 30, 28, 28,
     28, 28, 30, 30, 26, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {-1, 10, 16, 26, 18, 24, 16, 18, 22, 22, 26, 30, 22, 22, 24, 24, 28, 28, 26, 26, 26,
     26, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28},
    {-1, 13, 22, 18, 26, 18, 24, 18, 22, 20, 24, 28, 26, 24, 20, 30, 24, 28, 28, 26, 30,
     28, 30, 30, 30, 30, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {-1, 17, 28, 22, 16, 22, 28, 26, 26, 24, 28, 24, 28, 22, 24, 24, 30, 28, 28, 26, 28,
     30, 24, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
};
// Versions index both tables directly, so column 0 is filler. Version 5 at level Q has 4 blocks of
// 18 error-correction codewords each.
constexpr SInt8 kBlocks[4][41] = {
    {-1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 4, 4, 4, 4, 4, 6, 6, 6, 6, 7, 8,
     8, 9, 9, 10, 12, 12, 12, 13, 14, 15, 16, 17, 18, 19, 19, 20, 21, 22, 24, 25},
    {-1, 1, 1, 1, 2, 2, 4, 4, 4, 5, 5, 5, 8, 9, 9, 10, 10, 11, 13, 14, 16,
     17, 17, 18, 20, 21, 23, 25, 26, 28, 29, 31, 33, 35, 37, 38, 40, 43, 45, 47, 49},
    {-1, 1, 1, 2, 2, 4, 4, 6, 6, 8, 8, 8, 10, 12, 16, 12, 17, 16, 18, 21, 20,
     23, 23, 25, 27, 29, 34, 34, 35, 38, 40, 43, 45, 48, 51, 53, 56, 59, 62, 65, 68},
    {-1, 1, 1, 2, 4, 4, 4, 5, 6, 8, 8, 11, 11, 16, 16, 18, 16, 19, 21, 25, 25,
     25, 34, 30, 32, 35, 37, 40, 42, 45, 48, 51, 54, 57, 60, 63, 66, 70, 74, 77, 81},
};
constexpr SInt32 kMaxBits = SInt32(kQRMaxSegments) * 8;  // 23,648: version 40 at level L
// Count-indicator widths by mode and version group.
constexpr SInt32 kCountWidth[3][3] = {{10, 12, 14}, {9, 11, 13}, {8, 16, 16}};
// Modes are numbered 0 for digits, 1 for alphanumeric and 2 for 8-bit data; that number indexes
// this table and kCountWidth.
constexpr UInt32 kModeIndicator[3] = {1, 2, 4};

/// All codewords of a version: the modules that are not function modules, / 8.
SInt32 totalCodewords(SInt32 version) {
  // Version 1 gives 208 modules, 26 codewords. The division by 8 drops leftover modules: version 2
  // has 359, so 44 codewords and 7 modules without data.
  SInt32 modules = (16 * version + 128) * version + 64;
  if (version >= 2) {
    const SInt32 align = version / 7 + 2;
    modules -= (25 * align - 10) * align - 55;
    if (version >= 7)
      modules -= 36;
  }
  return modules / 8;
}
// Within a group the count indicators keep their width, so one bit stream serves all of its
// versions.
SInt32 groupOf(SInt32 version) { return version <= 9 ? 0 : (version <= 26 ? 1 : 2); }

/// Alignment pattern centres of a version (none for version 1).
std::vector<SInt32> alignmentCentres(SInt32 version) {
  if (version == 1)
    return {};
  const SInt32 count = version / 7 + 2;
  // Centres are spaced evenly back from the far edge, and the first gap takes what is left over.
  // Version 7 gives a step of 16 and centres 6, 22 and 38. Version 32 is set by hand because the
  // formula would give 28.
  const SInt32 step = version == 32 ? 26 : (version * 4 + count * 2 + 1) / (count * 2 - 2) * 2;
  std::vector<SInt32> centres(static_cast<std::size_t>(count));
  centres[0] = 6;
  for (SInt32 i = count - 1, position = version * 4 + 17 - 7; i >= 1; --i, position -= step)
    centres[std::size_t(i)] = position;
  return centres;
}

// Arithmetic in GF(256) by logarithms to base 2, reduced by 0x11D. Two logarithms add up to at
// most 508, so the repeated exp table needs no modulo. Zero has no logarithm; log[0] is filler and
// multiply tests for zero itself. 2 x 128 is exp[1 + 7] = 0x1D.
struct GaloisField {
  UInt8 exp[512];
  UInt8 log[256];
  GaloisField() {
    unsigned x = 1;
    for (int i = 0; i < 255; ++i) {
      exp[i] = UInt8(x);
      log[x] = UInt8(i);
      x <<= 1;
      if (x & 0x100)
        x ^= 0x11D;
    }
    for (int i = 255; i < 512; ++i) exp[i] = exp[i - 255];
    log[0] = 0;
  }
  UInt8 multiply(UInt8 a, UInt8 b) const { return (a && b) ? exp[log[a] + log[b]] : 0; }
};
const GaloisField& field() {
  // Built on the first call; C++ guarantees that concurrent first calls construct it once.
  static const GaloisField f;
  return f;
}

/// The generator polynomial of degree n: the product of (x - a^i), i below n; leading
/// coefficient 1 left out, highest power first.
std::vector<UInt8> generator(SInt32 n) {
  // Starts from the polynomial 1 and multiplies in one factor per pass, with subtraction being
  // XOR. Going upwards in j reads g[j + 1] before this pass changes it. For n = 2 the coefficients
  // go from 0, 1 to 1, 1 and then 3, 2, which is x^2 + 3x + 2.
  const GaloisField& f = field();
  std::vector<UInt8> g(std::size_t(n), 0);
  g[std::size_t(n - 1)] = 1;
  UInt8 root = 1;
  for (SInt32 i = 0; i < n; ++i) {
    for (SInt32 j = 0; j < n; ++j) {
      g[std::size_t(j)] = f.multiply(g[std::size_t(j)], root);
      if (j + 1 < n)
        g[std::size_t(j)] ^= g[std::size_t(j + 1)];
    }
    root = f.multiply(root, 2);
  }
  return g;
}

// Function modules carry their own dark flag and are left alone by data and masks. A data module
// keeps its plain bit beside the masked one, so another mask can be tried without placing the
// codewords again.
enum : UInt8 { kFunction = 0x20, kFunctionDark = 0x10, kDataBit = 0x02, kMaskedBit = 0x01 };

}  // namespace

// ---- Characters and segments ----------------------------------------------------------

SInt32 qrDataCodewordCount(SInt32 version, SInt32 level) {
  if (version < 1 || version > 40 || level < 0 || level > 3)
    return 0;
  // Version 5 at level Q: 134 - 18 x 4 = 62.
  return totalCodewords(version) - SInt32(kECCPerBlock[level][version]) * kBlocks[level][version];
}

bool isQRNumericChar(UInt8 c) { return c >= '0' && c <= '9'; }

SInt32 qrAlphanumericValue(UInt8 c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'Z')
    return c - 'A' + 10;
  static constexpr char kOthers[] = " $%*+-./:";
  const char* at = std::strchr(kOthers, c);
  // strchr also finds the terminating zero, so a NUL character has to be excluded separately. A
  // slash is at index 7 and gets 43.
  return (c && at) ? SInt32(36 + (at - kOthers)) : -1;
}

bool isQRAlphanumericChar(UInt8 c) { return qrAlphanumericValue(c) >= 0; }

SInt32 qrSegmentBitLength(SInt32 mode, SInt32 n, SInt32 group) {
  // Five digits in group 0 take 4 + 10 for the head, 10 for three digits and 7 for the last two,
  // 31 bits in all.
  const SInt32 head = 4 + kCountWidth[mode][group];
  switch (mode) {
    case 0: return head + 10 * (n / 3) + (n % 3 == 1 ? 4 : (n % 3 == 2 ? 7 : 0));
    case 1: return head + 11 * (n / 2) + 6 * (n % 2);
    default: return head + 8 * n;
  }
}

// Writes the highest bit first and returns the next free position, or -1 when the stream is full.
// A negative position is passed on, so calls can be chained and checked once. Bits are only ever
// set, which is why the buffer must be zeroed before a stream starts.
SInt32 QREncoderState::appendQRBits(SInt32 position, UInt32 value, SInt32 count) {
  if (position < 0 || position + count > kMaxBits)
    return -1;
  for (SInt32 i = count - 1; i >= 0; --i, ++position)
    if ((value >> i) & 1)
      data_[std::size_t(position >> 3)] |= UInt8(0x80 >> (position & 7));
  return position;
}

// The best division into runs depends on the group, since wider count fields make short runs
// dearer. On failure bitLength_ is -1.
bool QREncoderState::encodeQRSegments(const UInt8* text, SInt32 length, SInt32 group) {
  const auto classOf = [](UInt8 c) -> UInt8 { return isQRNumericChar(c) ? 0 : (isQRAlphanumericChar(c) ? 1 : 2); };
  segments_.clear();
  for (SInt32 i = 0; i < length; ++i) {
    const UInt8 mode = classOf(text[i]);
    if (!segments_.empty() && segments_.back().mode == mode) {
      ++segments_.back().count;
      continue;
    }
    // More runs than the segment list holds: no symbol holds such a text (every run
    // costs at least 4 + 8 bits), so it is turned away here rather than overrun the list.
    if (segments_.size() == kQRMaxSegments) {
      bitLength_ = -1;
      return false;
    }
    segments_.push_back({mode, 1});
  }
  auto& runs = segments_;
  const auto bits = [group](const Segment& s) { return qrSegmentBitLength(s.mode, s.count, group); };
  const auto erase = [&runs](std::size_t i) { runs.erase(runs.begin() + std::ptrdiff_t(i)); };

  // Numeric and alphanumeric neighbours merge when one alphanumeric run is shorter.
  for (std::size_t j = 0; j + 1 < runs.size();) {
    const Segment a = runs[j], b = runs[j + 1];
    // The modes add up to 1 only for a numeric run beside an alphanumeric one.
    if (a.mode + b.mode != 1) {
      ++j;
      continue;
    }
    // In group 0 a letter and a digit cost 19 + 18 = 37 bits apart and 24 merged. A letter
    // followed by 20 digits costs 100 apart and 129 merged, so those runs stay.
    const SInt32 apart = bits(a) + bits(b);
    const SInt32 merged = qrSegmentBitLength(1, a.count + b.count, group);
    if (merged >= apart) {
      ++j;
      continue;
    }
    // Before merging, see whether an adjoining 8-bit run could take over one of the two for no
    // more bits. In xA12345 (group 0) the A joins the x: 31 + 28 = 59 bits, against 20 + 46 = 66
    // for x followed by one alphanumeric run.
    bool leftStands = false, rightStands = false;
    SInt32 left = 0, right = 0;
    if (j >= 1 && runs[j - 1].mode == 2) {
      left = bits(b) + qrSegmentBitLength(2, runs[j - 1].count + a.count, group);
      leftStands = !(bits(runs[j - 1]) + merged < left);
    }
    if (j + 2 < runs.size() && runs[j + 2].mode == 2) {
      right = bits(a) + qrSegmentBitLength(2, b.count + runs[j + 2].count, group);
      rightStands = !(bits(runs[j + 2]) + merged < right);
    }
    if (leftStands && rightStands) {
      if (left < right)
        rightStands = false;
      else
        leftStands = false;
    }
    if (leftStands) {
      runs[j - 1].count += a.count;
      erase(j);
    } else if (rightStands) {
      runs[j + 2].count += b.count;
      erase(j + 1);
    } else {
      // Neighbouring runs must differ in mode, so the new alphanumeric run also absorbs an
      // alphanumeric run on either side.
      if (j + 2 < runs.size() && runs[j + 2].mode == 1) {
        runs[j + 1].count += runs[j + 2].count;
        erase(j + 2);
      }
      runs[j] = {1, a.count + runs[j + 1].count};
      erase(j + 1);
      if (j >= 1 && runs[j - 1].mode == 1) {
        runs[j - 1].count += runs[j].count;
        erase(j);
      }
    }
  }

  // Neighbours merge into one 8-bit run when that saves bits.
  const SInt32 byteHead = 4 + kCountWidth[2][group];
  for (std::size_t t = 0; t + 1 < runs.size();) {
    const SInt32 apart = bits(runs[t]) + bits(runs[t + 1]);
    // Cost of the pair as 8-bit data. Behind an 8-bit run it needs no head of its own, and an
    // 8-bit run after it loses its head. For a1b in group 0 the first pair costs 38 apart and 16 +
    // 12 - 12 = 16 merged, and the whole text shrinks from 58 bits to 36.
    SInt32 merged = 8 * (runs[t].count + runs[t + 1].count);
    if (!(t >= 1 && runs[t - 1].mode == 2))
      merged += byteHead;
    if (t + 2 < runs.size() && runs[t + 2].mode == 2)
      merged -= byteHead;
    if (merged >= apart) {
      ++t;
      continue;
    }
    // The run at t goes into the 8-bit run before it, and t steps back so that it again names the
    // left half of the pair.
    if (t >= 1 && runs[t - 1].mode == 2) {
      runs[t - 1].count += runs[t].count;
      erase(t);
      --t;
    }
    if (t + 2 < runs.size() && runs[t + 2].mode == 2) {
      runs[t + 1].count += runs[t + 2].count;
      erase(t + 2);
    }
    runs[t] = {2, runs[t].count + runs[t + 1].count};
    erase(t + 1);
    // The grown run may now make a merge with the run before it worthwhile, so that pair is tried
    // again.
    if (t > 0)
      --t;
  }

  // The bit stream.
  data_.fill(0);
  SInt32 position = 0;
  const UInt8* p = text;
  for (const Segment& s : runs) {
    position = appendQRBits(position, kModeIndicator[s.mode], 4);
    // A count too large for its field loses its top bits, but then the text fits no version of the
    // group anyway. The 8-bit field of group 0 ends at 255, while version 9 at level L holds 232
    // codewords.
    position = appendQRBits(position, UInt32(s.count), kCountWidth[s.mode][group]);
    SInt32 i = 0;
    switch (s.mode) {
      case 0:
        for (; i + 3 <= s.count; i += 3)
          position = appendQRBits(position, UInt32((p[i] - '0') * 100 + (p[i + 1] - '0') * 10 + (p[i + 2] - '0')), 10);
        if (s.count - i == 2)
          position = appendQRBits(position, UInt32((p[i] - '0') * 10 + (p[i + 1] - '0')), 7);
        else if (s.count - i == 1)
          position = appendQRBits(position, UInt32(p[i] - '0'), 4);
        break;
      case 1:
        // Two characters form one number in base 45: AB is 45 x 10 + 11 = 461. The largest, 2,024,
        // still fits 11 bits.
        for (; i + 2 <= s.count; i += 2)
          position = appendQRBits(position, UInt32(45 * qrAlphanumericValue(p[i]) + qrAlphanumericValue(p[i + 1])), 11);
        if (i < s.count)
          position = appendQRBits(position, UInt32(qrAlphanumericValue(p[i])), 6);
        break;
      default:
        for (; i < s.count; ++i) position = appendQRBits(position, p[i], 8);
    }
    p += s.count;
    if (position < 0)
      break;
  }
  bitLength_ = position;
  return position >= 0;
}

// Begins at the group of the requested version and returns the smallest version that fits from
// there on, or 0. A requested version at or above the result lies in the same group, so the stream
// encoded here has the right count widths for it too.
SInt32 QREncoderState::chooseQRVersion(SInt32 requested, const UInt8* text, SInt32 length) {
  static constexpr SInt32 kFirst[3] = {1, 10, 27}, kLast[3] = {9, 26, 40};
  for (SInt32 group = requested == 0 ? 0 : groupOf(requested); group < 3; ++group) {
    if (!encodeQRSegments(text, length, group))
      continue;
    // The terminator is not counted, as it may be cut short when the symbol is full.
    const SInt32 needed = (bitLength_ + 7) / 8;
    for (SInt32 v = kFirst[group]; v <= kLast[group]; ++v)
      if (qrDataCodewordCount(v, level_) >= needed)
        return v;
  }
  return 0;
}

// ---- Error correction -------------------------------------------------------------------

void QREncoderState::computeQRErrorCorrection(UInt8* block, SInt32 dataCount, SInt32 eccCount) {
  // block holds the data followed by room for the remainder; long division by the generator.
  const std::vector<UInt8> g = generator(eccCount);
  const GaloisField& f = field();
  UInt8* remainder = block + dataCount;
  std::fill(remainder, remainder + eccCount, 0);
  for (SInt32 i = 0; i < dataCount; ++i) {
    // The generator's leading 1 would cancel the current byte. That term is left out of g, and the
    // shift drops the byte instead.
    const UInt8 factor = block[i] ^ remainder[0];
    std::memmove(remainder, remainder + 1, std::size_t(eccCount - 1));
    remainder[eccCount - 1] = 0;
    if (factor)
      for (SInt32 k = 0; k < eccCount; ++k) remainder[k] ^= f.multiply(g[std::size_t(k)], factor);
  }
}

// ---- Module matrix ----------------------------------------------------------------------

void QREncoderState::setFunction(SInt32 column, SInt32 row, bool dark) {
  module(column, row) = UInt8(kFunction | (dark ? kFunctionDark : 0));
}

void QREncoderState::placeQRFinderPattern(SInt32 cx, SInt32 cy) {
  // The 7 x 7 finder with its light separator ring.
  for (SInt32 dy = -4; dy <= 4; ++dy)
    for (SInt32 dx = -4; dx <= 4; ++dx) {
      const SInt32 x = cx + dx, y = cy + dy;
      if (x < 0 || y < 0 || x >= size_ || y >= size_)
        continue;
      // Distance from the centre counted in square rings: 0, 1 and 3 are dark, 2 and the separator
      // 4 light. The separator's outer sides fall off the symbol, hence the range test above.
      const SInt32 d = std::max(std::abs(dx), std::abs(dy));
      setFunction(x, y, d != 2 && d != 4);
    }
}

void QREncoderState::placeQRAlignmentPattern(SInt32 cx, SInt32 cy) {
  for (SInt32 dy = -2; dy <= 2; ++dy)
    for (SInt32 dx = -2; dx <= 2; ++dx) setFunction(cx + dx, cy + dy, std::max(std::abs(dx), std::abs(dy)) != 1);
}

void QREncoderState::placeQRVersionInformation() {
  if (version_ < 7)
    return;
  // Appends a 12-bit BCH remainder to the version number. rem stays below 4,096, so rem >> 11 is 0
  // or 1 and decides whether the divisor is XORed in. Version 7 gives 0x07C94.
  UInt32 rem = UInt32(version_);
  for (int i = 0; i < 12; ++i) rem = (rem << 1) ^ ((rem >> 11) * 0x1F25);
  const UInt32 bits = UInt32(version_) << 12 | rem;
  for (SInt32 i = 0; i < 18; ++i) {
    const bool dark = (bits >> i) & 1;
    // The 18 bits fill a block of 3 by 6 beside the top-right finder and its mirror image at the
    // bottom left.
    const SInt32 a = size_ - 11 + i % 3, b = i / 3;
    setFunction(a, b, dark);
    setFunction(b, a, dark);
  }
}

void QREncoderState::placeQRFunctionPatterns() {
  placeQRFinderPattern(3, 3);
  placeQRFinderPattern(size_ - 4, 3);
  placeQRFinderPattern(3, size_ - 4);
  // Format areas, light until the mask is known.
  for (SInt32 i = 0; i < 9; ++i) {
    setFunction(8, i, false);
    setFunction(i, 8, false);
  }
  for (SInt32 i = 0; i < 8; ++i) {
    setFunction(size_ - 1 - i, 8, false);
    setFunction(8, size_ - 1 - i, false);
  }
  placeQRVersionInformation();
  // A centre that is already a function module lies in one of the three finder corners and gets no
  // alignment pattern.
  const std::vector<SInt32> centres = alignmentCentres(version_);
  for (SInt32 y : centres)
    for (SInt32 x : centres)
      if (!(module(x, y) & kFunction))
        placeQRAlignmentPattern(x, y);
  // Timing comes after the alignment patterns: drawn earlier, it would mark the centres on row and
  // column 6 as taken and those patterns would be skipped. It also follows the format areas, which
  // turned (8, 6) and (6, 8) light.
  for (SInt32 i = 8; i < size_ - 8; ++i) {
    setFunction(i, 6, i % 2 == 0);
    setFunction(6, i, i % 2 == 0);
  }
}

void QREncoderState::placeQRCodewords() {
  const SInt32 total = totalCodewords(version_) * 8;
  SInt32 i = 0;
  for (SInt32 right = size_ - 1; right >= 1; right -= 2) {
    if (right == 6)
      right = 5;  // the vertical timing column
    // The size is 4 x version + 17, so the rightmost pair of columns runs upwards and the pairs
    // then alternate. The jump from 6 to 5 keeps the alternation going.
    const bool upward = ((right + 1) & 2) == 0;
    for (SInt32 vert = 0; vert < size_; ++vert) {
      const SInt32 y = upward ? size_ - 1 - vert : vert;
      for (SInt32 j = 0; j < 2; ++j) {
        UInt8& m = module(right - j, y);
        if (m & kFunction)
          continue;
        // Modules left after the last codeword become light data modules and are masked like the
        // others.
        if (i < total && ((codewords_[std::size_t(i >> 3)] >> (7 - (i & 7))) & 1))
          m = kDataBit | kMaskedBit;
        else
          m = 0;
        ++i;
      }
    }
  }
}

void QREncoderState::applyQRMask(SInt32 mask) {
  for (SInt32 x = 0; x < size_; ++x)
    for (SInt32 y = 0; y < size_; ++y) {
      UInt8& m = module(x, y);
      if (m & kFunction)
        continue;
      bool invert = false;
      switch (mask) {
        case 0: invert = (y + x) % 2 == 0; break;
        case 1: invert = y % 2 == 0; break;
        case 2: invert = x % 3 == 0; break;
        case 3: invert = (y + x) % 3 == 0; break;
        case 4: invert = (y / 2 + x / 3) % 2 == 0; break;
        case 5: invert = (y * x) % 2 + (y * x) % 3 == 0; break;
        case 6: invert = ((y * x) % 2 + (y * x) % 3) % 2 == 0; break;
        case 7: invert = ((y * x) % 3 + (y + x) % 2) % 2 == 0; break;
        default: break;
      }
      // The result is worked out from the plain data bit, so masks replace each other instead of
      // adding up, and a mask of -1 restores the plain data.
      const bool bit = ((m & kDataBit) != 0) != invert;
      m = UInt8((m & kDataBit) | (bit ? kMaskedBit : 0));
    }
}

void QREncoderState::placeQRFormatInformation(SInt32 mask) {
  // The standard codes the levels L, M, Q, H as 1, 0, 3, 2.
  static constexpr UInt32 kLevelBits[4] = {1, 0, 3, 2};
  const UInt32 data = kLevelBits[level_] << 3 | UInt32(mask);
  UInt32 rem = data;
  for (int i = 0; i < 10; ++i) rem = (rem << 1) ^ ((rem >> 9) * 0x537);
  // The XOR keeps the area from being all light: level M with mask 0 has data and remainder 0 and
  // is written as 0x5412.
  const UInt32 bits = (data << 10 | rem) ^ 0x5412;
  const auto bit = [bits](SInt32 i) { return ((bits >> i) & 1) != 0; };
  // First copy, bent around the top-left finder; row and column 6 are stepped over because they
  // belong to the timing patterns. The second copy is split between the other two finders.
  for (SInt32 i = 0; i <= 5; ++i) setFunction(8, i, bit(i));
  setFunction(8, 7, bit(6));
  setFunction(8, 8, bit(7));
  setFunction(7, 8, bit(8));
  for (SInt32 i = 9; i < 15; ++i) setFunction(14 - i, 8, bit(i));
  for (SInt32 i = 0; i < 8; ++i) setFunction(size_ - 1 - i, 8, bit(i));
  for (SInt32 i = 8; i < 15; ++i) setFunction(8, size_ - 15 + i, bit(i));
  // This module is dark in every symbol, whatever the format bits.
  setFunction(8, size_ - 8, true);
}

SInt32 QREncoderState::scoreQRMaskPenalty() const {
  const SInt32 n = size_;
  const auto dark = [this](SInt32 x, SInt32 y) { return isDark(x, y); };
  SInt32 penalty = 0;
  // Runs of five or more, in rows (line = y, position = x) and columns.
  for (int pass = 0; pass < 2; ++pass) {
    const auto at = [&](SInt32 line, SInt32 i) { return pass == 0 ? dark(i, line) : dark(line, i); };
    // A light module or the symbol's edge.
    const auto lightOrOut = [&](SInt32 line, SInt32 i) { return i < 0 || i >= n || !at(line, i); };
    for (SInt32 line = 0; line < n; ++line) {
      SInt32 run = 1;
      // The extra turn at i = n closes a run that reaches the edge. A run of 7 costs 3 + 2 = 5.
      for (SInt32 i = 1; i <= n; ++i) {
        if (i < n && at(line, i) == at(line, i - 1)) {
          ++run;
          continue;
        }
        if (run >= 5)
          penalty += 3 + (run - 5);
        run = 1;
      }
      // Dark-light-dark-dark-dark-light-dark with light on both sides and four light
      // modules (or the edge) on one side.
      for (SInt32 i = 0; i + 7 <= n; ++i) {
        static constexpr bool kPattern[7] = {true, false, true, true, true, false, true};
        bool match = true;
        for (SInt32 k = 0; k < 7 && match; ++k) match = at(line, i + k) == kPattern[k];
        if (!match || !lightOrOut(line, i - 1) || !lightOrOut(line, i + 7))
          continue;
        const bool before = lightOrOut(line, i - 2) && lightOrOut(line, i - 3) && lightOrOut(line, i - 4);
        const bool after = lightOrOut(line, i + 8) && lightOrOut(line, i + 9) && lightOrOut(line, i + 10);
        if (before || after)
          penalty += 40;
      }
    }
  }
  SInt32 light = 0;
  for (SInt32 y = 0; y < n; ++y)
    for (SInt32 x = 0; x < n; ++x) {
      light += !dark(x, y);
      // Blocks of 2 x 2 may overlap, so a 3 x 3 area of one colour counts four times and costs 12.
      if (x + 1 < n && y + 1 < n) {
        const bool c = dark(x, y);
        if (dark(x + 1, y) == c && dark(x, y + 1) == c && dark(x + 1, y + 1) == c)
          penalty += 3;
      }
    }
  const SInt32 percent = light * 100 / (n * n);
  // Ten points for each full 5 percent away from an even balance: 43 percent light is 7 away and
  // costs 10.
  penalty += 10 * (std::abs(50 - percent) / 5);
  return penalty;
}

void QREncoderState::buildQRModuleMatrix() {
  matrix_.fill(0);
  placeQRFunctionPatterns();
  placeQRCodewords();
  // A negative mask_ asks for the mask with the lowest penalty, the lower number winning a tie.
  // Format bits are placed before scoring because they differ by mask and count towards the
  // penalty.
  if (mask_ < 0) {
    SInt32 best = -1, bestScore = 0;
    for (SInt32 m = 0; m < 8; ++m) {
      applyQRMask(m);
      placeQRFormatInformation(m);
      const SInt32 score = scoreQRMaskPenalty();
      if (best < 0 || score < bestScore)
        best = m, bestScore = score;
      applyQRMask(-1);  // back to the unmasked data
    }
    mask_ = best;
  }
  applyQRMask(mask_);
  placeQRFormatInformation(mask_);
  // Leaves plain 0 and 1 for the output. The flags are gone after this, so masking or placing
  // again needs a full rebuild.
  for (SInt32 x = 0; x < size_; ++x)
    for (SInt32 y = 0; y < size_; ++y) module(x, y) = isDark(x, y) ? 1 : 0;
}

void QREncoderState::setQROutputBit(UInt8* output, SInt32 index) const {
  // index counts from 1 and the top bit comes first: 10 sets 0x40 in byte 1. Bits are only added,
  // so output must have been cleared.
  const SInt32 i = index - 1;
  output[i >> 3] |= UInt8(0x80 >> (i & 7));
}

// ---- Encoding ---------------------------------------------------------------------------

SInt32 QREncoderState::encode(SInt32 level, SInt32 version, const UInt8* text, SInt32 length, UInt8* output) {
  if (!output)
    return -1;
  // Clearing before the other checks means that a failed call leaves a blank output. The buffer
  // must hold kQROutputBytes whatever the version.
  std::memset(output, 0, kQROutputBytes);
  if (level < 0 || level > 3 || version < 0 || version > 40 || !text)
    return -1;
  level_ = level;
  mask_ = -1;
  // A length of 0 means a zero-terminated text; an empty one fails below.
  if (length == 0)
    length = SInt32(std::strlen(reinterpret_cast<const char*>(text)));
  if (length <= 0)
    return -1;
  const SInt32 chosen = chooseQRVersion(version, text, length);
  if (chosen == 0 || (version != 0 && version < chosen))
    return -1;
  version_ = version != 0 ? version : chosen;
  size_ = 4 * version_ + 17;

  // Terminator, byte boundary, then the pad codewords 236 and 17 in turn.
  const SInt32 capacity = qrDataCodewordCount(version_, level_);
  // The terminator is four zero bits, or fewer if less room is left: version 1 at level L holds
  // 152 bits, so a stream of 150 gets two.
  SInt32 position = appendQRBits(bitLength_, 0, std::min(4, capacity * 8 - bitLength_));
  position = (position + 7) & ~7;
  for (SInt32 k = position / 8, pad = 0; k < capacity; ++k, pad ^= 1) data_[std::size_t(k)] = pad ? 0x11 : 0xEC;

  // Blocks: the short ones first, the long ones with one data codeword more.
  const SInt32 blocks = kBlocks[level_][version_], ecc = kECCPerBlock[level_][version_];
  const SInt32 total = totalCodewords(version_);
  // Version 5 at level Q: 134 codewords in 4 blocks leave 2 over, so two blocks hold 15 data
  // codewords and two hold 16, together 62.
  const SInt32 shortBlocks = blocks - total % blocks;
  const SInt32 shortData = total / blocks - ecc;
  std::vector<UInt8> eccBytes(std::size_t(blocks * ecc));
  SInt32 out = 0, offset = 0;
  for (SInt32 b = 0; b < blocks; ++b) {
    const SInt32 count = shortData + (b < shortBlocks ? 0 : 1);
    work_.fill(0);
    std::memcpy(work_.data(), data_.data() + offset, std::size_t(count));
    computeQRErrorCorrection(work_.data(), count, ecc);
    std::memcpy(eccBytes.data() + b * ecc, work_.data() + count, std::size_t(ecc));
    offset += count;
  }
  // Takes one codeword from each block in turn, so local damage is spread over several blocks. The
  // last round, i = shortData, finds codewords only in the long blocks.
  for (SInt32 i = 0; i <= shortData; ++i) {
    SInt32 start = 0;
    for (SInt32 b = 0; b < blocks; ++b) {
      const SInt32 count = shortData + (b < shortBlocks ? 0 : 1);
      if (i < count)
        codewords_[std::size_t(out++)] = data_[std::size_t(start + i)];
      start += count;
    }
  }
  for (SInt32 i = 0; i < ecc; ++i)
    for (SInt32 b = 0; b < blocks; ++b) codewords_[std::size_t(out++)] = eccBytes[std::size_t(b * ecc + i)];

  buildQRModuleMatrix();
  // Rows follow each other without padding: at size 21 the second row starts at bit 21, inside
  // byte 2.
  for (SInt32 y = 0; y < size_; ++y)
    for (SInt32 x = 0; x < size_; ++x)
      if (module(x, y))
        setQROutputBit(output, y * size_ + x + 1);
  return size_;
}

// Returns the side of the symbol in modules, from 21 for version 1 to 177 for version 40, or -1
// when the arguments are invalid or the text does not fit.
SInt32 encodeQRCode(SInt32 level, SInt32 version, const UInt8* text, SInt32 length, UInt8* output) {
  // One encoder per call: the working state is never shared between callers.
  auto encoder = std::make_unique<QREncoderState>();
  return encoder->encode(level, version, text, length, output);
}

}  // namespace od
