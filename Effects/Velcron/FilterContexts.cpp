#include "Effects/Velcron/FilterContexts.h"

#include "Effects/Velcron/Velcron.h"

namespace od {
namespace {

struct ContextPixels {
  void* data;
  std::int64_t width, height, bytesPerRow;
  int layout;
};

/// The context's pixels and Velcron layout code: 0 for 8-bit RGB with the alpha or padding
/// byte first, 3 for 16-bit RGB with the alpha or padding sample last; false otherwise.
bool rgbPixels(CGContextRef context, ContextPixels* out) {
  if (!context || !CGBitmapContextGetData(context)) return false;
  CGColorSpaceRef space = CGBitmapContextGetColorSpace(context);
  if (!space || CGColorSpaceGetModel(space) != kCGColorSpaceModelRGB) return false;
  const std::size_t bpc = CGBitmapContextGetBitsPerComponent(context);
  const std::size_t bpp = CGBitmapContextGetBitsPerPixel(context);
  const CGImageAlphaInfo alpha = CGBitmapContextGetAlphaInfo(context);
  const bool alphaFirst = alpha == kCGImageAlphaPremultipliedFirst || alpha == kCGImageAlphaNoneSkipFirst;
  const bool alphaLast = alpha == kCGImageAlphaPremultipliedLast || alpha == kCGImageAlphaNoneSkipLast;
  if (bpc == 8 && bpp == 32 && alphaFirst) out->layout = kVelcronLayoutXRGB8;
  else if (bpc == 16 && bpp == 64 && alphaLast) out->layout = kVelcronLayoutRGBA16;
  else return false;
  out->data = CGBitmapContextGetData(context);
  out->width = std::int64_t(CGBitmapContextGetWidth(context));
  out->height = std::int64_t(CGBitmapContextGetHeight(context));
  out->bytesPerRow = std::int64_t(CGBitmapContextGetBytesPerRow(context));
  return true;
}

/// Mordane reads 32-bit pixels only: a 64-bit context read as 32-bit pixels would be
/// analysed and converted as garbage.
bool mordanePixels(CGContextRef context, ContextPixels* out) {
  return rgbPixels(context, out) && out->layout == kVelcronLayoutXRGB8;
}

}  // namespace

bool applyVelcronAutoEnhancement(CGContextRef context) {
  ContextPixels px;
  if (!rgbPixels(context, &px)) return false;
  VelcronParms parms;  // the automatic path keeps its record in a local variable
  initVelcronEngine(&parms, 1);
  clearVelcronStatistics(&parms);
  accumulateVelcronStatistics(&parms, px.data, px.bytesPerRow, px.width, px.height, px.layout);
  computeVelcronCorrection(&parms);
  applyVelcronCorrection(&parms, px.data, px.bytesPerRow, px.width, px.height, px.layout);
  return true;
}

bool initMordaneFromContext(MordaneRec* rec, CGContextRef context) {
  ContextPixels px;
  if (!mordanePixels(context, &px)) return false;
  initMordaneFromImage(rec, px.data, px.bytesPerRow, px.width, px.height);
  return true;
}

bool applyMordaneToContext(MordaneRec* rec, CGContextRef context) {
  ContextPixels px;
  if (!mordanePixels(context, &px)) return false;
  computeMordaneToneCurve(rec);
  computeMordaneTintTables(rec);
  applyMordaneToRows(rec, px.data, px.bytesPerRow, px.width, px.height);
  return true;
}

}  // namespace od
