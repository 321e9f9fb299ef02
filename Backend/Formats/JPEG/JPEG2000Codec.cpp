#include "Backend/Formats/JPEG/JPEG2000Codec.h"

#include <dlfcn.h>
#include <unistd.h>
#include <grok.h>

#include "Backend/Formats/JPEG/OpenJPEGApi.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/ProgressReporter.h"
#include "Backend/Utils/RowBands.h"
#include "Backend/Utils/WorkerPool.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/HugePages.h"
#include "Platform/CarbonCore/MacErrors.h"

namespace od {
namespace {

// ---- OpenJPEG's stream callbacks over the data in memory (a file is read whole first) ----

struct JP2DecodeContext {
  const UInt8* data;
  std::size_t size;
  std::size_t at = 0;
};

OPJ_SIZE_T jp2ReadSourceBytes(void* buffer, OPJ_SIZE_T count, void* user) {
  auto* s = static_cast<JP2DecodeContext*>(user);
  if (s->at >= s->size) return OPJ_SIZE_T(-1);
  const std::size_t n = std::min<std::size_t>(count, s->size - s->at);
  std::memcpy(buffer, s->data + s->at, n);
  s->at += n;
  return n;
}
OPJ_OFF_T j2kSkipSource(OPJ_OFF_T count, void* user) {
  auto* s = static_cast<JP2DecodeContext*>(user);
  const OPJ_OFF_T n = std::clamp<OPJ_OFF_T>(count, -OPJ_OFF_T(s->at), OPJ_OFF_T(s->size - s->at));
  s->at = std::size_t(OPJ_OFF_T(s->at) + n);
  return n;
}
OPJ_BOOL j2kSeekSource(OPJ_OFF_T offset, void* user) {
  auto* s = static_cast<JP2DecodeContext*>(user);
  if (offset < 0 || std::size_t(offset) > s->size) return OPJ_FALSE;
  s->at = std::size_t(offset);
  return OPJ_TRUE;
}

struct JP2EncodeContext {
  std::vector<UInt8>* bytes;
  std::size_t at = 0;
};

OPJ_SIZE_T jp2WriteOutputBytes(void* buffer, OPJ_SIZE_T count, void* user) {
  auto* s = static_cast<JP2EncodeContext*>(user);
  try {
    if (s->at + count > s->bytes->size()) s->bytes->resize(s->at + count);
  } catch (const std::bad_alloc&) {
    return OPJ_SIZE_T(-1);
  }
  std::memcpy(s->bytes->data() + s->at, buffer, count);
  s->at += count;
  return count;
}
OPJ_OFF_T j2kSkipSink(OPJ_OFF_T count, void* user) {
  auto* s = static_cast<JP2EncodeContext*>(user);
  if (count < 0 && OPJ_OFF_T(s->at) < -count) return -1;
  s->at = std::size_t(OPJ_OFF_T(s->at) + count);
  return count;
}
OPJ_BOOL j2kSeekSink(OPJ_OFF_T offset, void* user) {
  if (offset < 0) return OPJ_FALSE;
  static_cast<JP2EncodeContext*>(user)->at = std::size_t(offset);
  return OPJ_TRUE;
}

void j2kQuietMessage(const char*, void*) {}

struct J2KCodecHolder {
  opj_codec_t* codec = nullptr;
  ~J2KCodecHolder() {
    if (codec) opj_destroy_codec(codec);
  }
};
struct J2KStreamHolder {
  opj_stream_t* stream = nullptr;
  ~J2KStreamHolder() {
    if (stream) opj_stream_destroy(stream);
  }
};
struct J2KImageHolder {
  opj_image_t* image = nullptr;
  ~J2KImageHolder() {
    if (image) opj_image_destroy(image);
  }
};

void quietCodec(opj_codec_t* codec) {
  opj_set_error_handler(codec, j2kQuietMessage, nullptr);
  opj_set_warning_handler(codec, j2kQuietMessage, nullptr);
  opj_set_info_handler(codec, j2kQuietMessage, nullptr);
}

int j2kThreadCount() {
  return int(std::clamp(coreCount(), 1u, 8u));
}

// ---- Boxes -----------------------------------------------------------------------------------

constexpr UInt8 kJP2Signature[12] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};

UInt32 j2kBE32(const UInt8* p) { return UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3]; }
UInt16 j2kBE16(const UInt8* p) { return UInt16(p[0] << 8 | p[1]); }

/// One box of a bounded walk: its type and body.
struct JP2Box {
  UInt32 type = 0;
  const UInt8* body = nullptr;
  std::size_t length = 0;
};

/// The boxes one after another within [data, data + size); a length that leaves the
/// range ends the walk.
template <class Visit>
void walkJP2Boxes(const UInt8* data, std::size_t size, Visit&& visit) {
  std::size_t at = 0;
  while (size - at >= 8) {
    std::uint64_t boxLength = j2kBE32(data + at);
    const UInt32 type = j2kBE32(data + at + 4);
    std::size_t header = 8;
    if (boxLength == 1) {
      if (size - at < 16) return;
      boxLength = std::uint64_t(j2kBE32(data + at + 8)) << 32 | j2kBE32(data + at + 12);
      header = 16;
    } else if (boxLength == 0) {
      boxLength = size - at;
    }
    if (boxLength < header || boxLength > size - at) return;
    visit(JP2Box{type, data + at + header, std::size_t(boxLength) - header});
    at += std::size_t(boxLength);
  }
}

constexpr UInt32 j2kFourCC(const char (&s)[5]) {
  return UInt32(UInt8(s[0])) << 24 | UInt32(UInt8(s[1])) << 16 | UInt32(UInt8(s[2])) << 8 | UInt8(s[3]);
}

/// Resolution box values as dots per inch (pixels per metre × 0.0254).
SInt32 j2kResolutionDPI(const UInt8* p, int exponentAt) {
  const UInt16 numerator = j2kBE16(p), denominator = j2kBE16(p + 2);
  const auto exponent = static_cast<SInt8>(p[exponentAt]);
  if (denominator == 0 || exponent < -10 || exponent > 10) return 0;
  const double dpi = double(numerator) / denominator * std::pow(10.0, exponent) * 0.0254;
  return dpi > 0 && dpi < 1e6 ? SInt32(std::lround(dpi)) : 0;
}

/// The metadata of a JP2 file's boxes: colour profile, resolution, UUID and XML boxes.
void readJP2Metadata(const UInt8* data, std::size_t size, JPEG2000Decoded* out) {
  std::vector<UInt8> xmlPacket;
  bool haveXML = false, haveCapture = false;
  walkJP2Boxes(data, size, [&](const JP2Box& box) {
    if (box.type == j2kFourCC("jp2h")) {
      walkJP2Boxes(box.body, box.length, [&](const JP2Box& inner) {
        if (inner.type == j2kFourCC("colr") && inner.length > 3 && (inner.body[0] == 2 || inner.body[0] == 3) &&
            out->icc.empty()) {
          out->icc.assign(inner.body + 3, inner.body + inner.length);
        } else if (inner.type == j2kFourCC("res ")) {
          walkJP2Boxes(inner.body, inner.length, [&](const JP2Box& res) {
            const bool capture = res.type == j2kFourCC("resc");
            if ((!capture && res.type != j2kFourCC("resd")) || res.length < 10 || (haveCapture && !capture)) return;
            out->yResolution = j2kResolutionDPI(res.body, 8);
            out->xResolution = j2kResolutionDPI(res.body + 4, 5);
            haveCapture = haveCapture || capture;
          });
        }
      });
    } else if (box.type == j2kFourCC("uuid") && box.length > 16) {
      const UInt8* body = box.body + 16;
      const std::size_t length = box.length - 16;
      if (std::memcmp(box.body, kJP2XMPUUID, 16) == 0) {
        if (out->xmp.empty()) out->xmp.assign(body, body + length);
      } else if (std::memcmp(box.body, kJP2PhotoshopUUID, 16) == 0) {
        if (length >= 21 && std::memcmp(body, "8BIM", 4) == 0 && out->photoshopResources.empty())
          out->photoshopResources.assign(body, body + length);
      } else if (std::memcmp(box.body, kJP2IPTCUUID, 16) == 0) {
        out->iptc.emplace_back(body, body + length);
      } else if (std::memcmp(box.body, kJP2EXIFUUID, 16) == 0) {
        if (out->exif.empty()) out->exif.assign(body, body + length);
      }
    } else if (box.type == j2kFourCC("xml ") && !haveXML && box.length > 0) {
      xmlPacket.assign(box.body, box.body + box.length);
      haveXML = true;
    }
  });
  if (out->xmp.empty() && haveXML) out->xmp = std::move(xmlPacket);
}

