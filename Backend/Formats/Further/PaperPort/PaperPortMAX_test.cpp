// PaperPort MAX documents over files built from the format's layout: 1-bit tile grids in
// every row mode of the bi-level codec, JPEG tiles made by cjpeg (compared with djpeg's
// decoding of the same streams), plainly stored tiles, the codec's edge cases, the
// container's errors and hostile fields.
#include "Backend/Formats/Further/PaperPort/PaperPortMAX.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Backend/Formats/Further/PaperPort/PaperPortTestSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using test::MAXBytes;
using test::MAXImage;
using test::MAXTile;

using Rows = std::vector<std::vector<std::uint8_t>>;

/// An open document over the bytes, closed at the end.
struct OpenMAX {
  // The destructor body runs before the members are destroyed, so max_close ends the use of the
  // file while folder still exists.
  test::ScratchFolder folder;
  std::string path;
  max_info* max = nullptr;
  SInt32 code = 0;
  std::string message;
  explicit OpenMAX(const MAXBytes& bytes) {
    path = folder.file("doc.max");
    test::writeFileBytes(path, bytes);
    // The code and message are copied at once because the returned record belongs to the thread
    // and the next error replaces it.
    if (err_info* e = max_open(path, &max)) code = e->code, message = e->message;
  }
  // When max_open failed, max is still null here, so max_close is called with null too.
  ~OpenMAX() { max_close(max); }
  /// The page's buffer; code and message of a failure.
  std::vector<UInt8> page(SInt32 index, max_page_image* image = nullptr) {
    max_page_image local;
    max_page_image* out = image ? image : &local;
    // A result left by max_open or an earlier page is dropped first, so one document can be asked
    // for several pages and code then tells of the last request alone.
    code = 0, message.clear();
    if (err_info* e = max_get_page_image(max, index, out)) code = e->code, message = e->message;
    // The buffer belongs to the document, so the bytes are copied and stay valid after it closes.
    // A null buffer gives an empty vector, which the tests take as "no page".
    return out->buffer ? std::vector<UInt8>(out->buffer, out->buffer + out->bufferSize) : std::vector<UInt8>{};
  }
};

// The pixel formula that both the tile builder and the expected values use. Columns from 100 on
// are white because the last tile is coded wider than the page, and rows 10 to 12 are white so
// that they can be coded as blank rows. For example (0, 0) gives 0 % 3 = 0, black, and (10, 0)
// gives (100 / 23 + 10 / 9) % 3 = 5 % 3 = 2, white.
std::uint8_t sourceBit(int x, int y) {
  if (x >= 100 || (y >= 10 && y <= 12)) return 0;
  return std::uint8_t(((x * x + 7 * y) / 23 + x / 9 + y / 5) % 3 == 0);
}

/// The tile at (c, r) of a 1-bit grid: its width raised to a multiple of 8.
Rows sourceTile(int c, int r, int tileWidth, int tileHeight, int width, int height) {
  // In the 100 × 50 page, column 1 has min(64, 100 - 64) = 36 pixels, raised to 40, and row 1 has
  // min(32, 50 - 32) = 18 lines.
  const int w = (std::min(tileWidth, width - c * tileWidth) + 7) & ~7;
  const int h = std::min(tileHeight, height - r * tileHeight);
  Rows rows(std::size_t(h), std::vector<std::uint8_t>(std::size_t(w), 0));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) rows[std::size_t(y)][std::size_t(x)] = sourceBit(c * tileWidth + x, r * tileHeight + y);
  return rows;
}

/// A 100 × 50 bi-level page in a 2 × 2 grid of 64 × 32 tiles (the last column 36 pixels
/// wide, coded as 40), tile 0 using every row mode.
MAXImage bilevelPage(int chunkId) {
  // The tile width field counts bytes in a 1-bit image, so 8 stands for 64 pixels; the tile height
  // 32 is in lines.
  MAXImage image{100, 50, 1, 300, 8, 32, 2, 2, {}, chunkId, 5};
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c) {
      std::vector<int> modes;
      // One entry per row; rows 14 to 31 have none and are coded (2). Coded rows follow a coded
      // row (1), a list row (4 and 8), a raw row (6) and blank rows (13), so each kind of row also
      // serves as the reference of a two-dimensional one. The three 3s fall on the white rows 10
      // to 12 and are written as a single count of 3.
      if (r == 0 && c == 0) modes = {2, 2, 0, 1, 2, 0, 2, 1, 2, 2, 3, 3, 3, 2};
      image.tiles.push_back(MAXTile{c + 2 * r, 'C', test::maxBilevelTile(sourceTile(c, r, 64, 32, 100, 50), modes)});
    }
  return image;
}

