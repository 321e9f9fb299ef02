// The structure of a classic TIFF file held in memory (32-bit offsets, 16-bit entry
// counts, 12-byte entries): the value readers of a directory entry, the directory record
// and the directory parser, the one place where TIFF tags are interpreted. The reader,
// the strip decoders and the sample converters only read the record it fills.
//
// Every offset, count and value of the file is hostile: each read is checked against
// the data's length and what lies beyond it is taken as absent.
#pragma once

#include <cstdint>
#include <string>

#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;

// Field types.
inline constexpr SInt16 kTIFFTypeByte = 1;
inline constexpr SInt16 kTIFFTypeASCII = 2;
inline constexpr SInt16 kTIFFTypeShort = 3;
inline constexpr SInt16 kTIFFTypeLong = 4;
inline constexpr SInt16 kTIFFTypeRational = 5;
inline constexpr SInt16 kTIFFTypeUndefined = 7;
inline constexpr SInt16 kTIFFTypeFloat = 11;

/// Entries a directory may have to be read.
inline constexpr SInt32 kTIFFMaxDirectoryEntries = 260;
/// Room of the ignored-tag list.
inline constexpr SInt32 kTIFFMaxIgnoredTags = 127;

/// One colour-map entry.
struct TIFFColorMapEntry {
  UInt16 red;
  UInt16 green;
  UInt16 blue;
};

/// An entry kept as its count and its value field (a value, or the values' offset).
struct TIFFCountAndValue {
  SInt32 count;
  SInt32 value;
};

/// One image file directory, as the parser leaves it. Blocks (geoAsciiParams,
/// colorMapHighBytes, transferFunction) are SizedBlocks and layerTransparency a grey
/// bitmap context, owned by the record's user: disposeTIFFDirRecord frees them.
struct T_TIFFDirRecS {
  SInt32 imageKind;  // -1 none yet; 1 bilevel, 2 grey, 3 palette, 4 RGB, 5 CMYK, 6 YCbCr, 8 CIELab
  SInt32 newSubfileType;
  SInt32 imageWidth;
  SInt32 imageLength;
  SInt32 totalBits;
  SInt32 samplesPerPixel;
  SInt32 bitsPerSampleCount;
  SInt32 bitsPerSample[128];
  bool chunky;
  SInt32 sampleFormat;
  SInt32 sampleFormats[10];
  bool hasColorMap;
  /// The values the ColorMap entry declares (three planes), 0 without one.
  SInt64 colorMapCount;
  TIFFColorMapEntry colorMap[256];
  SInt32 predictor;
  SInt32 compression;
  SInt32 photometric;
  SInt32 threshholding;
  SInt32 fillOrder;
  bool stripOffsetsPresent;
  SInt16 stripOffsetsType;
  SInt32 stripOffsetsValue;
  SInt32 stripCount;
  bool stripByteCountsPresent;
  SInt16 stripByteCountsType;
  SInt32 stripByteCountsValue;
  SInt32 stripByteCountsCount;
  bool rowsPerStripPresent;
  SInt32 rowsPerStrip;
  bool tiled;
  SInt64 tileWidth;
  SInt64 tileLength;
  SInt16 tileOffsetsType;
  SInt32 tileOffsetsValue;
  SInt32 tileCount;
  SInt16 tileByteCountsType;
  SInt32 tileByteCountsValue;
  SInt32 tileByteCountsCount;
  bool tileByteCountsPresent;  // the entry is there, whatever its count
  SInt32 orientation;
  bool orientationSeen;
  SInt16 resolutionUnit;
  double xResolution;
  double yResolution;
  bool t4OneDimensional;
  bool t4UncompressedMode;
  bool t4FillBits;
  bool t6UncompressedMode;
  SInt32 jpegProc;
  SInt32 jpegInterchangeFormat;
  SInt32 jpegInterchangeFormatLength;
  SInt32 jpegRestartInterval;
  TIFFCountAndValue jpegLosslessPredictors;
  TIFFCountAndValue jpegPointTransforms;
  TIFFCountAndValue jpegQTables;
  TIFFCountAndValue jpegDCTables;
  TIFFCountAndValue jpegACTables;
  SInt32 jpegTablesCount;
  SInt32 jpegTablesOffset;
  SInt32 yCbCrSubsamplingH;
  SInt32 yCbCrSubsamplingV;
  SInt32 yCbCrPositioning;
  double lumaRed;
  double lumaGreen;
  double lumaBlue;
  SInt32 exifIFDOffset;
  SInt32 exifIFDCount;
  const UInt8* exifIFDData;  // into the parsed data; null when the offset lies outside
  SInt32 iccProfileLength;
  SInt32 iccProfileOffset;
  SInt32 exifColorSpace;
  SInt32 extraSamples;
  void* geoAsciiParams;  // SizedBlock
  SInt32 geoAsciiParamsLength;
  SInt16 geoKeys[100];
  SInt32 geoKeyCount;  // as the file declares it; at most 100 are kept
  double modelTiepoints[100];
  SInt32 modelTiepointCount;
  double modelPixelScale[100];
  SInt32 modelPixelScaleCount;
  UInt8* colorMapHighBytes;  // SizedBlock: red, green, blue high bytes per entry
  SInt32 transferFunctionCount;
  void* transferFunction;  // SizedBlock of big-endian 16-bit values
  double xPosition;
  double yPosition;
  CGContextRef layerTransparency;  // grey, 255 transparent
  SInt64 minSampleValues[10];
  SInt64 maxSampleValues[10];
  double sMinSampleValue;
  double sMaxSampleValue;
  // A strip or tile array (offsets or byte counts) claims more values than the data
  // holds from its offset on: the directory is damaged and its image cannot be decoded.
  bool arraysBeyondData;
  // The directory's entries run past the end of the data: the file was cut inside it.
  bool entriesCut;
  // An entry of the directory has a type no TIFF defines: its size cannot be told, so
  // neither can the file's layout when the strip or tile byte counts must be estimated.
  bool entryOfUnknownType;
  // An entry the layout hangs on (width, length, compression, photometric
  // interpretation, fill order, samples per pixel, rows per strip, planar configuration,
  // predictor, tile width or length) holds other than the one value it has.
  bool layoutEntryMiscounted;
};

