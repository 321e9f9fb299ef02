#include "Backend/Formats/Further/WebPFiles.h"

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "Backend/Formats/Further/RasterServices.h"
#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Shared/ImageOps/ColourProfiles.h"
#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/JPEGFiles/EXIFThumbnails.h"
#include "Backend/Formats/JPEGFiles/WebPMuxApi.h"
#include "Backend/Formats/Metadata/EXIFParser.h"
#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/Metadata/EXIFText.h"
#include "Backend/Formats/Metadata/EXIFWriter.h"
#include "Backend/Formats/Metadata/XMPLayer.h"
#include "Backend/Shared/Document/DocumentProperties.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/CommentText.h"
#include "Backend/Utils/Drawing/Rectangles.h"
#include "Backend/Utils/Files/FirstPictureJob.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/ODQColorSync.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringConversions.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "Platform/CarbonCore/OnDemandLibraries.h"

namespace od {
namespace {

constexpr const char* kWebPChunkIDs[3] = {"ICCP", "XMP ", "EXIF"};

void* copyWebPChunk(const WebPData& chunk, SInt64* length) {
  *length = 0;
  if (!chunk.bytes || chunk.size == 0) return nullptr;
  void* block = newSizedBlock(chunk.size);
  if (!block) return nullptr;
  std::memcpy(block, chunk.bytes, chunk.size);
  *length = SInt64(chunk.size);
  return block;
}

struct WebPMuxHolder {
  WebPMux* mux = nullptr;
  ~WebPMuxHolder() {
    if (mux) WebPMuxDelete(mux);
  }
};

/// The profile, XMP and EXIF chunks of the container and its alpha flag, into out's blocks.
void readWebPChunks(const UInt8* bytes, SInt64 length, WebPDecoded* out) {
  WebPData data{bytes, std::size_t(length)};
  WebPMuxHolder holder{WebPMuxCreate(&data, 0)};
  if (!holder.mux) return;
  void** blocks[3] = {&out->icc, &out->xmp, &out->exif};
  SInt64* lengths[3] = {&out->iccLength, &out->xmpLength, &out->exifLength};
  for (int i = 0; i < 3; ++i) {
    WebPData chunk{nullptr, 0};
    if (WebPMuxGetChunk(holder.mux, kWebPChunkIDs[i], &chunk) == WEBP_MUX_OK)
      *blocks[i] = copyWebPChunk(chunk, lengths[i]);
  }
  uint32_t flags = 0;
  if (WebPMuxGetFeatures(holder.mux, &flags) == WEBP_MUX_OK && (flags & ALPHA_FLAG)) out->alpha = true;
}

/// Why the container is damaged where the bitstream may still decode, empty when it holds
/// together: bytes after the RIFF chunk's end, or chunks the mux cannot take apart (the
/// alpha flag and the metadata would be lost, and a save would write the file without
/// them).
std::string webpContainerDamage(const UInt8* bytes, SInt64 length) {
  if (length >= 12 && std::memcmp(bytes, "RIFF", 4) == 0) {
    const SInt64 riff = SInt64(bytes[4] | bytes[5] << 8 | bytes[6] << 16 | UInt32(bytes[7]) << 24);
    if (length - 8 > riff)
      return std::to_string(length - 8 - riff) + " bytes follow the end of its RIFF chunk";
  }
  WebPData data{bytes, std::size_t(length)};
  WebPMuxHolder holder{WebPMuxCreate(&data, 0)};
  if (!holder.mux) return "its chunks do not hold together";
  return {};
}

// "Exif" and two zero bytes: the heading of a JPEG EXIF segment.
constexpr SInt64 kEXIFHeadingLength = 6;

// The document's EXIF record prepared for the saved picture, serialised with a fresh
// thumbnail; null when there is none.
UInt8* buildWebPEXIFBlock(ODDocumentData* document, CGContextRef image, SInt64 width, SInt64 height,
                          const ODUserDefaultsStore* options, std::string_view comment, SInt64* length) {
  *length = 0;
  EXIFStructRec* record = document->bildPtr()->EXIFDataPtr;
  if (!record)
    return comment.empty() ? nullptr
                           : buildEXIFBlockWithComment(nullptr, comment, length, nullptr, 0, 0, 0, false,
                                                       kEXIFContainerBlockMaxLength);
  // A thumbnail only in place of the one the EXIF held.
  const bool heldThumbnail = exifHoldsThumbnail(record);
  prepareContainerEXIFRecord(record, width, height);
  const bool dcf = options && options->integerForKey("ODSaveOptionJPEGDCFPreview") != 0;
  const bool embed =
      heldThumbnail && options && options->integerForKey("ODSaveOptionJPEGEmbed_EXIF_Preview") != 0;
  void* thumbnail = nullptr;
  SInt64 thumbnailLength = 0, thumbnailWidth = 0, thumbnailHeight = 0;
  makeEXIFThumbnail(image, &thumbnail, &thumbnailLength, &thumbnailWidth, &thumbnailHeight, document, false, dcf,
                    embed);
  // A comment the XMP had no place for goes in as the user comment, whole: the EXIF
  // chunk is not held to a JPEG segment's length.
  UInt8* block = buildEXIFBlockWithComment(record, comment, length, thumbnail, thumbnailLength, thumbnailWidth,
                                           thumbnailHeight, false, kEXIFContainerBlockMaxLength);
  freeSizedBlock(&thumbnail);
  return block;
}

bool writeWebPBytes(FSIORefNum fork, const UInt8* bytes, std::size_t size) {
  while (size > 0) {
    const UInt32 part = UInt32(std::min<std::size_t>(size, std::size_t(1) << 30));
    UInt32 done = 0;
    if (FSWriteFork(fork, fsAtMark, 0, part, bytes, &done) != noErr || done != part) return false;
    bytes += part;
    size -= part;
  }
  return true;
}

/// Decodes the bitstream into the caller's rows in the mode (MODE_RGB, MODE_ARGB), the
/// decoder's filtering on a second thread (the same pixels as a decode on one).
bool decodeWebPInto(const UInt8* bytes, SInt64 length, WEBP_CSP_MODE mode, UInt8* pixels, std::size_t rowBytes,
                    int height) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return false;
  config.options.use_threads = 1;
  config.output.colorspace = mode;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = pixels;
  config.output.u.RGBA.stride = int(rowBytes);
  config.output.u.RGBA.size = rowBytes * std::size_t(height);
  const bool decoded = WebPDecode(bytes, std::size_t(length), &config) == VP8_STATUS_OK;
  WebPFreeDecBuffer(&config.output);
  return decoded;
}

/// A picture without alpha decoded into a new 32-bit context, the layer's own xRGB (its
/// pad byte cleared as the layer split leaves it): no second picture. Null when it cannot
/// be had.
CGContextRef decodeOpaqueWebPContext(const UInt8* bytes, SInt64 length, int width, int height) {
  CGContextRef context =
      ODQCreateBitmapContextForColorModel(std::size_t(width), std::size_t(height), 32, kODQModelRGB, false);
  if (!context) return nullptr;
  auto* pixels = static_cast<UInt8*>(CGBitmapContextGetData(context));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(context);
  if (!pixels || !decodeWebPInto(bytes, length, MODE_ARGB, pixels, rowBytes, height)) {
    CGContextRelease(context);
    return nullptr;
  }
  for (int y = 0; y < height; ++y) {
    UInt8* p = pixels + std::size_t(y) * rowBytes;
    for (int x = 0; x < width; ++x, p += 4) p[0] = 0;
  }
  return context;
}

// ---- Animations ------------------------------------------------------------------------

// libwebpdemux's animation decoder, mapped when the first animated file comes.
#define OD_WEBPANIM_FUNCTIONS(X)                                                                         \
  X(WebPAnimDecoderOptionsInitInternal) X(WebPAnimDecoderNewInternal) X(WebPAnimDecoderGetInfo)          \
  X(WebPAnimDecoderHasMoreFrames) X(WebPAnimDecoderGetNext) X(WebPAnimDecoderDelete)

struct WebPAnimApi {
  bool loaded = false;
  OD_WEBPANIM_FUNCTIONS(OD_ON_DEMAND_ENTRY)
};

const WebPAnimApi& webpAnimApi() {
  static const auto* once = new OnDemandTable<WebPAnimApi>(
      {"libwebpdemux.so.2"},
      [](OnDemandLibraries& libraries, WebPAnimApi& table) { OD_WEBPANIM_FUNCTIONS(OD_ON_DEMAND_RESOLVE) },
      "animated WebP files cannot be read: libwebpdemux could not be loaded");
  return once->table;
}

struct WebPAnimDecoderHolder {
  WebPAnimDecoder* decoder = nullptr;
  ~WebPAnimDecoderHolder() {
    if (decoder) webpAnimApi().WebPAnimDecoderDelete(decoder);
  }
};

/// Composed canvases (straight R, G, B, A) to A, R, G, B rows.
void rgbaToARGBRows(const UInt8* rgba, std::size_t width, std::size_t height, UInt8* out, std::size_t rowBytes,
                    bool opaque) {
  for (std::size_t y = 0; y < height; ++y) {
    const UInt8* s = rgba + y * width * 4;
    UInt8* o = out + y * rowBytes;
    for (std::size_t x = 0; x < width; ++x, s += 4, o += 4) {
      o[0] = opaque ? 0 : s[3];
      o[1] = s[0];
      o[2] = s[1];
      o[3] = s[2];
    }
  }
}

}  // namespace

