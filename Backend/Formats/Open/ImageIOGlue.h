// Conversions, frame lists and sizes of picture files, answered from the program's own
// open road (format detection and its readers) and writers: a file converted to TIFF or
// OpenEXR, the frames of a file (every frame of an animated GIF with its delay and loop
// count, else the one picture), and a file's picture size.
#pragma once

#include <cstdint>
#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;

/// The answer when no reader takes the file (or its picture cannot be written).
inline constexpr OSErr kImageIOUnreadable = -11;

/// The frames readImageFramesWithImageIO delivers; at most kSlots are stored.
struct ImageIOFrameList {
  static constexpr std::int64_t kSlots = 1000;
  /// 8 bits a component: xRGB, ARGB (premultiplied) for frames with transparency, or
  /// grey. The list holds a reference to each; releaseImageIOFrames releases them.
  CGContextRef contexts[kSlots] = {};
  /// Milliseconds; frame n's delay in slot n.
  std::int64_t delays[kSlots] = {};
  std::int64_t frameCount = 0;
  /// The GIF loop count, 10000 for an endless (or unstated) one; 0 for other files.
  std::int64_t loopCount = 0;
};
void releaseImageIOFrames(ImageIOFrameList* list);

/// The frames of the bytes (when given), else of the file: an animated GIF's frames as a
/// viewer composes them (the first only with firstFrameOnly), any other file's picture
/// as one frame. 0; the file's error when the reference is invalid; kImageIOUnreadable
/// when no reader takes the data.
OSErr readImageFramesWithImageIO(ODBContextManager* context, const UInt8* bytes, SInt64 length, const FSRef* file,
                                 ImageIOFrameList* list, bool firstFrameOnly);

/// The picture size of the file's first image. 0, the reference's error, or
/// kImageIOUnreadable.
OSErr getImageSizeWithImageIO(ODBContextManager* context, const FSRef* file, SInt64* width, SInt64* height);

/// The source file's first picture written to destinationPath (replaced only once the
/// new file is whole) as TIFF, or as OpenEXR (half floats, the picture's values taken
/// as sRGB and written as linear light). 0, the source reference's error, or
/// kImageIOUnreadable when no reader takes the source or the file cannot be written.
OSErr convertImageFileToTIFF(ODBContextManager* context, const FSRef* source, const std::string& destinationPath);
OSErr convertImageFileToEXR(ODBContextManager* context, const FSRef* source, const std::string& destinationPath);

}  // namespace od
