/*
 * Creates, copies, crops, resamples and draws Quartz bitmap contexts in grey, RGB and CMYK. One
 * set of rules turns a depth, a colour model and an alpha wish into a pixel layout, and the
 * colour-model constructors share it. Pixels leave a context as an image in two ways: over a
 * copied block that is freed with the image's data provider, or over the context's own memory,
 * with the context retained for as long as the provider lives. Memory rows count from the top but
 * rectangles from the bottom, so code that copies memory flips y. Returned contexts and images
 * belong to the caller.
 */
#include "Backend/Utils/ODQContexts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

#include "Backend/Utils/RowBands.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {
namespace {

using ContextPtr = CGPtr<CGContext>;
using ImagePtr = CGPtr<CGImage>;
using SpacePtr = CGPtr<CGColorSpace>;

// The "skip" layouts have a fourth sample but no alpha, so they count as having none.
bool alphaInfoHasAlpha(CGImageAlphaInfo a) {
  return a == kCGImageAlphaPremultipliedLast || a == kCGImageAlphaPremultipliedFirst || a == kCGImageAlphaLast ||
         a == kCGImageAlphaFirst;
}
// Tells where the extra sample sits, not whether it means anything, so NoneSkipFirst counts here
// although alphaInfoHasAlpha refuses it.
bool alphaInfoIsFirst(CGImageAlphaInfo a) {
  return a == kCGImageAlphaPremultipliedFirst || a == kCGImageAlphaFirst || a == kCGImageAlphaNoneSkipFirst;
}

CGContextRef createWithName(const char* spaceName, std::size_t w, std::size_t h, std::size_t bpc,
                            std::size_t rowBytes, CGBitmapInfo info) {
  // The context retains the colour space, so the local reference can go at the end of the
  // function.
  SpacePtr space(CGColorSpaceCreateWithName(spaceName));
  return CGBitmapContextCreate(nullptr, w, h, bpc, rowBytes, space.get(), info);
}

void freeSizedBlockData(void*, const void* data, std::size_t) {
  // freeSizedBlock takes the address of a pointer, so it gets that of a local copy.
  void* p = const_cast<void*>(data);
  freeSizedBlock(&p);
}
void freeSizedBlockContextData(void*, void* data) { freeSizedBlock(&data); }
// Balances the CGContextRetain made just before the provider was created; info is that context.
void releaseRetainedContext(void* info, const void*, std::size_t) { CGContextRelease(static_cast<CGContextRef>(info)); }

// Which kind the colour-model rules give: bits per component and bitmap info, or false.
bool kindForModel(std::size_t bpp, int model, bool withAlpha, std::size_t& bpc, CGBitmapInfo& info) {
  // Depths are rounded up to the next supported layout: RGB at 24 bits gets 8-bit samples, at 48
  // bits 16-bit ones. bpc and info are set only when the answer is true.
  switch (model) {
    case kODQModelGray:
      if (withAlpha) return false;
      if (bpp <= 8) {
        bpc = 8;
        info = kCGImageAlphaNone;
      } else if (bpp == 16) {
        bpc = 16;
        info = kCGBitmapByteOrder16Little;
      } else {
        return false;
      }
      return true;
    case kODQModelRGB:
      if (bpp <= 32) {
        bpc = 8;
        // With 8-bit samples the alpha or unused byte comes first, with 16-bit samples it comes
        // last and the samples are little-endian. Code that reads pixels directly has to follow
        // this difference.
        info = withAlpha ? kCGImageAlphaPremultipliedFirst : kCGImageAlphaNoneSkipFirst;
      } else if (bpp <= 64) {
        bpc = 16;
        info = kCGBitmapByteOrder16Little | (withAlpha ? kCGImageAlphaPremultipliedLast : kCGImageAlphaNoneSkipLast);
      } else {
        return false;
      }
      return true;
    case kODQModelCMYK:
      // The four inks already fill the four samples that componentsOfModel counts, which leaves no
      // room for alpha.
      if (withAlpha) return false;
      if (bpp <= 32) {
        bpc = 8;
        info = kCGImageAlphaNone;
      } else if (bpp <= 64) {
        bpc = 16;
        info = kCGBitmapByteOrder16Little;
      } else {
        return false;
      }
      return true;
    default:
      return false;
  }
}

// RGB counts four, because its pixels carry an alpha or unused sample in either depth. Unknown
// models also get 4, but kindForModel has refused them before the number is used.
std::size_t componentsOfModel(int model) { return model == kODQModelGray ? 1 : 4; }

// The colour-model rules' context over the given pixels (or, with data null, cleared
// memory of its own), not filled.
CGContextRef createForModelOverData(void* data, std::size_t w, std::size_t h, std::size_t bpp, int model,
                                    bool withAlpha, CGColorSpaceRef space, CGBitmapContextReleaseDataCallback release,
                                    void* releaseInfo) {
  std::size_t bpc;
  CGBitmapInfo info;
  // bpc and info have no value until kindForModel succeeds, so this test must stay ahead of the
  // creation.
  if (!space || !kindForModel(bpp, model, withAlpha, bpc, info)) return nullptr;
  // Rows have no padding, and pixels passed in must be laid out that way. RGB with 16-bit samples,
  // 100 pixels wide: 100 * 4 * 16 / 8 = 800 bytes.
  return CGBitmapContextCreateWithData(data, w, h, bpc, w * componentsOfModel(model) * bpc / 8, space, info, release,
                                       releaseInfo);
}

// An unknown model gives null, which callers test before they ask for a colour space.
const char* genericSpaceNameOfModel(int model) {
  return model == kODQModelGray  ? kCGColorSpaceGenericGray
         : model == kODQModelRGB ? kCGColorSpaceGenericRGB
         : model == kODQModelCMYK ? kCGColorSpaceGenericCMYK
                                  : nullptr;
}

CGContextRef createForModel(std::size_t w, std::size_t h, std::size_t bpp, int model, bool withAlpha,
                            CGColorSpaceRef space) {
  CGContextRef c = createForModelOverData(nullptr, w, h, bpp, model, withAlpha, space, nullptr, nullptr);
  // Without alpha the cleared memory would read as black in grey and RGB, so the context starts
  // out white. With alpha it stays cleared, that is, transparent.
  if (c && !withAlpha) {
    CGContextSetFillColorWithColor(c, CGColorGetConstantColor(kCGColorWhite));
    CGContextFillRect(c, ODQGetBitmapContextBounds(c));
  }
  return c;
}

// Other models such as Lab or indexed give -1, which kindForModel refuses, so the constructors
// answer null for them.
int modelOfSpace(CGColorSpaceRef space) {
  switch (CGColorSpaceGetModel(space)) {
    case kCGColorSpaceModelMonochrome: return kODQModelGray;
    case kCGColorSpaceModelRGB: return kODQModelRGB;
    case kCGColorSpaceModelCMYK: return kODQModelCMYK;
    default: return -1;
  }
}

// An image over a copy of the rows of a device area (column x, memory row y from the top).
CGImageRef copyOfContextArea(CGContextRef c, std::size_t x, std::size_t y, std::size_t w, std::size_t h) {
  // The area must lie inside the context, as contextArea delivers it; nothing is checked here. The
  // copy's rows are packed even if the context's rows are padded.
  const std::size_t bypp = CGBitmapContextGetBitsPerPixel(c) / 8, rb = w * bypp;
  auto* data = static_cast<std::uint8_t*>(allocateSizedBlock(rb * h));
  if (!data) return nullptr;
  const auto* src = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c));
  const std::size_t srb = CGBitmapContextGetBytesPerRow(c);
  // Rows are copied one at a time because the two row lengths can differ.
  for (std::size_t r = 0; r < h; ++r) std::memcpy(data + r * rb, src + (y + r) * srb + x * bypp, rb);
  // The block is freed through the provider's callback. The image retains the provider, so the
  // pixels last as long as the image does.
  CGPtr<CGDataProvider> p(CGDataProviderCreateWithData(nullptr, data, rb * h, freeSizedBlockData));
  return CGImageCreate(w, h, CGBitmapContextGetBitsPerComponent(c), CGBitmapContextGetBitsPerPixel(c), rb,
                       CGBitmapContextGetColorSpace(c), CGBitmapContextGetBitmapInfo(c), p.get(), nullptr, true,
                       kCGRenderingIntentDefault);
}