bool decodeAnimatedWebPData(const UInt8* bytes, SInt64 length, WebPAnimation* out, bool firstFrameOnly) {
  *out = WebPAnimation{};
  if (!bytes || length <= 0) return false;
  int width = 0, height = 0;
  if (!WebPGetInfo(bytes, std::size_t(length), &width, &height) || width <= 0 || height <= 0) return false;
  if (SInt64(width) * height > kWebPMaxPixelCount || !layerFitsDataBudget(width, height, 32, length)) return false;
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(bytes, std::size_t(length), &features) != VP8_STATUS_OK || !features.has_animation) return false;
  out->alpha = features.has_alpha != 0;

  const WebPAnimApi& api = webpAnimApi();
  if (!api.loaded) return false;
  WebPAnimDecoderOptions options;
  if (!api.WebPAnimDecoderOptionsInitInternal(&options, WEBP_DEMUX_ABI_VERSION)) return false;
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  const WebPData data{bytes, std::size_t(length)};
  WebPAnimDecoderHolder holder{api.WebPAnimDecoderNewInternal(&data, &options, WEBP_DEMUX_ABI_VERSION)};
  WebPAnimInfo info{};
  // A container the demuxer refuses (cut, a chunk past the data, frames that do not fit
  // the canvas) is damage, not a file of another kind.
  if (!holder.decoder || !api.WebPAnimDecoderGetInfo(holder.decoder, &info) || int(info.canvas_width) != width ||
      int(info.canvas_height) != height) {
    out->damage = "its animation's chunks do not parse";
    return true;
  }
  out->loops = SInt32(std::min<uint32_t>(info.loop_count, 32000));

  // The frames kept are held to the film's own cap, the readers' ceiling and what the
  // file's length can buy; a frame that repeats the one before shares its context.
  const std::size_t w = std::size_t(width), h = std::size_t(height);
  const std::uint64_t frameBytes = std::uint64_t(w) * h * 4;
  const std::uint64_t budget = std::min({kWebPMaxFilmBytes, std::uint64_t(readerMemoryCeiling()),
                                         std::uint64_t(decodeBudgetForData(length))});
  std::uint64_t spent = 0;
  std::vector<UInt8> previous;
  int previousTime = 0;
  while (api.WebPAnimDecoderHasMoreFrames(holder.decoder) && out->frames.size() < std::size_t(kMaxFilmFrames)) {
    uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (!api.WebPAnimDecoderGetNext(holder.decoder, &canvas, &timestamp) || !canvas) {
      out->damage = "frame " + std::to_string(out->frames.size() + 1) + " of its animation does not decode";
      break;
    }
    WebPAnimation::Frame frame;
    frame.delay = std::max(0, timestamp - previousTime);
    previousTime = timestamp;
    if (out->frames.empty()) {
      // The first frame is the picture: A, R, G, B rows for the layer.
      if (createODGWorld(&out->firstFrame, width, height, 32) != 0) {
        releaseWebPAnimation(out);
        return false;
      }
      rgbaToARGBRows(canvas, w, h, out->firstFrame->pixels, std::size_t(out->firstFrame->rowBytes), false);
    }
    const bool repeats = !previous.empty() && std::memcmp(previous.data(), canvas, std::size_t(frameBytes)) == 0;
    if (!firstFrameOnly) {
      if (repeats) {
        frame.context = out->frames.back().context;
      } else {
        if (spent + frameBytes > budget) {
          out->shortened = true;
          break;
        }
        spent += frameBytes;
        CGContextRef ctx = ODQCreateBitmapContextForColorModel(w, h, 32, kODQModelRGB, out->alpha);
        if (!ctx) {
          releaseWebPAnimation(out);
          return false;
        }
        frame.context = CGPtr<CGContext>(ctx);
        rgbaToARGBRows(canvas, w, h, static_cast<UInt8*>(CGBitmapContextGetData(ctx)),
                       CGBitmapContextGetBytesPerRow(ctx), !out->alpha);
      }
    } else if (!repeats && (spent += frameBytes) > budget) {
      // A job of the first picture keeps no frame but still decodes each, to know the
      // file whole, as far as a film would have gone.
      break;
    }
    if (!repeats) previous.assign(canvas, canvas + frameBytes);
    out->frames.push_back(std::move(frame));
  }
  out->totalFrames = SInt64(info.frame_count);
  if (out->damage.empty() && out->frames.size() == std::size_t(kMaxFilmFrames) &&
      api.WebPAnimDecoderHasMoreFrames(holder.decoder))
    out->shortened = true;
  if (out->frames.empty() && out->damage.empty()) out->damage = "its animation holds no frame";
  return true;
}

