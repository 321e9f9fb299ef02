/*
 * Keeps the values of an adjustment in progress in the document's own record and readies the
 * document for one. The getters and setters share no state besides that record: the integer values
 * sit in one array picked by index, while shadows, highlights and the grid flag have fields of
 * their own. A null document reads as zero or false, and writes to it are dropped. Preparation
 * registers an undo step first, then turns a grey current layer into RGB and brings the record's
 * depth and mode into line with it.
 */
#include "Backend/Shared/Editing/PendingAdjustmentValues.h"

#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Undo/UndoStore.h"
#include "Backend/Utils/ODQContexts.h"

namespace od {
namespace {

// The enumerators are positions in curVal, so kContrast addresses curVal[2]; inserting or
// reordering one redirects the accessors of those after it.
enum PendingIndex { kBrightness = 0, kSharpness, kContrast, kLevels, kSaturation, kRotation, kGamma };

SInt32 getValue(ODDocumentData* d, PendingIndex i) { return d ? d->bildPtr()->curVal[i] : 0; }
void setValue(ODDocumentData* d, PendingIndex i, SInt32 v) {
  if (d) d->bildPtr()->curVal[i] = v;
}

/// The current layer's grey image as RGB: 8-bit samples are palette indices (32-bit
/// xRGB from the palette's high bytes), 16-bit samples grey levels (64-bit RGBx with
/// the level in every component). False when there is nothing to convert or no memory.
bool convertCurrentLayerToRGB(ODDocumentData* document) {
  // The document is dereferenced further down without a check, so the caller must have ruled out
  // null.
  CGContextRef image = getCurrentImageContext(document);
  if (!image || !ODQIsBitmapContextGray(image)) return false;
  const std::size_t bits = CGBitmapContextGetBitsPerPixel(image);
  if (bits != 8 && bits != 16) return false;
  const std::size_t w = CGBitmapContextGetWidth(image), h = CGBitmapContextGetHeight(image);
  CGPtr<CGContext> rgb(ODQCreateBitmapContextForColorModel(w, h, bits == 16 ? 64 : 32, kODQModelRGB, false));
  // Up to this return the document is unchanged, so a failed allocation leaves the grey image and
  // its recorded depth in place.
  if (!rgb) return false;
  const auto* src = static_cast<const std::uint8_t*>(CGBitmapContextGetData(image));
  auto* dst = static_cast<std::uint8_t*>(CGBitmapContextGetData(rgb.get()));
  // Each image has its own row length, which may include padding, so rows are located by these
  // values and not by width times pixel size.
  const std::size_t srb = CGBitmapContextGetBytesPerRow(image), drb = CGBitmapContextGetBytesPerRow(rgb.get());
  const RGBColor* palette = document->bildPtr()->Palette;
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* s = src + y * srb;
    std::uint8_t* d = dst + y * drb;
    if (bits == 8) {
      for (std::size_t x = 0; x < w; ++x) {
        // The sample can be anything from 0 to 255, so the palette must have 256 entries. A red of
        // 0x80FF is stored as 0x80.
        const RGBColor& c = palette[s[x]];
        d[4 * x] = 0;
        d[4 * x + 1] = std::uint8_t(c.red >> 8);
        d[4 * x + 2] = std::uint8_t(c.green >> 8);
        d[4 * x + 3] = std::uint8_t(c.blue >> 8);
      }
    } else {
      for (std::size_t x = 0; x < w; ++x) {
        for (int k = 0; k < 3; ++k) {
          // Both bytes move in their existing order, which keeps the sample's byte order; for k =
          // 2 they land at offsets 4 and 5 of the pixel.
          d[8 * x + 2 * std::size_t(k)] = s[2 * x];
          d[8 * x + 2 * std::size_t(k) + 1] = s[2 * x + 1];
        }
        d[8 * x + 6] = d[8 * x + 7] = 0;
      }
    }
  }
  setCurrentImageContext(document, rgb.get());
  document->bildPtr()->BitsProPixel = SInt64(bits == 16 ? 64 : 32);
  return true;
}

}  // namespace

SInt32 getDocAdjustBrightness(ODDocumentData* d) { return getValue(d, kBrightness); }
void setDocAdjustBrightness(ODDocumentData* d, SInt32 v) { setValue(d, kBrightness, v); }
SInt32 getDocAdjustSharpness(ODDocumentData* d) { return getValue(d, kSharpness); }
void setDocAdjustSharpness(ODDocumentData* d, SInt32 v) { setValue(d, kSharpness, v); }
SInt32 getDocAdjustContrast(ODDocumentData* d) { return getValue(d, kContrast); }
void setDocAdjustContrast(ODDocumentData* d, SInt32 v) { setValue(d, kContrast, v); }
SInt32 getDocAdjustLevels(ODDocumentData* d) { return getValue(d, kLevels); }
void setDocAdjustLevels(ODDocumentData* d, SInt32 v) { setValue(d, kLevels, v); }
SInt32 getDocAdjustSaturation(ODDocumentData* d) { return getValue(d, kSaturation); }
void setDocAdjustSaturation(ODDocumentData* d, SInt32 v) { setValue(d, kSaturation, v); }
SInt32 getDocAdjustRotate(ODDocumentData* d) { return getValue(d, kRotation); }
void setDocAdjustRotate(ODDocumentData* d, SInt32 v) { setValue(d, kRotation, v); }
SInt32 getDocAdjustGamma(ODDocumentData* d) { return getValue(d, kGamma); }
void setDocAdjustGamma(ODDocumentData* d, SInt32 v) { setValue(d, kGamma, v); }

double getDocAdjustShadows(ODDocumentData* d) { return d ? d->bildPtr()->curShadows : 0; }
void setDocAdjustShadows(ODDocumentData* d, double v) {
  if (d) d->bildPtr()->curShadows = v;
}
double getDocAdjustHighlights(ODDocumentData* d) { return d ? d->bildPtr()->curHighlights : 0; }
void setDocAdjustHighlights(ODDocumentData* d, double v) {
  if (d) d->bildPtr()->curHighlights = v;
}
bool getDocShowGridWhileAdjustRotate(ODDocumentData* d) { return d && d->bildPtr()->showGrid != 0; }
void setDocShowGridWhileAdjustRotate(ODDocumentData* d, bool v) {
  if (d) d->bildPtr()->showGrid = v ? 1 : 0;
}

void prepareDocToAdjust(ODBContextManager* context, ODDocumentData* document) {
  if (!document) return;
  registerUndoStep(context, document, kUndoActionAdjust, kUndoPixelsAndSlices | kUndoEverything | kUndoPixels, true);
  // A depth of 32 or more skips the conversion, so preparing again after a successful one converts
  // nothing. The mode changes only if the conversion succeeded.
  if (document->bildPtr()->BitsProPixel < 32 && convertCurrentLayerToRGB(document)) document->bildPtr()->FarbModus = 4;
}

}  // namespace od
