/*
 * Builds a complete Photoshop file in one byte vector and hands it to the codec layer for writing
 * at the very end. writePSDImage first settles the pixels, colour mode and channel count in a
 * PSDMerged, then appends header, palette, image resources, layer section and merged planes in the
 * order the format fixes. Lengths not known in advance are reserved as zeros and patched once the
 * bytes behind them exist, so positions are kept as indices, which survive the vector's growth.
 * Layer channels and the merged planes share one PackBits helper; the merged rows are fetched
 * through fillPSDPlaneRow, which turns each pixel layout into separate sample planes.
 */
#include "Backend/Formats/Photoshop/PSDWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Backend/Formats/JPEGFiles/EXIFThumbnails.h"
#include "Backend/Formats/JPEGFiles/JPEGMetadataInsertion.h"
#include "Backend/Formats/Metadata/EXIFWriter.h"
#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/Metadata/IPTCWriter.h"
#include "Backend/Formats/Metadata/XMPLayer.h"
#include "Backend/Formats/Pipeline/DocumentColorConversion.h"
#include "Backend/Shared/Document/DocumentProperties.h"
#include "Backend/Shared/ImageOps/ColourProfiles.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODBitmapLayer.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/CommentText.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/ODQAlpha.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/ODQColorSync.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/ProgressReporter.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {

