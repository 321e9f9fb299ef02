/*
 * Decodes a BPG file into a document's image, alpha, film frames and metadata, and encodes a
 * bitmap into a BPG file. Reading parses the container, sorts its NAL units into a colour and an
 * alpha stream, feeds each to its own libde265 decoder and converts the planes to pixels; the
 * document's image is replaced only after the first frame has decoded. Writing turns pixels into
 * planes, runs x265 once per stream under a process-wide lock and packs the units behind compact
 * headers. Both directions must agree on the sequence parameter set, because the file keeps just a
 * few of its fields.
 */
#include "Backend/Formats/Further/BPGFiles.h"

#include "Backend/Formats/Further/HEVCApi.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "Backend/Formats/Further/BPGContainer.h"
#include "Backend/Formats/Further/RasterServices.h"
#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/Metadata/EXIFParser.h"
#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/Metadata/EXIFText.h"
#include "Backend/Formats/Pipeline/PipelineHelpers.h"
#include "Backend/Shared/Document/DocumentProperties.h"
#include "Backend/Shared/Film/FilmFrames.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/ODQColorSync.h"
#include "Backend/Utils/Drawing/Rectangles.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/RowBands.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringConversions.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {
namespace {

// ---- Decoding: one libde265 decoder per stream ----------------------------------------

/// The NAL units of one layer, grouped by picture: the parameter sets and SEI before a
/// picture's first slice go with that picture.
struct BPGStream {
  std::vector<std::vector<BPGNalUnit>> pictures;
  /// Per picture of the colour stream: the frame duration SEI's value (1 without one).
  std::vector<UInt32> durations;
};

// Each unit joins the last group of its layer, unless it can begin a picture and that group
// already holds a slice. The units PPS, first slice, second slice, SEI, first slice give two
// groups: the SEI finds a slice in the group and opens a new one, and the slice after it finds
// that group still without a slice and joins it.
void sortBPGUnits(const UInt8* bytes, const std::vector<BPGNalUnit>& units, BPGStream* color, BPGStream* alpha) {
  bool open[2] = {false, false};  // the current group of the layer holds a slice
  BPGStream* streams[2] = {color, alpha};
  UInt32 pendingDuration = 1;
  for (const BPGNalUnit& u : units) {
    // Parameter sets of the sequence come from the header, never from the data; layers
    // other than colour (0) and alpha (1) are not ours.
    if (u.layer > 1 || u.type == 32 || u.type == 33) continue;
    BPGStream& s = *streams[u.layer];
    // Besides a picture's first slice, a picture parameter set (34), an access unit delimiter (35)
    // and a prefix SEI (39) stand ahead of the slices they belong to. Other units that are not
    // slices, such as a suffix SEI (40), stay with the current picture.
    const bool startsPicture = u.type < 32 ? u.firstSliceOfPicture : (u.type == 34 || u.type == 35 || u.type == 39);
    if (s.pictures.empty() || (startsPicture && open[u.layer])) {
      s.pictures.emplace_back();
      open[u.layer] = false;
      // Grows together with the colour pictures, so that a picture's number is a valid index into
      // the durations too.
      if (u.layer == 0) s.durations.push_back(1);
    }
    if (u.layer == 0 && u.type == 39) {
      const UInt32 d = readBPGFrameDurationSEI(bytes + u.offset, u.length);
      // A result of 0 means that the SEI carries no duration, so a value already waiting is kept.
      if (d) pendingDuration = d;
    }
    if (u.type < 32) {
      // The group's first colour slice takes the waiting duration. The reset to 1 keeps it from
      // passing on to the next picture, which may have no duration SEI of its own.
      if (u.layer == 0 && !open[0]) {
        s.durations.back() = pendingDuration;
        pendingDuration = 1;
      }
      open[u.layer] = true;
    }
    s.pictures.back().push_back(u);
  }
}

// Hands out the pictures of one stream on demand: next() feeds libde265 one picture's units at a
// time until it has something to show, and release() gives that picture back. open() must succeed
// first. The file bytes and the BPGStream are borrowed, so both must outlive the decoder.
class BPGStreamDecoder {
 public:
  BPGStreamDecoder() = default;
  // The object owns ctx_; a copy would free the same context a second time.
  BPGStreamDecoder(const BPGStreamDecoder&) = delete;
  BPGStreamDecoder& operator=(const BPGStreamDecoder&) = delete;
  ~BPGStreamDecoder() {
    if (ctx_) de265_free_decoder(ctx_);
  }

  // The rebuilt parameter sets go in before any slice, which cannot be decoded without them;
  // sortBPGUnits has dropped those found in the data. If a push fails, the context stays in ctx_
  // and the destructor frees it.
  bool open(const UInt8* bytes, const BPGStream* stream, const std::vector<UInt8>& vps,
            const std::vector<UInt8>& sps) {
    bytes_ = bytes;
    stream_ = stream;
    ctx_ = de265_new_decoder();
    if (!ctx_) return false;
    de265_set_verbosity(0);
    return de265_push_NAL(ctx_, vps.data(), int(vps.size()), 0, nullptr) == DE265_OK &&
           de265_push_NAL(ctx_, sps.data(), int(sps.size()), 0, nullptr) == DE265_OK;
  }

  /// The next decoded picture, kept until release(), or null at the end.
  const de265_image* next() {
    if (!ctx_) return nullptr;
    for (;;) {
      // Peeking does not remove the picture, so a second call without release() in between returns
      // the same one.
      if (const de265_image* image = de265_peek_next_picture(ctx_)) return image;
      if (finished_) return nullptr;
      // One picture's units are pushed per round, and decoding stops as soon as a picture comes
      // out, so the whole stream is never queued at once.
      if (picture_ < stream_->pictures.size()) {
        std::vector<UInt8> unit;
        for (const BPGNalUnit& u : stream_->pictures[picture_]) {
          unit.assign(bytes_ + u.offset, bytes_ + u.offset + u.length);
          // The alpha stream's units are decoded as a stream of their own (layer 0).
          unit[0] &= 0xFE;
          // The layer number's six bits are the low bit of the first header byte and the top five
          // of the second; clearing them keeps the unit type and the temporal id. An alpha header
          // of 26 09 (hex) becomes 26 01. The work is done on a copy because the file bytes are
          // const, and splitBPGNalUnits guarantees the two bytes.
          unit[1] &= 0x07;
          if (de265_push_NAL(ctx_, unit.data(), int(unit.size()), 0, nullptr) != DE265_OK) {
            finished_ = true;
            break;
          }
        }
        ++picture_;
        de265_push_end_of_frame(ctx_);
      } else if (!flushed_) {
        // Tells libde265 that no more data will come, so that it also gives out pictures it still
        // holds back for output order.
        de265_flush_data(ctx_);
        flushed_ = true;
      }
      int more = 1;
      while (more) {
        const de265_error err = de265_decode(ctx_, &more);
        noteWarnings();
        // Leaves at the first finished picture; the next turn of the outer loop returns it.
        if (de265_peek_next_picture(ctx_)) break;
        // The pushed units are used up, so the outer loop must push the next picture or flush.
        if (err == DE265_ERROR_WAITING_FOR_INPUT_DATA) break;
        if (err != DE265_OK && err != DE265_ERROR_IMAGE_BUFFER_FULL && !de265_isOK(err)) {
          if (!more) finished_ = true;
        }
      }
      // After the flush, nothing left to decode and nothing to show means the end of the stream.
      // Without this the outer loop would never leave.
      if (!more && flushed_ && !de265_peek_next_picture(ctx_)) finished_ = true;
    }
  }
  // May be called without a picture or before open(): decodeFrame releases both decoders even if
  // the file has no alpha plane or a stream has ended.
  void release() {
    if (ctx_ && de265_peek_next_picture(ctx_)) de265_release_next_picture(ctx_);
  }
  /// The data were damaged (a slice cut short, a header that does not parse, ...): the
  /// pictures from then on are not whole.
  bool damaged() const { return damaged_; }

