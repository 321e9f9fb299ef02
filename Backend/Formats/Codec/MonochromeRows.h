// Helpers the writers of one-bit and fixed-size formats share: any image fitted and
// centred on a white canvas of the size the format demands, that canvas dithered into
// packed one-bit rows, and the 16-bit cyclic check some handheld formats end their
// records with.
#pragma once

#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// Where a source of width × height lands on a canvas of canvasWidth × canvasHeight:
/// never enlarged; a larger source scaled to fit (drawn at exactly the canvas size when
/// the two aspects agree as whole percentages); centred, halves truncated. Top-left
/// origin, rows down.
struct FittedPlacement {
  SInt64 left = 0, top = 0, width = 0, height = 0;
};
FittedPlacement fitOntoCanvas(SInt64 width, SInt64 height, SInt64 canvasWidth, SInt64 canvasHeight);

/// A new 32-bit (X, R, G, B) canvas of the size, white, with the image drawn into the
/// placement fitOntoCanvas gives. The caller releases it; null when it cannot be made.
CGContextRef createFittedWhiteCanvas(CGContextRef image, SInt64 width, SInt64 height);

/// The image fitted onto a white width × height canvas and dithered (three-neighbour
/// diffusion) into packed one-bit rows: a set bit is black, the leftmost pixel the most
/// significant bit, rows of ceil(width / 8) bytes one after another. *rows receives a
/// sized block the caller frees with disposeMonochromeRows, *bytesPerRow its row length;
/// both stay null and 0 when the canvas or the block cannot be had.
void createMonochromeRows(CGContextRef image, SInt64 width, SInt64 height, UInt8** rows, SInt64* bytesPerRow);
void disposeMonochromeRows(UInt8** rows);

/// Advances the 16-bit check register (polynomial 0x1021) by the byte's bits, least
/// significant first.
void updateCRC16(UInt16* crc, UInt8 byte);

}  // namespace od
