/*
 * Brings effect parameters into the units the pixel kernels expect, picks the kernel that suits
 * the context's depth and lets it change the context in place. The encoding previews leave the
 * context alone: they copy it, write the copy to a temporary file in the chosen format, and decode
 * that file through a scratch document, so the picture shows what the format does to it. Code that
 * reads a document's own pixels acquires edit contexts first and must release them with the flags
 * the acquisition reported. Images and contexts that are returned belong to the caller.
 */
#include "Effects/Entries/EffectEntryPoints.h"

#include "Backend/Shared/Editing/PaintingKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

#include "Backend/Formats/Further/CameraRawReader.h"
#include "Backend/Formats/Further/FurtherReaderHooks.h"
#include "Backend/Formats/Further/JPEG2000Reader.h"
#include "Backend/Formats/Further/JPEG2000Saving.h"
#include "Backend/Formats/Further/MrSIDGlue.h"
#include "Backend/Formats/Further/MrSIDReader.h"
#include "Backend/Formats/Further/WebPFiles.h"
#include "Backend/Formats/JPEGFiles/JPEGReader.h"
#include "Backend/Formats/JPEGFiles/JPEGWriter.h"
#include "Backend/Shared/Editing/CalculatorKernels.h"
#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/Editing/LayerCompositing.h"
#include "Backend/Shared/Editing/ToneKernels.h"
#include "Backend/Shared/ImageOps/ColourDepth.h"
#include "Backend/Shared/ImageOps/DocumentScaling.h"
#include "Backend/Shared/ImageOps/Histograms.h"
#include "Backend/Shared/ImageOps/Levels.h"
#include "Backend/Shared/ImageOps/ToneCurves.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Palette/Dithering.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/FileOperations.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/FITSSamples.h"
#include "Extensions/GraphicsCore/ODImageExtensions.h"
#include "Effects/LensKernels.h"
#include "Effects/MatrixFilters.h"
#include "Effects/MedianNoiseKernels.h"
#include "Effects/ODCurvesBridge.h"
#include "Effects/TemperatureKernels.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacErrors.h"
#include "Platform/CarbonCore/ReplacingFile.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {

namespace {

// Answers 0 for a null context, so callers that compare with 32 or 64 need no null check of their
// own.
std::size_t bitsPerPixelOf(CGContextRef context) { return context ? CGBitmapContextGetBitsPerPixel(context) : 0; }

// The component test also catches 16-bit grey, whose pixel has only 16 bits; a 5-5-5 pixel is just
// as large but does not count as wide. Null is not wide.
bool isWideContext(CGContextRef context) {
  return bitsPerPixelOf(context) == 64 || (context && CGBitmapContextGetBitsPerComponent(context) == 16);
}

}  // namespace

// Works on bare rows, so the component size is all there is to choose by; sizes other than 8 and
// 16 leave the data untouched.
void effectColorBalance(int bitsPerComponent, void* data, std::size_t bytesPerRow, std::size_t height,
                        bool preserveLuminosity, const double shifts[9]) {
  if (bitsPerComponent == 16)
    applyColorBalanceToRows16(data, bytesPerRow, height, preserveLuminosity, shifts);
  else if (bitsPerComponent == 8)
    applyColorBalanceToRows8(data, bytesPerRow, height, preserveLuminosity, shifts);
}

// Percentages have their neutral point at 100. Brightness becomes an offset, 130 giving 30 and 80
// giving -20, while contrast and saturation become factors, 150 giving 1.5. Hues pass through
// unchanged.
ColorAdjustment colorAdjustValuesFromPercent(int brightnessRed, int brightnessGreen, int brightnessBlue,
                                               int contrastRed, int contrastGreen, int contrastBlue, int saturation,
                                               int hueRed, int hueGreen, int hueBlue) {
  // The values are placed by position, so their order must follow the fields of ColorAdjustment.
  // Dividing by 100.0 rather than 100 keeps the fraction: 150 / 100 would be 1.
  return {{brightnessRed - 100, brightnessGreen - 100, brightnessBlue - 100},
          {contrastRed / 100.0, contrastGreen / 100.0, contrastBlue / 100.0},
          saturation / 100.0,
          {hueRed, hueGreen, hueBlue}};
}

void effectAdjustColors(CGContextRef context, int brightnessRed, int brightnessGreen, int brightnessBlue,
                        int contrastRed, int contrastGreen, int contrastBlue, int saturation, int hueRed, int hueGreen,
                        int hueBlue, bool progress) {
  const ColorAdjustment values =
      colorAdjustValuesFromPercent(brightnessRed, brightnessGreen, brightnessBlue, contrastRed, contrastGreen,
                                   contrastBlue, saturation, hueRed, hueGreen, hueBlue);
  // Depths other than 64 and 32, and a null context with its depth of 0, match neither branch and
  // nothing is changed.
  if (bitsPerPixelOf(context) == 64)
    applyColorAdjustToRGBContext16(context, values, progress, nullptr);
  else if (bitsPerPixelOf(context) == 32)
    applyColorAdjustToRGBContext8(context, values, progress, nullptr);
}

void effectMedian(ODBContextManager* backend, CGContextRef context, int radius) {
  applyMedianToContext(backend, context, radius, false, 0, nullptr);
}

