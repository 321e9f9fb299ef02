#include "Backend/Formats/Codec/PICTReader.h"

#include "Backend/Utils/Files/PictureBudget.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "Backend/Formats/Codec/PICTDrawing.h"
#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/TIFFFiles/TIFFReader.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/ByteReader.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/ODGWorld.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {

using pict::Canvas;
using pict::QDRect;
using pict::Region;
using pict::readRect;
using pict::floorDiv;
using pict::ceilDiv;

namespace {

// ---- Pixel maps ------------------------------------------------------------------------

struct PixMap {
  bool isPixMap = false;
  SInt64 rowBytes = 0;
  QDRect bounds;
  UInt16 packType = 0;
  UInt16 pixelSize = 1;
  UInt16 cmpCount = 1;
  UInt8 colours[256][3] = {};
};

/// The pixel map (or bit map) header and its colour table; false for one that cannot
/// be drawn or does not lie inside the data.
bool readPixMap(ByteReader& r, bool direct, PixMap& pm) {
  if (direct) r.skip(4);  // base address
  const UInt16 rowBytes = r.u16be();
  pm.isPixMap = direct || (rowBytes & 0x8000);
  pm.rowBytes = rowBytes & 0x3FFF;
  pm.bounds = readRect(r);
  if (pm.isPixMap) {
    r.skip(2);  // version
    pm.packType = r.u16be();
    r.skip(12);  // pack size, resolutions
    r.skip(2);   // pixel type
    pm.pixelSize = r.u16be();
    pm.cmpCount = r.u16be();
    r.skip(14);  // component size, plane bytes, table, reserved
  } else {
    // A bit map: set bits black.
    std::memset(pm.colours[0], 255, 3);
  }
  if (pm.isPixMap && !direct) {
    r.skip(4);  // seed
    const UInt16 flags = r.u16be();
    const UInt16 last = r.u16be();
    if (last > 255 && last != 0xFFFF) return false;
    const int count = last == 0xFFFF ? 0 : last + 1;
    for (int i = 0; i < count; ++i) {
      const UInt16 value = r.u16be();
      const int index = (flags & 0x8000) ? i : (value & 0xFF);
      for (int c = 0; c < 3; ++c) pm.colours[index][c] = UInt8(r.u16be() >> 8);
    }
  }
  if (!r.ok() || !pm.bounds.valid()) return false;
  switch (pm.pixelSize) {
    case 1: case 2: case 4: case 8: return !direct && pm.rowBytes * 8 >= SInt64(pm.bounds.width()) * pm.pixelSize;
    case 16: return direct && pm.rowBytes >= 2 * SInt64(pm.bounds.width());
    case 32: return direct && (pm.cmpCount == 3 || pm.cmpCount == 4);
    default: return false;
  }
}

/// 16-bit PackBits: runs and copies of whole words.
void unpackWords(std::span<const UInt8> in, UInt8* out, SInt64 outLength) {
  SInt64 s = 0, d = 0;
  const SInt64 n = SInt64(in.size());
  while (s < n && d < outLength) {
    const UInt8 c = in[std::size_t(s++)];
    const SInt64 words = c >= 128 ? 257 - c : c + 1;
    for (SInt64 w = 0; w < words && d + 2 <= outLength; ++w) {
      const SInt64 from = c >= 128 ? s : s + 2 * w;
      if (from + 2 > n) return;
      out[d++] = in[std::size_t(from)];
      out[d++] = in[std::size_t(from + 1)];
    }
    s += c >= 128 ? 2 : 2 * words;
  }
}

/// One source row as R, G, B triples of the pixel map's width.
void rowToRGB(const PixMap& pm, const UInt8* row, SInt64 width, UInt8* rgb) {
  if (pm.pixelSize <= 8) {
    const int bits = pm.pixelSize, perByte = 8 / bits, mask = (1 << bits) - 1;
    for (SInt64 x = 0; x < width; ++x) {
      const int shift = 8 - bits * (1 + int(x % perByte));
      const int index = (row[x / perByte] >> shift) & mask;
      std::memcpy(rgb + 3 * x, pm.colours[index], 3);
    }
  } else if (pm.pixelSize == 16) {
    for (SInt64 x = 0; x < width; ++x) {
      const UInt32 v = UInt32(row[2 * x] << 8 | row[2 * x + 1]);
      const UInt32 c[3] = {v >> 10 & 31, v >> 5 & 31, v & 31};
      for (int k = 0; k < 3; ++k) rgb[3 * x + k] = UInt8(c[k] << 3 | c[k] >> 2);
    }
  } else if (pm.packType == 2) {
    std::memcpy(rgb, row, std::size_t(3 * width));
  } else if (pm.packType == 1 || pm.rowBytes < 8) {
    for (SInt64 x = 0; x < width; ++x) std::memcpy(rgb + 3 * x, row + 4 * x + 1, 3);
  } else {
    // Component planes: alpha first when there are four.
    const SInt64 skip = pm.cmpCount == 4 ? width : 0;
    for (SInt64 x = 0; x < width; ++x)
      for (int k = 0; k < 3; ++k) rgb[3 * x + k] = row[skip + k * width + x];
  }
}

// The most pixels one bitmap of a picture may put on a page (cairo takes no side above
// 32767): more would be memory the data cannot justify.
constexpr SInt64 kMaxPagePicturePixels = SInt64(1) << 26;

/// The rows of a raster opcode that become one picture of a page: the part of the pixel
/// map its source rectangle covers, drawn where that part lands in the destination, with
/// what lies outside the opcode's region left transparent.
class PagePicture {
 public:
  enum Start { kNothing, kStarted, kTooLarge };
  /// Where the part lies and lands, its pixels not yet held.
  Start measure(const PixMap& pm, const QDRect& src, const QDRect& dst, bool withRegion) {
    part_ = {std::max(src.top, pm.bounds.top), std::max(src.left, pm.bounds.left),
             std::min(src.bottom, pm.bounds.bottom), std::min(src.right, pm.bounds.right)};
    if (!part_.valid() || !src.valid() || !dst.valid()) return kNothing;
    if (part_.width() > 32767 || part_.height() > 32767 ||
        SInt64(part_.width()) * part_.height() > kMaxPagePicturePixels)
      return kTooLarge;
    bounds_ = pm.bounds;
    withRegion_ = withRegion;
    // Where the part lands: the destination scaled as the source is to it.
    const double sx = double(dst.width()) / src.width(), sy = double(dst.height()) / src.height();
    placed_ = CGRectMake(dst.left + (part_.left - src.left) * sx, dst.top + (part_.top - src.top) * sy,
                         part_.width() * sx, part_.height() * sy);
    scaleX_ = sx;
    scaleY_ = sy;
    return kStarted;
  }
  /// Holds the part's pixels, all transparent; false when the memory is not there.
  bool hold() {
    try {
      pixels_.assign(std::size_t(pixelCount() * 4), 0);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }
  SInt64 pixelCount() const { return SInt64(part_.width()) * part_.height(); }
  /// Takes pixel-map row sy (RGB triples of the map's width).
  void addRow(SInt64 sy, const UInt8* rgb, Region* region) {
    if (sy < part_.top || sy >= part_.bottom) return;
    UInt8* out = &pixels_[std::size_t((sy - part_.top) * part_.width() * 4)];
    if (region) region->advanceTo(SInt32(std::floor(placed_.origin.y + (sy - part_.top) * scaleY_)));
    for (SInt64 x = part_.left; x < part_.right; ++x, out += 4) {
      const double px = placed_.origin.x + (x - part_.left) * scaleX_;
      if (region && !region->contains(SInt32(std::floor(px)))) continue;
      out[0] = 255;
      std::memcpy(out + 1, rgb + 3 * (x - bounds_.left), 3);
    }
  }
  /// Draws the picture into the page at its place, its pixels kept as they are.
  void draw(CGContextRef page) {
    auto* held = new std::vector<UInt8>(std::move(pixels_));
    CGDataProviderRef provider = CGDataProviderCreateWithData(
        held, held->data(), held->size(),
        [](void* info, const void*, std::size_t) { delete static_cast<std::vector<UInt8>*>(info); });
    if (!provider) {
      delete held;
      return;
    }
    CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
    CGImageRef image = CGImageCreate(std::size_t(part_.width()), std::size_t(part_.height()), 8, 32,
                                     std::size_t(part_.width()) * 4, rgb,
                                     withRegion_ ? kCGImageAlphaFirst : kCGImageAlphaNoneSkipFirst, provider, nullptr,
                                     false, kCGRenderingIntentDefault);
    CGColorSpaceRelease(rgb);
    CGDataProviderRelease(provider);
    if (!image) return;
    // The page's user space runs down the picture; the image is drawn upright into it.
    CGContextSaveGState(page);
    CGContextSetInterpolationQuality(page, kCGInterpolationNone);
    CGContextTranslateCTM(page, placed_.origin.x, placed_.origin.y + placed_.size.height);
    CGContextScaleCTM(page, 1, -1);
    CGContextDrawImage(page, CGRectMake(0, 0, placed_.size.width, placed_.size.height), image);
    CGContextRestoreGState(page);
    CGImageRelease(image);
  }

 private:
  QDRect part_, bounds_;
  CGRect placed_{};
  double scaleX_ = 1, scaleY_ = 1;
  bool withRegion_ = false;
  std::vector<UInt8> pixels_;
};

/// A raster opcode's pixel map, rectangles, mode, region and rows, drawn into the canvas.
bool drawRasterOpcode(ByteReader& r, UInt16 op, Canvas& canvas, pict::ShapePainter& painter) {
  const bool direct = op == 0x9A || op == 0x9B;
  const bool withRegion = op & 1;
  const bool packed = op != 0x90 && op != 0x91;
  PixMap pm;
  if (!readPixMap(r, direct, pm)) return false;
  const QDRect src = readRect(r), dst = readRect(r);
  r.skip(2);  // transfer mode: every mode is drawn as a copy
  Region region;
  if (withRegion && !region.read(r)) return false;
  if (!r.ok()) return false;

  const SInt64 width = pm.bounds.width(), rows = pm.bounds.height();
  // What one row takes once unpacked.
  SInt64 unpackedBytes = pm.rowBytes;
  if (pm.pixelSize == 32 && pm.rowBytes >= 8)
    unpackedBytes = pm.packType == 2 ? 3 * width : pm.packType == 1 ? std::max<SInt64>(pm.rowBytes, 4 * width)
                                                                    : pm.cmpCount * width;
  if (pm.pixelSize == 32 && pm.rowBytes < 8) unpackedBytes = std::max<SInt64>(pm.rowBytes, 4 * width);
  std::vector<UInt8> row(std::size_t(unpackedBytes), 0), rgb(std::size_t(3 * width), 255);

  const SInt64 dTop = canvas.toImageY(dst.top), dBottom = canvas.toImageY(dst.bottom);
  const SInt64 dLeft = canvas.toImageX(dst.left), dRight = canvas.toImageX(dst.right);
  bool drawable = src.valid() && dBottom > dTop && dRight > dLeft;
  // Scaling makes a few rows cover the canvas: the pixels painted count against the work.
  if (drawable && !painter.spendWork(dst)) return false;
  // A page takes the rows as one picture of its own, as much work as its pixels.
  PagePicture onPage;
  if (canvas.page && drawable) {
    const PagePicture::Start start = onPage.measure(pm, src, dst, withRegion);
    // A bitmap beyond what a page picture holds ends the drawing like too much work.
    if (start == PagePicture::kTooLarge) return painter.spendWork(std::numeric_limits<SInt64>::max());
    // The work is taken before the pixels are held.
    if (start == PagePicture::kStarted && !painter.spendWork(2 * onPage.pixelCount())) return false;
    drawable = start == PagePicture::kStarted && onPage.hold();
  }
  const SInt64 xFrom = std::max<SInt64>(dLeft, 0), xTo = std::min(dRight, canvas.width);

  for (SInt64 i = 0; i < rows; ++i) {
    // The row's bytes as they stand in the data.
    std::span<const UInt8> stored;
    const bool plainRows = !packed || pm.rowBytes < 8 || (direct && (pm.packType == 1 || pm.packType == 2));
    if (plainRows) {
      const SInt64 size = direct && pm.packType == 2 && pm.rowBytes >= 8 ? 3 * width : pm.rowBytes;
      stored = r.take(std::uint64_t(size));
      if (!r.ok()) return false;
      std::memcpy(row.data(), stored.data(), std::min(stored.size(), row.size()));
    } else {
      const SInt64 count = pm.rowBytes > 250 ? r.u16be() : r.u8();
      stored = r.take(std::uint64_t(count));
      if (!r.ok()) return false;
      std::fill(row.begin(), row.end(), 0);
      if (pm.pixelSize == 16) {
        unpackWords(stored, row.data(), SInt64(row.size()));
      } else {
        SInt64 s = 0, d = 0;
        unpackBitsSpan(stored.data(), row.data(), SInt64(row.size()), &s, &d, SInt64(stored.size()));
      }
    }
    const SInt64 sy = pm.bounds.top + i;
    if (!drawable || sy < src.top || sy >= src.bottom) continue;
    rowToRGB(pm, row.data(), width, rgb.data());
    if (canvas.page) {
      onPage.addRow(sy, rgb.data(), withRegion ? &region : nullptr);
      continue;
    }
    // The image rows whose source row this is.
    const SInt64 yFrom = std::max<SInt64>(dTop + ceilDiv((sy - src.top) * (dBottom - dTop), src.height()), 0);
    const SInt64 yTo =
        std::min<SInt64>(dTop + ceilDiv((sy + 1 - src.top) * (dBottom - dTop), src.height()), canvas.height);
    for (SInt64 y = yFrom; y < yTo; ++y) {
      if (withRegion) region.advanceTo(canvas.toPictureY(y));
      UInt8* out = canvas.world->pixels + y * canvas.world->rowBytes;
      for (SInt64 x = xFrom; x < xTo; ++x) {
        const SInt64 sx = src.left + (x - dLeft) * src.width() / (dRight - dLeft) - pm.bounds.left;
        if (sx < 0 || sx >= width) continue;
        if (withRegion && !region.contains(canvas.toPictureX(x))) continue;
        out[4 * x] = 0;
        std::memcpy(out + 4 * x + 1, &rgb[std::size_t(3 * sx)], 3);
      }
    }
  }
  if (canvas.page && drawable) onPage.draw(canvas.page);
  return true;
}

/// A colour pattern: its pixel map and rows are stepped over.
bool skipPixPat(ByteReader& r) {
  const UInt16 type = r.u16be();
  r.skip(8);
  if (type == 2) return r.skip(6);
  if (type != 1) return r.ok();
  PixMap pm;
  if (!readPixMap(r, false, pm)) return false;
  for (SInt64 i = 0; i < pm.bounds.height(); ++i) {
    if (pm.rowBytes < 8) {
      r.skip(std::uint64_t(pm.rowBytes));
    } else {
      const SInt64 count = pm.rowBytes > 250 ? r.u16be() : r.u8();
      r.skip(std::uint64_t(count));
    }
    if (!r.ok()) return false;
  }
  return true;
}

/// Steps over the data of an opcode that draws nothing here; false when it does not fit.
bool skipOpcode(ByteReader& r, UInt16 op, bool v2) {
  auto skipSized16 = [&] { return r.skip(r.u16be()); };
  auto skipSelfSized = [&] {
    const UInt16 size = r.u16be();
    return size >= 2 && r.skip(size - 2u);
  };
  auto skipText = [&](std::uint64_t before) {
    r.skip(before);
    return r.skip(r.u8());
  };
  if (op >= 0x0100 && op <= 0x7FFF) return r.skip((op >> 8) * 2u);
  if (op >= 0x8000 && op <= 0x80FF) return true;
  if (op >= 0x8100) return r.skip(r.u32be());
  switch (op) {
    case 0x00: case 0x1C: case 0x1E: return true;
    case 0x01: return skipSelfSized();
    case 0x02: case 0x09: case 0x0A: case 0x10: return r.skip(8);
    case 0x03: case 0x05: case 0x08: case 0x0D: case 0x15: case 0x16: case 0x23: case 0xA0: return r.skip(2);
    case 0x04: return r.skip(1);
    case 0x06: case 0x07: case 0x0B: case 0x0C: case 0x0E: case 0x0F: case 0x21: return r.skip(4);
    case 0x11: return r.skip(v2 ? 2 : 1);
    case 0x12: case 0x13: case 0x14: return skipPixPat(r);
    case 0x1A: case 0x1B: case 0x1D: case 0x1F: case 0x22: return r.skip(6);
    case 0x20: return r.skip(8);
    case 0x28: return skipText(4);
    case 0x29: case 0x2A: return skipText(1);
    case 0x2B: return skipText(2);
    case 0xA1: r.skip(2); return skipSized16();
    default: break;
  }
  if (op >= 0x17 && op <= 0x19) return true;
  if ((op >= 0x24 && op <= 0x27) || (op >= 0x2C && op <= 0x2F) || (op >= 0x92 && op <= 0x97) ||
      (op >= 0x9C && op <= 0x9F) || (op >= 0xA2 && op <= 0xAF))
    return skipSized16();
  if (op >= 0x30 && op <= 0x8F) {
    const int group = (op - 0x30) >> 4, same = (op >> 3) & 1;
    if (same) return op >= 0x60 && op <= 0x6F ? r.skip(4) : true;
    switch (group) {
      case 0: case 1: case 2: return r.skip(8);  // rect, rounded rect, oval
      case 3: return r.skip(12);                  // arc
      case 4: case 5: return skipSelfSized();     // polygon, region
    }
  }
  if (op >= 0xB0 && op <= 0xCF) return true;
  if (op >= 0xD0 && op <= 0xFE) return r.skip(r.u32be());
  return false;
}

}  // namespace

namespace pict {

Header readHeader(ByteReader r) {
  Header h;
  r.skip(2);
  h.frame = readRect(r);
  h.v2 = r.u16be() == 0x0011;
  if (h.v2) {
    r.seek(20);
    h.xdpi = SInt32(r.u32be()) / 65536.0;
    h.ydpi = SInt32(r.u32be()) / 65536.0;
    h.source = readRect(r);
  }
  return h;
}

Outcome drawOpcodes(const ByteReader& picture, const Header& header, Canvas& canvas, SInt64 dataLength) {
  // The opcodes from the version opcode on.
  ByteReader r = picture.from(10);
  ShapePainter painter(canvas, header.v2, pictWorkBudget(dataLength));
  while (r.ok() && !r.atEnd()) {
    if (header.v2 && (r.position() & 1)) r.skip(1);
    const UInt16 op = header.v2 ? r.u16be() : r.u8();
    if (!r.ok() || op == 0x00FF) break;
    const bool raster = op == 0x90 || op == 0x91 || op == 0x98 || op == 0x99 || op == 0x9A || op == 0x9B;
    const bool fine = raster                         ? drawRasterOpcode(r, op, canvas, painter)
                      : ShapePainter::handles(op) ? painter.run(r, op)
                                                  : skipOpcode(r, op, header.v2);
    if (!fine) return painter.workExhausted() ? Outcome::kTooMuchWork : Outcome::kDamaged;
  }
  return painter.workExhausted() ? Outcome::kTooMuchWork : Outcome::kWhole;
}

}  // namespace pict

bool isPICTHeaderAt(const UInt8* bytes, SInt64 length, OSType fileType, SInt64 offset) {
  if (!bytes || offset < 0 || offset + 14 >= length) return false;
  ByteReader r(bytes + offset, std::size_t(length - offset));
  const SInt16 size = r.s16be();
  const QDRect frame = readRect(r);
  const UInt16 first = r.u16be();
  const SInt64 remaining = length - offset;
  if (first == 0x1101) {
    if (size != 0 && size != SInt16(remaining) && size != SInt16(remaining - 1)) return false;
  } else if (fileType != FOUR_CHAR_CODE("PICT") && first != 0x0011) {
    return false;
  }
  return frame.valid();
}

bool readPICTImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes) return false;
  const std::string extension = upperCaseExtension(args.fileName);
  if (args.fileType != FOUR_CHAR_CODE("PICT") && extension != "PICT" && extension != "PCT" && extension != "PIC")
    return false;
  if (extension == "JPG" && args.length > 0 && args.bytes[0] == 0xFF) return false;
  SInt64 start = 0;
  if (isPICTHeaderAt(args.bytes, args.length, args.fileType, 512))
    start = 512;
  else if (!isPICTHeaderAt(args.bytes, args.length, args.fileType, 0))
    return false;
  const ByteReader picture(args.bytes + start, std::size_t(args.length - start));
  const pict::Header header = pict::readHeader(picture);
  const QDRect coordinates = header.coordinates();
  Canvas canvas{nullptr, coordinates, coordinates.width(), coordinates.height()};

  if (!codecCreateWorld(args, canvas.width, canvas.height, 32)) return false;
  T_BildRecS* rec = args.document->bildPtr();
  startLoadTiming(args.document);
  setImageDimensions(args.document, canvas.width, canvas.height);
  rec->BitsProPixel = 32;
  if (header.v2 && header.xdpi != 0 && header.ydpi != 0) {
    rec->Xdpi = header.xdpi;
    rec->Ydpi = header.ydpi;
  }
  canvas.world = rec->BildODGWorldPtr;
  for (SInt64 y = 0; y < canvas.height; ++y) {
    UInt8* row = canvas.world->pixels + y * canvas.world->rowBytes;
    for (SInt64 x = 0; x < canvas.width; ++x) row[4 * x] = 0, row[4 * x + 1] = row[4 * x + 2] = row[4 * x + 3] = 255;
  }

  // A damaged opcode ends the picture with what was drawn so far: what was drawn stays,
  // and the user learns that it is not the whole picture.
  const pict::Outcome outcome = pict::drawOpcodes(picture, header, canvas, args.length);
  const std::string name = "\"" + args.fileName + "\"";
  if (outcome == pict::Outcome::kTooMuchWork)
    fileServices().reportMessage(args.context,
                                 "The PICT file " + name + " asks for more drawing than its size allows. Ordalith "
                                 "will display the part drawn before.",
                                 args.alertKind);
  else if (outcome == pict::Outcome::kDamaged) {
    fileServices().reportMessage(args.context,
                                 "The PICT file " + name + " is damaged or shorter than required. Ordalith will "
                                 "display the available part.",
                                 args.alertKind);
    // Said above; the load is marked so that a conversion does not write the part as whole.
    reportDamagedImageData(args.context, args.fileName, "its drawing is damaged or shorter than required", -1);
  }
  commitODGWorldToCurrentLayer(args.document, false, false);
  codecSetFormat(args.document, "PICT", FOUR_CHAR_CODE("PICT"));
  stopLoadTiming(args.document);
  return true;
}

