#include "Backend/Formats/TIFF/CCITTCodec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/ProgressReporter.h"
#include "Backend/Utils/StringLists/StringLists.h"

namespace od {

namespace {

// ---- Code words of the string lists ---------------------------------------------------

/// Fill-tolerant end-of-line words: 10 to 31 zero bits before the one.
constexpr int kMostExtraEndOfLineZeros = 21;
/// Walks that may fail before a decoder gives up on finding a word.
constexpr int kMostWordRestarts = 201;
/// The encoders write their buffer out after a row once this many bits are waiting.
constexpr SInt64 kEncoderFlushBits = 32776;

bool addWords(FaxCodeTree* tree, std::optional<std::string> (*lookup)(SInt32), SInt32 first, SInt32 last,
              SInt32 firstValue, SInt32 step) {
  for (SInt32 index = first; index <= last; ++index) {
    const std::optional<std::string> word = lookup(index);
    if (!word || !addFaxCodeWord(tree, SInt16(firstValue + (index - first) * step), *word)) return false;
  }
  return true;
}

bool addEndOfLineForms(FaxCodeTree* tree, const std::string& word, SInt16 value) {
  for (int extra = 0; extra <= kMostExtraEndOfLineZeros; ++extra)
    if (!addFaxCodeWord(tree, value, std::string(std::size_t(extra), '0') + word)) return false;
  return true;
}

bool fillFaxCodeTrees(SInt16 kind, FaxCodeTree* white, FaxCodeTree* black, FaxCodeTree* mode,
                      FaxCodeTree* uncompressed) {
  if (!addWords(white, getFaxWhiteTerminatingCodeWord, 1, 64, 0, 1) ||
      !addWords(black, getFaxBlackTerminatingCodeWord, 1, 64, 0, 1) ||
      !addWords(white, getFaxWhiteMakeUpCodeWord, 1, 27, 64, 64) ||
      !addWords(black, getFaxBlackMakeUpCodeWord, 1, 27, 64, 64) ||
      !addWords(white, getFaxExtendedMakeUpCodeWord, 1, 13, 1792, 64) ||
      !addWords(black, getFaxExtendedMakeUpCodeWord, 1, 13, 1792, 64))
    return false;
  if (kind == kFaxTreesOneDimensional) {
    const std::optional<std::string> eol = getFaxEndOfLineCodeWord(1);
    if (!eol || !addEndOfLineForms(white, *eol, kFaxEndOfLine) || !addEndOfLineForms(black, *eol, kFaxEndOfLine))
      return false;
  }
  if (kind == kFaxTreesTwoDimensional) {
    const std::optional<std::string> next1D = getFaxEndOfLineTagCodeWord(1);
    const std::optional<std::string> next2D = getFaxEndOfLineTagCodeWord(2);
    if (!next1D || !next2D) return false;
    for (FaxCodeTree* tree : {white, black, mode})
      if (!addEndOfLineForms(tree, *next1D, kFaxEndOfLineNextOneDimensional) ||
          !addEndOfLineForms(tree, *next2D, kFaxEndOfLineNextTwoDimensional))
        return false;
  }
  if (kind == kFaxTreesTwoDimensional || kind == kFaxTreesG4) {
    static constexpr SInt16 kModeValues[] = {kFaxPassMode, kFaxHorizontalMode, 10000, 10001, 10002,
                                             10003,        9999,               9998,  9997};
    for (SInt32 index = 1; index <= 9; ++index) {
      const std::optional<std::string> word = getFaxModeCodeWord(index);
      if (!word || !addFaxCodeWord(mode, kModeValues[index - 1], *word)) return false;
    }
  }
  if (kind == kFaxTreesG4) {
    const std::optional<std::string> endOfBlock = getFaxModeCodeWord(10);
    const std::optional<std::string> entrance = getFaxModeCodeWord(11);
    if (!endOfBlock || !entrance || !addFaxCodeWord(mode, kFaxEndOfBlock, *endOfBlock) ||
        !addFaxCodeWord(mode, kFaxUncompressedEntrance, *entrance))
      return false;
  }
  return addWords(uncompressed, getFaxUncompressedModeCodeWord, 1, 16, kFaxUncompressedFirst, 1);
}

// ---- Bits of rows ----------------------------------------------------------------------
// Rows are addressed by absolute bit index from the buffer start, most significant first.

inline bool testRowBit(const UInt8* p, SInt64 bit) { return (p[bit >> 3] >> (7 - (bit & 7))) & 1; }

void setRowBits(UInt8* p, SInt64 from, SInt64 to) {
  if (from >= to) return;
  SInt64 firstByte = from >> 3, lastByte = (to - 1) >> 3;
  const UInt8 headMask = UInt8(0xFF >> (from & 7));
  const UInt8 tailMask = UInt8(0xFF << (7 - ((to - 1) & 7)));
  if (firstByte == lastByte) {
    p[firstByte] |= UInt8(headMask & tailMask);
    return;
  }
  p[firstByte] |= headMask;
  if (lastByte > firstByte + 1) std::memset(p + firstByte + 1, 0xFF, std::size_t(lastByte - firstByte - 1));
  p[lastByte] |= tailMask;
}

/// The first bit index in [from, end) whose pixel is black (or white when !black); end when
/// none (also when from is at or past end).
SInt64 findRowBit(const UInt8* p, SInt64 from, SInt64 end, bool black) {
  if (from >= end) return end;
  while ((from & 7) && from < end) {
    if (testRowBit(p, from) == black) return from;
    ++from;
  }
  while (from + 8 <= end) {
    const UInt8 byte = black ? p[from >> 3] : UInt8(~p[from >> 3]);
    if (byte) return from + std::countl_zero(byte);
    from += 8;
  }
  for (; from < end; ++from)
    if (testRowBit(p, from) == black) return from;
  return end;
}

/// Rows of one bit per pixel.
struct BitPixels {
  static bool black(const UInt8* p, SInt64 at) { return testRowBit(p, at); }
  static void fill(UInt8* p, SInt64 from, SInt64 to) { setRowBits(p, from, to); }
  static SInt64 find(const UInt8* p, SInt64 from, SInt64 end, bool black) { return findRowBit(p, from, end, black); }
};

/// Rows of one byte per pixel (non-zero black).
struct BytePixels {
  static bool black(const UInt8* p, SInt64 at) { return p[at] != 0; }
  static void fill(UInt8* p, SInt64 from, SInt64 to) {
    if (from < to) std::memset(p + from, 0xFF, std::size_t(to - from));
  }
  static SInt64 find(const UInt8* p, SInt64 from, SInt64 end, bool black) {
    for (; from < end; ++from)
      if ((p[from] != 0) == black) return from;
    return std::max(from, end);
  }
};

/// The next code word's value (see decodeFaxCodeWord). exact: bits that begin no word are
/// kFaxNoCodeWord, but for a run of zero bits, which is fill before an end of line: the
/// word is read again from the last 11 zeros before the next one bit.
SInt16 readFaxCodeWord(const FaxCodeTree* root, const UInt8* data, SInt64* bitPosition, SInt64 limit,
                       SInt16 bitOrder, bool exact) {
  if (!root || root->nodes.empty() || !bitPosition) return kFaxEndOfData;
  const FaxCodeNode* nodes = root->nodes.data();
  const bool msbFirst = bitOrder == 1;
  const auto bitAt = [&](SInt64 p) {
    const UInt8 byte = data[p >> 3];
    return msbFirst ? (byte >> (7 - (p & 7))) & 1 : (byte >> (p & 7)) & 1;
  };
  SInt64 start = *bitPosition;
  SInt64 position = start;
  SInt32 node = 0;
  int restarts = 0;
  bool onlyZeros = true;
  for (;;) {
    if (position >= limit || position < 0) {
      *bitPosition = std::max(position, SInt64(0));
      return kFaxEndOfData;
    }
    const int bit = bitAt(position);
    ++position;
    const SInt32 next = nodes[node].child[bit];
    onlyZeros = onlyZeros && bit == 0;
    if (next == 0) {
      if (exact) {
        if (!onlyZeros) {
          *bitPosition = position;
          return kFaxNoCodeWord;
        }
        while (position < limit && !bitAt(position)) ++position;
        if (position >= limit) {
          *bitPosition = limit;
          return kFaxEndOfData;
        }
        start = position = std::max(start + 1, position - 11);
        node = 0;
        onlyZeros = true;
        continue;
      }
      if (restarts == kMostWordRestarts) {
        *bitPosition = position;
        return 0;
      }
      ++restarts;
      position = ++start;
      node = 0;
      continue;
    }
    node = next;
    if (nodes[node].value != kFaxInnerNode) {
      *bitPosition = position;
      return nodes[node].value;
    }
  }
}

// ---- Reading code words ----------------------------------------------------------------

/// The coded bits of one decoding call.
struct FaxBits {
  const UInt8* data;
  SInt64 position;
  SInt64 limit;
  SInt16 bitOrder;
  bool exact = false;  // rows held to the width (readFaxCodeWord)