// ---- Samples into the bitmap ----------------------------------------------------------------

/// A component's samples made unsigned and at most 16 bits deep.
struct J2KComponentView {
  const OPJ_INT32* data = nullptr;
  SInt64 width = 0;
  SInt64 height = 0;
  SInt64 stride = 0;    // samples from one row to the next
  int shift = 0;        // right shift that brings the depth to 16 or less
  OPJ_INT32 offset = 0;  // added to signed samples
  int bits = 8;          // the depth after the shift
};

J2KComponentView viewOfComponent(const opj_image_comp_t& comp) {
  J2KComponentView v;
  v.data = comp.data;
  v.width = comp.w;
  v.height = comp.h;
  v.stride = comp.w;
  const int precision = int(std::clamp<OPJ_UINT32>(comp.prec, 1, 31));
  v.shift = std::max(0, precision - 16);
  v.bits = precision - v.shift;
  v.offset = comp.sgnd ? OPJ_INT32(1) << (precision - 1) : 0;
  return v;
}

/// The sample unsigned, at the view's depth, clamped to it.
inline unsigned j2kUnsignedSample(const J2KComponentView& v, OPJ_INT32 raw) {
  const std::int64_t value = (std::int64_t(raw) + v.offset) >> v.shift;
  return unsigned(std::clamp<std::int64_t>(value, 0, (std::int64_t(1) << v.bits) - 1));
}

/// A component above 8 bits spread over the 16-bit range (v × 65535 / (2^bits − 1)):
/// kept as it stands, a 12-bit picture would hold only the lowest sixteenth of the range,
/// which the 16-bit world's tools (levels, depth changes, writers) read as near black.
inline UInt16 jp2SampleTo16Bit(const J2KComponentView& v, OPJ_INT32 raw) {
  const std::uint32_t largest = (std::uint32_t(1) << v.bits) - 1;
  return UInt16((std::uint32_t(j2kUnsignedSample(v, raw)) * 65535u + largest / 2) / largest);
}

/// To 8 bits: shorter depths shifted up, longer ones down.
inline UInt8 jp2SampleTo8Bit(const J2KComponentView& v, OPJ_INT32 raw) {
  const unsigned value = j2kUnsignedSample(v, raw);
  return UInt8(v.bits >= 8 ? value >> (v.bits - 8) : value << (8 - v.bits));
}

/// One component into byte `byte` of every 4-byte pixel of the rows [firstRow, endRow): a
/// subsampled component's samples repeated over its factors (row r takes the component's
/// row r / factorY), nothing written past the bitmap.
void jp2StoreDecodedSamples(const J2KComponentView& v, UInt8* pixels, std::size_t rowBytes, SInt64 width,
                            SInt64 firstRow, SInt64 endRow, int byte, SInt64 factorX, SInt64 factorY) {
  if (factorX <= 0 || factorY <= 0) return;
  for (SInt64 r = firstRow; r < endRow; ++r) {
    const SInt64 row = r / factorY;
    if (row >= v.height) break;
    const OPJ_INT32* src = v.data + row * v.stride;
    UInt8* out = pixels + std::size_t(r) * rowBytes + byte;
    if (factorX == 1) {
      const SInt64 n = std::min(width, v.width);
      for (SInt64 x = 0; x < n; ++x) out[4 * x] = jp2SampleTo8Bit(v, src[x]);
    } else {
      for (SInt64 x = 0; x < v.width && x * factorX < width; ++x) {
        const UInt8 s = jp2SampleTo8Bit(v, src[x]);
        const SInt64 end = std::min(width, x * factorX + factorX);
        for (SInt64 p = x * factorX; p < end; ++p) out[4 * p] = s;
      }
    }
  }
}

/// Gives the pages that hold only the component's rows [firstRow, endRow) back to the
/// system once those rows are stored. The decoder's samples are freed as soon as the
/// picture is stored; freed here band by band, the pages go on every core at once
/// instead of on one thread afterwards (a 24-megapixel RGB picture holds 288 MB of
/// them). Pages shared with rows outside the range are kept: another band reads them.
void discardStoredComponentRows(const J2KComponentView& v, SInt64 firstRow, SInt64 endRow) {
  if (!v.data || firstRow >= endRow || firstRow < 0 || firstRow >= v.height) return;
  const OPJ_INT32* begin = v.data + firstRow * v.stride;
  const OPJ_INT32* end = v.data + std::min(endRow, v.height) * v.stride;
  releaseBufferPages(const_cast<OPJ_INT32*>(begin), std::size_t(end - begin) * sizeof(OPJ_INT32));
}

inline UInt8 j2kClampRounded(double v) {
  const double r = v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
  return UInt8(std::clamp(r, 0.0, 255.0));
}

/// Y, Cb, Cr in bytes 1 to 3 of the rows [firstRow, endRow) become R, G, B.
void convertYCbCrRows(UInt8* pixels, std::size_t rowBytes, SInt64 width, SInt64 firstRow, SInt64 endRow) {
  for (SInt64 y = firstRow; y < endRow; ++y) {
    UInt8* p = pixels + std::size_t(y) * rowBytes;
    for (SInt64 x = 0; x < width; ++x, p += 4) {
      const double Y = p[1], cb = p[2] - 128.0, cr = p[3] - 128.0;
      p[1] = j2kClampRounded(Y + 1.402 * cr);
      p[2] = j2kClampRounded(Y - 0.34414 * cb - 0.71414 * cr);
      p[3] = j2kClampRounded(Y + 1.772 * cb);
    }
  }
}

void premultiplyJ2KRows(UInt8* pixels, std::size_t rowBytes, SInt64 width, SInt64 firstRow, SInt64 endRow) {
  for (SInt64 y = firstRow; y < endRow; ++y) {
    UInt8* p = pixels + std::size_t(y) * rowBytes;
    for (SInt64 x = 0; x < width; ++x, p += 4) {
      const unsigned a = p[0];
      if (a == 255) continue;
      for (int c = 1; c < 4; ++c) p[c] = UInt8((p[c] * a + 127) / 255);
    }
  }
}

SInt64 j2kFactor(SInt64 full, SInt64 part) {
  return part > 0 ? SInt64(std::lround(double(full) / double(part))) : 0;
}

namespace {

/// Whether the first codestream's SIZ segment (FF 4F FF 51, found in a JP2 file's
/// boxes too) claims no more than the data can hold: the picture within the data's
/// budget, and no more tiles than the data has room for, at least one tile-part header
/// (SOT and SOD, 14 bytes) each. The codec allocates its tile structures from the
/// header alone, some kilobytes a tile, before any code-block data is read: a SIZ of 2.6
/// KB that claims millions of tiles bought half a gigabyte. True when no SIZ is found
/// (the codec's own checks then apply). The picture's size goes to *width and *height
/// for the refusal's message.
bool sizFitsTheData(const UInt8* data, std::size_t size, SInt64* pictureWidth, SInt64* pictureHeight) {
  static constexpr UInt8 kSOCSIZ[4] = {0xFF, 0x4F, 0xFF, 0x51};
  const UInt8* at = std::search(data, data + size, kSOCSIZ, kSOCSIZ + 4);
  const std::size_t start = std::size_t(at - data);
  if (at == data + size || size - start < 4 + 2 + 38) return true;
  const UInt8* siz = at + 6;  // behind the markers and the segment's length
  const auto u32 = [siz](int i) { return UInt64(siz[i]) << 24 | UInt64(siz[i + 1]) << 16 | siz[i + 2] << 8 | siz[i + 3]; };
  const UInt64 xs = u32(2), ys = u32(6), xo = u32(10), yo = u32(14), xt = u32(18), yt = u32(22), xto = u32(26),
               yto = u32(30);
  const UInt64 components = UInt64(siz[34]) << 8 | siz[35];
  if (xs <= xo || ys <= yo || xt == 0 || yt == 0 || xto > xo || yto > yo || components == 0) return true;
  const UInt64 width = xs - xo, height = ys - yo;
  *pictureWidth = SInt64(width), *pictureHeight = SInt64(height);
  if (!layerFitsDataBudget(SInt64(width), SInt64(height), 32, SInt64(size))) return false;
  const UInt64 tilesAcross = (xs - xto + xt - 1) / xt, tilesDown = (ys - yto + yt - 1) / yt;
  const UInt64 tileParts = (size - start) / 14;
  return tilesAcross <= tileParts && tilesDown <= tileParts / tilesAcross;
}

}  // namespace