// The leftmost pixel is the highest bit of its byte: with a stride of 16, pixel (10, 1) is bit 5
// of byte 17.
bool bufferBit(const std::vector<UInt8>& page, SInt64 stride, int x, int y) {
  return (page[std::size_t(y * stride + x / 8)] >> (7 - x % 8)) & 1;
}

/// A JPEG stream by cjpeg of a PGM (channels 1) or PPM (3) of the samples, and djpeg's
/// samples of that stream (with the float DCT, which the program's JPEG layer uses).
struct JPEGTile {
  MAXBytes stream;
  MAXBytes decoded;
};
// JPEG loses detail, so the samples put in can't serve as the expected values; djpeg's output of
// the same stream does. The seed shifts the samples so that neighbouring tiles differ, and k * 70
// sets the channels apart, so swapped tiles or channels would show.
JPEGTile cjpegTile(const test::ScratchFolder& folder, int width, int height, int channels, int seed) {
  std::string head = std::string(channels == 1 ? "P5\n" : "P6\n") + std::to_string(width) + " " +
                     std::to_string(height) + "\n255\n";
  MAXBytes pnm(head.begin(), head.end());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int k = 0; k < channels; ++k) pnm.push_back(std::uint8_t((x * 9 + y * 5 + k * 70 + seed * 40) & 0xFF));
  const std::string in = folder.file("t.pnm"), out = folder.file("t.jpg"), back = folder.file("t.out");
  test::writeFileBytes(in, pnm);
  test::runCommand("cjpeg -quality 90 -outfile " + out + " " + in);
  test::runCommand("djpeg -dct float -pnm -outfile " + back + " " + out);
  JPEGTile t{test::readFileBytes(out), test::readFileBytes(back)};
  // djpeg's header: three lines.
  std::size_t at = 0;
  // The increment still runs after the third newline, so at ends on the first sample. Counting
  // stops there because a sample may itself have the value of a newline.
  for (int lines = 0; lines < 3 && at < t.decoded.size(); ++at)
    if (t.decoded[at] == '\n') ++lines;
  t.decoded.erase(t.decoded.begin(), t.decoded.begin() + std::ptrdiff_t(at));
  return t;
}