/// An image over the area's pixels in the context itself, no copy: the image keeps the
/// context alive. Only for drawing while the context's pixels do not change.
CGImageRef sharedContextArea(CGContextRef c, std::size_t x, std::size_t y, std::size_t w, std::size_t h) {
  const std::size_t bypp = CGBitmapContextGetBitsPerPixel(c) / 8, srb = CGBitmapContextGetBytesPerRow(c);
  auto* first = static_cast<std::uint8_t*>(CGBitmapContextGetData(c)) + y * srb + x * bypp;
  // The retain comes before the provider exists, because the provider's release callback gives it
  // back; if no provider is made, it is given back by hand.
  CGContextRetain(c);
  // The last row counts only up to the area's last pixel. In a context with 40-byte rows and
  // 4-byte pixels, an area at x 2, y 1 of 3 x 2 pixels starts at byte 48 and spans 40 + 12 = 52
  // bytes. A full last row would reach x * bypp bytes further and, at the bottom of the context,
  // past its memory.
  CGPtr<CGDataProvider> p(CGDataProviderCreateWithData(c, first, srb * (h - 1) + w * bypp, releaseRetainedContext));
  if (!p) {
    CGContextRelease(c);
    return nullptr;
  }
  return CGImageCreate(w, h, CGBitmapContextGetBitsPerComponent(c), CGBitmapContextGetBitsPerPixel(c), srb,
                       CGBitmapContextGetColorSpace(c), CGBitmapContextGetBitmapInfo(c), p.get(), nullptr, true,
                       kCGRenderingIntentDefault);
}

/// The whole pixels of the rectangle (bottom-up coordinates) inside the context, as
/// x, y (rows from the top), width and height; false when they do not meet.
bool contextArea(CGContextRef c, CGRect rect, std::size_t* x, std::size_t* y, std::size_t* w, std::size_t* h) {
  // The rectangle is cut to the context first and rounded outwards afterwards. The context's edges
  // are whole numbers, so the rounding can't leave it and the conversions to unsigned below get no
  // negative value.
  const CGRect in = CGRectIntegral(CGRectIntersection(CGRectStandardize(rect), ODQGetBitmapContextBounds(c)));
  if (CGRectIsEmpty(in)) return false;
  *x = std::size_t(in.origin.x), *w = std::size_t(in.size.width), *h = std::size_t(in.size.height);
  *y = CGBitmapContextGetHeight(c) - std::size_t(in.origin.y + in.size.height);
  return true;
}

}  // namespace

// ---- Constructors ---------------------------------------------------------------------

