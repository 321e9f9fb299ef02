#include "Backend/Formats/TIFF/CCITTCodec.h"
#include "Backend/Formats/TIFF/CodecTestTiff.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Backend/Utils/Files/FileReferences.h"
#include "Platform/CarbonCore/Files.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::ScratchFolder;

// ---- A bilevel test image ---------------------------------------------------------------

struct Bilevel {
  SInt32 width = 0;
  SInt32 height = 0;
  SInt64 rowBytes = 0;
  Bytes bits;  // 1 black, rows rowBytes apart

  Bilevel(SInt32 w, SInt32 h) : width(w), height(h), rowBytes((w + 7) / 8), bits(std::size_t(rowBytes * h)) {}
  void set(SInt64 x, SInt64 y) { bits[std::size_t(y * rowBytes + x / 8)] |= UInt8(0x80 >> (x % 8)); }
  bool black(SInt64 x, SInt64 y) const { return bits[std::size_t(y * rowBytes + x / 8)] & (0x80 >> (x % 8)); }
};

/// Rows that exercise every kind of code: white and black rows, long runs with extended
/// make-up words, alternating pixels, runs that shift from row to row, pseudo-random runs.
Bilevel makeTestImage(SInt32 width, SInt32 height) {
  Bilevel image(width, height);
  std::uint32_t seed = 12345;
  for (SInt32 y = 0; y < height; ++y) {
    switch (y % 6) {
      case 0: break;  // white
      case 1:
        for (SInt32 x = 0; x < width; ++x) image.set(x, y);
        break;
      case 2:
        for (SInt32 x = y % 2; x < width; x += 2) image.set(x, y);
        break;
      case 3:
        for (SInt32 x = 0; x < width; ++x)
          if ((x + y) / 7 % 3 == 0) image.set(x, y);
        break;
      default: {
        bool black = y % 5 == 0;
        for (SInt32 x = 0; x < width;) {
          seed = seed * 1103515245u + 12345u;
          const SInt32 run = SInt32((seed >> 16) % (y % 6 == 4 ? 3000u : 20u));
          for (SInt32 i = 0; i < run && x < width; ++i, ++x)
            if (black) image.set(x, y);
          black = !black;
        }
      }
    }
  }
  return image;
}

std::string writePBM(const ScratchFolder& folder, const Bilevel& image) {
  Bytes file;
  const std::string head = "P4\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n";
  file.assign(head.begin(), head.end());
  file.insert(file.end(), image.bits.begin(), image.bits.end());
  const std::string path = folder.file("source.pbm");
  EXPECT_TRUE(test::writeFileBytes(path, file));
  return path;
}

/// Packs a text of 0 and 1 into bytes, first bit in the most significant bit.
Bytes packBits(const std::string& text) {
  Bytes bytes((text.size() + 7) / 8);
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '1') bytes[i / 8] |= UInt8(0x80 >> (i % 8));
  return bytes;
}

// ---- Running the codec ------------------------------------------------------------------

using Encoder = bool (*)(ODBContextManager*, const UInt8*, UInt8*, SInt64, SInt64, SInt32, SInt32, FSIORefNum,
                         UInt32*, bool, int);

/// Encodes the image into a file through its fork and returns the file's bytes.
Bytes encodeToFile(Encoder encoder, const Bilevel& image, bool msbFirst, SInt64 bufferBytes = 8192) {
  ScratchFolder folder;
  const std::string path = folder.file("coded.bin");
  EXPECT_TRUE(test::writeFileBytes(path, {}));
  FSRef ref;
  FSIORefNum fork = 0;
  EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr);
  EXPECT_EQ(openDataFork(&ref, 3, &fork), noErr);
  Bytes buffer(std::size_t(bufferBytes), 0);
  UInt32 written = 0;
  EXPECT_TRUE(encoder(nullptr, image.bits.data(), buffer.data(), bufferBytes, image.rowBytes, image.width,
                      image.height, fork, &written, msbFirst, 1));
  closeFork(fork);
  Bytes coded = test::readFileBytes(path);
  EXPECT_EQ(written, coded.size());
  return coded;
}

enum class Coding { modifiedHuffman, oneDimensional, twoDimensional, g4 };