void releaseWebPAnimation(WebPAnimation* animation) {
  if (animation->firstFrame) disposeODGWorld(&animation->firstFrame);
  *animation = WebPAnimation{};
}

void releaseWebPDecoded(WebPDecoded* d) {
  if (d->context) CGContextRelease(d->context);
  if (d->rgbRows) disposeODGWorld(&d->rgbRows);
  if (d->argbRows) disposeODGWorld(&d->argbRows);
  freeSizedBlock(&d->icc);
  freeSizedBlock(&d->xmp);
  freeSizedBlock(&d->exif);
  *d = WebPDecoded{};
}

bool decodeWebPData(const UInt8* bytes, SInt64 length, WebPDecoded* out, bool rgbRows) {
  *out = WebPDecoded{};
  if (!bytes || length <= 0) return false;
  int width = 0, height = 0;
  if (!WebPGetInfo(bytes, std::size_t(length), &width, &height) || width <= 0 || height <= 0) return false;
  if (SInt64(width) * height > kWebPMaxPixelCount || !layerFitsDataBudget(width, height, 32, length)) return false;

  WebPBitstreamFeatures features;
  const bool opaque = WebPGetFeatures(bytes, std::size_t(length), &features) == VP8_STATUS_OK && !features.has_alpha;
  if (rgbRows && opaque) {
    // The bytes a writer stores as they are: three a pixel, not the layer's four.
    ODGWorld* rows = nullptr;
    if (createODGWorld(&rows, width, height, 24) != 0) return false;
    if (!decodeWebPInto(bytes, length, MODE_RGB, rows->pixels, std::size_t(rows->rowBytes), height)) {
      disposeODGWorld(&rows);
      return false;
    }
    out->rgbRows = rows;
  } else if (!opaque) {
    // Alpha first with the colours as decoded (unassociated), handed to the layer as a
    // PNG's are: premultiplied and divided again, colours of little alpha moved by tens
    // of levels.
    ODGWorld* rows = nullptr;
    if (createODGWorld(&rows, width, height, 32) != 0) return false;
    if (!decodeWebPInto(bytes, length, MODE_ARGB, rows->pixels, std::size_t(rows->rowBytes), height)) {
      disposeODGWorld(&rows);
      return false;
    }
    out->argbRows = rows;
  } else if (CGContextRef context = decodeOpaqueWebPContext(bytes, length, width, height)) {
    out->context = context;
  } else {
    return false;
  }

  readWebPChunks(bytes, length, out);
  return true;
}