void effectRGBCurves(CGContextRef context, const std::vector<CGPoint>& red, const std::vector<CGPoint>& green,
                     const std::vector<CGPoint>& blue) {
  applyRGBCurvesToContext(context, red, green, blue);
}

void effectStoredCurves(CGContextRef context) { applyStoredCurvesToContext(context); }

void effectHighlightsShadows(CGContextRef context, double highlights, double shadows) {
  // The row kernel gets no context, only the geometry read from it here, so the null case has to
  // end before those reads.
  if (!context) return;
  applyHighlightsShadowsToRows(CGBitmapContextGetData(context), CGBitmapContextGetBytesPerRow(context),
                               CGBitmapContextGetHeight(context), CGBitmapContextGetBitsPerComponent(context),
                               CGBitmapContextGetBitsPerPixel(context), highlights, shadows);
}

void effectCenterBrightness(CGContextRef context) { applyCenterBrightnessCorrectionToContext(context); }

void effectBrightnessWithCurve(CGContextRef context, int brightness, const CGPoint* points, std::size_t count) {
  applyBrightnessWithCurveToContext(context, brightness, points, count);
}

// The four limits go to both kernels in the same numbers; nothing is rescaled here for 64-bit
// pixels.
void effectLevels(CGContextRef context, int low, int high, int outLow, int outHigh, double gamma, const RGBColor*) {
  if (bitsPerPixelOf(context) == 64)
    applyLevelsToRGBContext16(context, low, high, outLow, outHigh, gamma);
  else if (bitsPerPixelOf(context) == 32)
    applyLevelsToRGBContext8(context, low, high, outLow, outHigh, gamma);
}

void effectThreshold(ODBContextManager* backend, CGContextRef context, int threshold, ODDocumentData* document) {
  applyThresholdToContext(backend, threshold, false, document, context, 0);
}

void effectGamma(CGContextRef context, ODDocumentData*, double gamma) { applyGammaToContext(context, gamma); }

void effectTemperature(CGContextRef context, int amount, int strength) {
  applyColorTemperatureToContext(context, amount, strength);
}

void effectLens(CGContextRef context, bool interpolate, double amount, double edge, double scale, double centerX,
                double centerY) {
  // The two overlays come from the user defaults at each call, not from the arguments. The kernel
  // draws them into the context itself, so a caller who wants just the corrected picture needs
  // both settings off.
  const UserDefaults& defaults = UserDefaults::standardUserDefaults();
  applyLensCorrectionToContext(context, interpolate, defaults.boolForKey("ODLensShowGrid"),
                               defaults.boolForKey("ODLensShowAutoCrop"), amount, edge, scale, centerX, centerY,
                               nullptr, nullptr, nullptr, nullptr);
}

// As with the lens, whether the crop rectangle is shown is read from the user defaults at each
// call, while the method and the geometry come from the caller.
void effectFishEye(CGContextRef context, int method, bool interpolate, double amount, double zoom, double centerX,
                   double centerY) {
  applyFishEyeToContext(context, method, interpolate,
                        UserDefaults::standardUserDefaults().boolForKey("ODFishEyeShowAutoCrop"), amount, zoom,
                        centerX, centerY, nullptr, nullptr, nullptr, nullptr);
}

// Replaces each pixel by one of up to ten flat colours, chosen by its luminance. The alpha or
// skipped component keeps its value.
void effectFourColor(CGContextRef context, int count, const int thresholds[10], const EffectColor colors[10]) {
  const std::size_t bpp = bitsPerPixelOf(context);
  // Without a colour there is nothing to choose from. A null context has depth 0 and leaves here
  // too, ahead of the reads of its data and size.
  if (count <= 0 || (bpp != 32 && bpp != 64)) return;
  // The thresholds and colours hold ten entries: a larger count uses all ten.
  const int n = count > 10 ? 10 : count;
  int red[10], green[10], blue[10];
  for (int k = 0; k < n; ++k) {
    // Components run from 0 to 1 and the fraction is cut off, not rounded: 0.5 gives 127.5 and so
    // 127.
    red[k] = static_cast<int>(colors[k].red * 255.0);
    green[k] = static_cast<int>(colors[k].green * 255.0);
    blue[k] = static_cast<int>(colors[k].blue * 255.0);
  }
  const bool wide = bpp == 64;
  const auto* data = static_cast<std::uint8_t*>(CGBitmapContextGetData(context));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(context), width = CGBitmapContextGetWidth(context);
  for (std::size_t y = 0; y < CGBitmapContextGetHeight(context); ++y) {
    // Each row starts from its own offset, because the row length may include padding that the
    // pixel steps do not cover.
    std::uint8_t* p = const_cast<std::uint8_t*>(data) + y * rowBytes;
    for (std::size_t x = 0; x < width; ++x, p += wide ? 8 : 4) {
      // 64-bit pixels: the high byte of each little-endian component.
      const int r = wide ? p[1] : p[1], g = wide ? p[3] : p[2], b = wide ? p[5] : p[3];
      // The weights add up to 100, so white stays 255. For red 200, green 100 and blue 50 the sum
      // is 12450, which gives 124. Wide pixels are measured on the same 0 to 255 scale, so the
      // same thresholds fit both depths.
      const int luminance = (30 * r + 59 * g + 11 * b) / 100;
      // Takes the first threshold the luminance lies below, so thresholds must rise for each
      // colour to be reachable. With three colours and thresholds 85 and 170, luminance 84 gives
      // colour 0, 85 gives colour 1 and 200 gives colour 2. The last colour takes the rest and its
      // own threshold is not read.
      int k = 0;
      while (k < n - 1 && !(luminance < thresholds[k])) ++k;
      if (wide) {
        // Multiplying by 257 repeats the byte in both halves, so 255 becomes 65535 exactly and 127
        // becomes 32639.
        const std::uint16_t c[3] = {static_cast<std::uint16_t>(red[k] * 257), static_cast<std::uint16_t>(green[k] * 257),
                                    static_cast<std::uint16_t>(blue[k] * 257)};
        // Six bytes cover the three colours and stop short of the fourth component.
        std::memcpy(p, c, 6);
      } else {
        // Writing starts at byte 1: byte 0 is the alpha or skipped one.
        p[1] = static_cast<std::uint8_t>(red[k]);
        p[2] = static_cast<std::uint8_t>(green[k]);
        p[3] = static_cast<std::uint8_t>(blue[k]);
      }
    }
  }
}

