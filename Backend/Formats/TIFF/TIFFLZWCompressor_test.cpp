#include "Backend/Formats/TIFF/TIFFLZWCompressor.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Backend/Formats/TIFF/CodecTestTiff.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/ProgressReporter.h"
#include "Platform/CarbonCore/Files.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using Bytes = std::vector<UInt8>;
using test::ScratchFolder;

struct Compressed {
  bool ok = false;
  UInt32 written = 0;
  Bytes bytes;
};

/// Compresses into a file through its fork and reads the file back.
Compressed compress(const Bytes& input, ProgressReporter* progress = nullptr, UInt8* cancel = nullptr) {
  ScratchFolder folder;
  const std::string path = folder.file("codes.bin");
  EXPECT_TRUE(test::writeFileBytes(path, {}));
  FSRef ref;
  FSIORefNum fork = 0;
  EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr);
  EXPECT_EQ(openDataFork(&ref, fsRdWrPerm, &fork), noErr);
  Bytes buffer(static_cast<std::size_t>(kLZWOutputBufferBytes));
  Compressed out;
  out.ok = compressLZWToFork(nullptr, input.data(), buffer.data(), SInt64(input.size()), fork, &out.written, 1,
                             progress, cancel);
  closeFork(fork);
  out.bytes = test::readFileBytes(path);
  return out;
}

/// What a reader of the code stream saw besides the bytes: the table size (next free code)
/// at each widening of the codes, and at each Clear with the width it was read at.
struct Decoded {
  Bytes bytes;
  bool endSeen = false;
  std::vector<int> widenedAt;
  std::vector<std::pair<int, int>> clearsAt;  // (next free code, width)
};

/// A TIFF LZW reader written from the format's description (codes most significant bit
/// first, one entry per code after the first of a table, the width growing when the next
/// free code plus one reaches the limit).
Decoded lzwDecode(const Bytes& codes) {
  Decoded d;
  std::vector<Bytes> table(4096);
  for (int i = 0; i < 256; ++i) table[std::size_t(i)] = {UInt8(i)};
  int width = 9, next = 258, previous = -1;
  std::size_t bit = 0;
  const auto read = [&](int w) {
    int v = 0;
    for (int i = 0; i < w; ++i, ++bit) {
      if (bit / 8 >= codes.size()) return -1;
      v = v << 1 | (codes[bit / 8] >> (7 - bit % 8) & 1);
    }
    return v;
  };
  for (;;) {
    const int code = read(width);
    if (code < 0) break;
    if (code == 257) {
      d.endSeen = true;
      break;
    }
    if (code == 256) {
      d.clearsAt.push_back({next, width});
      width = 9, next = 258, previous = -1;
      continue;
    }
    if (previous < 0) {
      if (code > 255) break;
      d.bytes.insert(d.bytes.end(), table[std::size_t(code)].begin(), table[std::size_t(code)].end());
      previous = code;
      continue;
    }
    if (code > next || next > 4095) break;
    Bytes entry = code < next ? table[std::size_t(code)] : table[std::size_t(previous)];
    if (code == next) entry.push_back(table[std::size_t(previous)][0]);
    table[std::size_t(next)] = table[std::size_t(previous)];
    table[std::size_t(next)].push_back(entry[0]);
    ++next;
    d.bytes.insert(d.bytes.end(), entry.begin(), entry.end());
    previous = code;
    if (width < 12 && next + 1 >= (1 << width)) {
      ++width;
      d.widenedAt.push_back(next);
    }
  }
  return d;
}

/// Bytes in which no pair of neighbours repeats (the start of the de Bruijn sequence of
/// byte pairs), so that every byte after the first makes a new table entry; 6,000 long.
Bytes distinctPairs() {
  Bytes out;
  for (int a = 0; a < 256; ++a) {
    out.push_back(UInt8(a));
    for (int b = a + 1; b < 256; ++b) out.push_back(UInt8(a)), out.push_back(UInt8(b));
  }
  out.resize(6000);
  return out;
}

Bytes randomBytes(std::size_t n, unsigned seed, int range = 256) {
  std::mt19937 rng(seed);
  Bytes out(n);
  for (UInt8& b : out) b = UInt8(rng() % unsigned(range));
  return out;
}

TEST(TIFFLZWCompressor, EmptyInputIsClearAndEndInThreeBytes) {
  const Compressed c = compress({});
  EXPECT_TRUE(c.ok);
  EXPECT_EQ(c.written, 3u);
  EXPECT_EQ(c.bytes, (Bytes{0x80, 0x40, 0x40}));  // 256 and 257 in 9 bits each, zero-filled
}

TEST(TIFFLZWCompressor, CodesWidenAfterEntries511_1023_2047AndClearFollows4095) {
  const Bytes input = distinctPairs();
  const Compressed c = compress(input);
  ASSERT_TRUE(c.ok);
  EXPECT_EQ(c.written, c.bytes.size());
  const Decoded d = lzwDecode(c.bytes);
  EXPECT_TRUE(d.endSeen);
  EXPECT_EQ(d.bytes, input);
  // A reader enters each table entry one code late, so it widens when its next free code
  // is the encoder's last entry: 511, 1023, 2047; then again in the table after the Clear.
  ASSERT_GE(d.widenedAt.size(), 3u);
  EXPECT_EQ(std::vector<int>(d.widenedAt.begin(), d.widenedAt.begin() + 3), (std::vector<int>{511, 1023, 2047}));
  // The Clear comes in 12 bits right behind the code that filled entry 4095.
  ASSERT_EQ(d.clearsAt.size(), 2u);
  EXPECT_EQ(d.clearsAt[0], (std::pair<int, int>{258, 9}));
  EXPECT_EQ(d.clearsAt[1], (std::pair<int, int>{4095, 12}));
}

