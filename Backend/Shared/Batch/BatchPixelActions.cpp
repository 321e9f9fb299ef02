/*
 * Applies the batch actions that change pixels, the alpha channel or the colour profile of the
 * current document. They work in place on the bitmap context they are given, or fetch it
 * themselves after preparing the document, and choose their kernel or pixel layout by depth. A
 * missing image or an unsupported depth mostly ends an action without a change. Settings come from
 * Params and are scaled or clamped here, before the kernels see them.
 */
#include "Backend/Shared/Batch/BatchActionGroups.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/ImageOps/ColourProfiles.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Drawing/VectorDrawing.h"
#include "Backend/Utils/ODQContexts.h"
#include "Effects/ColorKernels.h"
#include "Effects/FilterDocuments/FilterDocuments.h"
#include "Effects/MatrixFilters.h"
#include "Effects/Velcron/FilterContexts.h"

namespace od {
namespace batchactions {

void brightnessAction(ODDocumentData* d, CGContextRef image, const Params& p) {
  if (!image) return;
  ColorAdjustment a;
  a.brightness[0] = p.integer("brightnessRed");
  a.brightness[1] = p.integer("brightnessGreen");
  a.brightness[2] = p.integer("brightnessBlue");
  // Percentages around zero become factors: -100 gives 0, 0 gives 1 and 50 gives 1.5. Saturation
  // is scaled the same way, whereas brightness and hue are passed on as stored.
  a.contrast[0] = (p.integer("contrastRed") + 100) / 100.0;
  a.contrast[1] = (p.integer("contrastGreen") + 100) / 100.0;
  a.contrast[2] = (p.integer("contrastBlue") + 100) / 100.0;
  a.saturation = (p.integer("saturation") + 100) / 100.0;
  a.hueShift[0] = p.integer("hueRed");
  a.hueShift[1] = p.integer("hueGreen");
  a.hueShift[2] = p.integer("hueBlue");
  switch (d->bildPtr()->BitsProPixel) {
    case 64:
      applyColorAdjustToRGBContext16(image, a, false, nullptr);
      break;
    case 32:
      applyColorAdjustToRGBContext8(image, a, false, nullptr);
      break;
    // Gray pictures have one channel, so the red values serve for brightness and contrast, and the
    // other settings have no effect.
    case 16:
      applyBrightnessContrastToGrayContext16(image, a.brightness[0], a.contrast[0]);
      break;
    case 8:
      applyBrightnessContrastToGrayContext8(image, a.brightness[0], a.contrast[0]);
      break;
    default:
      break;
  }
}

void fillRectangleAction(ODDocumentData* d, CGContextRef image, const Params& p) {
  if (!image) return;
  const double W = double(imageWidth(d)), H = double(imageHeight(d));
  double left = p.real("left"), top = p.real("top"), right = p.real("right"), bottom = p.real("bottom");
  // A size other than 0 marks the edges as percentages of the picture, rounded to whole pixels
  // before the check for an empty rectangle.
  if (p.integer("size") != 0) {
    left = std::round(left * W / 100);
    top = std::round(top * H / 100);
    right = std::round(right * W / 100);
    bottom = std::round(bottom * H / 100);
  }
  if (right <= left || bottom <= top) return;
  setFillAndStrokeRGBColor(image, p.color("color"));
  const double contextHeight = double(CGBitmapContextGetHeight(image));
  // The settings count rows from the top, but Core Graphics has its origin at the bottom left.
  // With a height of 100, top 10 and bottom 30 give y = 70 and a height of 20, which covers rows
  // 10 to 29.
  CGContextFillRect(image, CGRectMake(left, contextHeight - bottom, right - left, bottom - top));
}

// Builds a separate gray mask of the image's size and hands it to the document. The mask is stored
// reversed: 0 stands for opaque and the highest value for transparent. Code 61 fills it evenly;
// other codes derive it from the white pixels.
void alphaAction(ODDocumentData* d, CGContextRef image, SInt16 code, const Params& p) {
  if (!image || d->bildPtr()->BitsProPixel < 32) return;
  const std::size_t w = CGBitmapContextGetWidth(image), h = CGBitmapContextGetHeight(image);
  const std::size_t bpc = CGBitmapContextGetBitsPerComponent(image) == 16 ? 16 : 8;
  CGContextRef alpha = ODQCreateGrayBitmapContext(w, h, bpc);
  if (!alpha) return;
  auto* out = static_cast<UInt8*>(CGBitmapContextGetData(alpha));
  const std::size_t outRow = CGBitmapContextGetBytesPerRow(alpha);
  if (code == 61) {
    const SInt32 a = std::clamp(p.integer("alpha"), 0, 255);
    for (std::size_t y = 0; y < h; ++y) {
      if (bpc == 8) {
        std::memset(out + y * outRow, 255 - a, w);
      } else {
        auto* row = reinterpret_cast<UInt16*>(out + y * outRow);
        // The factor 257 stretches 0..255 over the whole 16-bit range, since 255 * 257 = 65535. An
        // alpha of 100 gives 39835, which is 257 times the 155 of the 8-bit branch.
        std::fill(row, row + w, UInt16(65535 - 257 * a));
      }
    }
  } else {
    // White pixels opaque (conversion 0) or transparent (other), the others the reverse.
    const bool whiteTransparent = p.integer("conversion") != 0;
    const auto* in = static_cast<const UInt8*>(CGBitmapContextGetData(image));
    const std::size_t inRow = CGBitmapContextGetBytesPerRow(image);
    for (std::size_t y = 0; y < h; ++y) {
      if (bpc == 8) {
        const UInt8* px = in + y * inRow;
        UInt8* o = out + y * outRow;
        for (std::size_t x = 0; x < w; ++x, px += 4) {
          // In 8-bit pixels the colours follow the first byte, which is skipped; in the 16-bit
          // branch they are components 0 to 2. Only pure white counts, so a value of 254 already
          // makes the pixel one of the others.
          const bool white = px[1] == 255 && px[2] == 255 && px[3] == 255;
          o[x] = white == whiteTransparent ? 255 : 0;
        }
      } else {
        const auto* px = reinterpret_cast<const UInt16*>(in + y * inRow);
        auto* o = reinterpret_cast<UInt16*>(out + y * outRow);
        for (std::size_t x = 0; x < w; ++x, px += 4) {
          const bool white = px[0] == 65535 && px[1] == 65535 && px[2] == 65535;
          o[x] = white == whiteTransparent ? 65535 : 0;
        }
      }
    }
  }
  setCurrentAlphaContext(d, alpha);
  // Gives up the reference held since the mask was created; alpha must not be used after this.
  CGContextRelease(alpha);
}

// A missing image counts as success. False means an unsupported depth and is returned before a
// byte has changed, so the picture is then intact.
bool invertDocPixels(ODDocumentData* d, CGContextRef image) {
  if (!image) return true;
  auto* bytes = static_cast<UInt8*>(CGBitmapContextGetData(image));
  const std::size_t row = CGBitmapContextGetBytesPerRow(image), w = CGBitmapContextGetWidth(image),
                    h = CGBitmapContextGetHeight(image), bpp = CGBitmapContextGetBitsPerPixel(image);
  const bool gray = d->bildPtr()->FarbModus == 3;
  if (!(bpp == 32 || bpp == 64 || (gray && (bpp == 8 || bpp == 16)))) return false;
  // Each row is handled up to its pixel width, which leaves the padding at its end alone. Flipping
  // the single bytes is also right for 16-bit gray: 0x1234 becomes 0xEDCB, which is 65535 minus
  // the old value.
  for (std::size_t y = 0; y < h; ++y) {
    UInt8* p = bytes + y * row;
    if (bpp == 32)
      invertColorBytes(p, SInt64(w * 4));
    else if (bpp == 64)
      invertRGB16Components(p, SInt64(w * 8));
    else
      for (std::size_t i = 0; i < w * bpp / 8; ++i) p[i] = UInt8(~p[i]);
  }
  return true;
}

void applyFunctionMatrix(ODBContextManager* context, ODDocumentData* d, const SInt32 matrix[9]) {
  bool gray = false, converted = false;
  if (!prepareMatrixFilterTarget(context, d, false, &gray, &converted)) return;
  // Fetched after the preparation, which can report a conversion, so that the filter runs on the
  // document's present context.
  CGContextRef image = getCurrentImageContext(d);
  if (!image) return;
  const std::size_t bpc = CGBitmapContextGetBitsPerComponent(image);
  if (bpc != 8 && bpc != 16) return;
  const FilterPixelLayout layout = gray ? (bpc == 16 ? FilterPixelLayout::gray16 : FilterPixelLayout::gray8)
                                        : (bpc == 16 ? FilterPixelLayout::rgb16 : FilterPixelLayout::rgb8);
  SInt64 values[9], sum = 0;
  // The sum of the weights becomes the divisor, which keeps even areas at their brightness: nine
  // ones divide by 9. A matrix of 8 amid eight -1 sums to 0 and divides by 1 instead. The 64-bit
  // sum cannot overflow with nine 32-bit weights.
  for (int i = 0; i < 9; ++i) sum += values[i] = matrix[i];
  const bool filterAlpha = layout == FilterPixelLayout::rgb8 && CGBitmapContextGetAlphaInfo(image) != kCGImageAlphaNone;
  convolveRows(CGBitmapContextGetData(image), CGBitmapContextGetBytesPerRow(image), CGBitmapContextGetWidth(image),
               CGBitmapContextGetHeight(image), layout, 3, values, sum == 0 ? 1 : sum, filterAlpha, nullptr);
  markDocumentChanged(d);
}

// The pixels are converted before the profile is marked invalid. That mark makes a second call
// return at once; otherwise the conversion would be applied to pixels already converted.
void mergeProfileAction(ODBContextManager* context, ODDocumentData* d, CGContextRef image) {
  T_BildRecS* r = d->bildPtr();
  if (!r->ProfileValid) return;
  if (image) convertContextFromProfile(image, d->profileURL(), renderingIntentPreference(context));
  r->ProfileValid = 0;
  if (r->EXIFDataPtr) freeEXIFStruct(&r->EXIFDataPtr);
}

void mordaneAction(ODDocumentData* d, CGContextRef image, const Params& p) {
  if (!image || d->bildPtr()->BitsProPixel != 32) return;
  MordaneRec state;
  if (!initMordaneFromContext(&state, image)) return;
  double v[6] = {0, 0, 0, 0, 0, 0};
  const std::string options = p.text("options");
  // All six numbers, parted by commas, must be read before one is used; a shorter or malformed
  // text leaves the picture unchanged.
  if (std::sscanf(options.c_str(), "%lf,%lf,%lf,%lf,%lf,%lf", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6) return;
  // The clamp to 2.0e9 keeps large values within 32 bits before the cast. The 16-bit fields are
  // clamped once more: 40000.7 becomes 40000 and then 32767.
  auto whole = [](double x) { return std::trunc(std::clamp(x, -2.0e9, 2.0e9)); };
  state.factor = v[0];
  state.contrast = std::int16_t(std::clamp(whole(v[1]), -32768.0, 32767.0));
  state.brightness = std::int16_t(std::clamp(whole(v[2]), -32768.0, 32767.0));
  state.alpha = std::int32_t(whole(v[3]));
  state.tintFactor = v[4];
  state.tintAlpha = std::int32_t(whole(v[5]));
  applyMordaneToContext(&state, image);
}

}  // namespace batchactions
}  // namespace od