 private:
  void noteWarnings() {
    // Each call takes one warning off libde265's queue, so the loop runs until DE265_OK says that
    // it is empty. damaged_ is never cleared, which makes one bad picture spoil the later ones
    // that may refer to it.
    for (de265_error w = de265_get_warning(ctx_); w != DE265_OK; w = de265_get_warning(ctx_)) {
      // Only what the threads or the warning queue could not do is harmless.
      if (w != DE265_WARNING_NO_WPP_CANNOT_USE_MULTITHREADING && w != DE265_WARNING_WARNING_BUFFER_FULL &&
          w != DE265_WARNING_NUMBER_OF_THREADS_LIMITED_TO_MAXIMUM)
        damaged_ = true;
    }
  }

  de265_decoder_context* ctx_ = nullptr;
  const UInt8* bytes_ = nullptr;
  const BPGStream* stream_ = nullptr;
  std::size_t picture_ = 0;
  bool flushed_ = false;
  bool finished_ = false;
  bool damaged_ = false;
};

// ---- Decoding: planes to pixels ---------------------------------------------------------

/// A plane of a decoded picture: 8-bit or 16-bit samples.
struct BPGPlane {
  const UInt8* data = nullptr;
  // In bytes, also when the samples are 16 bits wide.
  int stride = 0;
  int width = 0;
  int height = 0;
  bool wide = false;
  // Coordinates past the right or bottom edge give the last column or row. Negative ones are not
  // handled, and the plane must not be empty.
  UInt32 at(int x, int y) const {
    x = std::min(x, width - 1);
    y = std::min(y, height - 1);
    const UInt8* row = data + std::ptrdiff_t(y) * stride;
    return wide ? reinterpret_cast<const UInt16*>(row)[x] : row[x];
  }
  const UInt8* row(int y) const { return data + std::ptrdiff_t(std::min(y, height - 1)) * stride; }
};

// Fails when the plane is missing, smaller than asked for or of another depth than the header
// says. A larger plane is fine: the coded size is rounded up to whole coding blocks, and the
// caller reads just the top left part.
bool takeBPGPlane(const de265_image* image, int channel, UInt32 bitDepth, int minWidth, int minHeight,
                  BPGPlane* plane) {
  plane->data = de265_get_image_plane(image, channel, &plane->stride);
  plane->width = de265_get_image_width(image, channel);
  plane->height = de265_get_image_height(image, channel);
  plane->wide = de265_get_bits_per_pixel(image, channel) > 8;
  return plane->data && plane->width >= minWidth && plane->height >= minHeight &&
         UInt32(de265_get_bits_per_pixel(image, channel)) == bitDepth;
}

/// The colour conversion of a file: matrices by colour space, ranges by the flag.
struct BPGColourRule {
  UInt32 colorSpace = 0;
  bool limited = false;
  // The largest sample value at the file's depth (1023 for 10 bits); convert() takes and returns
  // values on this scale, not 0 to 1.
  float maxValue = 255;
  // The chroma sample that stands for zero: 128 for 8 bits, 512 for 10.
  float half = 128;
  float rCr = 0, gCb = 0, gCr = 0, bCb = 0;
  float yScale = 1, yOffset = 0, cScale = 1;

  // Derives the matrix from the red and blue weights kr and kb. The default pair 0.299 and 0.114
  // gives rCr 1.402, bCb 1.772, gCb about 0.344 and gCr about 0.714. Colour spaces 1 and 2 do not
  // use these factors.
  explicit BPGColourRule(const BPGContainer& c) : colorSpace(c.colorSpace), limited(c.limitedRange) {
    maxValue = float((1u << c.bitDepth) - 1);
    half = float(1u << (c.bitDepth - 1));
    float kr = 0.299f, kb = 0.114f;
    if (c.colorSpace == 3) kr = 0.2126f, kb = 0.0722f;
    if (c.colorSpace == 4) kr = 0.2627f, kb = 0.0593f;
    const float kg = 1 - kr - kb;
    rCr = 2 * (1 - kr);
    bCb = 2 * (1 - kb);
    gCb = 2 * kb * (1 - kb) / kg;
    gCr = 2 * kr * (1 - kr) / kg;
    const float s = float(1u << (c.bitDepth - 8));
    if (limited) {
      yScale = 255.0f / 219.0f;
      yOffset = 16 * s;
      cScale = 255.0f / 224.0f;
    }
  }