CGContextRef ODQCreateGrayBitmapContext(std::size_t w, std::size_t h, std::size_t bpc) {
  // 16-bit grey is little-endian here, as it is under the colour-model rules.
  return ODQCreateGrayBitmapContextWithInfo(w, h, bpc, bpc == 16 ? kCGBitmapByteOrder16Little : kCGImageAlphaNone);
}
CGContextRef ODQCreateGrayBitmapContextWithInfo(std::size_t w, std::size_t h, std::size_t bpc, CGBitmapInfo info) {
  // A sample takes whole bytes, so the bits are rounded up before they are multiplied by the
  // width.
  return createWithName(kCGColorSpaceGenericGray, w, h, bpc, w * ((bpc + 7) / 8), info);
}
CGContextRef ODQCreateRGBBitmapContext(std::size_t w, std::size_t h, std::size_t bpc, CGBitmapInfo info) {
  // Four samples per pixel: w * 4 * bpc / 8 shortens to w * bpc / 2, which gives 4 bytes a pixel
  // at 8 bits and 8 at 16 bits.
  return createWithName(kCGColorSpaceGenericRGB, w, h, bpc, w * bpc / 2, info);
}
CGContextRef ODQCreateCMYKBitmapContext(std::size_t w, std::size_t h, std::size_t bpc, CGBitmapInfo info) {
  return createWithName(kCGColorSpaceGenericCMYK, w, h, bpc, w * bpc / 2, info);
}
CGContextRef ODQCreateBitmapContextOfModel(std::size_t w, std::size_t h, int model, std::size_t bpc,
                                           CGBitmapInfo info) {
  // The caller's bitmap info goes through unchanged, so it has to suit the model and depth;
  // nothing is adjusted as in kindForModel.
  switch (model) {
    case kODQModelGray: return ODQCreateGrayBitmapContextWithInfo(w, h, bpc, info);
    case kODQModelRGB: return ODQCreateRGBBitmapContext(w, h, bpc, info);
    case kODQModelCMYK: return ODQCreateCMYKBitmapContext(w, h, bpc, info);
    default: return nullptr;
  }
}
CGContextRef ODQCreateXRGBBitmapContext(std::size_t w, std::size_t h) {
  return ODQCreateRGBBitmapContext(w, h, 8, kCGImageAlphaNoneSkipFirst);
}
CGContextRef ODQCreateRGB555BitmapContext(std::size_t w, std::size_t h) {
  // Three samples of 5 bits and one unused leading bit make 16 bits, hence two bytes per pixel.
  return createWithName(kCGColorSpaceGenericRGB, w, h, 5, w * 2, kCGImageAlphaNoneSkipFirst);
}
CGContextRef ODQCreateRGB16BitmapContext(std::size_t w, std::size_t h, bool alpha) {
  return ODQCreateRGBBitmapContext(
      w, h, 16, kCGBitmapByteOrder16Little | (alpha ? kCGImageAlphaPremultipliedLast : kCGImageAlphaNoneSkipLast));
}
CGContextRef ODQCreateARGBBitmapContext(std::size_t w, std::size_t h) {
  return ODQCreateRGBBitmapContext(w, h, 8, kCGImageAlphaPremultipliedFirst);
}
CGContextRef ODQCreateBitmapContextLike(CGContextRef c, std::size_t w, std::size_t h) {
  if (!c || CGBitmapContextGetWidth(c) == 0) return nullptr;
  // Bytes per pixel from the layout, not the row bytes: rows may be longer than their
  // pixels (padding, or a view into a wider picture).
  const std::size_t bypp = CGBitmapContextGetBitsPerPixel(c) / 8;
  // The new context has memory of its own and the same pixel layout, which is what lets the crop
  // and nearest-sample functions copy pixels as plain bytes.
  return CGBitmapContextCreate(nullptr, w, h, CGBitmapContextGetBitsPerComponent(c), w * bypp,
                               CGBitmapContextGetColorSpace(c), CGBitmapContextGetBitmapInfo(c));
}
CGContextRef ODQCreateBitmapContextForColorModel(std::size_t w, std::size_t h, std::size_t bpp, int model,
                                                 bool withAlpha) {
  const char* name = genericSpaceNameOfModel(model);
  if (!name) return nullptr;
  SpacePtr space(CGColorSpaceCreateWithName(name));
  return createForModel(w, h, bpp, model, withAlpha, space.get());
}
bool ODQGetBitmapKindForColorModel(std::size_t bpp, int model, bool withAlpha, ODQBitmapKind* kind) {
  std::size_t bpc;
  CGBitmapInfo info;
  // Reports the layout the colour-model constructors would choose, without creating anything. RGB
  // at 24 bits without alpha gives 8 bits per component and 32 per pixel. On false, *kind is left
  // alone.
  if (!kind || !kindForModel(bpp, model, withAlpha, bpc, info)) return false;
  *kind = ODQBitmapKind{bpc, componentsOfModel(model) * bpc, info};
  return true;
}
CGContextRef ODQCreateBitmapContextForColorModelWithData(void* data, std::size_t w, std::size_t h, std::size_t bpp,
                                                         int model, bool withAlpha,
                                                         CGBitmapContextReleaseDataCallback releaseCallback,
                                                         void* releaseInfo) {
  // Unlike ODQCreateBitmapContextForColorModel this paints no white, so pixels passed in survive.
  // For an unknown model it returns before the callback is handed on, and the data stays with the
  // caller.
  const char* name = genericSpaceNameOfModel(model);
  if (!name) return nullptr;
  SpacePtr space(CGColorSpaceCreateWithName(name));
  return createForModelOverData(data, w, h, bpp, model, withAlpha, space.get(), releaseCallback, releaseInfo);
}
CGContextRef ODQCreateDeviceBitmapContextForColorModel(std::size_t w, std::size_t h, std::size_t bpp, int model,
                                                       bool withAlpha) {
  // An unknown model leaves the space null, which createForModelOverData turns into a null
  // context.
  SpacePtr space(model == kODQModelGray  ? CGColorSpaceCreateDeviceGray()
                 : model == kODQModelRGB ? CGColorSpaceCreateDeviceRGB()
                 : model == kODQModelCMYK ? CGColorSpaceCreateDeviceCMYK()
                                          : nullptr);
  return createForModel(w, h, bpp, model, withAlpha, space.get());
}
CGContextRef ODQCreateBitmapContextForColorSpace(std::size_t w, std::size_t h, std::size_t bpp, CGColorSpaceRef space,
                                                 bool withAlpha) {
  // The space's model only selects the layout; the context keeps the very space it was given, not
  // the generic one of that model.
  return createForModel(w, h, bpp, modelOfSpace(space), withAlpha, space);
}
CGContextRef ODQCreateBitmapContextFromImage(CGImageRef image) {
  if (!image) return nullptr;
  CGColorSpaceRef space = CGImageGetColorSpace(image);
  // A bitmap context can't have an indexed space, so the palette's base space decides the model.
  if (CGColorSpaceGetModel(space) == kCGColorSpaceModelIndexed) space = CGColorSpaceGetBaseColorSpace(space);
  // A mask has no colours of its own and is drawn into a grey context.
  const int model = CGImageIsMask(image) ? kODQModelGray : modelOfSpace(space);
  const std::size_t bpp = std::max<std::size_t>(8, CGImageGetBitsPerPixel(image));
  // Grey and CMYK images with alpha end in null here, because kindForModel has no such layout.
  CGContextRef c = ODQCreateBitmapContextForColorModel(CGImageGetWidth(image), CGImageGetHeight(image), bpp, model,
                                                       ODQHasImageAlpha(image));
  // The context is in the model's generic space, so drawing converts the image's colours into it.
  if (c) CGContextDrawImage(c, ODQGetBitmapContextBounds(c), image);
  return c;
}