/// Decodes into a white image of the given size (exactly that many bytes, so that ASan
/// catches any write past it); *ok gets the decoder's result. T.4 rows are held to the
/// width, as a TIFF strip's are.
Bilevel decode(Coding coding, const Bytes& coded, SInt32 width, SInt32 height, SInt16 bitOrder, bool* ok,
               SInt32* rowsDecoded = nullptr) {
  Bilevel out(width, height);
  FaxCodeTreeSet trees;
  const SInt16 kind = coding == Coding::modifiedHuffman  ? kFaxTreesModifiedHuffman
                      : coding == Coding::oneDimensional ? kFaxTreesOneDimensional
                      : coding == Coding::twoDimensional ? kFaxTreesTwoDimensional
                                                         : kFaxTreesG4;
  EXPECT_TRUE(trees.build(kind));
  const SInt64 limit = SInt64(coded.size()) * 8;
  SInt32 maxRow = 0, rows = 0;
  switch (coding) {
    case Coding::modifiedHuffman:
      *ok = decodeModifiedHuffmanRows(trees.white, trees.black, coded.data(), limit, out.bits.data(), height, width,
                                      out.rowBytes, bitOrder, nullptr, 0, height, nullptr);
      break;
    case Coding::oneDimensional:
      *ok = decodeG3OneDimensionalRows(trees.white, trees.black, coded.data(), limit, out.bits.data(), height,
                                       width, out.rowBytes * 8, bitOrder, nullptr, 0, height, nullptr, &maxRow,
                                       &rows, true);
      break;
    case Coding::twoDimensional:
      *ok = decodeG3TwoDimensionalRows(trees.white, trees.black, trees.mode, coded.data(), limit, out.bits.data(),
                                       height, width, out.rowBytes * 8, bitOrder, nullptr, 0, height, nullptr,
                                       &maxRow, &rows, true);
      break;
    case Coding::g4:
      *ok = decodeG4Rows(trees.white, trees.black, trees.mode, trees.uncompressed, coded.data(), limit,
                         out.bits.data(), height, width, out.rowBytes, 1, bitOrder, false, nullptr, 0, height,
                         nullptr);
      break;
  }
  if (rowsDecoded) *rowsDecoded = rows;
  return out;
}

/// The values of the code words from bit 0 on, read with one tree until the bits end.
std::vector<SInt16> wordValues(const FaxCodeTree* tree, const Bytes& coded, SInt64 bits) {
  std::vector<SInt16> values;
  SInt64 position = 0;
  while (position < bits) values.push_back(decodeFaxCodeWord(tree, coded.data(), &position, bits, 1));
  return values;
}

// ---- Tests -------------------------------------------------------------------------------

TEST(CCITTCodec, RunLengthsUseMakeUpExtendedAndTerminatingWords) {
  struct Case {
    SInt64 length;
    SInt16 colour;
    std::vector<SInt16> words;
  };
  const Case cases[] = {
      {0, 0, {0}},           {63, 1, {63}},          {64, 0, {64, 0}},
      {1791, 0, {1728, 63}}, {1791, 1, {1728, 63}},  {1792, 0, {1792, 0}},
      {2560, 1, {2560, 0}},  {5000, 0, {2560, 2432, 8}}, {5000, 1, {2560, 2432, 8}},
  };
  FaxCodeTreeSet trees;
  ASSERT_TRUE(trees.build(kFaxTreesModifiedHuffman));
  for (const Case& c : cases) {
    Bytes buffer(64, 0xA5);  // the writer sets and clears every bit it writes
    SInt64 position = 0;
    writeFaxRunLength(c.length, c.colour, buffer.data(), &position, 1);
    EXPECT_EQ(wordValues(c.colour ? trees.black : trees.white, buffer, position), c.words)
        << c.length << " colour " << c.colour;
  }
}

