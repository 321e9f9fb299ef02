// Reading a large buffer as big-endian 16- and 32-bit values, with the plain cursor
// readers and with the bounded ByteReader, plus a text-line scan.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Backend/Utils/ByteReader.h"
#include "Backend/Utils/ByteStreams.h"

namespace {

// 67,108,864 bytes, a multiple of 2 and of 4, so the loops below end exactly on the last byte:
// 33,554,432 short or 16,777,216 long reads a pass. The plain readers get no end, so a size that
// left a remainder would make the last read run past the buffer.
constexpr std::size_t kBufferBytes = std::size_t(64) << 20;

// Filled once, on the first call; the benchmarks call it before their timed loops, so the filling
// is not measured.
const std::vector<std::uint8_t>& buffer() {
  static const std::vector<std::uint8_t> b = [] {
    std::vector<std::uint8_t> v(kBufferBytes);
    std::uint32_t x = 12345;
    for (auto& byte : v) {
      // A linear congruential step modulo 2^32 from a fixed seed, so each run reads the same
      // bytes. The top byte is taken because the low bits of such a generator repeat quickly: the
      // first step gives x = 87628868, whose top byte is 5.
      x = x * 1664525u + 1013904223u;
      byte = std::uint8_t(x >> 24);
    }
    return v;
  }();
  return b;
}

void BM_PlainBigEndianShort(benchmark::State& state) {
  const auto& b = buffer();
  for (auto _ : state) {
    od::SInt64 cursor = 0;
    // Unsigned, so the sum may wrap; it only keeps the reads from being optimized away.
    std::uint32_t sum = 0;
    const od::SInt64 end = od::SInt64(b.size());
    while (cursor < end) sum += od::readUnsignedBigEndianShort(b.data(), &cursor);
    benchmark::DoNotOptimize(sum);
  }
  // Throughput in bytes lets the 16- and 32-bit loops be compared although they make different
  // numbers of calls.
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kBufferBytes));
}
BENCHMARK(BM_PlainBigEndianShort)->Unit(benchmark::kMillisecond);

void BM_PlainBigEndianShortNullChecked(benchmark::State& state) {
  const auto& b = buffer();
  for (auto _ : state) {
    od::SInt64 cursor = 0;
    std::int32_t sum = 0;
    const od::SInt64 end = od::SInt64(b.size());
    while (cursor < end) sum += od::readBigEndianShort(b.data(), &cursor);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kBufferBytes));
}
BENCHMARK(BM_PlainBigEndianShortNullChecked)->Unit(benchmark::kMillisecond);

void BM_PlainBigEndianLong(benchmark::State& state) {
  const auto& b = buffer();
  for (auto _ : state) {
    od::SInt64 cursor = 0;
    std::uint32_t sum = 0;
    const od::SInt64 end = od::SInt64(b.size());
    while (cursor < end) sum += od::readUnsignedBigEndianLong(b.data(), &cursor);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kBufferBytes));
}
BENCHMARK(BM_PlainBigEndianLong)->Unit(benchmark::kMillisecond);

void BM_ByteReaderBigEndianShort(benchmark::State& state) {
  const auto& b = buffer();
  for (auto _ : state) {
    // The reader takes the size as well as the data, and a new one for each pass starts again at
    // the first byte.
    od::ByteReader r(b.data(), b.size());
    std::uint32_t sum = 0;
    while (!r.atEnd()) sum += r.u16be();
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kBufferBytes));
}
BENCHMARK(BM_ByteReaderBigEndianShort)->Unit(benchmark::kMillisecond);

void BM_ByteReaderBigEndianLong(benchmark::State& state) {
  const auto& b = buffer();
  for (auto _ : state) {
    od::ByteReader r(b.data(), b.size());
    std::uint32_t sum = 0;
    while (!r.atEnd()) sum += r.u32be();
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kBufferBytes));
}
BENCHMARK(BM_ByteReaderBigEndianLong)->Unit(benchmark::kMillisecond);

void BM_ReadTextLines(benchmark::State& state) {
  // The line is 34 bytes long, so the text stops growing at 246,724 copies, 8,388,616 bytes. That
  // is 8 more than 8 MiB, which is why the throughput below uses text.size().
  std::string text;
  while (text.size() < (std::size_t(8) << 20)) text += "P3 640 480 255 some header words\r\n";
  for (auto _ : state) {
    od::SInt64 cursor = 0;
    std::string line;
    std::size_t lines = 0;
    const od::SInt64 end = od::SInt64(text.size());
    while (cursor < end) {
      // The loop relies on each call moving the cursor forward. One string serves all lines of a
      // pass.
      od::readTextLine(text.data(), &cursor, end, &line);
      ++lines;
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_ReadTextLines)->Unit(benchmark::kMillisecond);

}  // namespace
