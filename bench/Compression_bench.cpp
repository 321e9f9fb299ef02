/*
 * Times raw inflate, gunzip and CRC-32 over the same 64 MiB of generated bytes. The plain data and
 * its compressed forms are function-local statics, built on first use and then shared, and each
 * benchmark asks for its input before its timed loop starts. Throughput is counted in uncompressed
 * bytes, so the inflate and gunzip rates can be compared directly.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Backend/Utils/Compression.h"

namespace {

constexpr std::size_t kSize = std::size_t(64) << 20;

// Image-like bytes: smooth ramps with noise, so deflate neither stores nor collapses them.
const std::vector<std::uint8_t>& plainData() {
  static const std::vector<std::uint8_t> data = [] {
    std::vector<std::uint8_t> d(kSize);
    std::mt19937 rng(42);
    // The ramp gives 0 to 255 and the noise adds 0 to 7, so the sum can pass a byte and wrap: at i
    // = 4095 it is 255 + 7 = 262 at most, stored as 6. The fixed seed gives the same bytes on
    // every run.
    for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<std::uint8_t>((i % 4096) / 16 + rng() % 8);
    return d;
  }();
  return data;
}

const std::vector<std::uint8_t>& packedData() {
  static const std::vector<std::uint8_t> packed = [] {
    const auto& in = plainData();
    z_stream* z = od::createZStream();
    std::vector<std::uint8_t> out(in.size() + in.size() / 100 + 1024);
    od::beginDeflateZStream(z, 6);
    od::setZStreamInput(z, in.data(), static_cast<std::uint32_t>(in.size()));
    od::setZStreamOutput(z, out.data(), static_cast<std::uint32_t>(out.size()));
    od::deflateZStream(z, Z_FINISH);
    // Trimmed to the bytes deflate produced, so that packed.size() is the exact input length for
    // inflate.
    out.resize(od::getZStreamTotalOut(z));
    od::endDeflateZStream(z);
    od::disposeZStream(&z);
    return out;
  }();
  return packed;
}

void BM_Inflate64MiB(benchmark::State& state) {
  const auto& packed = packedData();
  std::vector<std::uint8_t> out(kSize);
  for (auto _ : state) {
    z_stream* z = od::createZStream();
    od::beginInflateZStream(z);
    od::setZStreamInput(z, packed.data(), static_cast<std::uint32_t>(packed.size()));
    od::setZStreamOutput(z, out.data(), static_cast<std::uint32_t>(out.size()));
    // One call gets the whole input and room for the whole output, so Z_STREAM_END is the only
    // good result.
    if (od::inflateZStream(z) != Z_STREAM_END) state.SkipWithError("inflate did not finish");
    od::endInflateZStream(z);
    od::disposeZStream(&z);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_Inflate64MiB)->Unit(benchmark::kMillisecond);

void BM_Gunzip64MiB(benchmark::State& state) {
  static const std::vector<std::uint8_t> gz = od::gzipData(plainData(), 6);
  for (auto _ : state) benchmark::DoNotOptimize(od::gunzipData(gz).size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_Gunzip64MiB)->Unit(benchmark::kMillisecond);

void BM_CRC32(benchmark::State& state) {
  const auto& data = plainData();
  const auto length = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(od::computeCRC32(data.data(), length));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
}
// The largest length, 64 << 20, equals kSize; a longer one would read past the end of plainData().
BENCHMARK(BM_CRC32)->Arg(8192)->Arg(1 << 20)->Arg(64 << 20);

}  // namespace
