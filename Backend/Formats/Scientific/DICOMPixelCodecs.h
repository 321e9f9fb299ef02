// Compressed DICOM pixel data that the JPEG and JPEG 2000 readers do not take: RLE
// (decoded here) and, through GDCM in a process of its own, lossless and 12-bit JPEG and
// JPEG-LS.
#pragma once

#include <vector>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

struct DICOMDataSet;

/// The first frame's RLE fragment as raw samples: 16-bit words high byte first, colour
/// one plane after the other. completePixels: how many pixels every segment reached (all
/// of them unless the fragment is cut short). False for a damaged header or a size beyond
/// the budget. *damaged: a segment's runs do not end where the next segment's offset (or
/// the fragment) says.
bool decodeDICOMRLE(const UInt8* fragment, SInt64 length, const DICOMDataSet& set, std::vector<UInt8>* out,
                    SInt64* completePixels,
                    bool* damaged = nullptr);

/// The first frame decoded by GDCM from the whole file, as samples in the file's layout:
/// bigEndian and planar say how they lie. False when GDCM cannot decode it (or ends its
/// process), when the decoder is not installed, or when its size is beyond what the data
/// may buy. The decoder runs within the address space of the picture's budget; when it
/// ran and failed (or answered what the data set does not describe), *damaged is set:
/// the pixel data is damaged, not merely of a kind left undecoded. *corrupt is set with
/// it when the decoder answered samples but the JPEG library called the data corrupt.
bool decodeDICOMElsewhere(const UInt8* bytes, SInt64 length, const DICOMDataSet& set, std::vector<UInt8>* out,
                          bool* bigEndian, SInt32* planar, bool* damaged = nullptr, bool* corrupt = nullptr);

}  // namespace od
