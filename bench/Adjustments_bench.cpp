// A stored adjustment set (colour, levels, highlights and shadows, sharpen edges) applied
// to a 24-megapixel RGB document (6,000 x 4,000) through the core, beside libvips 8.14
// doing the same steps in one pipeline: vips_linear (brightness and contrast),
// vips_maplut (levels, then the highlights and shadows curve) and vips_sharpen. The
// picture and timing loops are bench/VipsComparison.h's; ours includes the undo copies
// the core's entries make. Also: reading a set from a stored packet of about 4 KB, the
// cost a thumbnail with adjustments adds.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <cmath>
#include <string>
#include <vector>

#include "AdjustmentsComposer/Effects/ODImageEffects.h"
#include "Backend/Formats/Metadata/ODXMPMetaData.h"
#include "Backend/Shared/Core/StartCore.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "bench/AdjustmentSteps.h"
#include "bench/VipsComparison.h"

namespace {

using od::bench::kHeight;
using od::bench::kWidth;
using od::bench::benchSet;
using od::bench::vipsSameSteps;

void BM_ApplyToDocument(benchmark::State& state) {
  static const bool started = [] {
    od::startCore();
    return true;
  }();
  (void)started;
  od::ODBContextManager* context = od::ODBContextManager::sharedInstance();
  const od::ODImageEffects set = benchSet();
  const auto& source = od::bench::picture(false);
  const std::size_t bytes = od::CGBitmapContextGetBytesPerRow(source.get()) * kHeight;
  for (auto _ : state) {
    auto document = od::ODDocumentData::create(context);
    od::bench::ContextPtr work(
        od::ODQCreateBitmapContextForColorModel(kWidth, kHeight, 32, od::kODQModelRGB, false));
    std::memcpy(od::CGBitmapContextGetData(work.get()), od::CGBitmapContextGetData(source.get()), bytes);
    od::setImageDimensions(document.get(), kWidth, kHeight);
    document->bildPtr()->BitsProPixel = 32;
    od::getLayerList(document.get())->front()->setImageContext(work.get());
    set.applyToBildPtr(document.get(), context);
    benchmark::ClobberMemory();
  }
}

void BM_VipsSameSteps(benchmark::State& state) { od::bench::runVips(state, false, vipsSameSteps); }

// A packet of about 4 KB: the bench set written, padded with a long curve.
std::string storedPacket() {
  od::ODImageEffects set = benchSet();
  auto* curve = static_cast<od::ODImageEffectBrightnessWithCurve*>(set.fetchEffectOfType(od::kEffectBrightnessWithCurve));
  curve->brightness = 30;
  for (int i = 0; i < 12; ++i) curve->curve.push_back(od::CGPointMake(i * 6, i * 6 + 2));
  auto xmp = od::ODXMPMetaData::initWithXMPMetaObject(od::XMPInitEmpty(), true);
  set.writeToXMPMetaObject(*xmp, {});
  return xmp->xmpData().value_or("");
}

void BM_ReadSetFromPacket(benchmark::State& state) {
  const std::string packet = storedPacket();
  for (auto _ : state) {
    auto xmp = od::ODXMPMetaData::initWithXMPData(packet);
    od::ODImageEffects set(*xmp, od::CGSizeMake(4000, 3000));
    benchmark::DoNotOptimize(set.effects().size());
  }
  state.SetLabel(std::to_string(packet.size()) + " bytes");
}

// The toolkit's parse alone, the floor of the reading above.
void BM_ParsePacketOnly(benchmark::State& state) {
  const std::string packet = storedPacket();
  for (auto _ : state) benchmark::DoNotOptimize(od::ODXMPMetaData::initWithXMPData(packet));
}

[[maybe_unused]] const bool kRegistered = [] {
  if (VIPS_INIT("od_bench_Adjustments") != 0) std::abort();
  vips_cache_set_max(0);
  for (auto* b : {benchmark::RegisterBenchmark("Adjustments/FourEffects/here", BM_ApplyToDocument),
                  benchmark::RegisterBenchmark("Adjustments/FourEffects/libvips", BM_VipsSameSteps)})
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)->Repetitions(1);
  benchmark::RegisterBenchmark("Adjustments/ReadSetFromPacket", BM_ReadSetFromPacket)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Adjustments/ParsePacketOnly", BM_ParsePacketOnly)->Unit(benchmark::kMicrosecond);
  return true;
}();

}  // namespace