TEST(CCITTCodec, AllWhiteRowsEncodeAsOneRunOrVerticalZero) {
  struct Case {
    SInt32 width;
    std::vector<SInt16> modifiedHuffman;  // white tree values of the row
    std::vector<SInt16> g4;               // mode tree values of the stream
  };
  const Case cases[] = {
      {8, {8}, {kFaxVerticalZero, kFaxEndOfBlock}},
      {1728, {1728, 0}, {kFaxVerticalZero, kFaxEndOfBlock}},
      {5000, {2560, 2432, 8}, {kFaxVerticalZero, kFaxEndOfBlock}},
  };
  FaxCodeTreeSet mh, g4;
  ASSERT_TRUE(mh.build(kFaxTreesModifiedHuffman));
  ASSERT_TRUE(g4.build(kFaxTreesG4));
  for (const Case& c : cases) {
    const Bilevel white(c.width, 1);
    const Bytes coded = encodeToFile(encodeModifiedHuffmanRows, white, true);
    std::vector<SInt16> values = wordValues(mh.white, coded, SInt64(coded.size()) * 8);
    // The row is padded to a byte with zero bits, which hold no further word.
    while (!values.empty() && values.back() == kFaxEndOfData) values.pop_back();
    EXPECT_EQ(values, c.modifiedHuffman) << c.width;
    const Bytes g4Coded = encodeToFile(encodeG4Rows, white, true);
    std::vector<SInt16> g4Values = wordValues(g4.mode, g4Coded, SInt64(g4Coded.size()) * 8);
    while (!g4Values.empty() && g4Values.back() == kFaxEndOfData) g4Values.pop_back();
    EXPECT_EQ(g4Values, c.g4) << c.width;
  }
}

TEST(CCITTCodec, CodeWordsEndAtTheLimitOrReportEndOfData) {
  FaxCodeTreeSet trees;
  ASSERT_TRUE(trees.build(kFaxTreesModifiedHuffman));
  const Bytes bytes = packBits("0011010100000000");  // white 0 (8 bits), then zeros
  SInt64 position = 0;
  EXPECT_EQ(decodeFaxCodeWord(trees.white, bytes.data(), &position, 8, 1), 0);
  EXPECT_EQ(position, 8);
  position = 0;
  EXPECT_EQ(decodeFaxCodeWord(trees.white, bytes.data(), &position, 7, 1), kFaxEndOfData);
  // Least significant bit first: the same word with every byte's bits reversed.
  const Bytes reversed = {0xAC};
  position = 0;
  EXPECT_EQ(decodeFaxCodeWord(trees.white, reversed.data(), &position, 8, 2), 0);
}

TEST(CCITTCodec, Netpbm_G3_FilesDecodeBitEqual) {
  OD_REQUIRE_INSTALLED(test::haveTool("pbmtog3"), "netpbm");
  ScratchFolder folder;
  const Bilevel image = makeTestImage(3001, 36);
  const std::string pbm = writePBM(folder, image);
  for (const bool reversed : {false, true}) {
    const std::string g3 = folder.file("out.g3");
    ASSERT_TRUE(test::runCommand("(pbmtog3 -nofixedwidth " + std::string(reversed ? "-reversebits " : "") + pbm +
                                 " >" + g3 + ")"));
    bool ok = false;
    SInt32 rows = 0;
    const Bilevel decoded =
        decode(Coding::oneDimensional, test::readFileBytes(g3), image.width, image.height, reversed ? 2 : 1, &ok,
               &rows);
    EXPECT_TRUE(ok);
    EXPECT_EQ(rows, image.height);
    EXPECT_EQ(decoded.bits, image.bits) << (reversed ? "reversed bits" : "");
  }
}

TEST(CCITTCodec, Libtiff_G3_G4_StripsDecodeBitEqual) {
  OD_REQUIRE_INSTALLED(test::haveTool("tiffcp") && test::haveTool("pnmtotiff"), "libtiff-tools and netpbm");
  ScratchFolder folder;
  const Bilevel image = makeTestImage(1999, 30);
  const std::string pbm = writePBM(folder, image);
  const std::string plain = folder.file("plain.tif");
  ASSERT_TRUE(test::runCommand("(pnmtotiff -none -miniswhite " + pbm + " >" + plain + ")"));
  struct Case {
    const char* options;
    Coding coding;
  };
  const Case cases[] = {
      {"-c g3:1d", Coding::oneDimensional},          {"-c g3:1d:fill", Coding::oneDimensional},
      {"-c g3:2d", Coding::twoDimensional},          {"-c g3:2d:fill -f lsb2msb", Coding::twoDimensional},
      {"-c g4", Coding::g4},                         {"-c g4 -f lsb2msb", Coding::g4},
  };
  for (const Case& c : cases) {
    const std::string coded = folder.file("coded.tif");
    ASSERT_TRUE(test::runCommand("tiffcp " + std::string(c.options) + " -r 100000 " + plain + " " + coded));
    const TestTiff tiff = readTestTiff(test::readFileBytes(coded));
    ASSERT_EQ(tiff.tags.at(273).size(), 1u) << c.options;
    bool ok = false;
    const Bilevel decoded = decode(c.coding, tiff.data, image.width, image.height,
                                   SInt16(tiff.tag(266, 1)), &ok);
    EXPECT_TRUE(ok) << c.options;
    // pnmtotiff stores white as 0 (min-is-white) like the decoders.
    ASSERT_EQ(tiff.tag(262, 0), 0u);
    EXPECT_EQ(decoded.bits, image.bits) << c.options;
  }
}