/// The first component's samples as coded, for decodeJPEG2000Samples.
OSErr firstComponentSamples(const opj_image_comp_t& comp, int bytesPerSample, JPEG2000Samples* out) {
  out->width = comp.w;
  out->height = comp.h;
  out->bits = int(comp.prec);
  out->isSigned = comp.sgnd != 0;
  const std::size_t count = std::size_t(out->width) * std::size_t(out->height);
  out->words.resize(count * std::size_t(bytesPerSample));
  UInt8* o = out->words.data();
  // The samples as a file stores them: two's complement words, the high byte first.
  if (bytesPerSample == 1) {
    for (std::size_t i = 0; i < count; ++i) o[i] = UInt8(comp.data[i]);
  } else {
    for (std::size_t i = 0; i < count; ++i) {
      const auto word = std::uint32_t(comp.data[i]);
      o[2 * i] = UInt8(word >> 8);
      o[2 * i + 1] = UInt8(word);
    }
  }
  return noErr;
}

/// A decoded picture as either library gives it: its components (at most four) and the
/// colour space its file declares (0: none).
struct J2KDecodedPicture {
  SInt32 count = 0;
  J2KComponentView views[kJPEG2000MaxComponents];
  SInt64 dx[kJPEG2000MaxComponents] = {}, dy[kJPEG2000MaxComponents] = {};
  int declared = 0;
  /// The samples are freed right after the picture is stored and nothing else reads
  /// them: the store may give their pages back as it goes.
  bool discardAsStored = false;
};

/// The picture's components into a new bitmap context of out.
OSErr storeJ2KPicture(const J2KDecodedPicture& picture, JPEG2000Decoded* out, ProgressReporter* progress,
                      bool straightAlpha);

// ---- Grok ------------------------------------------------------------------------------------

/// Grok's entry points, from the library loaded when a picture is first decoded: only
/// the processes that decode JPEG 2000 pay for loading it. Null members: no Grok (every
/// picture goes through OpenJPEG).
struct GrokLibrary {
  decltype(&grk_initialize) initialize = nullptr;
  decltype(&grk_set_msg_handlers) setMessageHandlers = nullptr;
  decltype(&grk_decompress_set_default_params) setDefaultParameters = nullptr;
  decltype(&grk_decompress_init) decompressInit = nullptr;
  decltype(&grk_decompress_read_header) readHeader = nullptr;
  decltype(&grk_decompress_get_composited_image) compositedImage = nullptr;
  decltype(&grk_decompress) decompress = nullptr;
  decltype(&grk_object_unref) unref = nullptr;
  bool ready() const {
    return initialize && setMessageHandlers && setDefaultParameters && decompressInit && readHeader &&
           compositedImage && decompress && unref;
  }
};

void grokQuietMessage(const char*, void*) {}

/// Grok's warnings and errors, counted: it decodes some damaged streams to the end and
/// says so only in its messages. The count is the process's (the messages come from
/// Grok's own threads); a decoding that saw it move is left to OpenJPEG, which judges the
/// file itself, so a message from another decoding at the same time costs only speed.
std::atomic<std::uint64_t> grokComplaints{0};

void grokCountedMessage(const char*, void*) { grokComplaints.fetch_add(1, std::memory_order_relaxed); }

