#include "Backend/Formats/Raster/PNGWriter.h"

#include "Backend/Shared/Editing/ImageQuantApi.h"
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "Backend/Formats/JPEGFiles/EXIFThumbnails.h"
#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/Metadata/XMPLayer.h"
#include "Backend/Formats/Raster/PNGRows.h"
#include "Backend/Shared/ImageOps/ColourProfiles.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODKeptFileChunks.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/ODQColorSync.h"
#include "Backend/Utils/ProgressReporter.h"
#include "Backend/Utils/Services/ToolRunner.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringLists/BackendLog.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {

int deflateBuffer(const void* source, void* destination, UInt32 sourceLength, UInt32* outLength, UInt32 capacity) {
  *outLength = 0;
  z_stream stream{};
  if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK) return 0;
  stream.next_in = static_cast<Bytef*>(const_cast<void*>(source));
  stream.avail_in = sourceLength;
  stream.next_out = static_cast<Bytef*>(destination);
  stream.avail_out = capacity;
  const int status = deflate(&stream, Z_FINISH);
  deflateEnd(&stream);
  // A profile whose compressed form does not fit is not cut short: the call fails.
  if (status != Z_STREAM_END) return 0;
  *outLength = capacity - stream.avail_out;
  return 1;
}

// ---- Image data ------------------------------------------------------------------------

namespace {

constexpr std::size_t kDeflateBatch = 60'000;
constexpr std::size_t kOutputWindow = 64'000;

void putBE32(UInt8* p, UInt32 v) {
  p[0] = UInt8(v >> 24);
  p[1] = UInt8(v >> 16);
  p[2] = UInt8(v >> 8);
  p[3] = UInt8(v);
}

bool writeBytes(FSIORefNum fork, const void* data, std::size_t length) {
  UInt32 count = UInt32(length);
  return writeToForkAtMark(fork, &count, data) == noErr && count == length;
}

}  // namespace

std::vector<UInt8> pngCommentChunk(std::string_view comment) {
  // Line ends become LF, as the standard has them (the comment keeps CR).
  std::string text;
  text.reserve(comment.size());
  for (std::size_t i = 0; i < comment.size(); ++i) {
    if (comment[i] == '\r') {
      text += '\n';
      if (i + 1 < comment.size() && comment[i + 1] == '\n') ++i;
    } else if (comment[i] != '\0') {
      text += comment[i];
    }
  }
  // Latin-1 when every character is one (tEXt), else UTF-8 in an iTXt; text that is not
  // valid UTF-8 is taken byte for byte as Latin-1.
  std::string latin1;
  bool fitsLatin1 = true, validUTF8 = true;
  for (std::size_t i = 0; i < text.size() && validUTF8;) {
    const UInt8 b = UInt8(text[i]);
    std::size_t length = 1;
    unsigned code = b;
    if (b >= 0x80) {
      length = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
      code = b & (0x7Fu >> length);
      validUTF8 = length != 0 && i + length <= text.size();
      for (std::size_t k = 1; validUTF8 && k < length; ++k) {
        const UInt8 c = UInt8(text[i + k]);
        validUTF8 = (c & 0xC0) == 0x80;
        code = code << 6 | (c & 0x3Fu);
      }
    }
    if (length > 1 && code < 0x80) validUTF8 = false;  // an overlong form (a hidden NUL)
    if (code > 0xFF) fitsLatin1 = false;
    else latin1 += char(code);
    i += length;
  }
  std::vector<UInt8> chunk;
  const auto append = [&chunk](std::string_view bytes) { chunk.insert(chunk.end(), bytes.begin(), bytes.end()); };
  append(std::string_view("Comment\0", 8));
  if (!validUTF8 || fitsLatin1) {
    append(validUTF8 ? latin1 : text);
  } else {
    // Not compressed, method 0, no language tag, no translated keyword.
    append(std::string_view("\0\0\0\0", 4));
    append(text);
  }
  return chunk;
}

PNGImageDataWriter::PNGImageDataWriter(FSIORefNum fork, int filter, int bytesPerPixel, UInt32 maxChunkLength)
    : fork_(fork), filter_(filter), bpp_(bytesPerPixel),
      maxChunk_(std::clamp<UInt32>(maxChunkLength, 1, kPNGMaxChunkLength)) {}

PNGImageDataWriter::~PNGImageDataWriter() {
  if (started_) deflateEnd(&stream_);
}

bool PNGImageDataWriter::begin(std::size_t rowLength) {
  if (deflateInit(&stream_, Z_DEFAULT_COMPRESSION) != Z_OK) return ok_ = false;
  started_ = true;
  window_.resize(kOutputWindow);
  filtered_.resize(rowLength + 1);
  candidate_.resize(rowLength + 1);
  stream_.next_out = window_.data();
  stream_.avail_out = uInt(window_.size());
  return ok_ = openChunk();
}

