/*
 * Gives callers plain functions over a document: small accessors read or write fields of its
 * record, and larger ones build pictures from its current image or its layers. The picture
 * functions share one path: obtain a bitmap context, make a CGImage from it, then optionally
 * convert it to the document's colour space. The caller owns the returned image and must release
 * it; null means none could be made. The last function picks the display factors for a view from
 * the zoom preferences.
 */
#include "Backend/Shared/Document/DocumentProperties.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <new>

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/Editing/LayerCompositing.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/ODQAlpha.h"
#include "Backend/Utils/ODQContexts.h"

namespace od {
namespace {

// The accessors below dereference this result directly, so they need a non-null document that has
// a record.
T_BildRecS* rec(ODDocumentData* d) { return d->bildPtr(); }

/// Replaces *image by the result when there is one.
void replaceImage(CGImageRef* image, CGImageRef replacement) {
  // Takes ownership of the replacement. With none, the old image stays valid and in place, so a
  // failed step loses only its effect and not the picture.
  if (!replacement)
    return;
  CGImageRelease(*image);
  *image = replacement;
}

// Does nothing unless the document has an active transparent colour.
void maskTransparentColor(ODDocumentData* document, CGImageRef* image) {
  RGBColor color{};
  SInt32 index = 0;
  bool active = false;
  getTransparentColorInfo(document, &index, &color, &active);
  if (!active || !*image)
    return;
  // RGBColor components run from 0 to 65535 and Core Graphics expects 0 to 1, so 65535 becomes
  // 1.0.
  CGColorRef key = CGColorCreateGenericRGB(color.red / 65535.0, color.green / 65535.0, color.blue / 65535.0, 1);
  replaceImage(image, ODQCreateImageMaskingColor(*image, key, 0));
  CGColorRelease(key);
}

bool useColorSyncMatching(ODBContextManager* context) {
  ODUserDefaultsBridge* bridge = context ? context->userDefaults() : nullptr;
  if (!bridge)
    return false;
  // Accepts a true boolean or a nonzero integer; a missing value or one of another type counts as
  // off.
  const PropertyValue v = bridge->valueForKey("useColorSyncMatching");
  return (v.asBool() && *v.asBool()) || (v.asInteger() && *v.asInteger());
}

/// Zoom steps in per cent, for kind 5.
constexpr double kZoomSteps[] = {5,   6.25, 8.33, 12.5, 16.67, 25,  33.33, 50,   66.67, 85,
                                 100, 150,  200,  300,  400,   500, 1000,  2000, 5000};

// Picks the largest step that does not exceed the fit. A fit of 0.6 is 60 per cent; 66.67 is the
// first step above it, so the 50 before it gives 0.5. Below the table the first step, 5 per cent,
// is used, and the result is capped at 1.0, so a small picture is never enlarged. The steps must
// stay in ascending order.
double zoomStepFactor(double fit) {
  const std::size_t count = std::size(kZoomSteps);
  double step = kZoomSteps[count - 1];
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (kZoomSteps[i + 1] > fit * 100) {
      step = kZoomSteps[i];
      break;
    }
  }
  return std::min(step / 100, 1.0);
}

}  // namespace

SInt64 getDocImageWidth(ODDocumentData* d) { return getImageWidth(d); }
SInt64 getDocImageHeight(ODDocumentData* d) { return getImageHeight(d); }
SInt32 getDocBaseImageWidth(ODDocumentData* d) { return rec(d)->VolleBreite; }
SInt32 getDocBaseImageHeight(ODDocumentData* d) { return rec(d)->VolleHoehe; }
SInt32 getDocBitsPerPixel(ODDocumentData* d) { return SInt32(rec(d)->BitsProPixel); }
std::size_t getDocBitsPerComponent(ODDocumentData* d) { return getImageBitsPerComponent(d); }
CGContextRef newDocImageContext(ODDocumentData* d) { return retainCurrentImageContext(d); }
bool hasDocAlphaContext(ODDocumentData* d) { return getCurrentAlphaContext(d) != nullptr; }

bool anyDocLayerHasAlpha(ODDocumentData* d) {
  const ODLayerList* layers = getLayerList(d);
  return layers && std::any_of(layers->begin(), layers->end(), [](const auto& l) { return l->imageAlphaContext(); });
}