namespace {

/// The frames of an animation after the first became the picture: the film's frame
/// records, each with the composed canvas of its moment.
void buildWebPFilm(ODDocumentData* document, WebPAnimation& animation) {
  T_BildRecS* rec = document->bildPtr();
  if (!rec->FilmPtr) {
    rec->FilmPtr = static_cast<T_FilmRecS*>(allocateSizedBlock(sizeof(T_FilmRecS)));
    if (!rec->FilmPtr) return;
  }
  rec->FilmTyp = FOUR_CHAR_CODE("GIFf");
  rec->FilmLoop = animation.loops != 1;
  rec->FilmLoopAnz = animation.loops == 0 ? 32000 : animation.loops;
  for (WebPAnimation::Frame& frame : animation.frames) {
    const SInt32 n = rec->FilmBilderAnz;
    if (n < 0 || n >= kMaxFilmFrames) break;
    T_FrameRecS& record = rec->FilmPtr->BildArr[n];
    setLongRectangle(&record.FrameRect, 0, 0, SInt32(rec->Breite), SInt32(rec->Hoehe));
    record.FrameBitsProPixel = SInt32(rec->BitsProPixel);
    record.Gueltig = 1;
    record.DelayZeit = frame.delay;
    record.UserInput = 0;
    record.FrameTransparentAktiv = 0;
    record.FrameTransparentIndex = 0;
    setFilmFrameContext(document, n, frame.context.get());
    rec->FilmBilderAnz = n + 1;
  }
}

}  // namespace