void effectAddNoise(CGContextRef context, ODDocumentData*, double variance) { addNoiseToContext(context, variance); }

void effectDespeckle(CGContextRef context, ODDocumentData*, double radius, double threshold) {
  despeckleContext(context, radius, threshold);
}

// The kernel takes the radius in hundredths: 1.5 is passed as 150. Amount and threshold are handed
// on as they are.
void effectUnsharpMask(CGContextRef context, double radius, double amount, double threshold) {
  applyUnsharpMaskByDepth(context, radius * 100.0, amount, threshold);
}

int sharpenEdgesKind(double normalMethod) {
  // Values no integer holds (not a number, out of range) count as 0.
  const bool representable = normalMethod > -9.2e18 && normalMethod < 9.2e18;
  // Converting a double that the integer type cannot hold is undefined in C++, so the range is
  // tested first. The bound lies just under the largest 64-bit value, and a value that is not a
  // number fails both comparisons.
  const auto whole = representable ? static_cast<long long>(normalMethod) : 0LL;
  return static_cast<std::uint8_t>(whole) != 0 ? 200 : 201;
}

// The kind depends on the method alone, not on the depth, so 32- and 64-bit pictures are sharpened
// with the same one; other depths are left as they are.
void effectSharpenEdges(ODBContextManager* backend, CGContextRef context, int strength, double normalMethod) {
  const int kind = sharpenEdgesKind(normalMethod);
  if (bitsPerPixelOf(context) == 32)
    applyMatrixFilterToContext8(backend, SInt16(kind), strength, context);
  else if (bitsPerPixelOf(context) == 64)
    applyMatrixFilterToContext16(backend, SInt16(kind), strength, context);
}

void effectLocalContrast(CGContextRef context, double radius, double amount) {
  // The radius goes over in hundredths in either branch. Whatever is not wide, a null context
  // included, is passed to the 8-bit kernel.
  if (isWideContext(context))
    applyLocalContrastToRGBContext16(context, radius * 100.0, amount);
  else
    applyLocalContrastToRGBContext8(context, radius * 100.0, amount);
}

void effectUserFilter(ODBContextManager*, CGContextRef context, const SInt32 matrix[9]) {
  const std::size_t bpp = bitsPerPixelOf(context);
  // The layout choice below has just two answers and would treat any depth other than 32 as
  // 64-bit, so the others have to leave here.
  if (bpp != 32 && bpp != 64) return;
  // The matrix goes to the filter directly: the shared parameter record keeps its own.
  SInt64 values[9];
  // The filter reads 64-bit entries, so the 32-bit matrix has to be widened one by one instead of
  // being passed by pointer.
  for (int i = 0; i < 9; ++i) values[i] = matrix[i];
  applyMatrixFilter3x3ToContext(context, bpp == 32 ? FilterPixelLayout::rgb8 : FilterPixelLayout::rgb16, values);
}

// The reference colour arrives as fractions and is scaled to the full range of the context, so one
// colour serves both depths. A kind other than 0 switches the kernel's last option on.
void effectWhiteCorrection(CGContextRef context, const EffectColor& color, int kind, bool) {
  const double maximum = isWideContext(context) ? 65535.0 : 255.0;
  // Clamping comes before scaling, so 1.2 gives the maximum instead of a value beyond the
  // component's range. Rounding takes 0.5 to 128 with 8 bits and to 32768 with 16.
  auto component = [maximum](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * maximum)); };
  applyWhiteCorrectionToContext(context, false, component(color.red), component(color.green), component(color.blue), 0,
                                0, kind != 0);
}

// ---- Encoding previews ----------------------------------------------------------------

