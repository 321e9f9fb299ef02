#include "Backend/Formats/Raster/PNGWriter.h"

#include <libimagequant.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "Backend/Formats/Raster/PNGRows.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ODQColorSync.h"
#include "Backend/Utils/ProgressReporter.h"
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

namespace {

constexpr UInt8 kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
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

/// The pixels a row is made from and how they become PNG samples.
struct RowSource {
  const UInt8* data = nullptr;  // source rows (the context's or a reduced copy's)
  std::size_t rowBytes = 0;
  int bits = 0;                 // 1, 8, 16, 32 or 64
  const UInt8* alpha = nullptr; // alpha rows for grey + alpha, or null
  std::size_t alphaRowBytes = 0;
  int alphaStep = 1;            // bytes between alpha values
  bool alphaInverted = false;   // mask contexts hold 255 for transparent
  int colourType = 0;
  int bitDepth = 8;
};

/// One source row into PNG samples.
void writePNGRow(const RowSource& s, SInt64 row, SInt64 width, UInt8* out) {
  const UInt8* in = s.data + std::size_t(row) * s.rowBytes;
  const std::size_t w = std::size_t(width);
  if (s.colourType == 4 && s.bitDepth == 8) {
    const UInt8* a = s.alpha ? s.alpha + std::size_t(row) * s.alphaRowBytes : nullptr;
    for (std::size_t x = 0; x < w; ++x) {
      out[2 * x] = in[x];
      const UInt8 v = a ? a[x * std::size_t(s.alphaStep)] : 0;
      out[2 * x + 1] = a ? (s.alphaInverted ? UInt8(255 - v) : v) : 255;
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
          out[3] = in[0];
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
      const int components = s.colourType == 6 ? 4 : 3;
      for (std::size_t x = 0; x < w; ++x, in += 8)
        for (int c = 0; c < components; ++c, out += 2) {
          out[0] = in[2 * c + 1];
          out[1] = in[2 * c];
        }
      return;
    }
    default:
      std::memcpy(out, in, std::size_t(pngPackedRowBytes(width, s.bitDepth, 0)));
      return;
  }
}

/// The pixels of one Adam7 pass row of a 32-bit source as R, G, B (A).
void extractAdam7PassRow(const RowSource& s, SInt64 row, int pass, SInt64 passWidth, UInt8* out) {
  const UInt8* in = s.data + std::size_t(row) * s.rowBytes;
  const bool rgba = s.colourType == 6;
  for (SInt64 i = 0; i < passWidth; ++i) {
    const UInt8* p = in + std::size_t(kAdam7StartX[pass] + i * kAdam7StepX[pass]) * 4;
    *out++ = p[1];
    *out++ = p[2];
    *out++ = p[3];
    if (rgba) *out++ = p[0];
  }
}

/// The IDAT data: rows filtered, deflated and written in windows, with the running CRC.
class IDATStream {
 public:
  IDATStream(FSIORefNum fork, int filter, int bpp) : fork_(fork), filter_(filter), bpp_(bpp) {}
  ~IDATStream() {
    if (started_) deflateEnd(&stream_);
    if (trialStarted_) deflateEnd(&trial_);
  }
  bool begin(std::size_t rowLength) {
    if (deflateInit(&stream_, Z_DEFAULT_COMPRESSION) != Z_OK) return false;
    started_ = true;
    window_.resize(kOutputWindow);
    scratch_.resize(kOutputWindow);
    filtered_.resize(rowLength + 1);
    candidate_.resize(rowLength + 1);
    stream_.next_out = window_.data();
    stream_.avail_out = uInt(window_.size());
    crc_ = UInt32(crc32(0, reinterpret_cast<const Bytef*>("IDAT"), 4));
    return true;
  }
  /// Filters the row against prev (the previous unfiltered row) and queues it.
  bool addRow(const UInt8* row, const UInt8* prev, std::size_t length) {
    int type = filter_;
    if (filter_ == 5) type = chooseFilter(row, prev, length);
    filtered_[0] = UInt8(type);
    applyPNGFilter(type, row, prev, filtered_.data() + 1, length, bpp_);
    pending_.insert(pending_.end(), filtered_.begin(), filtered_.begin() + std::ptrdiff_t(length + 1));
    // The adaptive choice compares trial compressions of one row: rows go in one by one.
    if (filter_ == 5 || pending_.size() + length + 1 >= kDeflateBatch) return flushPending(Z_NO_FLUSH);
    return true;
  }
  bool finish() {
    if (!flushPending(Z_FINISH)) return false;
    return emitWindow();
  }
  UInt32 crc() const { return crc_; }
  UInt64 length() const { return written_; }

