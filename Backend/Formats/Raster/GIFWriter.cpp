/*
 * Writes images and films as GIF or JIF99a bytes, or hands whole frames to ImageIO, and edits GIF
 * files that already exist. On the byte path each image is first turned into indices and a
 * palette, then its extensions, descriptor and code size are gathered in a buffer and written, and
 * the coded rows and a zero byte follow through the same open fork. Header, images and the 0x3B
 * trailer must go out in that order, and a failure before the trailer abandons the fork. Images
 * with alpha, or saves with ODSaveGIFVersion 2, take the ImageIO path, which collects all frames
 * before it writes anything. Changes to an existing file read it whole first and then write it
 * anew.
 */
#include "Backend/Formats/Raster/GIFWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "Backend/Formats/Raster/GIFLZW.h"
#include "Backend/Formats/Raster/GIFReader.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Palette/ColorQuantizer.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Services/ToolRunner.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/ODQAlpha.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "Platform/CarbonCore/ReplacingFile.h"
#include "Platform/ImageIO/GIFFrames.h"

namespace od {

namespace {

using ContextPtr = CGPtr<CGContext>;
using ImagePtr = CGPtr<CGImage>;
using Bytes = std::vector<UInt8>;

// The isGIF flag picks one of these two as the file type given to createAndOpenSaveFile.
constexpr OSType kGIFType = FOUR_CHAR_CODE("GIFf");
constexpr OSType kJIFType = FOUR_CHAR_CODE("JIFf");
constexpr SInt32 kSizeMessage = 219;
constexpr SInt32 kFilmMessage = 73;

// A missing store reads as 0 for every key, so without options a GIF gets the GIF87a signature, no
// interlacing and no added delay.
SInt64 option(const ODUserDefaultsStore* options, const char* key) {
  return options ? options->integerForKey(key) : 0;
}

// Appends the low byte first, as GIF stores its numbers: 300 becomes 0x2C, 0x01. Bits above the
// sixteenth are dropped, so callers have to bound the value beforehand.
void gifPutLE16(Bytes& b, SInt64 v) {
  b.push_back(UInt8(v & 0xFF));
  b.push_back(UInt8((v >> 8) & 0xFF));
}

// An empty buffer counts as written and never reaches the fork.
bool gifWriteBytes(ODBContextManager* context, FSIORefNum fork, const Bytes& b, int alertMode) {
  return b.empty() || writeForkBytesReportingError(context, fork, UInt32(b.size()), b.data(), alertMode);
}

/// The indices, palette and depth of one image as it is written.
struct IndexedImage {
  // Packed without row padding: row y starts at y × width, which is the row stride later given to
  // the encoders.
  Bytes indices;           // width × height bytes
  // The length has to match depth exactly, because a reader works out the size of the colour table
  // from the depth bits alone.
  Bytes palette;           // 3 × 2^depth bytes
  SInt32 depth = 8;        // 1 to 8
  SInt32 transparent = -1; // index, or -1
};

/// The colour an image leaves transparent: the document's for the first image, each
/// later frame's own for the frames of a film.
struct ImageTransparency {
  bool active = false;
  SInt32 index = 0;  // grey contexts
  RGBColor rgb{};    // other contexts
};

// Used for still images and for the first image of a film.
ImageTransparency documentTransparency(const T_BildRecS* r) {
  return {r->TransparentAktiv != 0, r->TransparentIndex, r->TransparentRGB};
}

ImageTransparency frameTransparency(const T_FrameRecS& frame) {
  return {frame.FrameTransparentAktiv != 0, frame.FrameTransparentIndex, frame.FrameTransparentRGB};
}

/// Above 8 bits per pixel the colours are reduced to at most 256 (keeping the
/// transparent colour apart); a grey context of 8 bits is written as it is with a grey
/// palette. JIF99a always takes depth 8.
bool indexImage(CGContextRef image, SInt64 width, SInt64 height, bool isGIF, const ImageTransparency& transparency,
                IndexedImage* out) {
  // The size asked for is cut down to what the context really holds, so the row copies below stay
  // inside the bitmap. writeGIFImageBlock repeats the same cut for its descriptor; the two must
  // stay in step, or the width used as row stride would no longer fit the indices.
  const SInt64 w = std::min<SInt64>(width, SInt64(CGBitmapContextGetWidth(image)));
  const SInt64 h = std::min<SInt64>(height, SInt64(CGBitmapContextGetHeight(image)));
  if (w <= 0 || h <= 0) return false;
  out->indices.assign(std::size_t(w * h), 0);
  const std::size_t bpp = CGBitmapContextGetBitsPerPixel(image);
  // Each grey sample serves directly as its own index, so no quantising is needed and no grey
  // level is lost.
  if (bpp == 8 && ODQIsBitmapContextGray(image)) {
    const auto* base = static_cast<const UInt8*>(CGBitmapContextGetData(image));
    const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(image);
    // Rows are copied one at a time because the context may pad its rows beyond w bytes.
    for (SInt64 y = 0; y < h; ++y)
      std::memcpy(out->indices.data() + y * w, base + std::size_t(y) * rowBytes, std::size_t(w));
    out->depth = 8;
    out->palette.resize(768);
    for (int i = 0; i < 256; ++i) out->palette[3 * i] = out->palette[3 * i + 1] = out->palette[3 * i + 2] = UInt8(i);
    // The clamp keeps the index inside the 256 palette entries and inside the single byte it is
    // written to.
    out->transparent = transparency.active ? std::clamp(transparency.index, 0, 255) : -1;
  } else {
    // The quantiser reads 32-bit pixels; other depths are drawn into one first.
    ContextPtr converted;
    // Points at either the caller's context or the converted copy; converted is declared outside
    // the branch so that the copy lives until its pixels have been read.
    CGContextRef source = image;
    if (bpp != 32) {
      converted = ContextPtr(ODQCreateXRGBBitmapContext(std::size_t(w), std::size_t(h)));
      ImagePtr picture(CGBitmapContextCreateImage(image));
      if (!converted || !picture) return false;
      // The rectangle has the full size of the source, not w × h, so the picture is drawn pixel
      // for pixel and never scaled.
      CGContextDrawImage(converted.get(), CGRectMake(0, 0, CGFloat(CGBitmapContextGetWidth(image)),
                                                     CGFloat(CGBitmapContextGetHeight(image))),
                         picture.get());
      source = converted.get();
    }
    const auto* base = static_cast<const UInt8*>(CGBitmapContextGetData(source));
    const SInt64 rowBytes = SInt64(CGBitmapContextGetBytesPerRow(source));
    SInt32 indexBits = 0, transparent = -1, depth = 8;
    // The quantiser sets this to a block that must be released here with freeSizedBlock. The index
    // vector already has its full size, so nothing between the call and the release can throw and
    // lose the block.
    UInt8* indexBuffer = nullptr;
    SInt64 indexRowBytes = 0;
    UInt8 palette[768] = {};
    if (!quantizeARGBToIndexed(w, h, 32, base, rowBytes, 0, nullptr, 0, &indexBits, &indexBuffer, &indexRowBytes,
                               &transparent, palette, 256, 0, nullptr, transparency.active, transparency.rgb,
                               &depth))
      return false;
    // The quantiser's rows may be longer than w, hence the separate stride for the source.
    for (SInt64 y = 0; y < h; ++y)
      std::memcpy(out->indices.data() + y * w, indexBuffer + y * indexRowBytes, std::size_t(w));
    freeSizedBlock(&indexBuffer);
    // The range 1 to 8 keeps the copy below within the 768 bytes of the local palette: depth 4
    // takes 48 bytes, depth 8 all 768.
    out->depth = std::clamp(depth, 1, 8);
    out->palette.assign(palette, palette + 3 * (std::size_t(1) << out->depth));
    out->transparent = transparent;
  }
  // This has to come before the resize below, which then fills the palette up with black: a JIF
  // image quantised to depth 4 grows from 48 to 768 bytes.
  if (!isGIF) out->depth = 8;
  out->palette.resize(3 * (std::size_t(1) << out->depth), 0);
  return true;
}

/// The aspect byte: round(Ydpi / Xdpi × 64 - 15) when it lies in 1 to 241, else 0.
UInt8 aspectByte(const T_BildRecS* r) {
  // Written as a negated comparison so that a resolution that is not a number ends here too, as do
  // zero and negative ones.
  if (!(r->Xdpi > 0) || !(r->Ydpi > 0)) return 0;
  // Equal resolutions give 64 - 15 = 49, which a reader turns back into (49 + 15) / 64 = 1. Twice
  // the vertical resolution gives 113. A zero byte tells the reader that no ratio is given.
  const double v = std::round(r->Ydpi / r->Xdpi * 64.0 - 15.0);
  return (v >= 1 && v <= 241) ? UInt8(v) : 0;
}

/// The delay extension: a graphic control extension with disposal method 2, the delay in
/// hundredths (0xFFFF for delays beyond what 16 bits hold) and the transparent index
/// when there is one.
void writeGIFDelayControlExtension(Bytes& b, SInt64 delayMilliseconds, SInt32 transparent) {
  // The division drops the remainder, so 45 ms becomes 4 hundredths. 655359 ms is the last delay
  // that fits, giving 65535; 655360 would give 65536 and wrap to 0 in 16 bits. Negative delays
  // become 0.
  const SInt64 hundredths = delayMilliseconds > 655359 ? 0xFFFF : std::max<SInt64>(0, delayMilliseconds / 10);
  // The packed byte is 8 for disposal method 2 alone and 9 with the transparency bit set.
  b.insert(b.end(), {0x21, 0xF9, 0x04, UInt8((2 << 2) | (transparent >= 0 ? 1 : 0))});
  gifPutLE16(b, hundredths);
  // The index byte is always present; without the transparency bit a reader ignores the 0 written
  // here.
  b.push_back(UInt8(transparent >= 0 ? transparent : 0));
  b.push_back(0);
}

/// The graphic control extension of a film frame: its delay, disposal method 2.
void writeGIFGraphicControlExtension(Bytes& b, const T_FrameRecS& frame, SInt32 transparent) {
  // DelayZeit is taken as milliseconds and gets the same rounding and limit as the delay from the
  // options.
  writeGIFDelayControlExtension(b, frame.DelayZeit, transparent);
}

/// A comment extension holding the text in sub-blocks of at most 255 bytes.
void writeGIFCommentExtension(Bytes& b, const UInt8* text, std::size_t length) {
  b.push_back(0x21);
  b.push_back(0xFE);
  // A text of 600 bytes becomes blocks of 255, 255 and 90. An empty text would leave an extension
  // without blocks, so the callers check the length first.
  for (std::size_t at = 0; at < length;) {
    const std::size_t n = std::min<std::size_t>(255, length - at);
    b.push_back(UInt8(n));
    b.insert(b.end(), text + at, text + at + n);
    at += n;
  }
  b.push_back(0);
}

/// An XMP application extension: the packet as it is, then the trailer that leads a
/// reader walking sub-blocks to the terminator. A packet holding a zero byte would end
/// that walk early and is left out.
void writeGIFXMPExtension(Bytes& b, const UInt8* packet, std::size_t length) {
  if (length == 0 || std::memchr(packet, 0, length)) return;
  b.insert(b.end(), {0x21, 0xFF, 11});
  b.insert(b.end(), kGIFXMPApplication, kGIFXMPApplication + 11);
  b.insert(b.end(), packet, packet + length);
  // A reader that takes packet bytes for block lengths moves at most 256 bytes at a time, so it
  // cannot jump over this run. Wherever it lands, a byte v has exactly v bytes between itself and
  // the final zero: from 3 it skips 2, 1 and 0 and then reads the terminator. The leading 1 skips
  // 0xFF and lands on 0xFE. Changing the length or order of the run breaks this.
  b.push_back(0x01);
  for (int v = 0xFF; v >= 0; --v) b.push_back(UInt8(v));
  b.push_back(0);
}

/// The logical screen, global colour table, loop extension and (version 1) comment, XMP and
/// transparency of a still image.
void writeGIFHeader(Bytes& b, ODDocumentData* document, SInt64 width, SInt64 height, const IndexedImage& image,
                     bool buildsAnimation, bool isGIF, const ODUserDefaultsStore* options) {
  const T_BildRecS* r = document->bildPtr();
  const SInt64 version = option(options, "ODSaveGIFVersion");
  // JIF99a is used whatever the version option says; for a GIF only version 1 selects GIF89a.
  const char* signature = !isGIF ? "JIF99a" : version == 1 ? "GIF89a" : "GIF87a";
  b.insert(b.end(), signature, signature + 6);
  gifPutLE16(b, width);
  gifPutLE16(b, height);
  // 0xF0 announces a global colour table and 8 bits of colour resolution; the low three bits hold
  // depth - 1. Depth 8 gives 0xF7, and the reader then expects 2^8 entries, which is the palette
  // length indexImage leaves.
  b.push_back(UInt8(0xF0 | (image.depth - 1)));
  b.push_back(0);
  b.push_back(version != 0 ? aspectByte(r) : 0);
  b.insert(b.end(), image.palette.begin(), image.palette.end());
  const bool animation = isFrameAnimationFilm(document);
  // A film follows its own FilmLoop flag. For an animation being built up, the loop option counts
  // only together with the option that creates a film.
  if ((animation && r->FilmLoop) ||
      (buildsAnimation && option(options, "ODSaveOptionGIFLoop") && option(options, "ODSaveOptionGIFCreateFilm"))) {
    // The last three bytes are a loop count of 0, which means repeat without end, and the block
    // terminator.
    static const UInt8 kLoop[] = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0',
                                  0x03, 0x01, 0x00, 0x00, 0x00};
    b.insert(b.end(), std::begin(kLoop), std::end(kLoop));
  }
  if (version == 1) {
    if (r->KommentarPtr) {
      const auto* text = static_cast<const UInt8*>(r->KommentarPtr);
      // The search for the closing zero stops at the end of the block, so a text that fills its
      // block without one is still read within bounds.
      const std::size_t length = strnlen(reinterpret_cast<const char*>(text), getSizedBlockSize(text));
      if (length > 0) writeGIFCommentExtension(b, text, length);
    }
    if (r->XMPHdl)
      writeGIFXMPExtension(b, reinterpret_cast<const UInt8*>(*r->XMPHdl), std::size_t(GetHandleSize(r->XMPHdl)));
    // An animation is left out here because writeGIFImageBlock gives each of its frames a control
    // extension that already carries the transparent index.
    if (!animation && r->TransparentAktiv && image.transparent >= 0) {
      b.insert(b.end(), {0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, UInt8(image.transparent), 0x00});
    }
  }
}

/// The image descriptor at (left, top) of width × height, with the image's own colour
/// table when one is given.
void writeGIFImageDescriptor(Bytes& b, SInt64 left, SInt64 top, SInt64 width, SInt64 height, bool interlaced,
                             const IndexedImage* localTable) {
  b.push_back(0x2C);
  gifPutLE16(b, left);
  gifPutLE16(b, top);
  gifPutLE16(b, width);
  gifPutLE16(b, height);
  if (localTable) {
    // Depth 4 with interlacing gives 0x80 | 0x40 | 3 = 0xC3, followed by 16 colours. Without a
    // local table the image uses the global one from the header.
    b.push_back(UInt8(0x80 | (interlaced ? 0x40 : 0) | (localTable->depth - 1)));
    b.insert(b.end(), localTable->palette.begin(), localTable->palette.end());
  } else {
    b.push_back(interlaced ? 0x40 : 0);
  }
}

/// The extensions, descriptor and data of one image (and the header before the first).
bool writeGIFImageBlock(ODBContextManager* context, ODDocumentData* document, FSIORefNum fork, CGContextRef image,
                        SInt64 left, SInt64 top, SInt64 width, SInt64 height, bool interlaced, bool localTable,
                        bool withHeader, bool buildsAnimation, bool isGIF, const ODUserDefaultsStore* options,
                        int alertMode, ProgressReporter* progress, SInt32 frameIndex, SInt64 screenWidth,
                        SInt64 screenHeight) {
  // Settled before anything is written, because the descriptor's interlace bit and the row order
  // further down both depend on this flag and have to agree.
  if (height < 8) interlaced = false;
  const T_BildRecS* r = document->bildPtr();
  const bool animation = isFrameAnimationFilm(document) && r->FilmPtr;
  // A later frame of a film has its own transparent colour (the document's belongs to
  // the first image): taking the document's lost every later frame's transparency.
  const bool laterFrame = animation && !withHeader && frameIndex >= 1 && frameIndex < kFilmFrameCapacity;
  // The range check in laterFrame guards this array access. The first image and images appended to
  // a file use the document's transparency.
  const ImageTransparency transparency =
      laterFrame ? frameTransparency(r->FilmPtr->BildArr[frameIndex]) : documentTransparency(r);
  IndexedImage indexed;
  if (!indexImage(image, width, height, isGIF, transparency, &indexed)) return false;
  // From here on width and height describe the pixels actually indexed. The logical screen keeps
  // its own size from screenWidth and screenHeight.
  width = std::min<SInt64>(width, SInt64(CGBitmapContextGetWidth(image)));
  height = std::min<SInt64>(height, SInt64(CGBitmapContextGetHeight(image)));
  // With transparency inactive any index from the quantiser is ignored, so no control extension
  // marks a colour as transparent by accident.
  const SInt32 transparent = transparency.active ? indexed.transparent : -1;

  Bytes b;
  if (withHeader) writeGIFHeader(b, document, screenWidth, screenHeight, indexed, buildsAnimation, isGIF, options);
  // An image appended to a file comes with no header and frameIndex 0, so it gets no film delay
  // here; its delay comes from the options in the next step. The control extension must directly
  // precede the image it applies to, hence its place after the header.
  if (animation && (withHeader || frameIndex >= 1) && frameIndex < kFilmFrameCapacity)
    writeGIFGraphicControlExtension(b, r->FilmPtr->BildArr[withHeader ? 0 : frameIndex], transparent);
  if (buildsAnimation && option(options, "ODSaveOptionGIFCreateFilm"))
    writeGIFDelayControlExtension(b, option(options, "ODSaveOptionGIFDelay"), transparent);
  writeGIFImageDescriptor(b, left, top, width, height, interlaced, localTable ? &indexed : nullptr);
  // GIF's LZW coding starts at a code size of 2, so a two-colour image of depth 1 still writes 2
  // here. JIF images arrive with depth 8.
  b.push_back(UInt8(isGIF ? std::max(indexed.depth, 2) : indexed.depth));
  if (!gifWriteBytes(context, fork, b, alertMode)) return false;

  const UInt8* rows = indexed.indices.data();
  Bytes passOrder;
  if (interlaced) {
    passOrder.resize(indexed.indices.size());
    static constexpr SInt64 kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    SInt64 at = 0;
    // For 10 rows the passes store 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7 and 9. The
    // counter at advances once per row across all passes, so every row is placed exactly once.
    for (int pass = 0; pass < 4; ++pass)
      for (SInt64 y = kStart[pass]; y < height; y += kStep[pass], ++at)
        std::memcpy(passOrder.data() + at * width, rows + y * width, std::size_t(width));
    rows = passOrder.data();
  }
  const bool encoded =
      isGIF ? encodeGIFLZW(context, fork, 8, width, rows, SInt32(width), SInt32(height), alertMode, progress,
                           indexed.depth)
            : encodeJIFDeflate(context, fork, 8, width, rows, SInt32(width), SInt32(height), alertMode, progress);
  if (!encoded) return false;
  // A block of length zero ends the image data; it is written here for both encoders.
  const Bytes terminator{0};
  return gifWriteBytes(context, fork, terminator, alertMode);
}

bool tooLargeForGIF(ODBContextManager* context, SInt64 width, SInt64 height, const std::string& name, int alertMode) {
  if (width <= kGIFMaxSaveDimension && height <= kGIFMaxSaveDimension) return false;
  // Without a context the size is still refused, only without a message.
  if (context) reportNumberedMessage(*context, kSizeMessage, name, "GIF", SInt16(alertMode));
  return true;
}

/// Frames written besides the first: a frame animation of two frames or more, unless
/// only the current image is asked for.
bool writesFilm(ODDocumentData* document, bool currentImageOnly) {
  const T_BildRecS* r = document->bildPtr();
  // A true result also guarantees that FilmPtr is set, so callers read BildArr without checking
  // again.
  return !currentImageOnly && isFrameAnimationFilm(document) && r->FilmPtr && r->FilmBilderAnz >= 2;
}

/// A film that is not written as frames: the user is told how to save one.
void tellAboutUnwrittenFilm(ODBContextManager* context, ODDocumentData* document, bool currentImageOnly,
                            int alertMode) {
  const T_BildRecS* r = document->bildPtr();
  // Only alert mode 0 shows the message, and a document whose FilmTyp is blank has no film to
  // mention.
  if (!currentImageOnly && r->FilmTyp != kBlankFourCharCode && alertMode == 0 && context)
    reportNumberedMessage(*context, kFilmMessage, document->displayName(), std::string_view(), SInt16(alertMode));
}

/// The picture of a context with its transparency: an alpha context masks it; without
/// one the transparent colour (for a grey context its palette entry) is keyed out.
CGImageRef createTransparentImage(CGContextRef image, CGContextRef alpha, bool transparent, RGBColor colour) {
  // When an alpha context is given, the transparent colour is not looked at. The caller owns the
  // returned image and has to release it; both callers here keep it in an ImagePtr.
  if (alpha) {
    ContextPtr masked(ODQCreateMaskedAlphaCopyOfContext(image, alpha));
    return masked ? CGBitmapContextCreateImage(masked.get()) : nullptr;
  }
  ImagePtr plain(CGBitmapContextCreateImage(image));
  // From here on a failed step hands back the plain picture, so the image is still saved, just
  // without its transparency.
  if (!transparent || !plain) return plain.take();
  // RGBColor components run from 0 to 65535 and are scaled to the range 0 to 1.
  CGPtr<CGColor> key(CGColorCreateGenericRGB(colour.red / 65535.0, colour.green / 65535.0, colour.blue / 65535.0, 1));
  ImagePtr keyed(ODQCreateImageMaskingColor(plain.get(), key.get(), 0));
  if (!keyed) return plain.take();
  // Drawing the keyed image into an ARGB bitmap turns the colour mask into actual alpha values in
  // the pixels.
  ContextPtr argb(ODQCreateARGBBitmapContext(CGImageGetWidth(keyed.get()), CGImageGetHeight(keyed.get())));
  if (!argb) return plain.take();
  CGContextDrawImage(argb.get(),
                     CGRectMake(0, 0, CGFloat(CGImageGetWidth(keyed.get())), CGFloat(CGImageGetHeight(keyed.get()))),
                     keyed.get());
  return CGBitmapContextCreateImage(argb.get());
}

}  // namespace