void createBlackGrayBitmapContext(CGContextRef* context, std::size_t w, std::size_t h, std::size_t bpc) {
  if (!context) return;
  *context = ODQCreateGrayBitmapContext(w, h, bpc);
  // On failure the caller finds null in *context. A context that was there before is overwritten,
  // not released.
  if (!*context) return;
  CGContextSetFillColorWithColor(*context, CGColorGetConstantColor(kCGColorBlack));
  CGContextFillRect(*context, ODQGetBitmapContextBounds(*context));
}

std::int32_t computeAlignedRowBytes(std::int32_t bpp, std::int32_t width) {
  // Pixels of 24 bits are stored in 32, so a width of 10 gives 40 bytes.
  if (bpp == 24) bpp = 32;
  const std::int64_t bits = std::int64_t(width) * bpp;
  if (bpp == 1 || bpp == 2 || bpp == 4 || bpp == 8 || bpp == 16) {
    // Small pixels are packed into 32-bit words and a partly used word counts in full. At 1 bit a
    // width of 33 gives (33 / 32 + 1) * 4 = 8 bytes; a width of 64 fills its words exactly and
    // takes the plain division below, also 8.
    const std::int32_t perWord = 32 / bpp;
    if (width % perWord != 0) return std::int32_t((std::int64_t(width / perWord) + 1) * 4);
  }
  return std::int32_t(bits / 8);
}

// ---- Properties -----------------------------------------------------------------------

CGRect ODQGetBitmapContextBounds(CGContextRef c) {
  // The rectangle starts at the origin whatever transform the context has, so it covers the whole
  // bitmap only while no transform is set.
  return CGRectMake(0, 0, CGFloat(CGBitmapContextGetWidth(c)), CGFloat(CGBitmapContextGetHeight(c)));
}
// Row padding is included, so a copy of this size keeps the row length and can be made in one go.
std::size_t ODQGetBitmapContextDataSize(CGContextRef c) {
  return CGBitmapContextGetBytesPerRow(c) * CGBitmapContextGetHeight(c);
}
bool ODQHasBitmapContextAlpha(CGContextRef c) { return c && alphaInfoHasAlpha(CGBitmapContextGetAlphaInfo(c)); }
bool ODQHasImageAlpha(CGImageRef i) { return i && alphaInfoHasAlpha(CGImageGetAlphaInfo(i)); }
bool ODQIsBitmapContextAlphaFirst(CGContextRef c) { return c && alphaInfoIsFirst(CGBitmapContextGetAlphaInfo(c)); }
bool ODQIsImageAlphaFirst(CGImageRef i) { return i && alphaInfoIsFirst(CGImageGetAlphaInfo(i)); }
bool ODQIsBitmapContextGray(CGContextRef c) {
  return c && CGColorSpaceGetModel(CGBitmapContextGetColorSpace(c)) == kCGColorSpaceModelMonochrome;
}
bool ODQIsImageGray(CGImageRef i) {
  return i && CGColorSpaceGetModel(CGImageGetColorSpace(i)) == kCGColorSpaceModelMonochrome;
}

// ---- Images of contexts ---------------------------------------------------------------

CGImageRef ODQCreateImageFromContextRect(CGContextRef c, bool clipOnly, CGRect rect) {
  if (!c) return nullptr;
  rect = CGRectStandardize(rect);
  const CGRect bounds = ODQGetBitmapContextBounds(c);
  std::size_t x = 0, y = 0, w = 0, h = 0;
  // A rectangle that misses the context gives null, even when the caller asked for the area
  // outside it as well.
  if (!contextArea(c, rect, &x, &y, &w, &h)) return nullptr;
  ImagePtr cut(copyOfContextArea(c, x, y, w, h));
  // With clipOnly, or when the rectangle lies within the context, the crop is the whole answer.
  // Only a rectangle that sticks out needs the larger picture below.
  if (!cut || clipOnly || CGRectContainsRect(bounds, rect)) return cut.take();
  const std::size_t fw = std::size_t(std::ceil(rect.size.width)), fh = std::size_t(std::ceil(rect.size.height));
  // The larger picture is ARGB whatever the context's layout, so that the parts outside the
  // context can be transparent.
  ContextPtr full(ODQCreateARGBBitmapContext(fw, fh));
  if (!full) return nullptr;
  CGContextClearRect(full.get(), ODQGetBitmapContextBounds(full.get()));
  // Moves the crop by as much as the rectangle starts before the context. For a 100 x 100 context
  // and a rectangle at (-10, -20) of 50 x 60, the crop is 40 x 40 and is drawn at (10, 20).
  CGContextTranslateCTM(full.get(), rect.origin.x < 0 ? -rect.origin.x : 0, rect.origin.y < 0 ? -rect.origin.y : 0);
  ODQDrawImageInBands(full.get(), cut.get(), CGRectMake(0, 0, CGFloat(w), CGFloat(h)));
  return CGBitmapContextCreateImage(full.get());
}

