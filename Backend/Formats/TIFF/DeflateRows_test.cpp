/*
 * Feeds zlib streams to inflateSampleRows and compares the rows it writes with values worked out
 * from the raw samples. The streams come from tiffcp, from Pillow and from zlib directly; TIFF
 * output goes through readTestTiff, whose strip bytes and byte order are then passed on to the
 * call. Many output buffers are filled with 0xAA or 0x77 first, so that bits left alone can be
 * told from zeros that were written. The noise data come from fixed seeds and are the same in each
 * run. The calls that could loop on a stream run on a thread of their own with a time limit.
 */
#include "Backend/Formats/TIFF/DeflateRows.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Backend/Formats/TIFF/CodecTestTiff.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::ScratchFolder;

Bytes zlibCompress(const Bytes& raw) {
  // On entry the length is the room in the buffer, at its worst-case size; compress replaces it
  // with the bytes used, and the resize below drops the rest. Without that, unused bytes would
  // follow the checksum.
  uLongf length = compressBound(uLong(raw.size()));
  Bytes out(length);
  EXPECT_EQ(compress(out.data(), &length, raw.data(), uLong(raw.size())), Z_OK);
  out.resize(length);
  return out;
}

/// Writes raw samples as an uncompressed TIFF and has tiffcp compress them.
TestTiff compressWithTiffcp(const ScratchFolder& folder, const Bytes& raw, UInt32 width, UInt32 height,
                            std::vector<UInt32> bitsPerSample, UInt32 photometric, const std::string& options) {
  // One uncompressed strip holds the whole image: RowsPerStrip (278) equals the height, and
  // writeTestTiff adds the strip's offset and length itself. SamplesPerPixel (277) is taken from
  // the number of bit depths, so {16, 16, 16} gives 3.
  std::map<UInt16, std::vector<UInt32>> fields = {{256, {width}},  {257, {height}}, {258, bitsPerSample},
                                                  {259, {1}},      {262, {photometric}},
                                                  {277, {UInt32(bitsPerSample.size())}},
                                                  {278, {height}}, {284, {1}}};
  if (bitsPerSample.size() == 4) fields[338] = {2};  // unassociated alpha
  const std::string in = folder.file("raw.tif"), out = folder.file("zip.tif");
  EXPECT_TRUE(test::writeFileBytes(in, writeTestTiff(raw, fields)));
  // The 100000 rows per strip exceed the height of these fixtures, so tiffcp writes a single
  // strip. This matters because readTestTiff joins strips while inflateSampleRows reads one zlib
  // stream: a second strip's rows would never be reached.
  EXPECT_TRUE(test::runCommand("tiffcp " + options + " -r 100000 " + in + " " + out)) << options;
  return readTestTiff(test::readFileBytes(out));
}

/// Host-order 16-bit samples as little-endian bytes (the uncompressed fixture's order).
Bytes littleEndianBytes(const std::vector<UInt16>& samples) {
  Bytes bytes;
  for (UInt16 v : samples) {
    bytes.push_back(UInt8(v));
    bytes.push_back(UInt8(v >> 8));
  }
  return bytes;
}

