#include "Backend/Formats/Photoshop/PSDReader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>

#include "Backend/Formats/Codec/CodecFrame.h"
#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/TIFF/PhotoshopResources.h"
#include "Backend/Formats/TIFFFiles/TIFFReader.h"
#include "Backend/Shared/Film/FilmFrames.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODBitmapLayer.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/ByteReader.h"
#include "Backend/Utils/Compression.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ODQColorSync.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Platform/ColorSync/ColorSync.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {

namespace {

constexpr SInt64 kPSDHeaderBytes = 26;

/// What the header and the mode table decided.
struct PSDImage {
  SInt32 channels = 0;
  SInt64 rows = 0, columns = 0;
  SInt32 depth = 0, mode = 0;
  SInt32 bytesPerSample = 1;
  SInt64 rowLength = 0;  // bytes of one plane row at one byte per sample
  SInt32 planes = 0;     // planes the merged image takes
  bool alpha = false;    // RGB with a fourth channel
  bool cmyk16 = false;
};

/// One layer's six planes (IDs 0, 1, 2, 3, -1, -2), N bytes each.
int psdPlaneIndex(SInt16 id) { return id >= 0 ? id : id == -1 ? 4 : 5; }

/// The layer records from at (just after the layer count). False when a record is bad or
/// reaches past the file; *end then is meaningless.
bool readPSDLayerRecords(const BoundedBytes& b, SInt64 at, SInt32 count, std::vector<PSDLayerRecord>* layers,
                         SInt64* end) {
  layers->clear();
  for (SInt32 i = 0; i < count; ++i) {
    PSDLayerRecord r;
    r.top = b.sbe32(at);
    r.left = b.sbe32(at + 4);
    r.bottom = b.sbe32(at + 8);
    r.right = b.sbe32(at + 12);
    r.channelCount = SInt32(b.be16(at + 16));
    at += 18;
    if (r.channelCount < 1 || r.channelCount > 20 || !b.inside(at, 6 * SInt64(r.channelCount))) return false;
    for (SInt32 c = 0; c < r.channelCount; ++c) {
      r.channels[c].id = b.sbe16(at);
      r.channels[c].length = SInt64(b.be32(at + 2));
      at += 6;
    }
    r.blendSignature = b.be32(at);
    r.blendKey = b.be32(at + 4);
    r.opacity = UInt8(b.u8(at + 8));
    r.clipping = UInt8(b.u8(at + 9));
    r.flags = UInt8(b.u8(at + 10));
    const SInt64 extra = SInt64(b.be32(at + 12));
    at += 16;
    const SInt64 recordEnd = at + extra;
    if (!b.inside(at, extra)) return false;
    const SInt64 maskLength = SInt64(b.be32(at));
    at += 4 + maskLength;
    if (at < b.length) {
      const SInt64 ranges = SInt64(b.be32(at));
      at += 4 + ranges;
      if (at < b.length) {
        const SInt64 n = b.u8(at);
        r.name.assign(reinterpret_cast<const char*>(b.data + at + 1),
                      std::size_t(std::clamp<SInt64>(std::min(n, b.length - at - 1), 0, 255)));
        // Photoshop writes the name in Mac OS Roman; UTF-8 bytes are taken as they are.
        if (!isValidUTF8(r.name)) r.name = macRomanToUTF8(r.name);
        at += (n + 1 + 3) / 4 * 4;
      }
    }
    // Additional layer information runs to the record's end; nothing of it is used.
    at = recordEnd;
    if (at > b.length) return false;
    layers->push_back(std::move(r));
  }
  *end = at;
  return true;
}

/// Inflates the zlib stream of `length` bytes at `from` into out (capacity bytes). False
/// when the stream does not decode or does not fill out; what arrived stays.
bool inflatePSDChannel(const BoundedBytes& b, SInt64 from, SInt64 length, UInt8* out, SInt64 capacity) {
  if (from < 0 || from >= b.length || length <= 0) return false;
  length = std::min(length, b.length - from);
  z_stream* z = createZStream();
  if (!z || beginInflateZStream(z) != Z_OK) {
    disposeZStream(&z);
    return false;
  }
  SInt64 inLeft = length, outLeft = capacity;
  const UInt8* in = b.data + from;
  UInt8* to = out;
  int status = Z_OK;
  // zlib counts in 32 bits: the data go in and out in pieces it can count.
  constexpr SInt64 kPiece = SInt64(1) << 30;
  while (status == Z_OK && outLeft > 0) {
    const SInt64 inPiece = std::min(inLeft, kPiece), outPiece = std::min(outLeft, kPiece);
    setZStreamInput(z, in, std::uint32_t(inPiece));
    setZStreamOutput(z, to, std::uint32_t(outPiece));
    status = inflateZStream(z);
    const SInt64 read = inPiece - getZStreamAvailIn(z), written = outPiece - getZStreamAvailOut(z);
    in += read, inLeft -= read, to += written, outLeft -= written;
    if (read == 0 && written == 0) break;
  }
  endInflateZStream(z);
  disposeZStream(&z);
  return outLeft == 0 && (status == Z_OK || status == Z_STREAM_END);
}

/// Whether a PackBits row that filled its row at end took its count's bytes from start:
/// the bytes between may only be no-op codes (128, which ImageMagick ends each row with).
bool packBitsRowMatchesCount(const BoundedBytes& b, SInt64 start, SInt64 end, SInt64 count) {
  if (end - start > count) return false;
  for (SInt64 i = end; i < start + count && i < b.length; ++i)
    if (b.data[i] != 128) return false;
  return true;
}

/// Decodes one channel of a layer (dataLength bytes from start, its compression word
/// first) into its plane of w × h bytes: raw, PackBits, Deflate, or Deflate over rows of
/// differences; 16-bit samples give their high byte. False when the data do not decode
/// whole (the plane keeps what arrived).
bool decodePSDLayerChannel(const BoundedBytes& b, SInt64 start, SInt64 dataLength, SInt64 w, SInt64 h,
                           SInt32 bytesPerSample, UInt8* plane) {
  const SInt64 n = w * h, rowBytes = w * bytesPerSample, total = n * bytesPerSample;
  const UInt32 compression = b.be16(start);
  // A compression the format does not have: the channel is damage, its plane empty.
  if (compression > 3) return false;
  // 8-bit samples go straight into the plane; 16-bit ones through a buffer of their own.
  std::unique_ptr<UInt8[]> wide;
  UInt8* samples = plane;
  if (bytesPerSample != 1) {
    wide.reset(new (std::nothrow) UInt8[std::size_t(total)]());
    if (!wide) return false;
    samples = wide.get();
  }
  bool whole = true;
  if (compression == 0) {
    const SInt64 from = start + 2;
    if (from < b.length) std::memcpy(samples, b.data + from, std::size_t(std::min(total, b.length - from)));
    whole = from <= b.length - total;
  } else if (compression == 1) {
    SInt64 source = start + 2 + 2 * h;
    for (SInt64 y = 0; y < h; ++y) {
      const SInt64 count = b.be16(start + 2 + 2 * y);
      SInt64 d = 0;
      if (source < b.length) {
        SInt64 s = source;
        unpackBitsSpan(b.data, samples + y * rowBytes, rowBytes, &s, &d, b.length);
        // Runs that cross the row or take other bytes than its count: damage.
        if (!packBitsRowMatchesCount(b, source, s, count)) whole = false;
      }
      if (d != rowBytes) whole = false;
      source += count;
    }
  } else {
    whole = inflatePSDChannel(b, start + 2, dataLength - 2, samples, total);
    if (compression == 3) {
      // Each row holds differences from the sample before it (16-bit ones big-endian).
      for (SInt64 y = 0; y < h; ++y) {
        UInt8* row = samples + y * rowBytes;
        if (bytesPerSample == 1) {
          for (SInt64 x = 1; x < w; ++x) row[x] = UInt8(row[x] + row[x - 1]);
        } else {
          for (SInt64 x = 1; x < w; ++x) {
            const UInt16 v = UInt16((row[2 * x] << 8 | row[2 * x + 1]) + (row[2 * x - 2] << 8 | row[2 * x - 1]));
            row[2 * x] = UInt8(v >> 8);
            row[2 * x + 1] = UInt8(v);
          }
        }
      }
    }
  }
  if (bytesPerSample != 1)
    for (SInt64 i = 0; i < n; ++i) plane[i] = samples[i * bytesPerSample];
  return whole;
}

/// Draws a layer's planes at its rectangle, clipped to the buffer.
void drawPSDLayerPlanes(const PSDLayerRecord& r, const UInt8* planes, SInt64 w, SInt64 h, SInt32 bitsPerPixel,
                        UInt8* pixels, SInt64 width, SInt64 height, SInt64 rowBytes) {
  const SInt64 n = w * h;
  const SInt64 x0 = std::max<SInt64>(0, r.left), x1 = std::min<SInt64>(width, SInt64(r.left) + w);
  const SInt64 y0 = std::max<SInt64>(0, r.top), y1 = std::min<SInt64>(height, SInt64(r.top) + h);
  for (SInt64 y = y0; y < y1; ++y) {
    const SInt64 ly = y - r.top;
    UInt8* row = pixels + y * rowBytes;
    const UInt8* p0 = planes + ly * w - r.left;
    if (bitsPerPixel == 8) {
      std::memcpy(row + x0, p0 + x0, std::size_t(std::max<SInt64>(0, x1 - x0)));
      continue;
    }
    // A grey layer (a grey picture's, held in colour pixels) has its one level as all three.
    const bool grey = std::none_of(r.channels, r.channels + r.channelCount,
                                   [](const auto& c) { return c.id == 1 || c.id == 2; });
    const UInt8* p1 = grey ? p0 : p0 + n;
    const UInt8* p2 = grey ? p0 : p0 + 2 * n;
    const UInt8* pa = p0 + 4 * n;
    for (SInt64 x = x0; x < x1; ++x) {
      UInt8* px = row + 4 * x;
      px[0] = UInt8(255 - pa[x]);
      px[1] = p0[x];
      px[2] = p1[x];
      px[3] = p2[x];
    }
  }
}

}  // namespace