const GrokLibrary& grokLibrary() {
  static const GrokLibrary library = [] {
    GrokLibrary g;
    // The library stays loaded for the life of the process (its threads run on).
    void* handle = dlopen("libgrokj2k.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return g;
    const auto find = [handle](auto* member, const char* name) {
      *member = reinterpret_cast<std::remove_pointer_t<decltype(member)>>(dlsym(handle, name));
    };
    find(&g.initialize, "grk_initialize");
    find(&g.setMessageHandlers, "grk_set_msg_handlers");
    find(&g.setDefaultParameters, "grk_decompress_set_default_params");
    find(&g.decompressInit, "grk_decompress_init");
    find(&g.readHeader, "grk_decompress_read_header");
    find(&g.compositedImage, "grk_decompress_get_composited_image");
    find(&g.decompress, "grk_decompress");
    find(&g.unref, "grk_object_unref");
    if (!g.ready()) return GrokLibrary{};
    // Its answer speaks of the accelerator plug-in, which there is none of: the library
    // starts its threads all the same (a codec that cannot be made says so later). It
    // gets a thread for every core the process may use, as the process's own pool does:
    // its code blocks and wavelet rows keep them all busy.
    (void)g.initialize(nullptr, std::uint32_t(coreCount()));
    g.setMessageHandlers(grokQuietMessage, nullptr, grokCountedMessage, nullptr, grokCountedMessage, nullptr);
    return g;
  }();
  return library;
}

struct GrokCodecHolder {
  grk_codec* codec = nullptr;
  ~GrokCodecHolder() {
    if (codec) grokLibrary().unref(codec);
  }
};

/// Whether the codestream's own markers agree with each other: its tile-parts, found one
/// after the other by their SOT segments' lengths, name tiles the SIZ segment has, each
/// tile's parts come in their order (0, 1, 2 ...) within the count they declare, and the
/// last one ends at the EOC marker. A repeated or misplaced tile-part (a duplicated slice of
/// the stream) breaks that order; Grok decodes such a stream without a word, OpenJPEG
/// refuses it. True when the stream is too short to say (the codecs' own checks apply).
bool tilePartsAgree(const UInt8* stream, std::size_t size) {
  if (size < 4 + 2 + 38 || stream[0] != 0xFF || stream[1] != 0x4F || stream[2] != 0xFF || stream[3] != 0x51)
    return true;
  const auto be16 = [&](std::size_t at) { return std::size_t(stream[at]) << 8 | stream[at + 1]; };
  const auto be32 = [&](std::size_t at) { return UInt64(be16(at)) << 16 | be16(at + 2); };
  const UInt8* siz = stream + 6;
  const auto u32 = [siz](int i) { return UInt64(siz[i]) << 24 | UInt64(siz[i + 1]) << 16 | siz[i + 2] << 8 | siz[i + 3]; };
  const UInt64 xs = u32(2), ys = u32(6), xt = u32(18), yt = u32(22), xto = u32(26), yto = u32(30);
  if (xt == 0 || yt == 0 || xs <= xto || ys <= yto) return true;
  const UInt64 tiles = ((xs - xto + xt - 1) / xt) * ((ys - yto + yt - 1) / yt);
  // The main header's segments up to the first tile-part.
  std::size_t at = 2;
  while (at + 4 <= size && !(stream[at] == 0xFF && stream[at + 1] == 0x90)) {
    if (stream[at] != 0xFF) return false;
    at += 2 + be16(at + 2);
  }
  if (at + 4 > size) return true;  // no tile-part: a cut stream, told apart elsewhere
  // Tiles are bounded by the data (sizFitsTheData): one count per tile.
  if (tiles > size) return false;
  std::vector<UInt16> partsSeen(std::size_t(tiles), 0), partsDeclared(std::size_t(tiles), 0);
  while (at + 12 <= size) {
    if (stream[at] == 0xFF && stream[at + 1] == 0xD9) return true;
    if (stream[at] != 0xFF || stream[at + 1] != 0x90 || be16(at + 2) != 10) return false;
    const UInt64 tile = be16(at + 4), length = be32(at + 6);
    const unsigned part = stream[at + 10], declared = stream[at + 11];
    if (tile >= tiles || part != partsSeen[tile]) return false;
    if (declared != 0) {
      if (part >= declared || (partsDeclared[tile] != 0 && partsDeclared[tile] != declared)) return false;
      partsDeclared[tile] = UInt16(declared);
    }
    ++partsSeen[tile];
    if (length == 0) return true;  // the last tile-part runs to the end
    if (length > size - at) return true;  // beyond the data: a cut stream, not a contradiction
    if (length < 14) return false;
    at += std::size_t(length);
  }
  return true;
}

/// The codestream of a JP2 file (its jp2c box), or the data itself.
std::pair<const UInt8*, std::size_t> codestreamOf(const UInt8* data, std::size_t size, bool jp2) {
  if (!jp2) return {data, size};
  std::pair<const UInt8*, std::size_t> found{nullptr, 0};
  walkJP2Boxes(data, size, [&](const JP2Box& box) {
    if (box.type == j2kFourCC("jp2c") && !found.first) found = {box.body, box.length};
  });
  return found;
}

/// Whether the codestream is whole: it ends with its EOC marker. Grok decodes a stream
/// that is cut short as far as it goes; such a file is left to OpenJPEG, which tells it
/// apart as it always has.
bool codestreamIsWhole(const UInt8* data, std::size_t size, bool jp2) {
  const auto endsWithEOC = [](const UInt8* bytes, std::size_t n) {
    return n >= 2 && bytes[n - 2] == 0xFF && bytes[n - 1] == 0xD9;
  };
  if (!jp2) return endsWithEOC(data, size);
  bool whole = false;
  walkJP2Boxes(data, size, [&](const JP2Box& box) {
    if (box.type == j2kFourCC("jp2c")) whole = endsWithEOC(box.body, box.length);
  });
  return whole;
}

/// Decodes the file through Grok, which is faster than OpenJPEG on the kinds measured
/// (reversible and irreversible, strips of tiles and one tile) and gives the same
/// samples; false when Grok cannot read it or complains while reading it (the caller
/// decodes it through OpenJPEG). holder keeps the decoded components alive.
bool decodeThroughGrok(const UInt8* data, std::size_t size, J2KDecodedPicture* picture, GrokCodecHolder* holder) {
  const GrokLibrary& grok = grokLibrary();
  if (!grok.ready()) return false;
  const std::uint64_t complaintsBefore = grokComplaints.load(std::memory_order_relaxed);
  grk_stream_params stream{};
  stream.buf = const_cast<UInt8*>(data);
  stream.len = size;
  grk_decompress_core_params core{};
  grok.setDefaultParameters(&core);
  holder->codec = grok.decompressInit(&stream, &core);
  if (!holder->codec) return false;
  grk_header_info header{};
  if (!grok.readHeader(holder->codec, &header)) return false;
  const grk_image* image = grok.compositedImage(holder->codec);
  if (!image || image->numcomps == 0 || image->numcomps > kJPEG2000MaxComponents) return false;
  if (!grok.decompress(holder->codec, nullptr)) return false;
  if (grokComplaints.load(std::memory_order_relaxed) != complaintsBefore) return false;
  image = grok.compositedImage(holder->codec);
  if (!image || image->numcomps == 0 || image->numcomps > kJPEG2000MaxComponents || !image->comps) return false;
  picture->count = SInt32(image->numcomps);
  for (SInt32 c = 0; c < picture->count; ++c) {
    const grk_image_comp& comp = image->comps[c];
    if (!comp.data || comp.w == 0 || comp.h == 0 || comp.stride < comp.w) return false;
    J2KComponentView& v = picture->views[c];
    v.data = comp.data;
    v.width = comp.w;
    v.height = comp.h;
    v.stride = comp.stride;
    const int precision = std::clamp<int>(comp.prec, 1, 31);
    v.shift = std::max(0, precision - 16);
    v.bits = precision - v.shift;
    v.offset = comp.sgnd ? OPJ_INT32(1) << (precision - 1) : 0;
    picture->dx[c] = comp.dx, picture->dy[c] = comp.dy;
  }
  switch (image->color_space) {
    case GRK_CLRSPC_GRAY: picture->declared = kJ2KGrey; break;
    case GRK_CLRSPC_SRGB: picture->declared = kJ2KRGB; break;
    case GRK_CLRSPC_SYCC:
    case GRK_CLRSPC_EYCC: picture->declared = kJ2KYCbCr; break;
    case GRK_CLRSPC_CMYK: picture->declared = kJ2KCMYK; break;
    default: break;
  }
  return true;
}

/// OpenJPEG's reading of a picture, its header read.
struct J2KReading {
  JP2DecodeContext source{nullptr, 0};
  J2KCodecHolder codec;
  J2KStreamHolder stream;
  J2KImageHolder image;
};

OSErr openJ2KReading(const UInt8* data, std::size_t size, bool jp2, bool threaded, J2KReading* r) {
  r->source = JP2DecodeContext{data, size};
  r->codec.codec = opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  if (!r->codec.codec) return memFullErr;
  quietCodec(r->codec.codec);
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  if (!opj_setup_decoder(r->codec.codec, &parameters)) return kJPEG2000Undecodable;
  if (threaded) opj_codec_set_threads(r->codec.codec, j2kThreadCount());
  r->stream.stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
  if (!r->stream.stream) return memFullErr;
  opj_stream_set_user_data(r->stream.stream, &r->source, nullptr);
  opj_stream_set_user_data_length(r->stream.stream, size);
  opj_stream_set_read_function(r->stream.stream, jp2ReadSourceBytes);
  opj_stream_set_skip_function(r->stream.stream, j2kSkipSource);
  opj_stream_set_seek_function(r->stream.stream, j2kSeekSource);
  if (!opj_read_header(r->stream.stream, r->codec.codec, &r->image.image) || !r->image.image ||
      r->image.image->numcomps == 0)
    return kJPEG2000Undecodable;
  return noErr;
}

/// Whether OpenJPEG reads the stream without fault at its smallest resolution: every
/// packet's header and code-block lengths are read (those of the finer resolutions
/// skipped over, but checked as they are), the smallest resolution's code blocks decoded.
/// Grok decodes to the end some streams OpenJPEG refuses (a code block's segment longer
/// than its coding passes allow) and says nothing of it; this reading costs a small part
/// of a whole decoding. False also when the reading cannot be set up (OpenJPEG decodes
/// the file then, and judges it whole).
bool openJPEGReadsWithoutFault(const UInt8* data, std::size_t size, bool jp2) {
  J2KReading reading;
  if (openJ2KReading(data, size, jp2, false, &reading) != noErr) return false;
  opj_codestream_info_v2_t* info = opj_get_cstr_info(reading.codec.codec);
  if (!info) return false;
  OPJ_UINT32 resolutions = 33;
  if (info->m_default_tile_info.tccp_info)
    for (OPJ_UINT32 c = 0; c < info->nbcomps; ++c)
      resolutions = std::min(resolutions, info->m_default_tile_info.tccp_info[c].numresolutions);
  opj_destroy_cstr_info(&info);
  if (resolutions == 0 || resolutions > 33) return false;
  if (resolutions > 1 && !opj_set_decoded_resolution_factor(reading.codec.codec, resolutions - 1)) return false;
  return opj_decode(reading.codec.codec, reading.stream.stream, reading.image.image) &&
         opj_end_decompress(reading.codec.codec, reading.stream.stream);
}

/// Decodes into out, or with samples given into the first component's samples alone.
OSErr decodeJPEG2000Bytes(const UInt8* data, std::size_t size, JPEG2000Decoded* out, ProgressReporter* progress,
                          bool straightAlpha, JPEG2000Samples* samples = nullptr, int bytesPerSample = 2) {
  const bool jp2 = size >= 12 && std::memcmp(data, kJP2Signature, 12) == 0;
  const bool codestream = size >= 4 && data[0] == 0xFF && data[1] == 0x4F && data[2] == 0xFF && data[3] == 0x51;
  if (!jp2 && !codestream) return kJPEG2000Undecodable;
  if (!openjpegapi::available()) return kJPEG2000Undecodable;
  if (jp2 && out) readJP2Metadata(data, size, out);
  // What the header claims is weighed against the data before the codec allocates for it.
  SInt64 claimedWidth = 0, claimedHeight = 0;
  if (!sizFitsTheData(data, size, &claimedWidth, &claimedHeight)) {
    if (out) out->width = claimedWidth, out->height = claimedHeight;
    return memFullErr;
  }

  // OpenJPEG reads the header on one thread: Grok, with threads of its own, decodes most
  // pictures, and OpenJPEG's workers are started (a reading of their own) only when it
  // decodes itself.
  J2KReading reading;
  if (OSErr e = openJ2KReading(data, size, jp2, false, &reading)) return e;

  // The header decides what the decoding may cost before anything is decoded: the
  // picture, and the 32-bit working samples of every component decoded.
  const opj_image_t* header = reading.image.image;
  const SInt64 width = SInt64(header->x1) - header->x0, height = SInt64(header->y1) - header->y0;
  if (width <= 0 || height <= 0) return kJPEG2000Undecodable;
  // The size is handed back also when it is refused, for the refusal's message (the
  // samples' road has no record to hand it to).
  if (out) out->width = width, out->height = height;
  const SInt32 components = SInt32(std::min<OPJ_UINT32>(header->numcomps, kJPEG2000MaxComponents));
  if (width * height > kJPEG2000MaxPixelCount || !layerFitsDataBudget(width, height, 32 * components, SInt64(size)))
    return memFullErr;
  for (SInt32 c = 1; c < components; ++c)
    if (header->comps[c].prec != header->comps[0].prec) return kJPEG2000DepthMismatch;

  // A stream whose tile-parts contradict its markers is damaged, whatever a codec makes of
  // it: Grok does not see it, and what OpenJPEG decodes of it opens as a damaged file's part.
  const auto [stream, streamSize] = codestreamOf(data, size, jp2);
  const bool partsAgree = !stream || tilePartsAgree(stream, streamSize);
  if (!partsAgree && out) out->damage = "its tile-parts contradict the codestream's markers";
  if (!samples && !jpeg2000DecodeByOpenJPEGAlone && SInt32(header->numcomps) == components && partsAgree &&
      codestreamIsWhole(data, size, jp2)) {
    GrokCodecHolder grok;
    J2KDecodedPicture decoded;
    // The same picture as OpenJPEG's header describes it, in a stream OpenJPEG finds no
    // fault in, or OpenJPEG decodes it.
    if (decodeThroughGrok(data, size, &decoded, &grok) && decoded.count == components &&
        decoded.views[0].width == SInt64(header->comps[0].w) && decoded.views[0].height == SInt64(header->comps[0].h) &&
        openJPEGReadsWithoutFault(data, size, jp2)) {
      decoded.discardAsStored = true;  // the codec is released on return
      return storeJ2KPicture(decoded, out, progress, straightAlpha);
    }
  }
  J2KReading threaded;
  if (OSErr e = openJ2KReading(data, size, jp2, true, &threaded)) return e;
  if (threaded.image.image->numcomps != header->numcomps) return kJPEG2000Undecodable;
  if (SInt32(threaded.image.image->numcomps) > components) {
    const OPJ_UINT32 first[kJPEG2000MaxComponents] = {0, 1, 2, 3};
    if (!opj_set_decoded_components(threaded.codec.codec, OPJ_UINT32(components), first, OPJ_FALSE))
      return kJPEG2000Undecodable;
  }
  if (!opj_decode(threaded.codec.codec, threaded.stream.stream, threaded.image.image) ||
      !opj_end_decompress(threaded.codec.codec, threaded.stream.stream))
    return kJPEG2000Undecodable;
  opj_image_t* picture = threaded.image.image;
  const SInt32 decodedComponents = SInt32(std::min<OPJ_UINT32>(picture->numcomps, kJPEG2000MaxComponents));
  for (SInt32 c = 0; c < decodedComponents; ++c)
    if (!picture->comps[c].data || picture->comps[c].w == 0 || picture->comps[c].h == 0) return kJPEG2000Undecodable;
  if (samples) return firstComponentSamples(picture->comps[0], bytesPerSample, samples);
  J2KDecodedPicture decoded;
  decoded.count = decodedComponents;
  decoded.discardAsStored = true;  // the image is released on return
  for (SInt32 c = 0; c < decodedComponents; ++c) {
    decoded.views[c] = viewOfComponent(picture->comps[c]);
    decoded.dx[c] = picture->comps[c].dx, decoded.dy[c] = picture->comps[c].dy;
  }
  switch (picture->color_space) {
    case OPJ_CLRSPC_GRAY: decoded.declared = kJ2KGrey; break;
    case OPJ_CLRSPC_SRGB: decoded.declared = kJ2KRGB; break;
    case OPJ_CLRSPC_SYCC:
    case OPJ_CLRSPC_EYCC: decoded.declared = kJ2KYCbCr; break;
    case OPJ_CLRSPC_CMYK: decoded.declared = kJ2KCMYK; break;
    default: break;
  }
  return storeJ2KPicture(decoded, out, progress, straightAlpha);
}

OSErr storeJ2KPicture(const J2KDecodedPicture& picture, JPEG2000Decoded* out, ProgressReporter* progress,
                      bool straightAlpha) {
  const SInt32 decodedComponents = picture.count;
  // The picture is as large as its first component: where every component is
  // subsampled, the reference grid is larger than any of them.
  const J2KComponentView& first = picture.views[0];
  const SInt64 pictureWidth = first.width, pictureHeight = first.height;
  int code = picture.declared;
  if (code == 0) {
    // A codestream says nothing: subsampled chroma is YCbCr, else by the count.
    const bool subsampled =
        decodedComponents >= 3 && (picture.dx[1] > picture.dx[0] || picture.dy[1] > picture.dy[0]);
    code = decodedComponents <= 2 ? kJ2KGrey : subsampled ? kJ2KYCbCr : kJ2KRGB;
  }
  if (code == kJ2KCMYK && decodedComponents != 4) code = decodedComponents <= 2 ? kJ2KGrey : kJ2KRGB;
  if (code == kJ2KGrey && decodedComponents >= 3) code = kJ2KRGB;
  if (code == kJ2KYCbCr && decodedComponents < 3) code = kJ2KGrey;

  const bool oneGrey = code == kJ2KGrey && decodedComponents == 1;
  const bool alpha = code != kJ2KCMYK && (decodedComponents == 2 || decodedComponents == 4);
  out->width = pictureWidth;
  out->height = pictureHeight;
  out->components = code == kJ2KGrey && decodedComponents == 2 ? 4 : decodedComponents;
  out->colourSpace = code;
  out->cmyk = code == kJ2KCMYK;
  // RGB deeper than 8 bits, every component at full size and no alpha, keeps 16 bits a
  // sample (each spread over the 16-bit range by its depth, as grey is).
  bool deepRGB = code == kJ2KRGB && decodedComponents == 3;
  for (SInt32 c = 0; c < decodedComponents && deepRGB; ++c) {
    const J2KComponentView& v = picture.views[c];
    deepRGB = v.bits > 8 && v.width == pictureWidth && v.height == pictureHeight;
  }
  out->bitsPerPixel = oneGrey ? (first.bits <= 8 ? 8 : 16) : deepRGB ? 64 : 32;

  SInt64 factorX[kJPEG2000MaxComponents] = {}, factorY[kJPEG2000MaxComponents] = {};
  for (SInt32 c = 0; c < decodedComponents; ++c) {
    factorX[c] = j2kFactor(first.width, picture.views[c].width);
    factorY[c] = j2kFactor(first.height, picture.views[c].height);
  }
  // The common picture, 8-bit RGB or RGBA with every component at full size, is stored
  // pixel by pixel in one pass over each row: the same bytes as the steps below.
  bool wholeEightBit = code == kJ2KRGB && (decodedComponents == 3 || decodedComponents == 4);
  for (SInt32 c = 0; c < decodedComponents && wholeEightBit; ++c) {
    const J2KComponentView& v = picture.views[c];
    wholeEightBit = v.bits == 8 && v.shift == 0 && v.width == pictureWidth && v.height == pictureHeight;
  }
  if (out->rgbRowsWanted && wholeEightBit && decodedComponents == 3) {
    // R, G, B as the 32-bit road would store them in bytes 1 to 3, without the fourth
    // byte: a picture that goes to a writer unchanged is never widened.
    ODGWorld* rows = nullptr;
    if (createODGWorld(&rows, pictureWidth, pictureHeight, 24) != 0) return memFullErr;
    out->rgbRows = rows;
    const J2KComponentView &r = picture.views[0], &g = picture.views[1], &b = picture.views[2];
    const OPJ_INT32 ro = r.offset, go = g.offset, bo = b.offset;
    const auto sample = [](OPJ_INT32 raw, OPJ_INT32 offset) {
      return UInt8(std::clamp<OPJ_INT32>(raw, -offset, 255 - offset) + offset);
    };
    const auto storeRows = [&](std::size_t firstRow, std::size_t endRow) {
      for (SInt64 y = SInt64(firstRow); y < SInt64(endRow); ++y) {
        const OPJ_INT32 *rs = r.data + y * r.stride, *gs = g.data + y * g.stride, *bs = b.data + y * b.stride;
        UInt8* p = rows->pixels + y * rows->rowBytes;
        for (SInt64 x = 0; x < pictureWidth; ++x, p += 3)
          p[0] = sample(rs[x], ro), p[1] = sample(gs[x], go), p[2] = sample(bs[x], bo);
      }
      if (picture.discardAsStored)
        for (SInt32 c = 0; c < 3; ++c) discardStoredComponentRows(picture.views[c], SInt64(firstRow), SInt64(endRow));
    };
    forRowBands(std::size_t(pictureHeight), std::size_t(rows->rowBytes), storeRows);
    reportProgressAndCheckCancel(progress, 100);
    return noErr;
  }

  // A colour picture with alpha that the reader hands to the layer as rows, as a PNG's:
  // A, R, G, B bytes, or R, G, B, A of 16 bits least significant byte first where every
  // component is deeper than 8 bits and at full size, the colours as coded (premultiplied
  // and divided again at 8 bits they moved by tens of levels where alpha is small).
  const bool alphaRows = out->alphaRowsWanted && alpha && code == kJ2KRGB && decodedComponents == 4;
  bool deepAlpha = alphaRows;
  for (SInt32 c = 0; c < decodedComponents && deepAlpha; ++c) {
    const J2KComponentView& v = picture.views[c];
    deepAlpha = v.bits > 8 && v.width == pictureWidth && v.height == pictureHeight;
  }
  if (deepAlpha) {
    ODGWorld* rows = nullptr;
    if (createODGWorld(&rows, pictureWidth, pictureHeight, 64) != 0) return memFullErr;
    out->alphaRows = rows;
    out->bitsPerPixel = 64;
    const J2KComponentView* v = picture.views;
    forRowBands(std::size_t(pictureHeight), std::size_t(rows->rowBytes), [&](std::size_t firstRow, std::size_t endRow) {
      for (SInt64 y = SInt64(firstRow); y < SInt64(endRow); ++y) {
        UInt8* p = rows->pixels + y * rows->rowBytes;
        for (SInt64 x = 0; x < pictureWidth; ++x, p += 8)
          for (int k = 0; k < 4; ++k) {
            const UInt16 sample = jp2SampleTo16Bit(v[k], v[k].data[y * v[k].stride + x]);
            p[2 * k] = UInt8(sample), p[2 * k + 1] = UInt8(sample >> 8);
          }
      }
      if (picture.discardAsStored)
        for (SInt32 c = 0; c < 4; ++c) discardStoredComponentRows(v[c], SInt64(firstRow), SInt64(endRow));
    });
    reportProgressAndCheckCancel(progress, 100);
    return noErr;
  }
  ODGWorld* eightBitAlphaRows = nullptr;
  if (alphaRows) {
    if (createODGWorld(&eightBitAlphaRows, pictureWidth, pictureHeight, 32) != 0) return memFullErr;
    out->alphaRows = eightBitAlphaRows;
    straightAlpha = true;
  }

  const std::size_t contextWidth = std::size_t(pictureWidth), contextHeight = std::size_t(pictureHeight);
  CGContextRef context = alphaRows ? nullptr
                         : oneGrey ? ODQCreateBitmapContextForColorModel(contextWidth, contextHeight,
                                                                       std::size_t(out->bitsPerPixel), kODQModelGray,
                                                                       false)
                         : deepRGB ? ODQCreateBitmapContextForColorModel(contextWidth, contextHeight, 64,
                                                                         kODQModelRGB, false)
                         : out->cmyk ? ODQCreateBitmapContextForColorModel(contextWidth, contextHeight, 32,
                                                                           kODQModelCMYK, false)
                                     : ODQCreateBitmapContextForColorModel(contextWidth, contextHeight, 32,
                                                                           kODQModelRGB, alpha);
  if (!context && !alphaRows) return memFullErr;
  out->context = context;
  auto* pixels = alphaRows ? eightBitAlphaRows->pixels : static_cast<UInt8*>(CGBitmapContextGetData(context));
  const std::size_t rowBytes =
      alphaRows ? std::size_t(eightBitAlphaRows->rowBytes) : CGBitmapContextGetBytesPerRow(context);
  if (!pixels) return memFullErr;

  if (oneGrey) {
    const SInt64 w = std::min(pictureWidth, first.width), h = std::min(pictureHeight, first.height);
    const bool eightBit = out->bitsPerPixel == 8;
    forRowBands(std::size_t(h), rowBytes, [&](std::size_t firstRow, std::size_t endRow) {
      for (SInt64 y = SInt64(firstRow); y < SInt64(endRow); ++y) {
        const OPJ_INT32* src = first.data + y * first.stride;
        UInt8* row = pixels + std::size_t(y) * rowBytes;
        if (eightBit) {
          for (SInt64 x = 0; x < w; ++x) row[x] = jp2SampleTo8Bit(first, src[x]);
        } else {
          auto* row16 = reinterpret_cast<UInt16*>(row);
          for (SInt64 x = 0; x < w; ++x) row16[x] = jp2SampleTo16Bit(first, src[x]);
        }
      }
    });
    reportProgressAndCheckCancel(progress, 100);
    return noErr;
  }
  if (deepRGB) {
    // Red, green, blue and an opaque fourth component, each 16 bits least significant
    // byte first, as the 64-bit layer keeps them.
    const J2KComponentView &r = picture.views[0], &g = picture.views[1], &b = picture.views[2];
    forRowBands(contextHeight, rowBytes, [&](std::size_t firstRow, std::size_t endRow) {
      for (SInt64 y = SInt64(firstRow); y < SInt64(endRow); ++y) {
        const OPJ_INT32 *rs = r.data + y * r.stride, *gs = g.data + y * g.stride, *bs = b.data + y * b.stride;
        UInt8* p = pixels + std::size_t(y) * rowBytes;
        for (SInt64 x = 0; x < pictureWidth; ++x, p += 8) {
          const UInt16 v[4] = {jp2SampleTo16Bit(r, rs[x]), jp2SampleTo16Bit(g, gs[x]), jp2SampleTo16Bit(b, bs[x]),
                               0xFFFF};
          for (int k = 0; k < 4; ++k) p[2 * k] = UInt8(v[k]), p[2 * k + 1] = UInt8(v[k] >> 8);
        }
      }
      if (picture.discardAsStored)
        for (SInt32 c = 0; c < 3; ++c) discardStoredComponentRows(picture.views[c], SInt64(firstRow), SInt64(endRow));
    });
    reportProgressAndCheckCancel(progress, 100);
    return noErr;
  }
  // Every band of rows takes all its steps at once (the components, the grey copy, the
  // opaque alpha, the YCbCr conversion, the premultiplication) while its rows are in the
  // cache; each pixel sees the same steps in the same order on one thread and on many.
  const auto storeEightBitRows = [&](SInt64 y0, SInt64 y1) {
    const J2KComponentView &r = picture.views[0], &g = picture.views[1], &b = picture.views[2];
    const J2KComponentView* a = decodedComponents == 4 ? &picture.views[3] : nullptr;
    // clamp(s + offset, 0, 255) without overflow: the sample is clamped first. The
    // offsets are copied here, out of reach of the pixel stores.
    const OPJ_INT32 ro = r.offset, go = g.offset, bo = b.offset, ao = a ? a->offset : 0;
    const auto sample = [](OPJ_INT32 raw, OPJ_INT32 offset) {
      return std::uint32_t(std::clamp<OPJ_INT32>(raw, -offset, 255 - offset) + offset);
    };
    // Each pixel is put together as one word (alpha in its first byte), which the
    // compiler turns into vector stores.
    const auto put = [](UInt8* at, std::uint32_t word) {
      if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(at, &word, 4);
      } else {
        for (int i = 0; i < 4; ++i) at[i] = UInt8(word >> (8 * i));
      }
    };
    const SInt64 width = pictureWidth;
    for (SInt64 y = y0; y < y1; ++y) {
      const OPJ_INT32 *rs = r.data + y * r.stride, *gs = g.data + y * g.stride, *bs = b.data + y * b.stride;
      UInt8* p = pixels + std::size_t(y) * rowBytes;
      if (a) {
        const OPJ_INT32* as = a->data + y * a->stride;
        for (SInt64 x = 0; x < width; ++x)
          put(p + 4 * x,
              sample(as[x], ao) | sample(rs[x], ro) << 8 | sample(gs[x], go) << 16 | sample(bs[x], bo) << 24);
        if (!straightAlpha) premultiplyJ2KRows(pixels, rowBytes, width, y, y + 1);
      } else {
        for (SInt64 x = 0; x < width; ++x)
          put(p + 4 * x, 255u | sample(rs[x], ro) << 8 | sample(gs[x], go) << 16 | sample(bs[x], bo) << 24);
      }
    }
  };
  const auto storeBand = [&](std::size_t firstRow, std::size_t endRow) {
    const SInt64 y0 = SInt64(firstRow), y1 = SInt64(endRow);
    if (wholeEightBit) {
      storeEightBitRows(y0, y1);
      if (picture.discardAsStored)
        for (SInt32 c = 0; c < decodedComponents; ++c) discardStoredComponentRows(picture.views[c], y0, y1);
      return;
    }
    for (SInt32 c = 0; c < decodedComponents; ++c) {
      int byte = 0;
      if (code == kJ2KCMYK)
        byte = c;
      else if (code == kJ2KGrey)
        byte = c == 0 ? 1 : 0;
      else
        byte = c < 3 ? c + 1 : 0;
      jp2StoreDecodedSamples(picture.views[c], pixels, rowBytes, pictureWidth, y0, y1, byte, factorX[c], factorY[c]);
      if (code == kJ2KGrey && c == 0) {
        for (SInt64 y = y0; y < y1; ++y) {
          UInt8* p = pixels + std::size_t(y) * rowBytes;
          for (SInt64 x = 0; x < pictureWidth; ++x, p += 4) p[2] = p[3] = p[1];
        }
      }
    }
    if (!alpha && code != kJ2KCMYK) {
      for (SInt64 y = y0; y < y1; ++y) {
        UInt8* p = pixels + std::size_t(y) * rowBytes;
        for (SInt64 x = 0; x < pictureWidth; ++x) p[4 * x] = 255;
      }
    }
    if (code == kJ2KYCbCr) convertYCbCrRows(pixels, rowBytes, pictureWidth, y0, y1);
    if (alpha && !straightAlpha) premultiplyJ2KRows(pixels, rowBytes, pictureWidth, y0, y1);
  };
  forRowBands(contextHeight, rowBytes, storeBand);
  reportProgressAndCheckCancel(progress, 100);
  return noErr;
}

