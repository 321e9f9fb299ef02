#include "Platform/ImageIO/GIFFrames.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "Platform/CarbonCore/ReplacingFile.h"
#include "Platform/ImageIO/FilmCanvas.h"
#include "Platform/ImageIO/GifApi.h"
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

/// A frame context of the film: A, R, G, B (premultiplied, which for a GIF's all-or-nothing
/// alpha is the same as straight), all zero: transparent.
CGContextRef makeGIFFrameContext(std::size_t width, std::size_t height, bool, bool) {
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  CGContextRef ctx =
      CGBitmapContextCreate(nullptr, width, height, 8, width * 4, space, kCGImageAlphaPremultipliedFirst);
  CGColorSpaceRelease(space);
  return ctx;
}

void releaseWrappedGIFContext(void* info, void*) { CGContextRelease(static_cast<CGContextRef>(info)); }

/// The frame contexts that hold no transparent pixel become xRGB contexts over the same
/// bytes (which they keep alive), so that an opaque picture opens without alpha. Frames
/// that share a context keep sharing its replacement.
void dropAlphaOfOpaqueGIFFrames(GIFFramesRecord* frames) {
  std::vector<std::pair<CGContextRef, CGContextRef>> replaced;  // old, new (null: keep)
  for (int i = 0; i < frames->imageCount; ++i) {
    CGContextRef old = frames->contexts[i];
    if (!old) continue;
    auto known = std::find_if(replaced.begin(), replaced.end(), [&](const auto& p) { return p.first == old; });
    if (known == replaced.end()) {
      const auto* bytes = static_cast<const std::uint8_t*>(CGBitmapContextGetData(old));
      const std::size_t w = CGBitmapContextGetWidth(old), h = CGBitmapContextGetHeight(old),
                        rowBytes = CGBitmapContextGetBytesPerRow(old);
      bool opaque = true;
      for (std::size_t y = 0; y < h && opaque; ++y) {
        const std::uint8_t* row = bytes + y * rowBytes;
        for (std::size_t x = 0; x < w && opaque; ++x) opaque = row[4 * x] == 255;
      }
      CGContextRef wrapped = nullptr;
      if (opaque) {
        CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
        wrapped = CGBitmapContextCreateWithData(CGBitmapContextGetData(old), w, h, 8, rowBytes, space,
                                                kCGImageAlphaNoneSkipFirst, releaseWrappedGIFContext,
                                                CGContextRetain(old));
        CGColorSpaceRelease(space);
        if (!wrapped) CGContextRelease(old);
      }
      replaced.emplace_back(old, wrapped);
      known = replaced.end() - 1;
    }
    if (known->second) {
      frames->contexts[i] = CGContextRetain(known->second);
      CGContextRelease(old);
    }
  }
  // The record holds its own references to the replacements.
  for (const auto& p : replaced)
    if (p.second) CGContextRelease(p.second);
}

/// The loop count of a "NETSCAPE2.0" extension: its first sub-block after the name; -1
/// when the extension is no such one.
struct LoopCountReader {
  bool inNetscape = false;
  int count = -1;
  void start(int code, const GifByteType* block) {
    inNetscape = code == APPLICATION_EXT_FUNC_CODE && block && block[0] == 11 &&
                 std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0;
  }
  void next(const GifByteType* block) {
    if (inNetscape && block && block[0] >= 3 && block[1] == 1 && count < 0) count = block[2] | block[3] << 8;
    inNetscape = false;
  }
};

/// Walks the blocks before giflib sees them: every image must be no larger than its
/// code data could fill (one byte of LZW codes yields at most a few thousand pixels), so
/// that a few bytes of header cannot make giflib allocate gigabytes. *right and
/// *bottom get the images' extent (the largest left + width, top + height).
bool imagesFitTheirData(const std::uint8_t* b, std::size_t n, std::uint64_t* right, std::uint64_t* bottom) {
  *right = *bottom = 0;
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
      *right = std::max<std::uint64_t>(*right, (b[at + 1] | b[at + 2] << 8) + w);
      *bottom = std::max<std::uint64_t>(*bottom, (b[at + 3] | b[at + 4] << 8) + h);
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
  frames->fileImageCount = 0;
  frames->cutShort = false;
}