void decodePSDLayerChannels(const UInt8* bytes, SInt64 length, const std::vector<PSDLayerRecord>& layers,
                            SInt64 dataStart, SInt32 wanted, SInt32 bitsPerPixel, UInt8* pixels, SInt64 width,
                            SInt64 height, SInt64 rowBytes, SInt32 bytesPerSample, bool* damaged) {
  const BoundedBytes b{bytes, length};
  SInt64 at = dataStart;
  for (SInt32 i = 0; i < SInt32(layers.size()); ++i) {
    const PSDLayerRecord& r = layers[std::size_t(i)];
    SInt64 total = 0;
    for (SInt32 c = 0; c < r.channelCount; ++c) total += r.channels[c].length;
    if (i != wanted || r.channelCount > 6) {
      at += total;
      continue;
    }
    const SInt64 w = std::max<SInt64>(0, SInt64(r.right) - r.left), h = std::max<SInt64>(0, SInt64(r.bottom) - r.top);
    // The rectangle was held to the budget and the channels to the file when the
    // records were read; a rectangle whose planes cannot be had is passed over.
    std::unique_ptr<UInt8[]> planes;
    if (w > 0 && h > 0) planes.reset(new (std::nothrow) UInt8[std::size_t(6 * w * h)]);
    if (!planes) return;
    const SInt64 n = w * h;
    std::memset(planes.get(), 0, std::size_t(6 * n));
    std::memset(planes.get() + 4 * n, 255, std::size_t(n));
    SInt64 channelStart = at;
    for (SInt32 c = 0; c < r.channelCount; ++c) {
      const SInt16 id = r.channels[c].id;
      if (id >= -2 && id <= 3 &&
          !decodePSDLayerChannel(b, channelStart, r.channels[c].length, w, h, bytesPerSample,
                                 planes.get() + psdPlaneIndex(id) * n) &&
          damaged)
        *damaged = true;
      channelStart += r.channels[c].length;
    }
    drawPSDLayerPlanes(r, planes.get(), w, h, bitsPerPixel, pixels, width, height, rowBytes);
    return;
  }
}