TEST(DeflateRows, SixteenBitSamplesWithPredictorGiveTheirHighBytes) {
  OD_REQUIRE_INSTALLED(test::haveTool("tiffcp"), "libtiff-tools");
  ScratchFolder folder;
  const UInt32 width = 37, height = 9;
  // Values whose differences carry into the high byte.
  std::vector<UInt16> grey(width * height), rgb(width * height * 3);
  // Samples 0 to 2 are 0, 0xA6F5 and 0x4DEA, so both differences are 0xA6F5. Adding whole samples
  // gives 0x4DEA again, while adding only the high bytes would give 0x4C; reducing to 8 bits
  // before the differencing is undone therefore fails here.
  for (UInt32 i = 0; i < grey.size(); ++i) grey[i] = UInt16(i * 2741u + (i % 7) * 40000u);
  for (UInt32 i = 0; i < rgb.size(); ++i) rgb[i] = UInt16(i * 977u + (i % 3) * 21000u);
  // Little-endian and big-endian files: one of them matches the host and the other needs its
  // samples swapped before the differences are added, so both paths run on any host.
  for (const char* order : {"-L", "-B"}) {
    const std::string options = std::string("-c zip:2 ") + order;
    const TestTiff g = compressWithTiffcp(folder, littleEndianBytes(grey), width, height, {16}, 1, options);
    // Makes sure tiffcp really applied horizontal differencing (Predictor 2); a missing tag reads
    // as 1, no prediction, and the checks below would then prove nothing about it.
    ASSERT_EQ(g.tag(317, 1), 2u);
    Bytes out8(width * height), out16(width * height * 2);
    ASSERT_TRUE(inflateSampleRows(g.data.data(), out8.data(), SInt64(g.data.size()), 16, width, height, width, 8,
                                  false, 2, g.littleEndian, 1, 1, true));
    ASSERT_TRUE(inflateSampleRows(g.data.data(), out16.data(), SInt64(g.data.size()), 16, width, height, width * 2,
                                  16, false, 2, g.littleEndian, 1, 1, true));
    for (std::size_t i = 0; i < grey.size(); ++i) {
      ASSERT_EQ(out8[i], grey[i] >> 8) << order << " sample " << i;
      // A 16-bit world gets the high byte first whatever the order of the file or the host, so the
      // sample is put together from bytes and not read as a UInt16.
      ASSERT_EQ(out16[2 * i] << 8 | out16[2 * i + 1], grey[i]) << order << " sample " << i;
    }

    const TestTiff c = compressWithTiffcp(folder, littleEndianBytes(rgb), width, height, {16, 16, 16}, 2, options);
    Bytes out32(width * height * 4, 0x77), packed(width * height * 3);
    ASSERT_TRUE(inflateSampleRows(c.data.data(), out32.data(), SInt64(c.data.size()), 48, width, height, width * 4,
                                  32, false, 2, c.littleEndian, 3, 1, true));
    // Only the row distance differs from the call before: 111 bytes is exactly 37 * 3, which
    // selects packed three-byte pixels even though the world depth is still given as 32.
    ASSERT_TRUE(inflateSampleRows(c.data.data(), packed.data(), SInt64(c.data.size()), 48, width, height, width * 3,
                                  32, false, 2, c.littleEndian, 3, 1, true));
    for (std::size_t p = 0; p < std::size_t(width) * height; ++p) {
      ASSERT_EQ(out32[4 * p], 0x77) << "the first byte stays";
      for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(out32[4 * p + 1 + k], rgb[3 * p + k] >> 8) << order << " pixel " << p;
        ASSERT_EQ(packed[3 * p + k], rgb[3 * p + k] >> 8) << order << " pixel " << p;
      }
    }
  }
}

TEST(DeflateRows, EightBitSamplesLeaveTheirDifferencesToTheWorldAndMoveAlpha) {
  OD_REQUIRE_INSTALLED(test::haveTool("tiffcp"), "libtiff-tools");
  ScratchFolder folder;
  const UInt32 width = 23, height = 5;
  Bytes grey(width * height), rgba(width * height * 4);
  for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = UInt8(i * 37 + i / 3);
  // The first pixel is 5, 16, 27, 38. Its four bytes differ, so a wrong order shows: with
  // alphaLast the output must be 38, 5, 16, 27.
  for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = UInt8(i * 11 + 5);

  const TestTiff g = compressWithTiffcp(folder, grey, width, height, {8}, 1, "-c zip:2");
  Bytes out(width * height);
  // Predictor 2 is passed, yet 8-bit rows are copied as they are, so the output still holds
  // differences until the loop below sums them. Undoing them in both places would add the
  // neighbours twice.
  ASSERT_TRUE(inflateSampleRows(g.data.data(), out.data(), SInt64(g.data.size()), 8, width, height, width, 8, false,
                                2, g.littleEndian, 1, 1, true));
  // The TIFF reader adds each byte's left neighbour in the world afterwards.
  for (UInt32 y = 0; y < height; ++y)
    for (UInt32 x = 1; x < width; ++x) out[y * width + x] = UInt8(out[y * width + x] + out[y * width + x - 1]);
  EXPECT_EQ(out, grey);

  const TestTiff c = compressWithTiffcp(folder, rgba, width, height, {8, 8, 8, 8}, 2, "-c zip");
  for (const bool alphaLast : {false, true}) {
    Bytes pixels(width * height * 4);
    ASSERT_TRUE(inflateSampleRows(c.data.data(), pixels.data(), SInt64(c.data.size()), 32, width, height, width * 4,
                                  32, alphaLast, 1, c.littleEndian, 4, 1, true));
    for (std::size_t p = 0; p < std::size_t(width) * height; ++p) {
      const UInt8* s = &rgba[4 * p];
      const Bytes expected = alphaLast ? Bytes{s[3], s[0], s[1], s[2]} : Bytes{s[0], s[1], s[2], s[3]};
      ASSERT_EQ(Bytes(pixels.begin() + 4 * p, pixels.begin() + 4 * p + 4), expected) << p;
    }
  }
}