bool writeGIFImageThroughImageIO(ODBContextManager* context, ODDocumentData* document, CGContextRef image,
                                 CGContextRef alpha, SInt64 width, SInt64 height, const FSRef* parent,
                                 const std::string& name, bool currentImageOnly, bool buildsAnimation,
                                 bool /*isGIF*/, const ODUserDefaultsStore* options, int alertMode,
                                 ProgressReporter* /*progress*/, FSRef* newFile, bool useImageOptim) {
  if (!document || !image || !parent) return false;
  if (tooLargeForGIF(context, width, height, name, alertMode)) return false;
  const T_BildRecS* r = document->bildPtr();
  const std::string path = POSIXPathOfFSRef(parent) + "/" + name;
  const bool film = writesFilm(document, currentImageOnly);

  std::vector<GIFFrameToWrite> frames;
  // Owns the images while frames only borrows their pointers, so it has to live until the write is
  // done. Growing this vector moves the owners but not the images, and the borrowed pointers stay
  // valid.
  std::vector<ImagePtr> held;
  // A grey context has no RGB key of its own: its transparent index is looked up in the document's
  // palette, clamped to the 256 entries.
  const RGBColor key = ODQIsBitmapContextGray(image) ? r->Palette[std::clamp(r->TransparentIndex, 0, 255)]
                                                     : r->TransparentRGB;
  held.emplace_back(createTransparentImage(image, alpha, r->TransparentAktiv != 0, key));
  if (!held.back()) return false;
  frames.push_back({held.back().get(), film ? r->FilmPtr->BildArr[0].DelayZeit : 0});
  if (film) {
    for (SInt32 i = 1; i < std::min(r->FilmBilderAnz, kMaxFilmFrames); ++i) {
      const T_FrameRecS& frame = r->FilmPtr->BildArr[i];
      // Frames without a context are passed over, so the file can hold fewer frames than
      // FilmBilderAnz.
      if (!frame.frameContext) continue;
      RGBColor frameKey = frame.FrameTransparentRGB;
      if (ODQIsBitmapContextGray(frame.frameContext) && frame.FramePalettePtr)
        frameKey = frame.FramePalettePtr[std::clamp(frame.FrameTransparentIndex, 0, 255)];
      held.emplace_back(createTransparentImage(frame.frameContext, nullptr,
                                               frame.FrameTransparentAktiv && !ODQHasBitmapContextAlpha(frame.frameContext),
                                               frameKey));
      if (!held.back()) return false;
      frames.push_back({held.back().get(), frame.DelayZeit});
    }
  } else {
    tellAboutUnwrittenFilm(context, document, currentImageOnly, alertMode);
  }
  const bool loops = (film && r->FilmLoop) || (buildsAnimation && option(options, "ODSaveOptionGIFLoop") &&
                                               option(options, "ODSaveOptionGIFCreateFilm"));
  if (!writeGIFFramesThroughImageIO(path, frames, loops ? 10000 : -1)) {
    reportFileError(context, ioErr, name, alertMode);
    return false;
  }
  // Optimising works on the finished file by name, so it can only follow a successful write.
  if (useImageOptim) optimiseSavedFile(parent, name);
  if (newFile) makeFSRefForNamedChild(parent, name, newFile);
  return true;
}