CGImageRef ODQCreateSharedImageOfContext(CGContextRef c) {
  if (!c || !CGBitmapContextGetData(c)) return nullptr;
  const std::size_t w = CGBitmapContextGetWidth(c), h = CGBitmapContextGetHeight(c);
  // An empty context is turned away because sharedContextArea computes h - 1, which would wrap for
  // zero.
  return w && h ? sharedContextArea(c, 0, 0, w, h) : nullptr;
}

CGImageRef ODQCreateImageCopyOfContext(CGContextRef c, CGColorSpaceRef space, CGColorRenderingIntent intent) {
  if (!c) return nullptr;
  const std::size_t size = ODQGetBitmapContextDataSize(c);
  auto* data = static_cast<std::uint8_t*>(allocateSizedBlock(size));
  if (!data) return nullptr;
  // Row length and padding are kept, so one copy covers all rows. A given space only relabels the
  // pixel values; it does not convert them.
  std::memcpy(data, CGBitmapContextGetData(c), size);
  CGPtr<CGDataProvider> p(CGDataProviderCreateWithData(nullptr, data, size, freeSizedBlockData));
  return CGImageCreate(CGBitmapContextGetWidth(c), CGBitmapContextGetHeight(c), CGBitmapContextGetBitsPerComponent(c),
                       CGBitmapContextGetBitsPerPixel(c), CGBitmapContextGetBytesPerRow(c),
                       space ? space : CGBitmapContextGetColorSpace(c), CGBitmapContextGetBitmapInfo(c), p.get(),
                       nullptr, true, intent);
}

CGImageRef ODQCreateImageSharingContextPixels(CGContextRef c, CGColorSpaceRef space, CGColorRenderingIntent intent) {
  if (!c) return nullptr;
  CGContextRetain(c);  // the provider keeps the context, and so its memory, alive
  // Drawing into the context while this image exists can change what the image shows.
  // ODQCreateImageCopyOfContext gives an image that is independent of the context.
  CGPtr<CGDataProvider> p(CGDataProviderCreateWithData(c, CGBitmapContextGetData(c), ODQGetBitmapContextDataSize(c),
                                                       releaseRetainedContext));
  if (!p) {
    CGContextRelease(c);
    return nullptr;
  }
  return CGImageCreate(CGBitmapContextGetWidth(c), CGBitmapContextGetHeight(c), CGBitmapContextGetBitsPerComponent(c),
                       CGBitmapContextGetBitsPerPixel(c), CGBitmapContextGetBytesPerRow(c),
                       space ? space : CGBitmapContextGetColorSpace(c), CGBitmapContextGetBitmapInfo(c), p.get(),
                       nullptr, true, intent);
}

CGImageRef ODQCreateImageCopyOfImage(CGImageRef image, CGColorSpaceRef space) {
  if (!image) return nullptr;
  const std::size_t rb = CGImageGetBytesPerRow(image), h = CGImageGetHeight(image);
  // The last row counts only up to its last used byte, since an image's data may end there. At 1
  // bit per pixel and a width of 10 that row takes (10 + 7) / 8 = 2 bytes.
  const std::size_t size = rb * (h - 1) + (CGImageGetWidth(image) * CGImageGetBitsPerPixel(image) + 7) / 8;
  auto* data = static_cast<std::uint8_t*>(allocateSizedBlock(size));
  if (!data) return nullptr;
  std::memcpy(data, CGImageGetBytePtr(image), size);
  CGPtr<CGDataProvider> p(CGDataProviderCreateWithData(nullptr, data, size, freeSizedBlockData));
  // A mask is made by a call of its own that takes no colour space, so the space argument has no
  // effect on it.
  if (CGImageIsMask(image))
    return CGImageMaskCreate(CGImageGetWidth(image), h, CGImageGetBitsPerComponent(image),
                             CGImageGetBitsPerPixel(image), rb, p.get(), nullptr, CGImageGetShouldInterpolate(image));
  return CGImageCreate(CGImageGetWidth(image), h, CGImageGetBitsPerComponent(image), CGImageGetBitsPerPixel(image), rb,
                       space ? space : CGImageGetColorSpace(image), CGImageGetBitmapInfo(image), p.get(), nullptr,
                       CGImageGetShouldInterpolate(image), CGImageGetRenderingIntent(image));
}

// ---- Duplicates and crops -------------------------------------------------------------

namespace {
CGContextRef duplicateWithInfo(CGContextRef c, CGBitmapInfo info) {
  if (!c) return nullptr;
  const std::size_t size = ODQGetBitmapContextDataSize(c);
  void* data = allocateSizedBlock(size);
  if (!data) return nullptr;
  std::memcpy(data, CGBitmapContextGetData(c), size);
  // The new context takes over the block and frees it through the callback. Row length and space
  // match the source, so the copied bytes fit unchanged.
  CGContextRef d = CGBitmapContextCreateWithData(
      data, CGBitmapContextGetWidth(c), CGBitmapContextGetHeight(c), CGBitmapContextGetBitsPerComponent(c),
      CGBitmapContextGetBytesPerRow(c), CGBitmapContextGetColorSpace(c), info, freeSizedBlockContextData, nullptr);
  if (!d) freeSizedBlock(&data);
  return d;
}
}  // namespace

CGContextRef ODQDuplicateBitmapContext(CGContextRef c) { return duplicateWithInfo(c, CGBitmapContextGetBitmapInfo(c)); }