void clearMergedWorldForLayers(ODDocumentData* document) {
  ODGWorld* world = document ? document->bildPtr()->BildODGWorldPtr : nullptr;
  if (!world || document->bildPtr()->BitsProPixel != 32) return;
  std::memset(world->pixels, 0, std::size_t(world->rowBytes * world->height));
}

SInt32 psdLayerRecordCountOfFile(const std::string& path) {
  UserFileInput in(path, std::ios::binary);
  if (!in) return -1;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0);
  if (size < 0) return -1;
  // Big-endian fields, read one by one: only the lengths before the layer count matter.
  const auto read = [&in](std::size_t n) -> std::optional<std::uint64_t> {
    std::uint8_t b[4] = {};
    if (!in.read(reinterpret_cast<char*>(b), std::streamsize(n))) return std::nullopt;
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = (v << 8) | b[i];
    return v;
  };
  const auto skip = [&](std::uint64_t n) {
    const std::streamoff at = in.tellg();
    if (at < 0 || std::uint64_t(size - at) < n) return false;
    in.seekg(std::streamoff(n), std::ios::cur);
    return bool(in);
  };
  const auto signature = read(4);
  const auto version = read(2);
  if (!signature || *signature != 0x38425053 || !version || *version != 1 || !skip(6 + 2 + 4 + 4 + 2 + 2)) return -1;
  for (int section = 0; section < 2; ++section) {  // colour mode data, image resources
    const auto length = read(4);
    if (!length || !skip(*length)) return -1;
  }
  const auto layerSection = read(4);
  if (!layerSection) return -1;
  if (*layerSection < 6) return 0;
  const auto info = read(4);
  if (!info) return -1;
  if (*info < 2) return 0;
  const auto count = read(2);
  if (!count) return -1;
  const SInt16 n = SInt16(std::uint16_t(*count));
  return n < 0 ? -SInt32(n) : SInt32(n);
}