bool writeGIFImage(ODBContextManager* context, ODDocumentData* document, CGContextRef image, CGContextRef alpha,
                   SInt64 width, SInt64 height, const FSRef* parent, const std::string& name, bool currentImageOnly,
                   bool buildsAnimation, bool isGIF, const ODUserDefaultsStore* options, int alertMode,
                   ProgressReporter* progress, FSRef* newFile, bool useImageOptim) {
  if (!document || !image || width <= 0 || height <= 0) return false;
  if (tooLargeForGIF(context, width, height, name, alertMode)) return false;
  // The byte path writes at most one transparent index per image and cannot take an alpha context,
  // so such images go to ImageIO.
  if (alpha || option(options, "ODSaveGIFVersion") == 2)
    return writeGIFImageThroughImageIO(context, document, image, alpha, width, height, parent, name,
                                       currentImageOnly, buildsAnimation, isGIF, options, alertMode, progress,
                                       newFile, useImageOptim);
  try {
    FSIORefNum fork = 0;
    if (!createAndOpenSaveFile(context, name, kApplicationCreator, isGIF ? kGIFType : kJIFType, &fork, false, parent,
                               alertMode, newFile))
      return false;
    const bool interlaced = option(options, "ODSaveGIFInterlaced") != 0;
    // The first image writes the header and uses its palette as the global table; each later frame
    // below brings a local table, since it is quantised on its own.
    bool ok = writeGIFImageBlock(context, document, fork, image, 0, 0, width, height, interlaced, false, true,
                                 buildsAnimation, isGIF, options, alertMode, progress, 0, width, height);
    T_BildRecS* r = document->bildPtr();
    if (ok && writesFilm(document, currentImageOnly)) {
      for (SInt32 i = 1; ok && i < std::min(r->FilmBilderAnz, kMaxFilmFrames); ++i) {
        const T_FrameRecS& frame = r->FilmPtr->BildArr[i];
        if (!frame.frameContext) continue;
        // Places the frame on the logical screen, which keeps the size of the first image.
        // writeGIFImageBlock cuts the rectangle's size further if the frame's context is smaller.
        const LongRectangleS& fr = frame.FrameRect;
        ok = writeGIFImageBlock(context, document, fork, frame.frameContext, fr.left, fr.top, fr.right - fr.left,
                                fr.bottom - fr.top, interlaced, true, false, false, isGIF, options, alertMode,
                                progress, i, width, height);
      }
    } else if (ok) {
      tellAboutUnwrittenFilm(context, document, currentImageOnly, alertMode);
    }
    if (ok) ok = gifWriteBytes(context, fork, Bytes{0x3B}, alertMode);
    if (!ok) {
      // A file without its trailer is no file: the old one stays.
      FSAbandonFork(fork);
      return false;
    }
    // The result of closing counts as part of the save: an error here is reported and the
    // optimiser is not run.
    const OSErr closed = FSCloseFork(fork);
    if (closed != noErr) {
      reportFileError(context, closed, name, alertMode);
      return false;
    }
    if (useImageOptim) optimiseSavedFile(parent, name);
    return true;
  } catch (const std::bad_alloc&) {
    reportFileError(context, memFullErr, name, alertMode);
    return false;
  }
}

