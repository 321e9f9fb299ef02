// The CCITT fax codec: bilevel rows coded by ITU-T T.4 and T.6. Modified Huffman rows
// (TIFF compression 2), T.4 one- and two-dimensional rows with end-of-line words (Group 3),
// T.6 rows (Group 4, with its uncompressed mode), and the two encoders the TIFF writer uses
// (modified Huffman and T.6).
//
// Decoding walks code trees built once per job from the code words of the string lists.
// Coded data is a byte buffer read as a bit string: bit order 1 reads each byte from its
// most significant bit, any other value from its least significant bit. Every decoder is
// given the number of valid bits and never reads a byte at or beyond it.
//
// Decoded rows hold one bit per pixel (pixel x at bit x from the most significant bit of
// the row's first byte, 1 black); the caller clears them to white first and the decoders
// only set black pixels. The T.6 decoder can write one byte per pixel instead (255 black).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

struct ProgressReporter;
class ODBContextManager;

// Values of the leaves (one numbering for every tree). Runs are 0 to 2560.
inline constexpr SInt16 kFaxInnerNode = -2;
inline constexpr SInt16 kFaxEndOfLine = -1;
inline constexpr SInt16 kFaxEndOfData = -5;
inline constexpr SInt16 kFaxEndOfLineNextOneDimensional = -10;
inline constexpr SInt16 kFaxEndOfLineNextTwoDimensional = -11;
inline constexpr SInt16 kFaxPassMode = -20;
inline constexpr SInt16 kFaxHorizontalMode = -21;
inline constexpr SInt16 kFaxUncompressedEntrance = -30;
inline constexpr SInt16 kFaxEndOfBlock = -50;
/// Bits that begin no code word, where the decoder is held to exact rows.
inline constexpr SInt16 kFaxNoCodeWord = -60;
inline constexpr SInt16 kFaxVerticalZero = 10000;  // VL3..VR3 are 9997..10003
inline constexpr SInt16 kFaxUncompressedFirst = 100;  // uncompressed-mode words 100..115

// Tree kinds.
inline constexpr SInt16 kFaxTreesModifiedHuffman = 0;
inline constexpr SInt16 kFaxTreesOneDimensional = 1;
inline constexpr SInt16 kFaxTreesTwoDimensional = 2;
inline constexpr SInt16 kFaxTreesG4 = 3;

/// One node of a code tree: an inner node holds kFaxInnerNode, a leaf its value.
/// Children are indices into the tree's node table; 0 (the root) means none.
struct FaxCodeNode {
  SInt16 value;
  SInt32 child[2];
};

/// A code tree: the root is node 0. Owned by whoever built it; freeFaxCodeTree frees it.
struct FaxCodeTree {
  std::vector<FaxCodeNode> nodes;
};

/// Builds the white, black, mode and uncompressed trees of a kind (0 modified Huffman, 1
/// T.4 one-dimensional with end of line, 2 T.4 two-dimensional, 3 T.6). False (all four
/// null) for another kind, a missing code word or when memory is short.
bool buildFaxCodeTrees(SInt16 kind, FaxCodeTree** white, FaxCodeTree** black, FaxCodeTree** mode,
                       FaxCodeTree** uncompressed);
/// Frees a tree; null is ignored.
void freeFaxCodeTree(FaxCodeTree* root);
/// Enters a code word (characters 0 and 1; 0 goes to the bit-0 child, any other character to
/// the bit-1 child) with its value; a word ending on an existing node overwrites its value.
/// False when memory is short.
bool addFaxCodeWord(FaxCodeTree* root, SInt16 value, std::string_view word);

/// The four trees of one decoding job, freed together.
struct FaxCodeTreeSet {
  FaxCodeTree* white = nullptr;
  FaxCodeTree* black = nullptr;
  FaxCodeTree* mode = nullptr;
  FaxCodeTree* uncompressed = nullptr;
  FaxCodeTreeSet() = default;
  FaxCodeTreeSet(const FaxCodeTreeSet&) = delete;
  FaxCodeTreeSet& operator=(const FaxCodeTreeSet&) = delete;
  ~FaxCodeTreeSet();
  /// Builds the trees of a kind (freeing any held before); false as buildFaxCodeTrees.
  bool build(SInt16 kind);
};

/// The value of the next code word at *bitPosition (advanced past the bits consumed):
/// kFaxEndOfData when the limit (valid bits) is reached first. Where no word starts, the
/// start moves on one bit, at most 201 times; then 0.
SInt16 decodeFaxCodeWord(const FaxCodeTree* root, const UInt8* data, SInt64* bitPosition, SInt64 limit,
                         SInt16 bitOrder);

/// Modified Huffman rows (kind 0 trees): every row starts on a byte; no end-of-line words.
/// Rows lie rowBytes apart. True when every row decoded.
bool decodeModifiedHuffmanRows(const FaxCodeTree* white, const FaxCodeTree* black, const UInt8* data, SInt64 limit,
                               UInt8* output, SInt32 rowCount, SInt32 width, SInt64 rowBytes, SInt16 bitOrder,
                               ProgressReporter* reporter, SInt32 progressBase, SInt32 progressTotal,
                               UInt8* cancelByte);