  SInt16 word(const FaxCodeTree* tree) { return readFaxCodeWord(tree, data, &position, limit, bitOrder, exact); }

  /// The words of one run up to its terminating word (below 64): *length gets the sum of the
  /// non-negative words; returns the last word (negative for an end of line or of data).
  SInt16 run(const FaxCodeTree* tree, SInt64* length) {
    *length = 0;
    for (;;) {
      const SInt16 value = word(tree);
      if (value >= 0) *length += value;
      if (value < 64) return value;
    }
  }

  /// No row left: only zero bits (fill) remain up to the limit. Every code word holds a
  /// set bit, so a last row of a single vertical word (one bit) is still decoded.
  bool exhausted() const {
    SInt64 p = position;
    for (; p < limit && (p & 7); ++p)
      if (bitAt(p)) return false;
    for (; p + 8 <= limit; p += 8)
      if (data[p >> 3]) return false;
    for (; p < limit; ++p)
      if (bitAt(p)) return false;
    return true;
  }

  bool bitAt(SInt64 p) const {
    const UInt8 byte = data[p >> 3];
    return (bitOrder == 1 ? byte >> (7 - (p & 7)) : byte >> (p & 7)) & 1;
  }
};

void reportRow(ProgressReporter* reporter, SInt64 row, SInt32 progressBase, SInt32 progressTotal, UInt8* cancelByte) {
  const SInt64 total = progressTotal > 0 ? progressTotal : 1;
  UInt8 ignored = 0;
  reportProgressStoreCancelByte(reporter, SInt32((row + progressBase + 1) * 100 / total),
                                cancelByte ? cancelByte : &ignored);
}

/// Output rows addressed in pixel units (bits or bytes) from the buffer start.
template <class Pixels>
struct FaxRows {
  UInt8* base;
  SInt64 stride;  // units between rows
  SInt64 width;   // pixels per row, at most the stride