// ---- Adding to existing files --------------------------------------------------------------

namespace {

/// The whole file, read through aliases and links.
bool readWholeFile(const FSRef* file, Bytes* out) {
  void* block = nullptr;
  UInt32 length = 0;
  if (readWholeDataForkResolvingLinks(file, &block, &length) != noErr || !block) return false;
  const auto* bytes = static_cast<const UInt8*>(block);
  out->assign(bytes, bytes + length);
  // The bytes have been copied to the vector, and the block handed over by the read is this
  // method's to free.
  freeSizedBlockRaw(&block);
  return true;
}

// "/a/b.gif" gives "/a"; a bare "b.gif" gives ".", the current folder.
std::string parentPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

bool appendGIFFrameToFile(ODBContextManager* context, ODDocumentData* document, const FSRef* file, bool isGIF,
                          int alertMode, SInt64 canvasWidth, SInt64 canvasHeight, const ODUserDefaultsStore* options) {
  if (!document || !file) return false;
  CGContextRef image = getCurrentImageContext(document);
  // Decided before the check for a missing image, since the ImageIO variant makes its own.
  if (option(options, "ODSaveGIFVersion") == 2 || getCurrentAlphaContext(document))
    return appendImageToGIFThroughImageIO(document, file, options);
  if (!image) return false;
  const SInt64 width = document->bildPtr()->Breite, height = document->bildPtr()->Hoehe;
  SInt64 left = 0, top = 0;
  if (option(options, "ODSaveOptionGIFCenter")) {
    // A 60 pixel wide image on a 100 pixel canvas starts at 20. An image larger than the canvas
    // starts at 0, because the descriptor has no negative positions.
    left = std::max<SInt64>(0, (canvasWidth - width) / 2);
    top = std::max<SInt64>(0, (canvasHeight - height) / 2);
  }
  try {
    Bytes old;
    if (!readWholeFile(file, &old) || old.empty()) return false;
    // The new image goes where the trailer was: the file loses exactly its last byte.
    old.pop_back();
    // The file is rebuilt beside itself and takes the old one's place only when complete.
    const std::string path = POSIXPathOfFSRef(file);
    FSRef folder;
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(parentPath(path).c_str()), &folder, nullptr) != noErr)
      return false;
    FSIORefNum fork = 0;
    if (!createAndOpenSaveFile(context, getNameStringOfFSRef(file), kApplicationCreator, isGIF ? kGIFType : kJIFType,
                               &fork, false, &folder, alertMode))
      return false;
    // The old bytes go first and already contain the header, so the image is written without one
    // and with a local table; the old global table belongs to the earlier images. Passing true for
    // buildsAnimation lets the delay option apply. The && chain stops at the first failed write.
    bool ok = gifWriteBytes(context, fork, old, alertMode) &&
              writeGIFImageBlock(context, document, fork, image, left, top, width, height,
                                 option(options, "ODSaveGIFInterlaced") != 0, true, false, true, isGIF, options,
                                 alertMode, nullptr, 0, width, height) &&
              gifWriteBytes(context, fork, Bytes{0x3B}, alertMode);
    if (!ok) {
      FSAbandonFork(fork);
      return false;
    }
    return FSCloseFork(fork) == noErr;
  } catch (const std::bad_alloc&) {
    reportFileError(context, memFullErr, std::string(), alertMode);
    return false;
  }
}

