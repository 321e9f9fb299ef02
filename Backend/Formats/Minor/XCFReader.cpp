#include "Backend/Formats/Minor/XCFReader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Backend/Formats/Minor/MinorSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODBitmapLayer.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/ByteStreams.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"

namespace od {

namespace {

constexpr SInt64 kHeaderBytes = 26;
constexpr SInt64 kTile = 64;
constexpr std::size_t kMaxLayers = 255;
constexpr std::size_t kMaxLayerOffsets = 256;

// The file's data with a read position; every read checks the data's end.
struct XCFCursor {
  const UInt8* b;
  SInt64 length;
  SInt64 at;
  bool has(SInt64 n) const { return n >= 0 && at >= 0 && at <= length && length - at >= n; }
  bool u32(UInt32* v) {
    if (!has(4)) return false;
    *v = minorBE32(b + at);
    at += 4;
    return true;
  }
  bool s32(SInt32* v) {
    UInt32 u = 0;
    if (!u32(&u)) return false;
    *v = SInt32(u);
    return true;
  }
  // Passes over n bytes; a length beyond the data moves to its end.
  void skip(UInt32 n) { at = has(SInt64(n)) ? at + SInt64(n) : length; }
};

struct XCFState {
  UInt8 palette[256 * 3];
  int compression = 0;
  double xdpi = 72, ydpi = 72;
};

void readResolution(XCFCursor* c, XCFState* s) {
  if (!c->has(8)) {
    c->at = c->length;
    return;
  }
  const double x = readTiffFloat(0, c->b, &c->at), y = readTiffFloat(0, c->b, &c->at);
  // A resolution that is no positive number would make every print size meaningless.
  if (std::isfinite(x) && std::isfinite(y) && x > 0 && y > 0) s->xdpi = x, s->ydpi = y;
}

void readImageProperties(XCFCursor* c, XCFState* s) {
  UInt32 type = 0, size = 0;
  while (c->u32(&type) && c->u32(&size) && type != 0) {
    switch (type) {
      case 1: {  // colour map: read by its count, not by the property's length
        UInt32 n = 0;
        if (!c->u32(&n)) return;
        const SInt64 stored = std::min<SInt64>(n, (c->length - c->at) / 3);
        const SInt64 kept = std::min<SInt64>(stored, 256);
        std::memcpy(s->palette, c->b + c->at, std::size_t(kept * 3));
        c->skip(UInt32(std::min<SInt64>(SInt64(n) * 3, c->length - c->at)));
        break;
      }
      case 17:
        if (!c->has(1)) return;
        s->compression = c->b[c->at++];
        break;
      case 19: readResolution(c, s); break;
      default: c->skip(size); break;
    }
  }
}

struct XCFLayer {
  SInt32 type = 0;
  std::string name;
  int opacity = 255;
  SInt32 x = 0, y = 0;
  SInt64 channels = 0;
  SInt64 width = 0, height = 0;  // of the first level, which the tiles follow
  SInt64 tableAt = 0;            // the level's tile offsets
};

// The layer record, its hierarchy and first level; false when any of it lies outside
// the data or the level's tile table does not fit into the file.
bool readLayer(XCFCursor c, XCFState* s, XCFLayer* layer) {
  UInt32 ignored = 0, nameLength = 0;
  if (!c.u32(&ignored) || !c.u32(&ignored) || !c.s32(&layer->type) || !c.u32(&nameLength)) return false;
  if (!c.has(SInt64(nameLength))) return false;
  const SInt64 nameBytes = std::min<SInt64>(nameLength, SInt64(kMaxLayers));
  const auto* name = reinterpret_cast<const char*>(c.b + c.at);
  layer->name.assign(name, std::size_t(std::find(name, name + nameBytes, '\0') - name));
  c.at += nameLength;
  UInt32 type = 0, size = 0;
  while (c.u32(&type) && c.u32(&size) && type != 0) {
    if (type == 6 && size == 4) {
      UInt32 v = 0;
      if (!c.u32(&v)) return false;
      layer->opacity = int(std::min<UInt32>(v, 255));
    } else if (type == 15 && size == 8) {
      if (!c.s32(&layer->x) || !c.s32(&layer->y)) return false;
    } else if (type == 17) {
      if (!c.has(1)) return false;
      s->compression = c.b[c.at++];
    } else if (type == 19) {
      readResolution(&c, s);
    } else {
      c.skip(size);
    }
  }
  UInt32 hierarchy = 0, level = 0, bytesPerPixel = 0;
  if (!c.u32(&hierarchy)) return false;
  c.at = hierarchy;
  if (!c.u32(&ignored) || !c.u32(&ignored) || !c.u32(&bytesPerPixel) || !c.u32(&level)) return false;
  c.at = level;
  SInt32 w = 0, h = 0;
  if (!c.s32(&w) || !c.s32(&h) || w <= 0 || h <= 0) return false;
  const SInt64 tiles = ((w + kTile - 1) / kTile) * ((h + kTile - 1) / kTile);
  if (!c.has(tiles * 4)) return false;
  layer->channels = bytesPerPixel;
  layer->width = w, layer->height = h;
  layer->tableAt = c.at;
  return true;
}

// One layer's tiles into dest: with asCanvas the four bytes as decoded (straight alpha
// first), else colour with byte 0 the inverted alpha a layer's alpha context keeps.
// False when a tile could not be decoded (that tile is left transparent); *cut set when
// a tile's code ended before its pixels did, *overrun when a run went past them.
bool drawLayerTiles(const XCFCursor& c, const XCFState& s, const XCFLayer& layer, ODGWorld* dest, bool asCanvas,
                    UInt8* tile, bool* cut, bool* overrun) {
  const SInt64 across = (layer.width + kTile - 1) / kTile;
  const SInt64 tiles = across * ((layer.height + kTile - 1) / kTile);
  const SInt64 tablesEnd = layer.tableAt + 4 * tiles;
  bool whole = true;
  for (SInt64 t = 0; t < tiles; ++t) {
    const SInt64 column = t % across, row = t / across;
    const SInt64 tw = std::min(kTile, layer.width - kTile * column);
    const SInt64 th = std::min(kTile, layer.height - kTile * row);
    // A tile's data lie behind its level's table and run to the next tile's (the last
    // tile's, or one followed by an offset out of order, to the end of the file).
    const SInt64 offset = minorBE32(c.b + layer.tableAt + 4 * t);
    SInt64 next = t + 1 < tiles ? SInt64(minorBE32(c.b + layer.tableAt + 4 * (t + 1))) : c.length;
    if (next <= offset || next > c.length) next = c.length;
    const SInt64 left = SInt64(layer.x) + kTile * column, top = SInt64(layer.y) + kTile * row;
    const SInt64 x0 = std::max<SInt64>(0, -left), x1 = std::min<SInt64>(tw, dest->width - left);
    const SInt64 y0 = std::max<SInt64>(0, -top), y1 = std::min<SInt64>(th, dest->height - top);
    if (x1 <= x0 || y1 <= y0) continue;  // wholly outside the picture
    // Each tile starts transparent: a tile that cannot be decoded must not repeat the
    // pixels of the tile before it.
    std::memset(tile, 0, std::size_t(tw * th * 4));
    if (s.compression == 1) {
      if (offset >= tablesEnd && offset < c.length) {
        const XCFTileCode code =
            decodeXCFTileRLE(c.b + offset, next - offset, tw, th, layer.channels, layer.type, s.palette, tile);
        if (code == XCFTileCode::ended) *cut = true;
        if (code == XCFTileCode::overrun) *overrun = true;
      } else {
        whole = false;
      }
    } else {
      whole = false;
    }
    for (SInt64 y = y0; y < y1; ++y) {
      const SInt64 py = top + y;
      const UInt8* from = tile + 4 * (y * tw + x0);
      UInt8* to = dest->pixels + py * dest->rowBytes + 4 * (left + x0);
      if (asCanvas) {
        std::memcpy(to, from, std::size_t(4 * (x1 - x0)));
        continue;
      }
      for (SInt64 x = x0; x < x1; ++x, from += 4, to += 4) {
        to[0] = UInt8(255 - from[0]);
        to[1] = from[1], to[2] = from[2], to[3] = from[3];
      }
    }
  }
  return whole;
}

// A picture-size world whose every pixel is black and fully transparent in the
// inverted alpha of a layer (byte 0 = 255).
ODGWorld* newTransparentLayerWorld(SInt64 width, SInt64 height) {
  ODGWorld* world = nullptr;
  if (createODGWorld(&world, width, height, 32) != 0 || !world) return nullptr;
  for (SInt64 y = 0; y < height; ++y) {
    UInt8* row = world->pixels + y * world->rowBytes;
    std::memset(row, 0, std::size_t(4 * width));
    for (SInt64 x = 0; x < width; ++x) row[4 * x] = 255;
  }
  return world;
}

// The layer's pixels (byte 0 its inverted alpha) at its opacity over the canvas's
// (straight alpha first).
void compositeLayerOver(const ODGWorld* layer, double opacity, ODGWorld* canvas) {
  for (SInt64 y = 0; y < canvas->height; ++y) {
    const UInt8* from = layer->pixels + y * layer->rowBytes;
    UInt8* to = canvas->pixels + y * canvas->rowBytes;
    for (SInt64 x = 0; x < canvas->width; ++x, from += 4, to += 4) {
      const double a = (255 - from[0]) / 255.0 * opacity;
      if (a <= 0) continue;
      const double under = to[0] / 255.0 * (1 - a), out = a + under;
      for (int c = 1; c < 4; ++c) to[c] = UInt8(std::lround((from[c] * a + to[c] * under) / out));
      to[0] = UInt8(std::lround(out * 255));
    }
  }
}

}  // namespace

XCFTileCode decodeXCFTileRLE(const UInt8* data, SInt64 length, SInt64 width, SInt64 height, SInt64 channels,
                             SInt32 layerType, const UInt8* palette, UInt8* tile) {
  if (!data || !tile || width <= 0 || height <= 0) return XCFTileCode::ended;
  const bool indexed = layerType == 4 || layerType == 5, grey = layerType == 2 || layerType == 3;
  const bool alphaSecond = layerType == 3 || layerType == 5;
  const SInt64 n = width * height;
  SInt64 at = 0;
  for (SInt64 channel = 0; channel < channels; ++channel) {
    // Channels past the fourth are decoded (to find where the next begins) and dropped.
    const auto place = [&](SInt64 i, UInt8 v) {
      UInt8* px = tile + 4 * i;
      switch (channel) {
        case 0:
          px[0] = 255;
          if (indexed && palette)
            std::memcpy(px + 1, palette + 3 * v, 3);
          else if (grey || indexed)
            px[1] = px[2] = px[3] = v;
          else
            px[1] = v;
          break;
        case 1: (alphaSecond ? px[0] : px[2]) = v; break;
        case 2: px[3] = v; break;
        case 3: px[0] = v; break;
        default: break;
      }
    };
    SInt64 i = 0;
    while (i < n) {
      if (at >= length) return XCFTileCode::ended;
      const int d = data[at++];
      if (d == 127 || d <= 126) {
        SInt64 count = d + 1;
        if (d == 127) {
          if (length - at < 2) return XCFTileCode::ended;
          count = minorBE16(data + at);
          at += 2;
        }
        if (at >= length) return XCFTileCode::ended;
        if (count > n - i) return XCFTileCode::overrun;
        const UInt8 v = data[at++];
        for (const SInt64 end = std::min(n, i + count); i < end; ++i) place(i, v);
      } else {
        SInt64 count = 256 - d;
        if (d == 128) {
          if (length - at < 2) return XCFTileCode::ended;
          count = minorBE16(data + at);
          at += 2;
        }
        if (count > n - i) return XCFTileCode::overrun;
        const SInt64 take = std::min(count, length - at);
        for (SInt64 k = 0; k < take; ++k, ++i) place(i, data[at + k]);
        if (length - at < count) return XCFTileCode::ended;
        at += count;
      }
    }
  }
  return XCFTileCode::whole;
}

bool readXCFImage(const CodecReadArgs& args) {
  const UInt8* b = args.bytes;
  if (!args.document || !b || args.length < kHeaderBytes) return false;
  if (std::memcmp(b, "gimp xcf ", 9) != 0) return false;
  if (std::memcmp(b + 9, "file", 4) != 0 && std::memcmp(b + 9, "v001", 4) != 0 && std::memcmp(b + 9, "v002", 4) != 0)
    return false;
  const SInt64 width = SInt32(minorBE32(b + 14)), height = SInt32(minorBE32(b + 18));
  if (minorBE32(b + 22) > 2 || width <= 0 || height <= 0) return false;

  XCFState s;
  for (int k = 0; k < 256; ++k) s.palette[3 * k] = s.palette[3 * k + 1] = s.palette[3 * k + 2] = UInt8(k);
  XCFCursor c{b, args.length, kHeaderBytes};
  readImageProperties(&c, &s);
  std::vector<UInt32> offsets;
  UInt32 offset = 0;
  // The list of layers ends in a 0; one the data end inside lost its layers beyond.
  bool listCut = false;
  for (std::size_t k = 0; k < kMaxLayerOffsets; ++k) {
    if (!c.u32(&offset)) {
      listCut = true;
      break;
    }
    if (offset == 0) break;
    if (offsets.size() < kMaxLayers) offsets.push_back(offset);
  }
  const std::size_t layers = offsets.size();

  // Every layer of a layered file holds a picture of the canvas's size besides the
  // canvas: the whole set must fit what the data may buy.
  if (layers >= 2) {
    const SInt64 one = pictureBytesWithinBudget(width, height, 32, readerMemoryCeiling());
    if (one < 0 || one > decodeBudgetForData(args.length) / SInt64(layers + 1)) {
      reportPictureSizeRefused(args.context, args.fileName, width, height, args.alertKind);
      return false;
    }
  }
  ODGWorld* canvas = startMinorWorld(args, width, height, 32);
  if (!canvas) return false;
  for (SInt64 y = 0; y < height; ++y) std::memset(canvas->pixels + y * canvas->rowBytes, 0, std::size_t(4 * width));

  ODDocumentData* document = args.document;
  const std::shared_ptr<ODImageDocumentData> model = layers >= 2 ? document->imageDataBackRef() : nullptr;
  ODLayerList* list = nullptr;
  if (layers >= 2) {
    list = getLayerList(document);
    setUseLayers(document, true);
    if (model) model->willChangeValueForKey("layers");
  }
  std::vector<UInt8> tile(std::size_t(kTile * kTile * 4));
  bool whole = true, cut = listCut, overrun = false, uncompressed = false, otherCompression = false;
  // From the bottom of the stack up, each inserted under the current layer: the list
  // ends in the file's order.
  for (std::size_t k = layers; k-- > 0;) {
    XCFLayer layer;
    if (!readLayer(XCFCursor{b, args.length, SInt64(offsets[k])}, &s, &layer)) {
      whole = false;
      continue;
    }
    if (s.compression == 0) uncompressed = true;
    if (s.compression > 1) otherCompression = true;
    if (layers < 2) {
      whole = drawLayerTiles(c, s, layer, canvas, true, tile.data(), &cut, &overrun) && whole;
      continue;
    }
    ODGWorld* world = newTransparentLayerWorld(width, height);
    if (!world) {
      whole = false;
      continue;
    }
    whole = drawLayerTiles(c, s, layer, world, false, tile.data(), &cut, &overrun) && whole;
    // Read for a conversion, a batch or a preview, the current layer shows the file's
    // picture; in a window it is the transparent canvas above the file's layers.
    if (!model) compositeLayerOver(world, layer.opacity / 255.0, canvas);
    auto bitmap = std::make_shared<ODBitmapLayer>();
    bitmap->setVisible(true);
    bitmap->setOpacity(layer.opacity / 255.0);
    bitmap->setName(layer.name);
    CGContextRef image = nullptr, alpha = nullptr;
    splitODGWorldIntoLayerContexts(world, &image, &alpha);
    disposeODGWorld(&world);
    if (image) bitmap->setImageContext(image);
    if (alpha) bitmap->setImageAlphaContext(alpha);
    CGContextRelease(image);
    CGContextRelease(alpha);
    if (model) bitmap->setImageData(model);
    list->insert(list->begin() + 1, bitmap);
  }
  if (model) model->didChangeValueForKey("layers");

  T_BildRecS* rec = document->bildPtr();
  rec->Xdpi = s.xdpi;
  rec->Ydpi = s.ydpi;
  codecSetFormat(document, "XCF (GIMP)", FOUR_CHAR_CODE(".xcf"));
  // The picture gets an alpha context unless it is opaque throughout (one whose layer
  // is missing stays transparent, and so does the window's canvas above its layers).
  bool opaque = true;
  for (SInt64 y = 0; y < height && opaque; ++y) {
    const UInt8* row = canvas->pixels + y * canvas->rowBytes;
    for (SInt64 x = 0; x < width && opaque; ++x) opaque = row[4 * x] == 255;
  }
  commitODGWorldToCurrentLayer(document, !opaque, false);
  stopLoadTiming(document);
  // What could not be decoded shows as transparent; the load says so, so that a
  // conversion does not take it for the whole picture.
  if (uncompressed) {
    std::fprintf(stderr, "[OD] XCF uncompressed not supported, yet.\n");
    reportDamagedImageData(args.context, args.fileName, "its tiles are not run-length coded", args.alertKind);
  } else if (otherCompression) {
    reportDamagedImageData(args.context, args.fileName, "its tiles use a compression that is not decoded",
                           args.alertKind);
  } else if (!whole) {
    reportDamagedImageData(args.context, args.fileName, "a layer or tile lies outside the file", args.alertKind);
  } else if (overrun) {
    reportDamagedImageData(args.context, args.fileName, "a run of its tiles' code goes past the tile",
                           args.alertKind);
  } else if (cut) {
    reportIncompleteImageData(args.fileName);
  }
  return true;
}

}  // namespace od
