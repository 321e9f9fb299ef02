// The inverter test module through the whole plug-in host on a 24-megapixel RGB picture
// (6,000 x 4,000): the copies into and out of the module's layout, its tiles and the
// advance calls between them, beside libvips inverting the same pixels (vips_invert into
// memory with every core). The goals: within 2 times libvips' time, and one copy of the
// picture beside the document at most. The host fills its one whole copy (what the module
// writes) and writes the result back on the worker pool, and converts each tile's input
// from the document at its advance; the module itself runs on one thread, as modules do.
// run_peak_MiB is what the runs hold beyond the document at their peak, copy_MiB one copy.
// Figures side by side are in docs/DEVELOPING.md.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <vips/vips.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Backend/Formats/Creation/DocumentCreation.h"
#include "Backend/Shared/Core/StartCore.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/ODQContexts.h"
#include "Effects/PluginHost/PluginHost.h"
#include "bench/ResidentMemory.h"

namespace {

namespace fs = std::filesystem;
constexpr std::size_t kWidth = 6000, kHeight = 4000;

/// The fixture modules in a plug-ins folder of the run's own, listed once.
const od::ODPhotoShopPlugin& inverter() {
  static od::ODPhotoShopPluginPtr plugin = [] {
    od::startCore();
    std::string folder = (fs::temp_directory_path() / "od-plugin-bench-XXXXXX").string();
    if (!mkdtemp(folder.data())) std::abort();
    fs::copy(OD_PLUGIN_FIXTURES, folder, fs::copy_options::recursive);
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      ::chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644);
    od::releasePhotoshopPluginList();
    od::loadPhotoshopPluginsFromFolder(folder);
    static struct Removal {
      std::string path;
      ~Removal() {
        std::error_code error;
        fs::remove_all(path, error);
      }
    } removal{folder};
    od::ODPhotoShopPluginPtr found;
    od::enumeratePhotoshopPluginsOfType(od::kPluginKindFilter, [&](const od::ODPhotoShopPlugin& p, bool* stop) {
      found = od::findPhotoshopPluginByMenuCommand(p.menuCommandID());
      *stop = true;
    });
    if (!found) std::abort();
    return found;
  }();
  return *plugin;
}

std::vector<std::uint8_t> pattern(std::size_t channels) {
  std::vector<std::uint8_t> p(kWidth * kHeight * channels);
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = std::uint8_t(i * 7 + (i >> 12));
  return p;
}

void BM_InverterThroughTheHost(benchmark::State& state) {
  const od::ODPhotoShopPlugin& plugin = inverter();
  od::ODBContextManager* context = od::ODBContextManager::sharedInstance();
  od::CGContextRef bitmap = od::ODQCreateXRGBBitmapContext(kWidth, kHeight);
  const std::vector<std::uint8_t> pixels = pattern(4);
  std::memcpy(od::CGBitmapContextGetData(bitmap), pixels.data(), pixels.size());
  auto document = od::ODDocumentData::create(context);
  if (!od::createDocumentFromContextWithPalette(context, bitmap, 72, 72, nullptr, document.get())) std::abort();
  od::CGContextRelease(bitmap);
  // What the runs hold beyond the document at their peak, against the picture's size in
  // the module's layout (one copy: 68.7 MiB).
  odbench::resetPeakResident();
  const double before = odbench::residentMiB("VmRSS:");
  for (auto _ : state) {
    od::runPhotoshopFilterPlugin(context, document.get(), plugin, false, nullptr, nullptr);
    benchmark::ClobberMemory();
  }
  state.counters["run_peak_MiB"] = odbench::residentMiB("VmHWM:") - before;
  state.counters["copy_MiB"] = double(kWidth * kHeight * 3) / 1048576.0;
}

void BM_VipsInvert(benchmark::State& state) {
  if (VIPS_INIT("bench")) std::abort();
  std::vector<std::uint8_t> pixels = pattern(3);
  VipsImage* in =
      vips_image_new_from_memory(pixels.data(), pixels.size(), int(kWidth), int(kHeight), 3, VIPS_FORMAT_UCHAR);
  std::vector<std::uint8_t> out(pixels.size());
  for (auto _ : state) {
    VipsImage* inverted = nullptr;
    if (vips_invert(in, &inverted, nullptr) != 0) std::abort();
    std::size_t size = 0;
    void* memory = vips_image_write_to_memory(inverted, &size);
    if (!memory || size != out.size()) std::abort();
    std::memcpy(out.data(), memory, size);
    g_free(memory);
    g_object_unref(inverted);
    benchmark::DoNotOptimize(out.data());
  }
  g_object_unref(in);
}

}  // namespace

BENCHMARK(BM_InverterThroughTheHost)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsInvert)->Unit(benchmark::kMillisecond)->UseRealTime();