namespace {

/// The images of a GIF file as they are shown, with their delays and the loop count.
struct ShownImages {
  // images and delays run in parallel: entry i of one belongs to entry i of the other.
  std::vector<ImagePtr> images;
  std::vector<SInt32> delays;
  SInt32 loopCount = 0;
};

bool readShownImages(const FSRef* file, ShownImages* out) {
  Bytes bytes;
  if (!readWholeFile(file, &bytes)) return false;
  auto record = std::make_unique<GIFFramesRecord>();
  // A file of more frames than a record holds is not rewritten from its first ones.
  if (readGIFFramesThroughImageIO(bytes.data(), bytes.size(), record.get(), false) != 0 || record->cutShort) {
    // Released on this path too, since a reading that was cut short has already filled part of the
    // record.
    releaseGIFFrames(record.get());
    return false;
  }
  for (SInt32 i = 0; i < record->imageCount; ++i) {
    // The image keeps its own hold on the pixels, so it outlasts the contexts that
    // releaseGIFFrames gives up below.
    out->images.emplace_back(CGBitmapContextCreateImage(record->contexts[i]));
    out->delays.push_back(record->delays[i]);
  }
  out->loopCount = record->loopCount;
  releaseGIFFrames(record.get());
  return !out->images.empty();
}

// The result only borrows the images, so the ShownImages it came from must outlive it.
std::vector<GIFFrameToWrite> framesOf(const ShownImages& shown) {
  std::vector<GIFFrameToWrite> frames;
  for (std::size_t i = 0; i < shown.images.size(); ++i) frames.push_back({shown.images[i].get(), shown.delays[i]});
  return frames;
}

}  // namespace

