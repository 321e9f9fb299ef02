#include "Backend/Formats/Open/ImageIOGlue.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Backend/Formats/Open/LoadDocument.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/ODQContexts.h"
#include "Platform/ImageIO/EXRSource.h"
#include "Platform/ImageIO/GIFFrames.h"
#include "Platform/ImageIO/ImageIO.h"
#include "Platform/CarbonCore/PathKinds.h"

namespace od {

namespace {

/// Format detection's load index: the open road picks the reader.
constexpr SInt32 kImageIODetectedFormat = 1;
/// Report mode of runs without alerts: a file no reader takes is only logged.
constexpr int kImageIOQuietReports = 5;

std::shared_ptr<ODDocumentData> imageIOOpen(ODBContextManager* context, const FSRef& file) {
  std::shared_ptr<ODDocumentData> document;
  if (!openDocumentFromFile(context, kImageIODetectedFormat, &document, true, false, file, kImageIOQuietReports,
                            nullptr, false, 0, 0, nullptr, nullptr, 0))
    return nullptr;
  return document;
}

bool imageIOFileBytes(const FSRef* file, std::vector<UInt8>* bytes) {
  const std::string path = POSIXPathOfFSRef(file);
  std::FILE* f = path.empty() ? nullptr : openUserFileStream(path.c_str(), "rb");
  if (!f) return false;
  UInt8 chunk[65536];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes->insert(bytes->end(), chunk, chunk + n);
  std::fclose(f);
  return true;
}

bool imageIOIsGIF(const UInt8* bytes, SInt64 length) {
  return bytes && length >= 6 && (std::memcmp(bytes, "GIF87a", 6) == 0 || std::memcmp(bytes, "GIF89a", 6) == 0);
}

}  // namespace

void releaseImageIOFrames(ImageIOFrameList* list) {
  if (!list) return;
  for (std::int64_t i = 0; i < list->frameCount && i < ImageIOFrameList::kSlots; ++i)
    if (list->contexts[i]) CGContextRelease(list->contexts[i]), list->contexts[i] = nullptr;
  list->frameCount = 0;
  list->loopCount = 0;
}

OSErr readImageFramesWithImageIO(ODBContextManager* context, const UInt8* bytes, SInt64 length, const FSRef* file,
                                 ImageIOFrameList* list, bool firstFrameOnly) {
  if (!list) return paramErr;
  list->frameCount = 0;
  list->loopCount = 0;
  OSErr error = noErr;
  if (file && !isFSRefValidWithError(file, &error)) return error;
  std::vector<UInt8> fileBytes;
  if ((!bytes || length <= 0) && file) {
    if (!imageIOFileBytes(file, &fileBytes)) return kImageIOUnreadable;
    bytes = fileBytes.data();
    length = SInt64(fileBytes.size());
  }
  if (imageIOIsGIF(bytes, length)) {
    auto frames = std::make_unique<GIFFramesRecord>();
    if (readGIFFramesThroughImageIO(bytes, std::size_t(length), frames.get(), firstFrameOnly) != 0)
      return kImageIOUnreadable;
    // An endless film, and one that states no count, loops 10000 times.
    list->loopCount = frames->loopCount < 1 ? 10000 : frames->loopCount;
    const std::int64_t count = std::min<std::int64_t>(frames->imageCount, firstFrameOnly ? 1 : ImageIOFrameList::kSlots);
    for (std::int64_t i = 0; i < count; ++i) {
      if (!frames->contexts[i]) continue;
      list->contexts[list->frameCount] = CGContextRetain(frames->contexts[i]);
      list->delays[list->frameCount] = frames->delays[i];
      ++list->frameCount;
    }
    releaseGIFFrames(frames.get());
    return noErr;
  }
  // Any other picture is one frame, read by the open road from its file.
  if (!file) return kImageIOUnreadable;
  std::shared_ptr<ODDocumentData> document = imageIOOpen(context, *file);
  CGContextRef image = document ? getCurrentImageContext(document.get()) : nullptr;
  if (!image) return kImageIOUnreadable;
  CGContextRef copy = ODQCreateBitmapContextLike(image, CGBitmapContextGetWidth(image), CGBitmapContextGetHeight(image));
  if (!copy) return kImageIOUnreadable;
  const std::size_t rows = CGBitmapContextGetHeight(image);
  const std::size_t rowBytes = std::min(CGBitmapContextGetBytesPerRow(image), CGBitmapContextGetBytesPerRow(copy));
  for (std::size_t y = 0; y < rows; ++y)
    std::memcpy(static_cast<UInt8*>(CGBitmapContextGetData(copy)) + y * CGBitmapContextGetBytesPerRow(copy),
                static_cast<const UInt8*>(CGBitmapContextGetData(image)) + y * CGBitmapContextGetBytesPerRow(image),
                rowBytes);
  list->contexts[0] = copy;
  list->delays[0] = 0;
  list->frameCount = 1;
  return noErr;
}

OSErr getImageSizeWithImageIO(ODBContextManager* context, const FSRef* file, SInt64* width, SInt64* height) {
  OSErr error = noErr;
  if (width) *width = 0;
  if (height) *height = 0;
  if (!file || !isFSRefValidWithError(file, &error)) return file ? error : OSErr(paramErr);
  std::shared_ptr<ODDocumentData> document = imageIOOpen(context, *file);
  CGContextRef image = document ? getCurrentImageContext(document.get()) : nullptr;
  if (!image) return kImageIOUnreadable;
  if (width) *width = SInt64(CGBitmapContextGetWidth(image));
  if (height) *height = SInt64(CGBitmapContextGetHeight(image));
  return noErr;
}

OSErr convertImageFileToTIFF(ODBContextManager* context, const FSRef* source, const std::string& destinationPath) {
  OSErr error = noErr;
  if (!source || !isFSRefValidWithError(source, &error)) return source ? error : OSErr(paramErr);
  std::shared_ptr<ODDocumentData> document = imageIOOpen(context, *source);
  CGContextRef image = document ? getCurrentImageContext(document.get()) : nullptr;
  if (!image) return kImageIOUnreadable;
  CGImageRef picture = CGBitmapContextCreateImage(image);
  CGImageDestinationRef destination = CGImageDestinationCreateWithURL(destinationPath, kUTTypeTIFF, 1);
  bool written = false;
  if (picture && destination) {
    CGImageDestinationAddImage(destination, picture, nullptr);
    written = CGImageDestinationFinalize(destination);
  }
  if (destination) CGImageDestinationRelease(destination);
  if (picture) CGImageRelease(picture);
  return written ? OSErr(noErr) : kImageIOUnreadable;
}

OSErr convertImageFileToEXR(ODBContextManager* context, const FSRef* source, const std::string& destinationPath) {
  OSErr error = noErr;
  if (!source || !isFSRefValidWithError(source, &error)) return source ? error : OSErr(paramErr);
  std::shared_ptr<ODDocumentData> document = imageIOOpen(context, *source);
  CGContextRef image = document ? getCurrentImageContext(document.get()) : nullptr;
  if (!image) return kImageIOUnreadable;
  const std::size_t width = CGBitmapContextGetWidth(image), height = CGBitmapContextGetHeight(image);
  const std::size_t bits = CGBitmapContextGetBitsPerPixel(image);
  // 16-bit linear light, the picture's 8- or 16-bit sRGB values through the sRGB curve.
  CGContextRef linear = ODQCreateRGB16BitmapContext(width, height, false);
  if (!linear) return kImageIOUnreadable;
  UInt16 curve8[256];
  for (int v = 0; v < 256; ++v) {
    const double c = v / 255.0;
    curve8[v] = UInt16(std::lround(65535.0 * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4))));
  }
  const auto toLinear16 = [](UInt16 v) {
    const double c = v / 65535.0;
    return UInt16(std::lround(65535.0 * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4))));
  };
  bool known = true;
  for (std::size_t y = 0; y < height && known; ++y) {
    const UInt8* from = static_cast<const UInt8*>(CGBitmapContextGetData(image)) + y * CGBitmapContextGetBytesPerRow(image);
    UInt16* to = reinterpret_cast<UInt16*>(static_cast<UInt8*>(CGBitmapContextGetData(linear)) +
                                           y * CGBitmapContextGetBytesPerRow(linear));
    for (std::size_t x = 0; x < width; ++x) {
      UInt16 rgb[3];
      if (bits == 32) {
        for (int k = 0; k < 3; ++k) rgb[k] = curve8[from[4 * x + 1 + std::size_t(k)]];
      } else if (bits == 8) {
        rgb[0] = rgb[1] = rgb[2] = curve8[from[x]];
      } else if (bits == 64) {
        UInt16 s[4];
        std::memcpy(s, from + 8 * x, 8);
        for (int k = 0; k < 3; ++k) rgb[k] = toLinear16(s[k]);
      } else {
        known = false;
        break;
      }
      for (int k = 0; k < 3; ++k) to[4 * x + std::size_t(k)] = rgb[k];
      to[4 * x + 3] = 65535;
    }
  }
  const int result = known ? writeEXRFile(destinationPath, linear) : -1;
  CGContextRelease(linear);
  return result == 0 ? OSErr(noErr) : kImageIOUnreadable;
}

}  // namespace od