TEST(CCITTCodec, EncodedRowsReadBackThroughLibtiffAndOurDecoders) {
  OD_REQUIRE_INSTALLED(test::haveTool("tiff2rgba"), "libtiff-tools");
  ScratchFolder folder;
  const Bilevel image = makeTestImage(2711, 25);
  struct Case {
    Encoder encoder;
    UInt16 compression;
    Coding coding;
  };
  const Case cases[] = {{encodeModifiedHuffmanRows, 2, Coding::modifiedHuffman}, {encodeG4Rows, 4, Coding::g4}};
  for (const Case& c : cases) {
    const Bytes coded = encodeToFile(c.encoder, image, true);
    const std::string tif = folder.file("ours.tif"), rgba = folder.file("rgba.tif");
    ASSERT_TRUE(test::writeFileBytes(tif, writeTestTiff(coded, {{256, {UInt32(image.width)}},
                                                      {257, {UInt32(image.height)}},
                                                      {258, {1}},
                                                      {259, {c.compression}},
                                                      {262, {0}},
                                                      {277, {1}},
                                                      {278, {UInt32(image.height)}}})));
    ASSERT_TRUE(test::runCommand("tiff2rgba -c none " + tif + " " + rgba)) << c.compression;
    const TestTiff out = readTestTiff(test::readFileBytes(rgba));
    ASSERT_EQ(out.data.size(), std::size_t(image.width) * std::size_t(image.height) * 4);
    std::size_t differing = 0;
    for (SInt32 y = 0; y < image.height; ++y)
      for (SInt32 x = 0; x < image.width; ++x)
        differing += (out.data[(std::size_t(y) * image.width + x) * 4] == 0) != image.black(x, y);
    EXPECT_EQ(differing, 0u) << "compression " << c.compression;

    // Our own decoders, in both bit orders.
    for (const bool msb : {true, false}) {
      bool ok = false;
      const Bytes ordered = msb ? coded : encodeToFile(c.encoder, image, false);
      EXPECT_EQ(decode(c.coding, ordered, image.width, image.height, msb ? 1 : 2, &ok).bits, image.bits);
      EXPECT_TRUE(ok);
    }
  }
}

TEST(CCITTCodec, G4DecodesIntoBytesPerPixel) {
  const Bilevel image = makeTestImage(301, 12);
  const Bytes coded = encodeToFile(encodeG4Rows, image, true);
  FaxCodeTreeSet trees;
  ASSERT_TRUE(trees.build(kFaxTreesG4));
  Bytes bytes(std::size_t(image.width) * std::size_t(image.height));
  ASSERT_TRUE(decodeG4Rows(trees.white, trees.black, trees.mode, trees.uncompressed, coded.data(),
                           SInt64(coded.size()) * 8, bytes.data(), image.height, image.width, image.width, 8, 1,
                           true, nullptr, 0, image.height, nullptr));
  for (SInt32 y = 0; y < image.height; ++y)
    for (SInt32 x = 0; x < image.width; ++x)
      ASSERT_EQ(bytes[std::size_t(y) * image.width + x], image.black(x, y) ? 255 : 0) << x << "," << y;
}

