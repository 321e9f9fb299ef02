// Conversions between animation films, stereo pairs and single images: the 3D output
// formats frame packing (1920 x 2205), row-interleaved and half side-by-side, the
// red-cyan and red-blue anaglyphs, swapping the two views, the filmstrip of all frames,
// three frames into the red, green and blue channels, and reversing a film's frames.
//
// Views: for a film of two or more frames, view i is frame i; for a side-by-side image
// (_is3D) view 0 is the left half when _3DMode is 0, else the right half, and view 1
// the other half; for any other image both views are the whole image.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Backend/Shared/ImageRecord/ODDocumentData.h"

namespace od {

class ODBContextManager;

inline constexpr SInt16 kUndoActionSwapViews = 93;
inline constexpr SInt16 kUndoActionAnaglyph = 94;
inline constexpr const char* kSwapFramesDuringConversionKey = "ODSwapFramesDuringConversion";
inline constexpr SInt64 kFramePackingWidth = 1920;
inline constexpr SInt64 kFramePackingHeight = 2205;
inline constexpr SInt64 kFramePackingGap = 45;

bool convertStereoToFramePacking(ODBContextManager* context, ODDocumentData* document);
bool convertStereoToInterleaved(ODBContextManager* context, ODDocumentData* document, bool to1080);
bool convertStereoToHalfSideBySide(ODBContextManager* context, ODDocumentData* document);
/// One row of the anaglyph: red from the red half, green and blue from the other (for
/// red-blue green is the mean of both halves). Pixels of 4 components of 8 or 16 bits.
void anaglyphRow(const std::uint8_t* redHalf, const std::uint8_t* otherHalf, std::uint8_t* destination,
                 std::size_t width, int bitsPerComponent, bool redBlue);
bool convertStereoToAnaglyph(ODBContextManager* context, ODDocumentData* document, bool redBlue, bool noUndo);
void swapStereoViews(ODBContextManager* context, ODDocumentData* document);
bool convertFilmToFilmstrip(ODBContextManager* context, ODDocumentData* document);
/// convertFilmToFilmstrip, then swapStereoViews: frame 1 left, frame 0 right.
bool convertTwoImagesToSideBySide(ODBContextManager* context, ODDocumentData* document);
/// Frames 0, 1 and 2 into red, green and blue, each within its FrameRect, the rest white.
bool convertFilmToRGBChannels(ODBContextManager* context, ODDocumentData* document);
void reverseFilmFrameOrder(ODBContextManager* context, ODDocumentData* document, bool recordUndo);

}  // namespace od