// The profile counts only for pictures deeper than 16 bits per pixel; getDocProfileValid returns
// the flag without that condition.
bool isDocProfileValid(ODDocumentData* d) { return rec(d)->ProfileValid && rec(d)->BitsProPixel > 16; }
bool isDocCMYKProfileValid(ODDocumentData* d) { return rec(d)->CMYKProfileValid && rec(d)->BitsProPixel > 16; }
bool getDocProfileValid(ODDocumentData* d) { return rec(d)->ProfileValid; }
std::string getDocUsedProfileName(ODDocumentData* d) { return stringWithPascalString(rec(d)->usedProfileStr); }
double getDocImageXDpi(ODDocumentData* d) { return rec(d)->Xdpi; }
void setDocImageXDpi(ODDocumentData* d, double dpi) { rec(d)->Xdpi = dpi; }
double getDocImageYDpi(ODDocumentData* d) { return rec(d)->Ydpi; }
void setDocImageYDpi(ODDocumentData* d, double dpi) { rec(d)->Ydpi = dpi; }
double getDocDisplayXFactor(ODDocumentData* d) { return rec(d)->displayXFak; }
// Zero, negative and tiny factors up to 0.001 become 1.0; the Y setter does the same.
void setDocDisplayXFactor(ODDocumentData* d, double f) { rec(d)->displayXFak = f <= 0.001 ? 1.0 : f; }
double getDocDisplayYFactor(ODDocumentData* d) { return rec(d)->displayYFak; }
void setDocDisplayYFactor(ODDocumentData* d, double f) { rec(d)->displayYFak = f <= 0.001 ? 1.0 : f; }
SInt32 getDocColorspaceMode(ODDocumentData* d) { return rec(d)->FarbModus; }
SInt32 getDocChannelIndex(ODDocumentData* d) { return rec(d)->ChannelIndex; }
bool isDocMultipage(ODDocumentData* d) { return rec(d)->Seiten > 0; }
SInt32 getDocPageCount(ODDocumentData* d) { return rec(d)->Seiten; }
void setDocPageCount(ODDocumentData* d, SInt32 count) { rec(d)->Seiten = count; }
SInt32 getDocCurrentPage(ODDocumentData* d) { return rec(d)->AktSeite; }
bool isDoc3D(ODDocumentData* d) { return rec(d)->_is3D != 0; }
void setDocIs3D(ODDocumentData* d, bool flag) { rec(d)->_is3D = flag ? 1 : 0; }
SInt32 getDoc3DMode(ODDocumentData* d) { return rec(d)->_3DMode; }
void setDoc3DMode(ODDocumentData* d, SInt32 mode) { rec(d)->_3DMode = mode; }
OSType getDocPictureType(ODDocumentData* d) { return rec(d)->FilmTyp; }
void setDocPictureType(ODDocumentData* d, OSType type) { rec(d)->FilmTyp = type; }
void setDocFileLabel(ODDocumentData* d, SInt32 label) { rec(d)->fileLabel = label; }
OSType getDocFileFormat(ODDocumentData* d) { return rec(d)->Format; }
void setDocFileFormat(ODDocumentData* d, OSType type) { rec(d)->Format = type; }

// Index 3 sets the TIFF type code; any other index leaves the format as it was.
void setDocFileFormatType(ODDocumentData* d, SInt16 index) {
  if (index == 3)
    rec(d)->Format = FOUR_CHAR_CODE("TIFF");
}

bool canDocSaveToFile(ODDocumentData* d) { return rec(d)->SpecGueltig != 0; }
bool getDocLossLessSaveOption(ODDocumentData* d) { return rec(d)->LossLessSaveMoeglich != 0; }
void setDocLossLessSaveOption(ODDocumentData* d, bool flag) { rec(d)->LossLessSaveMoeglich = flag ? 1 : 0; }
SInt16 getDocNetworkIDMNC(ODDocumentData* d) { return rec(d)->MNC; }
void setDocNetworkIDMNC(ODDocumentData* d, SInt16 v) { rec(d)->MNC = v; }
SInt16 getDocCountryIDMCC(ODDocumentData* d) { return rec(d)->MCC; }
void setDocCountryIDMCC(ODDocumentData* d, SInt16 v) { rec(d)->MCC = v; }
SInt32 getDocJPEG2000Quality(ODDocumentData* d) { return rec(d)->JPEG2000Qualitaet; }
void setDocJPEG2000Quality(ODDocumentData* d, SInt32 q) { rec(d)->JPEG2000Qualitaet = q; }
// Keeps only the low 32 bits of the record's length: 4294967297 would read as 1.
SInt32 getDocJPEG2000SourceSize(ODDocumentData* d) { return SInt32(UInt32(UInt64(rec(d)->Quelllaenge))); }
void setDocJPEG2000SourceSize(ODDocumentData* d, SInt32 size) { rec(d)->Quelllaenge = size; }
UInt64 getDocCurrentLayerIndex(ODDocumentData* d) { return getCurrentLayerIndex(d); }
void removeAllDocUndoSteps(ODDocumentData* d) { discardUndoHistory(d); }
void dumpDocData(ODDocumentData*) {}