bool PNGImageDataWriter::addRow(const UInt8* row, const UInt8* prev, std::size_t length) {
  if (!ok_) return false;
  int type = filter_;
  if (filter_ == 5) type = chooseFilter(row, prev, length);
  filtered_[0] = UInt8(type);
  applyPNGFilter(type, row, prev, filtered_.data() + 1, length, bpp_);
  pending_.insert(pending_.end(), filtered_.begin(), filtered_.begin() + std::ptrdiff_t(length + 1));
  if (pending_.size() + length + 1 >= kDeflateBatch) return ok_ = flushPending(Z_NO_FLUSH);
  return true;
}

bool PNGImageDataWriter::finish() {
  if (!ok_ || !started_) return false;
  ok_ = flushPending(Z_FINISH) && emitWindow() && closeChunk();
  return ok_;
}

// The adaptive choice takes the filter whose output bytes, read as signed, sum smallest
// in magnitude (the choice libpng and Pillow make). Five trial compressions on copies of
// the deflate state cost a copy of its window and tables per filter and row, which made
// the adaptive filter, every PNG's default, several times slower than the compression.
int PNGImageDataWriter::chooseFilter(const UInt8* row, const UInt8* prev, std::size_t length) {
  int best = 0;
  std::uint64_t bestSum = ~std::uint64_t(0);
  for (int type = 0; type <= 4; ++type) {
    applyPNGFilter(type, row, prev, candidate_.data() + 1, length, bpp_);
    std::uint64_t sum = 0;
    const UInt8* out = candidate_.data() + 1;
    for (std::size_t i = 0; i < length; ++i) sum += out[i] < 128 ? out[i] : 256u - out[i];
    if (sum < bestSum) {
      bestSum = sum;
      best = type;
    }
  }
  return best;
}

bool PNGImageDataWriter::flushPending(int flush) {
  stream_.next_in = pending_.data();
  stream_.avail_in = uInt(pending_.size());
  for (;;) {
    const int status = deflate(&stream_, flush);
    if (status == Z_STREAM_ERROR) return false;
    if (stream_.avail_out == 0) {
      if (!emitWindow()) return false;
      continue;
    }
    if (flush == Z_FINISH ? status == Z_STREAM_END : stream_.avail_in == 0) break;
  }
  pending_.clear();
  return true;
}

bool PNGImageDataWriter::emitWindow() {
  const UInt8* data = window_.data();
  std::size_t n = window_.size() - stream_.avail_out;
  stream_.next_out = window_.data();
  stream_.avail_out = uInt(window_.size());
  while (n > 0) {
    // A chunk that is full is closed and the data goes on in a new one.
    if (chunkLength_ == maxChunk_ && !(closeChunk() && openChunk())) return false;
    const std::size_t take = std::min<std::size_t>(n, maxChunk_ - chunkLength_);
    if (!writeBytes(fork_, data, take)) return false;
    crc_ = UInt32(crc32(crc_, data, uInt(take)));
    chunkLength_ += UInt32(take);
    written_ += take;
    data += take;
    n -= take;
  }
  return true;
}

bool PNGImageDataWriter::openChunk() {
  if (FSGetForkPosition(fork_, &chunkStart_) != noErr) return false;
  static constexpr UInt8 kHead[8] = {0, 0, 0, 0, 'I', 'D', 'A', 'T'};
  crc_ = UInt32(crc32(0, kHead + 4, 4));
  chunkLength_ = 0;
  ++chunks_;
  return writeBytes(fork_, kHead, 8);
}

bool PNGImageDataWriter::closeChunk() {
  // The CRC follows the data; the length is written into the header afterwards.
  UInt8 bytes[4];
  putBE32(bytes, crc_);
  if (!writeBytes(fork_, bytes, 4)) return false;
  putBE32(bytes, chunkLength_);
  return FSSetForkPosition(fork_, fsFromStart, chunkStart_) == noErr && writeBytes(fork_, bytes, 4) &&
         FSSetForkPosition(fork_, fsFromLEOF, 0) == noErr;
}