int readGIFFramesThroughImageIO(const std::uint8_t* bytes, std::size_t length, GIFFramesRecord* frames,
                                bool firstOnly, std::uint64_t byteBudget) {
  byteBudget = std::min(byteBudget, kGIFFramesMaxBytes);
  if (!frames) return -50;
  releaseGIFFrames(frames);
  std::uint64_t right = 0, bottom = 0;
  if (!bytes || length < 13 || !imagesFitTheirData(bytes, length, &right, &bottom)) return -11;
  MemoryReader reader{bytes, length, 0};
  int error = 0;
  GifCloser closer{DGifOpen(&reader, readFromMemory, &error)};
  GifFileType* gif = closer.gif;
  if (!gif) return -11;
  // The frames are composed on their own extent within the logical screen: a screen
  // larger than every image (a damaged size among them) costs nothing beyond them.
  const std::size_t width = std::size_t(std::min<std::uint64_t>(std::uint64_t(std::max(gif->SWidth, 0)), right));
  const std::size_t height = std::size_t(std::min<std::uint64_t>(std::uint64_t(std::max(gif->SHeight, 0)), bottom));
  if (width == 0 || height == 0 || std::uint64_t(width) * height > kGIFFramesMaxCanvasPixels ||
      std::uint64_t(width) * height * 4 > byteBudget)
    return -11;

  // The images are decoded one line at a time and composed row by row onto the film's
  // canvas, which each frame keeps as it then is: a frame that changes nothing shares the
  // context of the frame before, and the film is charged only for the canvases its
  // frames change (the data of every image pays for the decoding of its area, above).
  // A file that breaks off anywhere is not read here: the image it breaks off in holds
  // rows that were never decoded. The GIF reader of the document reads such a file
  // itself, marking what is missing.
  const auto fail = [&](int status) {
    releaseGIFFrames(frames);
    return status;
  };
  FilmCanvas canvas(std::int64_t(width), std::int64_t(height), true, false, byteBudget, makeGIFFrameContext);
  CGPtr<CGContext> saved;
  std::vector<std::uint8_t> line, rgba;
  int previousDisposal = DISPOSAL_UNSPECIFIED;
  GifImageDesc previous{};
  bool reading = true;  // frames are still being made
  int images = 0;
  GraphicsControlBlock gcb{};
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  bool haveGCB = false;
  LoopCountReader firstLoops, trailingLoops;
  GifRecordType type = UNDEFINED_RECORD_TYPE;
  do {
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return fail(-11);
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return fail(-11);
      // The first graphic control extension before an image is the image's.
      if (code == GRAPHICS_EXT_FUNC_CODE && block && !haveGCB) {
        haveGCB = true;
        DGifExtensionToGCB(block[0], block + 1, &gcb);
      }
      LoopCountReader& loops = images == 0 ? firstLoops : trailingLoops;
      loops.start(code, block);
      while (block) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return fail(-11);
        loops.next(block);
      }
    } else if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif) == GIF_ERROR) return fail(-11);
      const GifImageDesc d = gif->Image;
      const int i = images++;
      trailingLoops = LoopCountReader{};
      if (reading && (i >= (firstOnly ? 1 : GIFFramesRecord::kCapacity) || d.Width <= 0 || d.Height <= 0)) {
        if (i == 0) return fail(-11);
        frames->cutShort = !firstOnly && i >= GIFFramesRecord::kCapacity;
        reading = false;
      }
      if (!reading) {
        // Later images are walked over, undecoded.
        int codeSize = 0;
        GifByteType* block = nullptr;
        if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) return fail(-11);
        while (block)
          if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return fail(-11);
      } else {
        // What the image before leaves behind.
        if (previousDisposal == DISPOSE_BACKGROUND) {
          const FilmCanvasRegion r = clipToFilmCanvas(previous.Left, previous.Top, previous.Width, previous.Height,
                                                      canvas.width(), canvas.height());
          for (std::int64_t y = r.y0; y < r.y1 && !r.empty(); ++y) canvas.clearSpan(y, r.x0, r.x1);
        } else if (previousDisposal == DISPOSE_PREVIOUS && saved) {
          canvas.restore(saved);
        }
        if (gcb.DisposalMode == DISPOSE_PREVIOUS && i > 0) saved = canvas.share();

        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        // Each index as the R, G, B, A it draws; the transparent one draws nothing.
        std::uint8_t colours[256][4] = {};
        for (int k = 0; k < 256; ++k) colours[k][3] = 255;
        for (int k = 0; map && k < std::min(map->ColorCount, 256); ++k)
          colours[k][0] = map->Colors[k].Red, colours[k][1] = map->Colors[k].Green, colours[k][2] = map->Colors[k].Blue;
        if (gcb.TransparentColor >= 0 && gcb.TransparentColor < 256) colours[gcb.TransparentColor][3] = 0;
        line.resize(std::size_t(d.Width));
        rgba.resize(std::size_t(d.Width) * 4);
        // Interlaced lines come in four passes: rows 0, 4, 2 and 1 on, every 8, 8, 4 and 2.
        static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        for (int pass = d.Interlace ? 0 : 3; pass < 4; ++pass) {
          const int start = d.Interlace ? kStart[pass] : 0, step = d.Interlace ? kStep[pass] : 1;
          for (int y = start; y < d.Height; y += step) {
            if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR) return fail(-11);
            const int cy = d.Top + y;
            if (cy < 0 || cy >= int(height) || canvas.exhausted()) continue;
            for (int x = 0; x < d.Width; ++x) std::memcpy(&rgba[std::size_t(x) * 4], colours[line[std::size_t(x)]], 4);
            canvas.drawSpan(cy, rgba.data(), d.Width, d.Left, 1, true);
          }
        }
        CGPtr<CGContext> ctx = canvas.exhausted() ? CGPtr<CGContext>() : canvas.share();
        if (!ctx) {
          if (i == 0) return fail(-108);
          reading = false;  // the frames made so far stay, marked as the start of a longer film
          frames->cutShort = true;
        } else {
          frames->contexts[i] = ctx.take();
          frames->delays[i] = std::int32_t(gcb.DelayTime) * 10;
          frames->imageCount = i + 1;
          // The first image has no picture before it: restoring keeps it.
          previousDisposal = (gcb.DisposalMode == DISPOSE_PREVIOUS && i == 0) ? DISPOSE_DO_NOT : gcb.DisposalMode;
          previous = d;
        }
      }
      gcb = GraphicsControlBlock{};
      gcb.TransparentColor = NO_TRANSPARENT_COLOR;
      haveGCB = false;
    }
  } while (type != TERMINATE_RECORD_TYPE);
  if (frames->imageCount == 0) return fail(-11);
  frames->fileImageCount = images;
  dropAlphaOfOpaqueGIFFrames(frames);
  const int loops = trailingLoops.count >= 0 ? trailingLoops.count : firstLoops.count;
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
