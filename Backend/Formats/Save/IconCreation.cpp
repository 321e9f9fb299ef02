/*
 * Builds icon families from pictures, and attaches icons and slice rectangles to saved files.
 * makeIconFamily draws a picture and a mask for each wanted size and passes them to
 * createIconFamily, which encodes them as one block of bytes; saveDocumentAsIconFile writes that
 * block as a file of its own. The other path, from writeIconResourcesForDocument to
 * writeIconAndSliceResources, makes thumbnails and edits the file's resource fork instead. Both
 * halves of the family code find a size's contexts by its position in kIconSizes.
 */
#include "Backend/Formats/Save/IconCreation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Backend/Formats/Save/SaveHelpers.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/GlobalLock.h"
#include "Backend/Utils/ODQContexts.h"
#include "Platform/AppKit/Workspace.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "Platform/ImageIO/ImageIO.h"

namespace od {

namespace {

using ContextPtr = CGPtr<CGContext>;

struct IconSize {
  SInt64 size;
  OSType image;
  OSType mask;  // 0: the image is a PNG with alpha
};
// An entry's position is also its slot in IconFamilyContexts, so the image and mask arrays there
// need a slot for each entry in this order.
constexpr IconSize kIconSizes[] = {
    {16, FOUR_CHAR_CODE("is32"), FOUR_CHAR_CODE("s8mk")},  {32, FOUR_CHAR_CODE("il32"), FOUR_CHAR_CODE("l8mk")},
    {48, FOUR_CHAR_CODE("ih32"), FOUR_CHAR_CODE("h8mk")},  {128, FOUR_CHAR_CODE("it32"), FOUR_CHAR_CODE("t8mk")},
    {256, FOUR_CHAR_CODE("ic08"), 0},  {512, FOUR_CHAR_CODE("ic09"), 0},  {1024, FOUR_CHAR_CODE("ic10"), 0},
};

// With a document, the three large sizes also need both sides of the picture to be big enough: 400
// × 200 allows 256 but not 512, since 200 is not above 299. Without one the options alone decide.
// Sizes 16 and 32 are always included.
bool sizeIncluded(const IconOptions& o, SInt64 size, bool haveDocument, SInt64 w, SInt64 h) {
  switch (size) {
    case 48: return o.add48;
    case 128: return o.add128;
    case 256: return o.add256 && (!haveDocument || (w > 149 && h > 149));
    case 512: return o.add512 && (!haveDocument || (w > 299 && h > 299));
    case 1024: return o.add1024 && (!haveDocument || (w > 599 && h > 599));
    default: return true;
  }
}

// Appends the value high byte first, whatever the machine's byte order.
void put32(std::vector<UInt8>& v, UInt32 x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(UInt8(x >> s));
}

/// The family's run-length coding of one channel: 0x80 + n - 3 then a byte for runs
/// of 3 to 130, n - 1 then n bytes for literals of 1 to 128.
void appendIconRLE(const UInt8* p, std::size_t n, std::vector<UInt8>& out) {
  // Bytes AA AA AA AA 01 02 become 81 AA for the run of four, then 01 01 02 for two literals. The
  // longest run, 130, gives control byte FF. Empty input adds nothing.
  std::size_t i = 0;
  while (i < n) {
    std::size_t run = 1;
    while (i + run < n && run < 130 && p[i + run] == p[i]) ++run;
    if (run >= 3) {
      out.push_back(UInt8(0x80 + run - 3));
      out.push_back(p[i]);
      i += run;
      continue;
    }
    std::size_t start = i, len = 0;
    while (i < n && len < 128) {
      // A literal stops just before three equal bytes so that the next pass can code them as a
      // run. It holds at least one byte, because a run starting at i was already taken above.
      if (i + 2 < n && p[i] == p[i + 1] && p[i] == p[i + 2]) break;
      ++i;
      ++len;
    }
    out.push_back(UInt8(len - 1));
    out.insert(out.end(), p + start, p + start + len);
  }
}

void appendElement(std::vector<UInt8>& family, OSType type, const std::vector<UInt8>& data) {
  put32(family, type);
  // The length counts the element's own 8-byte header as well as its data.
  put32(family, UInt32(data.size() + 8));
  family.insert(family.end(), data.begin(), data.end());
}

// Rows count downwards from the top of the bitmap in memory, whereas the rectangles given to
// ODQCopyContextRect count from the bottom. The coordinates are not checked here, so callers must
// keep them inside the context.
UInt8* pixelAt(CGContextRef c, SInt64 x, SInt64 yFromTop) {
  return static_cast<UInt8*>(CGBitmapContextGetData(c)) + std::size_t(yFromTop) * CGBitmapContextGetBytesPerRow(c) +
         std::size_t(x) * (CGBitmapContextGetBitsPerPixel(c) / 8);
}

/// Sets every pixel of the top-left rectangle (clipped) of a 32-bit or grey context.
void fillTopLeftRect(CGContextRef c, SInt64 x0, SInt64 y0, SInt64 x1, SInt64 y1, UInt8 value) {
  const SInt64 w = SInt64(CGBitmapContextGetWidth(c)), h = SInt64(CGBitmapContextGetHeight(c));
  const std::size_t bpp = CGBitmapContextGetBitsPerPixel(c) / 8;
  // The right and bottom edges are exclusive. After clipping, a rectangle wholly outside is empty
  // and the loops do nothing.
  x0 = std::max<SInt64>(x0, 0), y0 = std::max<SInt64>(y0, 0), x1 = std::min(x1, w), y1 = std::min(y1, h);
  for (SInt64 y = y0; y < y1; ++y)
    for (SInt64 x = x0; x < x1; ++x) {
      UInt8* p = pixelAt(c, x, y);
      // In a 32-bit pixel byte 0 is not a colour and keeps its value; the three colour bytes
      // follow it.
      if (bpp == 4) p[1] = p[2] = p[3] = value;
      else p[0] = value;
    }
}

/// PNG of the picture with the mask as its alpha (white opaque).
std::vector<UInt8> encodeMaskedPNG(CGContextRef picture, CGContextRef mask, SInt64 size) {
  // Stays empty on failure, which the caller takes as a sign to leave this member out.
  std::vector<UInt8> png;
  ContextPtr argb(ODQCreateARGBBitmapContext(std::size_t(size), std::size_t(size)));
  if (!argb) return png;
  for (SInt64 y = 0; y < size; ++y) {
    const UInt8* src = pixelAt(picture, 0, y);
    const UInt8* m = pixelAt(mask, 0, y);
    UInt8* dst = pixelAt(argb.get(), 0, y);
    for (SInt64 x = 0; x < size; ++x) {
      const unsigned a = m[x];
      dst[4 * x] = UInt8(a);
      // Colours are multiplied by alpha, with rounding: a value of 200 under alpha 128 becomes
      // (25600 + 127) / 255 = 100.
      for (int k = 1; k < 4; ++k) dst[4 * x + k] = UInt8((src[4 * x + k] * a + 127) / 255);
    }
  }
  CGPtr<CGImage> image(CGBitmapContextCreateImage(argb.get()));
  CGImageDestinationRef destination = CGImageDestinationCreateWithData(&png, kUTTypePNG, 1);
  if (destination && image) {
    CGImageDestinationAddImage(destination, image.get(), nullptr);
    // A failed finalize may leave part of a PNG in the vector, so it is emptied.
    if (!CGImageDestinationFinalize(destination)) png.clear();
  }
  if (destination) CGImageDestinationRelease(destination);
  return png;
}

}  // namespace

IconOptions iconOptionsFromContext(ODBContextManager* context) {
  IconOptions o;
  const T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  // Without a context or its parameters, the defaults of IconOptions apply.
  if (!p) return o;
  o.add48 = p->shouldAddIcon48x48 != 0;
  o.add128 = p->shouldAddIcon128x128 != 0;
  o.add256 = p->shouldAddIcon256x256 != 0;
  o.add512 = p->shouldAddIcon512x512 != 0;
  o.add1024 = p->shouldAddIcon1024x1024 != 0;
  o.blackBorder = p->shouldAddIconBlackBorder != 0;
  o.ignoreTransparency = p->shouldIgnoreTransparencyForIcon != 0;
  return o;
}

void fitIconSize(SInt64 boxWidth, SInt64 boxHeight, SInt64 width, SInt64 height, SInt64* outWidth,
                 SInt64* outHeight) {
  // Catches an empty picture before the divisions below.
  if (width <= 0 || height <= 0) {
    *outWidth = *outHeight = 1;
    return;
  }
  double scale = std::min(double(boxWidth) / double(width), double(boxHeight) / double(height));
  // Pictures are only ever shrunk. 1000 × 300 in a box of 512 gives scale 0.512 and 512 × 154; a
  // very thin picture still keeps one pixel on its short side.
  if (scale > 1) scale = 1;
  *outWidth = std::max<SInt64>(1, std::llround(double(width) * scale));
  *outHeight = std::max<SInt64>(1, std::llround(double(height) * scale));
}

// Returns a new context that the caller must release, or null if there is nothing to draw or no
// context could be made.
CGContextRef renderIconImage(const IconOptions& options, CGContextRef source, SInt64 width, SInt64 height) {
  if (!source || width <= 0 || height <= 0) return nullptr;
  const SInt64 box = options.add1024 ? 1024 : 512;
  SInt64 w = 0, h = 0;
  fitIconSize(box, box, width, height, &w, &h);
  CGContextRef icon = ODQCreateXRGBBitmapContext(std::size_t(w), std::size_t(h));
  if (!icon) return nullptr;
  ODQCopyContextRect(source, icon, nullptr, ODQGetBitmapContextBounds(source),
                     CGRectMake(0, 0, CGFloat(w), CGFloat(h)));
  return icon;
}

// The contexts are only borrowed and must stay alive during the call. A slot that is empty or
// unsuitable simply leaves its member out, so the least result is the bare 8-byte header.
std::vector<UInt8> createIconFamily(const IconFamilyContexts& contexts) {
  std::vector<UInt8> body;
  for (std::size_t slot = 0; slot < std::size(kIconSizes); ++slot) {
    const IconSize& s = kIconSizes[slot];
    // Checks the depth and the least size before raw pixels are read. A larger context passes, but
    // only its top-left square of s.size is used.
    const auto fits = [&](CGContextRef c, std::size_t bitsPerPixel) {
      return c && CGBitmapContextGetData(c) && CGBitmapContextGetBitsPerPixel(c) == bitsPerPixel &&
             SInt64(CGBitmapContextGetWidth(c)) >= s.size && SInt64(CGBitmapContextGetHeight(c)) >= s.size;
    };
    CGContextRef picture = fits(contexts.image[slot], 32) ? contexts.image[slot] : nullptr;
    CGContextRef mask = fits(contexts.mask[slot], 8) ? contexts.mask[slot] : nullptr;
    if (s.mask) {
      // The 32-bit members hold each colour channel run-length coded; the masks plain.
      if (picture) {
        std::vector<UInt8> data;
        // The 128-pixel colour member starts with four zero bytes ahead of its channel data; the
        // other sizes do not.
        if (s.size == 128) data.assign(4, 0);
        std::vector<UInt8> channel(std::size_t(s.size * s.size));
        // Each channel is coded by itself, so no run crosses from one into the next.
        for (int k = 1; k < 4; ++k) {
          for (SInt64 y = 0; y < s.size; ++y) {
            const UInt8* row = pixelAt(picture, 0, y);
            for (SInt64 x = 0; x < s.size; ++x) channel[std::size_t(y * s.size + x)] = row[4 * x + k];
          }
          appendIconRLE(channel.data(), channel.size(), data);
        }
        appendElement(body, s.image, data);
      }
      if (mask) {
        std::vector<UInt8> maskBytes;
        // Copied row by row because a context's rows may be longer than s.size bytes.
        for (SInt64 y = 0; y < s.size; ++y) {
          const UInt8* row = pixelAt(mask, 0, y);
          maskBytes.insert(maskBytes.end(), row, row + s.size);
        }
        appendElement(body, s.mask, maskBytes);
      }
    } else if (picture && mask) {
      // The large members carry their mask inside: only with both.
      const std::vector<UInt8> data = encodeMaskedPNG(picture, mask, s.size);
      if (!data.empty()) appendElement(body, s.image, data);
    }
  }
  // The header needs the total length, so it is written only once the body is complete.
  std::vector<UInt8> family;
  put32(family, FOUR_CHAR_CODE("icns"));
  put32(family, UInt32(body.size() + 8));
  family.insert(family.end(), body.begin(), body.end());
  return family;
}

// With a document, the alpha argument is replaced by the document's own alpha or by one made from
// its transparent colour; the argument counts only when document is null. In the alpha used here 0
// is opaque, the reverse of the icon mask.
std::vector<UInt8> makeIconFamily(const IconOptions& options, ODDocumentData* document, CGContextRef iconImage,
                                  CGContextRef alpha, SInt64 width, SInt64 height) {
  ContextPtr transparentAlpha;
  if (document) {
    alpha = getCurrentAlphaContext(document);
    // The transparent colour masks the icon for the time of its making only.
    if (!alpha && document->bildPtr()->TransparentAktiv && !options.ignoreTransparency) {
      transparentAlpha = ContextPtr(createAlphaFromTransparentColor(document));
      alpha = transparentAlpha.get();
    }
  }
  IconFamilyContexts family;
  // Owns the contexts until the function returns, since family holds only plain pointers to them.
  std::vector<ContextPtr> kept;
  for (const IconSize& s : kIconSizes) {
    if (!sizeIncluded(options, s.size, document != nullptr, width, height)) continue;
    const bool border = options.blackBorder && !alpha;
    // The frame takes one pixel on each side, so the picture must fit a box two pixels smaller.
    const SInt64 box = border ? s.size - 2 : s.size;
    SInt64 fw = 0, fh = 0;
    fitIconSize(box, box, width, height, &fw, &fh);
    const SInt64 ox = (s.size - fw) / 2, oy = (s.size - fh) / 2;
    // Drawing counts y from the bottom, so the top offset is turned round. A 200 × 100 picture
    // with a frame at size 48 fits as 46 × 23 with ox = 1 and oy = 12, and its rectangle starts at
    // y = 48 - 12 - 23 = 13.
    const CGRect fitted = CGRectMake(CGFloat(ox), CGFloat(s.size - oy - fh), CGFloat(fw), CGFloat(fh));
    ContextPtr picture(ODQCreateXRGBBitmapContext(std::size_t(s.size), std::size_t(s.size)));
    ContextPtr mask(ODQCreateGrayBitmapContext(std::size_t(s.size), std::size_t(s.size), 8));
    if (!picture || !mask) continue;
    fillTopLeftRect(picture.get(), 0, 0, s.size, s.size, 0xFF);
    if (iconImage) ODQCopyContextRect(iconImage, picture.get(), nullptr, ODQGetBitmapContextBounds(iconImage), fitted);
    if (border) {
      // Four strips, one pixel wide, lie just outside the picture; the top and bottom ones include
      // the corners.
      fillTopLeftRect(picture.get(), ox - 1, oy - 1, ox + fw + 1, oy, 0);
      fillTopLeftRect(picture.get(), ox - 1, oy + fh, ox + fw + 1, oy + fh + 1, 0);
      fillTopLeftRect(picture.get(), ox - 1, oy, ox, oy + fh, 0);
      fillTopLeftRect(picture.get(), ox + fw, oy, ox + fw + 1, oy + fh, 0);
    }
    if (!alpha) {
      // Without alpha, the picture's rectangle is opaque, widened by the frame if there is one,
      // and the margin around it is transparent.
      fillTopLeftRect(mask.get(), 0, 0, s.size, s.size, 0);
      const SInt64 g = border ? 1 : 0;
      fillTopLeftRect(mask.get(), ox - g, oy - g, ox + fw + g, oy + fh + g, 0xFF);
    } else {
      // Filling with 0xFF first makes the margin transparent once the inversion below turns it to
      // 0. When transparency is ignored neither step runs, and the whole square, white margin
      // included, stays opaque.
      fillTopLeftRect(mask.get(), 0, 0, s.size, s.size, 0xFF);
      if (!options.ignoreTransparency) {
        ODQCopyContextRect(alpha, mask.get(), nullptr, ODQGetBitmapContextBounds(alpha), fitted);
        UInt8* m = static_cast<UInt8*>(CGBitmapContextGetData(mask.get()));
        for (std::size_t i = 0, n = ODQGetBitmapContextDataSize(mask.get()); i < n; ++i) m[i] = UInt8(255 - m[i]);
      }
    }
    // Works because s is a reference into kIconSizes; a copy would have no position in the table.
    const std::size_t slot = std::size_t(&s - kIconSizes);
    family.image[slot] = picture.get();
    family.mask[slot] = mask.get();
    kept.push_back(std::move(picture));
    kept.push_back(std::move(mask));
  }
  return createIconFamily(family);
}

// Returns noErr on every path: trouble with thumbnails or the fork is not passed on to the caller.
// If no reference to the named file can be made, nothing is done and outRef is left as it was.
OSErr writeIconAndSliceResources(ODBContextManager* /*context*/, ODDocumentData* document, const std::string& name,
                                 FSRef* outRef, CGContextRef image, SInt64 /*width*/, const FSRef* folder,
                                 SInt64 /*height*/, int /*reportMode*/, const T_SavePrefsRecS* savePrefs) {
  const T_BildRecS* r = document ? document->bildPtr() : nullptr;
  // Keeps a damaged or negative count from driving the loop over SliceArr.
  const SInt64 slices = r ? std::clamp<SInt64>(r->SliceAnz, 0, kMaxSlices) : 0;
  FSRef file{};
  if (makeFSRefForNamedChild(folder, name, &file) != noErr) return noErr;
  const bool wantIcon = savePrefs && savePrefs->ResourceAnfuegen && savePrefs->PreviewWithIcon;
  // The custom icon and preview show on this desktop as the file's freedesktop
  // thumbnails, which its file managers read; a "._" companion would be litter no file
  // manager reads. A fork the file already has only loses its old custom icon, and the
  // slices (a part of the document, not a picture of it) still go into the fork.
  bool iconWritten = false;
  if (wantIcon && image) {
    // The thumbnails read the saved picture's own pixels, which stay as they are meanwhile:
    // no copy of the whole picture for them.
    CGPtr<CGImage> picture(ODQCreateSharedImageOfContext(image));
    if (!picture) picture = CGPtr<CGImage>(CGBitmapContextCreateImage(image));
    iconWritten = picture && writeFreedesktopThumbnails(picture.get(), POSIXPathOfFSRef(&file));
  }
  UInt32 dataSize = 0, forkSize = 0;
  getForkSizes(&dataSize, &forkSize, &file);
  // An icon alone opens the fork only if it already has content, which might include an old icon
  // to remove.
  if (slices > 0 || (wantIcon && forkSize > 0)) {
    // Held from opening the fork until it has been closed again.
    ODGlobalLockScope lock(ODGlobalLock::resoureForkOperationLock());
    ResourceMapFile* fork = nullptr;
    // A fork that cannot be read is left alone rather than overwritten.
    if (openResourceMapFile(&file, fsRdWrPerm, &fork) == noErr) {
      OSErr error = noErr;
      if (wantIcon) removeResourceFromMapFile(fork, FOUR_CHAR_CODE("icns"), kCustomIconResourceID);
      for (SInt64 i = 0; i < slices && error == noErr; ++i) {
        const T_SliceRecS& slice = r->SliceArr[i];
        const Rect& q = slice.FrameRect;
        std::vector<UInt8> rect;
        // Stored as four 16-bit values, high byte first, 8 bytes in all: a top of 258 is written
        // as 01 02.
        for (SInt16 v : {q.top, q.left, q.bottom, q.right}) {
          rect.push_back(UInt8(UInt16(v) >> 8));
          rect.push_back(UInt8(v));
        }
        std::string url;
        if (slice.URLStr && *slice.URLStr && GetHandleSize(slice.URLStr) > 0) {
          const UInt8* p = reinterpret_cast<const UInt8*>(*slice.URLStr);
          // The handle holds a length byte followed by the text. The length is limited to what the
          // handle contains: a length byte of 20 in an 11-byte handle yields 10 characters.
          url.assign(reinterpret_cast<const char*>(p + 1),
                     std::min<std::size_t>(p[0], std::size_t(GetHandleSize(slice.URLStr) - 1)));
        }
        error = addResourceToMapFile(fork, FOUR_CHAR_CODE("RECT"), SInt16(kFirstSliceResourceID + i), url,
                                     rect.data(), rect.size());
      }
      // Reached after a failed slice too, since an error only ends the loop.
      closeResourceMapFile(&fork);
    }
  }
  // If an icon was wanted but no thumbnail was written, the flag keeps its present state. It is
  // cleared only when neither an icon nor slices are called for.
  if (iconWritten) setCustomIconFlag(&file);
  else if (!wantIcon && slices == 0 && hasCustomIconFlag(&file)) clearCustomIconFlag(false, &file);
  if (outRef) *outRef = file;
  return noErr;
}

OSErr writeIconResourcesForDocument(ODBContextManager* context, ODDocumentData* document, bool useSelection,
                                    int reportMode, const FSRef* file, const T_SavePrefsRecS* savePrefs) {
  if (!document || !file) return noErr;
  // Falls back to the whole image when a selection is asked for but none exists.
  CGContextRef image = useSelection && getSelectionContext(document) ? getSelectionContext(document)
                                                                      : getCurrentImageContext(document);
  FSRef folder{};
  if (getParentFSRef(file, &folder) != noErr) return noErr;
  // A document without an image still goes on, with size 0 × 0, so that its slices are written.
  const SInt64 w = image ? SInt64(CGBitmapContextGetWidth(image)) : 0;
  const SInt64 h = image ? SInt64(CGBitmapContextGetHeight(image)) : 0;
  return writeIconAndSliceResources(context, document, getNameStringOfFSRef(file), nullptr, image, w, &folder, h,
                                    reportMode, savePrefs);
}

bool saveDocumentAsIconFile(ODBContextManager* context, ODDocumentData* document, CGContextRef image,
                            SInt64 width, SInt64 height, const std::string& name, const FSRef* folder,
                            int reportMode, FSRef* outRef) {
  IconOptions options = iconOptionsFromContext(context);
  // These sizes are switched on whatever the context says, while 48 and 256 follow its settings.
  // The size limits in sizeIncluded still apply when there is a document.
  options.add128 = options.add512 = options.add1024 = true;
  options.blackBorder = false;
  ContextPtr icon(renderIconImage(options, image, width, height));
  // Passes the original width and height, not those of the reduced icon, so the size limits judge
  // the real picture.
  const std::vector<UInt8> family = makeIconFamily(options, document, icon.get(), nullptr, width, height);
  FSIORefNum fork = 0;
  FSRef file{};
  if (!createAndOpenSaveFile(context, name, kApplicationCreator, FOUR_CHAR_CODE("icns"), &fork, false, folder,
                             reportMode, &file))
    return false;
  UInt32 written = 0;
  OSErr error = FSWriteFork(fork, fsFromStart, 0, UInt32(family.size()), family.data(), &written);
  // A short write without an error code counts as an I/O error.
  if (error == noErr && written != family.size()) error = ioErr;
  // A failed write abandons the fork instead of closing it; otherwise the result of closing
  // decides success.
  if (error != noErr) FSAbandonFork(fork);
  else error = FSCloseFork(fork);
  // Set once the file has been opened, even if writing then failed, so callers must go by the
  // return value.
  if (outRef) *outRef = file;
  if (error != noErr) reportFileError(context, error, "", reportMode);
  return error == noErr;
}

}  // namespace od