TEST(PaperPortMAX, PagesDecodeTheirSources) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg") && test::haveTool("djpeg"), "libjpeg-turbo-progs");
  test::ScratchFolder folder;
  // Page 2: an 8-bit page of two grey JPEG tiles (24 and 16 pixels wide); page 3: a
  // 24-bit page of one colour JPEG tile; page 4: plainly stored 8-bit tiles.
  const JPEGTile grey0 = cjpegTile(folder, 24, 30, 1, 0), grey1 = cjpegTile(folder, 16, 30, 1, 1);
  const JPEGTile colour = cjpegTile(folder, 20, 12, 3, 2);
  ASSERT_FALSE(grey0.stream.empty() || grey1.stream.empty() || colour.stream.empty());
  // For 8 bits the tile width field is in pixels: tile 0 covers columns 0 to 23 and tile 1 the
  // remaining 16.
  MAXImage grey{40, 30, 8, 200, 24, 30, 2, 1, {{0, 'C', grey0.stream}, {1, 'C', grey1.stream}}, 2, 5};
  MAXImage rgb{20, 12, 24, 150, 20, 12, 1, 1, {{0, 'C', colour.stream}}, 3, 5};
  MAXBytes stored(6 * 4);
  for (std::size_t i = 0; i < stored.size(); ++i) stored[i] = std::uint8_t(10 * i);
  MAXImage plain{6, 4, 8, 100, 6, 4, 1, 1, {{0, 'D', stored}}, 4, 5};
  OpenMAX doc(test::maxFile({bilevelPage(1), grey, rgb, plain}));
  ASSERT_TRUE(doc.max) << doc.message;
  ASSERT_EQ(max_get_pagecount(doc.max), 4);

  max_page_image image;
  std::vector<UInt8> page = doc.page(0, &image);
  ASSERT_EQ(doc.code, 0) << doc.message;
  EXPECT_EQ(image.width, 100);
  EXPECT_EQ(image.bufferWidth, 128);
  EXPECT_EQ(image.bitsPerPixel, 1);
  EXPECT_EQ(image.rowBytes, 16);
  EXPECT_EQ(image.xResolution, 300);
  // The loop runs to the buffer width of 128, not the page width of 100, so it also checks that
  // the padding columns are white.
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 128; ++x) ASSERT_EQ(bufferBit(page, 16, x, y), sourceBit(x, y) != 0) << x << ", " << y;

  page = doc.page(1, &image);
  ASSERT_EQ(doc.code, 0) << doc.message;
  ASSERT_EQ(image.rowBytes, 40);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      // Each tile's samples are packed at its own width, so the second tile is indexed with a row
      // of 16 and x - 24.
      const UInt8 v = x < 24 ? grey0.decoded[std::size_t(y * 24 + x)] : grey1.decoded[std::size_t(y * 16 + x - 24)];
      ASSERT_EQ(page[std::size_t(y * 40 + x)], 255 - v) << x << ", " << y;
    }

  page = doc.page(2, &image);
  ASSERT_EQ(doc.code, 0) << doc.message;
  ASSERT_EQ(image.bitsPerPixel, 32);
  for (int i = 0; i < 20 * 12; ++i) {
    UInt32 word = 0;
    // Copying into a UInt32 reads the pixel in the machine's own byte order, so the comparison
    // holds on either kind of machine.
    std::memcpy(&word, page.data() + 4 * i, 4);
    const UInt8* p = colour.decoded.data() + 3 * i;
    ASSERT_EQ(word, UInt32(p[0]) << 16 | UInt32(p[1]) << 8 | p[2]) << i;
  }

  page = doc.page(3, &image);
  // Six pixels take a row of 8 bytes in the buffer, while the stored tile has no padding; hence
  // the factors 8 and 6 below.
  ASSERT_EQ(image.rowBytes, 8);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(page[std::size_t(y * 8 + x)], 255 - stored[std::size_t(y * 6 + x)]);
}

TEST(PaperPortMAX, StoredTwentyFourBitTilesAndMisnumberedTiles) {
  // 24-bit tiles stored plainly hold a byte per pixel: a grey in all three channels.
  MAXImage plain{3, 2, 24, 100, 3, 2, 1, 1, {{0, 'D', {10, 20, 30, 40, 50, 60}}}, 1, 5};
  // A 1-bit grid of two tiles whose first is stored under a wrong number: it stays
  // white and the second is still found at its place.
  MAXImage grid = bilevelPage(2);
  // The grid has tiles 0 to 3, so 7 names none of them. The tile's table entry keeps its right
  // size.
  grid.tiles[0].number = 7;
  OpenMAX doc(test::maxFile({plain, grid}));
  ASSERT_TRUE(doc.max) << doc.message;
  std::vector<UInt8> page = doc.page(0);
  // Two rows of three pixels at 4 bytes each.
  ASSERT_EQ(page.size(), 2u * 12);
  for (int i = 0; i < 6; ++i) {
    UInt32 word = 0;
    std::memcpy(&word, page.data() + 4 * i, 4);
    const UInt32 g = UInt32(10 * (i + 1));
    EXPECT_EQ(word, g << 16 | g << 8 | g);
  }
  page = doc.page(1);
  // A misnumbered tile is not reported as an error; the page decodes with a white area in its
  // place.
  ASSERT_EQ(doc.code, 0);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 100; ++x)
      ASSERT_EQ(bufferBit(page, 16, x, y), (x >= 64 || y >= 32) && sourceBit(x, y)) << x << ", " << y;
}

// ---- The bi-level codec's edges ----------------------------------------------------------