  void paint(SInt64 row, SInt64 from, SInt64 to) const {
    from = std::max<SInt64>(from, 0);
    to = std::min(to, width);
    if (from < to) Pixels::fill(base, row * stride + from, row * stride + to);
  }
};

/// One row of T.4 two-dimensional or T.6 coding: a0, its colour, and the reference row.
template <class Pixels>
struct TwoDimensionalRow {
  const FaxRows<Pixels>& rows;
  SInt64 row;
  bool hasReference;  // false: the all-white row before the first
  SInt64 a0 = -1;
  bool black = false;

  void findB1B2(SInt64* b1, SInt64* b2) const {
    const SInt64 width = rows.width;
    if (!hasReference) {
      *b1 = *b2 = width;
      return;
    }
    const SInt64 start = (row - 1) * rows.stride;
    SInt64 x = std::max<SInt64>(a0, 0);
    if (x >= width) {
      *b1 = *b2 = width;
      return;
    }
    if (a0 >= 0) x = Pixels::find(rows.base, start + x, start + width, black) - start;
    x = Pixels::find(rows.base, start + x, start + width, !black) - start;
    *b1 = x;
    *b2 = Pixels::find(rows.base, start + x, start + width, black) - start;
  }

  /// Applies a vertical, pass or horizontal word; false for any other value.
  bool apply(SInt16 value, FaxBits& bits, const FaxCodeTree* white, const FaxCodeTree* blackTree) {
    const SInt64 from = std::max<SInt64>(a0, 0);
    if (value >= 9997 && value <= 10003) {
      SInt64 b1, b2;
      findB1B2(&b1, &b2);
      // A changing element before a0 or past the row's end is a code the row cannot hold.
      const SInt64 a1 = b1 + (value - kFaxVerticalZero);
      if (a1 < a0 + 1 || a1 > rows.width) return false;
      if (black) rows.paint(row, from, a1);
      black = !black;
      a0 = std::max<SInt64>(a1, 0);
      return true;
    }
    if (value == kFaxPassMode) {
      SInt64 b1, b2;
      findB1B2(&b1, &b2);
      if (black) rows.paint(row, from, b2);
      a0 = b2;
      return true;
    }
    if (value == kFaxHorizontalMode) {
      // Each of the two runs ends in a terminating word, and together they stay in the row.
      SInt64 first, second;
      if (bits.run(black ? blackTree : white, &first) < 0) return false;
      if (bits.run(black ? white : blackTree, &second) < 0) return false;
      const SInt64 a1 = from + first;
      const SInt64 a2 = a1 + second;
      if (a2 > rows.width) return false;
      if (black)
        rows.paint(row, from, a1);
      else
        rows.paint(row, a1, a2);
      a0 = a2;
      return true;
    }
    return false;
  }
};

bool validRows(const UInt8* data, SInt64 limit, const UInt8* output, SInt32 rowCount, SInt32 width, SInt64 stride) {
  return (data || limit <= 0) && (output || rowCount <= 0) && rowCount >= 0 && width >= 0 && stride >= 0 &&
         limit >= 0;
}

/// One one-dimensional row of runs ended by an end-of-line word (or the limit). endOfLine
/// says whether a value ends a row; *tag gets the end-of-line word that ended it.
/// skipLeading: an end of line before any run is skipped (at most once when *skipOnce).
enum class LineEnd { endOfLine, limit, failure };

template <class IsEndOfLine>
LineEnd decodeOneDimensionalRow(FaxBits& bits, const FaxCodeTree* white, const FaxCodeTree* black,
                                const FaxRows<BitPixels>& rows, SInt64 row, bool ignoreEmptyEndOfLine,
                                bool* skipOnce, IsEndOfLine isEndOfLine, SInt64* rowSum, SInt16* tag) {
  bool isBlack = false;
  *rowSum = 0;
  // Held to the width, a row ends with its runs' sum at it.
  const auto ended = [&](LineEnd end) { return !bits.exact || *rowSum == rows.width ? end : LineEnd::failure; };
  for (;;) {
    SInt64 length;
    const SInt16 last = bits.run(isBlack ? black : white, &length);
    if (isBlack) rows.paint(row, *rowSum, *rowSum + length);
    *rowSum += length;
    if (bits.exact && *rowSum > rows.width) return LineEnd::failure;
    if (last < 0) {
      // Writers end the last row without an end of line; its pad bits hold no word.
      if (last == kFaxEndOfData && *rowSum >= rows.width) return ended(LineEnd::limit);
      if (!isEndOfLine(last)) return LineEnd::failure;
      if (*rowSum == 0 && (ignoreEmptyEndOfLine || *skipOnce)) {
        *skipOnce = false;
        isBlack = false;
        continue;
      }
      *tag = last;
      return ended(LineEnd::endOfLine);
    }
    isBlack = !isBlack;
    if (bits.position >= bits.limit) return ended(LineEnd::limit);
  }
}

// ---- Writing code words ----------------------------------------------------------------

struct FaxWord {
  UInt32 bits = 0;  // the word's bits, first bit highest, in the low `length` bits
  UInt8 length = 0;
};

struct FaxEncodingWords {
  std::array<FaxWord, 64> terminating[2];
  std::array<FaxWord, 28> makeUp[2];  // index run / 64
  std::array<FaxWord, 14> extended;   // index (run - 1728) / 64
  std::array<FaxWord, 11> mode;       // by mode number
};

FaxWord toFaxWord(const std::optional<std::string>& text) {
  FaxWord word;
  if (!text) return word;
  for (char c : *text) word.bits = word.bits << 1 | (c == '0' ? 0u : 1u);
  word.length = UInt8(text->size());
  return word;
}

const FaxEncodingWords& faxEncodingWords() {
  static const FaxEncodingWords words = [] {
    FaxEncodingWords w;
    for (SInt32 i = 0; i < 64; ++i) {
      w.terminating[0][std::size_t(i)] = toFaxWord(getFaxWhiteTerminatingCodeWord(i + 1));
      w.terminating[1][std::size_t(i)] = toFaxWord(getFaxBlackTerminatingCodeWord(i + 1));
    }
    for (SInt32 i = 1; i <= 27; ++i) {
      w.makeUp[0][std::size_t(i)] = toFaxWord(getFaxWhiteMakeUpCodeWord(i));
      w.makeUp[1][std::size_t(i)] = toFaxWord(getFaxBlackMakeUpCodeWord(i));
    }
    for (SInt32 i = 1; i <= 13; ++i) w.extended[std::size_t(i)] = toFaxWord(getFaxExtendedMakeUpCodeWord(i));
    for (SInt32 i = 1; i <= 10; ++i) w.mode[std::size_t(i)] = toFaxWord(getFaxModeCodeWord(i));
    return w;
  }();
  return words;
}

void putFaxWord(UInt8* buffer, SInt64* bitPosition, FaxWord word, SInt16 bitOrder) {
  SInt64 p = *bitPosition;
  for (int i = word.length - 1; i >= 0; --i, ++p) {
    const UInt8 mask = bitOrder == 1 ? UInt8(0x80 >> (p & 7)) : UInt8(1 << (p & 7));
    if ((word.bits >> i) & 1)
      buffer[p >> 3] |= mask;
    else
      buffer[p >> 3] &= UInt8(~mask);
  }
  *bitPosition = p;
}

/// Hands the words of a run of a colour to emit: make-up words up to 1791, extended make-up
/// words (at most 2560 each) beyond, then the terminating word.
template <class Emit>
void emitRunWords(SInt64 length, SInt16 colour, Emit emit) {
  const FaxEncodingWords& words = faxEncodingWords();
  const int c = colour ? 1 : 0;
  if (length < 0) length = 0;
  while (length >= 64) {
    if (length <= 1791) {
      emit(words.makeUp[c][std::size_t(length / 64)]);
      length %= 64;
    } else {
      const SInt64 k = std::min<SInt64>((length - 1728) / 64, 13);
      emit(words.extended[std::size_t(k)]);
      length -= 1728 + 64 * k;
    }
  }
  emit(words.terminating[c][std::size_t(length)]);
}

/// The encoders' output: the caller's buffer, written to the fork when it fills (before a
/// word that might not fit) and after a row once kEncoderFlushBits are waiting.
struct FaxEncoderOutput {
  ODBContextManager* context;
  UInt8* buffer;
  SInt64 capacityBits;
  SInt16 bitOrder;
  FSIORefNum fork;
  int alertMode;
  SInt64 position = 0;
  UInt32 written = 0;
  bool failed = false;

