// The camera raw dialog's preview after a setting change: one half-size development of
// a 24-megapixel raw file through the dialog's road (the outside decoder run with its
// argument list, its TIFF read back into a picture), beside LibRaw's dcraw_emu -h on the
// same file, whose time includes its process start and the PPM it writes to a null sink.
// Each iteration changes the brightness first, as a click in the dialog does. Goal: within
// 1.3 times dcraw_emu's time, and under 300 ms on a 4-core machine.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "Backend/Formats/Further/FurtherReaderHooks.h"
#include "Backend/Shared/Core/StartCore.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/Preferences/PreferencesTestSupport.h"
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Effects/Entries/ODEffectsBridge.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

std::string benchFolder() { return (std::filesystem::temp_directory_path() / "od-raw-preview-bench").string(); }

// A 12-bit RGGB mosaic as a DNG; the camera name in its description is one the outside
// decoder knows, so that both decoders take the file.
constexpr const char* kDNGScript = R"PY(
import sys, numpy as np, tifffile
out, W, H = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = np.random.default_rng(4)
y, x = np.mgrid[0:H, 0:W]
cfa = (200 + (x * 3000 // W) + (y * 2000 // H) + rng.integers(0, 300, (H, W))).astype(np.uint16)
tags = [
    (33421, 'H', 2, (2, 2), True), (33422, 'B', 4, (0, 1, 1, 2), True), (50706, 'B', 4, (1, 4, 0, 0), True),
    (50708, 's', 0, "Bench Cam", True), (50717, 'I', 1, 4095, True), (50714, 'H', 1, 200, True),
    (50721, '2i', 9, (10000, 10000, -2000, 10000, -1000, 10000, -3000, 10000, 12000, 10000, 1000, 10000,
                      -500, 10000, 1000, 10000, 8000, 10000), True),
    (50728, '2I', 3, (5, 10, 10, 10, 7, 10), True), (50778, 'H', 1, 21, True),
    (271, 's', 0, "Bench", True), (272, 's', 0, "Cam", True),
]
with tifffile.TiffWriter(out) as tw:
    tw.write(cfa, photometric=32803, compression=None, extratags=tags, subfiletype=0, description="FC300X",
             software="", metadata=None)
)PY";

/// The DNG, written on first use; empty when tifffile could not write it.
const std::string& dngPath() {
  static const std::string path = [] {
    std::filesystem::create_directories(benchFolder());
    const std::string p = benchFolder() + "/bench.dng";
    const std::string script = benchFolder() + "/make-dng.py";
    if (std::FILE* f = std::fopen(script.c_str(), "w")) {
      std::fputs(kDNGScript, f);
      std::fclose(f);
    }
    const std::string command = "/usr/bin/python3 '" + script + "' '" + p + "' " + std::to_string(kWidth) + " " +
                                std::to_string(kHeight);
    return std::system(command.c_str()) == 0 ? p : std::string();
  }();
  return path;
}

/// The core started once, with the preferences the program registers and the outside
/// decoder chosen for raw files.
od::ODUserDefaultsStore* startedCore() {
  static od::ODUserDefaultsStore* store = [] {
    od::test::resetCurrentParameterRecord();
    od::startCore();
    auto defaults = std::make_shared<od::ODDictionaryUserDefaults>(od::ODUserDefaults::defaultsToRegister());
    od::ODBContextManager::sharedInstance()->setStandardUserDefaults(defaults);
    od::ODUserDefaultsStore* s = od::ODBContextManager::sharedInstance()->stdUserDefaults();
    s->setInteger(2, "ODImportPhotoRawToolboxKind");
    return s;
  }();
  return store;
}

void BM_RawPreviewAfterSettingChange(benchmark::State& state) {
  if (dngPath().empty()) return state.SkipWithError("tifffile could not write the DNG");
  od::ODUserDefaultsStore* defaults = startedCore();
  od::RawImportDialogRecord record;
  if (od::FSRefFromPOSIXPath(dngPath(), &record.file) != 0) return state.SkipWithError("no reference to the DNG");
  int change = 0;
  for (auto _ : state) {
    defaults->setDouble((change++ % 2) ? 1.1 : 1.0, "ODImportPhotoRawBrightness");
    od::SInt64 fullWidth = 0, fullHeight = 0;
    od::CGImageRef preview = od::ODEffectsBridge::copyRAWPreviewForOpaqueRAWData(&record, &fullWidth, &fullHeight);
    if (!preview || fullWidth < kWidth - 16 || od::CGImageGetWidth(preview) < std::size_t(kWidth / 2 - 8))
      state.SkipWithError("the preview was not developed");
    if (preview) od::CGImageRelease(preview);
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_DcrawEmuHalfSize(benchmark::State& state) {
  if (dngPath().empty()) return state.SkipWithError("tifffile could not write the DNG");
  const std::string command = "dcraw_emu -h -Z - '" + dngPath() + "' >/dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("dcraw_emu failed");
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

}  // namespace

BENCHMARK(BM_RawPreviewAfterSettingChange)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_DcrawEmuHalfSize)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