namespace {

/// Everything one read works with.
struct PSDRead {
  ODBContextManager* context;
  ODDocumentData* document;
  BoundedBytes b;
  int reportMode;
  std::string fileName;
  UInt8* handled;
};

void reportPSDMessage(PSDRead& s, SInt32 number, std::string_view first, std::string_view second, bool handled) {
  if (s.context) reportNumberedMessage(*s.context, number, first, second, SInt16(s.reportMode));
  if (handled && s.handled) *s.handled = 1;
  // A file cut short or of a corrupt header is damaged, not of no format: the load is
  // marked (the message above is the only one said), so that its judge calls it so.
  if (number == kPSDIncompleteMessage || number == kPSDCorruptMessage)
    reportDamagedImageData(s.context, s.fileName,
                           number == kPSDIncompleteMessage ? "its data ends before it should" : "its header is corrupt",
                           -1);
}

/// Whether every layer's rectangle fits the budget and its channel data lie inside the
/// file, and whether the layers together fit it: each becomes a picture of the image's
/// size (colour and alpha), so a few bytes of records must not buy one such picture
/// apiece. Checked before any plane is made.
bool psdLayersWithinBounds(const std::vector<PSDLayerRecord>& layers, SInt64 dataStart, SInt64 length,
                           SInt64 columns, SInt64 rows) {
  const SInt64 budget = std::min(readerMemoryCeiling(), decodeBudgetForData(length));
  const SInt64 perLayer = pictureBytesWithinBudget(columns, rows, 40, budget);
  if (perLayer < 0 || (perLayer > 0 && SInt64(layers.size()) > budget / perLayer)) return false;
  SInt64 at = dataStart;
  for (const PSDLayerRecord& r : layers) {
    const SInt64 w = SInt64(r.right) - r.left, h = SInt64(r.bottom) - r.top;
    if (w < 0 || h < 0) return false;
    if (pictureBytesWithinBudget(w, h, 48, budget) < 0) return false;
    for (SInt32 c = 0; c < r.channelCount; ++c) at += r.channels[c].length;
    if (at > length) return false;
  }
  return true;
}

/// Reads row y of every merged plane into rows (plane p at p × planeRowBytes), zeros
/// where the data end. positions tracks each plane's PackBits source. False when a
/// plane's row did not arrive whole: the planes are stored one after the other, so a
/// cut file loses the last planes first (the blue of an RGB picture over all of it),
/// and such a row must not pass for a read one. A PackBits row that arrived but whose
/// runs do not fill it exactly from the bytes its count gives sets *mismatch.
bool readPSDMergedRow(const PSDRead& s, const PSDImage& im, bool packBits, SInt64 dataStart, SInt64 y,
                      std::vector<SInt64>& positions, UInt8* rows, bool* mismatch) {
  const SInt64 planeRowBytes = im.rowLength * im.bytesPerSample;
  std::memset(rows, 0, std::size_t(planeRowBytes * im.planes));
  bool whole = true;
  for (SInt32 p = 0; p < im.planes; ++p) {
    UInt8* out = rows + p * planeRowBytes;
    if (!packBits) {
      const SInt64 from = dataStart + (SInt64(p) * im.rows + y) * planeRowBytes;
      if (from < s.b.length) std::memcpy(out, s.b.data + from, std::size_t(std::min(planeRowBytes, s.b.length - from)));
      if (from > s.b.length - planeRowBytes) whole = false;
      continue;
    }
    const SInt64 countAt = dataStart + 2 * (SInt64(p) * im.rows + y);
    if (!s.b.inside(countAt, 2)) whole = false;
    const SInt64 count = s.b.be16(countAt);
    SInt64 written = 0;
    if (positions[std::size_t(p)] < s.b.length) {
      SInt64 source = positions[std::size_t(p)];
      unpackBitsSpan(s.b.data, out, planeRowBytes, &source, &written, s.b.length);
      if (written >= planeRowBytes &&
          (written != planeRowBytes || !packBitsRowMatchesCount(s.b, positions[std::size_t(p)], source, count)))
        *mismatch = true;
    }
    if (written < planeRowBytes) whole = false;
    positions[std::size_t(p)] += count;
  }
  return whole;
}

/// The sample x of a plane row at 8 bits (the high byte).
inline UInt8 psdHigh(const UInt8* row, SInt64 x, SInt32 bytesPerSample) { return row[x * bytesPerSample]; }
inline UInt16 psdSample16(const UInt8* row, SInt64 x) { return UInt16(row[2 * x] << 8 | row[2 * x + 1]); }

/// Puts one decoded row into the world.
void putPSDMergedRow(const PSDImage& im, const UInt8* rows, UInt8* out, SInt64 worldBits) {
  const SInt64 planeRowBytes = im.rowLength * im.bytesPerSample;
  const SInt64 w = im.columns;
  const SInt32 bps = im.bytesPerSample;
  const UInt8* p0 = rows;
  const UInt8* p1 = rows + planeRowBytes;
  const UInt8* p2 = rows + 2 * planeRowBytes;
  const UInt8* p3 = rows + 3 * planeRowBytes;
  if (im.mode == 0) {
    std::memcpy(out, p0, std::size_t(im.rowLength));
  } else if (im.mode == 3 && worldBits == 64) {
    for (SInt64 x = 0; x < w; ++x) {
      const UInt16 v[4] = {psdSample16(p0, x), psdSample16(p1, x), psdSample16(p2, x),
                           im.alpha ? psdSample16(p3, x) : UInt16(0xFFFF)};
      for (int c = 0; c < 4; ++c) {
        out[8 * x + 2 * c] = UInt8(v[c]);
        out[8 * x + 2 * c + 1] = UInt8(v[c] >> 8);
      }
    }
  } else if (im.mode == 3) {
    for (SInt64 x = 0; x < w; ++x) {
      out[4 * x] = im.alpha ? psdHigh(p3, x, bps) : 0;
      out[4 * x + 1] = psdHigh(p0, x, bps);
      out[4 * x + 2] = psdHigh(p1, x, bps);
      out[4 * x + 3] = psdHigh(p2, x, bps);
    }
  } else if (im.mode == 4 && worldBits == 64) {
    // The plates at their 16 bits, ink amounts (the file holds them inverted),
    // little-endian in memory as the TIFF reader's 16-bit plates.
    const UInt8* planes[4] = {p0, p1, p2, p3};
    for (SInt64 x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) {
        const UInt16 ink = UInt16(0xFFFF - psdSample16(planes[c], x));
        out[8 * x + 2 * c] = UInt8(ink);
        out[8 * x + 2 * c + 1] = UInt8(ink >> 8);
      }
  } else if (im.mode == 4) {
    for (SInt64 x = 0; x < w; ++x) {
      out[4 * x] = UInt8(255 - psdHigh(p0, x, bps));
      out[4 * x + 1] = UInt8(255 - psdHigh(p1, x, bps));
      out[4 * x + 2] = UInt8(255 - psdHigh(p2, x, bps));
      out[4 * x + 3] = UInt8(255 - psdHigh(p3, x, bps));
    }
  } else if (im.alpha && worldBits == 64) {
    for (SInt64 x = 0; x < w; ++x) {
      const UInt16 grey = psdSample16(p0, x), a = psdSample16(p1, x);
      const UInt16 v[4] = {grey, grey, grey, a};
      for (int c = 0; c < 4; ++c) {
        out[8 * x + 2 * c] = UInt8(v[c]);
        out[8 * x + 2 * c + 1] = UInt8(v[c] >> 8);
      }
    }
  } else if (im.alpha) {
    for (SInt64 x = 0; x < w; ++x) {
      out[4 * x] = psdHigh(p1, x, bps);
      out[4 * x + 1] = out[4 * x + 2] = out[4 * x + 3] = psdHigh(p0, x, bps);
    }
  } else if (worldBits == 16) {
    std::memcpy(out, p0, std::size_t(2 * w));
  } else {
    for (SInt64 x = 0; x < w; ++x) out[x] = psdHigh(p0, x, bps);
  }
}

/// An 8-bit layer buffer as a layer's image context (grey or through the palette).
CGContextRef psdContextFromWorld(ODDocumentData* document, const ODGWorld* world, bool grey) {
  CGContextRef image = grey ? ODQCreateGrayBitmapContext(std::size_t(world->width), std::size_t(world->height), 8)
                            : ODQCreateXRGBBitmapContext(std::size_t(world->width), std::size_t(world->height));
  if (image) drawODGWorldIntoContext(world, document->bildPtr()->Palette, image);
  return image;
}

/// Builds the layers (import kinds 1 and 2, or the batch's one layer) from the records;
/// *damaged is set when a layer's channel data did not decode whole.
void buildPSDLayers(PSDRead& s, const PSDImage& im, const std::vector<PSDLayerRecord>& layers, SInt64 dataStart,
                    SInt32 kind, SubImageState* subImage, bool batchSplit, bool* damaged) {
  ODDocumentData* document = s.document;
  T_BildRecS* rec = document->bildPtr();
  ODGWorld* merged = rec->BildODGWorldPtr;
  const SInt32 bits = SInt32(rec->BitsProPixel);
  const SInt32 n = SInt32(layers.size());
  if (batchSplit) {
    const SInt32 k = std::clamp(nextSubImageIndex(n, s.reportMode, subImage), 0, n - 1);
    decodePSDLayerChannels(s.b.data, s.b.length, layers, dataStart, k, bits, merged->pixels, merged->width,
                           merged->height, merged->rowBytes, im.bytesPerSample, damaged);
    const std::string& name = layers[std::size_t(k)].name;
    rec->LayerName[0] = UInt8(std::min<std::size_t>(name.size(), 255));
    std::memcpy(rec->LayerName + 1, name.data(), rec->LayerName[0]);
    return;
  }
  const auto newBuffer = [&]() -> ODGWorld* {
    ODGWorld* world = nullptr;
    if (createODGWorld(&world, im.columns, im.rows, bits) != 0) return nullptr;
    std::memset(world->pixels, 0xFF, std::size_t(world->rowBytes * world->height));
    return world;
  };
  if (kind == 2) {
    disposeFilmFrames(&rec->FilmPtr, &rec->FilmBilderAnz, &rec->FilmTyp);
    rec->FilmPtr = allocateFilmTable();
    if (!rec->FilmPtr) return;
    rec->FilmTyp = FOUR_CHAR_CODE("GIFf");
    rec->FilmPtr->Tempo = 60;
    rec->FilmBilderAnz = n;
    for (SInt32 i = 0; i < n; ++i) {
      ODGWorld* world = newBuffer();
      if (!world) break;
      decodePSDLayerChannels(s.b.data, s.b.length, layers, dataStart, i, bits, world->pixels, world->width,
                             world->height, world->rowBytes, im.bytesPerSample, damaged);
      T_FrameRecS& frame = rec->FilmPtr->BildArr[i];
      frame.FrameRect = LongRectangleS{0, 0, SInt32(im.rows), SInt32(im.columns)};
      frame.FrameBitsProPixel = bits;
      frame.Gueltig = 1;
      setFilmFrameFromODGWorld(document, i, world);
      disposeODGWorld(&world);
    }
    return;
  }
  // With the interface's document model over the document, its "layers" are the
  // document's list: the new layers point back to it and it hears of the change.
  const std::shared_ptr<ODImageDocumentData> model = document->imageDataBackRef();
  ODLayerList* list = getLayerList(document);
  setUseLayers(document, true);
  if (model) clearMergedWorldForLayers(document);
  if (model) model->willChangeValueForKey("layers");
  const bool grey = im.mode == 1 || im.mode == 8;
  for (SInt32 i = 0; i < n; ++i) {
    ODGWorld* world = newBuffer();
    if (!world) break;
    const PSDLayerRecord& r = layers[std::size_t(i)];
    decodePSDLayerChannels(s.b.data, s.b.length, layers, dataStart, i, bits, world->pixels, world->width,
                           world->height, world->rowBytes, im.bytesPerSample, damaged);
    auto layer = std::make_shared<ODBitmapLayer>();
    layer->setVisible((r.flags & 2) == 0);
    layer->setOpacity(r.opacity / 255.0);
    layer->setName(r.name);
    CGContextRef image = nullptr, alpha = nullptr;
    if (bits == 32)
      splitODGWorldIntoLayerContexts(world, &image, &alpha);
    else
      image = psdContextFromWorld(document, world, grey);
    if (image) layer->setImageContext(image);
    if (alpha) layer->setImageAlphaContext(alpha);
    CGContextRelease(image);
    CGContextRelease(alpha);
    if (model) layer->setImageData(model);
    if (list->empty())
      list->push_back(layer);
    else
      list->insert(list->begin() + 1, layer);
    disposeODGWorld(&world);
  }
  if (model) model->didChangeValueForKey("layers");
}

}  // namespace