TEST(DeflateRows, FloatSamplesFromPillowScaleTo255) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  ScratchFolder folder;
  const std::string path = folder.file("float.tif");
  ASSERT_TRUE(test::runPython(folder.path(),
                              "import sys\n"
                              "import numpy as np\n"
                              "from PIL import Image\n"
                              "a = np.array([[0, 0.5, 1.0, 0.25, 2.0, -1.0, 0.999]], dtype=np.float32)\n"
                              "Image.fromarray(a, mode='F').save(sys.argv[1], compression='tiff_adobe_deflate')\n",
                              path));
  const TestTiff f = readTestTiff(test::readFileBytes(path));
  ASSERT_EQ(f.tag(259, 0), 8u);
  ASSERT_EQ(f.tag(339, 1), 3u);
  Bytes grey(7), xrgb(28);
  ASSERT_TRUE(inflateSampleRows(f.data.data(), grey.data(), SInt64(f.data.size()), 32, 7, 1, 7, 8, false, 1,
                                f.littleEndian, 1, 3, true));
  // 0.5 gives 127.5, rounded to 128; 0.25 gives 63.75, so 64; 0.999 gives 254.7, so 255. The
  // values 2.0 and -1.0 lie outside the range and are clamped to 255 and 0.
  EXPECT_EQ(grey, (Bytes{0, 128, 255, 64, 255, 0, 255}));
  ASSERT_TRUE(inflateSampleRows(f.data.data(), xrgb.data(), SInt64(f.data.size()), 32, 7, 1, 28, 32, false, 1,
                                f.littleEndian, 1, 3, true));
  // The second pixel, 0.5, in a 32-bit world: there is no alpha sample, so the first byte is
  // written as 0 and the grey value follows three times.
  EXPECT_EQ(Bytes(xrgb.begin() + 4, xrgb.begin() + 8), (Bytes{0, 128, 128, 128}));
}

TEST(DeflateRows, LowDepthsAndUnconvertedDepths) {
  struct Case {
    const char* name;
    SInt32 bits;
    SInt32 width;
    SInt32 rows;
    bool padded;
    Bytes raw;
    SInt64 outputRowBytes;
    Bytes expected;  // output rows, which start as 0xAA
  };
  // In the unpadded 2-bit case row 1 starts at bit 10: the last six bits of 0xCE and the first two
  // of 0x44 make 0x39, then two zero bits join the kept 101010 to give 0x2A. In the 1-bit case
  // 0x9C splits into 1001 and 1100, each followed by the kept 1010. The 12-bit case is inflated
  // and returns true but writes nothing.
  const Case cases[] = {
      // 2 bits, width 5: 10 bits a row, each row from a byte boundary; the last six bits stay.
      {"2-bit padded", 2, 5, 2, true, {0x1B, 0xC0, 0xE4, 0x40}, 2, {0x1B, 0xEA, 0xE4, 0x6A}},
      // without padding the second row starts right after the first one's 10 bits
      {"2-bit unpadded", 2, 5, 2, false, {0x1B, 0xCE, 0x44}, 2, {0x1B, 0xEA, 0x39, 0x2A}},
      {"1-bit unpadded", 1, 4, 2, false, {0x9C}, 1, {0x9A, 0xCA}},
      {"4-bit odd width", 4, 3, 2, true, {0x12, 0x30, 0x45, 0x60}, 2, {0x12, 0x3A, 0x45, 0x6A}},
      {"12 bits are not converted", 12, 4, 2, true, Bytes(12, 0x55), 6, Bytes(12, 0xAA)},
  };
  for (const Case& c : cases) {
    const Bytes coded = zlibCompress(c.raw);
    Bytes out(std::size_t(c.outputRowBytes * c.rows), 0xAA);
    EXPECT_TRUE(inflateSampleRows(coded.data(), out.data(), SInt64(coded.size()), c.bits, c.width, c.rows,
                                  c.outputRowBytes, c.bits < 8 ? c.bits : 8, false, 1, false, 1, 1, c.padded))
        << c.name;
    EXPECT_EQ(out, c.expected) << c.name;
  }
}