namespace {

/// Version 1 documents are at most this wide and high.
constexpr SInt64 kPSDMaxSide = 30000;

// The format is big-endian, so the high byte goes first whatever the machine's order: 0x1234 is
// appended as 0x12, 0x34.
void psdAppend16(std::vector<UInt8>& out, UInt32 v) { out.insert(out.end(), {UInt8(v >> 8), UInt8(v)}); }
void psdAppend32(std::vector<UInt8>& out, UInt32 v) {
  out.insert(out.end(), {UInt8(v >> 24), UInt8(v >> 16), UInt8(v >> 8), UInt8(v)});
}
// Overwrites four bytes that are already there; the caller must have appended the placeholder at
// this index before.
void psdStore32(std::vector<UInt8>& out, std::size_t at, UInt32 v) {
  out[at] = UInt8(v >> 24);
  out[at + 1] = UInt8(v >> 16);
  out[at + 2] = UInt8(v >> 8);
  out[at + 3] = UInt8(v);
}

/// One image resource with an empty name, its data padded to an even length.
void appendPSDResource(std::vector<UInt8>& out, UInt16 id, const UInt8* data, std::size_t length) {
  out.insert(out.end(), {'8', 'B', 'I', 'M'});
  psdAppend16(out, id);
  psdAppend16(out, 0);
  // The stored length is the real one, without the padding: 5 bytes of data are announced as 5 and
  // followed by one zero, and a reader skips to the even position itself.
  psdAppend32(out, UInt32(length));
  if (length) out.insert(out.end(), data, data + length);
  if (length % 2) out.push_back(0);
}

/// PackBits of n bytes appended to out; rows longer than one call takes go in pieces,
/// which decode as one stream.
void appendPSDPackBits(const UInt8* row, std::size_t n, std::vector<UInt8>& out) {
  std::size_t done = 0;
  while (done < n) {
    // The packer takes its count as a signed 16-bit number, so 32767 is the most one call can be
    // given. A row of 60000 bytes goes as 32767 and then 27233.
    const std::size_t piece = std::min<std::size_t>(n - done, 32767);
    const std::size_t at = out.size();
    // Room for the worst case, in which nothing repeats: the bytes themselves plus one control
    // byte per started run of 128, with 2 to spare. For 32767 bytes that is 32767 + 256 + 2 =
    // 33025.
    out.resize(at + piece + (piece + 127) / 128 + 2);
    const UInt8* s = row + done;
    // Taken after the resize, which may move the vector's storage. The call advances d past what
    // it wrote, and the resize below cuts the unused room off by it.
    UInt8* d = out.data() + at;
    ODQCompressPackBitsBytes(&s, &d, std::int16_t(piece));
    out.resize(std::size_t(d - out.data()));
    done += piece;
  }
}

/// The options the save carries, else the user's.
struct PSDSettings {
  // All off, which is also what a save gets that has neither options nor a context: a raw merged
  // image without layers or metadata.
  bool compress = false, layers = false, iptc = false, icc = false, exif = false, xmp = false;
};

PSDSettings readPSDSettings(const CodecWriteArgs& args) {
  // The two stores are not mixed: once the save carries options, a key is looked up there alone
  // and the user's defaults are not asked.
  const ODUserDefaultsStore* store = args.options;
  if (!store && args.context) store = args.context->stdUserDefaults();
  PSDSettings s;
  if (!store) return s;
  s.compress = store->boolForKey("ODSavePSDCompression");
  s.layers = store->boolForKey("ODSavePSDStoreLayers");
  s.iptc = store->boolForKey("ODSavePSDIPTC");
  s.icc = store->boolForKey("ODSavePSDICC");
  s.exif = store->boolForKey("ODSavePSDEXIF");
  s.xmp = store->boolForKey("ODSavePSDXMP");
  return s;
}

/// The merged image as written: mode, channels, depth and how a plane row is taken.
struct PSDMerged {
  // Borrowed pointers; nothing here releases them.
  CGContextRef image = nullptr;
  CGContextRef alpha = nullptr;  // inverted alpha of the fourth plane (RGB pixels)
  // Selects the case in fillPSDPlaneRow, and differs from depth, which is the sample size in the
  // file: 4-bit pixels have bits 4 but depth 8.
  SInt32 bits = 0;               // of the context
  UInt16 mode = 3, channels = 3, depth = 8;
  bool grey = false;
  bool invertBits = false;  // one-bit pixels whose set bit is white
  RGBColor palette[256];
};

/// The transparency plane's row y from the layer's alpha context (inverted alpha, 8 or 16
/// bits).
void fillPSDAlphaRow(const PSDMerged& m, SInt64 width, SInt64 y, UInt8* out) {
  const auto* a = static_cast<const UInt8*>(CGBitmapContextGetData(m.alpha));
  const UInt8* arow = a + std::size_t(y) * CGBitmapContextGetBytesPerRow(m.alpha);
  const bool wide = CGBitmapContextGetBitsPerPixel(m.alpha) == 16;
  // The file wants straight alpha, so an inverted 0 (opaque) becomes 255. Of a 16-bit sample the
  // second byte is used, the more significant one in this layout.
  for (SInt64 x = 0; x < width; ++x) out[x] = UInt8(255 - (wide ? arow[2 * x + 1] : arow[x]));
}

/// Fills plane p of row y (rowLength bytes) from the context.
void fillPSDPlaneRow(const PSDMerged& m, SInt64 width, SInt64 y, int p, UInt8* out) {
  const auto* base = static_cast<const UInt8*>(CGBitmapContextGetData(m.image));
  const UInt8* row = base + std::size_t(y) * CGBitmapContextGetBytesPerRow(m.image);
  switch (m.bits) {
    case 1:
      // Whole bytes are copied, eight pixels each, the last one padded: 13 pixels take 2 bytes.
      for (SInt64 i = 0, n = (width + 7) / 8; i < n; ++i) out[i] = m.invertBits ? UInt8(~row[i]) : row[i];
      break;
    case 2:
      // Indexed planes hold one byte per pixel, so the packed indices are spread out, leftmost
      // pixel in the highest bits. Pixel 5 lies in byte 1 and is shifted down by 6 - 2 * 1 = 4.
      for (SInt64 x = 0; x < width; ++x) out[x] = UInt8((row[x >> 2] >> (6 - 2 * (x & 3))) & 3);
      break;
    case 4:
      // Even pixels sit in the high half of the byte, odd ones in the low half.
      for (SInt64 x = 0; x < width; ++x) out[x] = UInt8((row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15);
      break;
    case 8:
      std::memcpy(out, row, std::size_t(width));
      break;
    case 16:
      if (m.grey) {
        for (SInt64 x = 0; x < width; ++x) {
          // The context keeps grey samples low byte first, the file high byte first, so each pair
          // is swapped and no precision is lost.
          out[2 * x] = row[2 * x + 1];
          out[2 * x + 1] = row[2 * x];
        }
      } else if (p < 3) {
        // Five bits per colour: plane 0 (red) is shifted by 10, green by 5, blue by 0.
        const int shift = 10 - 5 * p;
        for (SInt64 x = 0; x < width; ++x) {
          const UInt32 word = UInt32(row[2 * x] << 8 | row[2 * x + 1]);
          const UInt32 v = (word >> shift) & 31;
          // Repeats the top bits in the low ones, so that the 5-bit range fills the 8-bit one: 31
          // gives 248 | 7 = 255, and 16 gives 128 | 4 = 132. A plain shift would leave white at
          // 248.
          out[x] = UInt8(v << 3 | v >> 2);
        }
      } else {
        fillPSDAlphaRow(m, width, y, out);
      }
      break;
    case 32:
      if (m.mode == 4) {
        // CMYK samples are stored inverted in the file: 0 in the context, no ink, becomes 255.
        for (SInt64 x = 0; x < width; ++x) out[x] = UInt8(255 - row[4 * x + p]);
      } else if (p == 3 && m.alpha) {
        fillPSDAlphaRow(m, width, y, out);
      } else {
        // Pixels are laid out with the alpha byte first, then red, green, blue, so colour plane p
        // is byte p + 1. Plane 3 reads byte 0 when there is no separate alpha context to take it
        // from.
        const int at = p < 3 ? p + 1 : 0;
        for (SInt64 x = 0; x < width; ++x) out[x] = row[4 * x + at];
      }
      break;
  }
}

/// The included layers, bottom first: every entry but the bottom one, walked upwards,
/// that belongs to a document and shows something (an alpha of 255 everywhere does not).
std::vector<std::shared_ptr<ODBitmapLayer>> psdLayersToWrite(ODDocumentData* document) {
  std::vector<std::shared_ptr<ODBitmapLayer>> out;
  ODLayerList* list = getLayerList(document);
  // With fewer than two entries there is nothing above the bottom one, and the merged image
  // already says it all.
  if (!list || list->size() < 2) return out;
  // The list runs from top to bottom and the file from bottom to top. With three entries i takes
  // the values 1 and 0; entry 2, the bottom one, is left out.
  for (std::size_t i = list->size() - 1; i-- > 0;) {
    const auto& layer = (*list)[i];
    // Both pointers are dereferenced later without another check, so an entry lacking either must
    // drop out here.
    if (!layer || !layer->imageData() || !layer->imageContext()) continue;
    // Alpha is inverted, so 255 means fully transparent. A layer without an alpha context is
    // opaque and kept. Hidden layers are kept too, as visibility is stored in their record.
    if (CGContextRef alpha = layer->imageAlphaContext()) {
      const auto* a = static_cast<const UInt8*>(CGBitmapContextGetData(alpha));
      // Counted in bytes rather than pixels, so that 8-bit and 16-bit alpha go through the same
      // comparison; the row padding beyond w is not looked at.
      const std::size_t w = CGBitmapContextGetWidth(alpha) * CGBitmapContextGetBitsPerPixel(alpha) / 8;
      const std::size_t rb = CGBitmapContextGetBytesPerRow(alpha), h = CGBitmapContextGetHeight(alpha);
      bool shows = false;
      for (std::size_t y = 0; y < h && !shows; ++y)
        for (std::size_t x = 0; x < w && !shows; ++x) shows = a[y * rb + x] != 255;
      if (!shows) continue;
    }
    out.push_back(layer);
  }
  return out;
}

/// The layer section (from the layer information length on) of the included layers.
bool appendPSDLayers(const std::vector<std::shared_ptr<ODBitmapLayer>>& layers, std::vector<UInt8>& out) {
  // Two lengths are reserved here, the section's and the layer information's; both are filled in
  // at the end.
  const std::size_t sectionAt = out.size();
  psdAppend32(out, 0);
  psdAppend32(out, 0);
  const std::size_t infoStart = out.size();
  psdAppend16(out, UInt32(layers.size()));
  // The format puts the records of all layers first and the channel data of all layers after them.
  // The encoded planes wait here, in the same order as the records, since a reader matches the two
  // by order alone.
  std::vector<std::vector<UInt8>> channels;
  for (const auto& layer : layers) {
    CGContextRef image = layer->imageContext();
    CGPtr<CGContext> copy;
    if (CGBitmapContextGetBitsPerPixel(image) != 32) {
      // Layers of other depths go as 8-bit colour planes of a copy.
      const std::size_t w = CGBitmapContextGetWidth(image), h = CGBitmapContextGetHeight(image);
      // Owned by copy until the end of this pass; image then points to it, which is why copy is
      // declared outside the block.
      copy = CGPtr<CGContext>(ODQCreateXRGBBitmapContext(w, h));
      if (!copy) return false;
      const CGRect whole = CGRectMake(0, 0, CGFloat(w), CGFloat(h));
      ODQCopyContextRect(image, copy.get(), nullptr, whole, whole);
      image = copy.get();
    }
    const SInt64 w = SInt64(CGBitmapContextGetWidth(image)), h = SInt64(CGBitmapContextGetHeight(image));
    // Bytes 1 to 3 of each pixel are red, green and blue; byte 0 is passed over, as transparency
    // comes from the layer's own alpha context.
    std::vector<UInt8> planes[4] = {encodePSDLayerChannel(image, 4, 1), encodePSDLayerChannel(image, 4, 2),
                                    encodePSDLayerChannel(image, 4, 3), {}};
    CGContextRef alpha = layer->imageAlphaContext();
    // The transparency plane must have exactly the w by h samples that the record's rectangle
    // promises, or a reader would lose its place in the data.
    if (alpha && CGBitmapContextGetBitsPerPixel(alpha) == 8 && SInt64(CGBitmapContextGetWidth(alpha)) == w &&
        SInt64(CGBitmapContextGetHeight(alpha)) == h) {
      planes[3] = encodePSDLayerChannel(alpha, 1, 0);
    } else {
      // Opaque: 255 in every sample.
      psdAppend16(planes[3], 1);
      std::vector<UInt8> rowData;
      const std::vector<UInt8> opaque(std::size_t(w), 255);
      // Each row is the same, so it is packed once and then repeated h times, after a table of h
      // equal byte counts.
      appendPSDPackBits(opaque.data(), opaque.size(), rowData);
      for (SInt64 y = 0; y < h; ++y) psdAppend16(planes[3], UInt32(rowData.size()));
      for (SInt64 y = 0; y < h; ++y) planes[3].insert(planes[3].end(), rowData.begin(), rowData.end());
    }
    const CGPoint at = layer->position();
    const SInt32 top = SInt32(at.y), left = SInt32(at.x);
    // The rectangle is in document coordinates and may begin outside the picture; a negative edge
    // goes out as its two's complement. Top -5 with a height of 20 gives bottom 15.
    psdAppend32(out, UInt32(top));
    psdAppend32(out, UInt32(left));
    psdAppend32(out, UInt32(top + h));
    psdAppend32(out, UInt32(left + w));
    psdAppend16(out, 4);
    // Must match the order of planes[]: red, green, blue, and -1 for the transparency. The length
    // beside each id includes the channel's compression word.
    const SInt16 ids[4] = {0, 1, 2, -1};
    for (int c = 0; c < 4; ++c) {
      psdAppend16(out, UInt16(ids[c]));
      psdAppend32(out, UInt32(planes[c].size()));
    }
    out.insert(out.end(), {'8', 'B', 'I', 'M', 'n', 'o', 'r', 'm'});
    // An opacity of 0.5 gives 127.5 and is stored as 128; the clamp keeps values outside 0 to 1
    // from wrapping around in the byte.
    out.push_back(UInt8(std::clamp<long>(std::lround(layer->opacity() * 255), 0, 255)));
    out.push_back(0);
    // Bit 1 of the flags means hidden.
    out.push_back(layer->visible() ? 0 : 2);
    out.push_back(0);
    // The name in Mac OS Roman, as Photoshop reads it; one beyond it stays UTF-8.
    std::string name;
    if (!utf8ToMacRoman(layer->name(), &name)) name = layer->name().substr(0, utf8PrefixLength(layer->name(), 255));
    // The length byte in front of the name can count no further than 255.
    const std::size_t nameBytes = std::min<std::size_t>(name.size(), 255);
    // Length byte and name together are rounded up to a multiple of 4. Five letters take 1 + 5 = 6
    // bytes, padded to 8 with two zeros.
    const std::size_t padded = (nameBytes + 1 + 3) / 4 * 4;
    // The 8 stands for the two empty length fields that follow, layer mask data and blending
    // ranges, which come before the name.
    psdAppend32(out, UInt32(8 + padded));
    psdAppend32(out, 0);
    psdAppend32(out, 0);
    out.push_back(UInt8(nameBytes));
    out.insert(out.end(), name.begin(), name.begin() + std::ptrdiff_t(nameBytes));
    out.insert(out.end(), padded - nameBytes - 1, 0);
    for (auto& p : planes) channels.push_back(std::move(p));
  }
  for (const auto& c : channels) out.insert(out.end(), c.begin(), c.end());
  std::size_t info = out.size() - infoStart;
  // The layer information has to be of even length, and here the padding byte does count in the
  // stored length.
  if (info % 2) {
    out.push_back(0);
    ++info;
  }
  // The section also contains the 4-byte layer information length, hence the + 4. An empty layer
  // list leaves just the count: information 2, section 6.
  psdStore32(out, sectionAt, UInt32(info + 4));
  psdStore32(out, sectionAt + 4, UInt32(info));
  return true;
}

}  // namespace

// Goes through the context row by row: gathers one sample per pixel into a scratch row, packs it,
// then enters the packed size in the table reserved ahead of the data. With 7 rows the first
// packed row starts at byte 2 + 14 = 16. For kind 1 the offset has no effect on the samples, but
// must still lie within 0 to 3.
std::vector<UInt8> encodePSDLayerChannel(CGContextRef context, int kind, int offset) {
  std::vector<UInt8> out;
  if (!context) return out;
  const std::size_t bits = CGBitmapContextGetBitsPerPixel(context);
  if ((kind == 1 && bits != 8) || (kind == 4 && bits != 32) || offset < 0 || offset > 3) return out;
  const std::size_t w = CGBitmapContextGetWidth(context), h = CGBitmapContextGetHeight(context);
  const std::size_t rb = CGBitmapContextGetBytesPerRow(context);
  const auto* base = static_cast<const UInt8*>(CGBitmapContextGetData(context));
  psdAppend16(out, 1);
  const std::size_t counts = out.size();
  out.resize(counts + 2 * h, 0);
  std::vector<UInt8> row(w);
  for (std::size_t y = 0; y < h; ++y) {
    const UInt8* src = base + y * rb;
    if (kind == 1)
      for (std::size_t x = 0; x < w; ++x) row[x] = UInt8(255 - src[x]);
    else
      for (std::size_t x = 0; x < w; ++x) row[x] = src[4 * x + std::size_t(offset)];
    const std::size_t before = out.size();
    appendPSDPackBits(row.data(), w, out);
    const std::size_t n = out.size() - before;
    out[counts + 2 * y] = UInt8(n >> 8);
    out[counts + 2 * y + 1] = UInt8(n);
  }
  return out;
}

bool writePSDImage(const CodecWriteArgs& args) {
  const SInt64 width = args.width, height = args.height;
  // The side limit also keeps packed rows within their 16-bit counts: the longest merged row,
  // 30000 samples of 2 bytes, needs at most 60473 bytes by the room appendPSDPackBits sets aside.
  if (!args.image || width < 1 || height < 1 || width > kPSDMaxSide || height > kPSDMaxSide) return false;
  // The context may be larger than the picture but not smaller, as rows are read to the full width
  // and height.
  if (SInt64(CGBitmapContextGetWidth(args.image)) < width || SInt64(CGBitmapContextGetHeight(args.image)) < height)
    return false;
  ODDocumentData* document = args.document;
  T_BildRecS* rec = document ? document->bildPtr() : nullptr;
  const PSDSettings settings = readPSDSettings(args);
  const bool layersWanted = settings.layers && document && hasMultipleLayers(document);

  // Samples kept under the file's own profile go out with it, or matched into the working
  // colours when the profile is not embedded.
  const PixelsToSave saved = pixelsToSave(args.context, document, args.image, settings.icc, FOUR_CHAR_CODE("8BPS"));

  // The mode.
  PSDMerged m;
  m.image = saved.image;
  // Taken from the pixels chosen for saving, not from args.image, because the two need not be the
  // same context.
  m.bits = SInt32(CGBitmapContextGetBitsPerPixel(m.image));
  CGColorSpaceRef space = CGBitmapContextGetColorSpace(m.image);
  m.grey = space && CGColorSpaceGetModel(space) == kCGColorSpaceModelMonochrome;
  if (m.grey && m.bits <= 8)
    fillGrayPalette(m.palette, m.bits, false);
  else if (rec)
    std::copy(rec->Palette, rec->Palette + 256, m.palette);
  else
    fillGrayPalette(m.palette, std::min(m.bits, 8), false);
  CGContextRef docAlpha = document && hasDocAlphaContext(document) ? getCurrentAlphaContext(document) : nullptr;
  // fillPSDAlphaRow reads without bounds checks and knows these two sample sizes only, so an alpha
  // that fails here must not reach m.alpha.
  const auto alphaFits = [&](CGContextRef a) {
    return a && SInt64(CGBitmapContextGetWidth(a)) >= width && SInt64(CGBitmapContextGetHeight(a)) >= height &&
           (CGBitmapContextGetBitsPerPixel(a) == 8 || CGBitmapContextGetBitsPerPixel(a) == 16);
  };
  switch (m.bits) {
    case 1: {
      m.mode = 0;
      m.channels = 1;
      m.depth = 1;
      // A set bit is black in the file.
      const RGBColor& first = m.palette[0];
      // Palette components have 16 bits, and 0xFF00 upwards means a high byte of 255. If entry 0
      // is white, a set bit already stands for the dark colour and the bits go out unchanged;
      // otherwise they are flipped.
      m.invertBits = !(first.red >= 0xFF00 && first.green >= 0xFF00 && first.blue >= 0xFF00);
      break;
    }
    case 2:
    case 4:
      // The depth stays 8, since the file's indexed mode has one byte per pixel; fillPSDPlaneRow
      // unpacks the indices.
      m.mode = 2;
      m.channels = 1;
      break;
    case 8:
      m.mode = m.grey ? 1 : 2;
      m.channels = 1;
      break;
    case 16:
      if (m.grey) {
        m.mode = 1;
        m.channels = 1;
        m.depth = 16;
      } else {
        m.mode = 3;
        m.alpha = alphaFits(docAlpha) ? docAlpha : nullptr;
        m.channels = m.alpha ? 4 : 3;
      }
      break;
    case 32:
      // Needs a context to build the CMYK pixels with. If none come out, or they don't cover the
      // picture, control falls through to the RGB settings below.
      if (rec && rec->FarbModus == 5 && args.context) {
        buildDocumentCMYKContext(args.context, document);
        CGContextRef cmyk = getCMYKContext(document);
        if (cmyk && CGBitmapContextGetBitsPerPixel(cmyk) == 32 && SInt64(CGBitmapContextGetWidth(cmyk)) >= width &&
            SInt64(CGBitmapContextGetHeight(cmyk)) >= height) {
          // m.bits needs no update, as the replacement was just checked to have 32 bits per pixel
          // as well.
          m.image = cmyk;
          m.mode = 4;
          m.channels = 4;
          break;
        }
      }
      m.mode = 3;
      // Counts on the document having an alpha at all, not on it fitting: one that doesn't fit
      // still gives a fourth plane, read from the pixels' first byte.
      m.channels = docAlpha ? 4 : 3;
      // The fourth plane comes from the alpha itself: the save road merges it into the
      // pixels' first byte, but a picture it reduced from 16 bits per channel carries it
      // there no longer.
      m.alpha = alphaFits(docAlpha) ? docAlpha : nullptr;
      break;
    default:
      return false;
  }
  // Checked after the switch, because the CMYK case may have exchanged the image.
  if (!CGBitmapContextGetData(m.image)) return false;

  std::vector<UInt8> file = {'8', 'B', 'P', 'S'};
  psdAppend16(file, 1);
  file.insert(file.end(), 6, 0);
  psdAppend16(file, m.channels);
  // Height comes before width in the header.
  psdAppend32(file, UInt32(height));
  psdAppend32(file, UInt32(width));
  psdAppend16(file, m.depth);
  psdAppend16(file, m.mode);
  if (m.mode == 2) {
    psdAppend32(file, 768);
    // The palette is stored by component, 256 reds, then the greens, then the blues, so the green
    // of entry i is at 256 + i. Only the high byte of each 16-bit component is kept.
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 256; ++i) {
        const RGBColor& e = m.palette[i];
        file.push_back(UInt8((c == 0 ? e.red : c == 1 ? e.green : e.blue) >> 8));
      }
  } else {
    psdAppend32(file, 0);
  }