// ---- Encoding ------------------------------------------------------------------------------

void putJ2KBE32(std::vector<UInt8>* out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(UInt8(v >> shift));
}
void putJ2KBE16(std::vector<UInt8>* out, unsigned v) {
  out->push_back(UInt8(v >> 8));
  out->push_back(UInt8(v));
}
void putJ2KBox(std::vector<UInt8>* out, const char (&type)[5], const std::vector<UInt8>& body) {
  putJ2KBE32(out, std::uint32_t(body.size() + 8));
  out->insert(out->end(), type, type + 4);
  out->insert(out->end(), body.begin(), body.end());
}

/// dpi as pixels per metre in the N / D × 10^E form of a resolution box.
void putJ2KResolution(std::vector<UInt8>* numbers, std::vector<UInt8>* exponents, SInt32 dpi) {
  // dpi / 0.0254 = dpi × 5000 / 127; the exponent keeps the numerator within 16 bits.
  std::uint64_t numerator = std::uint64_t(std::max<SInt32>(dpi, 1)) * 5000;
  int exponent = 0;
  while (numerator > 65535) {
    numerator = (numerator + 5) / 10;
    ++exponent;
  }
  putJ2KBE16(numbers, unsigned(numerator));
  putJ2KBE16(numbers, 127);
  exponents->push_back(UInt8(exponent));
}