bool readWebPImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                   const std::string& fileName, int reportMode) {
  if (!document || getUpperCaseExtension(fileName) != "WEBP") return false;
  startLoadTiming(document);
  WebPDecoded decoded;
  WebPAnimation animation;
  WebPBitstreamFeatures features;
  const bool animated = bytes && length > 0 &&
                        WebPGetFeatures(bytes, std::size_t(length), &features) == VP8_STATUS_OK &&
                        features.has_animation;
  bool read = false;
  if (bytes && length > 0 && WebPGetInfo(bytes, std::size_t(length), nullptr, nullptr)) {
    // A picture the bitstream gives while its container is damaged is half the file.
    const std::string damage = webpContainerDamage(bytes, length);
    if (!damage.empty()) {
      refuseDamagedFile(context, fileName, damage, reportMode);
      stopLoadTiming(document);
      return false;
    }
  }
  try {
    if (animated) {
      read = decodeAnimatedWebPData(bytes, length, &animation, jobTakesOnlyFirstPicture());
      if (read) {
        readWebPChunks(bytes, length, &decoded);
        decoded.argbRows = animation.firstFrame;
        animation.firstFrame = nullptr;
        decoded.alpha = animation.alpha;
      }
    } else {
      // A picture the job writes unchanged may stay in the file's three bytes a pixel.
      read = decodeWebPData(bytes, length, &decoded, context && context->picturePassesUnchanged);
    }
  } catch (const std::bad_alloc&) {
    releaseWebPDecoded(&decoded);
    releaseWebPAnimation(&animation);
    read = false;
  }
  if (read && animated && !decoded.argbRows) {
    // Not even the first frame decodes: nothing to show.
    refuseDamagedFile(context, fileName, animation.damage, reportMode);
    read = false;
  }
  if (!read) {
    releaseWebPDecoded(&decoded);
    releaseWebPAnimation(&animation);
    stopLoadTiming(document);
    return false;
  }
  T_BildRecS* rec = document->bildPtr();
  rec->Format = FOUR_CHAR_CODE("webp");
  cToPascalString("webp", rec->Verfahren);
  rec->BitsProPixel = 32;
  if (decoded.rgbRows) {
    setImageDimensions(document, decoded.rgbRows->width, decoded.rgbRows->height);
    disposeODGWorld(&rec->BildODGWorldPtr);
    rec->BildODGWorldPtr = decoded.rgbRows;
    decoded.rgbRows = nullptr;
    commitRGBRowsODGWorldToCurrentLayer(document);
    if (!getCurrentImageContext(document)) {
      releaseWebPDecoded(&decoded);
      stopLoadTiming(document);
      return false;
    }
  } else if (decoded.argbRows) {
    setImageDimensions(document, decoded.argbRows->width, decoded.argbRows->height);
    disposeODGWorld(&rec->BildODGWorldPtr);
    rec->BildODGWorldPtr = decoded.argbRows;
    decoded.argbRows = nullptr;
    commitODGWorldToCurrentLayer(document, decoded.alpha, false);
    if (!getCurrentImageContext(document)) {
      releaseWebPDecoded(&decoded);
      stopLoadTiming(document);
      return false;
    }
  } else {
    const SInt64 width = SInt64(CGBitmapContextGetWidth(decoded.context));
    const SInt64 height = SInt64(CGBitmapContextGetHeight(decoded.context));
    setCurrentContextsFromBitmap(document, decoded.context, decoded.alpha, false);
    setImageDimensions(document, width, height);
  }

  if (decoded.xmp) {
    Handle xmp = newHandleFromSizedBlock(decoded.xmp);
    if (xmp) {
      freeHandleAndClearRef(&rec->XMPHdl);
      rec->XMPHdl = xmp;
    }
  }
  if (decoded.icc) {
    const std::string url = ODQSaveProfileDataToProfilesFolder(decoded.icc, std::size_t(decoded.iccLength));
    if (!url.empty()) {
      setDocumentProfileURL(document, url);
      rec->ProfileValid = 1;
    }
  }
  if (decoded.exif) {
    freeEXIFStruct(&rec->EXIFDataPtr);
    parseContainerEXIFBlock(decoded.exif, decoded.exifLength, &rec->EXIFDataPtr);
    if (rec->EXIFDataPtr && reportMode != 4) formatEXIFTextRecords(rec->EXIFDataPtr);
  }
  releaseWebPDecoded(&decoded);
  if (animation.frames.size() > 1 && !jobTakesOnlyFirstPicture()) {
    buildWebPFilm(document, animation);
    if (animation.shortened)
      reportShortenedFilm(context, fileName, SInt64(animation.frames.size()), animation.totalFrames, reportMode);
  }
  // A frame that does not decode is damage, though the frames before it are shown.
  if (!animation.damage.empty()) reportDamagedImageData(context, fileName, animation.damage, reportMode);
  releaseWebPAnimation(&animation);
  stopLoadTiming(document);
  return true;
}