TEST(TIFFLZWCompressor, EndOfInformationComesAtTheWidthTheReaderHasReached) {
  // Inputs whose last code makes the reader enter entry 511, 1023 or 2047: it then reads
  // the next code one bit wider, and so must the EndOfInformation be written.
  for (std::size_t length : {254u, 766u, 1790u, 255u}) {
    SCOPED_TRACE(length);
    Bytes input = distinctPairs();
    input.resize(length);
    const Compressed c = compress(input);
    ASSERT_TRUE(c.ok);
    const Decoded d = lzwDecode(c.bytes);
    EXPECT_TRUE(d.endSeen);
    EXPECT_EQ(d.bytes, input);
  }
}

TEST(TIFFLZWCompressor, StripsDecodeInLibtiffToTheInput) {
  OD_REQUIRE_INSTALLED(test::haveTool("tiffcp"), "libtiff-tools");
  struct Case {
    const char* name;
    Bytes input;
  };
  Bytes runs(70000);
  for (std::size_t i = 0; i < runs.size(); ++i) runs[i] = UInt8(i / 300);
  const Case cases[] = {
      {"one byte", {42}},
      {"distinct pairs", distinctPairs()},
      {"random", randomBytes(120000, 7)},
      {"few values", randomBytes(90000, 3, 4)},
      {"long runs", runs},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const Compressed c = compress(k.input);
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(lzwDecode(c.bytes).bytes, k.input);
    // An 8-bit grey image of 100-byte rows (the last one filled up) around the strip.
    const UInt32 height = UInt32((k.input.size() + 99) / 100);
    Bytes padded = k.input;
    padded.resize(std::size_t(height) * 100, 0);
    const Compressed full = compress(padded);
    ScratchFolder folder;
    ASSERT_TRUE(test::writeFileBytes(folder.file("in.tif"),
                                     writeTestTiff(full.bytes, {{256, {100}}, {257, {height}}, {258, {8}},
                                                                {259, {5}}, {262, {1}}, {277, {1}},
                                                                {278, {height}}})));
    ASSERT_TRUE(test::runCommand("tiffcp -c none " + folder.file("in.tif") + " " + folder.file("out.tif")));
    const TestTiff out = readTestTiff(test::readFileBytes(folder.file("out.tif")));
    EXPECT_EQ(out.data, padded);
  }
}

struct CancelAt {
  SInt32 percent;
  SInt32 last = 0;
};

void cancelWhenReached(SInt16 code, void* context, const std::string*, UInt8* cancel) {
  auto* c = static_cast<CancelAt*>(context);
  if (code < 0 || code > 100) return;
  c->last = code;
  if (code >= c->percent) *cancel = 1;
}

TEST(TIFFLZWCompressor, CancelAtHalfEndsTheStreamWithEndOfInformation) {
  const Bytes input = randomBytes(50000, 11, 16);
  CancelAt state{50};
  ProgressReporter* reporter = createProgressReporter(cancelWhenReached, &state);
  ASSERT_NE(reporter, nullptr);
  UInt8 cancel = 0;
  const Compressed c = compress(input, reporter, &cancel);
  finishProgressReporter(&reporter);
  EXPECT_TRUE(c.ok);  // the writes worked
  EXPECT_EQ(cancel, 1);
  EXPECT_EQ(state.last, 50);
  const Decoded d = lzwDecode(c.bytes);
  EXPECT_TRUE(d.endSeen);
  // The bytes before the cancelled position, and nothing more.
  ASSERT_GE(d.bytes.size(), input.size() / 2 - input.size() / 100);
  ASSERT_LE(d.bytes.size(), input.size() / 2 + 1);
  EXPECT_TRUE(std::equal(d.bytes.begin(), d.bytes.end(), input.begin()));
}

TEST(TIFFLZWCompressor, CompressionsRunSideBySide) {
  std::vector<Bytes> inputs;
  for (unsigned i = 0; i < 4; ++i) inputs.push_back(randomBytes(200000, 100 + i, 8 + int(i)));
  std::vector<Compressed> results(inputs.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < inputs.size(); ++i)
    threads.emplace_back([&, i] { results[i] = compress(inputs[i]); });
  for (std::thread& t : threads) t.join();
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    EXPECT_TRUE(results[i].ok);
    EXPECT_EQ(lzwDecode(results[i].bytes).bytes, inputs[i]) << "compression " << i;
  }
}

TEST(TIFFLZWCompressor, AFailedWriteAnswersFalse) {
  ScratchFolder folder;
  const std::string path = folder.file("read-only.bin");
  ASSERT_TRUE(test::writeFileBytes(path, {}));
  FSRef ref;
  FSIORefNum fork = 0;
  ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr);
  ASSERT_EQ(openDataFork(&ref, fsRdPerm, &fork), noErr);
  Bytes buffer(static_cast<std::size_t>(kLZWOutputBufferBytes));
  const Bytes input = randomBytes(100000, 5);
  UInt32 written = 99;
  EXPECT_FALSE(compressLZWToFork(nullptr, input.data(), buffer.data(), SInt64(input.size()), fork, &written, 1,
                                 nullptr, nullptr));
  EXPECT_EQ(written, 0u);
  closeFork(fork);
}

}  // namespace
}  // namespace od