/// The two T.4 decoders take no fill-bit setting (the TIFF field t4FillBits): end-of-line
/// words are recognised after any number of zero bits from 10 to 31, with or without fill.
///
/// Rows of a picture whose width is known (exactRows, a TIFF strip) are held to it: bits
/// that begin no code word, a row whose runs do not add up to the width and coded rows
/// fewer than rowCount are damage (false, the rows before it decoded); zero bits of any
/// number before an end of line are fill. Without it (raw fax data, whose width is
/// guessed from the rows) the decoders step over bits that begin no word, paint a row's
/// runs up to the width whatever their sum and end with the data.
///
/// T.4 one-dimensional rows ended by end-of-line words (kind 1 trees); rows lie
/// rowStrideBits apart. *maxRowLength gets the longest row sum, *rowsDecoded the rows ended.
bool decodeG3OneDimensionalRows(const FaxCodeTree* white, const FaxCodeTree* black, const UInt8* data, SInt64 limit,
                                UInt8* output, SInt32 rowCount, SInt32 width, SInt64 rowStrideBits,
                                SInt16 bitOrder, ProgressReporter* reporter, SInt32 progressBase,
                                SInt32 progressTotal, UInt8* cancelByte, SInt32* maxRowLength,
                                SInt32* rowsDecoded, bool exactRows = false);

/// T.4 two-dimensional rows (kind 2 trees): each row ends with a tagged end of line that
/// chooses the next row's coding; the first row is one-dimensional.
bool decodeG3TwoDimensionalRows(const FaxCodeTree* white, const FaxCodeTree* black, const FaxCodeTree* mode,
                                const UInt8* data, SInt64 limit, UInt8* output, SInt32 rowCount, SInt32 width,
                                SInt64 rowStrideBits, SInt16 bitOrder, ProgressReporter* reporter,
                                SInt32 progressBase, SInt32 progressTotal, UInt8* cancelByte,
                                SInt32* maxRowLength, SInt32* rowsDecoded, bool exactRows = false);

/// T.6 rows (kind 3 trees), uncompressed mode included. bitsPerPixel 8 writes one byte per
/// pixel (255 black), any other value one bit. Progress only when reportProgress is set.
/// The end of facsimile block ends decoding with success.
bool decodeG4Rows(const FaxCodeTree* white, const FaxCodeTree* black, const FaxCodeTree* mode,
                  const FaxCodeTree* uncompressed, const UInt8* data, SInt64 limit, UInt8* output, SInt32 rowCount,
                  SInt32 width, SInt64 rowBytes, SInt16 bitsPerPixel, SInt16 bitOrder, bool reportProgress,
                  ProgressReporter* reporter, SInt32 progressBase, SInt32 progressTotal, UInt8* cancelByte);

/// One modified Huffman row that may carry end-of-line words (kind 1 trees).
bool decodeFaxLine(const FaxCodeTree* white, const FaxCodeTree* black, const UInt8* data, SInt64 limit, UInt8* row,
                   SInt32 width, SInt16 bitOrder);

/// Appends the words of a run (make-up, extended make-up, terminating) of a colour
/// (0 white, 1 black) at *bitPosition. The buffer must have room for them.
void writeFaxRunLength(SInt64 length, SInt16 colour, UInt8* buffer, SInt64* bitPosition, SInt16 bitOrder);
/// Appends a two-dimensional word: 1 pass, 2 horizontal, 3 V0, 4-6 VR1-VR3, 7-9 VL1-VL3,
/// 10 end of facsimile block. Other numbers write nothing.
void writeFaxModeCodeWord(SInt16 number, UInt8* buffer, SInt64* bitPosition, SInt16 bitOrder);

/// Encodes rows of one bit per pixel (1 black, rows rowBytes apart) as modified Huffman
/// rows, each padded to a byte, into the caller's buffer of bufferBytes bytes (at least 8),
/// which is written to the fork whenever it fills and in chunks of 4,097 bytes or more
/// otherwise. *bytesWritten counts the bytes written. A failed write is reported with the
/// alert mode and ends encoding with false.
bool encodeModifiedHuffmanRows(ODBContextManager* context, const UInt8* pixels, UInt8* buffer, SInt64 bufferBytes,
                               SInt64 rowBytes, SInt32 width, SInt32 rowCount, FSIORefNum forkRefNum,
                               UInt32* bytesWritten, bool mostSignificantFirst, int alertMode);
/// The same as T.6 rows (the first against an all-white row), ended by the end of
/// facsimile block; rows are not padded.
bool encodeG4Rows(ODBContextManager* context, const UInt8* pixels, UInt8* buffer, SInt64 bufferBytes,
                  SInt64 rowBytes, SInt32 width, SInt32 rowCount, FSIORefNum forkRefNum, UInt32* bytesWritten,
                  bool mostSignificantFirst, int alertMode);

}  // namespace od