namespace {

// The temporary file of one preview: removed when the preview ends, whatever happened.
struct PreviewTemporary {
  FSRef file{};
  // Set once the reference names a file that exists; until then it is zeroed and the destructor
  // must not try to delete it.
  bool written = false;
  ~PreviewTemporary() {
    if (written) deleteFSRef(&file);
  }
};

// An 8-bit RGB copy without alpha (white first when asked), or null.
CGContextRef copyForPreview(CGContextRef context, bool whiteFirst) {
  if (!context) return nullptr;
  const std::size_t w = CGBitmapContextGetWidth(context), h = CGBitmapContextGetHeight(context);
  // The copy is 32-bit RGB whatever the source has; drawing into it converts grey and 16-bit
  // pictures, so the writers meet a single layout.
  CGContextRef copy = ODQCreateBitmapContextForColorModel(w, h, 32, kODQModelRGB, false);
  if (!copy) return nullptr;
  const CGRect all = CGRectMake(0, 0, static_cast<double>(w), static_cast<double>(h));
  // The white has to be laid down before the picture, which is then blended over it where it is
  // transparent.
  if (whiteFirst) {
    CGContextSetRGBFillColor(copy, 1, 1, 1, 1);
    CGContextFillRect(copy, all);
  }
  CGImageRef image = CGBitmapContextCreateImage(context);
  // If no image can be made from the context, the copy is still returned, holding just its
  // background.
  if (image) {
    CGContextDrawImage(copy, all, image);
    CGImageRelease(image);
  }
  return copy;
}

// The document's colour mode set to RGB while a preview's small RGB copy is written: a
// CMYK document's writers would otherwise take the document's own CMYK pixels.
struct WrittenAsRGB {
  // The document must not be null, so the writers test it before they create this object. The old
  // mode is saved before the body overwrites it.
  explicit WrittenAsRGB(ODDocumentData* document) : record(document->bildPtr()), mode(record->FarbModus) {
    record->FarbModus = 4;
  }
  // Runs when the writer's lambda ends, after its return value has been computed, so the mode
  // holds for the whole write and comes back on failure as well.
  ~WrittenAsRGB() { record->FarbModus = mode; }
  // Declared ahead of the mode because members are initialised in this order, and the mode is read
  // through the record.
  T_BildRecS* record;
  SInt32 mode;
};

// Takes over the caller's reference: the context must not be used or released after this call. The
// image stays valid because Quartz keeps its pixels apart from the context.
CGImageRef finishPreview(CGContextRef result) {
  CGImageRef image = CGBitmapContextCreateImage(result);
  CGContextRelease(result);
  return image;
}

// Writes the copy to a temporary file with write(copy, name, folder, &file), reads the
// file back and decodes it with decode(scratch document, bytes, name, file). The answer is the
// decoded picture, else the undecoded copy; null only without a copy. The temporary file
// is removed on every path.
template <class Write, class Decode>
CGImageRef encodingPreview(ODBContextManager* backend, CGContextRef context, const char* extension, bool whiteFirst,
                           Write write, Decode decode) {
  // From here on each path gives up the copy exactly once, through finishPreview or by releasing
  // it at the end.
  CGContextRef copy = copyForPreview(context, whiteFirst);
  if (!copy) return nullptr;
  FSRef folder{};
  std::string name;
  // Fills in the folder and the name; joined by a slash they make the path used for the throwaway
  // mark and for the search after a failed write.
  prepareTempFile(extension, &folder, &name);
  // Read back and removed at once: the writer need not flush it to the disk.
  const ScopedThrowawayTarget throwaway(POSIXPathOfFSRef(&folder) + "/" + name);
  // Declared before the stream that reads the file, so it is destroyed after it: the file is
  // closed by the time it is deleted.
  PreviewTemporary temporary;
  const bool wrote = write(copy, name, folder, &temporary.file);
  // A writer that failed may still have left its file behind: it goes too.
  if (wrote || FSRefFromPOSIXPath(POSIXPathOfFSRef(&folder) + "/" + name, &temporary.file) == noErr)
    temporary.written = true;
  // A failed write shows the plain copy, without any traces of compression. The temporary is still
  // removed on the way out.
  if (!wrote) return finishPreview(copy);
  UserFileInput in(POSIXPathOfFSRef(&temporary.file), std::ios::binary);
  // The extra parentheses around the first iterator keep the line from being parsed as a function
  // declaration.
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that could not be opened ends up here as well, since reading it yields no bytes.
  if (bytes.empty()) return finishPreview(copy);
  // The readers store their result in a document, so they get a scratch one and the caller's stays
  // untouched.
  auto scratch = ODDocumentData::create(backend);
  if (!decode(scratch.get(), bytes, name, temporary.file)) return finishPreview(copy);
  // The decoded context leaves the scratch document, which goes without it.
  CGContextRef decoded = retainCurrentImageContext(scratch.get());
  // This must follow the retain above: the extra reference keeps the picture alive once the
  // document drops its own.
  setCurrentImageContext(scratch.get(), nullptr);
  setCurrentAlphaContext(scratch.get(), nullptr);
  // A decoder can report success and still leave no picture, which falls back to the copy like any
  // other failure.
  if (!decoded) return finishPreview(copy);
  CGContextRelease(copy);
  return finishPreview(decoded);
}

}  // namespace