  /// Writes the whole bytes and moves the partial byte to the buffer start.
  void flushWholeBytes() {
    const SInt64 whole = position >> 3;
    if (failed || whole == 0) return;
    if (!writeForkBytesReportingError(context, fork, UInt32(whole), buffer, alertMode)) {
      failed = true;
      return;
    }
    written += UInt32(whole);
    if (position & 7) buffer[0] = buffer[whole];
    position &= 7;
  }
  void put(FaxWord word) {
    if (failed) return;
    // Any word is at most 24 bits; the row-end flush alone cannot bound a row's code.
    if (position + 32 > capacityBits) flushWholeBytes();
    if (!failed) putFaxWord(buffer, &position, word, bitOrder);
  }
  void putRun(SInt64 length, bool black) {
    emitRunWords(length, black ? 1 : 0, [this](FaxWord word) { put(word); });
  }
  void padToByte() { put(FaxWord{0, UInt8((8 - (position & 7)) & 7)}); }
  void endRow() {
    if (position >= kEncoderFlushBits) flushWholeBytes();
  }
  bool finish() {
    if (failed) return false;
    padToByte();  // clears the unused bits of the last byte
    const SInt64 bytes = position >> 3;
    if (bytes > 0) {
      if (!writeForkBytesReportingError(context, fork, UInt32(bytes), buffer, alertMode)) return false;
      written += UInt32(bytes);
    }
    return true;
  }
};

/// Flushes write at most 2^30 bytes at once, so a larger buffer is used only that far.
SInt64 encoderCapacityBits(SInt64 bufferBytes) { return std::min<SInt64>(bufferBytes, SInt64(1) << 30) * 8; }

bool validEncoderCall(const UInt8* pixels, const UInt8* buffer, SInt64 bufferBytes, SInt64 rowBytes, SInt32 width,
                      SInt32 rowCount) {
  return buffer && bufferBytes >= 8 && rowBytes >= 0 && width >= 0 && rowCount >= 0 && (pixels || rowCount == 0) &&
         SInt64(width) <= rowBytes * 8;
}

}  // namespace

// ---- Trees -----------------------------------------------------------------------------

bool addFaxCodeWord(FaxCodeTree* root, SInt16 value, std::string_view word) {
  if (!root) return false;
  try {
    if (root->nodes.empty()) root->nodes.push_back({kFaxInnerNode, {0, 0}});
    SInt32 node = 0;
    for (char c : word) {
      const int bit = c == '0' ? 0 : 1;
      SInt32 next = root->nodes[std::size_t(node)].child[bit];
      if (next == 0) {
        next = SInt32(root->nodes.size());
        root->nodes.push_back({kFaxInnerNode, {0, 0}});
        root->nodes[std::size_t(node)].child[bit] = next;
      }
      node = next;
    }
    root->nodes[std::size_t(node)].value = value;
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void freeFaxCodeTree(FaxCodeTree* root) { delete root; }

bool buildFaxCodeTrees(SInt16 kind, FaxCodeTree** white, FaxCodeTree** black, FaxCodeTree** mode,
                       FaxCodeTree** uncompressed) {
  if (!white || !black || !mode || !uncompressed) return false;
  *white = *black = *mode = *uncompressed = nullptr;
  if (kind < kFaxTreesModifiedHuffman || kind > kFaxTreesG4) return false;
  FaxCodeTree* trees[4] = {};
  bool ok = true;
  for (FaxCodeTree*& tree : trees) {
    tree = new (std::nothrow) FaxCodeTree;
    if (!tree || !addFaxCodeWord(tree, kFaxInnerNode, "")) ok = false;
  }
  if (ok) ok = fillFaxCodeTrees(kind, trees[0], trees[1], trees[2], trees[3]);
  if (!ok) {
    for (FaxCodeTree* tree : trees) freeFaxCodeTree(tree);
    return false;
  }
  *white = trees[0];
  *black = trees[1];
  *mode = trees[2];
  *uncompressed = trees[3];
  return true;
}

FaxCodeTreeSet::~FaxCodeTreeSet() {
  for (FaxCodeTree* tree : {white, black, mode, uncompressed}) freeFaxCodeTree(tree);
}

bool FaxCodeTreeSet::build(SInt16 kind) {
  for (FaxCodeTree* tree : {white, black, mode, uncompressed}) freeFaxCodeTree(tree);
  return buildFaxCodeTrees(kind, &white, &black, &mode, &uncompressed);
}

SInt16 decodeFaxCodeWord(const FaxCodeTree* root, const UInt8* data, SInt64* bitPosition, SInt64 limit,
                         SInt16 bitOrder) {
  return readFaxCodeWord(root, data, bitPosition, limit, bitOrder, false);
}

// ---- Decoders --------------------------------------------------------------------------

bool decodeModifiedHuffmanRows(const FaxCodeTree* white, const FaxCodeTree* black, const UInt8* data, SInt64 limit,
                               UInt8* output, SInt32 rowCount, SInt32 width, SInt64 rowBytes, SInt16 bitOrder,
                               ProgressReporter* reporter, SInt32 progressBase, SInt32 progressTotal,
                               UInt8* cancelByte) {
  if (!white || !black || !validRows(data, limit, output, rowCount, width, rowBytes)) return false;
  const FaxRows<BitPixels> rows{output, rowBytes * 8, std::min<SInt64>(width, rowBytes * 8)};
  // Rows start on a byte and hold no end of line: bits that begin no run word are damage.
  FaxBits bits{data, 0, limit, bitOrder, true};
  for (SInt64 row = 0; row < rowCount; ++row) {
    bits.position = (bits.position + 7) & ~SInt64(7);
    SInt64 column = 0;
    bool isBlack = false;
    while (column < width) {
      SInt64 length;
      if (bits.run(isBlack ? black : white, &length) < 0) return false;
      if (column + length > width) return false;  // a run past the row's end
      if (isBlack) rows.paint(row, column, column + length);
      column += length;
      isBlack = !isBlack;
    }
    reportRow(reporter, row, progressBase, progressTotal, cancelByte);
  }
  return true;
}

bool decodeG3OneDimensionalRows(const FaxCodeTree* white, const FaxCodeTree* black, const UInt8* data, SInt64 limit,
                                UInt8* output, SInt32 rowCount, SInt32 width, SInt64 rowStrideBits,
                                SInt16 bitOrder, ProgressReporter* reporter, SInt32 progressBase,
                                SInt32 progressTotal, UInt8* cancelByte, SInt32* maxRowLength,
                                SInt32* rowsDecoded, bool exactRows) {
  SInt32 ignoredMax = 0, ignoredRows = 0;
  if (!maxRowLength) maxRowLength = &ignoredMax;
  if (!rowsDecoded) rowsDecoded = &ignoredRows;
  *maxRowLength = 0;
  *rowsDecoded = 0;
  if (!white || !black || !validRows(data, limit, output, rowCount, width, rowStrideBits)) return false;
  const FaxRows<BitPixels> rows{output, rowStrideBits, std::min<SInt64>(width, rowStrideBits)};
  FaxBits bits{data, 0, limit, bitOrder, exactRows};
  bool skipOnce = true;
  const auto isEndOfLine = [](SInt16 value) { return value == kFaxEndOfLine; };
  for (SInt64 row = 0; row < rowCount; ++row) {
    if (bits.exhausted()) return !exactRows;
    // The end of line before the first row is skipped once; a call for one row skips any.
    bool skip = row == 0 && skipOnce;
    SInt64 rowSum;
    SInt16 tag;
    if (decodeOneDimensionalRow(bits, white, black, rows, row, rowCount == 1, &skip, isEndOfLine, &rowSum, &tag) ==
        LineEnd::failure)
      return false;
    if (row == 0) skipOnce = skip;
    *maxRowLength = SInt32(std::clamp<SInt64>(rowSum, *maxRowLength, 0x7FFFFFFF));
    ++*rowsDecoded;
    reportRow(reporter, row, progressBase, progressTotal, cancelByte);
  }
  return true;
}

bool decodeG3TwoDimensionalRows(const FaxCodeTree* white, const FaxCodeTree* black, const FaxCodeTree* mode,
                                const UInt8* data, SInt64 limit, UInt8* output, SInt32 rowCount, SInt32 width,
                                SInt64 rowStrideBits, SInt16 bitOrder, ProgressReporter* reporter,
                                SInt32 progressBase, SInt32 progressTotal, UInt8* cancelByte,
                                SInt32* maxRowLength, SInt32* rowsDecoded, bool exactRows) {
  SInt32 ignoredMax = 0, ignoredRows = 0;
  if (!maxRowLength) maxRowLength = &ignoredMax;
  if (!rowsDecoded) rowsDecoded = &ignoredRows;
  *maxRowLength = 0;
  *rowsDecoded = 0;
  if (!white || !black || !mode || !validRows(data, limit, output, rowCount, width, rowStrideBits)) return false;
  const FaxRows<BitPixels> rows{output, rowStrideBits, std::min<SInt64>(width, rowStrideBits)};
  FaxBits bits{data, 0, limit, bitOrder, exactRows};
  bool skipOnce = true;
  bool oneDimensional = true;
  const auto isEndOfLine = [](SInt16 value) {
    return value == kFaxEndOfLineNextOneDimensional || value == kFaxEndOfLineNextTwoDimensional;
  };
  for (SInt64 row = 0; row < rowCount; ++row) {
    if (bits.exhausted()) return !exactRows;
    SInt16 tag = kFaxEndOfLineNextOneDimensional;
    if (oneDimensional || row == 0) {
      bool skip = row == 0 && skipOnce;
      SInt64 rowSum;
      const LineEnd end = decodeOneDimensionalRow(bits, white, black, rows, row, false, &skip, isEndOfLine,
                                                  &rowSum, &tag);
      if (end == LineEnd::failure) return false;
      if (row == 0) skipOnce = skip;
      *maxRowLength = SInt32(std::clamp<SInt64>(rowSum, *maxRowLength, 0x7FFFFFFF));
    } else {
      TwoDimensionalRow<BitPixels> coding{rows, row, true};
      for (;;) {
        const SInt16 value = bits.word(mode);
        if (coding.apply(value, bits, white, black) || value == 0) continue;
        if (value == kFaxEndOfData && coding.a0 >= rows.width) break;  // a last row without end of line
        if (!isEndOfLine(value) || (exactRows && coding.a0 != rows.width)) return false;
        tag = value;
        break;
      }
    }
    oneDimensional = tag == kFaxEndOfLineNextOneDimensional;
    ++*rowsDecoded;
    reportRow(reporter, row, progressBase, progressTotal, cancelByte);
  }
  return true;
}

namespace {

template <class Pixels>
bool decodeG4RowsAs(const FaxCodeTree* white, const FaxCodeTree* black, const FaxCodeTree* mode,
                    const FaxCodeTree* uncompressed, FaxBits& bits, const FaxRows<Pixels>& rows, SInt32 rowCount,
                    bool reportProgress, ProgressReporter* reporter, SInt32 progressBase, SInt32 progressTotal,
                    UInt8* cancelByte) {
  const SInt64 width = rows.width;
  SInt64 row = 0;
  SInt64 a0 = -1;
  bool isBlack = false;
  // Ends the current row; false when it was the last.
  const auto nextRow = [&]() {
    if (reportProgress) reportRow(reporter, row, progressBase, progressTotal, cancelByte);
    return ++row < rowCount;
  };
  while (row < rowCount) {
    TwoDimensionalRow<Pixels> coding{rows, row, row > 0, a0, isBlack};
    bool rowDone = false;
    while (!rowDone && coding.a0 < width) {
      const SInt16 value = bits.word(mode);
      if (coding.apply(value, bits, white, black)) continue;
      if (value == kFaxEndOfBlock) return true;
      if (value != kFaxUncompressedEntrance) return false;
      // Uncompressed mode: literal pixels, which may run on into the following rows.
      SInt64 x = std::max<SInt64>(coding.a0, 0);
      // Moves x on by n pixels, finishing rows it passes; false after the last row.
      const auto advance = [&](SInt64 n) {
        x += n;
        while (x >= width) {
          if (!nextRow()) return false;
          x -= width;
          rowDone = true;
        }
        return true;
      };
      for (;;) {
        const SInt16 word = bits.word(uncompressed);
        if (word >= 100 && word <= 104) {
          if (!advance(word - 100)) return true;
          rows.paint(row, x, x + 1);
          if (!advance(1)) return true;
        } else if (word == 105) {
          if (!advance(5)) return true;
        } else if (word >= 106 && word <= 115) {
          if (!advance((word - 106) / 2)) return true;
          isBlack = (word - 106) % 2 == 1;
          break;
        } else if (word == kFaxEndOfData) {
          return false;
        }
      }
      if (rowDone) {
        // The row changed inside uncompressed mode: coding goes on in the new row.
        a0 = x;
        break;
      }
      coding.a0 = x;
      coding.black = isBlack;
    }
    if (rowDone) continue;
    a0 = -1;
    isBlack = false;
    if (!nextRow()) return true;
  }
  return true;
}

}  // namespace

bool decodeG4Rows(const FaxCodeTree* white, const FaxCodeTree* black, const FaxCodeTree* mode,
                  const FaxCodeTree* uncompressed, const UInt8* data, SInt64 limit, UInt8* output, SInt32 rowCount,
                  SInt32 width, SInt64 rowBytes, SInt16 bitsPerPixel, SInt16 bitOrder, bool reportProgress,
                  ProgressReporter* reporter, SInt32 progressBase, SInt32 progressTotal, UInt8* cancelByte) {
  if (!white || !black || !mode || !uncompressed || !validRows(data, limit, output, rowCount, width, rowBytes))
    return false;
  // Group 4 has no fill between its words: bits that begin no word are damage, never
  // stepped over to the next word that happens to fit.
  FaxBits bits{data, 0, limit, bitOrder, true};
  if (bitsPerPixel == 8)
    return decodeG4RowsAs(white, black, mode, uncompressed, bits,
                          FaxRows<BytePixels>{output, rowBytes, std::min<SInt64>(width, rowBytes)}, rowCount,
                          reportProgress, reporter, progressBase, progressTotal, cancelByte);
  return decodeG4RowsAs(white, black, mode, uncompressed, bits,
                        FaxRows<BitPixels>{output, rowBytes * 8, std::min<SInt64>(width, rowBytes * 8)}, rowCount,
                        reportProgress, reporter, progressBase, progressTotal, cancelByte);
}

bool decodeFaxLine(const FaxCodeTree* white, const FaxCodeTree* black, const UInt8* data, SInt64 limit, UInt8* row,
                   SInt32 width, SInt16 bitOrder) {
  if (!white || !black || !row || width < 0 || limit < 0 || (!data && limit > 0)) return false;
  const FaxRows<BitPixels> rows{row, (SInt64(width) + 7) & ~SInt64(7), width};
  FaxBits bits{data, 0, limit, bitOrder};
  SInt64 column = 0;
  bool isBlack = false;
  while (column < width) {
    SInt64 length;
    const SInt16 last = bits.run(isBlack ? black : white, &length);
    if (last < 0) {
      if (last != kFaxEndOfLine) return false;
      if (column + length == 0) {
        isBlack = false;
        continue;
      }
      break;
    }
    if (isBlack) rows.paint(0, column, column + length);
    column += length;
    isBlack = !isBlack;
  }
  return true;
}

// ---- Encoders --------------------------------------------------------------------------

void writeFaxRunLength(SInt64 length, SInt16 colour, UInt8* buffer, SInt64* bitPosition, SInt16 bitOrder) {
  if (!buffer || !bitPosition) return;
  emitRunWords(length, colour, [&](FaxWord word) { putFaxWord(buffer, bitPosition, word, bitOrder); });
}

void writeFaxModeCodeWord(SInt16 number, UInt8* buffer, SInt64* bitPosition, SInt16 bitOrder) {
  if (!buffer || !bitPosition || number < 1 || number > 10) return;
  putFaxWord(buffer, bitPosition, faxEncodingWords().mode[std::size_t(number)], bitOrder);
}

bool encodeModifiedHuffmanRows(ODBContextManager* context, const UInt8* pixels, UInt8* buffer, SInt64 bufferBytes,
                               SInt64 rowBytes, SInt32 width, SInt32 rowCount, FSIORefNum forkRefNum,
                               UInt32* bytesWritten, bool mostSignificantFirst, int alertMode) {
  if (bytesWritten) *bytesWritten = 0;
  if (!validEncoderCall(pixels, buffer, bufferBytes, rowBytes, width, rowCount)) return false;
  FaxEncoderOutput out{context, buffer, encoderCapacityBits(bufferBytes), SInt16(mostSignificantFirst ? 1 : 2), forkRefNum, alertMode};
  for (SInt64 row = 0; row < rowCount && !out.failed; ++row) {
    const SInt64 start = row * rowBytes * 8;
    SInt64 column = 0;
    bool isBlack = false;
    do {
      const SInt64 next = findRowBit(pixels, start + column, start + width, !isBlack) - start;
      out.putRun(next - column, isBlack);
      column = next;
      isBlack = !isBlack;
    } while (column < width);
    out.padToByte();
    out.endRow();
  }
  const bool ok = out.finish();
  if (bytesWritten) *bytesWritten = out.written;
  return ok;
}

bool encodeG4Rows(ODBContextManager* context, const UInt8* pixels, UInt8* buffer, SInt64 bufferBytes,
                  SInt64 rowBytes, SInt32 width, SInt32 rowCount, FSIORefNum forkRefNum, UInt32* bytesWritten,
                  bool mostSignificantFirst, int alertMode) {
  if (bytesWritten) *bytesWritten = 0;
  if (!validEncoderCall(pixels, buffer, bufferBytes, rowBytes, width, rowCount)) return false;
  const FaxEncodingWords& words = faxEncodingWords();
  FaxEncoderOutput out{context, buffer, encoderCapacityBits(bufferBytes), SInt16(mostSignificantFirst ? 1 : 2), forkRefNum, alertMode};
  // The input rows serve as their own reference rows (the row before the first is white).
  const FaxRows<BitPixels> rows{const_cast<UInt8*>(pixels), rowBytes * 8, width};
  for (SInt64 row = 0; row < rowCount && !out.failed; ++row) {
    const SInt64 start = row * rows.stride;
    TwoDimensionalRow<BitPixels> coding{rows, row, row > 0};
    while (coding.a0 < width) {
      const SInt64 a0 = coding.a0;
      const SInt64 a1 = findRowBit(pixels, start + (a0 < 0 ? 0 : a0 + 1), start + width, !coding.black) - start;
      SInt64 b1, b2;
      coding.findB1B2(&b1, &b2);
      if (b2 < a1) {
        out.put(words.mode[1]);
        coding.a0 = b2;
      } else if (a1 - b1 >= -3 && a1 - b1 <= 3) {
        static constexpr int kVerticalNumber[] = {9, 8, 7, 3, 4, 5, 6};  // VL3 .. VR3
        out.put(words.mode[std::size_t(kVerticalNumber[a1 - b1 + 3])]);
        coding.a0 = a1;
        coding.black = !coding.black;
      } else {
        const SInt64 a2 = findRowBit(pixels, start + std::min<SInt64>(a1 + 1, width), start + width, coding.black) - start;
        out.put(words.mode[2]);
        out.putRun(a1 - std::max<SInt64>(a0, 0), coding.black);
        out.putRun(a2 - a1, !coding.black);
        coding.a0 = a2;
      }
    }
    out.endRow();
  }
  out.put(words.mode[10]);
  const bool ok = out.finish();
  if (bytesWritten) *bytesWritten = out.written;
  return ok;
}

}  // namespace od