TEST(DeflateRows, DamagedStreamsAndPresetDictionaries) {
  Bytes raw(4096);
  std::uint32_t seed = 1;
  // Noise hardly compresses, so the coded bytes stay about as long as the raw ones and half of the
  // stream carries roughly half of the rows. Regular data could arrive whole from a small part of
  // it.
  for (auto& b : raw) b = UInt8((seed = seed * 1103515245u + 12345u) >> 24);
  const Bytes coded = zlibCompress(raw);
  // A stream cut short converts what arrived, zeros beyond, and counts as read.
  const Bytes cut(coded.begin(), coded.begin() + std::ptrdiff_t(coded.size() / 2));
  Bytes out(raw.size(), 0xAA);
  EXPECT_TRUE(inflateSampleRows(cut.data(), out.data(), SInt64(cut.size()), 8, 64, 64, 64, 8, false, 1, false, 1, 1,
                                true));
  std::size_t arrived = 0;
  while (arrived < raw.size() && out[arrived] == raw[arrived]) ++arrived;
  EXPECT_GT(arrived, 0u);
  EXPECT_LT(arrived, raw.size());
  // Should raw hold a zero just where the data stop, the count above merely runs on past it; what
  // is left must be zeros all the same, not the 0xAA fill.
  EXPECT_EQ(Bytes(out.begin() + std::ptrdiff_t(arrived), out.end()), Bytes(raw.size() - arrived, 0));

  // A stream that needs a preset dictionary is not read.
  z_stream z{};
  ASSERT_EQ(deflateInit(&z, 6), Z_OK);
  const Bytes dictionary = {9, 9, 9};
  // The dictionary has to be set before the first deflate call. The stream's header then asks for
  // it, and inflate stops with Z_NEED_DICT before giving any output, the one status here that
  // makes the result false.
  ASSERT_EQ(deflateSetDictionary(&z, dictionary.data(), uInt(dictionary.size())), Z_OK);
  Bytes withDictionary(compressBound(uLong(raw.size())) + 64);
  z.next_in = const_cast<Bytef*>(raw.data());
  z.avail_in = uInt(raw.size());
  z.next_out = withDictionary.data();
  z.avail_out = uInt(withDictionary.size());
  // Z_FINISH reaches Z_STREAM_END in a single call only if the output has room for everything,
  // hence the 64 bytes beyond compressBound.
  ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  withDictionary.resize(z.total_out);
  deflateEnd(&z);
  EXPECT_FALSE(inflateSampleRows(withDictionary.data(), out.data(), SInt64(withDictionary.size()), 8, 4, 2, 4, 8,
                                 false, 1, false, 1, 1, true));
}

/// inflateSampleRows of 8-bit rows, 64 a row, on its own thread: its damage flag, or a
/// failure naming the stream when it has not returned within a few seconds (a walk that
/// loops would otherwise hold the suite until ctest's time-out). The buffers are the
/// thread's own, so a call left running touches nothing freed.
std::optional<bool> damageWithin(const char* what, Bytes data, SInt32 rows, Bytes* rowsOut) {
  auto out = std::make_shared<Bytes>(std::size_t(64 * rows), 0xAA);
  auto in = std::make_shared<Bytes>(std::move(data));
  // A promise with a detached thread is used because the future of std::async waits in its
  // destructor, which would hang the test on the very loop it is meant to report.
  auto answer = std::make_shared<std::promise<bool>>();
  std::future<bool> damaged = answer->get_future();
  std::thread([in, out, answer, rows] {
    bool d = false;
    inflateSampleRows(in->data(), out->data(), SInt64(in->size()), 8, 64, rows, 64, 8, false, 1, false, 1, 1, true, &d);
    answer->set_value(d);
  }).detach();
  // The thread sets its answer after the rows are written, so once the future is ready the output
  // can be copied without a lock. On a time-out the rows are not touched, as the thread may still
  // be writing them.
  if (damaged.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    ADD_FAILURE() << what << ": inflateSampleRows has not returned after 5 s (it loops on this stream)";
    return std::nullopt;
  }
  *rowsOut = *out;
  return damaged.get();
}