struct BilevelRun {
  // Points at the thread's error record, so it must be read before another operation fails.
  err_info* error;
  std::vector<UInt8> rows;
  // Only plain values such as position may be read after decodeBits returns: data points into the
  // caller's bytes, which are gone when those were a temporary.
  decode_info state;
};
BilevelRun decodeBits(const MAXBytes& data, int width, int rows) {
  // The rows start zeroed, so a row the decoder leaves untouched reads as white.
  BilevelRun r{nullptr, std::vector<UInt8>(std::size_t((width + 7) / 8 * rows), 0), {}};
  r.state.data = data.data();
  r.state.dataLength = SInt64(data.size());
  r.state.width = width;
  // The tile is its own page here: stride and available bytes are equal, with no neighbour to the
  // right.
  r.state.stride = (width + 7) / 8;
  r.state.row = r.rows.data();
  r.state.rowBytesAvailable = (width + 7) / 8;
  r.state.rowCount = rows;
  // False means that every row starts with its two mode bits. The tables are dereferenced
  // unchecked, so callers must first make sure that maxCodeTables() is not null.
  r.error = decodeMAXBilevelTile(&r.state, *maxCodeTables(), false);
  return r;
}

TEST(PaperPortMAX, BilevelCodecEdges) {
  ASSERT_TRUE(maxCodeTables());
  {
    SCOPED_TRACE("a row that begins with a horizontal code: the first run of 5 changes colour at 4");
    test::MAXBitWriter w;
    // The position starts at -1, so the white run ends at -1 + 5 = 4 and the black one at 4 + 12 =
    // 16, the width. Pixels 0 to 3 stay white, which gives 0F FF.
    w.put(2, 2), w.mode(2), w.run(5, false), w.run(12, true);
    const BilevelRun r = decodeBits(w.done(), 16, 1);
    EXPECT_EQ(r.error, nullptr);
    EXPECT_EQ(r.rows, (std::vector<UInt8>{0x0F, 0xFF}));
  }
  {
    SCOPED_TRACE("blank rows of count 0: no row, and a white reference row");
    test::MAXBitWriter w;
    w.put(0, 2), w.align(), w.put(0xFFFF, 16);  // a raw black row
    w.put(3, 2), w.put(0, 6);                   // no blank rows
    // Against the raw black row, whose first change is at 0, V0 would turn black at 0 and the row
    // would go on reading codes. A white row's first change is the width, 16, so the row ends
    // white.
    w.put(2, 2), w.mode(3);                     // V0 against a white row ends the row at once
    w.put(0, 2), w.align(), w.put(0xF0F0, 16);
    const BilevelRun r = decodeBits(w.done(), 16, 3);
    EXPECT_EQ(r.error, nullptr);
    EXPECT_EQ(r.rows, (std::vector<UInt8>{0xFF, 0xFF, 0, 0, 0xF0, 0xF0}));
  }
  {
    SCOPED_TRACE("a list row whose first value is the width is all white");
    test::MAXBitWriter w;
    w.put(1, 2), w.align(), w.put(16, 16);
    const BilevelRun r = decodeBits(w.done(), 16, 1);
    EXPECT_EQ(r.error, nullptr);
    EXPECT_EQ(r.rows, (std::vector<UInt8>{0, 0}));
    // One byte for the mode bits and their padding, two for the value: the width itself ends the
    // list and nothing further is read.
    EXPECT_EQ(r.state.position, 3);
  }
  {
    SCOPED_TRACE("the make-up code for 2560 reads as 2496");
    test::MAXBitWriter w;
    // White ends at -1 + 2496 = 2495, black at 2495 + 40 = 2535, and V0 against the white
    // reference row fills up to 2600.
    w.put(2, 2), w.mode(2), w.run(2560, false), w.run(40, true), w.mode(3);
    const BilevelRun r = decodeBits(w.done(), 2600, 1);
    EXPECT_EQ(r.error, nullptr);
    for (int x = 0; x < 2600; ++x)
      ASSERT_EQ(bool((r.rows[std::size_t(x / 8)] >> (7 - x % 8)) & 1), x >= 2495 && x < 2535) << x;
  }
  {
    SCOPED_TRACE("eight zero bits as a run code: runs of 0, then an invalid mode code");
    test::MAXBitWriter w;
    // The sixteen zeros make two run codes; the zero bytes that done() appends are then read as
    // the mode code, and seven zero bits are none.
    w.put(2, 2), w.mode(2), w.put(0, 16);
    const BilevelRun r = decodeBits(w.done(), 16, 1);
    ASSERT_NE(r.error, nullptr);
    EXPECT_EQ(r.error->code, kMAXInvalidData);
    EXPECT_EQ(r.error->message, "Decompression - invalid data");
  }
  {
    SCOPED_TRACE("changes beyond the list's room are invalid, never written past it");
    test::MAXBitWriter w;
    w.put(2, 2);
    // Runs of 0 leave the position at -1, so the width can't end the row. The 40 pairs ask for 80
    // changes in a row of 8 pixels, and the bound on the list has to stop them.
    for (int i = 0; i < 40; ++i) w.mode(2), w.run(0, false), w.run(0, true);  // empty runs that never end the row
    const BilevelRun r = decodeBits(w.done(), 8, 1);
    ASSERT_NE(r.error, nullptr);
    EXPECT_EQ(r.error->code, kMAXInvalidData);
  }
}