bool readPSDImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                  int reportMode, const FSRef* file, const std::string& fileName, SubImageState* subImage,
                  UInt8* handled, bool batchRunActive) {
  if (!document || !bytes || length < kPSDHeaderBytes) return false;
  PSDRead s{context, document, BoundedBytes{bytes, length}, reportMode, fileName, handled};
  if (s.fileName.empty() && file) s.fileName = getNameStringOfFSRef(file);
  const BoundedBytes& b = s.b;
  if (std::memcmp(bytes, "8BPS", 4) != 0) return false;
  const UInt32 version = b.be16(4);
  if (version == 2) {
    reportPSDMessage(s, kPSDVersion2Message, "", "", true);
    return false;
  }
  if (version != 1) return false;

  T_BildRecS* rec = document->bildPtr();
  PSDImage im;
  im.channels = SInt32(b.be16(12));
  im.rows = SInt64(b.be32(14));
  im.columns = SInt64(b.be32(18));
  im.depth = SInt32(b.be16(22));
  im.mode = SInt32(b.be16(24));
  if (im.rows < 1 || im.columns < 1 || im.channels < 1) return false;
  // The format holds 1 to 56 channels: a larger count is a damaged header.
  if (im.channels > 56) {
    reportPSDMessage(s, kPSDCorruptMessage, s.fileName, "", false);
    return false;
  }
  SInt64 at = kPSDHeaderBytes;
  const SInt64 colourData = at + 4, colourLength = SInt64(b.be32(at));
  at = colourData + colourLength;
  const SInt64 resourcesLength = SInt64(b.sbe32(at));
  const SInt64 resources = at + 4;
  if (resourcesLength < 0 || resources + resourcesLength >= length) return false;
  if (im.mode == 4) rec->QuellDatenSindCMYK = 1;
  parsePhotoshopImageResources(context, document, bytes + resources, resourcesLength, true, true, true, true,
                               SInt16(reportMode), s.fileName);
  // The resources no writer makes anew (a copyright flag, a global angle...) stay in the
  // record for the writers to carry back, as a JPEG's and a TIFF's do.
  carryImageResources(context, bytes + resources, resourcesLength, &rec->IPTCPtr);
  at = resources + resourcesLength;

  ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr;
  const SInt64 kind = defaults ? defaults->integerForKey("ODPSDImportKind") : 0;
  // A batch that writes each layer as a file of its own reads the layers itself whatever
  // the import setting, where layers can be built at all (8-bit samples, not CMYK).
  const bool batchSplit = batchRunActive && context && context->convertAndModifyPhotoshopLayersSeparately();
  const bool splitsLayers = batchSplit && im.depth == 8 && im.mode != 4 && im.mode != 0;
  const bool systemRoad = (kind == 0 && !splitsLayers) || reportMode == 2 || reportMode == 3 || reportMode == 4;

  // The layer and mask section.
  const SInt64 sectionLength = SInt64(b.be32(at));
  const SInt64 section = at + 4;
  std::vector<PSDLayerRecord> layers;
  SInt64 layerData = -1;
  bool layersGood = false;
  if (!systemRoad && sectionLength >= 1 && b.inside(section, sectionLength)) {
    const SInt64 infoLength = SInt64(b.be32(section));
    // Without layer information there is no count to read.
    const SInt32 count = infoLength >= 2 ? std::abs(SInt32(b.sbe16(section + 4))) : 0;
    if (count > 0 && count <= kPSDMaxLayerRecords) {
      SInt64 end = 0;
      layersGood = readPSDLayerRecords(b, section + 6, count, &layers, &end) &&
                   psdLayersWithinBounds(layers, end, length, im.columns, im.rows);
      if (layersGood) layerData = end;
    }
  }
  if (!layersGood) layers.clear();
  at = section + sectionLength;

  // The mode table; refusals wait for the checks of the merged image data.
  bool refused = false;
  im.bytesPerSample = im.depth == 16 ? 2 : 1;
  im.rowLength = im.depth == 1 ? (im.columns + 7) / 8 : im.columns;
  SInt32 worldBits = 8;
  switch (im.mode) {
    case 0:
      rec->Palette[0] = RGBColor{65535, 65535, 65535};
      rec->Palette[1] = RGBColor{0, 0, 0};
      worldBits = 1;
      im.planes = 1;
      im.rowLength = (im.columns + 7) / 8;
      im.bytesPerSample = 1;
      if (im.channels >= 2) {
        reportPSDMessage(s, kPSDCorruptMessage, s.fileName, "", false);
        refused = true;
      }
      break;
    case 1:
    case 8:
      fillGrayPalette(rec->Palette, 8, false);
      im.planes = 1;
      // A grey picture's second channel is its alpha (as GIMP and ImageMagick write and
      // read it): grey levels in colour pixels, which hold an alpha.
      im.alpha = im.mode == 1 && im.channels >= 2;
      if (im.alpha) {
        im.planes = 2;
        worldBits = 32;
      }
      break;
    case 2:
      for (int i = 0; i < 256; ++i) {
        const bool have = colourLength >= 768;
        rec->Palette[i] = RGBColor{UInt16(have ? b.u8(colourData + i) * 257 : 0),
                                   UInt16(have ? b.u8(colourData + 256 + i) * 257 : 0),
                                   UInt16(have ? b.u8(colourData + 512 + i) * 257 : 0)};
      }
      im.planes = 1;
      break;
    case 3:
    case 4:
      worldBits = 32;
      im.planes = im.mode == 3 ? 3 : 4;
      im.alpha = im.mode == 3 && im.channels > 3;
      if (im.alpha) im.planes = 4;
      // Fewer channels than the mode's colours, or more than 24, leave the merged
      // image undefined: such a file is corrupt.
      if (im.channels < (im.mode == 3 ? 3 : 4) || im.channels > 24) {
        reportPSDMessage(s, kPSDCorruptMessage, s.fileName, "", false);
        refused = true;
      }
      break;
    default:
      reportPSDMessage(s, kPSDUnsupportedModeMessage, "", "", false);
      refused = true;
  }
  if (!refused && im.depth == 32) {
    // 32-bit floating-point samples would be read as bytes of the wrong width: refused
    // like a mode that is not read.
    reportPSDMessage(s, kPSDUnsupportedModeMessage, "", "", false);
    refused = true;
  } else if (!refused && (im.mode == 0 ? im.depth != 1 : im.depth != 8 && im.depth != 16)) {
    // Bitmaps have 1 bit per sample and the other modes 8 or 16: rows of any other
    // depth are not as long as the pixels read from them (RGB at 1 bit has a byte for
    // eight pixels), so such a header is corrupt.
    reportPSDMessage(s, kPSDCorruptMessage, s.fileName, "", false);
    refused = true;
  }
  rec->BitsProPixel = worldBits;

  if (!b.inside(at, 2)) {
    reportPSDMessage(s, kPSDIncompleteMessage, s.fileName, "", true);
    return false;
  }
  const UInt32 compression = b.be16(at);
  if (compression >= 2) {
    reportPSDMessage(s, kPSDCompressionMessage, s.fileName, std::to_string(compression), true);
    return false;
  }
  if (refused) return false;
  const bool packBits = compression == 1;
  const SInt64 dataStart = at + 2;

  // The file's sample depth on the default road: 16-bit RGB as 64 bits, grey as 16.
  if (systemRoad && im.bytesPerSample == 2) {
    if (im.mode == 3) worldBits = 64;
    if (im.mode == 1 || im.mode == 8) worldBits = im.alpha ? 64 : 16;
  }
  im.cmyk16 = im.mode == 4 && im.bytesPerSample == 2;
  // 16-bit plates are kept as they are, as the 16-bit CMYK TIFF's.
  if (im.cmyk16) worldBits = 64;
  setImageDimensions(document, im.columns, im.rows);
  rec->BitsProPixel = worldBits;

  CodecReadArgs args;
  args.context = context;
  args.document = document;
  args.bytes = bytes;
  args.length = length;
  args.fileName = s.fileName;
  args.alertKind = reportMode;
  if (im.cmyk16) {
    if (pictureBytesWithinBudget(im.columns, im.rows, 64, std::min(readerMemoryCeiling(), decodeBudgetForData(length))) <
        0) {
      reportPictureSizeRefused(context, s.fileName, im.columns, im.rows, reportMode);
      return false;
    }
  }
  if (!codecCreateWorld(args, im.columns, im.rows, worldBits)) return false;
  startLoadTiming(document);
  ODGWorld* world = rec->BildODGWorldPtr;

  std::vector<UInt8> rows(std::size_t(im.rowLength * im.bytesPerSample * im.planes + 8));
  std::vector<SInt64> positions(std::size_t(im.planes), 0);
  if (packBits) {
    SInt64 p = dataStart + 2 * SInt64(im.channels) * im.rows;
    for (SInt32 plane = 0; plane < im.planes; ++plane) {
      positions[std::size_t(plane)] = p;
      for (SInt64 y = 0; y < im.rows; ++y) p += b.be16(dataStart + 2 * (SInt64(plane) * im.rows + y));
    }
  }
  bool whole = true;
  bool runsMismatch = false;
  for (SInt64 y = 0; y < im.rows; ++y) {
    if (!readPSDMergedRow(s, im, packBits, dataStart, y, positions, rows.data(), &runsMismatch)) whole = false;
    // Runs that do not match the counts from the first row on: the table describes no
    // rows of this size (a damaged width or height), and what would decode is no picture.
    if (y == 0 && runsMismatch) {
      disposeODGWorld(&rec->BildODGWorldPtr);
      stopLoadTiming(document);
      if (context)
        reportMessageByMode(*context,
                            "The file \"" + s.fileName +
                                "\" is damaged: its run-length byte counts do not match the rows its header gives.",
                            SInt16(reportMode));
      if (handled) *handled = 1;
      return false;
    }
    putPSDMergedRow(im, rows.data(), world->pixels + y * world->rowBytes, worldBits);
  }

  bool layersDamaged = false;
  if (!systemRoad && layersGood && !layers.empty() && im.mode != 4 && im.mode != 0)
    buildPSDLayers(s, im, layers, layerData, SInt32(kind), subImage, batchSplit, &layersDamaged);

  const bool clearedForLayers = !systemRoad && kind == 1 && document->imageDataBackRef() && !layers.empty();
  if (im.mode == 4) {
    commitCMYKODGWorldToCurrentLayer(document);
  } else {
    commitODGWorldToCurrentLayerWithMode(document, im.alpha, false, true);
  }
  // The merged image under the interface's layers was cleared: it shows nothing. Kept,
  // it would be an empty layer above the file's layers, so the document holds the file's
  // layers alone, the top one current.
  if (clearedForLayers) {
    makeCurrentLayerTransparent(document);
    ODLayerList* list = getLayerList(document);
    if (list && list->size() > 1 && getCurrentLayerIndex(document) == 0) {
      const std::shared_ptr<ODImageDocumentData> model = document->imageDataBackRef();
      if (model) model->willChangeValueForKey("layers");
      list->erase(list->begin());
      setCurrentLayerIndex(document, 0);
      if (model) model->didChangeValueForKey("layers");
    }
  }
  stopLoadTiming(document);

  if (systemRoad) {
    // A file without a profile of its own is sRGB, as every other reader takes it (the
    // Adobe RGB assumption made each untagged PSD brighter and more saturated).
    if (!rec->QuellDatenSindCMYK && !rec->ProfileValid) setDocumentProfileURL(document, ODQGetSRGBProfileURL());
    if (reportMode == 2 || reportMode == 3 || reportMode == 4) rec->ProfileValid = 0;
  }
  codecSetFormat(document, "PSD", FOUR_CHAR_CODE("8BPS"));
  // The picture shows what arrived; a conversion refuses it and a window says so.
  if (!whole)
    reportIncompleteImageData(s.fileName);
  else if (runsMismatch)
    reportDamagedImageData(context, s.fileName, "a run-length row does not match its byte count", reportMode);
  else if (layersDamaged)
    reportDamagedImageData(context, s.fileName, "a layer's channel data do not decode", reportMode);
  return true;
}

bool readPSDImageRequestInRun(DetectionRequest& r, bool batchRunActive) {
  if (!r.data || !*r.data || !r.length || *r.length < kPSDHeaderBytes) return false;
  UInt8 handled = 0;
  const bool read = readPSDImage(r.context, r.document, *r.data, *r.length, r.reportMode, r.file, r.name,
                                 static_cast<SubImageState*>(r.subImageState), &handled, batchRunActive);
  if (handled && r.stopFlag) *r.stopFlag = 1;
  return read;
}

bool readPSDImageRequest(DetectionRequest& r) { return readPSDImageRequestInRun(r, false); }

}  // namespace od
