// Planetary images with a PDS label (IMQ, IMG, IBG), their MOC fragments, and the IHead
// raster of NIST PCT files.
#pragma once

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

struct ODGWorld;

/// Reads the label and the 8-bit samples it describes into a new 8-bit world (*world,
/// the caller's), with a grey ramp palette. 1 on success, 0 otherwise; offsets and
/// fragment rows are held to the data and the picture.
int readPDSLabelImage(const UInt8* bytes, SInt64 length, SInt64* width, SInt64* height, SInt64* bitsPerSample,
                      ODGWorld** world, RGBColor* palette, SInt64* labelLength, SInt64 worldBudget);

/// The reader: names ending in .IMQ, .IMG or .IBG whose data begins with a PDS label
/// (or whose second line does); the label goes into the comment.
bool readPDSImage(const CodecReadArgs& args);

/// Decodes a NIST IHead raster (header length 288, 8 bits a pixel) into a new 8-bit
/// world with a grey ramp palette; 0 on success, -1 for data it does not take.
int readNISTIHeadRaster(const UInt8* bytes, SInt64 length, ODGWorld** world, RGBColor* palette, SInt64* density,
                        SInt64 worldBudget);

}  // namespace od
