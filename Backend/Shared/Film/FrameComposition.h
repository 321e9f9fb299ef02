// Composition of animation frames: readers deliver each frame at its own size, placed
// by its FrameRect and followed by its disposal method; the rest of the system works on
// frames that each hold the whole picture of their moment. These operations turn the
// first kind into the second, and grow the image when frames reach outside it.
#pragma once

#include "Backend/Shared/ImageRecord/ODDocumentData.h"

namespace od {

/// GIF disposal methods (graphic control extension bits 2-4).
enum : SInt32 {
  kGIFDisposalNone = 0,
  kGIFDisposalKeep = 1,
  kGIFDisposalBackground = 2,
  kGIFDisposalPrevious = 3,
};

/// Composes every frame onto the image in order and stores each composite as the frame
/// (its context becomes the image with its alpha; FrameRect the whole image, OrgFrameRect
/// the frame's place before). A frame with disposal method 3 leaves its place as it was
/// before the frame was drawn. Afterwards the image shows the frame it showed before:
/// the first one for a document that showed frame 0. A frame that leaves the picture as
/// the frame before left it shares that frame's composite. With a budget of 0 or more,
/// every distinct composite is charged its bytes, and the film ends before the first
/// frame after frame 0 whose composite the budget cannot pay for.
void expandFramesToFullCanvas(ODDocumentData* document, SInt64 budget = -1);

/// Draws the frames after the shown one (from the first when target lies at or before
/// it) up to target onto the image, each after the disposal of the frame before it, and
/// makes target the shown frame. Disposal method 3 is composed like 1 here: what lay
/// beneath the frame is known only while expanding.
void composeFilmFramesUpTo(ODDocumentData* document, SInt64 target);

/// Grows the image by margins filled with palette entry fillIndex; the image keeps its
/// pixels at (addLeft, addTop). The alpha context grows with it, its margins transparent.
/// Nothing happens when the new width or height would be 0 or less.
void enlargeCanvasForFrames(ODDocumentData* document, SInt64 addLeft, SInt64 addTop, SInt64 addRight,
                            SInt64 addBottom, SInt32 fillIndex);

}  // namespace od