CGContextRef ODQDuplicateBitmapContextAsARGB(CGContextRef c) {
  // Only the alpha setting is replaced; byte order and pixel bytes stay. The leading unused byte
  // of an XRGB context is therefore read as alpha with whatever value it holds.
  return duplicateWithInfo(c, (CGBitmapContextGetBitmapInfo(c) & ~kCGBitmapAlphaInfoMask) |
                                  kCGImageAlphaPremultipliedFirst);
}

CGContextRef ODQCreateCroppedBitmapContext(CGContextRef c, CGRect rect) {
  if (!c) return nullptr;
  // A rectangle with fractions is widened to whole pixels, so the crop can be a pixel larger than
  // asked for on each side.
  const CGRect in = CGRectIntegral(CGRectIntersection(rect, ODQGetBitmapContextBounds(c)));
  if (CGRectIsEmpty(in)) return nullptr;
  const std::size_t x = std::size_t(in.origin.x), w = std::size_t(in.size.width), h = std::size_t(in.size.height);
  // Turns the top edge, measured from the bottom, into a memory row. In a context 100 rows high,
  // an area at y 10 with height 20 starts at row 100 - 30 = 70.
  const std::size_t y = CGBitmapContextGetHeight(c) - std::size_t(in.origin.y + in.size.height);
  CGContextRef d = ODQCreateBitmapContextLike(c, w, h);
  if (!d) return nullptr;
  const std::size_t bypp = CGBitmapContextGetBitsPerPixel(c) / 8;
  const auto* s = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c));
  auto* t = static_cast<std::uint8_t*>(CGBitmapContextGetData(d));
  const std::size_t srb = CGBitmapContextGetBytesPerRow(c), drb = CGBitmapContextGetBytesPerRow(d);
  for (std::size_t r = 0; r < h; ++r) std::memcpy(t + r * drb, s + (y + r) * srb + x * bypp, w * bypp);
  return d;
}

ODQNearestSampleGrid::ODQNearestSampleGrid(CGRect rect, std::size_t w, std::size_t h, std::size_t sw,
                                           std::size_t sh) {
  rect = CGRectStandardize(rect);
  // A grid that can't be computed stays without columns and rows, and the functions below give
  // null for an empty grid.
  if (!w || !h || !sw || !sh || !std::isfinite(rect.origin.x) || !std::isfinite(rect.origin.y) ||
      !std::isfinite(rect.size.width) || !std::isfinite(rect.size.height))
    return;
  const auto nearest = [](double v, std::size_t n) {
    // The clamp comes before the conversion because a negative or too large double has no defined
    // unsigned value. Positions outside the source thus repeat its edge pixels.
    return std::size_t(std::clamp(std::floor(v), 0.0, double(n - 1)));
  };
  const double kx = rect.size.width / double(w), ky = rect.size.height / double(h);
  columns.resize(w);
  rows.resize(h);
  // Samples are taken at cell centres. Four source columns onto two cells: kx is 2, the centres
  // lie at 1 and 3, and columns becomes {1, 3}.
  for (std::size_t x = 0; x < w; ++x) columns[x] = nearest(rect.origin.x + (double(x) + 0.5) * kx, sw);
  // Grid row r lies at y = top - (r + 0.5) ky; the source keeps row y at sh - 1 - y.
  const double top = rect.origin.y + rect.size.height;
  // With four source rows onto two, top is 4 and ky is 2. Row 0 looks at y 3, which is memory row
  // 0; row 1 looks at y 1, which is memory row 2.
  for (std::size_t r = 0; r < h; ++r) rows[r] = sh - 1 - nearest(top - (double(r) + 0.5) * ky, sh);
}

CGContextRef ODQCreateNearestSampleCopy(CGContextRef c, CGRect rect, std::size_t w, std::size_t h) {
  if (!c || !CGBitmapContextGetData(c)) return nullptr;
  const std::size_t bypp = CGBitmapContextGetBitsPerPixel(c) / 8;
  // The grid is built from this context's own size, so its indices are valid for the reads below
  // without another check.
  const ODQNearestSampleGrid grid(rect, w, h, CGBitmapContextGetWidth(c), CGBitmapContextGetHeight(c));
  if (grid.empty() || !bypp) return nullptr;
  ContextPtr d(ODQCreateBitmapContextLike(c, w, h));
  if (!d) return nullptr;
  const auto* s = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c));
  auto* t = static_cast<std::uint8_t*>(CGBitmapContextGetData(d.get()));
  const std::size_t srb = CGBitmapContextGetBytesPerRow(c), drb = CGBitmapContextGetBytesPerRow(d.get());
  // Each call writes only the output rows from up to, but not including, to and otherwise just
  // reads, so the bands don't depend on each other.
  forRowBands(h, w * bypp, [&](std::size_t from, std::size_t to) {
    for (std::size_t r = from; r < to; ++r) {
      const std::uint8_t* in = s + grid.rows[r] * srb;
      std::uint8_t* out = t + r * drb;
      // The cases for 1 and 4 bytes do the same as the default, but with a size fixed at compile
      // time, so no variable-length copy is needed per pixel.
      switch (bypp) {
        case 1:
          for (std::size_t x = 0; x < w; ++x) out[x] = in[grid.columns[x]];
          break;
        case 4:
          for (std::size_t x = 0; x < w; ++x) std::memcpy(out + 4 * x, in + 4 * grid.columns[x], 4);
          break;
        default:
          for (std::size_t x = 0; x < w; ++x) std::memcpy(out + x * bypp, in + grid.columns[x] * bypp, bypp);
      }
    }
  });
  return d.take();
}