bool readPICTImageRequest(DetectionRequest& request) { return readPICTImage(codecReadArgsFrom(request)); }

namespace {

/// The index-th (from 1) 'PICT' resource of the map read as a picture of type 'PICT'.
bool readPICTResourceOfMap(const CodecReadArgs& args, const ResourceForkMap* map, SInt64 index) {
  Handle picture = getIndexedResourceFromMap(map, FOUR_CHAR_CODE("PICT"), index);
  if (!picture) return false;
  CodecReadArgs inner = args;
  inner.bytes = reinterpret_cast<const UInt8*>(*picture);
  inner.length = GetHandleSize(picture);
  inner.fileType = FOUR_CHAR_CODE("PICT");
  const bool read = readPICTImage(inner);
  DisposeHandle(picture);
  return read;
}

struct MapHolder {
  ResourceForkMap* map = nullptr;
  ~MapHolder() { disposeResourceForkMap(&map); }
};

}  // namespace

bool readPICTFromResourceFork(const CodecReadArgs& args) {
  if (!args.document || !args.file) return false;
  MapHolder holder;
  if (parseResourceForkMap(args.file, &holder.map, false, true) != noErr || !holder.map) return false;
  if (countResourcesOfType(holder.map, FOUR_CHAR_CODE("PICT")) < 1) return false;
  if (!readPICTResourceOfMap(args, holder.map, 1)) return false;
  T_BildRecS* rec = args.document->bildPtr();
  rec->SpecGueltig = 1;
  rec->Format = FOUR_CHAR_CODE("RSRC");
  args.document->setFileURL(POSIXPathOfFSRef(args.file));
  return true;
}

