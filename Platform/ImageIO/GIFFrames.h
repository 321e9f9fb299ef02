// GIF images through the platform's image input (giflib): every image of a file
// composed onto the logical screen the way a viewer shows it (disposal methods,
// transparency, local colour tables), with its delay and the file's loop count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// The images of one GIF as full-canvas bitmap contexts.
struct GIFFramesRecord {
  /// As many frames as a document's film holds (its frame table): a count is no memory
  /// budget, so a long film of small frames is limited only by the frames one film can
  /// keep and by the bytes its canvases take (byteBudget below).
  static constexpr int kCapacity = 4096;
  /// 8 bits per component: xRGB for an opaque picture, ARGB (premultiplied) when any
  /// pixel is transparent. A frame that changes nothing shares the context of the frame
  /// before; each entry holds a reference of its own, which releaseGIFFrames releases.
  CGContextRef contexts[kCapacity] = {};
  /// Milliseconds (the file's hundredths × 10).
  std::int32_t delays[kCapacity] = {};
  std::int32_t imageCount = 0;
  /// The "NETSCAPE2.0" loop count; 0 (endless) becomes 10,000; 0 without the extension.
  std::int32_t loopCount = 0;
  /// The images of the file, read or not.
  std::int32_t fileImageCount = 0;
  /// Reading stopped before the file's last image because the record was full or the
  /// byte budget could not pay for the next frame's canvas (not because only the first
  /// image was asked for): the frames are the first of a longer film.
  bool cutShort = false;
};

/// The largest logical screen read (width × height); larger files are refused.
inline constexpr std::uint64_t kGIFFramesMaxCanvasPixels = std::uint64_t(1) << 28;
/// The most bytes the distinct contexts of one record take together; images beyond are
/// not read.
inline constexpr std::uint64_t kGIFFramesMaxBytes = std::uint64_t(1) << 30;

/// Decodes the GIF in bytes into the record (cleared first); with firstOnly one image,
/// else up to kCapacity, while the canvases the frames change stay within byteBudget
/// together (at most kGIFFramesMaxBytes): a frame costs a canvas only when it changes
/// the picture, and the film ends before the first frame that cannot pay for its canvas
/// (cutShort then says so). 0 on success, -11 when the data is no GIF giflib can read whole,
/// has no image, an image without size, or a canvas beyond the budget; -108 when memory
/// is short.
int readGIFFramesThroughImageIO(const std::uint8_t* bytes, std::size_t length, GIFFramesRecord* frames,
                                bool firstOnly, std::uint64_t byteBudget = kGIFFramesMaxBytes);

/// Releases the record's contexts and clears it.
void releaseGIFFrames(GIFFramesRecord* frames);

}  // namespace od

namespace od {

/// One image of an animation to write, with its delay in milliseconds.
struct GIFFrameToWrite {
  CGImageRef image = nullptr;
  std::int32_t delay = 0;
};

/// Writes the images as an animated GIF at path: each image with its own colour table
/// (its colours, or 256 by median cut, and a transparent entry for alpha below half, as
/// a single GIF destination makes them), a graphic control extension with its delay,
/// and, with loopCount 0 or more, a "NETSCAPE2.0" loop extension. The file is written
/// beside the target and renamed over it when complete. False when an image cannot be
/// encoded or the file cannot be written (an existing file then stays as it was).
bool writeGIFFramesThroughImageIO(const std::string& path, const std::vector<GIFFrameToWrite>& frames,
                                  int loopCount);

}  // namespace od
