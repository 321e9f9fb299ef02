#include "Backend/Formats/Further/MrSIDGlue.h"

#include <dlfcn.h>
#include <gdal.h>
#include <cpl_conv.h>
#include <cpl_error.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "Backend/Utils/HostServices.h"
#include "Platform/CarbonCore/MacErrors.h"
#include "Platform/CarbonCore/OnDemandLibraries.h"

namespace od {
namespace {

// GDAL's entry points, taken from the installed library when MrSID is first needed: a
// run that meets no MrSID file never maps GDAL and what it brings.
#define OD_MRSID_GDAL_FUNCTIONS(X)                                                                           \
  X(GDALAllRegister) X(GDALGetDriverByName) X(GDALOpenEx) X(GDALClose) X(GDALGetRasterXSize)                 \
  X(GDALGetRasterYSize) X(GDALGetRasterCount) X(GDALGetRasterBand) X(GDALGetRasterColorInterpretation)       \
  X(GDALGetOverviewCount) X(GDALGetOverview) X(GDALGetRasterBandXSize) X(GDALDatasetRasterIO)                \
  X(GDALRasterIO) X(CPLSetConfigOption) X(CPLGetConfigOption) X(CPLSetErrorHandler) X(CPLQuietErrorHandler) \
  X(CPLErrorReset) X(CPLGetLastErrorNo) X(CPLGetLastErrorMsg)
struct MrSIDGdalApi {
  bool loaded = false;
  OD_MRSID_GDAL_FUNCTIONS(OD_ON_DEMAND_ENTRY)
};

std::mutex gMrSIDSetupLock;
std::string gMrSIDPluginsFolder;
std::string gMrSIDDriverName = "MrSID";
std::atomic<bool> gMrSIDPresent{false};

/// GDAL's own plug-in folder: "gdalplugins" beside the library.
std::string mrSIDGdalPluginFolder(void* symbol) {
  Dl_info info{};
  if (!symbol || !dladdr(symbol, &info) || !info.dli_fname) return {};
  return (std::filesystem::path(info.dli_fname).parent_path() / "gdalplugins").string();
}

/// The library with its drivers registered; our Plug-ins folder on the driver path.
const MrSIDGdalApi& mrSIDGdal() {
  static const auto* once = [] {
    auto* table = new OnDemandTable<MrSIDGdalApi>(
        {"libgdal.so.32"},
        [](OnDemandLibraries& libraries, MrSIDGdalApi& table) { OD_MRSID_GDAL_FUNCTIONS(OD_ON_DEMAND_RESOLVE) },
        "MrSID files cannot be read: GDAL could not be loaded");
    const MrSIDGdalApi& api = table->table;
    if (api.loaded) {
      // The decoder's complaints are ours to report, once, with the file's name.
      api.CPLSetErrorHandler(api.CPLQuietErrorHandler);
      std::string folder;
      {
        std::lock_guard<std::mutex> lock(gMrSIDSetupLock);
        folder = gMrSIDPluginsFolder;
      }
      if (!folder.empty()) {
        // A driver path replaces GDAL's default folder: both are named.
        const char* set = api.CPLGetConfigOption("GDAL_DRIVER_PATH", nullptr);
        std::string path = set && *set ? set : mrSIDGdalPluginFolder(reinterpret_cast<void*>(api.GDALAllRegister));
        path += (path.empty() ? "" : ":") + folder;
        api.CPLSetConfigOption("GDAL_DRIVER_PATH", path.c_str());
      }
      api.GDALAllRegister();
    }
    return table;
  }();
  return once->table;
}

std::string mrSIDDriverNameCopy() {
  std::lock_guard<std::mutex> lock(gMrSIDSetupLock);
  return gMrSIDDriverName;
}

/// The file opened by the decoder's driver alone (no other driver sees a MrSID file's
/// bytes); null when it cannot be.
GDALDatasetH openMrSIDDataset(const MrSIDGdalApi& api, const char* path) {
  if (!api.loaded || !path) return nullptr;
  const std::string driver = mrSIDDriverNameCopy();
  const char* const drivers[] = {driver.c_str(), nullptr};
  api.CPLErrorReset();
  return api.GDALOpenEx(path, GDAL_OF_RASTER | GDAL_OF_READONLY, drivers, nullptr, nullptr);
}

SInt64 mrSIDColorSpaceOf(const MrSIDGdalApi& api, GDALDatasetH dataset, int bands) {
  auto interpretation = [&](int band) {
    GDALRasterBandH h = api.GDALGetRasterBand(dataset, band);
    return h ? api.GDALGetRasterColorInterpretation(h) : GCI_Undefined;
  };
  if (bands <= 1) return kMrSIDColorSpaceGray;
  if (bands == 2) return kMrSIDColorSpaceGrayAlpha;
  if (bands >= 4 && interpretation(1) == GCI_CyanBand) return kMrSIDColorSpaceCMYK;
  if (bands == 4 && interpretation(1) == GCI_AlphaBand) return kMrSIDColorSpaceFourBands;
  return kMrSIDColorSpaceRGB;
}

void mrSIDDiagnostic(const char* path, SInt64 width, SInt64 height, SInt64 x0, SInt64 y0, SInt64 x1, SInt64 y1,
                     SInt64 importWidth, SInt64 importHeight, double magnification, double minMagnification,
                     double maxMagnification, SInt64 error, const char* detail) {
  std::fprintf(stderr, "mrSID importer 2.0\nfile: %s\n", path);
  std::fprintf(stderr, "source values: width=%ld height=%ld\n", long(width), long(height));
  std::fprintf(stderr, "source range: x0=%ld y0=%ld x1=%ld y1=%ld\n", long(x0), long(y0), long(x1), long(y1));
  std::fprintf(stderr, "import values: width=%ld height=%ld\n", long(importWidth), long(importHeight));
  std::fprintf(stderr, "magnifications: %lf, %lf, %lf\n", magnification, minMagnification, maxMagnification);
  std::fprintf(stderr, "-> err=%ld%s%s\n", long(error), detail && *detail ? " " : "", detail ? detail : "");
}

void mrSIDMagnifications(const MrSIDGdalApi& api, GDALDatasetH dataset, SInt64 width, SInt64 height, double* min,
                         double* max) {
  // The coarsest level the decoder keeps; a picture without levels decodes at any scale.
  double smallest = width > 0 && height > 0 ? 1.0 / double(std::max(width, height)) : 1.0;
  if (GDALRasterBandH band = api.GDALGetRasterBand(dataset, 1); band && width > 0) {
    const int levels = api.GDALGetOverviewCount(band);
    if (levels > 0) {
      smallest = 1.0;
      for (int i = 0; i < levels; ++i)
        if (GDALRasterBandH level = api.GDALGetOverview(band, i))
          smallest = std::min(smallest, double(api.GDALGetRasterBandXSize(level)) / double(width));
    }
  }
  if (min) *min = smallest;
  if (max) *max = 1.0;
}

}  // namespace

void detectMrSIDPlugin(const std::string& pluginsFolder) {
  if (pluginsFolder.empty()) return;
  {
    std::lock_guard<std::mutex> lock(gMrSIDSetupLock);
    gMrSIDPluginsFolder = pluginsFolder;
  }
  std::error_code ec;
  const auto marker = std::filesystem::path(pluginsFolder) / kMrSIDMarkerName;
  if (std::filesystem::exists(std::filesystem::symlink_status(marker, ec)))
    hostServices().log(std::string("MrSID: \"") + kMrSIDMarkerName +
                       "\" is in the plug-ins folder, but MrSID pictures are decoded here by GDAL's MrSID "
                       "driver (a GDAL plug-in in this folder or in GDAL's own)");
}

bool isMrSIDPluginPresent() {
  if (gMrSIDPresent.load()) return true;
  const MrSIDGdalApi& api = mrSIDGdal();
  if (!api.loaded) return false;
  const std::string driver = mrSIDDriverNameCopy();
  if (!api.GDALGetDriverByName(driver.c_str())) return false;
  gMrSIDPresent.store(true);
  return true;
}

void setMrSIDDecoderDriver(const std::string& gdalDriverName) {
  std::lock_guard<std::mutex> lock(gMrSIDSetupLock);
  gMrSIDDriverName = gdalDriverName;
  // Another decoder: the switch is found again.
  gMrSIDPresent.store(false);
}

SInt32 getMrSIDImageInfo(const char* path, SInt32* width, SInt32* height, SInt64* colorSpace,
                         double* minMagnification, double* maxMagnification) {
  if (width) *width = 0;
  if (height) *height = 0;
  if (colorSpace) *colorSpace = 0;
  if (minMagnification) *minMagnification = 0;
  if (maxMagnification) *maxMagnification = 0;
  if (!isMrSIDPluginPresent()) return kMrSIDStatusNoDecoder;
  const MrSIDGdalApi& api = mrSIDGdal();
  GDALDatasetH dataset = openMrSIDDataset(api, path);
  if (!dataset) return kMrSIDStatusCannotOpen;
  const SInt64 w = api.GDALGetRasterXSize(dataset), h = api.GDALGetRasterYSize(dataset);
  const int bands = api.GDALGetRasterCount(dataset);
  // Sizes beyond 32 bits or no band at all: not a picture this reader can take.
  if (w < 1 || h < 1 || w > 0x7fffffff || h > 0x7fffffff || bands < 1) {
    api.GDALClose(dataset);
    return kMrSIDStatusCannotOpen;
  }
  if (width) *width = SInt32(w);
  if (height) *height = SInt32(h);
  if (colorSpace) *colorSpace = mrSIDColorSpaceOf(api, dataset, bands);
  mrSIDMagnifications(api, dataset, w, h, minMagnification, maxMagnification);
  api.GDALClose(dataset);
  return 0;
}

SInt32 decodeMrSIDScene(const char* path, UInt8* pixels, SInt64 rowBytes, SInt32 importWidth, SInt32 importHeight,
                        SInt32 bitsPerPixel, SInt64 x0, SInt64 y0, SInt64 x1, SInt64 y1, SInt32* decodeError) {
  if (decodeError) *decodeError = 0;
  if (!isMrSIDPluginPresent()) return kMrSIDStatusNoDecoder;
  const MrSIDGdalApi& api = mrSIDGdal();
  GDALDatasetH dataset = openMrSIDDataset(api, path);
  if (!dataset) return kMrSIDStatusCannotOpen;
  const SInt64 width = api.GDALGetRasterXSize(dataset), height = api.GDALGetRasterYSize(dataset);
  const int bands = api.GDALGetRasterCount(dataset);
  const SInt64 colorSpace = mrSIDColorSpaceOf(api, dataset, bands);
  double minMagnification = 0, maxMagnification = 0;
  mrSIDMagnifications(api, dataset, width, height, &minMagnification, &maxMagnification);
  const double magnification = x1 > x0 ? double(importWidth) / double(x1 - x0) : 0;

  // The part of the scene inside the picture, and the pixels it gives at the scale.
  const SInt64 left = std::clamp<SInt64>(x0, 0, width), top = std::clamp<SInt64>(y0, 0, height);
  const SInt64 sourceWidth = std::min<SInt64>(x1, width) - left;
  const SInt64 sceneHeight = magnification > 0 ? SInt64(std::llround(double(importHeight) / magnification)) : 0;
  const SInt64 sourceHeight = std::min<SInt64>(y0 + sceneHeight, height) - top;
  const int outWidth =
      int(std::min<SInt64>(importWidth, std::llround(double(std::max<SInt64>(sourceWidth, 0)) * magnification)));
  const int outHeight =
      int(std::min<SInt64>(importHeight, std::llround(double(std::max<SInt64>(sourceHeight, 0)) * magnification)));
  auto fail = [&](SInt32 error) {
    if (decodeError) *decodeError = error;
    mrSIDDiagnostic(path, width, height, x0, y0, x1, y1, importWidth, importHeight, magnification, minMagnification,
                    maxMagnification, error, api.CPLGetLastErrorMsg());
    api.GDALClose(dataset);
    return SInt32(0);
  };
  if (!pixels || importWidth < 1 || importHeight < 1 || rowBytes < 1 || magnification <= 0 || bands < 1 ||
      sourceWidth < 1 || sourceHeight < 1 || outWidth < 1 || outHeight < 1 ||
      rowBytes < SInt64(importWidth) * (bitsPerPixel == 32 ? 4 : 1) || rowBytes > 0x7fffffff)
    return fail(SInt32(paramErr));
  if (bitsPerPixel != 32 && bitsPerPixel != 8) {
    api.GDALClose(dataset);
    return 0;
  }

  // Straight into the caller's rows: no band buffers, no copy.
  CPLErr result = CE_None;
  api.CPLErrorReset();
  if (bitsPerPixel == 8) {
    result = api.GDALRasterIO(api.GDALGetRasterBand(dataset, 1), GF_Read, int(left), int(top), int(sourceWidth),
                              int(sourceHeight), pixels, outWidth, outHeight, GDT_Byte, 1, int(rowBytes));
  } else if (colorSpace == kMrSIDColorSpaceFourBands) {
    int bandMap[4] = {1, 2, 3, 4};
    result = api.GDALDatasetRasterIO(dataset, GF_Read, int(left), int(top), int(sourceWidth), int(sourceHeight),
                                     pixels, outWidth, outHeight, GDT_Byte, 4, bandMap, 4, int(rowBytes), 1);
  } else if (bands >= 3) {
    int bandMap[3] = {1, 2, 3};
    result = api.GDALDatasetRasterIO(dataset, GF_Read, int(left), int(top), int(sourceWidth), int(sourceHeight),
                                     pixels + 1, outWidth, outHeight, GDT_Byte, 3, bandMap, 4, int(rowBytes), 1);
  } else {
    result = api.GDALRasterIO(api.GDALGetRasterBand(dataset, 1), GF_Read, int(left), int(top), int(sourceWidth),
                              int(sourceHeight), pixels + 1, outWidth, outHeight, GDT_Byte, 4, int(rowBytes));
    if (result == CE_None)
      for (int y = 0; y < outHeight; ++y) {
        UInt8* p = pixels + SInt64(y) * rowBytes;
        for (int x = 0; x < outWidth; ++x, p += 4) p[2] = p[3] = p[1];
      }
  }
  if (result != CE_None) {
    const int number = api.CPLGetLastErrorNo();
    return fail(number == CPLE_OutOfMemory ? kMrSIDStatusOutOfMemory : SInt32(50100 + std::max(number, 0)));
  }
  api.GDALClose(dataset);
  return 0;
}

}  // namespace od