namespace {

constexpr UInt8 kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

/// One whole chunk: length, type, data, CRC of type and data.
bool writeChunk(FSIORefNum fork, const char* type, const UInt8* data, std::size_t length) {
  std::vector<UInt8> chunk(length + 12);
  putBE32(chunk.data(), UInt32(length));
  std::memcpy(chunk.data() + 4, type, 4);
  if (length) std::memcpy(chunk.data() + 8, data, length);
  putBE32(chunk.data() + 8 + length, UInt32(crc32(0, chunk.data() + 4, uInt(length + 4))));
  return writeBytes(fork, chunk.data(), chunk.size());
}

bool writeChunk(FSIORefNum fork, const char* type, const std::vector<UInt8>& data) {
  return writeChunk(fork, type, data.data(), data.size());
}

/// Where the alpha of the written pixels comes from: an inverted mask context (255 or
/// 65535 for transparent) or the source context's own alpha channel. 16-bit values are
/// little-endian like the contexts' other 16-bit samples.
struct AlphaPlane {
  const UInt8* data = nullptr;  // null: no alpha
  std::size_t rowBytes = 0;
  std::size_t step = 1;         // bytes from one pixel's alpha to the next
  int bits = 8;                 // 8 or 16
  bool inverted = false;

  explicit operator bool() const { return data != nullptr; }
  /// The straight 16-bit alpha of one pixel.
  UInt16 at(std::size_t row, std::size_t x) const {
    const UInt8* p = data + row * rowBytes + x * step;
    const unsigned v = bits == 16 ? unsigned(p[0] | p[1] << 8) : unsigned(p[0]) * 257u;
    return UInt16(inverted ? 0xFFFFu - v : v);
  }
  /// Whether every pixel of the area is fully opaque.
  bool opaque(SInt64 width, SInt64 height) const {
    for (std::size_t y = 0; y < std::size_t(height); ++y)
      for (std::size_t x = 0; x < std::size_t(width); ++x)
        if (at(y, x) != 0xFFFF) return false;
    return true;
  }
};

/// The alpha of the written image: the caller's mask when it covers the image (8- or
/// 16-bit grey), else the context's own alpha channel when the document has alpha. The
/// image contexts of documents keep no alpha of their own (it lives in the alpha
/// context the save road passes as the mask), so their first byte is never read as alpha.
AlphaPlane chooseAlphaPlane(CGContextRef image, CGContextRef mask, SInt64 width, SInt64 height, bool docAlpha) {
  AlphaPlane a;
  if (mask) {
    const auto* data = static_cast<const UInt8*>(CGBitmapContextGetData(mask));
    const std::size_t bits = CGBitmapContextGetBitsPerPixel(mask);
    if (data && (bits == 8 || bits == 16) && SInt64(CGBitmapContextGetWidth(mask)) >= width &&
        SInt64(CGBitmapContextGetHeight(mask)) >= height) {
      a.data = data;
      a.rowBytes = CGBitmapContextGetBytesPerRow(mask);
      a.step = bits / 8;
      a.bits = int(bits);
      a.inverted = true;
      return a;
    }
  }
  if (!docAlpha) return a;
  const CGBitmapInfo info = CGBitmapContextGetBitmapInfo(image) & kCGBitmapAlphaInfoMask;
  const std::size_t bits = CGBitmapContextGetBitsPerPixel(image);
  const auto* data = static_cast<const UInt8*>(CGBitmapContextGetData(image));
  if (bits == 32 && (info == kCGImageAlphaPremultipliedFirst || info == kCGImageAlphaFirst)) {
    a.data = data;
    a.step = 4;
  } else if (bits == 64 && (info == kCGImageAlphaPremultipliedLast || info == kCGImageAlphaLast)) {
    a.data = data + 6;
    a.step = 8;
    a.bits = 16;
  } else {
    return a;
  }
  a.rowBytes = CGBitmapContextGetBytesPerRow(image);
  return a;
}

/// The pixels a row is made from and how they become PNG samples.
struct RowSource {
  const UInt8* data = nullptr;  // source rows (the context's or a reduced copy's)
  std::size_t rowBytes = 0;
  int bits = 0;                 // 1, 8, 16, 32 or 64
  AlphaPlane alpha;             // used for colour types 4 and 6
  int colourType = 0;
  int bitDepth = 8;
};

/// The straight alpha of one row, 16-bit values, into out (width entries).
void readAlphaRow(const AlphaPlane& a, SInt64 row, SInt64 width, UInt16* out) {
  for (std::size_t x = 0; x < std::size_t(width); ++x) out[x] = a.at(std::size_t(row), x);
}

/// One source row into PNG samples; alpha holds the row's straight alpha.
void writePNGRow(const RowSource& s, SInt64 row, SInt64 width, const UInt16* alpha, UInt8* out) {
  const UInt8* in = s.data + std::size_t(row) * s.rowBytes;
  const std::size_t w = std::size_t(width);
  if (s.colourType == 4) {
    for (std::size_t x = 0; x < w; ++x) {
      if (s.bitDepth == 8) {
        *out++ = in[x];
        *out++ = UInt8(alpha[x] >> 8);
      } else {
        *out++ = in[2 * x + 1];
        *out++ = in[2 * x];
        *out++ = UInt8(alpha[x] >> 8);
        *out++ = UInt8(alpha[x]);
      }
    }
    return;
  }
  switch (s.bits) {
    case 16:
      for (std::size_t x = 0; x < w; ++x) {
        out[2 * x] = in[2 * x + 1];
        out[2 * x + 1] = in[2 * x];
      }
      return;
    case 32:
      if (s.colourType == 6) {
        for (std::size_t x = 0; x < w; ++x, in += 4, out += 4) {
          out[0] = in[1];
          out[1] = in[2];
          out[2] = in[3];
          out[3] = UInt8(alpha[x] >> 8);
        }
      } else {
        for (std::size_t x = 0; x < w; ++x, in += 4, out += 3) {
          out[0] = in[1];
          out[1] = in[2];
          out[2] = in[3];
        }
      }
      return;
    case 64: {
      const bool rgba = s.colourType == 6;
      for (std::size_t x = 0; x < w; ++x, in += 8) {
        for (int c = 0; c < 3; ++c, out += 2) {
          out[0] = in[2 * c + 1];
          out[1] = in[2 * c];
        }
        if (rgba) {
          *out++ = UInt8(alpha[x] >> 8);
          *out++ = UInt8(alpha[x]);
        }
      }
      return;
    }
    default:
      std::memcpy(out, in, std::size_t(pngPackedRowBytes(width, s.bitDepth, 0)));
      return;
  }
}

/// The pixels of one Adam7 pass row of a 32-bit source as R, G, B (A); alpha holds the
/// whole image row's straight alpha.
void extractAdam7PassRow(const RowSource& s, SInt64 row, int pass, SInt64 passWidth, const UInt16* alpha,
                         UInt8* out) {
  const UInt8* in = s.data + std::size_t(row) * s.rowBytes;
  const bool rgba = s.colourType == 6;
  for (SInt64 i = 0; i < passWidth; ++i) {
    const std::size_t x = std::size_t(kAdam7StartX[pass] + i * kAdam7StepX[pass]);
    const UInt8* p = in + x * 4;
    *out++ = p[1];
    *out++ = p[2];
    *out++ = p[3];
    if (rgba) *out++ = UInt8(alpha[x] >> 8);
  }
}

/// Drops the new file when the writer leaves early (the old file stays).
struct PNGForkGuard {
  FSIORefNum fork = 0;
  bool open = false;
  ~PNGForkGuard() {
    if (open) FSAbandonFork(fork);
  }
};

struct PNGReducedHolder {
  ReducedBitmap* bitmap = nullptr;
  ~PNGReducedHolder() { disposeReducedBitmap(&bitmap); }
};

/// The lossy palette: index rows and 256 colours with their alpha values.
struct LossyPalette {
  std::vector<UInt8> indices;  // width × height
  UInt8 plte[768] = {};
  UInt8 alpha[256] = {};
};

/// Quantises a 32-bit context (alpha from the plane, else opaque) with libimagequant.
/// False when libimagequant refuses the image or quantisation fails.
bool quantiseLossy(const UInt8* data, std::size_t rowBytes, SInt64 width, SInt64 height, const AlphaPlane& alpha,
                   int quality, LossyPalette* out) {
  const std::size_t w = std::size_t(width), h = std::size_t(height);
  std::vector<UInt8> rgba(w * h * 4);
  for (std::size_t y = 0; y < h; ++y) {
    const UInt8* in = data + y * rowBytes;
    UInt8* o = rgba.data() + y * w * 4;
    for (std::size_t x = 0; x < w; ++x, in += 4, o += 4) {
      o[0] = in[1];
      o[1] = in[2];
      o[2] = in[3];
      o[3] = alpha ? UInt8(alpha.at(y, x) >> 8) : 255;
    }
  }
  liq_attr* attr = liq_attr_create();
  if (!attr) return false;
  bool ok = false;
  liq_image* image = liq_image_create_rgba(attr, rgba.data(), int(width), int(height), 0);
  if (image) {
    if (quality != 100) liq_set_quality(attr, 0, std::clamp(quality, 0, 100));
    liq_result* result = nullptr;
    if (liq_image_quantize(image, attr, &result) == LIQ_OK && result) {
      out->indices.resize(w * h);
      if (liq_write_remapped_image(result, image, out->indices.data(), out->indices.size()) == LIQ_OK) {
        const liq_palette* palette = liq_get_palette(result);
        for (unsigned i = 0; i < palette->count && i < 256; ++i) {
          out->plte[3 * i] = palette->entries[i].r;
          out->plte[3 * i + 1] = palette->entries[i].g;
          out->plte[3 * i + 2] = palette->entries[i].b;
          out->alpha[i] = palette->entries[i].a;
        }
        ok = true;
      }
      liq_result_destroy(result);
    }
    liq_image_destroy(image);
  }
  liq_attr_destroy(attr);
  return ok;
}

bool isKeptColourChunk(const ODKeptFileChunks::Chunk& c) {
  return std::memcmp(c.type.data(), "gAMA", 4) == 0 || std::memcmp(c.type.data(), "cHRM", 4) == 0;
}

/// The kept background colour in the form of the written colour type and depth; none
/// for a palette, nor for a colour on a grey image.
std::vector<UInt8> backgroundChunk(const RGBColor& c, int colourType, int bitDepth) {
  const auto sample = [bitDepth](UInt16 v) -> UInt16 {
    if (bitDepth == 16) return v;
    const unsigned top = (1u << bitDepth) - 1;
    return UInt16((unsigned(v) * top + 32767) / 65535);
  };
  const auto be16 = [](std::vector<UInt8>& out, UInt16 v) {
    out.push_back(UInt8(v >> 8));
    out.push_back(UInt8(v));
  };
  std::vector<UInt8> out;
  if (colourType == 0 || colourType == 4) {
    if (c.red != c.green || c.red != c.blue) return out;
    be16(out, sample(c.red));
  } else if (colourType == 2 || colourType == 6) {
    for (UInt16 v : {c.red, c.green, c.blue}) be16(out, sample(v));
  }
  return out;
}

bool isSRGBProfilePath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return path.substr(slash == std::string::npos ? 0 : slash + 1) == "sRGB.icc";
}