// The stream must reach its end, with its checksum, for the rows to count as whole; what
// zlib gives before is converted either way.
TEST(DeflateRows, OnlyAStreamThatReachesItsEndIsWhole) {
  Bytes raw(64 * 32);
  std::uint32_t seed = 7;
  for (auto& b : raw) b = UInt8((seed = seed * 1103515245u + 12345u) >> 24);
  const Bytes coded = zlibCompress(raw);
  // Codes 4096 bytes while the call asks for 2048, so the stream goes on after the output is full.
  // The seed runs on: a repeat of the first half would shrink to almost nothing, and a quarter cut
  // from the end could then reach into the rows.
  const Bytes longer = zlibCompress([&] {
    Bytes more = raw;  // and as many bytes again, of their own
    for (std::size_t i = 0; i < raw.size(); ++i) more.push_back(UInt8((seed = seed * 1103515245u + 12345u) >> 24));
    return more;
  }());
  Bytes badSum = coded;
  // The last four bytes of a zlib stream are its Adler-32, so this flips a bit of the checksum and
  // leaves the pixel data intact: the rows come whole but the stream counts as damaged.
  badSum.back() ^= 1;
  Bytes trailing = coded;
  trailing.insert(trailing.end(), {1, 2, 3, 4, 5, 6, 7, 8});
  const auto cut = [](const Bytes& b, std::size_t drop) { return Bytes(b.begin(), b.end() - std::ptrdiff_t(drop)); };
  struct Case {
    const char* what;
    Bytes data;
    bool damaged;
    bool rowsWhole;
  };
  // The flags are independent. Dropping the four checksum bytes leaves all rows whole yet damaged,
  // whereas bytes after the end are no damage, since inflate stops at the stream's end and does
  // not look at them.
  const Case cases[] = {
      {"a whole stream", coded, false, true},
      {"a whole stream with bytes after its end", trailing, false, true},
      {"a whole stream longer than its rows", longer, false, true},
      {"cut after its rows, before its checksum", cut(coded, 4), true, true},
      {"longer than its rows, cut after them", cut(longer, longer.size() / 4), true, true},
      {"cut in its rows", cut(coded, coded.size() / 2), true, false},
      {"a wrong Adler-32", badSum, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes rows;
    const std::optional<bool> damaged = damageWithin(c.what, c.data, 32, &rows);
    if (!damaged) break;  // one stuck call is verdict enough
    EXPECT_EQ(*damaged, c.damaged);
    std::size_t same = 0;
    while (same < raw.size() && rows[same] == raw[same]) ++same;
    EXPECT_EQ(same == raw.size(), c.rowsWhole) << same << " of " << raw.size() << " bytes of the rows came";
  }
}

TEST(DeflateRows, ScratchSizeIsComputedInSixtyFourBitsAgainstTheWorldBudget) {
  const Bytes coded = zlibCompress(Bytes(64, 7));
  // Neither of the next two calls may change these bytes. The first copies min(65536, 0) = 0 bytes
  // a row; the second is refused before allocation by dividing the budget by the row count, as the
  // product of its sizes would overflow even 64 bits.
  Bytes out(16, 0xAA);
  // 65,536 × 65,537 bytes wraps to 65,536 in 32 bits: the rows beyond what the block can
  // fill read as zeros instead of past a short buffer. Output rows 0 bytes apart and 0 long.
  EXPECT_TRUE(inflateSampleRows(coded.data(), out.data(), SInt64(coded.size()), 8, 65536, 65537, 0, 8, false, 1,
                                false, 1, 1, true));
  // Beyond the budget of a world: nothing is allocated or written.
  EXPECT_FALSE(inflateSampleRows(coded.data(), out.data(), SInt64(coded.size()), 128, 0x7FFFFFFF, 0x7FFFFFFF, 16,
                                 32, false, 1, false, 4, 1, true));
  EXPECT_EQ(out, Bytes(16, 0xAA));
  // Rows far beyond the data still convert: the first from the data, the rest from zeros.
  Bytes rows(4 * 100000, 0xAA);
  EXPECT_TRUE(inflateSampleRows(coded.data(), rows.data(), SInt64(coded.size()), 8, 4, 100000, 4, 8, false, 1,
                                false, 1, 1, true));
  // The 64 inflated bytes fill the first 16 rows of four.
  EXPECT_EQ(Bytes(rows.begin(), rows.begin() + 4), Bytes(4, 7));
  // The last row lies beyond what so short a block could ever fill, so it is read from the single
  // spare zero row that all such rows share.
  EXPECT_EQ(Bytes(rows.end() - 4, rows.end()), Bytes(4, 0));
}

}  // namespace
}  // namespace od
