/*
 * Turns one sprite of a sprite area into the document's current layer, with its resolution,
 * palette and mask alpha. The area header is checked first, then a walk along the next-sprite
 * offsets fills a SpriteHeader that the later steps work from. Its mode word settles the depth,
 * and width, default colours, row decoding and crop follow from that. The mask comes last because
 * its columns must match the cropped picture.
 */
#include "Backend/Formats/Minor/Handheld/RISCOSSprite.h"

#include <algorithm>
#include <cstring>

#include "Backend/Formats/Minor/Handheld/PalmDatabase.h"
#include "Backend/Formats/Minor/MinorSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/StringLists/MessageReporting.h"

namespace od {

namespace {

constexpr SInt32 kIllegalModeMessage = 91;
constexpr SInt64 kSpriteHeaderBytes = 44;
constexpr SInt64 kMaxSprites = 256;

// The offsets next, image and mask count from start, not from the beginning of the file.
// widthWords and lines are true counts, one more than the file stores.
struct SpriteHeader {
  SInt64 start = 0;  // file offset of the sprite
  SInt64 next = 0, widthWords = 0, lines = 0, firstBit = 0, lastBit = 0, image = 0, mask = 0;
  UInt32 mode = 0;
};

// Fails unless the whole header lies inside the file. The offsets it stores are unchecked, so
// callers must test them before use. The bit numbers are masked to 0..31, which keeps the crop
// sums from going negative.
bool readSpriteHeader(const CodecReadArgs& args, SInt64 start, SpriteHeader* h) {
  if (start < 0 || start > args.length - kSpriteHeaderBytes) return false;
  const UInt8* p = args.bytes + start;
  h->start = start;
  h->next = minorLE32(p);
  h->widthWords = SInt64(minorLE32(p + 16)) + 1;
  h->lines = SInt64(minorLE32(p + 20)) + 1;
  h->firstBit = minorLE32(p + 24) & 31;
  h->lastBit = minorLE32(p + 28) & 31;
  h->image = minorLE32(p + 32);
  h->mask = minorLE32(p + 36);
  h->mode = minorLE32(p + 40);
  return true;
}

void reportIllegalMode(const CodecReadArgs& args) {
  if (args.context) reportNumberedMessage(*args.context, kIllegalModeMessage, args.fileName, "", SInt16(args.alertKind));
}

/// The colours of a sprite's own palette words (red, green, blue in bytes 1 to 3). Of more
/// words than the depth has colours, each pair gives one entry, the second word winning.
void applySpritePalette(const CodecReadArgs& args, const SpriteHeader& h, SInt64 depth, RGBColor* palette) {
  if (h.image <= kSpriteHeaderBytes) return;
  const SInt64 words = (std::min(h.image, args.length - h.start) - kSpriteHeaderBytes) / 4;
  // At 4 bits an image offset of 172 gives (172 - 44) / 4 = 32 words for 16 colours, so words 6
  // and 7 both go to entry 3. An offset of 108 gives 16 words, one an entry.
  const bool pairs = words > (SInt64(1) << depth);
  for (SInt64 i = 0; i < words; ++i) {
    const SInt64 entry = pairs ? i / 2 : i;
    if (entry >= 256) break;
    const UInt8* w = args.bytes + h.start + kSpriteHeaderBytes + 4 * i;
    palette[entry] = RGBColor{UInt16(w[1] * 257), UInt16(w[2] * 257), UInt16(w[3] * 257)};
  }
}

/// The layer's alpha from the mask world (any set pixel opaque), columns from left on.
void setSpriteMaskAlpha(ODDocumentData* document, const ODGWorld* mask, SInt64 depth, SInt64 left, SInt64 width,
                        SInt64 height) {
  CGContextRef alpha = ODQCreateGrayBitmapContext(std::size_t(width), std::size_t(height), 8);
  if (!alpha) return;
  auto* pixels = static_cast<UInt8*>(CGBitmapContextGetData(alpha));
  const SInt64 rowBytes = SInt64(CGBitmapContextGetBytesPerRow(alpha));
  const UInt32 ones = (1u << depth) - 1;
  for (SInt64 y = 0; y < height; ++y) {
    const UInt8* in = mask->pixels + y * mask->rowBytes;
    UInt8* out = pixels + y * rowBytes;
    for (SInt64 x = 0; x < width; ++x) {
      const SInt64 bit = (left + x) * depth;
      // The world's pixels lie most significant first: at depth 4, left 2 and x 1 give bit 12, the
      // low half of byte 1.
      const UInt32 v = (in[bit >> 3] >> (8 - depth - (bit & 7))) & ones;
      out[x] = v != 0 ? 0 : 255;  // 0 opaque, 255 transparent
    }
  }
  setCurrentAlphaContext(document, alpha);
  CGContextRelease(alpha);
}

}  // namespace

// The table holds two bytes for each of 256 modes, hence the 512-byte minimum, and the depth is
// the first of the two. A failed read or a depth other than 1, 2, 4 or 8 gives 0.
SInt32 riscOSModeDepth(SInt32 mode) {
  if (mode < 0 || mode > 255) return 0;
  void* block = nullptr;
  UInt32 length = 0;
  SInt32 depth = 0;
  if (readResourcesFileIntoBlock("riscos_modes", &block, &length) == noErr && block &&
      std::min<UInt64>(length, getSizedBlockSize(block)) >= 512)
    depth = static_cast<const UInt8*>(block)[2 * mode];
  freeSizedBlock(&block);
  return depth == 1 || depth == 2 || depth == 4 || depth == 8 ? depth : 0;
}

bool readRISCOSSprite(const CodecReadArgs& args) {
  const UInt8* b = args.bytes;
  if (!args.document || !b || args.length < 12 + kSpriteHeaderBytes) return false;
  const SInt64 count = minorLE32(b), first = minorLE32(b + 4), free = minorLE32(b + 8);
  // Offsets count from 4 bytes before the file, so 16 is the first byte after the 12-byte area
  // header, and a 60-byte file needs a free offset of 64.
  if (count < 1 || count > kMaxSprites || first < 16 || first >= args.length || free - 4 != args.length) return false;

  // The chosen sprite, by the next-sprite offsets from the first; an offset that does not
  // move forward to a whole header inside the file ends the walk.
  const SInt32 index = chooseSubImage(args, SInt32(count));
  SpriteHeader h;
  if (!readSpriteHeader(args, first - 4, &h)) return false;
  // Each step must move on by at least a header, so an offset of 0 cannot loop on one sprite.
  // Sprites of 48 and 52 bytes put the third at 12 + 48 + 52 = 112.
  for (SInt32 i = 0; i < index; ++i)
    if (h.next < kSpriteHeaderBytes || !readSpriteHeader(args, h.start + h.next, &h)) return false;

  // The top five bits are the type: 0x201680B5 gives type 4, so 8 bits a pixel, and 90 dpi from
  // each of the two 13-bit fields. Type 0 means an old mode number in the low byte; types above 8
  // leave the depth 0.
  const UInt32 type = h.mode >> 27;
  static constexpr SInt32 kTypeDepth[9] = {0, 1, 2, 4, 8, 16, 32, 32, 32};
  SInt64 depth = 0, xdpi = 90, ydpi = 90;
  if (type == 0) {
    const SInt32 mode = SInt32(h.mode & 0xFF);
    depth = riscOSModeDepth(mode);
    if (mode == 0 || mode == 8 || mode == 12 || mode == 15) ydpi = 45;
  } else if (type <= 8) {
    depth = kTypeDepth[type];
    xdpi = (h.mode >> 1) & 0x1FFF, ydpi = (h.mode >> 14) & 0x1FFF;
  }
  if (depth == 0) {
    reportIllegalMode(args);
    return false;
  }

  const SInt64 width = h.widthWords * 32 / depth, height = h.lines;
  // The rows must start inside the file and the picture fit what the file can fill.
  if (h.image < kSpriteHeaderBytes || h.image >= args.length - h.start) return false;
  if (!layerFitsDataBudget(width, height, depth, args.length)) {
    reportPictureSizeRefused(args.context, args.fileName, width, height, args.alertKind);
    return false;
  }
  T_BildRecS* rec = args.document->bildPtr();
  RGBColor palette[256]{};
  if (depth == 1) {
    assignRGBColor8(&palette[0], 255, 255, 255);
    assignRGBColor8(&palette[1], 0, 0, 0);
  } else if (depth <= 8) {
    loadBundleColorTable(depth == 2 ? 133 : depth == 4 ? 132 : 130, palette);
  }
  // Laid over the defaults, so a short palette changes only the entries it has.
  if (depth <= 8) applySpritePalette(args, h, depth, palette);

  startLoadTiming(args.document);
  setImageDimensions(args.document, width, height);
  rec->BitsProPixel = depth == 16 ? 32 : depth;
  rec->Xdpi = double(xdpi), rec->Ydpi = double(ydpi);
  std::memcpy(rec->Palette, palette, sizeof palette);
  disposeODGWorld(&rec->BildODGWorldPtr);
  const SInt64 imageAt = h.start + h.image;
  if (!createODGWorldFromPackedRows(args.context, &rec->BildODGWorldPtr, width, height, depth, b + imageAt,
                                    args.length - imageAt, SInt32(type), args.alertKind))
    return false;
  if (depth == 16) {
    // Little-endian words with red in the low five bits, blue in the high: swapped into
    // the world's x-5-5-5 with red on top.
    ODGWorld* world = rec->BildODGWorldPtr;
    for (SInt64 y = 0; y < height; ++y) {
      UInt8* p = world->pixels + y * world->rowBytes;
      for (SInt64 x = 0; x < width; ++x, p += 2) {
        const UInt32 v = UInt32(p[0]) << 8 | p[1];
        // Red 0x001F becomes 0x7C00, green stays in place and the top bit drops out.
        const UInt32 swapped = (v & 0x1F) << 10 | (v & 0x3E0) | ((v >> 10) & 0x1F);
        p[0] = UInt8(swapped >> 8), p[1] = UInt8(swapped);
      }
    }
  }
  commitODGWorldToCurrentLayerWithMode(args.document, false, false, depth != 16);

  // The columns the first and last bit used leave out.
  const SInt64 left = h.firstBit / depth, right = (31 - h.lastBit) / depth;
  SInt64 shown = width;
  if ((left != 0 || right != 0) && width - left - right > 0) {
    shown = width - left - right;
    CGContextRef whole = getCurrentImageContext(args.document);
    if (CGContextRef cropped = whole ? ODQCreateCroppedBitmapContext(whole, CGRectMake(CGFloat(left), 0, CGFloat(shown),
                                                                                       CGFloat(height)))
                                     : nullptr) {
      setCurrentImageContext(args.document, cropped);
      CGContextRelease(cropped);
      setImageDimensions(args.document, shown, height);
    }
  }

  bool result = true;
  // Equal offsets mean there is no mask. A mask offset out of range is passed over and the picture
  // still counts as read, but a mask that fails to decode makes the result false.
  if (h.mask != h.image) {
    // New-style masks are one bit a pixel, old-style ones of the sprite's depth.
    const SInt64 maskDepth = type == 0 ? depth : 1;
    const SInt64 maskAt = h.start + h.mask;
    ODGWorld* mask = nullptr;
    if (h.mask >= kSpriteHeaderBytes && h.mask < args.length - h.start) {
      result = createODGWorldFromPackedRows(args.context, &mask, width, height, maskDepth, b + maskAt,
                                            args.length - maskAt, SInt32(type), args.alertKind);
      // Without a crop the mask also starts at column 0; otherwise left + x could run past the end
      // of its row.
      if (result) setSpriteMaskAlpha(args.document, mask, maskDepth, shown == width ? 0 : left, shown, height);
      disposeODGWorld(&mask);
    }
  }
  codecSetFormat(args.document, "RISC OS Sprite", FOUR_CHAR_CODE("&ff9"));
  stopLoadTiming(args.document);
  return result;
}

}  // namespace od
