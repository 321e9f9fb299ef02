// Calls into editing kernels that are being written alongside these operations: the
// magic-pen region finder, the ready-to-draw composition, colour sampling and the
// luminance-into-green channel kernel. Each stand-in does the plain job its caller
// needs until the real kernel takes its place.
#pragma once

#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;

/// The magic-pen selection: not available yet, selects nothing.
void selectWithMagicPenStandIn(ODBContextManager* context, ODDocumentData* document, bool extend, double x, double y);

/// The ready-to-draw context brought up to date: the layers composed over the
/// background into ImageReadyToDraw (the record keeps it); null when the document has
/// no pixels.
CGContextRef updateReadyToDrawContextStandIn(ODBContextManager* context, ODDocumentData* document);

/// The mean of the (2r + 1)² square around (x, y) with r = n - 1 (0 for 16 bits per
/// pixel or less), coordinates clamped to the context; *index is the red mean at 8 bits
/// per pixel, else 0. Colours at 8 bits per component are widened by 257.
void averageColorInContextStandIn(CGContextRef context, SInt32 x, SInt32 y, SInt32* index, RGBColor* color,
                                  SInt32 n);
/// The same on the document: the floating selection where the point lies in it, else
/// the current layer.
void averageDocumentColorAtPointStandIn(ODDocumentData* document, SInt32 x, SInt32 y, SInt32* index,
                                        RGBColor* color, SInt32 n);

/// Writes (30 R + 59 G + 11 B) / 100 of each source pixel into the green component of
/// the destination, row by row from the top-left corners, over the overlap of both.
/// Both must be RGB of the same component size (32 or 64 bits per pixel).
void copyLuminanceIntoGreenChannelStandIn(CGContextRef source, CGContextRef destination);

}  // namespace od