CGContextRef ODQCreateNearestSampleStrip(CGContextRef c, const ODQNearestSampleGrid& grid,
                                         const std::vector<std::uint32_t>& cells, std::size_t width) {
  if (!c || !CGBitmapContextGetData(c) || cells.empty() || grid.empty() || !width) return nullptr;
  const std::size_t bypp = CGBitmapContextGetBitsPerPixel(c) / 8, gw = grid.columns.size();
  const std::size_t sw = CGBitmapContextGetWidth(c), sh = CGBitmapContextGetHeight(c);
  if (!bypp) return nullptr;
  // A cell is row * gw + column: with ten columns, cell 23 means row 2, column 3. Since the grid
  // comes from the caller and may belong to another source, each cell is checked before the first
  // read.
  for (const std::uint32_t cell : cells)
    if (cell / gw >= grid.rows.size() || grid.columns[cell % gw] >= sw || grid.rows[cell / gw] >= sh) return nullptr;
  // Rounded up so that a partly filled last row still fits: 10 cells at width 4 need 3 rows.
  const std::size_t h = (cells.size() + width - 1) / width;
  ContextPtr d(ODQCreateBitmapContextLike(c, width, h));
  if (!d) return nullptr;
  const auto* s = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c));
  auto* t = static_cast<std::uint8_t*>(CGBitmapContextGetData(d.get()));
  const std::size_t srb = CGBitmapContextGetBytesPerRow(c), drb = CGBitmapContextGetBytesPerRow(d.get());
  for (std::size_t k = 0; k < width * h; ++k) {
    // Places past the last cell repeat it, so the strip has no unset pixels. With 10 cells at
    // width 4, places 10 and 11 show cell 9 again.
    const std::uint32_t cell = cells[std::min(k, cells.size() - 1)];
    std::memcpy(t + (k / width) * drb + (k % width) * bypp, s + grid.rows[cell / gw] * srb + grid.columns[cell % gw] * bypp,
                bypp);
  }
  return d.take();
}

CGContextRef ODQCreateExtendedCanvasContext(CGContextRef c, CGRect rect) {
  if (!c) return nullptr;
  rect = CGRectStandardize(rect);
  // Fractions are dropped here, whereas the crop functions round outwards.
  const std::size_t w = std::size_t(rect.size.width), h = std::size_t(rect.size.height);
  ContextPtr d(CGBitmapContextCreate(nullptr, w, h, CGBitmapContextGetBitsPerComponent(c),
                                     CGBitmapContextGetBitsPerPixel(c) * w / 8, CGBitmapContextGetColorSpace(c),
                                     CGBitmapContextGetBitmapInfo(c)));
  if (!d) return nullptr;
  const CGRect all = ODQGetBitmapContextBounds(d.get());
  // The new room is transparent if the layout has alpha and white otherwise.
  if (ODQHasBitmapContextAlpha(c)) {
    CGContextClearRect(d.get(), all);
  } else {
    CGContextSetFillColorWithColor(d.get(), CGColorGetConstantColor(kCGColorWhite));
    CGContextFillRect(d.get(), all);
  }
  // The source's pixels can be shared, as the image is only drawn within this call into a
  // different context.
  ImagePtr img(ODQCreateImageSharingContextPixels(c, nullptr, kCGRenderingIntentDefault));
  const CGFloat sw = CGFloat(CGBitmapContextGetWidth(c)), sh = CGFloat(CGBitmapContextGetHeight(c));
  // For a rectangle at the origin the picture keeps its top left corner: with 150 rows and a
  // source of 100, y is 50 and the new room falls below it.
  ODQDrawImageInBands(d.get(), img.get(), CGRectMake(0, CGRectGetMaxY(rect) - sh, sw, sh));
  return d.take();
}

// ---- Drawing and copies ---------------------------------------------------------------

std::vector<ODQImageBand> ODQComputeImageBands(std::size_t W, std::size_t H, CGRect rect) {
  std::vector<ODQImageBand> bands;
  if (W == 0 || H == 0) return bands;
  // The product is formed in 64 bits so that large sizes can't wrap below the limit. A single band
  // gets the rectangle exactly as given, without rounding.
  if (std::uint64_t(W) * H <= kODQBandPixelLimit) {
    bands.push_back({0, H, rect});
    return bands;
  }
  // At least one row per band, even when a single row exceeds the limit; otherwise the division
  // below would be by zero.
  const std::size_t B = std::max<std::size_t>(1, std::size_t(kODQBandPixelLimit / W));
  const std::size_t n = (H + B - 1) / B;
  const double sy = rect.size.height / double(H), sx = rect.size.width / double(W);
  for (std::size_t i = 0; i < n; ++i) {
    // The last band takes what is left: 10 rows with B = 4 give bands of 4, 4 and 2.
    const std::size_t rows = i + 1 < n ? B : H - (n - 1) * B;
    // Image rows count down from the top, so the first band gets the highest y. With those bands
    // and a rectangle at y 0 with height 20, sy is 2 and the bands start at y 12, 4 and 0.
    const double y = double(std::rintf(float(rect.origin.y + rect.size.height - double(i * B + rows) * sy)));
    // The height is rounded up while y is rounded to the nearest whole number, so neighbouring
    // bands can overlap slightly.
    bands.push_back({i * B, rows, CGRectMake(rect.origin.x, y, sx * double(W), std::ceil(double(rows) * sy))});
  }
  return bands;
}

int ODQDrawImageInBands(CGContextRef c, CGImageRef image, CGRect rect) {
  if (!c || !image) return 0;
  const auto bands = ODQComputeImageBands(CGImageGetWidth(image), CGImageGetHeight(image), rect);
  // The usual case draws the image directly and needs no partial image. An image without pixels
  // has no bands and falls through to draw nothing.
  if (bands.size() == 1) {
    CGContextDrawImage(c, rect, image);
    return 0;
  }
  for (const ODQImageBand& b : bands) {
    // Image rectangles count from the top row, so firstRow is used without flipping.
    ImagePtr part(CGImageCreateWithImageInRect(
        image, CGRectMake(0, CGFloat(b.firstRow), CGFloat(CGImageGetWidth(image)), CGFloat(b.rows))));
    if (part) CGContextDrawImage(c, b.destination, part.get());
  }
  return 0;
}