  /// Y, Cb, Cr samples to R, G, B in [0, maxValue].
  void convert(float y, float cb, float cr, float* rgb) const {
    float r, g, b;
    switch (colorSpace) {
      case 1:  // G B R planes
        g = y, b = cb, r = cr;
        if (limited) r = (r - yOffset) * yScale, g = (g - yOffset) * yScale, b = (b - yOffset) * yScale;
        break;
      case 2: {  // YCgCo; a limited range applies to the RGB result
        // With 8 bits, y 100, cg 138 and co 148 are centred to cg 10 and co 20, so t is 90 and the
        // result is r 110, g 110, b 70.
        const float cg = cb - half, co = cr - half, t = y - cg;
        g = y + cg, b = t - co, r = t + co;
        if (limited) r = (r - yOffset) * yScale, g = (g - yOffset) * yScale, b = (b - yOffset) * yScale;
        break;
      }
      default: {
        float yy = y, u = cb - half, v = cr - half;
        // Limited 8-bit luma of 16 to 235 is stretched to 0 to 255: (235 - 16) * 255 / 219 = 255.
        // Chroma is already centred on zero, so it is scaled without an offset.
        if (limited) yy = (yy - yOffset) * yScale, u *= cScale, v *= cScale;
        r = yy + rCr * v;
        g = yy - gCb * u - gCr * v;
        b = yy + bCb * u;
      }
    }
    // Some Y, Cb, Cr triples lie outside the RGB cube. The caller rounds these values into
    // unsigned integers, where a negative or too large one would not fit.
    rgb[0] = std::clamp(r, 0.0f, maxValue);
    rgb[1] = std::clamp(g, 0.0f, maxValue);
    rgb[2] = std::clamp(b, 0.0f, maxValue);
  }
};

/// Where one frame's pixels go: 32-bit (bytes 1-3 RGB, byte 0 alpha) or 64-bit (16-bit
/// little-endian R, G, B, A) pixels, and for the first frame the inverted alpha context.
struct BPGFrameTarget {
  CGContextRef pixels = nullptr;
  bool alphaInPixel = false;       // write the straight alpha into the pixel
  // Holds 0 for opaque and the maximum for transparent, the opposite of the alpha in the file;
  // null when no separate alpha is wanted.
  CGContextRef invertedAlpha = nullptr;
};

/// Converts one decoded colour picture (and its alpha picture, when the file has one)
/// into the target, row by row. False when the planes do not cover the picture.
bool convertBPGPicture(const BPGContainer& c, const de265_image* color, const de265_image* alpha,
                       const BPGFrameTarget& target) {
  const int w = int(c.width), h = int(c.height);
  const UInt32 chroma = c.chromaFormat();
  // Shifts from picture to chroma coordinates. With 4:2:0 a width of 5 needs (5 + 1) >> 1 = 3
  // chroma columns, and pixel 4 reads column 4 >> 1 = 2.
  const int sx = chroma == 1 || chroma == 2 ? 1 : 0, sy = chroma == 1 ? 1 : 0;
  BPGPlane y, cb, cr, a;
  // Every plane is checked before the first pixel is written, so a refused picture leaves the
  // target untouched.
  if (!takeBPGPlane(color, 0, c.bitDepth, w, h, &y)) return false;
  if (chroma != 0 && (!takeBPGPlane(color, 1, c.bitDepth, (w + sx) >> sx, (h + sy) >> sy, &cb) ||
                      !takeBPGPlane(color, 2, c.bitDepth, (w + sx) >> sx, (h + sy) >> sy, &cr)))
    return false;
  if (alpha && !takeBPGPlane(alpha, 0, c.bitDepth, w, h, &a)) return false;

  const BPGColourRule rule(c);
  const bool wideOut = CGBitmapContextGetBitsPerPixel(target.pixels) == 64;
  // Stretches the file's depth to the full output range: a 10-bit 512 in a 64-bit target becomes
  // 512 * 65535 / 1023, rounded to 32800.
  const float outMax = wideOut ? 65535.0f : 255.0f, scale = outMax / rule.maxValue;
  auto* base = static_cast<UInt8*>(CGBitmapContextGetData(target.pixels));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(target.pixels);
  auto* alphaBase = target.invertedAlpha ? static_cast<UInt8*>(CGBitmapContextGetData(target.invertedAlpha)) : nullptr;
  const std::size_t alphaRowBytes = target.invertedAlpha ? CGBitmapContextGetBytesPerRow(target.invertedAlpha) : 0;
  const bool wideAlpha = target.invertedAlpha && CGBitmapContextGetBitsPerPixel(target.invertedAlpha) == 16;
  // The two header flags select the meaning of the extra plane: alpha1 alone is straight alpha,
  // both are alpha with premultiplied colours, and alpha2 alone is a W plane.
  const bool premultiplied = c.alpha1 && c.alpha2, white = !c.alpha1 && c.alpha2;

  // Bands of whole rows on the process's pool; each row is written by one band only.
  forRowBands(std::size_t(h), std::size_t(w) * 16, [&](std::size_t firstRow, std::size_t endRow) {
    for (int row = int(firstRow); row < int(endRow); ++row) {
      UInt8* out = base + std::size_t(row) * rowBytes;
      UInt8* alphaOut = alphaBase ? alphaBase + std::size_t(row) * alphaRowBytes : nullptr;
      for (int x = 0; x < w; ++x) {
        float rgb[3];
        const float luma = float(y.at(x, row));
        if (chroma == 0) {
          rgb[0] = rgb[1] = rgb[2] = luma;
        } else {
          // Chroma is not interpolated: the pixels of a 2 × 1 or 2 × 2 block share one Cb and one
          // Cr sample.
          rule.convert(luma, float(cb.at(x >> sx, row >> sy)), float(cr.at(x >> sx, row >> sy)), rgb);
        }
        float av = rule.maxValue;
        if (alpha) {
          const float v = float(a.at(x, row));
          if (white) {
            // A W plane: the colours scale with it; the picture is opaque.
            for (float& ch : rgb) ch = ch * v / rule.maxValue;
          } else {
            // Premultiplied colours are divided by the alpha, since the document keeps straight
            // ones: with 8 bits, 64 at alpha 128 becomes 127.5. The minimum catches a colour
            // larger than its alpha, and alpha 0, which cannot be divided by, gives white.
            av = v;
            if (premultiplied)
              for (float& ch : rgb) ch = v > 0 ? std::min(ch * rule.maxValue / v, rule.maxValue) : rule.maxValue;
          }
        }
        if (wideOut) {
          auto* p = reinterpret_cast<UInt16*>(out + std::size_t(x) * 8);
          for (int ch = 0; ch < 3; ++ch) p[ch] = UInt16(std::lround(rgb[ch] * scale));
          p[3] = target.alphaInPixel ? UInt16(std::lround(av * scale)) : 65535;
        } else {
          UInt8* p = out + std::size_t(x) * 4;
          // Without alphaInPixel the pixel is marked opaque, and its transparency goes to the
          // separate inverted context alone.
          p[0] = target.alphaInPixel ? UInt8(std::lround(av * scale)) : 255;
          for (int ch = 0; ch < 3; ++ch) p[ch + 1] = UInt8(std::lround(rgb[ch] * scale));
        }
        if (alphaOut) {
          if (wideAlpha) {
            reinterpret_cast<UInt16*>(alphaOut)[x] = UInt16(65535 - std::lround(av * 65535.0f / rule.maxValue));
          } else {
            alphaOut[x] = UInt8(255 - std::lround(av * 255.0f / rule.maxValue));
          }
        }
      }
    }
  });
  return true;
}

struct ContextReleaser {
  void operator()(CGContextRef c) const {
    if (c) CGContextRelease(c);
  }
};
using BPGContextPtr = std::unique_ptr<std::remove_pointer_t<CGContextRef>, ContextReleaser>;

// Copies the metadata entries into the document record. The spans need no further check, as
// parseBPGContainer has held each one to the data. Where a tag appears twice, the later XMP or
// EXIF entry replaces the earlier one.
void takeBPGExtensions(ODDocumentData* document, const BPGContainer& c, const UInt8* bytes, int reportMode) {
  T_BildRecS* rec = document->bildPtr();
  for (const BPGExtension& e : c.extensions) {
    if (e.length <= 0) continue;
    const UInt8* data = bytes + e.offset;
    if (e.tag == kBPGTagXMP) {
      // The new handle exists before the old one is freed, so running out of memory skips the
      // entry and keeps what the record had.
      Handle xmp = NewHandle(Size(e.length));
      if (!xmp) continue;
      std::memcpy(*xmp, data, std::size_t(e.length));
      freeHandleAndClearRef(&rec->XMPHdl);
      rec->XMPHdl = xmp;
    } else if (e.tag == kBPGTagICC) {
      const std::string url = ODQSaveProfileDataToProfilesFolder(data, std::size_t(e.length));
      if (!url.empty()) {
        setDocumentProfileURL(document, url);
        rec->ProfileValid = 1;
      }
    } else if (e.tag == kBPGTagEXIF) {
      void* block = newSizedBlock(std::size_t(e.length));
      if (!block) continue;
      std::memcpy(block, data, std::size_t(e.length));
      freeSizedBlock(&rec->orgEXIFPtr);
      rec->orgEXIFPtr = block;
      // The parsed EXIF structure belongs to the former block, so it is dropped before the new
      // block is parsed. The raw bytes stay in the record beside the parsed form.
      freeEXIFStruct(&rec->EXIFDataPtr);
      parseEXIFBlock(block, e.length, 0, 0, 0, &rec->EXIFDataPtr);
      if (rec->EXIFDataPtr && reportMode != 4) formatEXIFTextRecords(rec->EXIFDataPtr);
    }
  }
}

// Returns false without touching the image, alpha or metadata as long as the first frame has not
// decoded. Later trouble, such as a broken second frame, merely shortens the film and still
// returns true.
bool decodeBPGIntoDocument(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                           int reportMode) {
  BPGContainer c;
  if (!parseBPGContainer(bytes, length, &c)) return false;
  const SInt64 bits = c.bitDepth > 8 ? 64 : 32;
  // The header's size is checked before anything of that size exists.
  const SInt64 alphaBits = c.alpha1 ? bits / 4 : 0;
  if (SInt64(c.width) * c.height > kBPGMaxPixelCount || !layerFitsDataBudget(c.width, c.height, bits, length) ||
      (alphaBits && !layerFitsDataBudget(c.width, c.height, alphaBits, length))) {
    reportPictureSizeRefused(context, "", c.width, c.height, reportMode);
    return false;
  }

  BPGStream color, alpha;
  sortBPGUnits(bytes, splitBPGNalUnits(bytes, c.dataOffset, c.dataLength), &color, &alpha);
  // A header that announces an extra plane for which the data hold no units refuses the file; the
  // colours are not shown without it.
  if (color.pictures.empty() || (c.hasAlphaPlane && alpha.pictures.empty())) return false;
  // Declared after the two streams they point into, so they are destroyed before them.
  BPGStreamDecoder colorDecoder, alphaDecoder;
  if (!colorDecoder.open(bytes, &color, buildBPGVideoParameterSet(c.chromaFormat(), c.bitDepth),
                         buildBPGSequenceParameterSet(c.colorHeader, c.chromaFormat(), c.bitDepth, c.width,
                                                      c.height)))
    return false;
  if (c.hasAlphaPlane &&
      !alphaDecoder.open(bytes, &alpha, buildBPGVideoParameterSet(0, c.bitDepth),
                         buildBPGSequenceParameterSet(c.alphaHeader, 0, c.bitDepth, c.width, c.height)))
    return false;

  // The first frame, decoded before the document changes.
  const std::size_t w = c.width, h = c.height;
  // A W plane (alpha2 alone) is worked into the colours and leaves no alpha to keep.
  const bool keepsAlpha = c.alpha1;
  BPGContextPtr image(createBitmapContextForDepth(w, h, std::size_t(bits), 0));
  BPGContextPtr alphaContext(keepsAlpha ? ODQCreateGrayBitmapContext(w, h, std::size_t(bits / 4)) : nullptr);
  if (!image || (keepsAlpha && !alphaContext)) return false;
  // A frame: the alpha picture and the colour picture, each held in its decoder's
  // output queue until both are converted.
  auto decodeFrame = [&](const BPGFrameTarget& target) {
    // The alpha stream goes first; once it has ended, no colour picture is fetched and the frame
    // fails.
    const de265_image* a = c.hasAlphaPlane ? alphaDecoder.next() : nullptr;
    const de265_image* rgb = c.hasAlphaPlane && !a ? nullptr : colorDecoder.next();
    // A picture decoded from damaged data is not the file's picture.
    const bool converted = rgb && !colorDecoder.damaged() && !alphaDecoder.damaged() &&
                           convertBPGPicture(c, rgb, a, target);
    alphaDecoder.release();
    colorDecoder.release();
    return converted;
  };
  // The first frame becomes the document's image: opaque pixels with the transparency in the
  // separate context. The film's later frames carry their alpha inside the pixel instead.
  BPGFrameTarget first{image.get(), false, alphaContext.get()};
  if (!decodeFrame(first)) return false;

  T_BildRecS* rec = document->bildPtr();
  rec->BitsProPixel = bits;
  setImageDimensions(document, SInt64(w), SInt64(h));
  if (alphaContext) setCurrentAlphaContext(document, alphaContext.get());
  setCurrentImageContext(document, image.get());

  if (c.animation && color.pictures.size() > 1) {
    disposeFilmFrames(&rec->FilmPtr, &rec->FilmBilderAnz, &rec->FilmTyp);
    rec->FilmPtr = allocateFilmTable();
    if (rec->FilmPtr) {
      rec->FilmTyp = FOUR_CHAR_CODE("GIFf");
      rec->FilmBilderAnz = 0;
      rec->FilmLoop = c.loopCount != 1;
      // BPG's 0 stands for endless repetition and is stored as 5000 rounds with FilmLoop on; a
      // count of 1 plays once with it off.
      rec->FilmLoopAnz = c.loopCount == 0 ? 5000 : SInt32(c.loopCount);
      // The film is held to the budget of the data, as one picture is.
      const SInt64 frameBytes = SInt64(w) * SInt64(h) * bits / 8;
      const SInt64 budget = std::min(decodeBudgetForData(length), readerMemoryCeiling());
      BPGContextPtr spare;
      for (std::size_t i = 0; i < color.pictures.size() && i < std::size_t(kMaxFilmFrames); ++i) {
        // Stops before the frame that would pass the budget, and the frames so far remain. With a
        // budget of 100,000,000 bytes and frames of 1920 × 1080 × 4 = 8,294,400 bytes, 12 frames
        // fit.
        if (SInt64(i + 1) * frameBytes > budget) break;
        CGContextRef frameContext = nullptr;
        if (i == 0) {
          // The first frame is already decoded and released, so it is copied from the document;
          // the decoders now stand at the second picture.
          BPGContextPtr copy(copyCurrentImageWithAlpha(document));
          if (!copy) break;
          frameContext = copy.get();
          setFilmFrameContext(document, 0, frameContext);
          spare.reset(ODQCreateBitmapContextLike(copy.get(), w, h));
        } else {
          // spare is the next frame's canvas, made after each stored frame. If it could not be
          // made or the frame does not decode, the film ends with the frames before it.
          if (!spare || !decodeFrame(BPGFrameTarget{spare.get(), true, nullptr})) break;
          setFilmFrameContext(document, SInt64(i), spare.get());
          spare.reset(ODQCreateBitmapContextLike(spare.get(), w, h));
        }
        T_FrameRecS& frame = rec->FilmPtr->BildArr[i];
        setLongRectangle(&frame.FrameRect, 0, 0, SInt32(w), SInt32(h));
        frame.FrameBitsProPixel = SInt32(bits);
        frame.Gueltig = 1;
        // The frame's time in milliseconds: its periods of frame_period_num /
        // frame_period_den seconds.
        const UInt64 num = UInt64(c.framePeriodNum) * color.durations[i];
        // A period of 1/25 second and a duration of 2 give 2 * 1000 / 25 = 80. The divisor is
        // never 0, as the parser keeps its default of 1 unless the file gives a valid one, and 64
        // bits hold the largest product before the limit is applied.
        frame.DelayZeit = SInt32(std::min<UInt64>(num * 1000 / c.framePeriodDen, INT32_MAX));
        frame.UserInput = 0;
        frame.FrameTransparentAktiv = 0;
        frame.FrameTransparentIndex = 0;
        // Raised only when the frame's fields are complete, so the count never includes a
        // half-filled entry.
        rec->FilmBilderAnz = SInt32(i + 1);
      }
    }
  }

  takeBPGExtensions(document, c, bytes, reportMode);
  cToPascalString("BPG", rec->Verfahren);
  rec->Format = FOUR_CHAR_CODE(".BPG");
  return true;
}

// ---- Encoding ---------------------------------------------------------------------------

/// x265's settings of one stream: the picture size, planes and depth.
struct BPGEncodeJob {
  int width = 0, height = 0;
  int csp = X265_CSP_I420;
  int bitDepth = 8;
  const BPGEncodeOptions* options = nullptr;
  // Samples are held as 16 bits at every depth; encodeBPGStream narrows them for 8-bit coding.
  std::vector<UInt16> planes[3];
  int planeWidth[3] = {};
  /// A side was below 16 and is padded.
  bool smallPicture = false;
};

/// x265 wants one coding tree block size for every encoder open at a time in a process:
/// encodings take turns.
std::mutex& bpgEncoderTurn() {
  static std::mutex turn;
  return turn;
}

/// The units of an Annex B buffer that x265 gives, start codes removed.
void appendBPGEncodedUnits(const x265_nal* nals, uint32_t count, std::vector<std::vector<UInt8>>* units) {
  for (uint32_t i = 0; i < count; ++i) {
    // Skips the zeros and the one of a start code, whether it is 00 00 01 or 00 00 00 01. Units
    // shorter than the two header bytes are dropped, so callers may read u[0] and u[1] unchecked.
    const UInt8* p = nals[i].payload;
    std::size_t n = nals[i].sizeBytes, skip = 0;
    while (skip < n && p[skip] == 0) ++skip;
    if (skip < n && p[skip] == 1) ++skip;
    if (n - skip >= 2) units->emplace_back(p + skip, p + n);
  }
}

constexpr const char* kBPGPresets[9] = {"ultrafast", "superfast", "veryfast", "faster", "fast",
                                        "medium",    "slow",      "slower",   "veryslow"};

/// Encodes one picture; the parameter sets come separately. False when x265 refuses.
bool encodeBPGStream(const BPGEncodeJob& job, std::vector<UInt8>* sps, std::vector<std::vector<UInt8>>* units) {
  // Declared first and therefore released last, after the holders below have freed the picture,
  // closed the encoder and freed the parameters.
  std::lock_guard<std::mutex> turn(bpgEncoderTurn());
  const x265_api* api = x265_api_get(job.bitDepth);
  if (!api) return false;
  x265_param* param = api->param_alloc();
  if (!param) return false;
  struct ParamHolder {
    const x265_api* api;
    x265_param* param;
    ~ParamHolder() { api->param_free(param); }
  } paramHolder{api, param};
  // Levels 1 to 9 map to entries 0 to 8 of the preset table; anything outside is pulled to the
  // nearest end.
  const int level = std::clamp(job.options->level, 1, 9);
  if (api->param_default_preset(param, kBPGPresets[level - 1], nullptr) < 0) return false;
  // x265 codes no picture smaller than one coding tree block: the block follows the
  // picture's shorter side, and pictures under 16 pixels are padded to 16 with coding
  // blocks of 16, so that the coded size stays the one the reader derives.
  const int side = std::min(job.width, job.height);
  // A shorter side of 48 gives blocks of 32, and one of 64 or more keeps the preset's size up to
  // 64. The minimum size is lowered along with it, as it may not exceed the maximum.
  param->maxCUSize = side >= 64 ? std::min<uint32_t>(param->maxCUSize, 64) : side >= 32 ? 32 : 16;
  param->minCUSize = std::min<uint32_t>(param->minCUSize, param->maxCUSize);
  if (job.smallPicture) param->minCUSize = 16;
  param->sourceWidth = job.width;
  param->sourceHeight = job.height;
  param->internalCsp = job.csp;
  param->internalBitDepth = job.bitDepth;
  param->sourceBitDepth = job.bitDepth;
  param->fpsNum = 25;
  param->fpsDenom = 1;
  param->totalFrames = 1;
  param->keyframeMax = 1;
  param->bframes = 0;
  // Keeps the parameter sets out of the picture's output; encoder_headers delivers them separately
  // below.
  param->bRepeatHeaders = 0;
  param->bAnnexB = 1;
  param->bEmitInfoSEI = 0;
  param->decodedPictureHashSEI = 0;
  param->bEnableAccessUnitDelimiters = 0;
  param->logLevel = X265_LOG_NONE;
  // No pool of x265's own (it makes none when none of the pool's jobs is asked for): the
  // encoder runs beside the process-wide pool, and its result does not depend on the
  // machine's cores.
  param->frameNumThreads = 1;
  param->lookaheadThreads = 0;
  param->lookaheadSlices = 0;
  param->bEnableWavefront = 0;
  param->bDistributeModeAnalysis = 0;
  param->bDistributeMotionEstimation = 0;
  param->bEnableRectInter = 1;
  // buildBPGSequenceParameterSet writes asymmetric partitions and temporal motion vector
  // prediction as enabled. The parser reads past both flags without comparing them, so the
  // settings here have to agree with that function. x265 uses asymmetric partitions only with
  // rectangular ones enabled.
  param->bEnableAMP = 1;
  param->bEnableTemporalMvp = 1;
  // The rebuilt parameter set has 4 in its "minus 4" field, which is this 8; takeBPGEncodedHeader
  // refuses any other value.
  param->log2MaxPocLsb = 8;
  param->bLossless = job.options->lossless ? 1 : 0;
  param->rc.rateControlMode = X265_RC_CQP;
  param->rc.qp = std::clamp(job.options->quantizer, 0, 51);

  x265_encoder* encoder = api->encoder_open(param);
  if (!encoder) return false;
  struct EncoderHolder {
    const x265_api* api;
    x265_encoder* encoder;
    ~EncoderHolder() { api->encoder_close(encoder); }
  } encoderHolder{api, encoder};

  x265_nal* nals = nullptr;
  uint32_t count = 0;
  if (api->encoder_headers(encoder, &nals, &count) < 0) return false;
  std::vector<std::vector<UInt8>> headers;
  appendBPGEncodedUnits(nals, count, &headers);
  // The sequence parameter set is handed back to be reduced to the compact header, and the video
  // parameter set is dropped because the reader builds its own. The picture parameter set has no
  // compact form, so it leads the units.
  for (const auto& u : headers)
    if (((u[0] >> 1) & 0x3F) == 33) *sps = u;
    else if (((u[0] >> 1) & 0x3F) == 34) units->push_back(u);  // the picture parameter set

  x265_picture* picture = api->picture_alloc();
  if (!picture) return false;
  struct PictureHolder {
    const x265_api* api;
    x265_picture* picture;
    ~PictureHolder() { api->picture_free(picture); }
  } pictureHolder{api, picture};
  api->picture_init(param, picture);
  // Lives outside the loop because the picture points into it until encoding is over.
  std::vector<UInt8> narrow[3];
  const int planeCount = job.csp == X265_CSP_I400 ? 1 : 3;
  for (int i = 0; i < planeCount; ++i) {
    if (job.bitDepth == 8) {
      narrow[i].assign(job.planes[i].begin(), job.planes[i].end());
      picture->planes[i] = narrow[i].data();
      picture->stride[i] = job.planeWidth[i];
    } else {
      picture->planes[i] = const_cast<UInt16*>(job.planes[i].data());
      // x265 counts the stride in bytes, hence two per sample here.
      picture->stride[i] = job.planeWidth[i] * 2;
    }
  }
  picture->bitDepth = job.bitDepth;
  picture->colorSpace = job.csp;

  bool any = false;
  // The first round passes the picture; the following ones pass null to flush the encoder, until
  // it returns 0.
  for (x265_picture* in = picture;; in = nullptr) {
    const int got = api->encoder_encode(encoder, &nals, &count, in, nullptr);
    if (got < 0) return false;
    if (got > 0 || count > 0) {
      std::vector<std::vector<UInt8>> out;
      appendBPGEncodedUnits(nals, count, &out);
      for (auto& u : out) {
        const UInt32 type = (u[0] >> 1) & 0x3F;
        if (type < 32) any = true;
        // Keeps slices and picture parameter sets; SEI and other units do not reach the file.
        if (type < 32 || type == 34) units->push_back(std::move(u));
      }
    }
    if (!in && got == 0) break;
  }
  // Without a slice or a sequence parameter set there is nothing to write, even if x265 reported
  // no error.
  return any && !sps->empty();
}

/// Checks that x265's parameter set is one the reader rebuilds from the compact header.
bool takeBPGEncodedHeader(const std::vector<UInt8>& sps, const BPGEncodeJob& job, UInt32 width, UInt32 height,
                          BPGHevcHeader* header) {
  BPGParsedSPS parsed;
  if (!parseBPGSequenceParameterSet(sps.data(), SInt64(sps.size()), &parsed)) return false;
  // The size is tested with the true width and height, not the padded ones, because the reader has
  // just those. A width of 101 with coding blocks of 8 must give 104: (101 + 7) / 8 * 8.
  const UInt64 cb = UInt64(1) << (parsed.header.log2MinCbMinus3 + 3);
  const int chroma = job.csp == X265_CSP_I400 ? 0 : job.csp == X265_CSP_I420 ? 1 : job.csp == X265_CSP_I422 ? 2 : 3;
  *header = parsed.header;
  // Each comparison covers something the compact header cannot carry and the reader derives or
  // fixes. It has one transform depth, for instance, so the inter and intra depths have to be
  // equal.
  return parsed.chromaFormat == UInt32(chroma) && parsed.bitDepthLuma == UInt32(job.bitDepth) &&
         parsed.bitDepthChroma == UInt32(job.bitDepth) && parsed.log2MaxPocLsbMinus4 == 4 &&
         parsed.maxTransformDepthInter == parsed.header.maxTransformDepthIntra &&
         parsed.width == (width + cb - 1) / cb * cb && parsed.height == (height + cb - 1) / cb * cb;
}

/// The straight alpha of pixel x of a row, in [0, 1].
float bpgSourceAlpha(const UInt8* row, std::size_t x, std::size_t bits, const UInt8* mask, std::size_t maskStep) {
  // The mask is inverted, so 0 yields 1.0, fully opaque. Without a mask the pixel's own alpha is
  // used: the fourth value of a 64-bit pixel, the first byte of a 32-bit one.
  if (mask) return maskStep == 2 ? 1.0f - float(reinterpret_cast<const UInt16*>(mask)[x]) / 65535.0f
                                 : 1.0f - float(mask[x]) / 255.0f;
  return bits == 64 ? float(reinterpret_cast<const UInt16*>(row)[x * 4 + 3]) / 65535.0f : float(row[x * 4]) / 255.0f;
}

}  // namespace

