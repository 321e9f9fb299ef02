#include "Backend/Formats/Further/JPEGXRFiles.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/ODQContexts.h"

// Last: jxrlib's headers define names (__reserved, TRUE, ...) that the system headers use.
#include <JXRGlue.h>

namespace od {

namespace {

struct JXRHandles {
  PKFactory* factory = nullptr;
  PKCodecFactory* codecs = nullptr;
  PKImageDecode* decoder = nullptr;
  ~JXRHandles() {
    if (decoder) decoder->Release(&decoder);
    if (codecs) codecs->Release(&codecs);
    if (factory) factory->Release(&factory);
  }
};

UInt32 jxrLE(const std::vector<UInt8>& b, std::size_t at, int n) {
  UInt32 v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | b[at + std::size_t(i)];
  return v;
}

/// Whether the container's picture data lies in the file: jxrlib decodes a cut file
/// without a word, so the first directory's image offset and byte count (tags 0xBCC0
/// and 0xBCC1) are checked against the file's length first.
bool jxrImageDataInFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fseek(f, 0, SEEK_END);
  const long length = std::ftell(f);
  std::rewind(f);
  std::vector<UInt8> head(std::size_t(std::clamp<long>(length, 0, 65536)));
  const bool read = !head.empty() && std::fread(head.data(), 1, head.size(), f) == head.size();
  std::fclose(f);
  if (!read || head.size() < 8 || head[0] != 'I' || head[1] != 'I' || head[2] != 0xBC) return false;
  const std::size_t ifd = jxrLE(head, 4, 4);
  if (ifd + 2 > head.size()) return false;
  const std::size_t count = jxrLE(head, ifd, 2);
  SInt64 offset = -1, bytes = -1;
  for (std::size_t i = 0; i < count && ifd + 2 + 12 * (i + 1) <= head.size(); ++i) {
    const std::size_t e = ifd + 2 + 12 * i;
    const UInt32 tag = jxrLE(head, e, 2), type = jxrLE(head, e + 2, 2);
    const UInt32 value = type == 3 ? jxrLE(head, e + 8, 2) : jxrLE(head, e + 8, 4);
    if (tag == 0xBCC0) offset = value;
    if (tag == 0xBCC1) bytes = value;
  }
  return offset >= 0 && bytes > 0 && offset + bytes <= SInt64(length);
}

}  // namespace