void ODQClipToPathEvenOdd(CGContextRef c, CGPathRef path) {
  if (!c || !path) return;
  // Drops any path still under construction in the context, which would otherwise become part of
  // the clip. Under the even-odd rule, areas covered twice stay outside.
  CGContextBeginPath(c);
  CGContextAddPath(c, path);
  CGContextEOClip(c);
}

void ODQDrawImageClipped(CGImageRef image, CGContextRef c, CGPathRef path, CGRect rect) {
  if (!c || !image) return;
  if (!path) {
    ODQDrawImageInBands(c, image, rect);
    return;
  }
  // A clip can only be made smaller, so restoring the saved state is the way to remove it after
  // drawing.
  CGContextSaveGState(c);
  ODQClipToPathEvenOdd(c, path);
  ODQDrawImageInBands(c, image, rect);
  CGContextRestoreGState(c);
}

int ODQCopyContextRect(CGContextRef source, CGContextRef destination, CGPathRef path, CGRect sourceRect,
                       CGRect destinationRect) {
  // Between two contexts the drawing reads the source's own pixels; only a copy within
  // one context needs them copied first.
  ImagePtr crop;
  std::size_t x = 0, y = 0, w = 0, h = 0;
  if (source && source != destination && CGBitmapContextGetData(source)) {
    if (contextArea(source, sourceRect, &x, &y, &w, &h)) crop = ImagePtr(sharedContextArea(source, x, y, w, h));
  } else {
    // Within one context, drawing could overwrite pixels that are still to be read. A missing
    // source also comes here and yields no crop.
    crop = ImagePtr(ODQCreateImageFromContextRect(source, true, sourceRect));
  }
  // The crop holds only whole pixels inside the source and is scaled to fill destinationRect.
  // Nothing is drawn without a crop, and the result is still 0.
  if (crop) ODQDrawImageClipped(crop.get(), destination, path, destinationRect);
  return 0;
}

int ODQCopyContextLongRect(CGContextRef source, CGContextRef destination, LongRectangleS s, LongRectangleS d,
                           CGPathRef path) {
  auto toRect = [](LongRectangleS r) {
    // Widened before subtracting: from -2000000000 to 2000000000 is 4000000000, which does not fit
    // 32 bits. top serves as y, so it becomes the lower edge in the context's coordinates.
    return CGRectMake(r.left, r.top, CGFloat(std::int64_t(r.right) - r.left), CGFloat(std::int64_t(r.bottom) - r.top));
  };
  return ODQCopyContextRect(source, destination, path, toRect(s), toRect(d));
}

void ODQCopyContextRectAssigningProfile(CGContextRef source, CGContextRef destination, CGPathRef path,
                                        const std::string& profilePath, CGColorRenderingIntent intent,
                                        CGRect sourceRect, CGRect destinationRect) {
  if (!destination) return;
  // The pixels are copied, so source and destination may be the same context here.
  ImagePtr crop(ODQCreateImageFromContextRect(source, true, sourceRect));
  if (!crop) return;
  // Profiles are small; a file above this size is not taken for one.
  constexpr std::streamoff kMaxProfileSize = 64 << 20;
  // Opened at the end, so that tellg gives the file's size; reading needs the seek back to the
  // start.
  UserFileInput in(profilePath, std::ios::binary | std::ios::ate);
  if (in) {
    const std::streamoff size = in.tellg();
    if (size > 0 && size <= kMaxProfileSize) {
      std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
      in.seekg(0);
      if (in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        SpacePtr space(CGColorSpaceCreateWithICCData(bytes.data(), bytes.size()));
        if (space) {
          ImagePtr tagged(CGImageCreateCopyWithColorSpace(crop.get(), space.get()));
          // Keeps the pixel values and changes only the profile they are read by. If the file
          // can't be read or is no usable profile, the crop keeps the source's space and is still
          // drawn.
          if (tagged) crop = tagged;
        }
      }
    }
  }
  // The rendering intent belongs to the graphics state, so saving and restoring keeps it from
  // affecting later drawing.
  CGContextSaveGState(destination);
  CGContextSetRenderingIntent(destination, intent);
  ODQDrawImageClipped(crop.get(), destination, path, destinationRect);
  CGContextRestoreGState(destination);
}

bool ODQScaleBitmapContext(CGContextRef source, CGContextRef destination) {
  if (!source || !destination) return false;
  const std::size_t bpc = CGBitmapContextGetBitsPerComponent(source), bpp = CGBitmapContextGetBitsPerPixel(source);
  // Taken are 8-bit samples with one or four per pixel and 16-bit samples with four. 16-bit grey
  // is refused, and the destination must have the same pixel size.
  const bool supported = (bpc == 8 && (bpp == 8 || bpp == 32)) || (bpc == 16 && bpp == 64);
  if (!supported || CGBitmapContextGetBitsPerPixel(destination) != bpp) return false;
  ImagePtr img(ODQCreateImageSharingContextPixels(source, nullptr, kCGRenderingIntentDefault));
  if (!img) return false;
  CGContextSaveGState(destination);
  CGContextSetInterpolationQuality(destination, kCGInterpolationHigh);
  // Copy mode replaces the destination's pixels, alpha included; normal blending would let old
  // content show through transparent parts.
  CGContextSetBlendMode(destination, kCGBlendModeCopy);
  CGContextDrawImage(destination, ODQGetBitmapContextBounds(destination), img.get());
  CGContextRestoreGState(destination);
  return true;
}

}  // namespace od