CGImageRef previewWebP(ODBContextManager* backend, CGContextRef context, ODDocumentData* document,
                       const ODUserDefaultsStore* options) {
  // Stands in when the caller brings no options. The lambdas hold it by reference, which works
  // because encodingPreview calls them before this function returns.
  ODStandardUserDefaults defaults;
  const ODUserDefaultsStore* used = options ? options : &defaults;
  return encodingPreview(
      backend, context, "webp", false,
      [&](CGContextRef copy, const std::string& name, const FSRef& folder, FSRef* written) {
        // Without a document nothing is written, and the preview becomes the undecoded copy.
        if (!document) return false;
        return writeWebPImage(backend, document, copy, nullptr, static_cast<SInt64>(CGBitmapContextGetWidth(copy)),
                              static_cast<SInt64>(CGBitmapContextGetHeight(copy)), name, &folder, used, 1, written);
      },
      [&](ODDocumentData* scratch, const std::vector<std::uint8_t>& bytes, const std::string& name, const FSRef&) {
        return readWebPImage(backend, scratch, bytes.data(), static_cast<SInt64>(bytes.size()), name, 0);
      });
}

CGImageRef previewJPEG2000(ODBContextManager* backend, CGContextRef context, ODDocumentData* document,
                           const ODUserDefaultsStore* options) {
  ODStandardUserDefaults defaults;
  const ODUserDefaultsStore* used = options ? options : &defaults;
  return encodingPreview(
      backend, context, "jp2", false,
      [&](CGContextRef copy, const std::string& name, const FSRef& folder, FSRef* written) {
        if (!document) return false;
        // Lasts until the writer has returned, so the document's real colour mode is back before
        // the decoding starts.
        const WrittenAsRGB rgb(document);
        return writeJPEG2000Image(backend, document, copy, static_cast<SInt64>(CGBitmapContextGetWidth(copy)),
                                  static_cast<SInt64>(CGBitmapContextGetHeight(copy)), name, &folder, false, 1,
                                  written, used);
      },
      [&](ODDocumentData* scratch, const std::vector<std::uint8_t>& bytes, const std::string& name, const FSRef& file) {
        // The reader may rewrite the bytes in place: it gets a copy of its own.
        std::vector<std::uint8_t> data(bytes);
        return readJPEG2000Image(backend, scratch, data.data(), static_cast<SInt64>(data.size()), name, 0, nullptr,
                                 nullptr, &file);
      });
}

// Unlike the other two encoding previews this one asks for a white background, because JPEG cannot
// store transparency.
CGImageRef previewJPEG(ODBContextManager* backend, CGContextRef context, ODDocumentData* document,
                       const T_SavePrefsRecS* savePrefs) {
  ODStandardUserDefaults defaults;
  auto write = [&](CGContextRef copy, const std::string& name, const FSRef& folder, FSRef* written) {
    if (!document) return false;
    const WrittenAsRGB rgb(document);
    return writeJPEGFromContext(backend, document, copy, static_cast<SInt64>(CGBitmapContextGetWidth(copy)),
                                static_cast<SInt64>(CGBitmapContextGetHeight(copy)), name, folder,
                                FOUR_CHAR_CODE("JPEG"), false, 1, nullptr, savePrefs, written, &defaults);
  };
  auto decode = [&](ODDocumentData* scratch, const std::vector<std::uint8_t>& bytes, const std::string&,
                    const FSRef& file) {
    // The reader takes a 32-bit length. A larger file would not fit it and counts as undecodable,
    // so the plain copy is shown.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<SInt32>::max())) return false;
    return readJPEGImage(backend, scratch, bytes.data(), static_cast<SInt32>(bytes.size()), &file,
                         FOUR_CHAR_CODE("JPEG"), 0, false, 0, 4, 0, false, 0, 0);
  };
  return encodingPreview(backend, context, "jpg", true, write, decode);
}

// Needs no temporary file: the picture already exists as a file and is decoded straight into a
// small bitmap.
CGImageRef previewMrSID(ODBContextManager*, const FSRef* file, CGRect rect) {
  if (!file || !isMrSIDAvailable()) return nullptr;
  const std::string path = POSIXPathOfFSRef(file);
  SInt32 width = 0, height = 0;
  SInt64 colorSpace = 0;
  double minMagnification = 0, maxMagnification = 0;
  if (getMrSIDImageInfo(path.c_str(), &width, &height, &colorSpace, &minMagnification, &maxMagnification) != 0)
    return nullptr;
  SInt64 previewWidth = 0, previewHeight = 0;
  // Only the size of the rectangle matters, and its fractions are cut off, so 199.9 counts as 199.
  // The position is ignored.
  mrSIDPreviewSize(width, height, SInt64(rect.size.width), SInt64(rect.size.height), minMagnification, &previewWidth,
                   &previewHeight);
  CGContextRef bitmap = ODQCreateXRGBBitmapContext(std::size_t(previewWidth), std::size_t(previewHeight));
  if (!bitmap) return nullptr;
  SInt32 status = 0;
  CGImageRef image = nullptr;
  // The region spans the full picture from 0, 0, while the target has the preview's size, so the
  // decoder does the scaling. Both the return value and the status must be 0; the status is looked
  // at only after the call has succeeded.
  if (decodeMrSIDRegion(path.c_str(), static_cast<UInt8*>(CGBitmapContextGetData(bitmap)),
                        SInt64(CGBitmapContextGetBytesPerRow(bitmap)), SInt32(previewWidth), SInt32(previewHeight), 32,
                        0, 0, width, height, &status) == 0 &&
      status == 0)
    image = CGBitmapContextCreateImage(bitmap);
  // Released whether or not decoding worked; an image made from it remains valid.
  CGContextRelease(bitmap);
  return image;
}