bool readBPGImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                  int reportMode) {
  // Other formats are turned away here, before the timing starts and without a message.
  if (!document || !bytes || length < 4 || std::memcmp(bytes, kBPGMagic, 4) != 0) return false;
  startLoadTiming(document);
  bool read = false;
  try {
    read = decodeBPGIntoDocument(context, document, bytes, length, reportMode);
  } catch (const std::bad_alloc&) {
    read = false;
  }
  if (!read) std::fputs("[OD] Could not decode bpg image\n", stderr);
  stopLoadTiming(document);
  return read;
}

bool readBPGImageRequest(DetectionRequest& r) {
  if (!r.data || !*r.data || !r.length || *r.length <= 0) return false;
  return readBPGImage(r.context, r.document, *r.data, *r.length, r.reportMode);
}

bool encodeBPGContext(CGContextRef image, CGContextRef alphaMask, SInt64 width, SInt64 height, bool withAlpha,
                      const BPGEncodeOptions& options,
                      const std::vector<std::pair<UInt32, std::vector<UInt8>>>& extensions,
                      std::vector<UInt8>* file) {
  file->clear();
  if (!image || width <= 0 || height <= 0 || width > 0xFFFF * 8 || height > 0xFFFF * 8 ||
      SInt64(CGBitmapContextGetWidth(image)) < width || SInt64(CGBitmapContextGetHeight(image)) < height)
    return false;
  const std::size_t bits = CGBitmapContextGetBitsPerPixel(image);
  const bool grey = ODQIsBitmapContextGray(image);
  // Grey contexts must have 8 or 16 bits, colour ones 32 or 64; the pixel access below knows no
  // other layout.
  if (grey ? bits != 8 && bits != 16 : bits != 32 && bits != 64) return false;
  const auto* source = static_cast<const UInt8*>(CGBitmapContextGetData(image));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(image);
  if (!source) return false;
  InvertedAlphaRows maskRows;
  if (withAlpha) viewInvertedAlphaRows(alphaMask, width, height, &maskRows);
  const UInt8* mask = maskRows.data;
  const std::size_t maskRowBytes = maskRows.rowBytes, maskStep = maskRows.step;
  // Grey pictures are written without alpha. For the others the mask supplies it, or the pixels
  // themselves when there is no mask.
  withAlpha = withAlpha && !grey && (mask || bits == 32 || bits == 64);

  // Rounds the wish up to a depth offered here: 9 becomes 10, and anything above 10 becomes 12.
  const int depth = options.bitDepth <= 8 ? 8 : options.bitDepth <= 10 ? 10 : 12;
  const float maxValue = float((1 << depth) - 1), half = float(1 << (depth - 1));
  // Lossless colour is stored as RGB planes at full resolution, since converting to Y, Cb, Cr and
  // averaging chroma would lose values before x265 sees them. It overrides the chosen chroma
  // format.
  const bool rgb = options.lossless && !grey;
  const int chroma = grey ? 0 : rgb ? 3 : options.chromaFormat == 0 ? 1 : options.chromaFormat == 1 ? 2 : 3;
  const int sx = chroma == 1 || chroma == 2 ? 1 : 0, sy = chroma == 1 ? 1 : 0;
  // Subsampled chroma needs even sides, and the encoder sides of 16 at least; the last
  // column or row is repeated.
  const bool small = width < 16 || height < 16;
  // With 4:2:0, a width of 17 becomes 18 and a width of 5 becomes 16. The file's header still
  // records the true size.
  const int codedW = std::max(16, int(width) + (sx ? int(width & 1) : 0));
  const int codedH = std::max(16, int(height) + (sy ? int(height & 1) : 0));

  BPGEncodeJob color, alpha;
  color.width = alpha.width = codedW;
  color.height = alpha.height = codedH;
  color.bitDepth = alpha.bitDepth = depth;
  color.options = alpha.options = &options;
  color.smallPicture = alpha.smallPicture = small;
  color.csp = chroma == 0 ? X265_CSP_I400 : chroma == 1 ? X265_CSP_I420 : chroma == 2 ? X265_CSP_I422 : X265_CSP_I444;
  alpha.csp = X265_CSP_I400;
  const std::size_t full = std::size_t(codedW) * std::size_t(codedH);
  for (int i = 0; i < (chroma == 0 ? 1 : 3); ++i) color.planes[i].resize(full);
  if (withAlpha) alpha.planes[0].resize(full);

  for (int yy = 0; yy < codedH; ++yy) {
    // Rows past the picture's end read its last row again, as the columns do below.
    const int sy0 = std::min<int>(yy, int(height) - 1);
    const UInt8* row = source + std::size_t(sy0) * rowBytes;
    const UInt8* maskRow = mask ? mask + std::size_t(sy0) * maskRowBytes : nullptr;
    for (int xx = 0; xx < codedW; ++xx) {
      const std::size_t x = std::size_t(std::min<int>(xx, int(width) - 1));
      const std::size_t at = std::size_t(yy) * std::size_t(codedW) + std::size_t(xx);
      float r, g, b;
      if (grey) {
        r = g = b = bits == 16 ? float(reinterpret_cast<const UInt16*>(row)[x]) / 65535.0f : float(row[x]) / 255.0f;
      } else if (bits == 64) {
        const auto* p = reinterpret_cast<const UInt16*>(row) + x * 4;
        r = float(p[0]) / 65535.0f, g = float(p[1]) / 65535.0f, b = float(p[2]) / 65535.0f;
      } else {
        const UInt8* p = row + x * 4;
        r = float(p[1]) / 255.0f, g = float(p[2]) / 255.0f, b = float(p[3]) / 255.0f;
      }
      if (chroma == 0) {
        color.planes[0][at] = UInt16(std::lround(r * maxValue));
      } else if (rgb) {
        // The planes go in the order G, B, R, which is how convert() reads colour space 1.
        color.planes[0][at] = UInt16(std::lround(g * maxValue));
        color.planes[1][at] = UInt16(std::lround(b * maxValue));
        color.planes[2][at] = UInt16(std::lround(r * maxValue));
      } else {
        // The forward matrix for colour space 0, the counterpart of the reader's weights 0.299 and
        // 0.114, in full range.
        const float yv = 0.299f * r + 0.587f * g + 0.114f * b;
        const float cb = -0.168736f * r - 0.331264f * g + 0.5f * b;
        const float cr = 0.5f * r - 0.418688f * g - 0.081312f * b;
        color.planes[0][at] = UInt16(std::lround(std::clamp(yv, 0.0f, 1.0f) * maxValue));
        color.planes[1][at] = UInt16(std::clamp(std::lround(cb * maxValue + half), 0L, long(maxValue)));
        // The clamp is needed at full saturation: pure red at 8 bits gives 0.5 * 255 + 128 =
        // 255.5, which rounds to 256.
        color.planes[2][at] = UInt16(std::clamp(std::lround(cr * maxValue + half), 0L, long(maxValue)));
      }
      if (withAlpha)
        alpha.planes[0][at] = UInt16(std::lround(bpgSourceAlpha(row, x, bits, maskRow, maskStep) * maxValue));
    }
  }
  for (int i = 0; i < 3; ++i) color.planeWidth[i] = codedW;
  alpha.planeWidth[0] = codedW;
  if (sx) {
    // Chroma: the mean of each 2 × 1 or 2 × 2 block.
    const int cw = codedW >> sx, ch = codedH >> sy;
    for (int i = 1; i < 3; ++i) {
      std::vector<UInt16> small(std::size_t(cw) * std::size_t(ch));
      for (int yy = 0; yy < ch; ++yy)
        for (int xx = 0; xx < cw; ++xx) {
          UInt32 sum = 0;
          for (int dy = 0; dy <= sy; ++dy)
            for (int dx = 0; dx <= 1; ++dx)
              sum += color.planes[i][std::size_t((yy << sy) + dy) * std::size_t(codedW) + std::size_t(2 * xx + dx)];
          // Adding half the count rounds to nearest: 10, 11, 11, 11 sum to 43, and (43 + 2) / 4 =
          // 11.
          const UInt32 n = sy ? 4 : 2;
          small[std::size_t(yy) * std::size_t(cw) + std::size_t(xx)] = UInt16((sum + n / 2) / n);
        }
      color.planes[i].swap(small);
      color.planeWidth[i] = cw;
    }
  }

  std::vector<UInt8> colorSPS, alphaSPS;
  std::vector<std::vector<UInt8>> colorUnits, alphaUnits;
  BPGFileLayout layout;
  if (!encodeBPGStream(color, &colorSPS, &colorUnits) ||
      !takeBPGEncodedHeader(colorSPS, color, UInt32(width), UInt32(height), &layout.colorHeader))
    return false;
  if (withAlpha && (!encodeBPGStream(alpha, &alphaSPS, &alphaUnits) ||
                    !takeBPGEncodedHeader(alphaSPS, alpha, UInt32(width), UInt32(height), &layout.alphaHeader)))
    return false;

  // Alpha units (layer 1) come before the colour ones.
  std::vector<UInt8> data;
  // Joins units into the byte stream that splitBPGNalUnits expects, with start codes between units
  // but none before the first.
  auto append = [&](std::vector<UInt8>& unit, bool alphaLayer) {
    if (alphaLayer) {
      unit[0] = UInt8(unit[0] & 0xFE);
      // Sets the layer number to 1 and keeps the temporal id, so 26 01 (hex) becomes 26 09.
      // sortBPGUnits relies on it to tell alpha from colour.
      unit[1] = UInt8((1 << 3) | (unit[1] & 0x07));
    }
    static constexpr UInt8 startCode[4] = {0, 0, 0, 1};
    if (!data.empty()) data.insert(data.end(), startCode, startCode + 4);
    data.insert(data.end(), unit.begin(), unit.end());
  };
  for (auto& u : alphaUnits) append(u, true);
  for (auto& u : colorUnits) append(u, false);

  // The chroma number serves as pixel format directly: 1 and 2 are the variants without MPEG-2
  // siting, which fits samples averaged over their block.
  layout.pixelFormat = UInt32(chroma);
  layout.alpha = withAlpha;
  layout.bitDepth = UInt32(depth);
  layout.colorSpace = rgb ? 1 : 0;
  layout.width = UInt32(width);
  layout.height = UInt32(height);
  layout.extensions = extensions;
  *file = assembleBPGFile(layout, data);
  return true;
}

