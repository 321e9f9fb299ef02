// DICOM pictures into the image record: the data set's pixels (the first frame), grey
// samples mapped through a window to 8 or 16 bits, RGB, and compressed pixel data
// through the JPEG, JPEG 2000 and RLE decoders. While an interactive open maps 16-bit
// samples to 8 bits the window dialog may change the window: it works through
// DICOMPreviewRecord and the three operations below.
#pragma once

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// The answers a batch keeps for all its DICOM files (the caller's use-for-all record).
struct DICOMBatchAnswers {
  /// Apply the computed window to every further file without asking.
  SInt32* useForAll = nullptr;
  /// Apply min and max to every further file.
  SInt32* useThisForAll = nullptr;
  double* min = nullptr;
  double* max = nullptr;
};

/// How the grey samples lie in the file: one or two bytes each, byte order, sign and the
/// bits that hold the value.
struct DICOMSampleLayout {
  const UInt8* bytes = nullptr;
  /// Samples that lie wholly within the data.
  SInt64 count = 0;
  SInt32 bytesPerSample = 2;
  bool bigEndian = false;
  bool isSigned = false;
  SInt32 bitsStored = 16;
  /// The lowest of the stored bits in a sample's word (HighBit + 1 - BitsStored).
  SInt32 lowBit = 0;
  /// MONOCHROME1: the lowest value is white.
  bool inverted = false;
};

/// What the window dialog previews with; lives on the reader's stack while it runs.
/// low, high, centre and width are in stored sample units.
struct DICOMPreviewRecord {
  double low = 0;
  double high = 0;
  DICOMSampleLayout samples;
  /// The current layer's image, into which the window is drawn.
  CGContextRef imageContext = nullptr;
  double centre = 0;
  double width = 0;
  /// The rescale intercept rounded to the nearest integer.
  SInt32 intercept = 0;
  /// The exact rescale: modality value = stored × slope + rescaleIntercept.
  double rescaleIntercept = 0;
  double rescaleSlope = 1;
  SInt64 pixelWidth = 0;
  SInt64 pixelHeight = 0;
};

/// A copy of the record's image context; the caller releases it.
CGContextRef copyDICOMPreviewContext(const DICOMPreviewRecord* record);
/// The document's width and height.
void getDocumentSizeForDICOMPreview(ODDocumentData* document, double* width, double* height);
/// The window of centre and width (modality units, as the dialog shows them): when it
/// differs from the record's, it is stored and every sample is drawn again as 8 bits.
void setDICOMPreviewWindow(DICOMPreviewRecord* record, double centre, double width);

/// Maps samples through the window [low, high] (stored units) to 8 or 16 bits: round((s
/// − low) × max / (high − low)) clamped; a window without width splits at low.
UInt16 mapDICOMSample(double sample, double low, double high, UInt16 maxValue);
/// The window of the samples' statistics: mean − σ to mean + 3σ over at most about 20,000
/// evenly spaced samples.
void dicomStatisticalWindow(const DICOMSampleLayout& samples, SInt64 pixelCount, double* low, double* high);

/// Reads a DICOM file. probing: format detection calls and the reader may decline.
/// answers may be null (no batch).
bool readDICOMImage(const CodecReadArgs& args, bool probing, const DICOMBatchAnswers* answers);

}  // namespace od