OSErr developRAWImage(ODBContextManager* backend, ODDocumentData* document, const void* rawData, SInt32 quality,
                      SInt32 halfSize, void*) {
  // The pointer arrives untyped and the cast cannot check it, so callers must pass a
  // RawImportDialogRecord.
  const auto* record = static_cast<const RawImportDialogRecord*>(rawData);
  if (!record || !document) return paramErr;
  const std::string path = POSIXPathOfFSRef(&record->file);
  // A reference that leads to no path is reported as a missing file, apart from the parameter
  // error for null arguments.
  if (path.empty()) return fnfErr;
  return developRawWithDecoder(backend, document, path, int(quality), halfSize != 0);
}

CGImageRef previewRAW(ODBContextManager* backend, const void* rawData, SInt64* fullWidth, SInt64* fullHeight) {
  if (!rawData) return nullptr;
  auto scratch = ODDocumentData::create(backend);
  // Develops with quality 0 and the half-size switch on, into a scratch document, so that no open
  // document changes.
  if (developRAWImage(backend, scratch.get(), rawData, 0, 1, nullptr) != noErr) return nullptr;
  // The developed preview is half the camera's size each way.
  const T_BildRecS* r = scratch->bildPtr();
  // A developed width of 3000 is reported as 6000. Both sizes are set before the picture is looked
  // for, so they can be filled in even when the answer is null.
  if (fullWidth) *fullWidth = 2 * r->Breite;
  if (fullHeight) *fullHeight = 2 * r->Hoehe;
  CGContextRef developed = getCurrentImageContext(scratch.get());
  if (!developed) return nullptr;
  // The context is borrowed from the scratch document, so the image has to be made while that
  // document is still alive.
  CGPtr<CGImage> image(CGBitmapContextCreateImage(developed));
  return image ? newCGImageFromCGImage(image.get(), CGSize{0, 0}, kCGInterpolationNone, false) : nullptr;
}

CGContextRef previewImageCalculator(ODBContextManager* backend, ODDocumentData* first, ODDocumentData* second,
                                    int op, double multiplication, double addition, CGRect rect) {
  // Infinite or undefined factors have no integer for llround further down, so they are refused
  // before any work.
  if (!first || !second || !std::isfinite(multiplication) || !std::isfinite(addition)) return nullptr;
  using ContextPtr = CGPtr<CGContext>;
  // The smart pointers release both flattened pictures on each of the early returns below.
  ContextPtr a(createFlattenedLayersContext(backend, first, false, false));
  ContextPtr b(createFlattenedLayersContext(backend, second, false, false));
  if (!a || !b) return nullptr;
  const double w = double(CGBitmapContextGetWidth(a.get())), h = double(CGBitmapContextGetHeight(a.get()));
  if (w <= 0 || h <= 0) return nullptr;
  // The rectangle takes the first image's proportions.
  rect.origin = CGPoint{0, 0};
  // The side that matches the image's shorter one is kept and the longer is computed. A 400 by 200
  // image in a 300 by 300 rectangle gives 600 by 300; a 200 by 400 image gives 300 by 600. With
  // the origin at zero, the rectangle's far edges equal its sides.
  const double aspect = w / h;
  if (h > w) rect.size.height = std::round(CGRectGetMaxX(rect) / aspect) - rect.origin.y;
  else rect.size.width = std::round(CGRectGetMaxY(rect) * aspect) - rect.origin.x;
  // The test is written as a negated whole so that a size that is not a number fails as well. The
  // upper bound keeps the three contexts below from being asked for at absurd sizes.
  if (!(rect.size.width >= 1 && rect.size.height >= 1 && rect.size.width < 1e5 && rect.size.height < 1e5))
    return nullptr;
  const auto width = std::size_t(rect.size.width), height = std::size_t(rect.size.height);
  // The deeper of the two pictures decides: 8 and 16 bits per component give 64-bit contexts,
  // twice 8 gives 32. All three contexts must share this depth to be combined pixel by pixel.
  const std::size_t bits =
      4 * std::max(CGBitmapContextGetBitsPerComponent(a.get()), CGBitmapContextGetBitsPerComponent(b.get()));
  ContextPtr left(ODQCreateBitmapContextForColorModel(width, height, bits, kODQModelRGB, false));
  ContextPtr right(ODQCreateBitmapContextForColorModel(width, height, bits, kODQModelRGB, false));
  ContextPtr result(ODQCreateBitmapContextForColorModel(width, height, bits, kODQModelRGB, false));
  if (!left || !right || !result) return nullptr;
  // Both pictures are stretched to the same rectangle, so the second takes on the first one's
  // proportions.
  const CGRect target{{0, 0}, {double(width), double(height)}};
  ODQCopyContextRect(a.get(), left.get(), nullptr, ODQGetBitmapContextBounds(a.get()), target);
  ODQCopyContextRect(b.get(), right.get(), nullptr, ODQGetBitmapContextBounds(b.get()), target);
  // The factors go over as whole thousandths: a multiplication of 1.5 becomes 1500, and anything
  // finer is rounded.
  if (!combineContextsByOperation(left.get(), right.get(), result.get(), op, std::llround(multiplication * 1000.0),
                                  std::llround(addition * 1000.0)))
    return nullptr;
  // Hands the reference to the caller; the other four contexts are released here.
  return result.take();
}