// Uncompressed mode of T.6: literal pixels that may run on over row ends. Width 8.
TEST(CCITTCodec, G4UncompressedModeRunsOverRowEndsAndStopsAtTheLastRow) {
  const std::string enter = "0000001111";
  struct Case {
    const char* name;
    std::string bits;
    SInt32 rows;
    bool ok;
    std::vector<UInt8> expected;  // one byte per row
  };
  const Case cases[] = {
      // black at 0, 2 white and black at 3, exit after 1 white with tag 0 (white), then V0 ends the row
      {"exit inside the row", enter + "1" + "001" + "000000010" + "1", 1, true, {0x90}},
      // 5 white, then 3 white + black: the black pixel lands at column 0 of the next row
      {"pixel past the row end", enter + "000001" + "0001" + "00000010" + "1", 2, true, {0x00, 0x80}},
      // 5 + 4 white and black at column 1 of the next row, exit with tag 1: black up to the end
      {"black after the exit", enter + "000001" + "00001" + "00000011" + "1", 2, true, {0x00, 0x7F}},
      // Literal pixels go on past the last row: decoding stops there, nothing is written past it.
      {"data past the last row", enter + "1" + "1" + "1" + "1" + "1" + "1" + "1" + "1" + "1" + "1" + "1", 1, true,
       {0xFF}},
      {"end of block leaves rows white", std::string("1") + "000000000001000000000001", 3, true, {0, 0, 0}},
      {"end of data", enter + "1", 1, false, {0x80}},
  };
  FaxCodeTreeSet trees;
  ASSERT_TRUE(trees.build(kFaxTreesG4));
  for (const Case& c : cases) {
    const Bytes coded = packBits(c.bits);
    Bytes out(std::size_t(c.rows));  // exactly the rows: ASan sees any write past them
    const SInt64 limit = SInt64(c.bits.size());
    EXPECT_EQ(decodeG4Rows(trees.white, trees.black, trees.mode, trees.uncompressed, coded.data(), limit, out.data(),
                           c.rows, 8, 1, 1, 1, false, nullptr, 0, 1, nullptr),
              c.ok)
        << c.name;
    EXPECT_EQ(out, c.expected) << c.name;
  }
}

// Codes a row of 8 pixels cannot hold are damage, as libtiff finds them ("Bad code word"):
// a changing element past the row's end, horizontal runs past it, a horizontal run that
// ends in an end of line instead of its terminating word. Nothing is clamped.
TEST(CCITTCodec, CodesPastTheRowAreDamage) {
  const struct Case {
    const char* name;
    std::string bits;
    bool ok;
  } cases[] = {
      {"V0 on the white row before: a white row", "1", true},
      {"VR1 on the white row before: past the row's end", "011", false},
      {"horizontal 5 white and 4 black: past the row's end", "001" "1100" "011", false},
      {"horizontal 5 white and 3 black: the row", "001" "1100" "10" "1", true},
      {"horizontal whose black run is an end of line", "001" "1100" "000000000001", false},
  };
  FaxCodeTreeSet trees;
  ASSERT_TRUE(trees.build(kFaxTreesG4));
  for (const Case& c : cases) {
    const Bytes coded = packBits(c.bits);
    Bytes out(1);
    EXPECT_EQ(decodeG4Rows(trees.white, trees.black, trees.mode, trees.uncompressed, coded.data(),
                           SInt64(c.bits.size()), out.data(), 1, 8, 1, 1, 1, false, nullptr, 0, 1, nullptr),
              c.ok)
        << c.name;
  }
  // Modified Huffman: a white run of 9 in a row of 8.
  FaxCodeTreeSet mh;
  ASSERT_TRUE(mh.build(kFaxTreesModifiedHuffman));
  const Bytes nine = packBits("10100");
  Bytes out(1);
  EXPECT_FALSE(decodeModifiedHuffmanRows(mh.white, mh.black, nine.data(), 5, out.data(), 1, 8, 1, 1, nullptr, 0, 1,
                                         nullptr));
}

