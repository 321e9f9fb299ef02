/*
 * Opens a raster through GDAL's C interface and reads scaled windows of it into one byte buffer
 * per band. Opening makes a handle that holds the dataset and its size; the size, colour,
 * magnification and decoding calls work from that handle until closing frees both. GDAL is loaded
 * and its drivers registered once, inside lticGdal, so the plug-ins folder must be set before any
 * call that gets there, while the driver name is read anew at each look-up and open. The lock
 * guards those two settings, not the handles.
 */
#include "Backend/Formats/Further/MrSIDDecodeLayer.h"

#include <dlfcn.h>
#include <gdal.h>
#include <cpl_conv.h>
#include <cpl_error.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>

#include "Platform/CarbonCore/OnDemandLibraries.h"
#include "Platform/CarbonCore/PathKinds.h"

namespace od {

// Made by a successful open, which has checked that the sides fit 31 bits and the band count 16,
// and owned by the caller until ltic_closeImage.
struct LTICImage {
  GDALDatasetH dataset = nullptr;
  SInt64 width = 0, height = 0;
  int bands = 0;
};

namespace {

// GDAL's entry points, taken from the installed library at the first call: a run that
// meets no MrSID file never maps GDAL and what it brings.
#define OD_LTIC_GDAL_FUNCTIONS(X)                                                                            \
  X(GDALAllRegister) X(GDALGetDriverByName) X(GDALOpenEx) X(GDALClose) X(GDALGetRasterXSize)                 \
  X(GDALGetRasterYSize) X(GDALGetRasterCount) X(GDALGetRasterBand) X(GDALGetRasterColorInterpretation)       \
  X(GDALGetOverviewCount) X(GDALGetOverview) X(GDALGetRasterBandXSize) X(GDALRasterIO) X(CPLSetConfigOption) \
  X(CPLGetConfigOption) X(CPLSetErrorHandler) X(CPLQuietErrorHandler) X(CPLErrorReset) X(CPLGetLastErrorNo)
struct LTICGdalApi {
  bool loaded = false;
  OD_LTIC_GDAL_FUNCTIONS(OD_ON_DEMAND_ENTRY)
};

std::mutex gLTICSetupLock;
std::string gLTICPluginsFolder;
std::string gLTICDriverName = "MrSID";

// Copies a setting under the lock; the parameter is a reference so that the read itself happens
// there. The lock is not recursive, so the setters must not call this while they hold it.
std::string lticSetting(const std::string& value) {
  std::lock_guard<std::mutex> lock(gLTICSetupLock);
  return value;
}

/// GDAL's own plug-in folder: "gdalplugins" beside the library.
std::string lticGdalPluginFolder(void* symbol) {
  // dladdr names the file a loaded symbol came from: /usr/lib/libgdal.so.32 gives
  // /usr/lib/gdalplugins.
  Dl_info info{};
  if (!symbol || !dladdr(symbol, &info) || !info.dli_fname) return {};
  return (std::filesystem::path(info.dli_fname).parent_path() / "gdalplugins").string();
}

/// The library with its drivers registered, our Plug-ins folder on its driver path.
const LTICGdalApi& lticGdal() {
  // Static initialisation runs this once even when several threads call, and the table is never
  // freed, so the returned reference stays good.
  static const auto* once = [] {
    auto* table = new OnDemandTable<LTICGdalApi>(
        {"libgdal.so.32"},
        [](OnDemandLibraries& libraries, LTICGdalApi& table) { OD_LTIC_GDAL_FUNCTIONS(OD_ON_DEMAND_RESOLVE) },
        "MrSID files cannot be read: GDAL could not be loaded");
    const LTICGdalApi& api = table->table;
    if (api.loaded) {
      // The decoder's complaints are the reader's to report, once, with the file's name.
      api.CPLSetErrorHandler(api.CPLQuietErrorHandler);
      const std::string folder = lticSetting(gLTICPluginsFolder);
      if (!folder.empty()) {
        // A driver path replaces GDAL's default folder: both are named.
        const char* set = api.CPLGetConfigOption("GDAL_DRIVER_PATH", nullptr);
        std::string path = set && *set ? set : lticGdalPluginFolder(reinterpret_cast<void*>(api.GDALAllRegister));
        path += (path.empty() ? "" : ":") + folder;
        api.CPLSetConfigOption("GDAL_DRIVER_PATH", path.c_str());
      }
      // Registration is when GDAL searches the driver path for plug-ins, so the path has to be
      // complete by now.
      api.GDALAllRegister();
    }
    return table;
  }();
  return once->table;
}

GDALColorInterp lticBandInterpretation(const LTICGdalApi& api, GDALDatasetH dataset, int band) {
  GDALRasterBandH h = api.GDALGetRasterBand(dataset, band);
  return h ? api.GDALGetRasterColorInterpretation(h) : GCI_Undefined;
}

}  // namespace

void lticSetPluginsFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(gLTICSetupLock);
  gLTICPluginsFolder = folder;
}

