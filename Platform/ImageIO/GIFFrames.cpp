#include "Platform/ImageIO/GIFFrames.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "Platform/CarbonCore/ReplacingFile.h"
#include "Platform/ImageIO/ImageIO.h"

namespace od {

namespace {

struct MemoryReader {
  const std::uint8_t* bytes;
  std::size_t length;
  std::size_t at;
};

int readFromMemory(GifFileType* gif, GifByteType* out, int count) {
  auto* m = static_cast<MemoryReader*>(gif->UserData);
  if (count <= 0) return 0;
  const std::size_t n = std::min(std::size_t(count), m->length - m->at);
  std::memcpy(out, m->bytes + m->at, n);
  m->at += n;
  return int(n);
}

struct GifCloser {
  GifFileType* gif;
  ~GifCloser() {
    int error = 0;
    if (gif) DGifCloseFile(gif, &error);
  }
};

/// The loop count of a "NETSCAPE2.0" application extension among the blocks; -1 when
/// there is none.
int loopCountOf(const ExtensionBlock* blocks, int count) {
  for (int i = 0; i + 1 < count; ++i) {
    const ExtensionBlock& b = blocks[i];
    if (b.Function != APPLICATION_EXT_FUNC_CODE || b.ByteCount != 11 || std::memcmp(b.Bytes, "NETSCAPE2.0", 11) != 0)
      continue;
    const ExtensionBlock& data = blocks[i + 1];
    if (data.Function == CONTINUE_EXT_FUNC_CODE && data.ByteCount >= 3 && data.Bytes[0] == 1)
      return data.Bytes[1] | data.Bytes[2] << 8;
  }
  return -1;
}

/// A context of the canvas (straight R, G, B, A bytes): ARGB when any pixel is not
/// opaque, else xRGB.
CGContextRef contextOfCanvas(const std::vector<std::uint8_t>& canvas, std::size_t width, std::size_t height) {
  bool alpha = false;
  for (std::size_t i = 3; i < canvas.size() && !alpha; i += 4) alpha = canvas[i] != 255;
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  CGContextRef ctx = CGBitmapContextCreate(nullptr, width, height, 8, width * 4, space,
                                           alpha ? kCGImageAlphaPremultipliedFirst : kCGImageAlphaNoneSkipFirst);
  CGColorSpaceRelease(space);
  if (!ctx) return nullptr;
  auto* base = static_cast<std::uint8_t*>(CGBitmapContextGetData(ctx));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(ctx);
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* s = canvas.data() + y * width * 4;
    std::uint8_t* d = base + y * rowBytes;
    for (std::size_t x = 0; x < width; ++x, s += 4, d += 4) {
      // Alpha is all or nothing in a GIF: premultiplied colours are the colours or 0.
      const bool opaque = s[3] != 0;
      d[0] = alpha ? s[3] : 255;
      d[1] = opaque || !alpha ? s[0] : 0;
      d[2] = opaque || !alpha ? s[1] : 0;
      d[3] = opaque || !alpha ? s[2] : 0;
    }
  }
  return ctx;
}

/// Walks the blocks before giflib sees them: every image must be no larger than its
/// code data could fill (one byte of LZW codes yields at most a few thousand pixels), so
/// that a few bytes of header cannot make giflib allocate gigabytes.
bool imagesFitTheirData(const std::uint8_t* b, std::size_t n) {
  if (n < 13) return false;
  std::size_t at = 13;
  if (b[10] & 0x80) at += 3u * (2u << (b[10] & 7));
  auto skipBlocks = [&]() -> std::size_t {  // data bytes skipped
    std::size_t data = 0;
    while (at < n && b[at] != 0) {
      data += b[at];
      at += std::size_t(b[at]) + 1;
    }
    ++at;
    return data;
  };
  while (at < n) {
    if (b[at] == 0x21) {
      at += 2;
      skipBlocks();
    } else if (b[at] == 0x2C) {
      if (at + 10 > n) return true;  // giflib stops there
      const std::uint64_t w = b[at + 5] | b[at + 6] << 8, h = b[at + 7] | b[at + 8] << 8;
      const std::uint8_t flags = b[at + 9];
      at += 10;
      if (flags & 0x80) at += 3u * (2u << (flags & 7));
      ++at;  // code size
      const std::size_t data = skipBlocks();
      if (w * h > kGIFFramesMaxCanvasPixels || w * h > (std::uint64_t(data) + 1) * 4096) return false;
    } else {
      break;
    }
  }
  return true;
}

}  // namespace