 private:
  int chooseFilter(const UInt8* row, const UInt8* prev, std::size_t length) {
    int best = 0;
    uLong bestSize = ~uLong(0);
    for (int type = 0; type <= 4; ++type) {
      candidate_[0] = UInt8(type);
      applyPNGFilter(type, row, prev, candidate_.data() + 1, length, bpp_);
      if (trialStarted_) deflateEnd(&trial_);
      trialStarted_ = deflateCopy(&trial_, &stream_) == Z_OK;
      if (!trialStarted_) return 0;
      trial_.next_in = candidate_.data();
      trial_.avail_in = uInt(length + 1);
      uLong produced = 0;
      int status;
      do {
        trial_.next_out = scratch_.data();
        trial_.avail_out = uInt(scratch_.size());
        status = deflate(&trial_, Z_SYNC_FLUSH);
        produced += scratch_.size() - trial_.avail_out;
      } while (status == Z_OK && trial_.avail_out == 0);
      if (produced < bestSize) {
        bestSize = produced;
        best = type;
      }
    }
    return best;
  }
  bool flushPending(int flush) {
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
  bool emitWindow() {
    const std::size_t n = window_.size() - stream_.avail_out;
    if (n > 0) {
      if (!writeBytes(fork_, window_.data(), n)) return false;
      crc_ = UInt32(crc32(crc_, window_.data(), uInt(n)));
      written_ += n;
    }
    stream_.next_out = window_.data();
    stream_.avail_out = uInt(window_.size());
    return true;
  }

  FSIORefNum fork_;
  int filter_;
  int bpp_;
  z_stream stream_{};
  z_stream trial_{};
  bool started_ = false;
  bool trialStarted_ = false;
  std::vector<UInt8> window_, scratch_, pending_, filtered_, candidate_;
  UInt32 crc_ = 0;
  UInt64 written_ = 0;
};

/// Drops the new file when the writer leaves early (the old file stays).
struct ForkGuard {
  FSIORefNum fork = 0;
  bool open = false;
  ~ForkGuard() {
    if (open) FSAbandonFork(fork);
  }
};

struct ReducedHolder {
  ReducedBitmap* bitmap = nullptr;
  ~ReducedHolder() { disposeReducedBitmap(&bitmap); }
};

/// The lossy palette: index rows and 256 colours with their alpha values.
struct LossyPalette {
  std::vector<UInt8> indices;  // width × height
  UInt8 plte[768] = {};
  UInt8 alpha[256] = {};
};

/// Quantises a 32-bit context (alpha from byte 0 when withAlpha, else opaque) with
/// libimagequant. False when libimagequant refuses the image or quantisation fails.
bool quantiseLossy(const UInt8* data, std::size_t rowBytes, SInt64 width, SInt64 height, bool withAlpha,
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
      o[3] = withAlpha ? in[0] : 255;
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
  const SInt64 contextBits = SInt64(CGBitmapContextGetBitsPerPixel(image));
  const std::size_t contextRowBytes = CGBitmapContextGetBytesPerRow(image);
  const auto* contextData = static_cast<const UInt8*>(CGBitmapContextGetData(image));
  // The size asked for is held to the context's own.
  width = std::min<SInt64>(width, SInt64(CGBitmapContextGetWidth(image)));
  height = std::min<SInt64>(height, SInt64(CGBitmapContextGetHeight(image)));
  if (!contextData || width <= 0 || height <= 0) return false;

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
  if (width < 8 || height < 8) filter = interlace = 0;

  // The source: a bilevel or grey reduction when the pixels allow it, else the context.
  const bool docAlpha = getCurrentAlphaContext(document) != nullptr;
  const BitmapPixels pixels{contextData, width, height, SInt64(contextRowBytes), contextBits};
  ReducedHolder reduced;
  reduced.bitmap = createBilevelReducedBitmap(pixels);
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
    lossyTaken = quantiseLossy(contextData, contextRowBytes, width, height, mask != nullptr, lossyQuality,
                               &lossyPalette);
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
  const UInt8* maskData = mask ? static_cast<const UInt8*>(CGBitmapContextGetData(mask)) : nullptr;
  const bool maskUsable = maskData && CGBitmapContextGetBitsPerPixel(mask) == 8 &&
                          SInt64(CGBitmapContextGetWidth(mask)) >= width &&
                          SInt64(CGBitmapContextGetHeight(mask)) >= height;
  switch (s.bits) {
    case 1:
      s.colourType = 0;
      s.bitDepth = 1;
      break;
    case 8:
      s.colourType = lossyTaken ? 3 : 0;
      s.bitDepth = 8;
      if (lossyTaken) {
      } else if (maskUsable) {
        s.colourType = 4;
        s.alpha = maskData;
        s.alphaRowBytes = CGBitmapContextGetBytesPerRow(mask);
        s.alphaInverted = true;
      } else if (contextBits == 32 && docAlpha) {
        // A grey reduction of an image with alpha keeps the alpha of byte 0.
        s.colourType = 4;
        s.alpha = contextData;
        s.alphaRowBytes = contextRowBytes;
        s.alphaStep = 4;
      }
      break;
    case 16:
      s.colourType = 0;
      s.bitDepth = 16;
      break;
    case 32:
      s.colourType = docAlpha ? 6 : 2;
      s.bitDepth = 8;
      break;
    case 64:
      s.colourType = docAlpha ? 6 : 2;
      s.bitDepth = 16;
      break;
    default: return false;  // depths a PNG row cannot be made from
  }
  if (s.bits < 9 || s.bitDepth != 8 || (s.colourType != 2 && s.colourType != 6)) interlace = 0;

  const std::size_t rowLength = std::size_t(pngPackedRowBytes(width, s.bitDepth, s.colourType));
  const int bpp = pngFilterBytesPerPixel(s.bitDepth, s.colourType);
  std::vector<UInt8> row(rowLength + 1), prev(rowLength + 1);

  FSIORefNum fork = 0;
  if (!createAndOpenSaveFile(context, fileName, kApplicationCreator, FOUR_CHAR_CODE("PNGf"), &fork, false, parent,
                             alertMode, savedFile))
    return false;
  ForkGuard guard{fork, true};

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

  if (withICC) {
    bool sRGB = !rec->ProfileValid || isSRGBProfilePath(document->profileURL());
    if (!sRGB) {
      UInt32 profileLength = 0;
      void* profile = nullptr;
      if (ODQReadProfileDataFromURL(document->profileURL(), &profileLength, &profile)) {
        static constexpr char kName[] = "ICCProfile";
        // Room for the whole compressed profile, however large it is.
        const uLong capacity = compressBound(profileLength);
        std::vector<UInt8> chunk(sizeof kName + 1 + capacity);
        std::memcpy(chunk.data(), kName, sizeof kName);  // name and its NUL
        chunk[sizeof kName] = 0;                          // compression method
        UInt32 compressed = 0;
        if (deflateBuffer(profile, chunk.data() + sizeof kName + 1, profileLength, &compressed, UInt32(capacity))) {
          chunk.resize(sizeof kName + 1 + compressed);
          writeChunk(fork, "iCCP", chunk);
        }
        freeSizedBlock(&profile);
      }
    }
    if (sRGB) {
      const UInt8 intent = 0;
      writeChunk(fork, "sRGB", &intent, 1);
    }
  }

  if (withXMP && rec->XMPHdl && GetHandleSize(rec->XMPHdl) > 0) {
    static constexpr char kKeyword[] = "XML:com.adobe.xmp";
    const std::size_t packet = std::size_t(GetHandleSize(rec->XMPHdl));
    std::vector<UInt8> chunk(sizeof kKeyword - 1 + 5 + packet, 0);
    std::memcpy(chunk.data(), kKeyword, sizeof kKeyword - 1);
    std::memcpy(chunk.data() + sizeof kKeyword - 1 + 5, *rec->XMPHdl, packet);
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
    if (mask) writeChunk(fork, "tRNS", lossyPalette.alpha, sizeof lossyPalette.alpha);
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

  if (rec->KommentarPtr) {
    const auto* text = static_cast<const char*>(rec->KommentarPtr);
    std::size_t n = std::size_t(getSizedBlockSize(rec->KommentarPtr));
    while (n > 0 && text[n - 1] == 0) --n;
    // A comment of nothing but line ends is no comment.
    if (std::any_of(text, text + n, [](char c) { return c != '\r' && c != '\n'; })) {
      std::vector<UInt8> chunk(8 + n);
      std::memcpy(chunk.data(), "Comment", 8);
      std::memcpy(chunk.data() + 8, text, n);
      writeChunk(fork, "tEXt", chunk);
    }
  }

  // IDAT: length patched in at the end.
  UInt32 idatStart = 0;
  queryForkOffset32(fork, &idatStart);
  const UInt8 idatHead[8] = {0, 0, 0, 0, 'I', 'D', 'A', 'T'};
  writeBytes(fork, idatHead, 8);
  IDATStream idat(fork, filter, bpp);
  bool rowsOK = idat.begin(rowLength);
  UInt8 cancel = 0;
  if (!interlace) {
    for (SInt64 y = 0; y < height && rowsOK && !cancel; ++y) {
      writePNGRow(s, y, width, row.data());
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
        extractAdam7PassRow(s, kAdam7StartY[pass] + r * kAdam7StepY[pass], pass, passWidth, row.data());
        rowsOK = idat.addRow(row.data(), prev.data(), passLength);
        std::swap(row, prev);
        reportProgressStoreCancelByte(progress, SInt32(r * 100 / height / 7 + pass * 100 / 7), &cancel);
      }
    }
  }
  idat.finish();
  UInt8 tail[4];
  putBE32(tail, idat.crc());
  writeBytes(fork, tail, 4);
  UInt8 lengthBytes[4];
  putBE32(lengthBytes, UInt32(idat.length()));
  FSSetForkPosition(fork, fsFromStart, idatStart);
  writeBytes(fork, lengthBytes, 4);
  FSSetForkPosition(fork, fsFromLEOF, 0);
  const bool ended = writeChunk(fork, "IEND", nullptr, 0);
  guard.open = false;
  const OSErr closed = FSCloseFork(fork);
  if (!ended || closed != noErr) {
    reportFileError(context, closed != noErr ? closed : OSErr(ioErr), fileName, alertMode);
    return false;
  }
  return rowsOK && !cancel;
}

}  // namespace

bool writePNGImage(ODBContextManager* context, ODDocumentData* document, CGContextRef image, CGContextRef mask,
                   SInt64 width, SInt64 height, const FSRef* parent, const std::string& fileName, int alertMode,
                   ProgressReporter* progress, FSRef* savedFile, bool stereo, bool lossy, int lossyQuality,
                   bool /*imageOptim*/) {
  try {
    return writePNGImageChecked(context, document, image, mask, width, height, parent, fileName, alertMode, progress,
                                savedFile, stereo, lossy, lossyQuality);
  } catch (const std::bad_alloc&) {
    reportFileError(context, memFullErr, fileName, alertMode);
    return false;
  }
}

}  // namespace od