void lticSetDriverName(const std::string& gdalDriverName) {
  std::lock_guard<std::mutex> lock(gLTICSetupLock);
  gLTICDriverName = gdalDriverName;
}

bool lticDecoderInstalled() {
  const LTICGdalApi& api = lticGdal();
  return api.loaded && api.GDALGetDriverByName(lticSetting(gLTICDriverName).c_str());
}

LTICStatus ltic_openMrSIDImageFile(LTICImageHandle* image, const char* path) {
  if (!image) return kLTICCannotOpen;
  *image = nullptr;
  if (!lticDecoderInstalled()) return kLTICNoDecoder;
  const LTICGdalApi& api = lticGdal();
  // The decoder's driver alone: no other driver sees a MrSID file's bytes.
  const std::string driver = lticSetting(gLTICDriverName);
  const char* const drivers[] = {driver.c_str(), nullptr};
  api.CPLErrorReset();
  // GDAL opens a name itself: the held descriptor's name keeps a named pipe out.
  const UserFileName file(path ? path : "");
  GDALDatasetH dataset =
      file ? api.GDALOpenEx(file.name().c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, drivers, nullptr, nullptr) : nullptr;
  if (!dataset) return kLTICCannotOpen;
  const SInt64 width = api.GDALGetRasterXSize(dataset), height = api.GDALGetRasterYSize(dataset);
  const int bands = api.GDALGetRasterCount(dataset);
  // Sizes beyond 31 bits or no band at all: not a picture the reader can take.
  if (width < 1 || height < 1 || width > 0x7fffffff || height > 0x7fffffff || bands < 1 || bands > 0xffff) {
    // No handle owns the dataset yet, so it is closed here.
    api.GDALClose(dataset);
    return kLTICCannotOpen;
  }
  *image = new LTICImage{dataset, width, height, bands};
  return 0;
}

UInt32 ltic_getWidth(LTICImageHandle image) { return image ? UInt32(image->width) : 0; }
UInt32 ltic_getHeight(LTICImageHandle image) { return image ? UInt32(image->height) : 0; }
UInt16 ltic_getNumBands(LTICImageHandle image) { return image ? UInt16(image->bands) : 0; }

// The band count decides first, then the meaning of the first band. Five bands that start with
// cyan are CMYK, four that start with alpha fill a pixel, and three bands, or four that start with
// neither, are RGB.
SInt32 ltic_getColorSpace(LTICImageHandle image) {
  if (!image) return 0;
  const LTICGdalApi& api = lticGdal();
  if (image->bands == 1) return kLTICColorSpaceGray;
  if (image->bands == 2) return kLTICColorSpaceGrayAlpha;
  if (image->bands >= 4 && lticBandInterpretation(api, image->dataset, 1) == GCI_CyanBand) return kLTICColorSpaceCMYK;
  if (image->bands == 4 && lticBandInterpretation(api, image->dataset, 1) == GCI_AlphaBand)
    return kLTICColorSpaceFourBands;
  return kLTICColorSpaceRGB;
}