// ---- Information, FITS, save for web, pixel count --------------------------------------

void pixmapInformation(ODBContextManager* backend, ODDocumentData* document, SInt64* width, SInt64* height,
                       double* xResolution, double* yResolution, SInt64* depth, SInt32* colorsUsed,
                       SInt64* memoryUsed, RGBColor** palette) {
  *palette = static_cast<RGBColor*>(allocateSizedBlock(256 * sizeof(RGBColor)));
  // The palette block has been handed out by now, so the caller owns it even without a document.
  // The other results keep what the caller had in them.
  if (!document) return;
  CGContextRef image = nullptr, alpha = nullptr;
  SInt64 w = 0, h = 0;
  bool usedSelection = false, extracted = false;
  acquireEditContexts(backend, document, &image, &alpha, &w, &h, true, &usedSelection, &extracted);
  *width = w;
  *height = h;
  // Memory and colour count are written only when there is an image, so the caller should preset
  // them.
  if (image) {
    *memoryUsed = static_cast<SInt64>(CGBitmapContextGetBytesPerRow(image) * CGBitmapContextGetHeight(image));
    SInt32 count = 0;
    // Takes the colours when the palette block could not be allocated, so the count is still made.
    RGBColor scratch[256] = {};
    countUsedColors(backend, document, image, *palette ? *palette : scratch, &count, true);
    *colorsUsed = count;
  }
  // The two flags say how the contexts were obtained, and the release needs them unchanged.
  releaseEditContexts(document, &image, &alpha, usedSelection, extracted, false);
  *xResolution = document->bildPtr()->Xdpi;
  *yResolution = document->bildPtr()->Ydpi;
  *depth = document->bildPtr()->BitsProPixel;
}

void fitsHistogram(FITSHeaderRecord* header, SInt64 dataLength, double minimum, double maximum) {
  if (!header) return;
  // Cleared on each call, ahead of the checks, so counts do not add up over calls and an unusable
  // header leaves an empty histogram with the requested range.
  std::fill(std::begin(header->histogram), std::end(header->histogram), 0);
  header->histogramMinimum = minimum;
  header->histogramMaximum = maximum;
  // An empty or reversed range has no bins to count into.
  if (!(maximum > minimum) || !std::isfinite(maximum - minimum)) return;
  // A format without a sample size has to stop here, as the size divides the length below.
  const std::size_t size = fitsSampleBytes(header->formatCode);
  if (size == 0 || !header->data || dataLength <= 0 || header->width <= 0 || header->height <= 0) return;
  // Spreads the range over bins 0 to 449. From 0 to 898 the factor is 0.5, so a sample of 100
  // lands in bin 50 and 898 in bin 449.
  const double f = 449.0 / (maximum - minimum);
  // The record's own length bounds the data whatever length the caller names.
  auto length = static_cast<std::uint64_t>(dataLength);
  if (header->dataLength > 0) length = std::min(length, static_cast<std::uint64_t>(header->dataLength));
  const auto w = static_cast<std::uint64_t>(header->width), h = static_cast<std::uint64_t>(header->height);
  const std::uint64_t whole = length / size;
  // Comparing with the quotient avoids multiplying sizes that could overflow: the product is
  // formed only when it cannot exceed the sample count. With 500 whole samples and 20 rows the
  // limit is 25, so a width of 30 reads all 500 and a width of 10 reads 200.
  const std::uint64_t samples = w > whole / h ? whole : std::min(whole, w * h);
  // Only whole samples inside the data are read.
  const bool floats = isFITSFloatFormat(header->formatCode);
  for (std::uint64_t k = 0; k < samples; ++k) {
    // For integer formats a zero is an ordinary level and is counted; only the float formats drop
    // it.
    const double v = fitsSampleValue(header->data + k * size, header->formatCode);
    // Zero, subnormal, infinite and undefined floats carry no level.
    if (floats && std::fpclassify(v) != FP_NORMAL) continue;
    const double bin = std::round((v - minimum) * f);
    // The bounds are tested on the double, before the conversion to an index, so far-off values
    // are dropped and not squeezed into the end bins. Rounding lets in samples up to about half a
    // bin outside the range.
    if (bin >= 0.0 && bin <= 449.0) ++header->histogram[static_cast<int>(bin)];
  }
}