  // Image resources.
  const std::size_t resourcesAt = file.size();
  psdAppend32(file, 0);
  {
    std::vector<UInt8> res;
    // Resolution is 16.16 fixed point: 72 becomes 72 * 65536 = 4718592. The upper clamp keeps the
    // product within a signed 32-bit number.
    const auto fixed = [&](double dpi) { psdAppend32(res, UInt32(std::lround(std::clamp(dpi, 0.0, 32767.0) * 65536))); };
    fixed(rec ? rec->Xdpi : 72);
    // Unit fields: the first 1 means pixels per inch, the second shows the picture's size in
    // inches.
    psdAppend16(res, 1);
    psdAppend16(res, 1);
    fixed(rec ? rec->Ydpi : 72);
    psdAppend16(res, 1);
    psdAppend16(res, 1);
    appendPSDResource(file, 1005, res.data(), res.size());
  }
  if (layersWanted) {
    const UInt8 zero[2] = {0, 0};
    appendPSDResource(file, 1024, zero, 2);
  }
  if (settings.iptc && rec && rec->IPTCPtr) {
    // Values are sized blocks, not terminated texts.
    if (const char* url = rec->IPTCPtr->url; url && getSizedBlockSize(url) > 0)
      appendPSDResource(file, 1035, reinterpret_cast<const UInt8*>(url), std::size_t(getSizedBlockSize(url)));
    // The block belongs to this function and is released as soon as its bytes are copied into the
    // file.
    if (void* block = buildIPTCDataFromRecord(args.context, rec->IPTCPtr)) {
      appendPSDResource(file, 1028, static_cast<const UInt8*>(block), std::size_t(getSizedBlockSize(block)));
      freeSizedBlock(&block);
    }
    // The resources the source held and this writer does not make anew (a copyright flag,
    // a global angle...), carried back as the JPEG and TIFF writers carry them. What this
    // writer writes itself (resolution, layer state, IPTC, URL, profile, EXIF, XMP, and the
    // document's paths in place of the carried ones) is not doubled.
    std::vector<UInt8> carried;
    const T_IPTCRecS* iptc = rec->IPTCPtr;
    const bool ownURL = iptc->url && getSizedBlockSize(iptc->url) > 0;
    // Inclusive id ranges to leave out. Profile, EXIF and XMP are listed whether or not the
    // settings ask for them, so switching one off doesn't let the source's old copy through.
    std::vector<std::pair<SInt32, SInt32>> madeHere = {{1005, 1005}, {1028, 1028}, {1039, 1039}, {1058, 1058},
                                                       {1060, 1060}};
    if (layersWanted) madeHere.push_back({1024, 1024});
    if (ownURL) madeHere.push_back({1035, 1035});
    if (document) madeHere.push_back({2000, 2099});
    // The loop below only moves upwards, so the ranges must be in ascending order.
    std::sort(madeHere.begin(), madeHere.end());
    SInt32 from = 0;
    // Carries the gaps between the ranges. Without layers and URL, but with a document, these are
    // 0-1004, 1006-1027, 1029-1038, 1040-1057, 1059, 1061-1999, and after the loop 2100-32767.
    for (const auto& [low, high] : madeHere) {
      if (low > from) writeIPTCRecordResources(iptc, from, low - 1, &carried);
      from = std::max(from, high + 1);
    }
    writeIPTCRecordResources(iptc, from, 32767, &carried);
    if (document) writeDocumentPaths(document, &carried);
    file.insert(file.end(), carried.begin(), carried.end());
  }
  if (settings.icc && document) {
    // Profile and pixels must belong together: CMYK planes get the CMYK profile, others the
    // document's. Mode 4 is set only when rec exists, so rec can be read here.
    const bool cmyk = m.mode == 4;
    const bool valid = cmyk ? rec->CMYKProfileValid : saved.profileValid;
    const std::string url = cmyk ? document->cmykProfileURL() : document->profileURL();
    UInt32 length = 0;
    void* bytes = nullptr;
    if (valid && ODQReadProfileDataFromURL(url, &length, &bytes) && bytes && length)
      appendPSDResource(file, 1039, static_cast<const UInt8*>(bytes), length);
    freeSizedBlock(&bytes);
  }
  // The format has no place for a comment: it goes in as the XMP description, else as the
  // EXIF user comment.
  const std::string_view comment = commentTextOf(rec ? rec->KommentarPtr : nullptr);
  ContainerComment placed;
  if (rec && !comment.empty()) {
    const bool ownXMP = rec->XMPHdl && *rec->XMPHdl && GetHandleSize(rec->XMPHdl) > 0;
    placed = placeContainerComment(comment, ownXMP ? *rec->XMPHdl : nullptr,
                                   ownXMP ? std::size_t(GetHandleSize(rec->XMPHdl)) : 0, nullptr, settings.xmp,
                                   rec->EXIFDataPtr, settings.exif);
  }
  // The save stops before a file is touched rather than dropping the comment silently.
  if (placed.noPlace) {
    reportFileError(args.context, kCommentHasNoPlaceErr, args.fileName, args.alertKind);
    return false;
  }
  const bool commentPlaced = placed.inXMP;
  const std::string& packet = placed.packet;
  // This branch and the next one exclude each other through EXIFDataPtr, so resource 1058 is
  // written at most once.
  if (settings.exif && rec && !rec->EXIFDataPtr && !placed.userComment.empty()) {
    // A picture without EXIF takes the comment as the user comment of a block of its own.
    SInt64 length = 0;
    UInt8* block = buildEXIFBlockWithComment(nullptr, placed.userComment, &length, nullptr, 0, 0, 0, false,
                                             kEXIFContainerBlockMaxLength);
    if (block && length > 6 && std::memcmp(block, "Exif\0\0", 6) == 0)
      appendPSDResource(file, 1058, block + 6, std::size_t(length - 6));
    freeSizedBlock(&block);
  }
  if (settings.exif && rec && rec->EXIFDataPtr) {
    SInt64 length = 0;
    UInt8* block = buildEXIFBlockForSaving(document, args.image, width, height, true, true, true, false, &length,
                                           args.fileName, args.context ? args.context->stdUserDefaults() : nullptr,
                                           kEXIFContainerBlockMaxLength, placed.userComment);
    if (exifBlockOutgrows(block, length)) {
      reportFileError(args.context, kEXIFTooLargeErr, args.fileName, args.alertKind);
      return false;
    }
    if (block && length > 0) {
      // The resource holds the TIFF structure alone, without the APP1 "Exif" heading.
      const SInt64 skip = length >= 6 && std::memcmp(block, "Exif\0\0", 6) == 0 ? 6 : 0;
      appendPSDResource(file, 1058, block + skip, std::size_t(length - skip));
    }
    freeSizedBlock(&block);
  }
  // The packet holding the comment takes the place of the document's own XMP, which is copied
  // unchanged otherwise; never both.
  if (commentPlaced && !packet.empty())
    appendPSDResource(file, 1060, reinterpret_cast<const UInt8*>(packet.data()), packet.size());
  else if (settings.xmp && rec && rec->XMPHdl && *rec->XMPHdl && GetHandleSize(rec->XMPHdl) > 0)
    appendPSDResource(file, 1060, reinterpret_cast<const UInt8*>(*rec->XMPHdl), std::size_t(GetHandleSize(rec->XMPHdl)));
  // The length doesn't count its own four bytes.
  psdStore32(file, resourcesAt, UInt32(file.size() - resourcesAt - 4));