// Works on the current image only, not on composed layers. A scaled copy is made when both
// dimensions are positive, an alpha copy when alpha is wanted and present, and otherwise the image
// comes straight from the current context.
CGImageRef copyDocCGImage(ODDocumentData* document, bool withAlpha, bool maskTransparent, bool useProfile,
                          CGSize size, bool colorSyncMatching) {
  CGContextRef image = getCurrentImageContext(document);
  if (!image)
    return nullptr;
  CGContextRef alpha = getCurrentAlphaContext(document);
  const bool sized = size.width > 0 && size.height > 0;
  CGImageRef result = nullptr;
  if (sized || (withAlpha && alpha)) {
    // The fractional part of the size is dropped: 100.9 by 50.2 gives 100 by 50. The scaled branch
    // also serves requests without alpha, which is why it may pass a null alpha context.
    CGPtr<CGContext> copy(sized ? ODQCreateScaledMaskedAlphaCopy(image, withAlpha ? alpha : nullptr,
                                                                 std::floor(size.width), std::floor(size.height))
                                : ODQCreateMaskedAlphaCopyOfContext(image, alpha));
    if (copy)
      result = CGBitmapContextCreateImage(copy.get());
  } else {
    result = createImageFromCurrentContext(document);
  }
  // Masking runs before the profile conversion, so the transparent colour is matched against
  // unconverted pixels.
  if (result && maskTransparent)
    maskTransparentColor(document, &result);
  if (result && useProfile)
    convertImageToDocumentColorSpace(document, &result, colorSyncMatching);
  return result;
}

// Unlike copyDocCGImage, the transparent colour is handed to the compositing step instead of being
// masked out of the finished image.
CGImageRef copyDocLayersCGImage(ODBContextManager* context, ODDocumentData* document, const ODLayerList& layers,
                                bool withAlpha, bool maskTransparent, bool useProfile, bool drawTexts) {
  RGBColor color{};
  SInt32 index = 0;
  bool active = false;
  getTransparentColorInfo(document, &index, &color, &active);
  CGPtr<CGContext> composite(composeLayersIntoNewContext(context, document, layers, withAlpha,
                                                         maskTransparent && active ? &color : nullptr, drawTexts));
  if (!composite)
    return nullptr;
  // The image keeps its own hold on the pixels, so it outlives the composite context released on
  // return.
  CGImageRef result = CGBitmapContextCreateImage(composite.get());
  if (result && useProfile)
    convertImageToDocumentColorSpace(document, &result, useColorSyncMatching(context));
  return result;
}

CGImageRef copyDocCanvasCGImage(ODBContextManager* context, ODDocumentData* document, bool withAlpha,
                                bool maskTransparent, bool useProfile, bool drawTexts) {
  const ODLayerList* layers = getLayerList(document);
  return layers ? copyDocLayersCGImage(context, document, *layers, withAlpha, maskTransparent, useProfile, drawTexts)
                : nullptr;
}

namespace {

// Runs when the data provider is destroyed and drops that provider's share of the block; the
// memory goes once no other owner is left.
void releaseKeptPixels(void* info, const void*, std::size_t) { delete static_cast<ODPixelBlockPtr*>(info); }

}  // namespace

// Gives the same kind of picture as copyDocCanvasCGImage but draws into a block the caller keeps
// between calls, which avoids a fresh allocation for each redraw. The image reads that block
// directly instead of copying it. A null kept falls back to the plain version.
CGImageRef copyDocCanvasCGImageReusing(ODBContextManager* context, ODDocumentData* document, bool withAlpha,
                                       bool maskTransparent, bool useProfile, bool drawTexts, ODPixelBlockPtr* kept) {
  const ODLayerList* layers = getLayerList(document);
  if (!kept) return copyDocCanvasCGImage(context, document, withAlpha, maskTransparent, useProfile, drawTexts);
  std::size_t width = 0, height = 0, bpp = 0, size = 0;
  int model = 0;
  bool alpha = false;
  // The context's size, depth and model must be known before drawing, because they decide how
  // large the block has to be.
  if (!layers || !composedLayersContextKind(document, *layers, withAlpha, &width, &height, &bpp, &model, &alpha))
    return nullptr;
  // Rows are packed without padding: 1000 pixels at 32 bits take 4000 bytes, and 500 such rows
  // need a block of 2000000.
  const std::size_t rowBytes = width * (bpp / 8);
  if (__builtin_mul_overflow(rowBytes, height, &size)) return nullptr;
  // Only this slot holds the kept pixels: no picture reads them any more.
  if (!*kept || kept->use_count() != 1 || (*kept)->size != size) {
    auto block = std::make_shared<ODPixelBlock>();
    // The nothrow form turns a failed allocation into a null result, and the caller's slot still
    // holds its previous block.
    block->data.reset(new (std::nothrow) std::uint8_t[size]);
    if (!block->data) return nullptr;
    block->size = size;
    *kept = std::move(block);
  }
  std::uint8_t* pixels = (*kept)->data.get();
  CGPtr<CGContext> out(ODQCreateBitmapContextForColorModelWithData(pixels, width, height, bpp, model, alpha, nullptr,
                                                                   nullptr));
  // The block was sized for rowBytes, and the image below is described with it too, so a context
  // using another row length cannot be used.
  if (!out || CGBitmapContextGetBytesPerRow(out.get()) != rowBytes) return nullptr;
  RGBColor color{};
  SInt32 index = 0;
  bool active = false;
  getTransparentColorInfo(document, &index, &color, &active);
  composeLayersIntoContext(context, document, *layers, out.get(), maskTransparent && active ? &color : nullptr,
                           drawTexts);
  // The provider gets its own shared pointer, raising the use count from 1 to 2. While the picture
  // lives, a further call sees that count and allocates a new block instead of drawing over pixels
  // still being shown.
  CGPtr<CGDataProvider> provider(CGDataProviderCreateWithData(new ODPixelBlockPtr(*kept), pixels, size, releaseKeptPixels));
  if (!provider) return nullptr;
  CGImageRef result = CGImageCreate(width, height, CGBitmapContextGetBitsPerComponent(out.get()), bpp, rowBytes,
                                    CGBitmapContextGetColorSpace(out.get()), CGBitmapContextGetBitmapInfo(out.get()),
                                    provider.get(), nullptr, true, kCGRenderingIntentDefault);
  if (result && useProfile) convertImageToDocumentColorSpace(document, &result, useColorSyncMatching(context));
  return result;
}