// ---- The container ------------------------------------------------------------------------

TEST(PaperPortMAX, OpeningErrorsAndPageLookup) {
  {
    OpenMAX empty(MAXBytes{});
    EXPECT_EQ(empty.code, kMAXSignature);
    // The failed read yields -1, printed as 32 bits. Unlike the messages of the cases below, this
    // one carries no path.
    EXPECT_EQ(empty.message, "Signature failure (ffffffff)");
  }
  {
    MAXBytes file = test::maxFile({bilevelPage(1)});
    std::memcpy(file.data(), "XYZW", 4);
    OpenMAX doc(file);
    EXPECT_EQ(doc.code, kMAXSignature);
    // The four letters read as a little-endian number: W (57) is the highest byte and X (58) the
    // lowest.
    EXPECT_EQ(doc.message, doc.path + ": Signature failure (575a5958)");
  }
  {
    MAXBytes file = test::maxFile({bilevelPage(1)});
    // The header's offset of the directory now points at the file's own start, which is the 0 in
    // the message.
    test::maxPut32(file, 164, 0);
    OpenMAX doc(file);
    EXPECT_EQ(doc.code, kMAXDirectoryCorrupt);
    EXPECT_EQ(doc.message, doc.path + ": Bermuda chunk corrupt at 0");
  }
  {
    SCOPED_TRACE("the page count bounds the index; pages map to chunks by id");
    test::MAXLayout layout;
    // The chunks carry ids 1 and 2, so the directory's second page asks for id 9, which no chunk
    // has.
    layout.pageIds = {1, 9};
    OpenMAX doc(test::maxFile({bilevelPage(1), bilevelPage(2)}, layout));
    ASSERT_TRUE(doc.max);
    EXPECT_TRUE(doc.page(2).empty());
    EXPECT_EQ(doc.code, kMAXPageOutOfRange);
    EXPECT_EQ(doc.message, "Page number 2 out of range (0..1)");
    // A refused index leaves the document usable: page 0 still decodes after it.
    EXPECT_FALSE(doc.page(0).empty());
    doc.page(1);
    EXPECT_EQ(doc.code, kMAXNoImageChunk);
    EXPECT_EQ(doc.message, doc.path + ": Could not find image chunk for page 1");
  }
  {
    SCOPED_TRACE("version A: chunks carry id 0, so only pages of directory id 0 are found");
    const Rows rows = sourceTile(0, 0, 24, 6, 24, 6);
    const MAXBytes coded = test::maxBilevelTile(rows, {}, true);
    OpenMAX doc(test::maxVersionAFile({{24, 6, 1, 0, coded}, {24, 6, 1, 3, coded}}));
    ASSERT_TRUE(doc.max) << doc.message;
    ASSERT_EQ(max_get_pagecount(doc.max), 2);
    max_page_image image;
    const std::vector<UInt8> page = doc.page(0, &image);
    ASSERT_EQ(doc.code, 0) << doc.message;
    EXPECT_EQ(image.bufferWidth, 32);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 32; ++x) ASSERT_EQ(bufferBit(page, 4, x, y), x < 24 && sourceBit(x, y)) << x << ", " << y;
    doc.page(1);
    EXPECT_EQ(doc.code, kMAXNoImageChunk);
  }
}