bool appendImageToGIFThroughImageIO(ODDocumentData* document, const FSRef* file, const ODUserDefaultsStore* options) {
  if (!document || !file) return false;
  CGContextRef image = getCurrentImageContext(document);
  if (!image) return false;
  ShownImages shown;
  if (!readShownImages(file, &shown)) return false;
  // Only the alpha context makes pixels transparent here; the document's transparent colour is not
  // applied.
  ImagePtr added(createTransparentImage(image, getCurrentAlphaContext(document), false, RGBColor{}));
  if (!added) return false;
  std::vector<GIFFrameToWrite> frames = framesOf(shown);
  frames.push_back({added.get(), option(options, "ODSaveOptionGIFCreateFilm")
                                     ? SInt32(option(options, "ODSaveOptionGIFDelay"))
                                     : 0});
  // The whole file is written again from its shown frames plus the new one. A positive loop count
  // is carried over; 0 becomes -1.
  return writeGIFFramesThroughImageIO(POSIXPathOfFSRef(file), frames, shown.loopCount > 0 ? shown.loopCount : -1);
}

bool appendGIFFileImages(const FSRef* source, const FSRef* destination) {
  if (!source || !destination) return false;
  ShownImages to, from;
  // Both files are read completely before anything is written, so a failure in either leaves the
  // destination untouched, and source and destination may even be the same file.
  if (!readShownImages(destination, &to) || !readShownImages(source, &from)) return false;
  std::vector<GIFFrameToWrite> frames = framesOf(to);
  const std::vector<GIFFrameToWrite> more = framesOf(from);
  frames.insert(frames.end(), more.begin(), more.end());
  // The destination's frames come first and its loop count decides; that of the source is dropped.
  return writeGIFFramesThroughImageIO(POSIXPathOfFSRef(destination), frames, to.loopCount > 0 ? to.loopCount : -1);
}