void releaseGIFFrames(GIFFramesRecord* frames) {
  if (!frames) return;
  for (CGContextRef& c : frames->contexts) {
    if (c) CGContextRelease(c);
    c = nullptr;
  }
  std::fill(std::begin(frames->delays), std::end(frames->delays), 0);
  frames->imageCount = 0;
  frames->loopCount = 0;
}

int readGIFFramesThroughImageIO(const std::uint8_t* bytes, std::size_t length, GIFFramesRecord* frames,
                                bool firstOnly, std::uint64_t byteBudget) {
  byteBudget = std::min(byteBudget, kGIFFramesMaxBytes);
  if (!frames) return -50;
  releaseGIFFrames(frames);
  if (!bytes || length < 13 || !imagesFitTheirData(bytes, length)) return -11;
  MemoryReader reader{bytes, length, 0};
  int error = 0;
  GifCloser closer{DGifOpen(&reader, readFromMemory, &error)};
  GifFileType* gif = closer.gif;
  if (!gif) return -11;
  // A file that breaks off is not read here: the image it breaks off in holds rows that
  // were never decoded (not even cleared). The GIF reader of the document reads such a
  // file itself, marking what is missing.
  if (DGifSlurp(gif) != GIF_OK || gif->ImageCount <= 0 || !gif->SavedImages) return -11;
  const std::size_t width = std::size_t(std::max(gif->SWidth, 0)), height = std::size_t(std::max(gif->SHeight, 0));
  if (width == 0 || height == 0 || std::uint64_t(width) * height > kGIFFramesMaxCanvasPixels ||
      std::uint64_t(width) * height * 4 > byteBudget)
    return -11;

  try {
    const std::size_t canvasBytes = width * height * 4;
    std::vector<std::uint8_t> canvas(canvasBytes, 0), saved;
    int previousDisposal = DISPOSAL_UNSPECIFIED;
    GifImageDesc previous{};
    std::uint64_t total = 0;
    const int count = std::min(firstOnly ? 1 : GIFFramesRecord::kCapacity, gif->ImageCount);
    for (int i = 0; i < count; ++i) {
      const SavedImage& image = gif->SavedImages[i];
      const GifImageDesc& d = image.ImageDesc;
      if (d.Width <= 0 || d.Height <= 0 || !image.RasterBits) {
        if (i == 0) return -11;
        break;
      }
      total += canvasBytes;
      if (total > byteBudget) break;

      // What the image before leaves behind.
      if (previousDisposal == DISPOSE_BACKGROUND) {
        for (int y = std::max(previous.Top, 0); y < std::min<int>(previous.Top + previous.Height, int(height)); ++y)
          for (int x = std::max(previous.Left, 0); x < std::min<int>(previous.Left + previous.Width, int(width)); ++x)
            std::memset(&canvas[(std::size_t(y) * width + std::size_t(x)) * 4], 0, 4);
      } else if (previousDisposal == DISPOSE_PREVIOUS && !saved.empty()) {
        canvas = saved;
      }
      GraphicsControlBlock gcb{};
      gcb.TransparentColor = NO_TRANSPARENT_COLOR;
      DGifSavedExtensionToGCB(gif, i, &gcb);
      if (gcb.DisposalMode == DISPOSE_PREVIOUS && i > 0) saved = canvas;

      const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
      for (int y = 0; y < d.Height; ++y) {
        const int cy = d.Top + y;
        if (cy < 0 || cy >= int(height)) continue;
        const GifByteType* row = image.RasterBits + std::size_t(y) * std::size_t(d.Width);
        for (int x = 0; x < d.Width; ++x) {
          const int cx = d.Left + x;
          if (cx < 0 || cx >= int(width) || row[x] == gcb.TransparentColor) continue;
          std::uint8_t* p = &canvas[(std::size_t(cy) * width + std::size_t(cx)) * 4];
          if (map && row[x] < map->ColorCount) {
            const GifColorType& c = map->Colors[row[x]];
            p[0] = c.Red, p[1] = c.Green, p[2] = c.Blue;
          } else {
            p[0] = p[1] = p[2] = 0;
          }
          p[3] = 255;
        }
      }
      CGContextRef ctx = contextOfCanvas(canvas, width, height);
      if (!ctx) return i == 0 ? -108 : 0;
      frames->contexts[i] = ctx;
      frames->delays[i] = std::int32_t(gcb.DelayTime) * 10;
      frames->imageCount = i + 1;
      // The first image has no picture before it: restoring keeps it.
      previousDisposal = (gcb.DisposalMode == DISPOSE_PREVIOUS && i == 0) ? DISPOSE_DO_NOT : gcb.DisposalMode;
      previous = d;
    }
  } catch (const std::bad_alloc&) {
    if (frames->imageCount == 0) return -108;
  }
  int loops = loopCountOf(gif->ExtensionBlocks, gif->ExtensionBlockCount);
  if (loops < 0) loops = loopCountOf(gif->SavedImages[0].ExtensionBlocks, gif->SavedImages[0].ExtensionBlockCount);
  frames->loopCount = loops < 0 ? 0 : loops < 1 ? 10000 : loops;
  return 0;
}

