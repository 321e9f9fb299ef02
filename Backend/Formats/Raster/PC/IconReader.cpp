#include "Backend/Formats/Raster/PC/IconReader.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Backend/Formats/Codec/CodecFrame.h"
#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/Raster/BMPReader.h"
#include "Backend/Formats/Raster/PNGReader.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Palette/ColorQuantizer.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Drawing/ODQDrawing.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Backend/Utils/LittleEndianFields.h"

namespace od {

namespace {

using IconContextPtr = CGPtr<CGContext>;

using IconBytes = LittleEndianFields;

std::string iconNameExtension(const std::string& fileName) {
  const std::size_t dot = fileName.rfind('.');
  if (dot == std::string::npos) return {};
  std::string ext = fileName.substr(dot + 1);
  for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
  return ext;
}

constexpr SInt64 kICODirectoryEntryBytes = 16;
constexpr UInt32 kICOMaxHeaderSize = 2048;

/// One directory entry with 0 read as 256 where the format says so.
struct ICOEntry {
  SInt64 width = 0, height = 0, colours = 0;
  SInt64 imageBytes = 0, offset = 0;
};

ICOEntry readICOEntry(const IconBytes& b, SInt64 index) {
  const SInt64 at = 6 + index * kICODirectoryEntryBytes;
  ICOEntry e;
  e.width = b.u8(at) == 0 ? 256 : b.u8(at);
  e.height = b.u8(at + 1) == 0 ? 256 : b.u8(at + 1);
  const UInt32 colours = b.u8(at + 2);
  e.colours = colours == 0 || colours == 255 ? 256 : colours;
  e.imageBytes = SInt64(b.u32(at + 8));
  e.offset = SInt64(SInt32(b.u32(at + 12)));
  return e;
}

constexpr char kPNGSignature[] = "\x89PNG\r\n\x1a\n";

/// Whether the entry's image is a PNG stream (what Windows Vista and later, Pillow and
/// ImageMagick write for large or all sizes) rather than a bitmap.
bool isPNGEntry(const IconBytes& b, const ICOEntry& e) { return e.offset > 0 && b.has(e.offset, kPNGSignature, 8); }

/// How many colours an entry can show: its palette's, or 258 for direct colour. A PNG
/// entry's comes from its header (grey or palette pictures of up to 8 bits); 0 for one
/// whose header does not lie inside the data or is none PNG has.
SInt64 entryRichness(const IconBytes& b, const ICOEntry& e) {
  if (isPNGEntry(b, e)) {
    if (e.offset + 26 > b.n || !b.has(e.offset + 12, "IHDR", 4)) return 0;
    const UInt32 depth = b.u8(e.offset + 24), colourType = b.u8(e.offset + 25);
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16) return 0;
    if (colourType == 0 || colourType == 3) return depth <= 8 ? SInt64(1) << depth : 258;
    return colourType == 2 || colourType == 4 || colourType == 6 ? 258 : 0;
  }
  return b.u16(e.offset + 14) > 8 ? 258 : e.colours;
}

/// The richest entry, the larger one among equals; entries whose bitmap or PNG header
/// does not lie inside the data are passed over. -1 when no entry qualifies.
SInt32 bestICOEntry(const IconBytes& b, SInt32 count) {
  SInt32 best = -1;
  SInt64 bestRichness = 0, bestWidth = 0;
  for (SInt32 i = 0; i < count; ++i) {
    const ICOEntry e = readICOEntry(b, i);
    if (e.offset <= 0 || e.offset + 24 > b.n) continue;
    const SInt64 richness = entryRichness(b, e);
    if (richness == 0) continue;
    if (best < 0 || richness > bestRichness ||
        (richness == bestRichness && (e.width > bestWidth || e.height > bestWidth))) {
      best = i;
      bestRichness = richness;
      bestWidth = e.width;
    }
  }
  return best;
}

/// Stored bits per pixel of the image rows, from the header's bit count and the
/// palette count; 0 for depths this reader does not take.
SInt32 storedICOBits(UInt32 bitCount, SInt64 paletteCount) {
  if (bitCount == 24 || bitCount == 32) return SInt32(bitCount);
  switch (paletteCount) {
    case 2: return 1;
    case 4: return 2;
    case 16: return 4;
    case 256: return 8;
    default: return 0;
  }
}

/// The AND mask as the alpha context (255 for a set bit, transparent); nothing when no
/// bit of the image's pixels is set, so that an all-opaque icon carries no alpha.
void applyICOMask(ODDocumentData* document, const IconBytes& b, SInt64 maskStart, SInt64 width, SInt64 height,
                  SInt64 stride) {
  bool anySet = false;
  for (SInt64 y = 0; y < height && !anySet; ++y) {
    const SInt64 row = maskStart + y * stride;
    for (SInt64 x = 0; x < width; x += 8)
      if (b.u8(row + x / 8) & (0xFF00 >> std::min<SInt64>(8, width - x))) {
        anySet = true;
        break;
      }
  }
  if (!anySet) return;
  IconContextPtr mask(ODQCreateGrayBitmapContext(std::size_t(width), std::size_t(height), 8));
  if (!mask) return;
  UInt8* pixels = static_cast<UInt8*>(CGBitmapContextGetData(mask.get()));
  const SInt64 rowBytes = SInt64(CGBitmapContextGetBytesPerRow(mask.get()));
  for (SInt64 y = 0; y < height; ++y) {
    const SInt64 row = maskStart + (height - 1 - y) * stride;
    UInt8* out = pixels + y * rowBytes;
    if (row >= 0 && row + (width + 7) / 8 <= b.n) {
      const UInt8* in = b.p + row;
      for (SInt64 x = 0; x < width; ++x) out[x] = (in[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
    } else {
      for (SInt64 x = 0; x < width; ++x) out[x] = (b.u8(row + (x >> 3)) >> (7 - (x & 7))) & 1 ? 255 : 0;
    }
  }
  setCurrentAlphaContext(document, mask.get());
}

/// The number (from 1) of the first directory entry whose image data do not all lie
/// inside the data; 0 when every entry's do.
SInt32 firstEntryBeyondTheData(const IconBytes& b) {
  const SInt32 count = SInt16(b.u16(4));
  for (SInt32 i = 0; i < count && 6 + (i + 1) * kICODirectoryEntryBytes <= b.n; ++i) {
    const ICOEntry e = readICOEntry(b, i);
    if (e.offset > 0 && e.imageBytes > 0 && e.offset + e.imageBytes > b.n) return i + 1;
  }
  return 0;
}

/// Whether a 32-bit image's stored pixels (bytes bytes from start) have an alpha byte
/// other than 0.
bool anyAlphaByte(const IconBytes& b, SInt64 start, SInt64 bytes) {
  const SInt64 end = std::min(b.n, start + bytes);
  for (SInt64 at = std::max<SInt64>(start, 0) + 3; at < end; at += 4)
    if (b.p[at] != 0) return true;
  return false;
}

void nameIconFormat(T_BildRecS* rec, UInt32 type) {
  getStr255(type == 1 ? "ICO/ICN" : "CUR", rec->Verfahren);
  rec->Format = type == 1 ? FOUR_CHAR_CODE("ICO ") : FOUR_CHAR_CODE("CUR ");
}

/// Says that the icon file is damaged, and what of it: its reader's last word on it.
void reportDamagedIcon(ODBContextManager* context, const std::string& fileName, const std::string& what, int alertMode) {
  const std::string message = "The file \"" + fileName + "\" is damaged: " + what + ".";
  if (context) reportMessageByMode(*context, message, SInt16(alertMode));
  else std::fprintf(stderr, "[OD] %s\n", message.c_str());
}

/// A PNG entry read by the PNG reader, with its checks: a cut stream opens with the rows
/// that arrived, marked as cut. A stream it refuses is a damaged icon: false, said in
/// words, and *refused set, for the file is an icon and no other reader's.
bool readPNGEntry(ODBContextManager* context, ODDocumentData* document, const IconBytes& b, const ICOEntry& e,
                  SInt32 index, UInt32 type, const std::string& fileName, int alertMode, bool* refused) {
  const SInt64 available = b.n - e.offset;
  const SInt64 length = e.imageBytes > 0 ? std::min(e.imageBytes, available) : available;
  if (length <= 0x7FFFFFFF &&
      readPNGImage(context, document, b.p + e.offset, SInt32(length), fileName, alertMode, nullptr, nullptr)) {
    if (e.imageBytes > available) reportIncompleteImageData(fileName);
    nameIconFormat(document->bildPtr(), type);
    return true;
  }
  if (refused) *refused = true;
  const std::string what = e.imageBytes > available ? "its PNG picture (entry " + std::to_string(index + 1) +
                                                          ") ends before the picture does"
                                                    : "its PNG picture (entry " + std::to_string(index + 1) +
                                                          ") does not decode";
  reportDamagedIcon(context, fileName, what, alertMode);
  return false;
}

bool readICOImageChecked(ODBContextManager* context, ODDocumentData* document, const IconBytes& b,
                         const std::string& fileName, int alertMode, bool preview, SubImageState* state,
                         bool* refused) {
  T_BildRecS* rec = document->bildPtr();
  const UInt32 type = b.u16(2);
  const SInt32 count = SInt16(b.u16(4));
  const std::string ext = iconNameExtension(fileName);
  if (b.n < kICOMinimumFileBytes || b.u16(0) != 0 || (type != 1 && type != 2) || count < 1 ||
      (ext != "ICO" && ext != "CUR"))
    return false;
  // The directory lies inside the data, or the file is not an icon file.
  if (6 + SInt64(count) * kICODirectoryEntryBytes > b.n) return false;

  SInt32 index = 0;
  const T_ParameterRec* params = context ? context->paramPtr() : nullptr;
  const bool wantBest = ((params && params->bestByDefaultICO && alertMode != 1) || preview) && !state && count >= 2;
  if (wantBest) {
    index = bestICOEntry(b, count);
    if (index < 0) return false;
  } else if (count >= 2) {
    index = nextSubImageIndex(count, alertMode, state);
  }
  if (count >= 2) {
    rec->Seiten = count;
    rec->AktSeite = index;
  }

  const ICOEntry e = readICOEntry(b, index);
  if (isPNGEntry(b, e)) return readPNGEntry(context, document, b, e, index, type, fileName, alertMode, refused);
  const bool colourCountOK = e.colours == 2 || e.colours == 4 || e.colours == 8 || e.colours == 16 || e.colours == 256;
  if (!colourCountOK || e.offset <= 0 || e.offset + 24 > b.n) return false;
  UInt32 headerSize = b.u32(e.offset);
  if (headerSize > kICOMaxHeaderSize || e.offset + SInt64(headerSize) > b.n) return false;
  // An information header repeats its entry's size, its height counting the mask's rows
  // too: a bitmap of another size is not the picture the directory lists.
  if (headerSize >= 40) {
    const SInt64 dibWidth = SInt32(b.u32(e.offset + 4)), dibHeight = SInt32(b.u32(e.offset + 8));
    if (dibWidth != e.width || (dibHeight != e.height && dibHeight != 2 * e.height)) {
      if (refused) *refused = true;
      reportDamagedIcon(context, fileName,
                        "its bitmap (entry " + std::to_string(index + 1) + ") is not of the size its directory lists",
                        alertMode);
      return false;
    }
  }
  if (headerSize == 0) headerSize = 40;
  const UInt32 bitCount = b.u16(e.offset + 14);
  const SInt64 headerImageSize = SInt64(SInt32(b.u32(e.offset + 20)));

  SInt64 paletteCount;
  if (bitCount == 0 || (bitCount < 31 && (SInt64(1) << bitCount) == e.colours))
    paletteCount = e.colours;
  else if (bitCount == 8)
    paletteCount = 256;
  else if (bitCount == 4)
    paletteCount = 16;
  else if (bitCount == 1)
    paletteCount = 2;
  else
    paletteCount = e.colours;
  const SInt32 storedBits = storedICOBits(bitCount, paletteCount);
  if (storedBits == 0) return false;  // 3-bit (8-colour) icons are not read

  const SInt64 width = e.width;
  // A 32-bit entry listed taller than wide whose image bytes cannot hold that many pixel
  // rows counts its AND rows in its height: only the pixel rows, the lower half of it,
  // are an image. (An icon that is taller than wide, 3 x 7, holds all its rows.)
  const bool halfHeight = storedBits == 32 && e.height > e.width &&
                          e.imageBytes < SInt64(headerSize) + 4 * SInt64(e.width) * e.height;
  const SInt64 height = halfHeight ? e.height / 2 : e.height;
  if (height < 1) return false;

  startLoadTiming(document);
  setImageDimensions(document, width, height);
  const SInt32 worldBits = storedBits == 24 ? 32 : storedBits == 2 ? 4 : storedBits;
  rec->BitsProPixel = worldBits;
  const SInt64 dataStart = e.offset + headerSize;
  SInt64 pixelStart = dataStart;
  if (storedBits <= 8) {
    clearPalette(rec->Palette);
    for (SInt64 i = 0; i < paletteCount && i < 256; ++i) {
      const SInt64 at = dataStart + 4 * i;
      rec->Palette[i].red = UInt16(b.u8(at + 2));
      rec->Palette[i].green = UInt16(b.u8(at + 1));
      rec->Palette[i].blue = UInt16(b.u8(at));
    }
    widenPaletteComponents(8, rec->Palette);
    pixelStart += 4 * paletteCount;
  }

  CodecReadArgs args;
  args.context = context;
  args.document = document;
  args.bytes = b.p;
  args.length = b.n;
  args.fileName = fileName;
  args.alertKind = alertMode;
  if (!codecCreateWorld(args, width, height, worldBits)) return false;
  ODGWorld* world = rec->BildODGWorldPtr;

  const SInt64 xorRowBytes = storedBits == 24 ? (3 * width + 3) / 4 * 4 : computeAlignedRowBytes(SInt64(storedBits), width);
  if (storedBits == 32) {
    readDIB32Rows(b.p, world->pixels, width, height, pixelStart, world->rowBytes, b.n);
  } else if (storedBits == 24) {
    readDIB24Rows(b.p, world->pixels, width, height, pixelStart, world->rowBytes, b.n);
  } else {
    std::vector<UInt8> stored(std::size_t(xorRowBytes), 0);
    for (SInt64 y = 0; y < height; ++y) {
      const SInt64 from = pixelStart + (height - 1 - y) * xorRowBytes;
      const SInt64 available = std::clamp<SInt64>(b.n - from, 0, xorRowBytes);
      std::fill(stored.begin(), stored.end(), 0);
      if (from >= 0 && available > 0) std::memcpy(stored.data(), b.p + from, std::size_t(available));
      UInt8* row = world->pixels + y * world->rowBytes;
      if (storedBits == 2)
        expand2BitTo4BitPixels(stored.data(), row, std::min<SInt64>(xorRowBytes, (world->rowBytes + 1) / 2));
      else
        std::memcpy(row, stored.data(), std::size_t(std::min(xorRowBytes, world->rowBytes)));
    }
  }

  // Rows beyond the data stay empty: the icon opens with the rows that arrived, and is
  // a cut file (a conversion or batch does not write it).
  const SInt64 xorBytes = height * xorRowBytes;
  if (pixelStart + xorBytes > b.n) reportIncompleteImageData(fileName);

  setCurrentAlphaContext(document, nullptr);
  commitODGWorldToCurrentLayer(document, storedBits == 32, true);

  // Images whose alpha bytes did not make an alpha context take the AND mask, but for a
  // 32-bit image with any alpha byte set: its alpha says what shows (all opaque here) and
  // the mask is for older systems, as Windows, Pillow and ImageMagick draw it.
  if (!halfHeight) {
    SInt64 maskSize = headerImageSize;
    if (maskSize == 0 || maskSize == xorBytes)
      maskSize = e.imageBytes - SInt64(headerSize) - (storedBits <= 8 ? paletteCount * 4 : 0);
    const SInt64 padded = (width + 31) / 32 * 4;
    const SInt64 stride = maskSize - xorBytes >= height * padded ? padded : (width + 7) / 8;
    // A mask the picture does not use may be left out (as Pillow writes 32-bit icons).
    if (!getCurrentAlphaContext(document) && !(storedBits == 32 && anyAlphaByte(b, pixelStart, xorBytes))) {
      applyICOMask(document, b, pixelStart + xorBytes, width, height, stride);
      if (pixelStart + xorBytes + height * stride > b.n) reportIncompleteImageData(fileName);
    }
  }

  nameIconFormat(rec, type);
  stopLoadTiming(document);
  return true;
}

constexpr SInt64 kANIFilmBlockBytes = sizeof(T_FilmRecS);

struct ANIIcon {
  SInt64 offset, length;
};

/// The icon chunks of the file's "fram" lists and the anih frame count and rate.
void walkANIChunks(const IconBytes& b, std::vector<ANIIcon>* icons, SInt64* frameCount, SInt64* rate) {
  SInt64 at = 12;
  while (at + 8 <= b.n) {
    const SInt64 size = SInt64(SInt32(b.u32(at + 4)));
    const SInt64 data = at + 8;
    if (size < 0 || data + size > b.n) break;
    if (b.has(at, "anih", 4)) {
      *frameCount = SInt64(SInt32(b.u32(data + 4)));
      *rate = SInt64(SInt32(b.u32(data + 28)));
    } else if (b.has(at, "LIST", 4)) {
      for (SInt64 s = data; s + 4 <= data + size; s += 4) {
        if (!b.has(s, "fram", 4)) continue;
        SInt64 c = s + 4;
        while (c + 8 <= b.n && b.has(c, "icon", 4)) {
          const SInt64 iconSize = SInt64(SInt32(b.u32(c + 4)));
          if (iconSize < 0 || c + 8 + iconSize > b.n) break;
          if (SInt64(icons->size()) < kANIMaxIcons) icons->push_back({c + 8, iconSize});
          c += 8 + iconSize;
        }
        s = c - 4;
      }
    }
    at = data + size;
  }
}

}  // namespace

bool readICOImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                  const std::string& fileName, int alertMode, bool preview, SubImageState* subImageState,
                  bool* refused) {
  if (!document || !bytes || length <= 0) return false;
  const IconBytes b{bytes, length};
  const bool ok = readICOImageChecked(context, document, b, fileName, alertMode, preview, subImageState, refused);
  // Entries lost to a cut: the entry read is whole, the file is not.
  if (ok && !preview && !incompleteImageDataReported())
    if (const SInt32 lost = firstEntryBeyondTheData(b)) {
      const SInt32 total = SInt16(b.u16(4));
      reportDamagedImageData(context, fileName,
                             "it ends before its picture " + std::to_string(lost) + " of " + std::to_string(total) +
                                 " does",
                             alertMode);
    }
  if (!ok) {
    T_BildRecS* rec = document->bildPtr();
    rec->AktSeite = 0;
    rec->Seiten = 0;
  }
  return ok;
}

bool readANIImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                  const std::string& fileName, int alertMode, SubImageState* subImageState) {
  if (!document || !bytes || length <= 0) return false;
  const IconBytes b{bytes, length};
  if (iconNameExtension(fileName) != "ANI" || !b.has(0, "RIFF", 4) || !b.has(8, "ACON", 4)) return false;
  std::vector<ANIIcon> icons;
  SInt64 frameCount = 0, rate = 0;
  walkANIChunks(b, &icons, &frameCount, &rate);
  if (icons.empty()) return false;

  T_BildRecS* rec = document->bildPtr();
  disposeFilmFrames(&rec->FilmPtr, &rec->FilmBilderAnz, &rec->FilmTyp);
  rec->FilmPtr = static_cast<T_FilmRecS*>(allocateSizedBlock(kANIFilmBlockBytes));
  if (!rec->FilmPtr) return false;

  // The frames' pixels together are held to what the file's length may buy.
  const SInt64 budget = std::min(readerMemoryCeiling(), decodeBudgetForData(length));
  SInt64 spent = 0;
  const SInt64 frames = std::min<SInt64>({SInt64(icons.size()), std::max<SInt64>(frameCount, 0), kFilmFrameCapacity});
  SInt32 stored = 0;
  for (SInt64 i = 0; i < frames; ++i) {
    if (!readICOImage(context, document, bytes + icons[i].offset, icons[i].length, "ani.ico", alertMode, false,
                      subImageState))
      continue;
    CGContextRef image = getCurrentImageContext(document);
    if (!image) continue;
    spent += SInt64(CGBitmapContextGetBytesPerRow(image)) * SInt64(CGBitmapContextGetHeight(image));
    if (spent > budget) break;
    T_FrameRecS& frame = rec->FilmPtr->BildArr[stored];
    frame.FrameRect = ODQMakeLongRectFromCGRect(getImageRect(document));
    frame.FrameBitsProPixel = SInt32(CGBitmapContextGetBitsPerPixel(image));
    setFilmFrameContext(document, stored, image);
    setCurrentImageContext(document, nullptr);
    setCurrentAlphaContext(document, nullptr);
    frame.FramePalettePtr = static_cast<RGBColor*>(allocateSizedBlock(sizeof(RGBColor) * 256));
    if (frame.FramePalettePtr) std::copy(rec->Palette, rec->Palette + 256, frame.FramePalettePtr);
    frame.FrameCustomColorTable = 0;
    frame.Gueltig = 1;
    frame.DelayZeit = SInt32(std::clamp<SInt64>(rate * 1000 / 60, 0, 0x7FFFFFFF));
    frame.UserInput = 0;
    frame.FrameTransparentAktiv = 0;
    frame.DisposalMethod = 0;
    ++stored;
  }
  const bool ok = readICOImage(context, document, bytes + icons[0].offset, icons[0].length, "ani.ico", alertMode,
                               false, subImageState);
  rec->FilmBilderAnz = stored;
  rec->FilmTyp = FOUR_CHAR_CODE("GIFf");
  getStr255("Animated Cursor", rec->Verfahren);
  rec->Format = FOUR_CHAR_CODE(".ani");
  return ok;
}

bool readICOImageRequest(DetectionRequest& r) {
  if (!r.data || !*r.data || !r.length || *r.length <= 0) return false;
  bool refused = false;
  const bool ok = readICOImage(r.context, r.document, *r.data, *r.length, r.name, r.reportMode, r.preview,
                               static_cast<SubImageState*>(r.subImageState), &refused);
  // A damaged icon was refused with its reason: no other reader speaks after it.
  if (refused && r.stopFlag) *r.stopFlag = 1;
  return ok;
}

bool readANIImageRequest(DetectionRequest& r) {
  if (!r.data || !*r.data || !r.length || *r.length <= 0) return false;
  return readANIImage(r.context, r.document, *r.data, *r.length, r.name, r.reportMode,
                      static_cast<SubImageState*>(r.subImageState));
}

void registerIconProbeReaders() {
  registerProbeReader(probeRowForReader("readIconFileImage"), readICOImageRequest);
  registerProbeReader(probeRowForReader("readAnimatedCursorImage"), readANIImageRequest);
}

}  // namespace od