bool decodeJXRFile(const std::string& path, UInt8** pixels, SInt64* width, SInt64* height, SInt64* bitsPerPixel,
                   SInt64* rowBytes, SInt64* xResolution100, SInt64* yResolution100) {
  *pixels = nullptr;
  *width = *height = *bitsPerPixel = *rowBytes = *xResolution100 = *yResolution100 = 0;
  if (!jxrImageDataInFile(path)) return false;
  JXRHandles h;
  if (PKCreateFactory(&h.factory, PK_SDK_VERSION) < 0 || PKCreateCodecFactory(&h.codecs, WMP_SDK_VERSION) < 0 ||
      h.codecs->CreateDecoderFromFile(path.c_str(), &h.decoder) < 0 || !h.decoder)
    return false;
  PKPixelFormatGUID format{};
  I32 w = 0, hgt = 0;
  Float rx = 0, ry = 0;
  if (h.decoder->GetPixelFormat(h.decoder, &format) < 0 || h.decoder->GetSize(h.decoder, &w, &hgt) < 0 ||
      h.decoder->GetResolution(h.decoder, &rx, &ry) < 0 || w < 1 || hgt < 1)
    return false;
  PKPixelInfo info{};
  info.pGUIDPixFmt = &format;
  if (PixelFormatLookup(&info, LOOKUP_FORWARD) < 0) return false;
  const bool grey = info.cfColorFormat == Y_ONLY && info.cChannel == 1;
  const bool rgb = info.cfColorFormat == CF_RGB && info.cChannel >= 3;
  const bool bilevel = grey && info.bdBitDepth == BD_1;
  if ((!grey && !rgb) || (!bilevel && info.bdBitDepth != BD_8 && info.bdBitDepth != BD_16)) return false;
  const SInt64 unitBytes = (SInt64(info.cbitUnit) + 7) / 8;
  const SInt64 stride = bilevel ? (SInt64(w) * info.cbitUnit + 7) / 8 : SInt64(w) * unitBytes;
  // The coded size the file claims is held to what a file of its size may become.
  std::FILE* f = std::fopen(path.c_str(), "rb");
  SInt64 fileLength = 0;
  if (f) {
    std::fseek(f, 0, SEEK_END);
    fileLength = std::ftell(f);
    std::fclose(f);
  }
  if (!layerFitsDataBudget(w, hgt, 32, fileLength) || !layerFitsDataBudget(w, hgt, unitBytes * 8, fileLength))
    return false;
  U8* coded = nullptr;
  if (PKAllocAligned(reinterpret_cast<void**>(&coded), std::size_t(stride) * std::size_t(hgt), 128) < 0 || !coded)
    return false;
  PKRect rect = {0, 0, w, hgt};
  const bool copied = h.decoder->Copy(h.decoder, &rect, coded, U32(stride)) >= 0;
  auto* out = copied ? static_cast<UInt8*>(std::malloc(std::size_t(w) * std::size_t(hgt) * 4)) : nullptr;
  if (out) {
    const bool bgr = (info.grBit & PK_pixfmtBGR) != 0;
    const bool wide = info.bdBitDepth == BD_16;
    for (SInt64 y = 0; y < hgt; ++y) {
      const U8* row = coded + y * stride;
      UInt8* o = out + y * SInt64(w) * 4;
      for (SInt64 x = 0; x < w; ++x, o += 4) {
        o[0] = 0;
        if (bilevel) {
          // One bit a pixel, black is zero.
          o[1] = o[2] = o[3] = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
        } else if (grey) {
          // A 16-bit sample gives its high byte (little-endian samples).
          o[1] = o[2] = o[3] = wide ? row[x * 2 + 1] : row[x];
        } else {
          const U8* p = row + x * unitBytes;
          const UInt8 a = wide ? p[1] : p[0], b = wide ? p[3] : p[1], c = wide ? p[5] : p[2];
          o[1] = bgr ? c : a;
          o[2] = b;
          o[3] = bgr ? a : c;
        }
      }
    }
  }
  PKFreeAligned(reinterpret_cast<void**>(&coded));
  if (!out) return false;
  *pixels = out;
  *width = w, *height = hgt, *bitsPerPixel = 32, *rowBytes = SInt64(w) * 4;
  *xResolution100 = SInt64(rx * 100), *yResolution100 = SInt64(ry * 100);
  return true;
}

bool readJPEGXRImageRequest(DetectionRequest& r) {
  if (!r.document || !r.file) return false;
  std::string name = r.name.empty() ? getNameStringOfFSRef(r.file) : r.name;
  const std::string extension = getUpperCaseExtension(name);
  if (extension != "WDP" && extension != "HDP" && extension != "JXR") return false;
  const std::string path = POSIXPathOfFSRef(r.file);
  UInt8* pixels = nullptr;
  SInt64 width = 0, height = 0, bits = 0, rowBytes = 0, xr = 0, yr = 0;
  startLoadTiming(r.document);
  if (!decodeJXRFile(path, &pixels, &width, &height, &bits, &rowBytes, &xr, &yr)) {
    stopLoadTiming(r.document);
    return false;
  }
  CGContextRef image = ODQCreateXRGBBitmapContext(std::size_t(width), std::size_t(height));
  if (!image) {
    std::free(pixels);
    stopLoadTiming(r.document);
    return false;
  }
  auto* target = static_cast<UInt8*>(CGBitmapContextGetData(image));
  const std::size_t targetRow = CGBitmapContextGetBytesPerRow(image);
  for (SInt64 y = 0; y < height; ++y) std::memcpy(target + std::size_t(y) * targetRow, pixels + y * rowBytes, std::size_t(rowBytes));
  std::free(pixels);
  setImageDimensions(r.document, width, height);
  T_BildRecS* rec = r.document->bildPtr();
  rec->BitsProPixel = bits;
  setCurrentContextsFromBitmap(r.document, image, true, false);
  CGContextRelease(image);
  rec = r.document->bildPtr();
  rec->Xdpi = double(xr) / 100.0;
  rec->Ydpi = double(yr) / 100.0;
  rec->Format = FOUR_CHAR_CODE(".wdp");
  getStr255("JPEG XR/HD Photo HDP/Windows Media Photo WDP", rec->Verfahren);
  stopLoadTiming(r.document);
  return true;
}

}  // namespace od