/// The 8-bit samples of one component for the encoder, row after row. Grey: the byte
/// itself; RGB: bytes 1 to 3 and the alpha of byte 0; CMYK: byte k.
void jp2FetchEncoderSamples(const UInt8* pixels, SInt64 rowBytes, SInt64 width, SInt64 height, int kind, int component,
                            OPJ_INT32* dst) {
  const int byte = kind == 0 ? 0 : kind == 2 ? component : component < 3 ? component + 1 : 0;
  const std::size_t step = kind == 0 ? 1 : 4;
  for (SInt64 y = 0; y < height; ++y) {
    const UInt8* src = pixels + std::size_t(y) * std::size_t(rowBytes) + std::size_t(byte);
    for (SInt64 x = 0; x < width; ++x) *dst++ = src[std::size_t(x) * step];
  }
}

/// The codestream of the pixels through OpenJPEG at the given compression ratio (0 for
/// lossless).
OSErr encodeJ2KCodestream(const UInt8* pixels, SInt64 rowBytes, SInt64 width, SInt64 height, int kind, int components,
                          bool lossy, double ratio, std::vector<UInt8>* out) {
  if (!openjpegapi::available()) return unimpErr;
  opj_cparameters_t parameters;
  opj_set_default_encoder_parameters(&parameters);
  parameters.tcp_numlayers = 1;
  parameters.cp_disto_alloc = 1;
  parameters.tcp_rates[0] = lossy ? float(std::max(ratio, 1.0)) : 0.0f;
  parameters.irreversible = lossy ? 1 : 0;
  int levels = 0;
  while (levels < 5 && (SInt64(1) << (levels + 1)) <= std::min(width, height)) ++levels;
  parameters.numresolution = levels + 1;
  parameters.tcp_mct = kind == 1 && components >= 3 ? 1 : 0;

  opj_image_cmptparm_t comps[4];
  std::memset(comps, 0, sizeof comps);
  for (int c = 0; c < components; ++c) {
    comps[c].dx = comps[c].dy = 1;
    comps[c].w = OPJ_UINT32(width);
    comps[c].h = OPJ_UINT32(height);
    comps[c].prec = 8;
    comps[c].sgnd = 0;
  }
  const OPJ_COLOR_SPACE space = kind == 0 ? OPJ_CLRSPC_GRAY : kind == 2 ? OPJ_CLRSPC_CMYK : OPJ_CLRSPC_SRGB;
  J2KImageHolder image{opj_image_create(OPJ_UINT32(components), comps, space)};
  if (!image.image) return memFullErr;
  image.image->x0 = image.image->y0 = 0;
  image.image->x1 = OPJ_UINT32(width);
  image.image->y1 = OPJ_UINT32(height);
  for (int c = 0; c < components; ++c)
    jp2FetchEncoderSamples(pixels, rowBytes, width, height, kind, c, image.image->comps[c].data);
  if (kind == 1 && components == 4) image.image->comps[3].alpha = 1;

  J2KCodecHolder codec{opj_create_compress(OPJ_CODEC_J2K)};
  if (!codec.codec) return memFullErr;
  quietCodec(codec.codec);
  if (!opj_setup_encoder(codec.codec, &parameters, image.image)) return paramErr;
  opj_codec_set_threads(codec.codec, j2kThreadCount());
  out->clear();
  JP2EncodeContext sink{out};
  J2KStreamHolder stream{opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE)};
  if (!stream.stream) return memFullErr;
  opj_stream_set_user_data(stream.stream, &sink, nullptr);
  opj_stream_set_write_function(stream.stream, jp2WriteOutputBytes);
  opj_stream_set_skip_function(stream.stream, j2kSkipSink);
  opj_stream_set_seek_function(stream.stream, j2kSeekSink);
  if (!opj_start_compress(codec.codec, image.image, stream.stream) || !opj_encode(codec.codec, stream.stream) ||
      !opj_end_compress(codec.codec, stream.stream))
    return kJPEG2000Undecodable;
  out->resize(sink.at);
  return out->empty() ? OSErr(kJPEG2000Undecodable) : OSErr(noErr);
}