// Null unless the profile is marked valid and has a location; otherwise the caller owns the
// returned colour space.
CGColorSpaceRef copyDocColorSpace(ODDocumentData* document) {
  if (!rec(document)->ProfileValid || document->profileURL().empty())
    return nullptr;
  return createDocumentColorSpace(document, true);
}

// "/a/b.tif" gives "b.tif"; a location without a slash is returned whole.
std::string getDocFileName(ODDocumentData* document) {
  const std::string& url = document->fileURL();
  const std::size_t slash = url.rfind('/');
  return slash == std::string::npos ? url : url.substr(slash + 1);
}

// Keeps everything up to and including the last slash: renaming "/a/b.tif" to "c.png" gives
// "/a/c.png".
void renameDocFile(ODDocumentData* document, const std::string& name) {
  const std::string& url = document->fileURL();
  const std::size_t slash = url.rfind('/');
  setDocFileURL(document, slash == std::string::npos ? name : url.substr(0, slash + 1) + name);
}

// True only for an existing item that is not a folder. The check asks the disk each time, and stat
// follows symbolic links, so a link is judged by its target.
bool canChangeDocFileLabel(ODDocumentData* document) {
  struct stat st {};
  return !document->fileURL().empty() && ::stat(document->fileURL().c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

void adjustDocumentForImageViewSize(ODBContextManager* context, ODDocumentData* document, double viewWidth,
                                    double viewHeight) {
  ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr;
  if (!document || !defaults)
    return;
  const double w = std::round(viewWidth), h = std::round(viewHeight);
  const double W = double(rec(document)->Breite), H = double(rec(document)->Hoehe);
  // An empty picture would mean dividing by zero below, so the factors stay as they are.
  if (W <= 0 || H <= 0)
    return;
  // The smaller ratio makes the whole picture fit: 1600 by 900 in a view of 800 by 600 gives 0.5
  // and 0.67, so 0.5.
  const double fit = std::min(w / W, h / H);
  double factor;
  switch (defaults->integerForKey("ODDefaultEditorZoomKind")) {
    case 1: factor = 1; break;
    // Actual size when the picture fits in both directions, otherwise shrunk to fit.
    case 2: factor = w >= W && h >= H ? 1 : fit; break;
    case 3: factor = double(defaults->integerForKey("ODDefaultEditorUserZoom")) / 100; break;
    case 4: factor = fit; break;
    case 5: factor = zoomStepFactor(fit); break;
    // Looks at the width alone, so a tall picture may extend beyond the view's height.
    case 6: factor = w >= W ? 1 : w / W; break;
    // The last zoom is kept in per cent and may be an integer, a real or text; 150 in any of these
    // forms gives 1.5.
    case 7: {
      const PropertyValue v = defaults->objectForKey("ODLastDisplayZoom");
      double zoom = 0;
      if (const auto* i = v.asInteger()) zoom = double(*i);
      else if (const auto* r = v.asReal()) zoom = *r;
      else if (const auto* s = v.asString()) zoom = std::atof(s->c_str());
      factor = zoom / 100;
      break;
    }
    // An unknown kind returns before the assignments below, leaving the document's present
    // factors.
    default: return;
  }
  rec(document)->displayXFak = factor;
  rec(document)->displayYFak = factor;
}

}  // namespace od