bool writeBPGImage(ODBContextManager* context, ODDocumentData* document, CGContextRef image, CGContextRef alphaMask,
                   SInt64 width, SInt64 height, const FSRef* folder, const std::string& name,
                   const ODUserDefaultsStore* options, int reportMode, FSRef* written) {
  if (!document || !image) return false;
  // The coding settings come from the context's defaults when there are any, otherwise from
  // options. The ICC and XMP switches below are read from options alone.
  const ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr;
  if (!defaults) defaults = options;
  BPGEncodeOptions encode;
  if (defaults) {
    encode.quantizer = int(defaults->integerForKey("ODSaveBPGQuantizer"));
    encode.chromaFormat = int(defaults->integerForKey("ODSaveBPGChromaFormat"));
    encode.bitDepth = int(defaults->integerForKey("ODSaveBPGBitDepth"));
    encode.lossless = defaults->boolForKey("ODSaveBPGLosslessMode");
    encode.level = int(defaults->integerForKey("ODSaveBPGCompressionLevel"));
  }
  T_BildRecS* rec = document->bildPtr();
  std::vector<std::pair<UInt32, std::vector<UInt8>>> extensions;
  const bool withICC = options && options->boolForKey("ODSaveBPGICC");
  const bool withXMP = options && options->boolForKey("ODSaveBPGXMP");
  void* icc = nullptr;
  UInt32 iccLength = 0;
  // A profile that is missing, invalid or unreadable just leaves the entry out; the save goes on.
  if (withICC && rec->ProfileValid && !rec->QuellDatenSindLab && !rec->QuellDatenSindCMYK &&
      ODQReadProfileDataFromURL(document->profileURL(), &iccLength, &icc) && icc) {
    const auto* p = static_cast<const UInt8*>(icc);
    extensions.emplace_back(kBPGTagICC, std::vector<UInt8>(p, p + iccLength));
  }
  // The extension list holds its own copy of the bytes by now.
  freeSizedBlock(&icc);
  if (withXMP && rec->XMPHdl && GetHandleSize(rec->XMPHdl) > 0) {
    const auto* p = reinterpret_cast<const UInt8*>(*rec->XMPHdl);
    extensions.emplace_back(kBPGTagXMP, std::vector<UInt8>(p, p + GetHandleSize(rec->XMPHdl)));
  }

  std::vector<UInt8> file;
  bool encoded = false;
  try {
    const bool alpha = hasDocAlphaContext(document);
    if (rec->BitsProPixel > 31 || ODQIsBitmapContextGray(image)) {
      encoded = encodeBPGContext(image, alphaMask, width, height, alpha, encode, extensions, &file);
    } else {
      // Indexed pictures go as RGB without alpha.
      BPGContextPtr xrgb(ODQCreateXRGBBitmapContext(std::size_t(std::max<SInt64>(width, 1)),
                                                    std::size_t(std::max<SInt64>(height, 1))));
      if (xrgb) {
        ODQCopyContextRect(image, xrgb.get(), nullptr, CGRectMake(0, 0, CGFloat(width), CGFloat(height)),
                           CGRectMake(0, 0, CGFloat(width), CGFloat(height)));
        encoded = encodeBPGContext(xrgb.get(), nullptr, width, height, false, encode, extensions, &file);
      }
    }
  } catch (const std::bad_alloc&) {
    encoded = false;
  }
  // The encoding comes first: a failed one leaves whatever file had the name as it was.
  if (!encoded || file.empty()) return false;
  FSIORefNum fork = 0;
  if (!createAndOpenSaveFile(context, name, kApplicationCreator, FOUR_CHAR_CODE(".BPG"), &fork, false, folder,
                             reportMode, written))
    return false;
  const UInt8* p = file.data();
  std::size_t left = file.size();
  bool ok = true;
  while (ok && left > 0) {
    // FSWriteFork takes a 32-bit count, so a long file goes out in pieces of at most 1 GiB. A
    // piece written short counts as a failure.
    const UInt32 part = UInt32(std::min<std::size_t>(left, std::size_t(1) << 30));
    UInt32 done = 0;
    ok = FSWriteFork(fork, fsAtMark, 0, part, p, &done) == noErr && done == part;
    p += part;
    left -= part;
  }
  if (!ok) {
    FSAbandonFork(fork);
    return false;
  }
  // An error on closing also makes the save fail, even though every write succeeded.
  return FSCloseFork(fork) == noErr;
}

}  // namespace od