// Returns 1 with a new 8-bit grey context that the caller must release, or 0. The result is
// cleared before the header is examined, so a failure does not leave an old pointer in it.
int fitsPreviewContext(const FITSHeaderRecord* header, CGContextRef* context) {
  if (!context) return 0;
  *context = nullptr;
  if (!header || header->width <= 0 || header->height <= 0) return 0;
  *context = ODQCreateGrayBitmapContext(std::size_t(header->width), std::size_t(header->height), 8);
  if (!*context) return 0;
  drawFITSSamplesToGrayContext(header->width, header->height, header->formatCode, header->data, header->dataLength,
                               *context, header->offset, header->scale);
  return 1;
}

CGContextRef saveForWebScaleContext(ODBContextManager* backend, CGContextRef source, SInt64 width, SInt64 height,
                                    SInt64 bitsPerPixel, SInt32 algorithm, bool halving) {
  return createScaledContext(backend, source, width, height, bitsPerPixel, algorithm, halving);
}

int saveForWebSharpen(ODBContextManager* backend, int kind, int strength, CGContextRef context) {
  // Goes to the 8-bit filter without asking for the depth, unlike effectSharpenEdges, so the
  // caller has to bring a 32-bit context.
  return applyMatrixFilterToContext8(backend, SInt16(kind), strength, context);
}

SInt64 countPixelsOfColor(ODBContextManager* backend, ODDocumentData* document, const RGBColor& color) {
  if (!document) return 0;
  const SInt64 depth = document->bildPtr()->BitsProPixel;
  // One flag per palette index, so an indexed pixel costs one lookup. Entries with the same colour
  // are each flagged, and pixels using any of them are counted.
  std::uint8_t matches[256] = {};
  if (depth >= 1 && depth <= 8) {
    // Only the indices the depth can express are compared: 2 at one bit, 16 at four, 256 at eight.
    for (int i = 0; i < (1 << depth); ++i) {
      const RGBColor& p = document->bildPtr()->Palette[i];
      matches[i] = p.red == color.red && p.green == color.green && p.blue == color.blue;
    }
  }
  CGContextRef image = nullptr, alpha = nullptr;
  SInt64 w = 0, h = 0;
  bool usedSelection = false, extracted = false;
  acquireEditContexts(backend, document, &image, &alpha, &w, &h, true, &usedSelection, &extracted);
  SInt64 count = 0;
  if (image) {
    const auto* base = static_cast<const std::uint8_t*>(CGBitmapContextGetData(image));
    const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(image), width = CGBitmapContextGetWidth(image);
    const std::size_t height = CGBitmapContextGetHeight(image), bpp = CGBitmapContextGetBitsPerPixel(image);
    // The colour is brought to 5-5-5 once, so 16-bit pixels match when they agree at that coarser
    // precision.
    const UInt16 rgb555 = rgbColorToRGB555(color);
    const bool littleWords =
        (CGBitmapContextGetBitmapInfo(image) & kCGBitmapByteOrderMask) == kCGBitmapByteOrder16Little;
    // The context must hold the pixels its depth claims; anything else counts nothing.
    const bool fits = base && depth > 0 && (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(depth) + 7) / 8 <= rowBytes &&
                      (depth <= 8 || static_cast<SInt64>(bpp) == depth);
    // The fit is part of the loop condition instead of an early return, so the contexts are still
    // released below.
    for (std::size_t y = 0; fits && y < height; ++y) {
      const std::uint8_t* row = base + y * rowBytes;
      for (std::size_t x = 0; x < width; ++x) {
        switch (depth) {
          case 1:
          case 2:
          case 4:
          case 8: {
            const std::size_t bit = x * static_cast<std::size_t>(depth);
            // Pixels are packed from the high bits down. At depth 4, pixel 2 starts at bit 8 and
            // is shifted by 4, the upper half of byte 1; pixel 3 starts at bit 12 and is shifted
            // by 0, the lower half. At depth 8 the shift is 0 and the mask 255.
            const int index = (row[bit / 8] >> (8 - depth - static_cast<int>(bit % 8))) & ((1 << depth) - 1);
            count += matches[index];
            break;
          }
          case 16: {
            // 5-5-5 words are big-endian unless the context says little.
            const std::uint8_t* p = row + 2 * x;
            const auto v = static_cast<std::uint16_t>(littleWords ? p[0] | (p[1] << 8) : (p[0] << 8) | p[1]);
            // The top bit is no part of the 5-5-5 colour and is masked off, so pixels match
            // whether or not it is set. The comparison adds 1 or 0.
            count += (v & 0x7FFF) == rgb555;
            break;
          }
          case 32: {
            const std::uint8_t* p = row + 4 * x;
            // Only the high byte of each component can be compared here, so 0xFF00 and 0xFFFF both
            // match a stored 255.
            count += p[1] == (color.red >> 8) && p[2] == (color.green >> 8) && p[3] == (color.blue >> 8);
            break;
          }
          case 64: {
            std::uint16_t c[3];
            // Copies the three colours in the machine's byte order; the fourth component has no
            // say in the match.
            std::memcpy(c, row + 8 * x, 6);
            count += c[0] == color.red && c[1] == color.green && c[2] == color.blue;
            break;
          }
          default: break;
        }
      }
    }
  }
  releaseEditContexts(document, &image, &alpha, usedSelection, extracted, false);
  return count;
}

}  // namespace od
