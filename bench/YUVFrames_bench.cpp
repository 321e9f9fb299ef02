// A 3,840 x 2,160 video frame read into a document (UYVY and NV12, the size remembered
// for the run as a batch of frames has it) and a frame of the same size packed from
// 32-bit RGB into UYVY rows (the writer's kernel), each beside libswscale's sws_scale
// doing the same conversion with the BT.601 studio-range matrix. Goal: within 1.5 x.
#include <benchmark/benchmark.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <vector>

#include "Backend/Formats/Intake/IntakeTestSupport.h"
#include "Backend/Formats/Scientific/YUVFrames.h"
#include "Backend/Formats/Codec/CodecFrame.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "bench/PhotoPixels.h"

namespace {

using od::SInt64;
using od::UInt8;

// 8,294,400 pixels: 33,177,600 bytes as xRGB, 16,588,800 as UYVY and 12,441,600 as NV12.
constexpr int kWidth = 3840, kHeight = 2160;

// Made once and shared: the packing benchmarks read it directly, and the YUV frames are derived
// from it.
const std::vector<UInt8>& photoXRGB() {
  static const std::vector<UInt8> pixels = od::bench::photoLikeXRGB(kWidth, kHeight);
  return pixels;
}

/// The photo as UYVY and as NV12 (plain averages; only the bytes' count matters here).
const std::vector<UInt8>& frameBytes(bool nv12) {
  static const std::vector<UInt8> uyvy = [] {
    std::vector<UInt8> out(std::size_t(kWidth) * kHeight * 2);
    // The project's own packer makes the test frame, from rows of 15,360 bytes into rows of 7,680.
    for (SInt64 y = 0; y < kHeight; ++y) od::packYUVRow(photoXRGB().data() + y * kWidth * 4, kWidth, out.data() + y * kWidth * 2);
    return out;
  }();
  // Derived from the UYVY frame, so it must stay below it: static locals are initialised in the
  // order they are reached. The first call builds both, whichever is asked for.
  static const std::vector<UInt8> planes = [] {
    std::vector<UInt8> out(std::size_t(kWidth) * kHeight * 3 / 2);
    for (SInt64 y = 0; y < kHeight; ++y)
      for (SInt64 x = 0; x < kWidth; ++x) {
        // UYVY stores two pixels as U, Y, V, Y, so luma sits at the odd bytes: pixel 3 of a row
        // has its luma at byte 7.
        out[std::size_t(y * kWidth + x)] = uyvy[std::size_t(y * kWidth * 2 + x * 2 + 1)];
        if (y % 2 == 0 && x % 2 == 0) {
          // The interleaved chroma plane follows the luma plane, with one row of kWidth bytes for
          // every two picture rows. For x = 2, y = 2 the pair goes to 8,294,400 + 3,840 + 2, taken
          // from bytes 4 and 6 of picture row 2. The chroma of odd rows is not used.
          UInt8* c = out.data() + kWidth * kHeight + (y / 2) * kWidth + x;
          c[0] = uyvy[std::size_t(y * kWidth * 2 + x * 2)], c[1] = uyvy[std::size_t(y * kWidth * 2 + x * 2 + 2)];
        }
      }
    return out;
  }();
  return nv12 ? planes : uyvy;
}

void readFrame(benchmark::State& state, bool nv12) {
  static auto context = od::test::makeQuietContext();
  const std::vector<UInt8>& file = frameBytes(nv12);
  // The frame bytes are bare samples with no header to give a size, so it is handed to the reader
  // through these variables. They are declared outside the loop and carry over from pass to pass.
  od::SInt32 set = 1, width = kWidth, height = kHeight;
  for (auto _ : state) {
    // Each pass makes and drops a whole document, while the swscale loops write into one buffer
    // allocated beforehand; the read times include that extra work.
    auto document = od::ODDocumentData::create(context.get());
    od::CodecReadArgs args;
    args.context = context.get();
    args.document = document.get();
    args.bytes = file.data();
    args.length = SInt64(file.size());
    // The two formats go through the same call; apart from the bytes and their count, this name is
    // what differs between them.
    args.fileName = nv12 ? "frame.nv12" : "frame.2vuy";
    args.alertKind = 0;
    if (!od::readYUVImage(args, {&set, &width, &height})) state.SkipWithError("not read");
    benchmark::DoNotOptimize(document);
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
void BM_ReadUYVYFrame(benchmark::State& state) { readFrame(state, false); }
void BM_ReadNV12Frame(benchmark::State& state) { readFrame(state, true); }

/// sws_scale with BT.601 studio range on the YUV side, full range on the RGB side.
SwsContext* studioContext(AVPixelFormat from, AVPixelFormat to) {
  // Source and destination have the same size, so nothing is enlarged or reduced and the cheap
  // nearest-point filter is enough.
  SwsContext* sws = sws_getContext(kWidth, kHeight, from, kWidth, kHeight, to, SWS_POINT, nullptr, nullptr, nullptr);
  if (!sws) return nullptr;
  const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
  const bool fromYUV = from == AV_PIX_FMT_UYVY422 || from == AV_PIX_FMT_NV12;
  // Range 0 is studio and 1 is full, so a YUV source gives 0 and 1, and an RGB source 1 and 0. The
  // last three values are neutral: no brightness shift, and contrast and saturation of 1.0 in
  // 16.16 fixed point.
  sws_setColorspaceDetails(sws, coefficients, fromYUV ? 0 : 1, coefficients, fromYUV ? 1 : 0, 0, 1 << 16, 1 << 16);
  return sws;
}

void swsFrame(benchmark::State& state, AVPixelFormat from) {
  const std::vector<UInt8>& file = frameBytes(from == AV_PIX_FMT_NV12);
  std::vector<UInt8> out(std::size_t(kWidth) * kHeight * 4);
  // 0RGB puts the unused byte first, the same pixel layout as the xRGB photo. The context is set
  // up before the loop and so is not timed.
  SwsContext* sws = studioContext(from, AV_PIX_FMT_0RGB);
  if (!sws) {
    state.SkipWithError("no swscale context");
    return;
  }
  const UInt8* source[] = {file.data(), file.data() + kWidth * kHeight};
  // A UYVY row holds two bytes a pixel, 7,680 in all. An NV12 luma row holds 3,840, and so does a
  // chroma row, with 1,920 pairs of two bytes.
  const int sourceStride[] = {from == AV_PIX_FMT_NV12 ? kWidth : 2 * kWidth, kWidth};
  UInt8* destination[] = {out.data()};
  const int destinationStride[] = {4 * kWidth};
  for (auto _ : state) {
    sws_scale(sws, source, sourceStride, 0, kHeight, destination, destinationStride);
    benchmark::DoNotOptimize(out.data());
  }
  sws_freeContext(sws);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
void BM_SwsUYVYToXRGB(benchmark::State& state) { swsFrame(state, AV_PIX_FMT_UYVY422); }
void BM_SwsNV12ToXRGB(benchmark::State& state) { swsFrame(state, AV_PIX_FMT_NV12); }

// Packs row after row on the calling thread into a buffer allocated once, so the loop measures the
// kernel without allocation.
void BM_PackUYVYRows(benchmark::State& state) {
  const std::vector<UInt8>& pixels = photoXRGB();
  std::vector<UInt8> out(std::size_t(kWidth) * kHeight * 2);
  for (auto _ : state) {
    for (SInt64 y = 0; y < kHeight; ++y) od::packYUVRow(pixels.data() + y * kWidth * 4, kWidth, out.data() + y * kWidth * 2);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_SwsXRGBToUYVY(benchmark::State& state) {
  const std::vector<UInt8>& pixels = photoXRGB();
  std::vector<UInt8> out(std::size_t(kWidth) * kHeight * 2);
  // The reverse of the reading comparison: the same helper sees an RGB source and swaps the
  // ranges, full in and studio out.
  SwsContext* sws = studioContext(AV_PIX_FMT_0RGB, AV_PIX_FMT_UYVY422);
  if (!sws) {
    // Nothing has been allocated by swscale at this point, so returning early leaves nothing to
    // free.
    state.SkipWithError("no swscale context");
    return;
  }
  const UInt8* source[] = {pixels.data()};
  const int sourceStride[] = {4 * kWidth};
  UInt8* destination[] = {out.data()};
  const int destinationStride[] = {2 * kWidth};
  for (auto _ : state) {
    sws_scale(sws, source, sourceStride, 0, kHeight, destination, destinationStride);
    benchmark::DoNotOptimize(out.data());
  }
  sws_freeContext(sws);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// Each of ours is registered just before its swscale counterpart, so the two times stand next to
// each other in the report.
BENCHMARK(BM_ReadUYVYFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SwsUYVYToXRGB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadNV12Frame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SwsNV12ToXRGB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackUYVYRows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SwsXRGBToUYVY)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