namespace {

struct EncoderCloser {
  GifFileType* gif;
  ~EncoderCloser() {
    int error = 0;
    if (gif) EGifCloseFile(gif, &error);
  }
};

/// One image as a single GIF in memory (the ImageIO destination picks its palette),
/// read back by giflib.
struct EncodedFrame {
  std::vector<std::uint8_t> data;
  GifFileType* gif = nullptr;
  ~EncodedFrame() {
    int error = 0;
    if (gif) DGifCloseFile(gif, &error);
  }
};

bool encodeFrame(CGImageRef image, EncodedFrame* out, MemoryReader* reader) {
  CGImageDestinationRef d = CGImageDestinationCreateWithData(&out->data, kUTTypeGIF, 1);
  if (!d) return false;
  CGImageDestinationAddImage(d, image, nullptr);
  const bool ok = CGImageDestinationFinalize(d);
  CGImageDestinationRelease(d);
  if (!ok) return false;
  *reader = MemoryReader{out->data.data(), out->data.size(), 0};
  int error = 0;
  out->gif = DGifOpen(reader, readFromMemory, &error);
  return out->gif && DGifSlurp(out->gif) == GIF_OK && out->gif->ImageCount >= 1;
}

int writeToDescriptor(GifFileType* gif, const GifByteType* bytes, int count) {
  const int fd = *static_cast<int*>(gif->UserData);
  return writeAllBytes(fd, bytes, std::size_t(count)) == 0 ? count : 0;
}

}  // namespace

bool writeGIFFramesThroughImageIO(const std::string& path, const std::vector<GIFFrameToWrite>& frames,
                                  int loopCount) {
  if (frames.empty() || path.empty()) return false;
  std::vector<EncodedFrame> encoded(frames.size());
  std::vector<MemoryReader> readers(frames.size());
  int width = 0, height = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (!encodeFrame(frames[i].image, &encoded[i], &readers[i])) return false;
    width = std::max(width, encoded[i].gif->SWidth);
    height = std::max(height, encoded[i].gif->SHeight);
  }

  ReplacementFile file;
  if (openReplacement(path, &file) != 0) return false;
  int fd = file.fd;
  int error = 0;
  bool ok = true;
  {
    EncoderCloser writer{EGifOpen(&fd, writeToDescriptor, &error)};
    GifFileType* gif = writer.gif;
    ok = gif != nullptr;
    if (ok) {
      EGifSetGifVersion(gif, true);
      ok = EGifPutScreenDesc(gif, width, height, 8, 0, nullptr) == GIF_OK;
    }
    if (ok && loopCount >= 0) {
      static const GifByteType kNetscape[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
      const GifByteType loops[] = {1, GifByteType(loopCount & 0xFF), GifByteType((loopCount >> 8) & 0xFF)};
      ok = EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(gif, sizeof kNetscape, kNetscape) == GIF_OK &&
           EGifPutExtensionBlock(gif, sizeof loops, loops) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
    }
    for (std::size_t i = 0; ok && i < frames.size(); ++i) {
      GifFileType* source = encoded[i].gif;
      const SavedImage& image = source->SavedImages[0];
      GraphicsControlBlock gcb{};
      gcb.TransparentColor = NO_TRANSPARENT_COLOR;
      DGifSavedExtensionToGCB(source, 0, &gcb);
      gcb.DisposalMode = DISPOSE_BACKGROUND;
      gcb.DelayTime = std::clamp(frames[i].delay / 10, 0, 0xFFFF);
      GifByteType extension[4];
      const std::size_t length = EGifGCBToExtension(&gcb, extension);
      const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : source->SColorMap;
      ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) == GIF_OK &&
           EGifPutImageDesc(gif, 0, 0, image.ImageDesc.Width, image.ImageDesc.Height, false, map) == GIF_OK;
      for (int y = 0; ok && y < image.ImageDesc.Height; ++y)
        ok = EGifPutLine(gif, image.RasterBits + std::size_t(y) * std::size_t(image.ImageDesc.Width),
                         image.ImageDesc.Width) == GIF_OK;
    }
    if (gif && EGifCloseFile(gif, &error) != GIF_OK) ok = false;
    writer.gif = nullptr;
  }
  return commitReplacement(&file, !ok) == 0 && ok;
}

}  // namespace od