bool readWebPImageRequest(DetectionRequest& r) {
  if (!r.data || !*r.data || !r.length || *r.length <= 0) return false;
  return readWebPImage(r.context, r.document, *r.data, *r.length, r.name, r.reportMode);
}

bool encodeWebPContext(CGContextRef image, CGContextRef alphaMask, SInt64 width, SInt64 height, FSIORefNum fork,
                       float quality, bool withAlpha, bool lossless, bool storeMetadata, const WebPChunks& chunks) {
  if (!image || width <= 0 || height <= 0 || SInt64(CGBitmapContextGetWidth(image)) < width ||
      SInt64(CGBitmapContextGetHeight(image)) < height || width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION)
    return false;
  const std::size_t bits = CGBitmapContextGetBitsPerPixel(image);
  const auto* source = static_cast<const UInt8*>(CGBitmapContextGetData(image));
  const std::size_t sourceRowBytes = CGBitmapContextGetBytesPerRow(image);
  if (!source || (bits != 32 && bits != 64)) return false;

  // The alpha: the inverted mask when one covers the picture, else the context's own.
  InvertedAlphaRows maskRows;
  if (withAlpha) viewInvertedAlphaRows(alphaMask, width, height, &maskRows);
  const UInt8* mask = maskRows.data;
  const std::size_t maskRowBytes = maskRows.rowBytes, maskStep = maskRows.step;

  const std::size_t channels = withAlpha ? 4 : 3;
  const std::size_t stride = std::size_t(width) * channels;
  std::vector<UInt8> packed(stride * std::size_t(height));
  for (SInt64 y = 0; y < height; ++y) {
    const UInt8* s = source + std::size_t(y) * sourceRowBytes;
    UInt8* o = packed.data() + std::size_t(y) * stride;
    const UInt8* m = mask ? mask + std::size_t(y) * maskRowBytes + (maskStep - 1) : nullptr;
    if (bits == 32) {
      for (SInt64 x = 0; x < width; ++x, s += 4, o += channels) {
        o[0] = s[1];
        o[1] = s[2];
        o[2] = s[3];
        if (withAlpha) o[3] = m ? UInt8(255 - m[std::size_t(x) * maskStep]) : s[0];
      }
    } else {
      // 16-bit little-endian R, G, B, A: the high bytes.
      for (SInt64 x = 0; x < width; ++x, s += 8, o += channels) {
        o[0] = s[1];
        o[1] = s[3];
        o[2] = s[5];
        if (withAlpha) o[3] = m ? UInt8(255 - m[std::size_t(x) * maskStep]) : s[7];
      }
    }
  }

  UInt8* encoded = nullptr;
  const int w = int(width), h = int(height), st = int(stride);
  const std::size_t size =
      lossless ? (withAlpha ? WebPEncodeLosslessRGBA(packed.data(), w, h, st, &encoded)
                            : WebPEncodeLosslessRGB(packed.data(), w, h, st, &encoded))
               : (withAlpha ? WebPEncodeRGBA(packed.data(), w, h, st, quality, &encoded)
                            : WebPEncodeRGB(packed.data(), w, h, st, quality, &encoded));
  std::vector<UInt8>().swap(packed);
  if (size == 0 || !encoded) {
    WebPFree(encoded);
    return false;
  }
  bool written = false;
  if (storeMetadata) {
    WebPMuxHolder holder{WebPMuxNew()};
    WebPData bitstream{encoded, size};
    WebPData assembled{nullptr, 0};
    const void* blocks[3] = {chunks.icc, chunks.xmp, chunks.exif};
    const SInt64 lengths[3] = {chunks.iccLength, chunks.xmpLength, chunks.exifLength};
    bool built = holder.mux && WebPMuxSetImage(holder.mux, &bitstream, 0) == WEBP_MUX_OK;
    for (int i = 0; built && i < 3; ++i) {
      if (!blocks[i] || lengths[i] <= 0) continue;
      WebPData chunk{static_cast<const uint8_t*>(blocks[i]), std::size_t(lengths[i])};
      built = WebPMuxSetChunk(holder.mux, kWebPChunkIDs[i], &chunk, 0) == WEBP_MUX_OK;
    }
    built = built && WebPMuxAssemble(holder.mux, &assembled) == WEBP_MUX_OK && assembled.size > 0;
    written = built && writeWebPBytes(fork, assembled.bytes, assembled.size);
    WebPDataClear(&assembled);
  } else {
    written = writeWebPBytes(fork, encoded, size);
  }
  WebPFree(encoded);
  return written;
}