TEST(CCITTCodec, EncodersFlushBeforeAWideAlternatingRowFillsTheBuffer) {
  // One alternating row of 40,000 pixels codes to about 15,000 bytes, far beyond a buffer of
  // the 4,097-byte flush threshold and a little more.
  Bilevel image(40000, 2);
  for (SInt32 x = 0; x < image.width; x += 2) image.set(x, 0);
  for (SInt32 x = 1; x < image.width; x += 2) image.set(x, 1);
  for (const auto& [encoder, coding] : {std::pair{Encoder(encodeModifiedHuffmanRows), Coding::modifiedHuffman},
                                        std::pair{Encoder(encodeG4Rows), Coding::g4}}) {
    const Bytes coded = encodeToFile(encoder, image, true, 4097 + 64);
    ASSERT_GT(coded.size(), 4097u + 64u);
    bool ok = false;
    EXPECT_EQ(decode(coding, coded, image.width, image.height, 1, &ok).bits, image.bits);
    EXPECT_TRUE(ok);
  }
}

TEST(CCITTCodec, T4RowsWithLeadingAndRepeatedEndOfLines) {
  const std::string eol = "000000000001";
  const std::string white4 = "1011", black2 = "11", white2 = "0111";  // width 8: 4 white, 2 black, 2 white
  const std::string row = white4 + black2 + white2;
  struct Case {
    const char* name;
    std::string bits;
    SInt32 rows;
    SInt32 decoded;
    std::vector<UInt8> expected;
  };
  const Case cases[] = {
      {"leading end of line", eol + row + eol + row + eol, 2, 2, {0x0C, 0x0C}},
      {"second end of line ends the first row empty", eol + eol + row + eol, 2, 2, {0x00, 0x0C}},
      {"one row ignores any end of line before it", eol + eol + eol + row + eol, 1, 1, {0x0C}},
      {"return to control rows count", row + eol + eol + eol + eol + eol + eol + eol, 4, 4, {0x0C, 0, 0, 0}},
  };
  FaxCodeTreeSet trees;
  ASSERT_TRUE(trees.build(kFaxTreesOneDimensional));
  for (const Case& c : cases) {
    const Bytes coded = packBits(c.bits);
    Bytes out(std::size_t(c.rows));
    SInt32 maxRow = 0, rows = 0;
    EXPECT_TRUE(decodeG3OneDimensionalRows(trees.white, trees.black, coded.data(), SInt64(c.bits.size()),
                                           out.data(), c.rows, 8, 8, 1, nullptr, 0, 1, nullptr, &maxRow, &rows))
        << c.name;
    EXPECT_EQ(rows, c.decoded) << c.name;
    EXPECT_EQ(out, c.expected) << c.name;
  }
  // A black run longer than the row sets pixels only up to the width; the row sum counts it.
  const Bytes wide = packBits("0111" + std::string("000100") + eol);  // white 2, black 9
  UInt8 out = 0;
  SInt32 maxRow = 0, rows = 0;
  ASSERT_TRUE(decodeG3OneDimensionalRows(trees.white, trees.black, wide.data(), SInt64(wide.size()) * 8, &out, 1, 8,
                                         8, 1, nullptr, 0, 1, nullptr, &maxRow, &rows));
  EXPECT_EQ(out, 0x3F);
  EXPECT_EQ(maxRow, 11);
}

