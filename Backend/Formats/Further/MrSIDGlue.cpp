/*
 * Turns requests that name a file into calls of the decode layer. The information and scene calls
 * each open the file, do their work and close it again, so no handle outlives a call. A scene is
 * decoded into band buffers first and then interleaved into the caller's pixels. Failures come
 * back in two ways: open and memory errors as the return value, scene and decoding errors through
 * decodeError with a return of 0, so a caller has to look at both. The one state kept here between
 * calls is whether the decoder was found.
 */
#include "Backend/Formats/Further/MrSIDGlue.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <new>
#include <system_error>
#include <vector>

#include "Backend/Formats/Further/MrSIDDecodeLayer.h"
#include "Backend/Utils/HostServices.h"
#include "Platform/CarbonCore/MacErrors.h"

namespace od {
namespace {

// Codes pass from the layer to the glue's callers without translation, so the constants of both
// headers must stay equal.
static_assert(kMrSIDColorSpaceGray == kLTICColorSpaceGray && kMrSIDColorSpaceRGB == kLTICColorSpaceRGB &&
              kMrSIDColorSpaceCMYK == kLTICColorSpaceCMYK && kMrSIDColorSpaceGrayAlpha == kLTICColorSpaceGrayAlpha &&
              kMrSIDColorSpaceFourBands == kLTICColorSpaceFourBands && kMrSIDStatusOutOfMemory == kLTICOutOfMemory &&
              kMrSIDStatusNoDecoder == kLTICNoDecoder && kMrSIDStatusCannotOpen == kLTICCannotOpen);

// Only a found decoder is remembered; while this is false, each question goes to the layer again.
std::atomic<bool> gMrSIDPresent{false};

/// The band buffers of one decode, released with it.
struct MrSIDBands {
  // Raw pointers, so that data() can be passed as the layer's UInt8**. They are owned here: a copy
  // of the struct would free them twice.
  std::vector<UInt8*> buffers;
  ~MrSIDBands() {
    for (UInt8* b : buffers) delete[] b;
  }
};

}  // namespace

void detectMrSIDPlugin(const std::string& pluginsFolder) {
  if (pluginsFolder.empty()) return;
  lticSetPluginsFolder(pluginsFolder);
  std::error_code ec;
  const auto marker = std::filesystem::path(pluginsFolder) / kMrSIDMarkerName;
  // symlink_status does not follow a link, so a dangling one counts as present too.
  if (std::filesystem::exists(std::filesystem::symlink_status(marker, ec)))
    hostServices().log(std::string("MrSID: \"") + kMrSIDMarkerName +
                       "\" is in the plug-ins folder, but MrSID pictures are decoded here by GDAL's MrSID "
                       "driver (a GDAL plug-in in this folder or in GDAL's own)");
}

bool isMrSIDPluginPresent() {
  if (gMrSIDPresent.load()) return true;
  if (!lticDecoderInstalled()) return false;
  gMrSIDPresent.store(true);
  return true;
}

void setMrSIDDecoderDriver(const std::string& gdalDriverName) {
  lticSetDriverName(gdalDriverName);
  // Another decoder: the switch is found again.
  gMrSIDPresent.store(false);
}

SInt32 getMrSIDImageInfo(const char* path, SInt32* width, SInt32* height, SInt64* colorSpace,
                         double* minMagnification, double* maxMagnification) {
  // Cleared before the open, so that an error leaves zeros; each output may be null.
  if (width) *width = 0;
  if (height) *height = 0;
  if (colorSpace) *colorSpace = 0;
  if (minMagnification) *minMagnification = 0;
  if (maxMagnification) *maxMagnification = 0;
  LTICImageHandle image = nullptr;
  if (const LTICStatus error = ltic_openMrSIDImageFile(&image, path)) return error;
  if (width) *width = SInt32(ltic_getWidth(image));
  if (height) *height = SInt32(ltic_getHeight(image));
  if (colorSpace) *colorSpace = ltic_getColorSpace(image);
  if (minMagnification) *minMagnification = ltic_getMinMagnification(image);
  if (maxMagnification) *maxMagnification = ltic_getMaxMagnification(image);
  ltic_closeImage(image);
  return 0;
}

SInt32 decodeMrSIDScene(const char* path, UInt8* pixels, SInt64 rowBytes, SInt32 importWidth, SInt32 importHeight,
                        SInt32 bitsPerPixel, SInt64 x0, SInt64 y0, SInt64 x1, SInt64 y1, SInt32* decodeError) {
  if (decodeError) *decodeError = 0;
  LTICImageHandle image = nullptr;
  if (const LTICStatus error = ltic_openMrSIDImageFile(&image, path)) return error;
  // Closes the image on every return below. The band buffers are declared later and so are freed
  // first.
  struct Closer {
    LTICImageHandle image;
    ~Closer() { ltic_closeImage(image); }
  } closer{image};
  const SInt64 width = ltic_getWidth(image), height = ltic_getHeight(image);
  const SInt32 colorSpace = ltic_getColorSpace(image);
  const int bands = ltic_getNumBands(image);

  // The horizontal scale serves both directions: source columns 1000 to 3000 into 500 pixels give
  // 0.25. An empty or reversed range gives 0, which the check below refuses.
  const double magnification = x1 > x0 ? double(importWidth) / double(x1 - x0) : 0;
  auto report = [&](LTICStatus error) {
    if (decodeError) *decodeError = error;
    std::fprintf(stderr, "mrSID importer 2.0\nfile: %s\n", path);
    std::fprintf(stderr, "source values: width=%ld height=%ld\n", long(width), long(height));
    std::fprintf(stderr, "source range: x0=%ld y0=%ld x1=%ld y1=%ld\n", long(x0), long(y0), long(x1), long(y1));
    std::fprintf(stderr, "import values: width=%ld height=%ld\n", long(importWidth), long(importHeight));
    std::fprintf(stderr, "magnifications: %lf, %lf, %lf\n", magnification, ltic_getMinMagnification(image),
                 ltic_getMaxMagnification(image));
    std::fprintf(stderr, "-> err=%ld\n", long(error));
    // 0 because the failure travels in decodeError, apart from the open and memory errors.
    return SInt32(0);
  };
  if (!pixels || importWidth < 1 || importHeight < 1 || !(magnification > 0) ||
      rowBytes < SInt64(importWidth) * (bitsPerPixel == 32 ? 4 : 1))
    return report(kLTICBadScene);

  // One buffer of the scene's size per band.
  MrSIDBands scene;
  const std::size_t bandBytes = std::size_t(importWidth) * std::size_t(importHeight);
  // The layer fills every band the image has and refuses a missing buffer, so there is one for
  // each, whether the output uses it or not.
  for (int b = 0; b < bands; ++b) {
    // The () zeroes the buffer: ltic_decode leaves untouched what lies outside the picture, and
    // that must come out black.
    UInt8* buffer = new (std::nothrow) UInt8[bandBytes]();
    if (!buffer) return memFullErr;
    scene.buffers.push_back(buffer);
  }
  // The layer wants the corner in magnified pixels: x0 1000 at 0.25 becomes 250.
  if (const LTICStatus error = ltic_decode(image, double(x0) * magnification, double(y0) * magnification,
                                           double(importWidth), double(importHeight), magnification,
                                           scene.buffers.data()))
    return report(error);

  // The bands into the pixels, a row of the output for each band row.
  const auto band = [&](int b, SInt64 y) { return scene.buffers[std::size_t(b)] + std::size_t(y) * importWidth; };
  for (SInt64 y = 0; y < importHeight; ++y) {
    UInt8* out = pixels + y * rowBytes;
    if (bitsPerPixel == 32 && colorSpace == kLTICColorSpaceFourBands && bands >= 4) {
      const UInt8 *b0 = band(0, y), *b1 = band(1, y), *b2 = band(2, y), *b3 = band(3, y);
      for (SInt32 x = 0; x < importWidth; ++x, out += 4) out[0] = b0[x], out[1] = b1[x], out[2] = b2[x], out[3] = b3[x];
    } else if (bitsPerPixel == 32) {
      // Fewer than three bands: the first in all three colour bytes (grey).
      const UInt8* r = band(0, y);
      const UInt8* g = bands >= 3 ? band(1, y) : r;
      const UInt8* bl = bands >= 3 ? band(2, y) : r;
      for (SInt32 x = 0; x < importWidth; ++x, out += 4) out[1] = r[x], out[2] = g[x], out[3] = bl[x];
    } else if (bitsPerPixel == 8) {
      std::copy(band(0, y), band(0, y) + importWidth, out);
    }
  }
  return 0;
}

}  // namespace od