bool writePNGImageChecked(ODBContextManager* context, ODDocumentData* document, CGContextRef image,
                          CGContextRef mask, SInt64 width, SInt64 height, const FSRef* parent,
                          const std::string& fileName, int alertMode, ProgressReporter* progress, FSRef* savedFile,
                          bool stereo, bool lossy, int lossyQuality) {
  if (!document || !image || width <= 0 || height <= 0) return false;
  T_BildRecS* rec = document->bildPtr();

  // Options.
  int filter = 0, interlace = 0;
  bool withICC = true, withXMP = true;
  if (context && context->stdUserDefaults()) {
    ODUserDefaultsStore* d = context->stdUserDefaults();
    filter = int(std::clamp<std::int64_t>(d->integerForKey("ODSavePNGFilter"), 0, 5));
    interlace = d->integerForKey("ODSavePNGInterlaced") != 0;
    // Both are on unless the user turned them off (the defaults of the save options).
    withICC = d->objectForKey("ODSavePNGICC").isNull() || d->boolForKey("ODSavePNGICC");
    withXMP = d->objectForKey("ODSavePNGXMP").isNull() || d->boolForKey("ODSavePNGXMP");
  }

  // Pixels the open matched from the file's profile only to show them are matched back
  // into it (a copy), so that the file keeps its profile and colour chunks; unless the
  // user asks to merge profiles into the pixels, or the profile changed since.
  const std::shared_ptr<const ODKeptFileChunks> kept = document->keptFileChunks();
  const PixelsToSave saved = pixelsToSave(context, document, image, withICC, FOUR_CHAR_CODE("PNGf"));
  image = saved.image;
  const bool profileValid = saved.profileValid;

  const SInt64 contextBits = SInt64(CGBitmapContextGetBitsPerPixel(image));
  const std::size_t contextRowBytes = CGBitmapContextGetBytesPerRow(image);
  const auto* contextData = static_cast<const UInt8*>(CGBitmapContextGetData(image));
  // The size asked for is held to the context's own.
  width = std::min<SInt64>(width, SInt64(CGBitmapContextGetWidth(image)));
  height = std::min<SInt64>(height, SInt64(CGBitmapContextGetHeight(image)));
  if (!contextData || width <= 0 || height <= 0) return false;
  if (width < 8 || height < 8) filter = interlace = 0;

  // The source: a bilevel or grey reduction when the pixels allow it, else the context.
  const bool docAlpha = getCurrentAlphaContext(document) != nullptr;
  const AlphaPlane alpha = chooseAlphaPlane(image, mask, width, height, docAlpha);
  const BitmapPixels pixels{contextData, width, height, SInt64(contextRowBytes), contextBits};
  PNGReducedHolder reduced;
  // The bilevel form has no room for alpha: a grey image with transparency stays grey + alpha.
  if (contextBits == 8 && (!alpha || alpha.opaque(width, height))) reduced.bitmap = createBilevelReducedBitmap(pixels);
  if (!reduced.bitmap) reduced.bitmap = createGrayReducedBitmap(pixels);

  RowSource s;
  if (reduced.bitmap) {
    s.data = reduced.bitmap->data;
    s.rowBytes = std::size_t(reduced.bitmap->rowBytes);
    s.bits = int(reduced.bitmap->bitsPerPixel);
  } else {
    s.data = contextData;
    s.rowBytes = contextRowBytes;
    s.bits = int(contextBits);
  }
  LossyPalette lossyPalette;
  bool lossyTaken = false;
  if (lossy && s.bits == 32 && !reduced.bitmap) {
    lossyTaken = quantiseLossy(contextData, contextRowBytes, width, height, alpha, lossyQuality, &lossyPalette);
    if (!lossyTaken && alertMode == 0) {
      std::string text = getLocalizedString(
          "Saving of the PNG %@ with lossy compression failed due its large pixel size of %ldx%ld. The file was "
          "saved as a normal PNG.");
      const std::string size[] = {std::to_string(width), std::to_string(height)};
      for (const std::string& part : {fileName}) {
        const std::size_t at = text.find("%@");
        if (at != std::string::npos) text.replace(at, 2, part);
      }
      for (const std::string& part : size) {
        const std::size_t at = text.find("%ld");
        if (at != std::string::npos) text.replace(at, 3, part);
      }
      showStandardAlert(text, std::string(), "OK", std::string(), std::string());
    }
  }
  if (lossyTaken) {
    s.data = lossyPalette.indices.data();
    s.rowBytes = std::size_t(width);
    s.bits = 8;
  }
  // Alpha goes with every colour type that can hold it (the bilevel form is only taken
  // for opaque images, the palette carries it in its tRNS).
  if (s.bits != 1 && !lossyTaken) s.alpha = alpha;
  switch (s.bits) {
    case 1:
      s.colourType = 0;
      s.bitDepth = 1;
      break;
    case 8:
      s.colourType = lossyTaken ? 3 : s.alpha ? 4 : 0;
      s.bitDepth = 8;
      break;
    case 16:
      s.colourType = s.alpha ? 4 : 0;
      s.bitDepth = 16;
      break;
    case 32:
      s.colourType = s.alpha ? 6 : 2;
      s.bitDepth = 8;
      break;
    case 64:
      s.colourType = s.alpha ? 6 : 2;
      s.bitDepth = 16;
      break;
    default: return false;  // depths a PNG row cannot be made from
  }
  if (s.bits < 9 || s.bitDepth != 8 || (s.colourType != 2 && s.colourType != 6)) interlace = 0;

  const std::size_t rowLength = std::size_t(pngPackedRowBytes(width, s.bitDepth, s.colourType));
  const int bpp = pngFilterBytesPerPixel(s.bitDepth, s.colourType);
  std::vector<UInt8> row(rowLength + 1), prev(rowLength + 1);
  std::vector<UInt16> alphaRow(s.alpha ? std::size_t(width) : 0);

  FSIORefNum fork = 0;
  if (!createAndOpenSaveFile(context, fileName, kApplicationCreator, FOUR_CHAR_CODE("PNGf"), &fork, false, parent,
                             alertMode, savedFile))
    return false;
  PNGForkGuard guard{fork, true};

  // Header chunks; their write errors show in the final write.
  writeBytes(fork, kSignature, 8);
  UInt8 ihdr[13];
  putBE32(ihdr, UInt32(width));
  putBE32(ihdr + 4, UInt32(height));
  ihdr[8] = UInt8(s.bitDepth);
  ihdr[9] = UInt8(s.colourType);
  ihdr[10] = ihdr[11] = 0;
  ihdr[12] = UInt8(interlace);
  writeChunk(fork, "IHDR", ihdr, 13);

  // Chunks kept from the file the picture was read from. Its gamma and chromaticities
  // (and its profile's name) describe the pixels only while the picture has the
  // profile it was read with: after a profile change they are left out.
  const bool keptColour = kept && kept->profileURL == document->profileURL() && kept->profileValid == profileValid;
  bool colourChunks = false;
  if (withICC && keptColour)
    for (const ODKeptFileChunks::Chunk& c : kept->chunks)
      if (isKeptColourChunk(c)) {
        writeChunk(fork, c.type.data(), c.data);
        colourChunks = true;
      }

  if (withICC) {
    bool sRGB = !profileValid || isSRGBProfilePath(document->profileURL());
    if (!sRGB) {
      UInt32 profileLength = 0;
      void* profile = nullptr;
      if (ODQReadProfileDataFromURL(document->profileURL(), &profileLength, &profile)) {
        // The profile keeps the name its file gave it.
        const std::string name = keptColour && !kept->profileName.empty() ? kept->profileName : "ICCProfile";
        const std::size_t head = name.size() + 1;
        // Room for the whole compressed profile, however large it is.
        const uLong capacity = compressBound(profileLength);
        std::vector<UInt8> chunk(head + 1 + capacity);
        std::memcpy(chunk.data(), name.c_str(), head);  // name and its NUL
        chunk[head] = 0;                                // compression method
        UInt32 compressed = 0;
        if (deflateBuffer(profile, chunk.data() + head + 1, profileLength, &compressed, UInt32(capacity))) {
          chunk.resize(head + 1 + compressed);
          writeChunk(fork, "iCCP", chunk);
        }
        freeSizedBlock(&profile);
      }
    }
    // A file that described its colours by gamma and chromaticities alone gets no sRGB
    // chunk laid over them.
    if (sRGB && !(colourChunks && !profileValid)) {
      const UInt8 intent = 0;
      writeChunk(fork, "sRGB", &intent, 1);
    }
  }

  // A picture's IPTC that no chunk kept from a PNG carries (a picture read from another
  // kind of file) has no other place here: its fields go into the packet.
  const bool chunksKept = kept && !kept->chunks.empty();
  const std::string packet = withXMP ? xmpPacketWithIPTC(rec->XMPHdl ? *rec->XMPHdl : nullptr,
                                                                 rec->XMPHdl ? std::size_t(GetHandleSize(rec->XMPHdl)) : 0,
                                                                 chunksKept ? nullptr : rec->IPTCPtr) : std::string();
  if (!packet.empty()) {
    static constexpr char kKeyword[] = "XML:com.adobe.xmp";
    std::vector<UInt8> chunk(sizeof kKeyword - 1 + 5 + packet.size(), 0);
    std::memcpy(chunk.data(), kKeyword, sizeof kKeyword - 1);
    std::memcpy(chunk.data() + sizeof kKeyword - 1 + 5, packet.data(), packet.size());
    writeChunk(fork, "iTXt", chunk);
  }

  if (rec->Xdpi != 72 || rec->Ydpi != 72) {
    UInt8 phys[9];
    putBE32(phys, UInt32(std::lround(rec->Xdpi / 0.0254)));
    putBE32(phys + 4, UInt32(std::lround(rec->Ydpi / 0.0254)));
    phys[8] = 1;
    writeChunk(fork, "pHYs", phys, 9);
  }

  if (stereo) {
    const UInt8 mode = 0;
    writeChunk(fork, "sTER", &mode, 1);
  }

  if (lossyTaken) {
    writeChunk(fork, "PLTE", lossyPalette.plte, sizeof lossyPalette.plte);
    if (alpha) writeChunk(fork, "tRNS", lossyPalette.alpha, sizeof lossyPalette.alpha);
  }

  // The transparent colour in the form the written colour type takes (a tRNS that does
  // not match the colour type makes the file invalid); alpha channels need none.
  if (rec->TransparentAktiv && !docAlpha && !lossyTaken) {
    std::vector<UInt8> trns;
    const RGBColor& c = rec->TransparentRGB;
    if (s.colourType == 0) {
      UInt16 v = s.bitDepth == 16 ? c.red : UInt16(c.red >> 8);
      if (s.bitDepth == 1) v = c.red >= 0x8000;
      trns = {UInt8(v >> 8), UInt8(v)};
    } else if (s.colourType == 2) {
      const UInt16 r = s.bitDepth == 16 ? c.red : c.red >> 8, g = s.bitDepth == 16 ? c.green : c.green >> 8,
                   b = s.bitDepth == 16 ? c.blue : c.blue >> 8;
      trns = {UInt8(r >> 8), UInt8(r), UInt8(g >> 8), UInt8(g), UInt8(b >> 8), UInt8(b)};
    }
    if (!trns.empty()) writeChunk(fork, "tRNS", trns);
  }

  if (kept && kept->hasBackground && !lossyTaken) {
    const std::vector<UInt8> bkgd = backgroundChunk(kept->background, s.colourType, s.bitDepth);
    if (!bkgd.empty()) writeChunk(fork, "bKGD", bkgd);
  }

  if (rec->KommentarPtr) {
    const auto* text = static_cast<const char*>(rec->KommentarPtr);
    std::size_t n = std::size_t(getSizedBlockSize(rec->KommentarPtr));
    while (n > 0 && text[n - 1] == 0) --n;
    // A comment of nothing but line ends is no comment.
    if (std::any_of(text, text + n, [](char c) { return c != '\r' && c != '\n'; })) {
      std::vector<UInt8> chunk = pngCommentChunk(std::string_view(text, n));
      writeChunk(fork, chunk[8] == 0 ? "iTXt" : "tEXt", chunk);
    }
  }

  // The file's time stamp and text keys as they were.
  if (kept)
    for (const ODKeptFileChunks::Chunk& c : kept->chunks)
      if (!isKeptColourChunk(c)) writeChunk(fork, c.type.data(), c.data);

  // The EXIF record as the other writers store it, as the TIFF structure alone. The
  // JPEG save options' preview thumbnail is not added: the picture is the PNG itself.
  if (rec->EXIFDataPtr) {
    SInt64 exifLength = 0;
    // The chunk holds the block after its 6-byte heading, within a PNG chunk's length.
    UInt8* block = buildEXIFBlockForSaving(document, image, width, height, true, true, true, false, &exifLength,
                                           fileName, nullptr, SInt64(kPNGMaxChunkLength) + 6);
    if (exifBlockOutgrows(block, exifLength)) {
      reportFileError(context, kEXIFTooLargeErr, fileName, alertMode);
      return false;
    }
    const SInt64 skip = block && exifLength >= 6 && std::memcmp(block, "Exif\0\0", 6) == 0 ? 6 : 0;
    if (block && exifLength - skip > 8 && exifLength - skip <= SInt64(kPNGMaxChunkLength))
      writeChunk(fork, "eXIf", block + skip, std::size_t(exifLength - skip));
    freeSizedBlock(&block);
  }

  PNGImageDataWriter idat(fork, filter, bpp);
  bool rowsOK = idat.begin(rowLength);
  UInt8 cancel = 0;
  if (!interlace) {
    for (SInt64 y = 0; y < height && rowsOK && !cancel; ++y) {
      if (s.alpha) readAlphaRow(s.alpha, y, width, alphaRow.data());
      writePNGRow(s, y, width, alphaRow.data(), row.data());
      rowsOK = idat.addRow(row.data(), prev.data(), rowLength);
      std::swap(row, prev);
      reportProgressStoreCancelByte(progress, SInt32(100 * y / height), &cancel);
    }
  } else {
    for (int pass = 0; pass < 7 && rowsOK && !cancel; ++pass) {
      const SInt64 passWidth = getAdam7PassWidth(width, pass);
      const SInt64 passRows = getAdam7PassHeight(height, pass);
      if (passWidth == 0 || passRows == 0) continue;
      const std::size_t passLength = std::size_t(pngPackedRowBytes(passWidth, 8, s.colourType));
      std::fill(prev.begin(), prev.end(), 0);
      for (SInt64 r = 0; r < passRows && rowsOK && !cancel; ++r) {
        const SInt64 y = kAdam7StartY[pass] + r * kAdam7StepY[pass];
        if (s.alpha) readAlphaRow(s.alpha, y, width, alphaRow.data());
        extractAdam7PassRow(s, y, pass, passWidth, alphaRow.data(), row.data());
        rowsOK = idat.addRow(row.data(), prev.data(), passLength);
        std::swap(row, prev);
        reportProgressStoreCancelByte(progress, SInt32(r * 100 / height / 7 + pass * 100 / 7), &cancel);
      }
    }
  }
  // The image data is complete only when its last flush and chunk were written too.
  const bool dataOK = idat.finish();
  const bool ended = writeChunk(fork, "IEND", nullptr, 0);
  guard.open = false;
  const OSErr closed = FSCloseFork(fork);
  if (!ended || closed != noErr || (!dataOK && !cancel)) {
    reportFileError(context, closed != noErr ? closed : OSErr(ioErr), fileName, alertMode);
    return false;
  }
  return rowsOK && dataOK && !cancel;
}

}  // namespace

bool writePNGImage(ODBContextManager* context, ODDocumentData* document, CGContextRef image, CGContextRef mask,
                   SInt64 width, SInt64 height, const FSRef* parent, const std::string& fileName, int alertMode,
                   ProgressReporter* progress, FSRef* savedFile, bool stereo, bool lossy, int lossyQuality,
                   bool imageOptim) {
  try {
    const bool written = writePNGImageChecked(context, document, image, mask, width, height, parent, fileName,
                                              alertMode, progress, savedFile, stereo, lossy, lossyQuality);
    if (written && imageOptim) optimiseSavedFile(parent, fileName);
    return written;
  } catch (const std::bad_alloc&) {
    reportFileError(context, memFullErr, fileName, alertMode);
    return false;
  }
}

}  // namespace od
