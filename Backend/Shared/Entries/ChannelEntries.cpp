/*
 * Splits a picture's colour channels into side-by-side copies, joins them again, shows one channel
 * as grey and runs in-place colour kernels. The split and join entries end a floating selection,
 * then choose a path by colour mode or channel index. The same-window paths fetch the current
 * contexts, allocate what they need, record the undo step, run a row kernel through forEachRow and
 * then hand any new context and size to the document. Allocating before recording means that a
 * failed allocation leaves no step behind. The row kernels are templates over the sample type, and
 * ComponentOrder tells them where the colours sit.
 */
#include "Backend/Shared/Entries/ChannelEntries.h"

#include <cstring>
#include <vector>

#include "Backend/Formats/Pipeline/DocumentColorConversion.h"
#include "Backend/Formats/Pipeline/PipelineHelpers.h"
#include "Backend/Formats/Pipeline/PostLoadFinishing.h"
#include "Backend/Shared/Editing/CalculatorKernels.h"
#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/OpenDocuments.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Undo/UndoStore.h"
#include "Backend/Utils/ODQContexts.h"

namespace od {

namespace {

using ContextPtr = CGPtr<CGContext>;

// Used where the picture's size can change, so the step covers more than pixels; the in-place
// kernels at the end record kUndoPixels alone.
constexpr SInt16 kFlagsChannels = kUndoPixels | kUndoPixelsAndSlices | kUndoEverything;  // 14

/// Where red, green, blue and the fourth component sit in a pixel of 4 components.
struct ComponentOrder {
  int red, green, blue, fourth;
};
// Any depth other than 16 gets the 8-bit order, so callers rule out other depths first, as
// isFourComponentColour does.
ComponentOrder orderFor(int bitsPerComponent) {
  return bitsPerComponent == 16 ? ComponentOrder{0, 1, 2, 3} : ComponentOrder{1, 2, 3, 0};
}

// Source and destination must not overlap: each output pixel is zeroed before the source sample is
// read, so splitting in place would lose the colours. With a width of 100, source pixel 7 lands on
// destination pixels 7 (red), 107 (green) and 207 (blue).
template <typename T>
void splitThirds(const T* source, T* destination, std::size_t width, ComponentOrder o) {
  T* red = destination;
  // Offsets count samples, four to a pixel, so the second third begins at width * 4 whatever the
  // sample size.
  T* green = destination + width * 4;
  T* blue = destination + width * 8;
  for (std::size_t x = 0; x < width; ++x) {
    const T* s = source + x * 4;
    T* thirds[3] = {red + x * 4, green + x * 4, blue + x * 4};
    const int kept[3] = {o.red, o.green, o.blue};
    for (int k = 0; k < 3; ++k) {
      T* d = thirds[k];
      d[o.red] = d[o.green] = d[o.blue] = 0;
      d[kept[k]] = s[kept[k]];
      d[o.fourth] = s[o.fourth];
    }
  }
}

// Works in place: the chosen component is only ever assigned its own value, so it may be one of
// the three that are written.
template <typename T>
void showChannel(T* row, std::size_t width, ComponentOrder o, int component) {
  for (std::size_t x = 0; x < width; ++x) {
    T* p = row + x * 4;
    p[o.red] = p[o.green] = p[o.blue] = p[component];
  }
}

// The width is that of the joined picture, so the source row has to hold at least 3 * width
// pixels. For a width of 100, destination pixel 7 takes red from source pixel 7, green from 107
// and blue from 207, which reverses splitThirds except for the fourth component.
template <typename T>
void joinThirds(const T* source, T* destination, std::size_t width, ComponentOrder o) {
  for (std::size_t x = 0; x < width; ++x) {
    T* d = destination + x * 4;
    d[o.red] = source[x * 4 + o.red];
    d[o.green] = source[(width + x) * 4 + o.green];
    d[o.blue] = source[(2 * width + x) * 4 + o.blue];
    d[o.fourth] = 0;
  }
}

// Gate for the row kernels, which step by four samples of 8 or 16 bits. Bits per pixel and per
// component are both checked, so packed 16-bit pixels and grey contexts are turned away, as is a
// null image.
bool isFourComponentColour(CGContextRef image) {
  if (!image || ODQIsBitmapContextGray(image)) return false;
  const std::size_t bpp = CGBitmapContextGetBitsPerPixel(image), bpc = CGBitmapContextGetBitsPerComponent(image);
  return (bpp == 32 && bpc == 8) || (bpp == 64 && bpc == 16);
}

/// Runs a row kernel over every row of a source and a destination context.
template <typename Kernel>
void forEachRow(CGContextRef source, CGContextRef destination, Kernel kernel) {
  auto* s = static_cast<std::uint8_t*>(CGBitmapContextGetData(source));
  auto* d = static_cast<std::uint8_t*>(CGBitmapContextGetData(destination));
  const std::size_t sRow = CGBitmapContextGetBytesPerRow(source), dRow = CGBitmapContextGetBytesPerRow(destination);
  // The smaller height bounds the loop, but nothing here bounds the width: the kernel must keep to
  // what both rows hold. If either context has no data the loop does not run. Source and
  // destination may be the same context when the kernel works in place.
  const std::size_t h = std::min(CGBitmapContextGetHeight(source), CGBitmapContextGetHeight(destination));
  for (std::size_t y = 0; s && d && y < h; ++y) kernel(s + y * sRow, d + y * dRow);
}

// An index outside 1 to 3 goes on to the thirds. Showing one channel rewrites the current context;
// the thirds need a context three times as wide, with the alpha repeated for each third so that it
// still fits the picture.
bool splitRGBSideBySide(ODBContextManager* context, ODDocumentData* document, SInt32 channelIndex, SInt32 noUndo) {
  CGContextRef image = getCurrentImageContext(document);
  if (!isFourComponentColour(image)) return false;
  const int bpc = int(CGBitmapContextGetBitsPerComponent(image));
  const std::size_t w = CGBitmapContextGetWidth(image), h = CGBitmapContextGetHeight(image);
  if (channelIndex >= 1 && channelIndex <= 3) {
    if (noUndo != 1) registerUndoStep(context, document, kUndoActionSplitChannels, kFlagsChannels, true);
    // The image is passed as both source and destination, and the kernel ignores the source row.
    forEachRow(image, image, [&](std::uint8_t*, std::uint8_t* row) { showChannelInRow(row, w, bpc, channelIndex); });
    markDocumentChanged(document);
    return true;
  }
  ContextPtr tripled(ODQCreateBitmapContextLike(image, w * 3, h));
  CGContextRef alpha = getCurrentAlphaContext(document);
  ContextPtr tripledAlpha;
  if (alpha) tripledAlpha = ContextPtr(ODQCreateBitmapContextLike(alpha, w * 3, h));
  // Both contexts must exist before the step is recorded and the document is given either. A
  // document without an alpha is no failure; an alpha that cannot be tripled is.
  if (!tripled || (alpha && !tripledAlpha)) return false;
  if (noUndo != 1) registerUndoStep(context, document, kUndoActionSplitChannels, kFlagsChannels, true);
  forEachRow(image, tripled.get(),
             [&](std::uint8_t* s, std::uint8_t* d) { splitRowIntoThirds(s, d, w, bpc); });
  if (alpha) {
    // The copies must abut, so the stride is the used bytes of a row without its padding: 100
    // pixels of 8 bits go to byte offsets 0, 100 and 200.
    const std::size_t rowBytes = w * CGBitmapContextGetBitsPerPixel(alpha) / 8;
    forEachRow(alpha, tripledAlpha.get(), [&](std::uint8_t* s, std::uint8_t* d) {
      for (int k = 0; k < 3; ++k) std::memcpy(d + std::size_t(k) * rowBytes, s, rowBytes);
    });
  }
  setCurrentImageContext(document, tripled.get());
  if (alpha) setCurrentAlphaContext(document, tripledAlpha.get());
  // The record repeats the context's size and depth, so it changes together with the context;
  // otherwise it would still describe a picture a third as wide.
  setImageDimensions(document, SInt64(w * 3), SInt64(h));
  document->bildPtr()->BitsProPixel = SInt64(CGBitmapContextGetBitsPerPixel(tripled.get()));
  markDocumentChanged(document);
  return true;
}

// Splits the CMYK separation instead of the RGB picture, then converts the quarters to RGB so that
// each shows the colour of its one ink.
bool splitCMYKSideBySide(ODBContextManager* context, ODDocumentData* document, SInt32 noUndo) {
  buildDocumentCMYKContext(context, document);
  CGContextRef cmyk = getCMYKContext(document);
  if (!cmyk) return false;
  const std::size_t w = CGBitmapContextGetWidth(cmyk), h = CGBitmapContextGetHeight(cmyk);
  const std::size_t bpc = CGBitmapContextGetBitsPerComponent(cmyk);
  if (bpc != 8 && bpc != 16) return false;
  ContextPtr quarters(ODQCreateCMYKBitmapContext(w * 4, h, bpc, CGBitmapContextGetBitmapInfo(cmyk)));
  if (!quarters) return false;
  if (noUndo != 1) registerUndoStep(context, document, kUndoActionSplitChannels, kFlagsChannels, true);
  const std::size_t sample = bpc / 8, pixel = 4 * sample;
  forEachRow(cmyk, quarters.get(), [&](std::uint8_t* s, std::uint8_t* d) {
    // Zero is no ink, so each quarter keeps a single ink per pixel. At 8 bits with w = 5, magenta
    // (k = 1) of pixel 2 is copied from byte 2 * 4 + 1 = 9 to byte (5 + 2) * 4 + 1 = 29.
    std::memset(d, 0, w * 4 * pixel);
    for (std::size_t x = 0; x < w; ++x)
      for (std::size_t k = 0; k < 4; ++k)
        std::memcpy(d + (k * w + x) * pixel + k * sample, s + x * pixel + k * sample, sample);
  });
  T_BildRecS* r = document->bildPtr();
  // From here until the conversion the current image holds CMYK samples. The previous CMYK context
  // has the old width and is dropped, and the CMYK profile becomes the document's profile, because
  // the conversion must read the quarters with the profile their ink values belong to.
  setCurrentImageContext(document, quarters.get());
  setImageDimensions(document, SInt64(w * 4), SInt64(h));
  setCMYKContext(document, nullptr);
  r->ProfileValid = r->CMYKProfileValid;
  document->setProfileURL(document->cmykProfileURL());
  convertDocumentCMYKToRGB(context, document, true, false);
  r->BitsProPixel = SInt64(CGBitmapContextGetBitsPerPixel(getCurrentImageContext(document)));
  markDocumentChanged(document);
  return true;
}

bool joinSameWindow(ODBContextManager* context, ODDocumentData* document) {
  CGContextRef image = getCurrentImageContext(document);
  if (!isFourComponentColour(image)) return false;
  // Columns left over by the division are dropped: 301 pixels give n = 100, and the last column is
  // not read.
  const std::size_t w = CGBitmapContextGetWidth(image), h = CGBitmapContextGetHeight(image), n = w / 3;
  // Under three pixels there is no third to join: the picture stays rather than
  // becoming an empty one.
  if (n == 0) return false;
  ContextPtr joined(ODQCreateBitmapContextLike(image, n, h));
  if (!joined) return false;
  registerUndoStep(context, document, kUndoActionJoinChannels, kFlagsChannels, true);
  const int bpc = int(CGBitmapContextGetBitsPerComponent(image));
  forEachRow(image, joined.get(), [&](std::uint8_t* s, std::uint8_t* d) { joinThirdsOfRow(s, d, n, bpc); });
  setCurrentImageContext(document, joined.get());
  setImageDimensions(document, SInt64(n), SInt64(h));
  document->bildPtr()->BitsProPixel = SInt64(CGBitmapContextGetBitsPerPixel(joined.get()));
  markDocumentChanged(document);
  return true;
}

// Collects the open grey documents that share the source's ChannelIndex and writes each into the
// component of its ChannelKind (0 red, 1 green, 2 blue). The source gets no special treatment; it
// contributes through the open list like the others. If two documents have the same kind, the
// later one in the list overwrites the earlier. No undo step is recorded here: the target is
// finished like a loaded document.
bool joinChannelDocuments(ODBContextManager* context, ODDocumentData* source, ODDocumentData* target) {
  if (!target) return false;
  const T_BildRecS* s = source->bildPtr();
  CGContextRef sourceImage = getCurrentImageContext(source);
  if (!sourceImage) return false;
  const std::size_t w = CGBitmapContextGetWidth(sourceImage), h = CGBitmapContextGetHeight(sourceImage);
  const std::size_t bits = CGBitmapContextGetBitsPerPixel(sourceImage);
  std::vector<std::shared_ptr<ODDocumentData>> channels;
  for (const auto& d : getOpenDocuments()) {
    if (d.get() == target || d->bildPtr()->ChannelIndex != s->ChannelIndex) continue;
    const SInt32 kind = d->bildPtr()->ChannelKind;
    if (kind < 0 || kind > 2) continue;
    CGContextRef image = getCurrentImageContext(d.get());
    // Every channel is read at the source's size and depth: a channel document of
    // another size or depth would be read past its rows or as the wrong samples.
    if (!image || !ODQIsBitmapContextGray(image) || CGBitmapContextGetWidth(image) != w ||
        CGBitmapContextGetHeight(image) != h || CGBitmapContextGetBitsPerPixel(image) != bits)
      return false;
    channels.push_back(d);
  }
  if (bits != 8 && bits != 16) return false;
  // The joined samples keep the depth of the grey ones, 8 bits in a 32-bit pixel or 16 bits in a
  // 64-bit one, so they are copied without scaling.
  const std::size_t depth = bits == 16 ? 64 : 32;
  ContextPtr joined(createBitmapContextForDepth(w, h, depth, 0));
  if (!joined) return false;
  auto* base = static_cast<std::uint8_t*>(CGBitmapContextGetData(joined.get()));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(joined.get());
  // Every component starts at its maximum. The fourth component stays there, and so does a colour
  // for which no channel document is open.
  for (std::size_t y = 0; y < h; ++y) std::memset(base + y * rowBytes, 0xFF, w * depth / 8);
  const ComponentOrder o = orderFor(bits == 16 ? 16 : 8);
  for (const auto& d : channels) {
    const int kind = d->bildPtr()->ChannelKind;
    const int component = kind == 0 ? o.red : kind == 1 ? o.green : o.blue;
    forEachRow(getCurrentImageContext(d.get()), joined.get(), [&](std::uint8_t* g, std::uint8_t* row) {
      if (bits == 16) {
        auto* grey = reinterpret_cast<const std::uint16_t*>(g);
        auto* out = reinterpret_cast<std::uint16_t*>(row);
        for (std::size_t x = 0; x < w; ++x) out[x * 4 + std::size_t(component)] = grey[x];
      } else {
        for (std::size_t x = 0; x < w; ++x) row[x * 4 + std::size_t(component)] = g[x];
      }
    });
  }
  setCurrentImageContext(target, joined.get());
  setImageDimensions(target, SInt64(w), SInt64(h));
  target->bildPtr()->BitsProPixel = SInt64(depth);
  target->setFileURL(source->fileURL());
  target->setDisplayName(source->displayName());
  return finishLoadedDocument(context, target, SInt64(w * h * 4), true, 0, false);
}

}  // namespace

void splitRowIntoThirds(const std::uint8_t* source, std::uint8_t* destination, std::size_t width,
                        int bitsPerComponent) {
  if (bitsPerComponent == 16)
    splitThirds(reinterpret_cast<const std::uint16_t*>(source), reinterpret_cast<std::uint16_t*>(destination), width,
                orderFor(16));
  else
    splitThirds(source, destination, width, orderFor(8));
}

void showChannelInRow(std::uint8_t* row, std::size_t width, int bitsPerComponent, int channel) {
  // Without this guard an index outside 1 to 3 would be taken as blue below.
  if (channel < 1 || channel > 3) return;
  const ComponentOrder o = orderFor(bitsPerComponent);
  const int component = channel == 1 ? o.red : channel == 2 ? o.green : o.blue;
  if (bitsPerComponent == 16)
    showChannel(reinterpret_cast<std::uint16_t*>(row), width, o, component);
  else
    showChannel(row, width, o, component);
}

void joinThirdsOfRow(const std::uint8_t* source, std::uint8_t* destination, std::size_t width, int bitsPerComponent) {
  if (bitsPerComponent == 16)
    joinThirds(reinterpret_cast<const std::uint16_t*>(source), reinterpret_cast<std::uint16_t*>(destination), width,
               orderFor(16));
  else
    joinThirds(source, destination, width, orderFor(8));
}

bool splitChannelsSideBySide(ODBContextManager* context, ODDocumentData* document, SInt32 channelIndex,
                             SInt32 noUndo) {
  if (!document) return false;
  // Comes first because the paths below fetch the contexts and size themselves and so work on the
  // picture as this call leaves it.
  endFloatingSelection(context, document, true);
  // Mode 5 is CMYK. A single channel of such a document, index 1 to 3, is taken from its current
  // image and not from the separation.
  if (document->bildPtr()->FarbModus == 5 && channelIndex < 1) return splitCMYKSideBySide(context, document, noUndo);
  return splitRGBSideBySide(context, document, channelIndex, noUndo);
}

bool joinChannelsIntoImage(ODBContextManager* context, ODDocumentData* document, ODDocumentData* target) {
  if (!document) return false;
  endFloatingSelection(context, document, true);
  // Index 0 means the document belongs to no set of channel documents. The target may then be
  // null, since joinSameWindow does not need one.
  if (document->bildPtr()->ChannelIndex == 0) return joinSameWindow(context, document);
  return joinChannelDocuments(context, document, target);
}

namespace {

/// Ends a floating selection, records the step (current layer and selection) and runs
/// the kernel on the current image; false, with nothing recorded, for an image without
/// four colour components.
template <typename Kernel>
bool runChannelKernel(ODBContextManager* context, ODDocumentData* document, SInt16 step, Kernel kernel) {
  if (!document) return false;
  endFloatingSelection(context, document, true);
  // The extra reference keeps the context alive until the kernel is done, whatever the calls in
  // between do with the document's own.
  ContextPtr image = ContextPtr::retained(getCurrentImageContext(document));
  if (!isFourComponentColour(image.get())) return false;
  // Recorded before the kernel runs, because the kernel overwrites the old pixels in place.
  registerUndoStep(context, document, step, kUndoPixels, true);
  kernel(image.get());
  markDocumentChanged(document);
  return true;
}

}  // namespace

bool swapColorChannels(ODBContextManager* context, ODDocumentData* document, SInt32 kind) {
  // Tested before the floating selection is ended, so an unknown kind has no effect at all.
  if (kind < 0 || kind > 2) return false;
  // The call inside the lambda passes a CGContextRef first and so picks the kernel overload, not
  // this function again. The two functions below rely on the same overloading.
  return runChannelKernel(context, document, kUndoActionSwapChannels,
                          [kind](CGContextRef image) { swapColorChannels(image, int(kind)); });
}
bool optimizeBlueChannel(ODBContextManager* context, ODDocumentData* document) {
  return runChannelKernel(context, document, kUndoActionOptimizeBlue,
                          [](CGContextRef image) { optimizeBlueChannel(image); });
}
bool moveGraysIntoRedChannel(ODBContextManager* context, ODDocumentData* document) {
  return runChannelKernel(context, document, kUndoActionMoveIntoRed,
                          [](CGContextRef image) { moveGraysIntoRedChannel(image); });
}

}  // namespace od
