/*
 * Reads and changes pixels directly in the bitmap memory of a document's contexts, and renders the
 * current layer to grey for the QR search. The depth fixes the layout: 8 bits are one index or
 * grey value, 16 bits one component stored low byte first, 32 bits a filler or alpha byte followed
 * by red, green, blue, and 64 bits red, green, blue ahead of a fourth component. Swapping works
 * between acquireEditContexts and releaseEditContexts, after any undo step has been registered;
 * counting and marking only read. The QR module's table is fetched once and kept for later
 * searches.
 */
#include "Backend/Shared/Palette/ColorUtilities.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Backend/Shared/Document/DocumentProperties.h"
#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/ImageOps/TrimBounds.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Palette/QRModule/QRModule.h"
#include "Backend/Shared/Undo/UndoStore.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Platform/CarbonCore/OnDemandLibraries.h"

namespace od {
namespace {

constexpr SInt16 kUndoSwapColors = 31;
constexpr SInt16 kUndoCombine = 38;
constexpr SInt16 kUndoPixelState = 2;

// Steps by the context's bytes per row, since rows may be longer than their pixels. Neither the
// data pointer nor y is checked, so y must be below the height.
UInt8* rowOf(CGContextRef c, std::size_t y) {
  return static_cast<UInt8*>(CGBitmapContextGetData(c)) + y * CGBitmapContextGetBytesPerRow(c);
}
// Builds the value byte by byte, low byte first, so it needs no alignment and does not depend on
// the byte order of the machine.
inline unsigned get16(const UInt8* p) { return unsigned(p[0]) | unsigned(p[1]) << 8; }
inline void put16(UInt8* p, unsigned v) {
  p[0] = UInt8(v);
  p[1] = UInt8(v >> 8);
}

// Visits each pixel once and writes it at most once, which lets one pass exchange both colours
// without a marker value. Only the 32-bit case uses the tolerance.
void swapInContext(CGContextRef image, SInt64 bitsPerPixel, SInt32 index1, RGBColor color1, SInt32 index2,
                   RGBColor color2, SInt32 tolerance) {
  const std::size_t width = CGBitmapContextGetWidth(image), height = CGBitmapContextGetHeight(image);
  const std::size_t bytes = CGBitmapContextGetBitsPerPixel(image) / 8;
  // The case below is chosen by the document's depth but steps through the context's memory; if
  // the two disagree the strides would be wrong, so nothing is changed.
  if (SInt64(bytes * 8) != bitsPerPixel)
    return;
  // 32-bit pixels are compared by the high byte of each component, 64-bit pixels by all 16 bits.
  const int c1[3] = {color1.red >> 8, color1.green >> 8, color1.blue >> 8};
  const int c2[3] = {color2.red >> 8, color2.green >> 8, color2.blue >> 8};
  const unsigned w1[3] = {color1.red, color1.green, color1.blue}, w2[3] = {color2.red, color2.green, color2.blue};
  for (std::size_t y = 0; y < height; ++y) {
    UInt8* p = rowOf(image, y);
    switch (bitsPerPixel) {
      case 8:
        for (std::size_t x = 0; x < width; ++x) {
          // The else matters: a pixel just changed to index2 would otherwise match the second test
          // and be changed back.
          if (p[x] == index1)
            p[x] = UInt8(index2);
          else if (p[x] == index2)
            p[x] = UInt8(index1);
        }
        break;
      case 16:
        for (std::size_t x = 0; x < width; ++x, p += 2) {
          const unsigned v = get16(p);
          // One component per pixel, so red alone carries the value and green and blue are
          // ignored.
          if (v == color1.red)
            put16(p, color2.red);
          else if (v == color2.red)
            put16(p, color1.red);
        }
        break;
      case 32:
        for (std::size_t x = 0; x < width; ++x, p += 4) {
          // Writing starts after byte 0, so the alpha or filler byte survives the swap.
          UInt8* q = p + 1;
          const int* from = nullptr;
          const int* to = nullptr;
          // Colour 1 is tested first, so a pixel within reach of both counts as colour 1.
          if (isRGB8WithinTolerance(p, 0, c1[0], c1[1], c1[2], tolerance))
            from = c1, to = c2;
          else if (isRGB8WithinTolerance(p, 0, c2[0], c2[1], c2[2], tolerance))
            from = c2, to = c1;
          if (!from)
            continue;
          // With a tolerance the offset from the matched colour is mirrored: swapping 100 for 200,
          // a pixel of 105 becomes 200 + 100 - 105 = 195. The clamp is needed because the mirrored
          // value can leave 0 to 255, as with 250 + 20 - 10 = 260.
          for (int k = 0; k < 3; ++k)
            q[k] = UInt8(tolerance == 0 ? to[k] : std::clamp(to[k] + from[k] - q[k], 0, 255));
        }
        break;
      case 64:
        for (std::size_t x = 0; x < width; ++x, p += 8) {
          // All three components are read before any is written, and the fourth stays as it is.
          const unsigned v[3] = {get16(p), get16(p + 2), get16(p + 4)};
          const unsigned* to = std::equal(v, v + 3, w1) ? w2 : (std::equal(v, v + 3, w2) ? w1 : nullptr);
          if (to)
            for (int k = 0; k < 3; ++k) put16(p + 2 * k, to[k]);
        }
        break;
      default: break;
    }
  }
}

/// Offsets of the colour components of a pixel: one for grey, three for colour.
int colorComponents(std::size_t bytesPerPixel, std::size_t componentBytes, std::size_t offsets[3]) {
  // Four bytes of 1-byte components give offsets 1, 2, 3; eight bytes of 2-byte components give 0,
  // 2, 4.
  const std::size_t components = bytesPerPixel / componentBytes;
  if (components == 1) {
    offsets[0] = 0;
    return 1;
  }
  // With 0 components the blending loop has nothing to write, so other layouts leave the target
  // unchanged.
  if (components != 4)
    return 0;
  // 8-bit colour: the alpha or filler byte first; 16-bit colour: red, green, blue first.
  for (std::size_t k = 0; k < 3; ++k) offsets[k] = componentBytes == 1 ? 1 + k : 2 * k;
  return 3;
}

}  // namespace

void swapDocumentColors(ODBContextManager* context, ODDocumentData* document, SInt32 index1, RGBColor color1,
                        SInt32 index2, RGBColor color2, SInt32 tolerance) {
  if (!document)
    return;
  const bool selection = hasSelectionRegion(document);
  // The step is registered before the contexts are acquired and any pixel changes. With a
  // selection region none is registered here.
  if (!selection)
    registerUndoStep(context, document, kUndoSwapColors, kUndoPixelState, true);
  CGContextRef image = nullptr, alpha = nullptr;
  SInt64 width = 0, height = 0;
  bool usedSelection = false, extracted = false;
  // usedSelection and extracted are filled in here and passed on to releaseEditContexts, which is
  // called even when no image came back.
  acquireEditContexts(context, document, &image, &alpha, &width, &height, selection, &usedSelection, &extracted);
  if (image)
    swapInContext(image, document->bildPtr()->BitsProPixel, index1, color1, index2, color2, tolerance);
  releaseEditContexts(document, &image, &alpha, usedSelection, extracted, true);
}

// Looks at the whole current image and takes no notice of a selection.
SInt64 countPixelsOfColor(ODDocumentData* document, SInt32 value1, SInt32 value2, SInt32 value3) {
  CGContextRef image = document ? getCurrentImageContext(document) : nullptr;
  if (!image)
    return 0;
  const std::size_t width = CGBitmapContextGetWidth(image), height = CGBitmapContextGetHeight(image);
  const std::size_t bits = CGBitmapContextGetBitsPerPixel(image);
  SInt64 count = 0;
  for (std::size_t y = 0; y < height; ++y) {
    const UInt8* p = rowOf(image, y);
    switch (bits) {
      case 8:
        // The comparison is made in SInt32, so a value a pixel cannot hold, such as 300 at 8 bits,
        // simply counts 0.
        for (std::size_t x = 0; x < width; ++x) count += p[x] == value1;
        break;
      case 16:
        for (std::size_t x = 0; x < width; ++x) count += SInt32(get16(p + 2 * x)) == value1;
        break;
      case 32:
        for (std::size_t x = 0; x < width; ++x, p += 4)
          count += p[1] == value1 && p[2] == value2 && p[3] == value3;
        break;
      case 64:
        for (std::size_t x = 0; x < width; ++x, p += 8)
          count += SInt32(get16(p)) == value1 && SInt32(get16(p + 2)) == value2 && SInt32(get16(p + 4)) == value3;
        break;
      default: return 0;
    }
  }
  return count;
}

void markUsedPaletteIndices(ODDocumentData* document, UInt8 table[256]) {
  // Cleared before any check, so the caller gets a table of zeros for a null document or another
  // depth too.
  std::memset(table, 0, 256);
  CGContextRef image = document ? getCurrentImageContext(document) : nullptr;
  if (!image || CGBitmapContextGetBitsPerPixel(image) != 8)
    return;
  const std::size_t width = CGBitmapContextGetWidth(image), height = CGBitmapContextGetHeight(image);
  for (std::size_t y = 0; y < height; ++y) {
    const UInt8* p = rowOf(image, y);
    // An 8-bit pixel is at most 255, so it cannot index past the 256 entries.
    for (std::size_t x = 0; x < width; ++x) table[p[x]] = 1;
  }
}

// Works in place on the target. The source is only read, and its own alpha matters only when the
// target has none.
void combineDocumentsThroughAlpha(ODBContextManager* context, ODDocumentData* target, ODDocumentData* source,
                                  bool recordUndo, SInt32 reportMode) {
  if (!target || !source)
    return;
  const bool targetAlpha = hasDocAlphaContext(target), sourceAlpha = hasDocAlphaContext(source);
  if (!targetAlpha && !sourceAlpha) {
    if (context)
      reportNumberedMessage(*context, 212, getDocFileName(target), getDocFileName(source), SInt16(reportMode));
    return;
  }
  const SInt64 targetBits = target->bildPtr()->BitsProPixel, sourceBits = source->bildPtr()->BitsProPixel;
  // Two documents of 32 bits or more get no undo step here, even when recordUndo is set.
  if (recordUndo && (targetBits < 32 || sourceBits < 32))
    registerUndoStep(context, target, kUndoCombine, kUndoPixelState, true);
  CGContextRef mask = targetAlpha ? getCurrentAlphaContext(target) : getCurrentAlphaContext(source);
  CGContextRef to = getCurrentImageContext(target), from = getCurrentImageContext(source);
  if (!mask || !to || !from)
    return;
  const std::size_t bpc = CGBitmapContextGetBitsPerComponent(to);
  // One maximum, one pixel size and one set of offsets serve all three contexts below, so their
  // components must be equally wide and both images must have the same pixel size.
  if ((bpc != 8 && bpc != 16) || CGBitmapContextGetBitsPerComponent(from) != bpc ||
      CGBitmapContextGetBitsPerComponent(mask) != bpc ||
      CGBitmapContextGetBitsPerPixel(from) != CGBitmapContextGetBitsPerPixel(to))
    return;
  const std::size_t componentBytes = bpc / 8, pixelBytes = CGBitmapContextGetBitsPerPixel(to) / 8;
  std::size_t offsets[3];
  const int components = colorComponents(pixelBytes, componentBytes, offsets);
  const UInt64 top = bpc == 8 ? 255 : 65535;
  // Only the area common to both images is blended, counted from the first pixel of the first row.
  const std::size_t width = std::min(CGBitmapContextGetWidth(to), CGBitmapContextGetWidth(from));
  const std::size_t height = std::min(CGBitmapContextGetHeight(to), CGBitmapContextGetHeight(from));
  // Mask columns: an 8-bit mask is read up to its bytes per row, a 16-bit one up to its width.
  const std::size_t maskColumns =
      bpc == 8 ? CGBitmapContextGetBytesPerRow(mask) : CGBitmapContextGetWidth(mask);
  const std::size_t maskRows = CGBitmapContextGetHeight(mask);
  for (std::size_t y = 0; y < height; ++y) {
    // Rows below the mask's last count as 0: reading them would run past its memory.
    if (y >= maskRows)
      break;
    const UInt8* m = rowOf(mask, y);
    UInt8* t = rowOf(to, y);
    const UInt8* s = rowOf(from, y);
    for (std::size_t x = 0; x < width && x < maskColumns; ++x) {
      const UInt64 value = componentBytes == 1 ? m[x] : get16(m + 2 * x);
      // A mask value of 0 gives the target full weight, so skipping the pixel saves work without
      // changing the result.
      if (value == 0)
        continue;
      // The two weights add up to top, so the quotient cannot exceed the component's range. With
      // mask 51 the target weighs 204: 100 blended with 200 gives (100 x 204 + 200 x 51) / 255 =
      // 120. Mask 255 replaces the target entirely.
      const UInt64 weight = top - value;
      UInt8* tp = t + x * pixelBytes;
      const UInt8* sp = s + x * pixelBytes;
      for (int k = 0; k < components; ++k) {
        if (componentBytes == 1) {
          tp[offsets[k]] = UInt8((tp[offsets[k]] * weight + sp[offsets[k]] * (top - weight)) / top);
        } else {
          put16(tp + offsets[k],
                unsigned((get16(tp + offsets[k]) * weight + get16(sp + offsets[k]) * (top - weight)) / top));
        }
      }
    }
  }
}

namespace {

/// The QR module's table, loaded on the first search; null (said once on standard
/// error) when it cannot be loaded.
const qrmodule::Table* qrTable() {
  // A function-local static runs its initialiser once, even with several threads calling. A null
  // result is kept as well, so a failed load is not tried again.
  static const qrmodule::Table* loaded = [] {
#if OD_QR_ON_DEMAND
    // The entry is looked up by name at run time, where the compiler cannot check its type; this
    // compares the declaration with the pointer type instead.
    static_assert(std::is_same_v<decltype(odQRModuleTable), OwnModuleEntry>,
                  "the module's entry is called through an OwnModuleEntry pointer");
    std::string why;
    const void* table =
        loadOwnModuleTable(OD_QR_MODULE_NAME, OD_QR_MODULE_BUILD_PATH, "odQRModuleTable", &why);
#else
    const void* table = odQRModuleTable();
    const std::string why = "no table";
#endif
    // The version is passed along so that the table is checked before its functions are called.
    return checkedOwnModuleTable<qrmodule::Table>(table, qrmodule::kTableVersion,
                                                  "QR codes cannot be searched for: the QR code module", why);
  }();
  return loaded;
}

}  // namespace

std::optional<std::vector<QRCodeFeature>> detectQRCodesInDocument(ODDocumentData* document) {
  if (!document || !getCurrentImageContext(document))
    return std::nullopt;
  CGPtr<CGImage> image(copyDocCGImage(document, true, true, false, CGSize{0, 0}, false));
  if (!image)
    return std::nullopt;
  const std::size_t width = CGImageGetWidth(image.get()), height = CGImageGetHeight(image.get());
  // The picture over white as 8-bit grey: transparent parts read as the paper they would be printed on.
  CGPtr<CGContext> gray(ODQCreateGrayBitmapContext(width, height, 8));
  if (!gray)
    return std::nullopt;
  std::memset(CGBitmapContextGetData(gray.get()), 255, ODQGetBitmapContextDataSize(gray.get()));
  CGContextDrawImage(gray.get(), CGRectMake(0, 0, CGFloat(width), CGFloat(height)), image.get());

  // Fetched only once a grey picture exists, so documents without one do not load the module.
  const qrmodule::Table* table = qrTable();
  if (!table)
    return std::nullopt;
  std::vector<QRCodeFeature> features;
  // The callback captures nothing and gets its state through the context pointer. Both this struct
  // and the vector it points to live until readCodes returns.
  struct Search {
    std::vector<QRCodeFeature>* features;
    CGFloat height;
  } search{&features, CGFloat(height)};
  // corners holds four x, y pairs in the order top left, top right, bottom left, bottom right.
  const auto found = [](void* context, const char* text, std::size_t length, const int corners[8]) {
    auto* s = static_cast<Search*>(context);
    // Image rows run from the top; features are reported with the origin at the bottom left.
    const auto point = [&](int i) { return CGPointMake(CGFloat(corners[i]), s->height - CGFloat(corners[i + 1])); };
    // The text is copied by its length, so it does not rely on a terminator or on the module's
    // memory after the call.
    QRCodeFeature f{std::string(text, length), {}, point(0), point(2), point(4), point(6)};
    // A rotated code has no corner that is sure to be the extreme one, so the bounds are taken
    // over all four. In an image 480 high a corner at row 60 gets y = 420.
    CGFloat minX = f.topLeft.x, maxX = minX, minY = f.topLeft.y, maxY = minY;
    for (const CGPoint& p : {f.topRight, f.bottomLeft, f.bottomRight}) {
      minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    f.bounds = CGRectMake(minX, minY, maxX - minX, maxY - minY);
    s->features->push_back(std::move(f));
  };
  // A failed search drops whatever was collected and returns no array; a search that finds nothing
  // returns an empty one.
  if (!table->readCodes(static_cast<const std::uint8_t*>(CGBitmapContextGetData(gray.get())), int(width), int(height),
                        int(CGBitmapContextGetBytesPerRow(gray.get())), found, &search))
    return std::nullopt;
  return features;
}

}  // namespace od
