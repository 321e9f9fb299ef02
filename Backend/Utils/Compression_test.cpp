/*
 * Checks the zlib layer from three sides: against fixed results, against zlib's own functions used
 * as an independent producer or checksum, and against itself by round trip. Seeded sample data
 * feeds the tests, so a failure repeats with the same bytes. Stream tests follow the order the
 * record needs: create, begin, set input and output, run, end, dispose. Others fill spare output
 * with a marker byte and check that it survives, which shows that nothing was written past the
 * room given. Most expectations sit in case tables whose name, size or level is printed on
 * failure.
 */
#include "Backend/Utils/Compression.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Platform/CarbonCore/MacErrors.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Text with repeats far apart (so matches reach well past short windows) and some noise.
Bytes sampleData(std::size_t size, unsigned seed = 1) {
  // The mt19937 sequence is fixed by the C++ standard and is reduced with a plain modulo, so a
  // seed gives the same bytes with every standard library.
  std::mt19937 rng(seed);
  Bytes phrase(1500);
  for (auto& b : phrase) b = static_cast<std::uint8_t>(rng() % 40 + 'A');
  Bytes out;
  out.reserve(size);
  while (out.size() < size) {
    // Phrase plus noise byte repeat every 1501 bytes, farther back than the 256-byte window
    // inflateRawChunks declares. Its single inflate call per chunk can still resolve such matches
    // from the output already in place.
    out.insert(out.end(), phrase.begin(), phrase.end());
    out.push_back(static_cast<std::uint8_t>(rng()));
  }
  // The loop adds whole rounds and overshoots: for 5000 bytes it makes four rounds, 6004 bytes,
  // which are cut back here.
  out.resize(size);
  return out;
}

