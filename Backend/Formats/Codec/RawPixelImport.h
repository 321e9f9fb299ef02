// Pixel data without a file format around it, taken as a picture of a geometry the caller
// knows: grey samples of 1 to 64 bits (integers and IEEE floats), direct colour in 16-bit
// and byte layouts, interleaved or one plane per channel, and colour filter mosaics.
// Readers that parse their own header hand their pixels here; readRawImage imports files
// named RAW or RGB that nothing else recognised, with the geometry the user gave.
#pragma once

#include "Backend/Formats/Codec/CodecFrame.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;

/// colorMode.
inline constexpr SInt32 kRawColorGray = 0;
inline constexpr SInt32 kRawColorDirect = 1;
/// Grey sample formats (mode with kRawColorGray).
inline constexpr SInt32 kRawGray1Bit = 0;
inline constexpr SInt32 kRawGray2Bit = 1;
inline constexpr SInt32 kRawGray4Bit = 2;
inline constexpr SInt32 kRawGray8Bit = 3;
inline constexpr SInt32 kRawGrayUnsigned16 = 4;
inline constexpr SInt32 kRawGraySigned16 = 5;
inline constexpr SInt32 kRawGraySigned32 = 6;
inline constexpr SInt32 kRawGraySigned32Too = 7;
inline constexpr SInt32 kRawGrayFloat = 8;
inline constexpr SInt32 kRawGrayDouble = 9;
/// Direct modes (mode with kRawColorDirect): 16-bit pixels, or byte channels.
inline constexpr SInt32 kRawDirect16Bit = 0;
inline constexpr SInt32 kRawDirectBytes = 1;
/// Sub modes of kRawDirectBytes (and the mosaics of any direct mode).
inline constexpr SInt32 kRawRGB = 0;
inline constexpr SInt32 kRawBGR = 1;
inline constexpr SInt32 kRawARGB = 2;
inline constexpr SInt32 kRawBGRA = 3;
inline constexpr SInt32 kRawMosaicRedFirst = 4;
inline constexpr SInt32 kRawMosaicGreenFirst = 5;
/// byteOrder.
inline constexpr SInt32 kRawByteOrderBigEndian = 0;
inline constexpr SInt32 kRawByteOrderLittleEndian = 1;

/// The geometry of the data.
struct RawImportParameters {
  SInt64 width = 512;
  SInt64 height = 512;
  SInt32 colorMode = kRawColorGray;
  SInt32 mode = kRawGray8Bit;
  /// Channel layout of kRawDirectBytes; alpha choice of kRawDirect16Bit (0 keeps alpha).
  SInt32 subMode = kRawRGB;
  /// kRawDirect16Bit: 0 four bits per channel (red, green, blue, alpha from the top),
  /// otherwise 5-5-5 red, green, blue.
  SInt32 direct16BitMode = 0;
  SInt32 byteOrder = kRawByteOrderBigEndian;
  /// Where the first pixel lies; its absolute value is used.
  SInt64 offset = 0;
  /// kRawDirectBytes: channels interleaved per pixel (else one plane per channel).
  bool interleaved = true;
  /// Several images one after the other become an animation, one frame each.
  bool frames = false;
  /// Grey data whose 0 is white (the import dialog's "0 is black" switched off).
  bool whiteIsZero = false;
};

/// The data become the document's picture (Format = formatCode). Sides are clamped to
/// 1..16,384 (packed grey widths rounded up to whole bytes); samples at or past length
/// read as 0. Grey samples wider than 8 bits are mapped from their range (normal float
/// samples from 0..1 with "ODDicomImportNormalFloatAndDouble") to 16 bits
/// ("ODRAWImportDeepGray") or 8. False for a picture beyond the data's budget (reported),
/// a layout that does not exist, or a cancel (the image removed).
bool importRawPixelData(ODBContextManager* context, ODDocumentData* document, OSType formatCode,
                        const UInt8* bytes, SInt64 length, const RawImportParameters& parameters,
                        int alertKind = 1, ProgressReporter* progress = nullptr);

/// The import settings the user last chose ("importRawWidth", "importRawHeight",
/// "importRawOffset", "importRawColorMode", "importRawGrayscaleMode",
/// "importRawDirectMode", "importRawDirectSubMode", "importRawDirectInterlaced",
/// "importRawNumberFormat", "rawImportFrames", "ODRAWImportDirect16BitMode").
RawImportParameters storedRawImportParameters(ODBContextManager* context);

/// The stretch settings of deep samples the parameter record holds (FITS files and the
/// raw import share them): about the mean (statistic, the default) from belowDeviations
/// under it to aboveDeviations over it, else between the extremes; the FITS reader takes
/// every step-th sample for them.
struct DeepSampleStretch {
  bool statistic = true;
  double belowDeviations = 1;
  double aboveDeviations = 3;
  SInt64 step = 100;
};
DeepSampleStretch deepSampleStretch(ODBContextManager* context);

/// The bytes a raw import works on: the reader's data record the import dialog previews.
struct RawImportRecord {
  const UInt8* bytes = nullptr;
  SInt64 length = 0;
};

/// The record's bytes imported with these settings into a temporary document (nothing
/// reported): its current layer's image context, retained for the caller, and the
/// context's rectangle. False, with a null context and an empty rectangle, when the import
/// fails.
bool renderRawImportPreview(ODBContextManager* context, const RawImportRecord& record,
                            const RawImportParameters& parameters, CGContextRef* outContext, CGRect* outRect);
/// The size of the record's data in bytes (0 for none).
SInt64 rawImportRecordDataSize(const RawImportRecord& record);

/// Files named RAW or RGB (any name without probing): asks for the geometry unless
/// asked is set or the batch already answered (runAnswered, set here for the rest of the
/// batch), then imports with the stored settings; "RAW" into Verfahren, type 'RAW '.
bool readRawImage(const CodecReadArgs& args, bool probing, bool asked, SInt32* runAnswered);

}  // namespace od