/// The JP2 boxes in front of the codestream.
std::vector<UInt8> jp2HeaderBoxes(SInt64 width, SInt64 height, int kind, int components,
                                  const JPEG2000EncodeSettings& s) {
  std::vector<UInt8> out(kJP2Signature, kJP2Signature + 12);
  // CMYK needs the extended colour spaces: a JPX file that JP2 readers still take.
  std::vector<UInt8> ftyp;
  const bool jpx = kind == 2;
  ftyp.insert(ftyp.end(), jpx ? "jpx " : "jp2 ", (jpx ? "jpx " : "jp2 ") + 4);
  putJ2KBE32(&ftyp, 0);
  ftyp.insert(ftyp.end(), {'j', 'p', '2', ' '});
  if (jpx) ftyp.insert(ftyp.end(), {'j', 'p', 'x', 'b'});
  putJ2KBox(&out, "ftyp", ftyp);

  std::vector<UInt8> header, ihdr, colr;
  putJ2KBE32(&ihdr, std::uint32_t(height));
  putJ2KBE32(&ihdr, std::uint32_t(width));
  putJ2KBE16(&ihdr, unsigned(components));
  ihdr.insert(ihdr.end(), {7, 7, 0, 0});  // 8-bit unsigned, JPEG 2000 coded, colour known, no IPR
  putJ2KBox(&header, "ihdr", ihdr);
  if (!s.icc.empty() && kind != 2) {
    colr.insert(colr.end(), {2, 0, 0});
    colr.insert(colr.end(), s.icc.begin(), s.icc.end());
  } else {
    colr.insert(colr.end(), {1, 0, 0});
    putJ2KBE32(&colr, kind == 0 ? 17 : kind == 2 ? 12 : 16);
  }
  putJ2KBox(&header, "colr", colr);
  if (kind == 1 && components == 4) {
    // Three colour channels and an opacity channel for the whole picture.
    std::vector<UInt8> cdef;
    putJ2KBE16(&cdef, 4);
    const unsigned channels[4][3] = {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {3, 1, 0}};
    for (const auto& c : channels)
      for (unsigned v : c) putJ2KBE16(&cdef, v);
    putJ2KBox(&header, "cdef", cdef);
  }
  std::vector<UInt8> resc, exponents, res;
  putJ2KResolution(&resc, &exponents, s.yResolution);
  putJ2KResolution(&resc, &exponents, s.xResolution);
  resc.insert(resc.end(), exponents.begin(), exponents.end());
  putJ2KBox(&res, "resc", resc);
  putJ2KBox(&header, "res ", res);
  putJ2KBox(&out, "jp2h", header);

  const auto uuidBox = [&](const UInt8 (&uuid)[16], std::span<const UInt8> body) {
    if (body.empty()) return;
    std::vector<UInt8> box(uuid, uuid + 16);
    box.insert(box.end(), body.begin(), body.end());
    putJ2KBox(&out, "uuid", box);
  };
  uuidBox(kJP2EXIFUUID, s.exif);
  uuidBox(kJP2PhotoshopUUID, s.photoshop);
  uuidBox(kJP2IPTCUUID, s.iptc);
  uuidBox(kJP2XMPUUID, s.xmp);
  return out;
}