// Raw deflate (no wrapper) through zlib directly, as an independent producer.
Bytes rawDeflate(const Bytes& in, int level = 6) {
  z_stream s{};
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns Bytes. Negative window bits leave out header and trailer.
  EXPECT_EQ(deflateInit2(&s, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  Bytes out(deflateBound(&s, in.size()) + 16);
  s.next_in = const_cast<Bytef*>(in.data());
  s.avail_in = static_cast<uInt>(in.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  // One Z_FINISH call reaches Z_STREAM_END only if the whole result fits, hence the buffer sized
  // from deflateBound.
  EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

Bytes zlibCompress(const Bytes& in) {
  // In and out: compress2 reads the room available from size and replaces it with the length
  // written.
  uLongf size = compressBound(in.size());
  Bytes out(size);
  EXPECT_EQ(compress2(out.data(), &size, in.data(), in.size(), 6), Z_OK);
  out.resize(size);
  return out;
}

TEST(Compression, CRC32) {
  struct Case {
    std::string input;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {"123456789", 0xCBF43926u},
      {"", 0u},
      {"a", 0xE8B7BE43u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
  };
  for (const auto& c : cases)
    EXPECT_EQ(computeCRC32(c.input.data(), c.input.size()), c.expected) << c.input;

  // zlib's own CRC as an independent oracle over every byte value and odd lengths.
  const Bytes data = sampleData(100003, 7);
  // The lengths reach both loops of computeCRC32: 1 uses only the bytewise tail, 255 is 31 steps
  // of eight plus 7 bytes, and 100003 is 12500 steps plus 3.
  for (std::size_t len : {std::size_t(1), std::size_t(255), data.size()})
    EXPECT_EQ(computeCRC32(data.data(), len), crc32(0, data.data(), static_cast<uInt>(len))) << len;
  buildCRC32Table();  // a second build leaves the table as it was
  EXPECT_EQ(computeCRC32("123456789", 9), 0xCBF43926u);
}

TEST(Compression, StreamRoundTripAndAccessors) {
  const Bytes input = sampleData(200000);
  z_stream* z = createZStream();
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z->zalloc, nullptr);
  EXPECT_EQ(z->state, nullptr);

  // The slack lets even incompressible input finish in the single Z_FINISH call below.
  Bytes packed(input.size() + 1024);
  ASSERT_EQ(beginDeflateZStream(z, 9), Z_OK);
  setZStreamInput(z, input.data(), static_cast<std::uint32_t>(input.size()));
  setZStreamOutput(z, packed.data(), static_cast<std::uint32_t>(packed.size()));
  EXPECT_EQ(getZStreamNextIn(z), input.data());
  EXPECT_EQ(getZStreamAvailIn(z), input.size());
  ASSERT_EQ(deflateZStream(z, Z_FINISH), Z_STREAM_END);
  EXPECT_EQ(getZStreamAvailIn(z), 0u);
  // Kept in a local because the record is disposed before the inflate half needs the size.
  const std::uint32_t packedSize = getZStreamTotalOut(z);
  EXPECT_EQ(getZStreamAvailOut(z), packed.size() - packedSize);
  EXPECT_EQ(endDeflateZStream(z), Z_OK);
  disposeZStream(&z);
  EXPECT_EQ(z, nullptr);
  // z is already null here, so this covers disposing of a cleared record.
  disposeZStream(&z);

  // Inflate in two runs through the separate next_in / avail_in setters.
  z = createZStream();
  ASSERT_EQ(beginInflateZStream(z), Z_OK);
  Bytes out(input.size());
  setZStreamOutput(z, out.data(), static_cast<std::uint32_t>(out.size()));
  setZStreamNextIn(z, packed.data());
  setZStreamAvailIn(z, packedSize / 2);
  EXPECT_EQ(inflateZStream(z), Z_OK);
  // next_in is left alone: inflate has moved it to the first unread byte, and the second half
  // follows directly in packed. Subtracting packedSize / 2 keeps the odd byte, so 1001 splits into
  // 500 and 501.
  setZStreamAvailIn(z, getZStreamAvailIn(z) + (packedSize - packedSize / 2));
  EXPECT_EQ(inflateZStream(z), Z_STREAM_END);
  EXPECT_EQ(getZStreamTotalOut(z), input.size());
  EXPECT_EQ(out, input);
  EXPECT_EQ(endInflateZStream(z), Z_OK);
  disposeZStream(&z);

  // Null records are answered quietly.
  EXPECT_EQ(getZStreamAvailIn(nullptr), 0u);
  EXPECT_EQ(getZStreamTotalOut(nullptr), 0u);
  // The wrapper has no null check of its own; this status comes from zlib.
  EXPECT_EQ(inflateZStream(nullptr), Z_STREAM_ERROR);
}

TEST(Compression, CopiedDeflateContinuesIndependently) {
  const Bytes first = sampleData(5000, 2), second = sampleData(3000, 3);
  z_stream* a = createZStream();
  z_stream* b = createZStream();
  ASSERT_EQ(beginDeflateZStream(a, -1), Z_OK);
  Bytes outA(20000), outB(20000);
  setZStreamInput(a, first.data(), static_cast<std::uint32_t>(first.size()));
  setZStreamOutput(a, outA.data(), static_cast<std::uint32_t>(outA.size()));
  ASSERT_EQ(deflateZStream(a, Z_NO_FLUSH), Z_OK);
  // b needs no begin call, since deflateCopy sets up its whole state. It then owns that state and
  // must be ended separately from a.
  ASSERT_EQ(copyDeflateZStream(b, a), Z_OK);
  // The copy writes its own continuation into its own buffer, after a's bytes so far.
  const std::uint32_t sofar = getZStreamTotalOut(a);
  std::memcpy(outB.data(), outA.data(), sofar);
  // The copied record still points into outA, so without this b would write over a's continuation.
  setZStreamOutput(b, outB.data() + sofar, static_cast<std::uint32_t>(outB.size() - sofar));

  ASSERT_EQ(deflateZStream(a, Z_FINISH), Z_STREAM_END);
  setZStreamInput(b, second.data(), static_cast<std::uint32_t>(second.size()));
  ASSERT_EQ(deflateZStream(b, Z_FINISH), Z_STREAM_END);
  // total_out was copied along with the state, so b's count already includes the sofar bytes
  // placed at the front of outB.
  outA.resize(getZStreamTotalOut(a));
  outB.resize(getZStreamTotalOut(b));
  endDeflateZStream(a);
  endDeflateZStream(b);
  disposeZStream(&a);
  disposeZStream(&b);

  Bytes both = first;
  both.insert(both.end(), second.begin(), second.end());
  // These streams have a zlib wrapper, not a gzip one; gunzipData detects either.
  EXPECT_EQ(gunzipData(outA), first);
  EXPECT_EQ(gunzipData(outB), both);
}

TEST(Compression, DamagedStreamsReportZlibErrors) {
  const Bytes input = sampleData(50000);
  const Bytes good = zlibCompress(input);
  struct Case {
    const char* name;
    Bytes data;
    int firstRun;   // status of the first inflate run
    int secondRun;  // status of a further run with no new input
  };
  Bytes corrupt = good;
  corrupt[0] ^= 0xFF;  // header check fails
  Bytes badSum = good;
  badSum.back() ^= 0x01;  // Adler-32 trailer differs
  const Case cases[] = {
      {"complete", good, Z_STREAM_END, Z_STREAM_END},
      {"truncated", Bytes(good.begin(), good.begin() + good.size() / 2), Z_OK, Z_BUF_ERROR},
      {"corrupt header", corrupt, Z_DATA_ERROR, Z_DATA_ERROR},
      {"bad checksum", badSum, Z_DATA_ERROR, Z_DATA_ERROR},
  };
  for (const auto& c : cases) {
    z_stream* z = createZStream();
    ASSERT_EQ(beginInflateZStream(z), Z_OK);
    // One byte of slack past the output, which must stay untouched.
    Bytes out(input.size() + 1, 0xA5);
    setZStreamInput(z, c.data.data(), static_cast<std::uint32_t>(c.data.size()));
    // The room is exactly the inflated size, so a good stream must still get through its end code
    // and checksum with no output space left.
    setZStreamOutput(z, out.data(), static_cast<std::uint32_t>(input.size()));
    EXPECT_EQ(inflateZStream(z), c.firstRun) << c.name;
    // An ended or failed stream repeats its status. The truncated one used up its input in the
    // first run, so it can make no progress and gives Z_BUF_ERROR.
    EXPECT_EQ(inflateZStream(z), c.secondRun) << c.name;
    EXPECT_EQ(out.back(), 0xA5) << c.name;
    endInflateZStream(z);
    disposeZStream(&z);
    // gunzipData returns data only when the stream reaches its end, so it drops the partial output
    // that the truncated case yields above.
    EXPECT_EQ(gunzipData(c.data).empty(), c.firstRun != Z_STREAM_END) << c.name;
  }
}

TEST(Compression, InflateRawChunks) {
  const Bytes a = sampleData(4000, 4), c = sampleData(6000, 5);
  const Bytes packedA = rawDeflate(a), packedC = rawDeflate(c, 9);
  // A non-final stored block holding "hello", then a block of the reserved type 3.
  const Bytes damaged = {0x00, 0x05, 0x00, 0xFA, 0xFF, 'h', 'e', 'l', 'l', 'o', 0x07};

  Bytes input(7, 0xEE);  // chunks need not start at the base
  // Appends the bytes to input and returns their table entry; the offset must be read before the
  // insertion grows input.
  const auto place = [&input](const Bytes& b) {
    const auto offset = static_cast<std::int32_t>(input.size());
    input.insert(input.end(), b.begin(), b.end());
    return RawDeflateChunk{static_cast<std::uint32_t>(b.size()), offset};
  };
  const RawDeflateChunk chunkA = place(packedA), chunkBad = place(damaged), chunkC = place(packedC);

  // The damaged chunk still contributes the five bytes before its bad block, giving 4000 + 5 +
  // 6000 = 10005 in all.
  Bytes expected = a;
  expected.insert(expected.end(), {'h', 'e', 'l', 'l', 'o'});
  expected.insert(expected.end(), c.begin(), c.end());

  struct Case {
    const char* name;
    std::vector<RawDeflateChunk> chunks;
    std::uint64_t capacity;
    std::uint64_t total;
  };
  const std::uint64_t all = expected.size();
  // Bad entries sit between good ones to show that skipping leaves no gap in the output. The entry
  // 4 bytes before the end claims 8 bytes. The length 0xFFFFFFF0 would wrap if added to the offset
  // in 32 bits, so the bounds check has to compare it with the bytes remaining.
  const Case cases[] = {
      {"no chunks", {}, all, 0},
      {"good, damaged, good", {chunkA, chunkBad, chunkC}, all, all},
      {"capacity ends inside the last chunk", {chunkA, chunkBad, chunkC}, all - 100, all - 100},
      {"negative offset skipped", {chunkA, {chunkBad.length, -4}, chunkBad, chunkC}, all, all},
      {"chunk past the input skipped",
       {chunkA, chunkBad, {8, static_cast<std::int32_t>(input.size() - 4)}, chunkC}, all, all},
      {"length past the input skipped", {chunkA, chunkBad, {0xFFFFFFF0u, chunkC.offset}, chunkC}, all, all},
  };
  for (const auto& k : cases) {
    Bytes out(all + 16, 0xA5);
    // A nonzero start value shows that the total is written even when there are no chunks.
    std::uint64_t total = 12345;
    EXPECT_EQ(inflateRawChunks(input.data(), input.size(), k.chunks.data(),
                               static_cast<std::uint32_t>(k.chunks.size()), out.data(), &total, k.capacity),
              noErr)
        << k.name;
    EXPECT_EQ(total, k.total) << k.name;
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(total), expected.begin()))
        << k.name;
    for (std::size_t i = total; i < out.size(); ++i) ASSERT_EQ(out[i], 0xA5) << k.name << " at " << i;
  }
  std::uint64_t total = 0;
  EXPECT_EQ(inflateRawChunks(input.data(), input.size(), &chunkA, 1, nullptr, nullptr, 0), paramErr);
  // A null table is an error only with a nonzero count; the "no chunks" case returns noErr before
  // the pointers are checked.
  EXPECT_EQ(inflateRawChunks(input.data(), input.size(), nullptr, 1, nullptr, &total, 0), paramErr);
}

TEST(Compression, GzipRoundTrips) {
  struct Case {
    Bytes data;
    int level;
  };
  const Case cases[] = {
      {bytesOf("x"), -1},
      {sampleData(100000), 0},
      {sampleData(100000), 1},
      {sampleData(300000, 9), 9},
      {Bytes(1 << 20, 0), 6},
  };
  for (const auto& c : cases) {
    const Bytes packed = gzipData(c.data, c.level);
    // A gzip stream has at least a 10-byte header and an 8-byte trailer. ASSERT stops the test
    // before an empty result is indexed.
    ASSERT_GE(packed.size(), 18u) << c.level;
    EXPECT_EQ(packed[0], 0x1F);
    EXPECT_EQ(packed[1], 0x8B);
    EXPECT_EQ(gunzipData(packed), c.data) << c.level;
  }
  // zlib-wrapped data is taken as well.
  const Bytes text = sampleData(70000, 11);
  EXPECT_EQ(gunzipData(zlibCompress(text)), text);
  // Failures and empty input give an empty result.
  EXPECT_TRUE(gzipData({}).empty());
  EXPECT_TRUE(gunzipData({}).empty());
  // Level 12 is outside zlib's range, so deflateInit2_ refuses it and gzipData returns its empty
  // vector.
  EXPECT_TRUE(gzipData(text, 12).empty());
  EXPECT_TRUE(gunzipData(text).empty());
}

// Written piece by piece into a file, the stream is the very bytes of the whole-block
// form; a file that takes no bytes fails the writer.
TEST(Compression, GzipFileWriterWritesTheWholeBlocksBytes) {
  test::ScratchFolder folder;
  const Bytes data = sampleData(900000, 3);
  for (const int level : {-1, 1, 9}) {
    const std::string path = folder.file("stream.gz");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    {
      // Piece sizes run 1, 8, 57, 400, 2801 and so on, staying at or below 300001; the last is cut
      // to what remains.
      GzipFileWriter writer(fd, level);
      // Pieces of uneven sizes, an empty one among them.
      for (std::size_t at = 0, piece = 1; at < data.size(); at += piece, piece = piece * 7 % 300001 + 1)
        ASSERT_TRUE(writer.write(std::span(data).subspan(at, std::min(piece, data.size() - at))));
      ASSERT_TRUE(writer.write({}));
      EXPECT_TRUE(writer.finish());
      // finish has closed the stream, so later writes are refused although nothing failed.
      EXPECT_FALSE(writer.write(data));
    }
    ::close(fd);
    EXPECT_EQ(test::readFileBytes(path), gzipData(data, level)) << level;
  }
  const int readOnly = ::open(folder.file("stream.gz").c_str(), O_RDONLY);
  GzipFileWriter refused(readOnly, 6);
  // The descriptor is read-only, so writing compressed bytes fails. The failure may show in either
  // call, so the check asks only that they do not both succeed.
  EXPECT_FALSE(refused.write(data) && refused.finish());
  ::close(readOnly);
}

TEST(Compression, GunzipOutputStaysWithinItsLimit) {
  // 16 MiB of zeros pack into about 16 KiB: a bomb in miniature.
  const Bytes zeros(16u << 20, 0);
  const Bytes bomb = gzipData(zeros, 9);
  ASSERT_LT(bomb.size(), 30000u);
  struct Case {
    std::uint64_t limit;
    bool expectData;
  };
  // The two middle limits pin the boundary: one byte short leaves the output full before the
  // stream ends and the result is refused, while the exact size is accepted.
  const Case cases[] = {
      {1u << 20, false},
      {zeros.size() - 1, false},
      {zeros.size(), true},
      {kGzipDefaultOutputLimit, true},
  };
  for (const auto& c : cases) {
    const Bytes out = gunzipData(bomb, c.limit);
    EXPECT_EQ(!out.empty(), c.expectData) << c.limit;
    if (c.expectData) {
      EXPECT_EQ(out.size(), zeros.size());
    }
  }
  // A gzip trailer claiming a huge size is not what sizes the output.
  Bytes liar = gzipData(bytesOf("small"), 6);
  // This is the top byte of the little-endian size, turning 5 into 0x7F000005, about 2 GB. The
  // first allocation is also capped by input size: 25 packed bytes would allow 25 * 1032 + 65536 =
  // 91336.
  liar[liar.size() - 1] = 0x7F;
  EXPECT_TRUE(gunzipData(liar).empty());  // the size check fails, nothing huge is allocated
}

}  // namespace
}  // namespace od