  // Layers.
  if (layersWanted && m.mode != 4 && m.mode != 1) {
    if (!appendPSDLayers(psdLayersToWrite(document), file)) return false;
  } else {
    // A length of 0 stands for an empty layer section; the field itself may not be missing.
    psdAppend32(file, 0);
  }

  // The merged image, plane after plane.
  psdAppend16(file, settings.compress ? 1 : 0);
  // For a width of 13 this is 2 bytes at depth 1, 13 at depth 8 and 26 at depth 16.
  const SInt64 rowLength = m.depth == 1 ? (width + 7) / 8 : width * (m.depth == 16 ? 2 : 1);
  const SInt64 planeRows = SInt64(m.channels) * height;
  const std::size_t table = file.size();
  // The row counts of all planes stand together ahead of the first packed row, unlike the layer
  // section, where each channel has its own table.
  if (settings.compress) file.resize(table + std::size_t(2 * planeRows), 0);
  std::vector<UInt8> row(std::size_t(rowLength) + 8);
  // Just an estimate to spare reallocations; half the raw size is assumed for packed data, and the
  // vector grows if that is too little.
  file.reserve(file.size() + std::size_t(planeRows * rowLength / (settings.compress ? 2 : 1)));
  // One counter runs through the rows of all planes and also indexes the count table. With a
  // height of 7, k = 9 is row 2 of plane 1.
  for (SInt64 k = 0; k < planeRows; ++k) {
    const int plane = int(k / height);
    fillPSDPlaneRow(m, width, k % height, plane, row.data());
    if (settings.compress) {
      const std::size_t before = file.size();
      appendPSDPackBits(row.data(), std::size_t(rowLength), file);
      const std::size_t n = file.size() - before;
      file[table + 2 * std::size_t(k)] = UInt8(n >> 8);
      file[table + 2 * std::size_t(k) + 1] = UInt8(n);
    } else {
      file.insert(file.end(), row.begin(), row.begin() + rowLength);
    }
    if (args.progress) {
      UInt8 cancel = 0;
      // Reaches 100 at the last row; the test avoids a division by zero for a picture of a single
      // plane row.
      reportProgressStoreCancelByte(args.progress, SInt32(planeRows > 1 ? k * 100 / (planeRows - 1) : 100), &cancel);
    }
  }
  // Nothing is handed over for writing before this point, so the earlier returns leave no
  // half-written file behind.
  return codecWriteFile(args, FOUR_CHAR_CODE("8BPS"), file.data(), SInt64(file.size()));
}

}  // namespace od