bool writeWebPImage(ODBContextManager* context, ODDocumentData* document, CGContextRef image, CGContextRef alphaMask,
                    SInt64 width, SInt64 height, const std::string& name, const FSRef* folder,
                    const ODUserDefaultsStore* options, int reportMode, FSRef* written) {
  if (!document || !image) return false;
  FSIORefNum fork = 0;
  if (!createAndOpenSaveFile(context, name, kApplicationCreator, FOUR_CHAR_CODE("webp"), &fork, false, folder,
                             reportMode, written))
    return false;
  T_BildRecS* rec = document->bildPtr();
  const auto flag = [&](const char* key) { return options && options->boolForKey(key); };
  const bool lossless = flag("ODWEBPLossless");
  const bool storeMetadata = flag("ODWEBPStoreMetadata");
  const float quality =
      float(std::clamp<std::int64_t>(options ? options->integerForKey("ODSaveOptionWebpQuality") : 80, 0, 100));

  // Samples kept under the file's own profile go out with it, or matched into the working
  // colours when the profile is not stored.
  const PixelsToSave saved = pixelsToSave(context, document, image, flag("ODWEBPStoreICC"), FOUR_CHAR_CODE("webp"));
  image = saved.image;
  bool encoded = false;
  void* icc = nullptr;
  UInt32 iccLength = 0;
  UInt8* exif = nullptr;
  try {
    WebPChunks chunks;
    if (flag("ODWEBPStoreICC") && saved.profileValid && !rec->QuellDatenSindLab && !rec->QuellDatenSindCMYK &&
        ODQReadProfileDataFromURL(document->profileURL(), &iccLength, &icc)) {
      chunks.icc = icc;
      chunks.iccLength = iccLength;
    }
    // The container has no IPTC block nor a comment: the IPTC fields are mirrored into
    // the XMP, and the comment goes in as its description, else as the EXIF user comment.
    const bool ownXMP = rec->XMPHdl && GetHandleSize(rec->XMPHdl) > 0;
    const ContainerComment placed = placeContainerComment(
        commentTextOf(rec->KommentarPtr), ownXMP ? *rec->XMPHdl : nullptr,
        ownXMP ? std::size_t(GetHandleSize(rec->XMPHdl)) : 0, rec->IPTCPtr, flag("ODWEBPStoreXMP"), rec->EXIFDataPtr,
        flag("ODWEBPStoreEXIF"));
    if (placed.noPlace) {
      reportFileError(context, kCommentHasNoPlaceErr, name, reportMode);
      FSAbandonFork(fork);
      freeSizedBlock(&icc);
      return false;
    }
    const std::string& packet = placed.packet;
    if (!packet.empty()) {
      chunks.xmp = packet.data();
      chunks.xmpLength = SInt64(packet.size());
    }
    if (flag("ODWEBPStoreEXIF") && (rec->EXIFDataPtr || !placed.userComment.empty())) {
      exif = buildWebPEXIFBlock(document, image, width, height, options, placed.userComment, &chunks.exifLength);
      if (exifBlockOutgrows(exif, chunks.exifLength)) {
        reportFileError(context, kEXIFTooLargeErr, name, reportMode);
        FSAbandonFork(fork);
        freeSizedBlock(&icc);
        return false;
      }
      // The EXIF chunk holds the TIFF structure itself, without the JPEG segment's heading.
      if (exif && chunks.exifLength > kEXIFHeadingLength && std::memcmp(exif, "Exif\0\0", kEXIFHeadingLength) == 0) {
        chunks.exif = exif + kEXIFHeadingLength;
        chunks.exifLength -= kEXIFHeadingLength;
      } else {
        chunks.exif = exif;
      }
    }
    if (rec->BitsProPixel > 31) {
      encoded = encodeWebPContext(image, alphaMask, width, height, fork, quality, hasDocAlphaContext(document),
                                  lossless, storeMetadata, chunks);
    } else {
      // Indexed and grey pictures go as RGB without alpha.
      CGContextRef rgb = ODQCreateXRGBBitmapContext(std::size_t(std::max<SInt64>(width, 1)),
                                                    std::size_t(std::max<SInt64>(height, 1)));
      if (rgb) {
        ODQCopyContextRect(image, rgb, nullptr, CGRectMake(0, 0, CGFloat(width), CGFloat(height)),
                           CGRectMake(0, 0, CGFloat(width), CGFloat(height)));
        encoded = encodeWebPContext(rgb, nullptr, width, height, fork, quality, false, lossless, storeMetadata,
                                    chunks);
        CGContextRelease(rgb);
      }
    }
  } catch (const std::bad_alloc&) {
    encoded = false;
  }
  freeSizedBlock(&icc);
  freeSizedBlock(&exif);
  // A failed encoding leaves whatever file had the name as it was.
  if (!encoded) {
    FSAbandonFork(fork);
    return false;
  }
  return FSCloseFork(fork) == noErr;
}

}  // namespace od