/// Clears the record and sets the initial values (imageKind -1, totalBits 1, ...).
/// Whatever it owned is not freed.
void initTIFFDirRecord(T_TIFFDirRecS* dir);
/// Frees the blocks and the context the record owns and clears those fields.
void disposeTIFFDirRecord(T_TIFFDirRecS* dir);

/// The tags the parser did not act on, collected over the top-level directory.
struct TIFFIgnoredTags {
  SInt32 count = 0;
  UInt16 tags[kTIFFMaxIgnoredTags] = {};
};

/// What one call of parseTIFFDirectory does besides reading the directory.
struct TIFFParseFlags {
  bool initialise = false;             // clear the record first (and create the EXIF record)
  bool followSubDirectories = false;   // act on the Exif and GPS pointers
  bool followChain = false;            // go on with the next directory of the chain
  bool reportCorrupt = false;          // message 100 for a bad entry count
  bool recordUnknown = false;          // collect unknown tags
  bool exifEnabled = false;            // keep EXIF data in the document
  bool metadataOnly = false;           // skip the image-structure tags (Exif directory)
  bool captionFromDescription = false; // ImageDescription into the IPTC caption
  bool descriptionIsComment = true;    // ImageDescription as the comment, when it has none
  bool quiet = false;                  // no message 100 even with reportCorrupt
};

// ---- Value readers ----------------------------------------------------------------------
// The cursor stands on the entry's count field (readTIFFEntryCount) or value field (the
// others). Bytes beyond the data read as 0.

/// SHORT: the low-order 16 bits of the count field as a signed number; other types the
/// whole 32-bit field. The cursor moves to the value field.
SInt32 readTIFFEntryCount(const UInt8* data, SInt64 length, SInt64* cursor, bool littleEndian, SInt16 type);
/// SHORT: signed 16 bits; other types signed 32 bits. The cursor moves past what was read.
SInt32 readTIFFEntryValue(const UInt8* data, SInt64 length, SInt64* cursor, bool littleEndian, SInt16 type);
/// SHORT: unsigned 16 bits; other types signed 32 bits. The cursor moves past what was read.
SInt32 readTIFFDimension(const UInt8* data, SInt64 length, SInt64* cursor, bool littleEndian, SInt16 type);
/// The value field is the offset of a numerator and a denominator (signed 32 bits each).
/// 1.0 when the offset is negative or the 8 bytes end beyond the data; false (the value
/// absent, *out untouched) for a zero denominator. The cursor stays.
bool readTIFFRational(const UInt8* data, const SInt64* cursor, bool littleEndian, SInt64 length, double* out);
/// The index-th element (from 1) of a SHORT or LONG array at offset; 0 when it would end
/// beyond the data or the type is neither.
SInt64 readTIFFArrayElement(const UInt8* data, bool littleEndian, SInt16 type, SInt64 offset, SInt64 index,
                            SInt64 length);

/// Stores the ASCII entry whose count field stands at the cursor into the document's EXIF
/// record, section 0, type 2, when the text lies wholly within the data. Nothing until the
/// metadata engine installed its operations.
void storeTIFFTextTagInEXIF(ODBContextManager* context, ODDocumentData* document, const UInt8* data,
                            SInt64 cursor, bool littleEndian, UInt16 tag, SInt64 length);

/// Reads the directory at *cursor (and, with followChain, the chain after it) into dir.
/// *cursor ends behind the last entry read. The value positions of tags 514 and 513 go to
/// the two outputs (either may be null). fileName is the file's display name.
void parseTIFFDirectory(ODBContextManager* context, const UInt8* data, SInt64 length, SInt64* cursor,
                        bool littleEndian, T_TIFFDirRecS* dir, ODDocumentData* document,
                        const TIFFParseFlags& flags, TIFFIgnoredTags* ignored, SInt16 reportMode,
                        const std::string& fileName, SInt64* jpegLengthPosition, SInt64* jpegOffsetPosition);

}  // namespace od
