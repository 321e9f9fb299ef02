// The picture data the duplicate finder compares image files by: one set of comparison
// buffers from the start to the end of a run (two 200 x 200 contexts, colour and grey,
// and the compare buffer), and per file either a colour fingerprint (the 512-bin
// histogram the progress dialog draws, then the layout signature compared) or a small
// raw pixel copy ("duplicateUseMoreMemory"; grey with "compareGrayscale"). One run at a
// time; the calls come from the comparator's one loading thread.
#pragma once

#include "Backend/Formats/Metadata/ComparisonSignatures.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;

/// Side of the comparison contexts.
inline constexpr std::size_t kCompareSide = 200;
/// Compare sizes: the fingerprint, the colour sample and the grey copy.
inline constexpr std::size_t kFingerprintBytes = kColorHistogramSignatureBytes + kLayoutSignatureBytes;
inline constexpr std::size_t kColourSampleBytes = 30000;
inline constexpr std::size_t kGreyCopyBytes = 40000;

/// Makes the buffers and switches XMPActive off for the run. 0, or -108 (reported, all
/// freed) when a context or the compare buffer cannot be had.
OSErr beginFilesComparing(ODBContextManager* context);
/// Frees the buffers and puts XMPActive back.
void endFilesComparing(ODBContextManager* context);
/// The compare bytes of the file in *buffer (valid until the next call), the colour
/// context holding its picture (shared, not retained) and whether its layer has an
/// alpha context. The number of compare bytes; 0 when the file cannot be opened or no
/// run has begun.
std::size_t getCompareDataOfFile(ODBContextManager* context, const UInt8** buffer, CGContextRef* colourContext,
                                 bool* hasAlpha, FSRef file);

}  // namespace od