// Held to the width, T.4 rows that a picture of 8 pixels a row cannot hold are damage, as
// libtiff finds them ("Bad code word", "Line length mismatch", "Premature EOL"); fill of
// any length before an end of line is not. Raw fax data, whose width is guessed, are
// decoded on over the same bits.
TEST(CCITTCodec, T4RowsHeldToTheWidthRefuseCodesAndSumsTheyCannotHold) {
  const std::string eol = "000000000001", next1D = eol + "1", next2D = eol + "0";
  const std::string row = "1011" "11" "0111";  // 4 white, 2 black, 2 white
  const struct Case {
    const char* name;
    bool twoDimensional;
    std::string bits;
    SInt32 rows;
    bool exact;    // the result held to the width
    bool lenient;  // the result of raw fax decoding
  } cases[] = {
      {"rows of the width", false, eol + row + eol + row, 2, true, true},
      {"40 zero bits of fill before an end of line", false, eol + row + std::string(29, '0') + eol + row, 2, true, true},
      {"a row short of the width", false, eol + "1011" "11" + eol + row, 2, false, true},
      {"a black run past the width", false, eol + "0111" "000100" + eol + row, 2, false, true},
      {"an empty row between two", false, eol + row + eol + eol + row, 3, false, true},
      {"fewer rows coded than the strip holds", false, eol + row + eol + row, 3, false, true},
      {"bits that begin no run word", false, eol + row + eol + "000000001" + row, 2, false, true},
      {"two-dimensional rows of the width", true, next1D + row + next2D + "111", 2, true, true},
      {"a two-dimensional row ended short", true, next1D + row + next2D + "11" + next1D + row, 3, false, true},
      {"bits that begin no mode word", true, next1D + row + next2D + "0000001" + "111", 2, false, false},
  };
  FaxCodeTreeSet oneD, twoD;
  ASSERT_TRUE(oneD.build(kFaxTreesOneDimensional));
  ASSERT_TRUE(twoD.build(kFaxTreesTwoDimensional));
  for (const Case& c : cases) {
    std::string bits = c.bits + std::string((8 - c.bits.size() % 8) % 8, '0');
    const Bytes coded = packBits(bits);
    for (const bool exact : {true, false}) {
      Bytes out(std::size_t(c.rows));  // exactly the rows: ASan sees any write past them
      SInt32 maxRow = 0, rows = 0;
      const SInt64 limit = SInt64(bits.size());
      const bool ok =
          c.twoDimensional
              ? decodeG3TwoDimensionalRows(twoD.white, twoD.black, twoD.mode, coded.data(), limit, out.data(), c.rows,
                                           8, 8, 1, nullptr, 0, 1, nullptr, &maxRow, &rows, exact)
              : decodeG3OneDimensionalRows(oneD.white, oneD.black, coded.data(), limit, out.data(), c.rows, 8, 8, 1,
                                           nullptr, 0, 1, nullptr, &maxRow, &rows, exact);
      EXPECT_EQ(ok, exact ? c.exact : c.lenient) << c.name << (exact ? ", held to the width" : ", raw fax");
      if (exact && c.exact) {
        EXPECT_EQ(out, Bytes(std::size_t(c.rows), 0x0C)) << c.name;
      }
    }
  }
  // Nine zero bits and a one begin no word (an end of line has ten or more); decoding on
  // from the bits after them finds the make-up word of 1,792 white and a white 8: a row of
  // 1,800 whose sum holds.
  const Bytes resynchronising = packBits(eol + "00" "00000001000" "10011" + eol);
  for (const bool exact : {true, false}) {
    Bytes out(225);
    EXPECT_EQ(decodeG3OneDimensionalRows(oneD.white, oneD.black, resynchronising.data(),
                                         SInt64(resynchronising.size()) * 8, out.data(), 1, 1800, 1800, 1, nullptr, 0,
                                         1, nullptr, nullptr, nullptr, exact),
              !exact);
  }
}

TEST(CCITTCodec, AShortLastRowBeforeTheEndOfTheStripIsDecoded) {
  // Width 8: 4 white, 2 black, 2 white; then the same row coded two-dimensionally as three
  // vertical words of one bit each, the strip ending in the fill bits of that byte.
  const std::string eol = "000000000001";
  const std::string row = "1011" "11" "0111";
  FaxCodeTreeSet trees;
  ASSERT_TRUE(trees.build(kFaxTreesTwoDimensional));
  for (SInt16 bitOrder : {SInt16(1), SInt16(2)}) {
    std::string bits = eol + "1" + row + eol + "0" + "111";
    bits += std::string((8 - bits.size() % 8) % 8, '0');
    Bytes coded = packBits(bits);
    if (bitOrder == 2)
      for (UInt8& b : coded) {
        UInt8 r = 0;
        for (int i = 0; i < 8; ++i) r = UInt8(r | ((b >> i) & 1) << (7 - i));
        b = r;
      }
    Bytes out(2);
    SInt32 maxRow = 0, rows = 0;
    EXPECT_TRUE(decodeG3TwoDimensionalRows(trees.white, trees.black, trees.mode, coded.data(),
                                           SInt64(coded.size()) * 8, out.data(), 2, 8, 8, bitOrder, nullptr, 0, 1,
                                           nullptr, &maxRow, &rows));
    EXPECT_EQ(rows, 2) << bitOrder;
    EXPECT_EQ(out, (Bytes{0x0C, 0x0C})) << bitOrder;
  }
}

}  // namespace
}  // namespace od
