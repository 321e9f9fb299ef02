// The signature scan of the embedded-picture containers over 200 MB beside memmem
// searching the same five signatures (one pass each), in one process. Goal: the scan
// within 1.5 times memmem's time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "Backend/Formats/Minor/Containers/EmbeddedContainers.h"

namespace {

constexpr std::size_t kBytes = std::size_t(200) << 20;

// Random bytes with a picture signature every megabyte or so (fewer than the 999 hits
// the scan records).
const std::vector<std::uint8_t>& container() {
  static const std::vector<std::uint8_t> data = [] {
    std::vector<std::uint8_t> v(kBytes);
    std::uint32_t x = 2024;
    for (auto& b : v) {
      x = x * 1664525u + 1013904223u;
      b = std::uint8_t(x >> 24);
    }
    for (std::size_t at = 4096; at + 8 < v.size(); at += 1000003) std::memcpy(v.data() + at, "\x89PNG\r\n\x1A\n", 8);
    return v;
  }();
  return data;
}

void BM_EmbeddedSignatureScan(benchmark::State& state) {
  const auto& d = container();
  for (auto _ : state) {
    const auto hits = od::scanEmbeddedImages(d.data(), od::SInt64(d.size()));
    benchmark::DoNotOptimize(hits.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kBytes));
}
BENCHMARK(BM_EmbeddedSignatureScan)->Unit(benchmark::kMillisecond);

void BM_MemmemFiveSignatures(benchmark::State& state) {
  const auto& d = container();
  constexpr std::string_view kSignatures[] = {std::string_view("\x89PNG\r\n\x1A\n", 8), "\xFF\xD8\xFF", "GIF8", "%PDF",
                                              std::string_view("MM\0*", 4)};
  for (auto _ : state) {
    std::size_t found = 0;
    for (std::string_view s : kSignatures) {
      const std::uint8_t* at = d.data();
      const std::uint8_t* end = d.data() + d.size();
      while (const void* hit = memmem(at, std::size_t(end - at), s.data(), s.size())) {
        ++found;
        at = static_cast<const std::uint8_t*>(hit) + 1;
      }
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kBytes));
}
BENCHMARK(BM_MemmemFiveSignatures)->Unit(benchmark::kMillisecond);

}  // namespace