bool readPICTFromResourceForkRequest(DetectionRequest& request) {
  return readPICTFromResourceFork(codecReadArgsFrom(request));
}

bool readPICTSequenceFile(const CodecReadArgs& args) {
  if (!args.document || !args.file || args.fileType != FOUR_CHAR_CODE("PBB+")) return false;
  MapHolder holder;
  if (parseResourceForkMap(args.file, &holder.map, false, true) != noErr || !holder.map) return false;
  SInt32 count = SInt32(std::min<SInt64>(countResourcesOfType(holder.map, FOUR_CHAR_CODE("PICT")), 0x7FFF));
  if (count < 1) return false;
  const SInt32 total = count;
  SInt32 page = 0;
  if (args.subImageState && !args.firstOnly && count > 1)
    choosePageToOpen(args.context, &count, &page, SInt16(args.alertKind), args.subImageState);
  page = std::clamp(page, 0, total - 1);
  if (!readPICTResourceOfMap(args, holder.map, page + 1)) return false;
  T_BildRecS* rec = args.document->bildPtr();
  rec->Format = FOUR_CHAR_CODE("PBB+");
  rec->Geaendert = 0;
  if (count >= 2) {
    rec->Seiten = count;
    rec->AktSeite = page;
  }
  return true;
}

bool readPICTSequenceFileRequest(DetectionRequest& request) { return readPICTSequenceFile(codecReadArgsFrom(request)); }

void registerPICTProbeReaders() {
  registerProbeReader(probeRowForReader("readPICTImage"), readPICTImageRequest);
  registerProbeReader(probeRowForReader("readPictResourceFileImage"), readPICTSequenceFileRequest);
}

}  // namespace od