double ltic_getMinMagnification(LTICImageHandle image) {
  if (!image) return 0;
  // The coarsest level the decoder keeps; a picture without levels decodes at any scale.
  const LTICGdalApi& api = lticGdal();
  double smallest = 1.0 / double(std::max(image->width, image->height));
  // A picture 8000 pixels wide with levels 4000, 2000 and 1000 wide answers 0.125. Without levels
  // the answer stays the scale at which the longer side is one pixel.
  if (GDALRasterBandH band = api.GDALGetRasterBand(image->dataset, 1)) {
    const int levels = api.GDALGetOverviewCount(band);
    if (levels > 0) {
      smallest = 1.0;
      for (int i = 0; i < levels; ++i)
        if (GDALRasterBandH level = api.GDALGetOverview(band, i))
          smallest = std::min(smallest, double(api.GDALGetRasterBandXSize(level)) / double(image->width));
    }
  }
  return smallest;
}

double ltic_getMaxMagnification(LTICImageHandle image) { return image ? 1.0 : 0; }

LTICStatus ltic_decode(LTICImageHandle image, double x, double y, double width, double height, double magnification,
                       UInt8** bandBuffers) {
  // The negated comparisons also refuse NaN, which must not reach the conversions to int below.
  if (!image || !bandBuffers || !(magnification > 0) || !(width >= 1) || !(height >= 1) || width > 0x7fffffff ||
      height > 0x7fffffff)
    return kLTICBadScene;
  const LTICGdalApi& api = lticGdal();
  const int sceneWidth = int(width), sceneHeight = int(height);
  // The source window of the scene, cut to the picture, and the pixels it gives.
  const SInt64 left = std::clamp<SInt64>(std::llround(x / magnification), 0, image->width);
  const SInt64 top = std::clamp<SInt64>(std::llround(y / magnification), 0, image->height);
  // Positions are in magnified pixels: at 0.5, x 100 and width 200 take source columns 200 to 600.
  // In a picture 500 wide the right edge is cut to 500 and only 150 columns come out.
  const SInt64 right = std::min<SInt64>(std::llround((x + width) / magnification), image->width);
  const SInt64 bottom = std::min<SInt64>(std::llround((y + height) / magnification), image->height);
  if (right <= left || bottom <= top) return kLTICBadScene;
  // Rounding can overshoot the scene: at magnification 2 a width of 3 takes 2 source columns,
  // which would give 4, so the scene's size is the limit.
  const int outWidth = int(std::min<SInt64>(sceneWidth, std::llround(double(right - left) * magnification)));
  const int outHeight = int(std::min<SInt64>(sceneHeight, std::llround(double(bottom - top) * magnification)));
  if (outWidth < 1 || outHeight < 1) return kLTICBadScene;
  api.CPLErrorReset();
  for (int band = 0; band < image->bands; ++band) {
    GDALRasterBandH h = api.GDALGetRasterBand(image->dataset, band + 1);
    if (!h || !bandBuffers[band]) return kLTICBadScene;
    // GDAL scales the window to the output size. Rows lie sceneWidth bytes apart even when fewer
    // columns are written, so each keeps its place in the buffer.
    if (api.GDALRasterIO(h, GF_Read, int(left), int(top), int(right - left), int(bottom - top), bandBuffers[band],
                         outWidth, outHeight, GDT_Byte, 1, sceneWidth) != CE_None) {
      // The error was reset before the loop, so the number belongs to this decode. Out of memory
      // keeps a code of its own; the others become 50100 and up, never 0.
      const int number = api.CPLGetLastErrorNo();
      return number == CPLE_OutOfMemory ? kLTICOutOfMemory : LTICStatus(50100 + std::max(number, 0));
    }
  }
  return 0;
}

void ltic_closeImage(LTICImageHandle image) {
  if (!image) return;
  lticGdal().GDALClose(image->dataset);
  delete image;
}

}  // namespace od