/// Compression ratio of a quality from 1 (about 100:1) to 100 (about 1:1).
double j2kRatioForQuality(SInt32 quality) {
  const double q = std::clamp<SInt32>(quality, 1, 100);
  return 1.0 + std::pow(100.0 - q, 1.5) / 10.0;
}

}  // namespace

void releaseJPEG2000Decoded(JPEG2000Decoded* decoded) {
  if (decoded->context) CGContextRelease(decoded->context);
  if (decoded->rgbRows) disposeODGWorld(&decoded->rgbRows);
  if (decoded->alphaRows) disposeODGWorld(&decoded->alphaRows);
  *decoded = JPEG2000Decoded{};
}

OSErr decodeJPEG2000Image(const UInt8* data, SInt64 length, const FSRef* file, JPEG2000Decoded* out,
                          ProgressReporter* progress, bool straightAlpha, bool rgbRows, bool alphaRows) {
  *out = JPEG2000Decoded{};
  out->rgbRowsWanted = rgbRows;
  out->alphaRowsWanted = alphaRows;
  void* fileBytes = nullptr;
  if (!data || length <= 0) {
    if (!file) return paramErr;
    UInt32 fileLength = 0;
    if (const OSErr error = readWholeDataFork(file, &fileBytes, &fileLength); error != noErr) return error;
    data = static_cast<const UInt8*>(fileBytes);
    length = fileLength;
  }
  OSErr result = memFullErr;
  try {
    result = data && length > 0 ? decodeJPEG2000Bytes(data, std::size_t(length), out, progress, straightAlpha)
                                : OSErr(kJPEG2000Undecodable);
  } catch (const std::bad_alloc&) {
    result = memFullErr;
  }
  freeSizedBlock(&fileBytes);
  return result;
}

OSErr decodeJPEG2000Samples(const UInt8* data, SInt64 length, int bytesPerSample, JPEG2000Samples* out) {
  *out = JPEG2000Samples{};
  if (!data || length <= 0 || (bytesPerSample != 1 && bytesPerSample != 2)) return paramErr;
  try {
    return decodeJPEG2000Bytes(data, std::size_t(length), nullptr, nullptr, false, out, bytesPerSample);
  } catch (const std::bad_alloc&) {
    *out = JPEG2000Samples{};
    return memFullErr;
  }
}

OSErr encodeJPEG2000ToBytes(const UInt8* pixels, SInt64 rowBytes, SInt64 width, SInt64 height,
                            const JPEG2000EncodeSettings& s, std::vector<UInt8>* out) {
  out->clear();
  if (!pixels || width <= 0 || height <= 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF || s.kind < 0 || s.kind > 2)
    return paramErr;
  const int components = s.kind == 0 ? 1 : s.kind == 2 ? 4 : s.alpha ? 4 : 3;
  try {
    const std::vector<UInt8> boxes = jp2HeaderBoxes(width, height, s.kind, components, s);
    std::vector<UInt8> codestream;
    const double raw = double(width) * double(height) * components;
    OSErr error = noErr;
    if (!s.lossy) {
      error = encodeJ2KCodestream(pixels, rowBytes, width, height, s.kind, components, false, 0, &codestream);
    } else if (s.targetSize > 0) {
      // The codestream gets what the boxes leave of the target; a result above it is
      // made again a little smaller.
      double budget = double(s.targetSize) - double(boxes.size()) - 8;
      for (int attempt = 0; attempt < 4; ++attempt) {
        if (budget < 256) budget = 256;
        error = encodeJ2KCodestream(pixels, rowBytes, width, height, s.kind, components, true, raw / budget,
                                    &codestream);
        if (error != noErr || SInt64(boxes.size() + codestream.size() + 8) <= s.targetSize) break;
        budget *= 0.9;
      }
    } else {
      error = encodeJ2KCodestream(pixels, rowBytes, width, height, s.kind, components, true,
                                  j2kRatioForQuality(s.quality <= 0 ? 1 : s.quality), &codestream);
    }
    if (error != noErr) return error;
    *out = boxes;
    putJ2KBE32(out, std::uint32_t(codestream.size() + 8));
    out->insert(out->end(), {'j', 'p', '2', 'c'});
    out->insert(out->end(), codestream.begin(), codestream.end());
    return noErr;
  } catch (const std::bad_alloc&) {
    out->clear();
    return memFullErr;
  }
}

OSErr encodeJPEG2000Image(FSIORefNum fork, const UInt8* pixels, SInt64 rowBytes, SInt64 width, SInt64 height,
                          const JPEG2000EncodeSettings& settings, ProgressReporter* progress) {
  std::vector<UInt8> bytes;
  if (const OSErr error = encodeJPEG2000ToBytes(pixels, rowBytes, width, height, settings, &bytes); error != noErr)
    return error;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const UInt32 part = UInt32(std::min<std::size_t>(bytes.size() - at, 32768));
    UInt32 written = 0;
    if (FSWriteFork(fork, fsAtMark, 0, part, bytes.data() + at, &written) != noErr || written != part) return ioErr;
    at += part;
    reportProgressAndCheckCancel(progress, SInt32(at * 100 / bytes.size()));
  }
  return noErr;
}

SInt64 findJPEG2000CodestreamStart(const UInt8* data, SInt64 length, SInt64 from) {
  if (!data || from < 0) return -1;
  for (SInt64 i = from; i + 4 <= length; ++i) {
    const UInt8* p = static_cast<const UInt8*>(std::memchr(data + i, 0xFF, std::size_t(length - i)));
    if (!p) return -1;
    i = p - data;
    if (i + 4 <= length && p[1] == 0x4F && p[2] == 0xFF && p[3] == 0x51) return i;
  }
  return -1;
}

}  // namespace od