// Replaces the comments in front of the first image with the given one; a null comment just
// removes them. Returns paramErr without a file, memFullErr when the file cannot be read, is
// shorter than 13 bytes or memory runs out, and ioErr when the replacement fails.
OSErr writeGIFFileComment(ODBContextManager* /*context*/, const void* comment, const FSRef* file) {
  if (!file) return paramErr;
  Bytes old;
  try {
    if (!readWholeFile(file, &old)) return memFullErr;
    const SInt64 n = SInt64(old.size());
    // 13 bytes are the signature of 6 plus the logical screen descriptor of 7; the flags at offset
    // 10 are read only once these are known to exist.
    if (n < 13) return memFullErr;
    SInt64 at = 13;
    // The low three bits n stand for 2^(n + 1) colours of 3 bytes: n = 3 gives 48 bytes, n = 7
    // gives 768.
    if (old[10] & 0x80) at += 3 * (SInt64(2) << (old[10] & 7));
    at = std::min(at, n);
    Bytes out(old.begin(), old.begin() + at);
    // Extensions in front of the first image: comments go, the others stay whole.
    while (at < n && old[at] == 0x21) {
      // Remembers where the extension begins, so that one that is kept can be copied with its
      // introducer, label, sub-blocks and terminator.
      const SInt64 start = at;
      at += 2;
      while (at < n && old[at] != 0) at += SInt64(old[at]) + 1;
      // Steps over the terminator. The limit n matters for a file that ends inside an extension,
      // where the walk may already have passed the end.
      at = std::min(at + 1, n);
      if (start + 1 < n && old[start + 1] != 0xFE) out.insert(out.end(), old.begin() + start, old.begin() + at);
    }
    const auto* text = static_cast<const UInt8*>(comment);
    const std::size_t length = text ? std::size_t(getSizedBlockSize(text)) : 0;
    // The new comment follows the extensions that were kept and stands directly before the first
    // image.
    if (length > 0) writeGIFCommentExtension(out, text, length);
    // Everything from the first image on is copied unchanged, including comments that stand
    // between or after images.
    out.insert(out.end(), old.begin() + at, old.end());
    // The new content replaces the file whole: a shorter file leaves nothing of the
    // old one behind it, and a failed write leaves the old one as it was.
    return replaceFileContents(POSIXPathOfFSRef(file), out.data(), out.size()) ? OSErr(noErr) : OSErr(ioErr);
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
}

}  // namespace od