TEST(PaperPortMAX, ChunkWalkAndHostileFields) {
  const MAXBytes whole = test::maxFile({bilevelPage(1)});
  // Returns the number of chunks found, or -1 when the file did not open. The checks are EXPECTs
  // because a fatal ASSERT can't be used in a function that returns a value.
  const auto firstPageDecodes = [](const MAXBytes& file, const char* what) -> SInt64 {
    SCOPED_TRACE(what);
    OpenMAX doc(file);
    EXPECT_TRUE(doc.max) << doc.message;
    if (!doc.max) return -1;
    doc.page(0);
    EXPECT_EQ(doc.code, 0) << doc.message;
    return doc.max->chunkCount;
  };
  {
    test::MAXLayout layout;
    layout.chunkCountOverride = 40;
    // One page makes three chunks: image, page chunk and directory. The walk must stop at the
    // file's end and report what it found, not the count the header claims.
    EXPECT_EQ(firstPageDecodes(test::maxFile({bilevelPage(1)}, layout), "chunks end before their count"), 3);
    // As a signed 32-bit number this count would be negative.
    layout.chunkCountOverride = 0x80000000LL;
    EXPECT_EQ(firstPageDecodes(test::maxFile({bilevelPage(1)}, layout), "a chunk count of 2^31"), 3);
    // -1 restores the true count, so that only the page chunk's wrong offset is under test.
    layout.chunkCountOverride = -1;
    layout.roswellPointsElsewhere = true;
    firstPageDecodes(test::maxFile({bilevelPage(1)}, layout), "the page chunk points beside the image chunk");
  }
  {
    SCOPED_TRACE("a 16-bit field in the last three bytes leaves error 32 as the sticky error");
    OpenMAX doc(whole);
    ASSERT_TRUE(doc.max);
    const SInt64 size = doc.max->fileSize;
    doc.max->window.held = 0;  // nothing held: the read refills the window there
    // Both bytes of the field lie inside the file, yet the read is refused: the limit for a 16-bit
    // field is stricter than its own width.
    const SInt64 value = maxHalfWordValue(doc.max, size - 3);
    EXPECT_EQ(value, -1);
    ASSERT_NE(doc.max->sticky, nullptr);
    EXPECT_EQ(doc.max->sticky->code, kMAXPositionOutOfRange);
    EXPECT_EQ(doc.max->sticky->message,
              "File position " + std::to_string(size - 3) + " out of range (0.." + std::to_string(size) + ")");
  }
  struct Case {
    const char* what;
    std::size_t at;  // from the image chunk's start (200)
    int width;
    std::uint32_t value;
    SInt32 code;  // of the page
  } cases[] = {
      {"a part table beyond the file", 66, 2, 0xFFFF, kMAXImageHeader},
      {"fewer than five parts", 66, 2, 3, kMAXImageHeader},
      {"a tile size of 2^31 reads nothing", 68 + 40 + 16, 4, 0x7FFFFFFF, kMAXPositionOutOfRange},
      {"a page beyond the budget", 42, 4, 0xFFFFFFFF, kMAXOutOfMemory},
  };
  // The first case claims 65,535 parts of 8 bytes each. The second leaves out parts 3 and 4, which
  // lead to the tile table and the tile data. The third sets the size of the first tile, behind
  // the five parts. The last writes four bytes over width and height together, a page of 65,535 ×
  // 65,535 that would need 8,192 × 65,535 bytes, over 500 MB.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MAXBytes file = whole;
    c.width == 2 ? test::maxPut16(file, 200 + c.at, c.value) : test::maxPut32(file, 200 + c.at, c.value);
    OpenMAX doc(file);
    // Opening succeeds in all these cases; the bad field shows only when the page is decoded.
    ASSERT_TRUE(doc.max) << doc.message;
    doc.page(0);
    EXPECT_EQ(doc.code, c.code) << doc.message;
  }
  {
    MAXBytes file = whole;
    // A walk that steps by the chunk's size would stay on this chunk, and the huge count set next
    // would not end it either. The chunk itself still counts, hence 1, and its page still decodes.
    test::maxPut32(file, 200 + 2, 0);
    test::maxPut32(file, 108, 0x80000000u);
    EXPECT_EQ(firstPageDecodes(file, "a chunk of size 0 ends the walk"), 1);
  }
  {
    SCOPED_TRACE("a file cut inside its directory fails to open");
    test::MAXLayout layout;
    // The directory chunk is 32 + 22 + 12 = 66 bytes long, so the cut leaves 60 and falls in the
    // middle of the page chunk's offset, at bytes 58 to 61.
    layout.cutTo = whole.size() - 6;
    OpenMAX doc(test::maxFile({bilevelPage(1)}, layout));
    EXPECT_EQ(doc.max, nullptr);
    EXPECT_EQ(doc.code, kMAXPositionOutOfRange);
  }
}

}  // namespace
}  // namespace od
