#include "Backend/Formats/Further/WebPFiles.h"

#include <webp/decode.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstring>
#include <new>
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
#include "Backend/Shared/Document/DocumentProperties.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/ODQColorSync.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringConversions.h"
#include "Platform/CarbonCore/MacMemory.h"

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

// The tags of the TIFF pixel layout that describe the saved file's pixels, not the
// EXIF block's: the container carries its own.
constexpr UInt16 kWebPDroppedEXIFTags[] = {258, 259, 262, 273, 278, 279, 277, 284};

// The document's EXIF record prepared for the saved picture, serialised with a fresh
// thumbnail; null when there is none.
UInt8* buildWebPEXIFBlock(ODDocumentData* document, CGContextRef image, SInt64 width, SInt64 height,
                          const ODUserDefaultsStore* options, SInt64* length) {
  *length = 0;
  EXIFStructRec* record = document->bildPtr()->EXIFDataPtr;
  if (!record) return nullptr;
  for (UInt16 section : {kEXIFSectionMain, kEXIFSectionExif}) {
    setEXIFEntryValue(record, section, 40962, UInt64(width));
    setEXIFEntryValue(record, section, 40963, UInt64(height));
  }
  for (UInt16 tag : kWebPDroppedEXIFTags) {
    SInt64 index = 0;
    UInt16 section = 0;
    if (findNextEXIFEntryWithTag(&index, tag, &section, record)) removeEXIFEntryAt(index, record);
  }
  const bool dcf = options && options->integerForKey("ODSaveOptionJPEGDCFPreview") != 0;
  const bool embed = options && options->integerForKey("ODSaveOptionJPEGEmbed_EXIF_Preview") != 0;
  void* thumbnail = nullptr;
  SInt64 thumbnailLength = 0, thumbnailWidth = 0, thumbnailHeight = 0;
  makeEXIFThumbnail(image, &thumbnail, &thumbnailLength, &thumbnailWidth, &thumbnailHeight, document, false, dcf,
                    embed);
  UInt8* block = buildEXIFBlock(record, length, thumbnail, thumbnailLength, thumbnailWidth, thumbnailHeight, true,
                                true, false);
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

}  // namespace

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

  WebPData data{bytes, std::size_t(length)};
  WebPMuxHolder holder{WebPMuxCreate(&data, 0)};
  if (!holder.mux) return true;
  void** blocks[3] = {&out->icc, &out->xmp, &out->exif};
  SInt64* lengths[3] = {&out->iccLength, &out->xmpLength, &out->exifLength};
  for (int i = 0; i < 3; ++i) {
    WebPData chunk{nullptr, 0};
    if (WebPMuxGetChunk(holder.mux, kWebPChunkIDs[i], &chunk) == WEBP_MUX_OK)
      *blocks[i] = copyWebPChunk(chunk, lengths[i]);
  }
  uint32_t flags = 0;
  if (WebPMuxGetFeatures(holder.mux, &flags) == WEBP_MUX_OK && (flags & ALPHA_FLAG)) out->alpha = true;
  return true;
}

bool readWebPImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                   const std::string& fileName, int reportMode) {
  if (!document || getUpperCaseExtension(fileName) != "WEBP") return false;
  startLoadTiming(document);
  WebPDecoded decoded;
  bool read = false;
  try {
    // A picture the job writes unchanged may stay in the file's three bytes a pixel.
    read = decodeWebPData(bytes, length, &decoded, context && context->picturePassesUnchanged);
  } catch (const std::bad_alloc&) {
    releaseWebPDecoded(&decoded);
  }
  if (!read) {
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
    parseEXIFBlock(decoded.exif, decoded.exifLength, 0, 0, 0, &rec->EXIFDataPtr);
    if (rec->EXIFDataPtr && reportMode != 4) formatEXIFTextRecords(rec->EXIFDataPtr);
  }
  releaseWebPDecoded(&decoded);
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
    if (flag("ODWEBPStoreXMP") && rec->XMPHdl && GetHandleSize(rec->XMPHdl) > 0) {
      chunks.xmp = *rec->XMPHdl;
      chunks.xmpLength = SInt64(GetHandleSize(rec->XMPHdl));
    }
    if (flag("ODWEBPStoreEXIF") && rec->EXIFDataPtr) {
      exif = buildWebPEXIFBlock(document, image, width, height, options, &chunks.exifLength);
      chunks.exif = exif;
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
