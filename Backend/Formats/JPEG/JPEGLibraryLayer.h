// The thin layer between the program's JPEG features and the JPEG libraries: lossless
// transforms and crops on DCT coefficients, compression of a bitmap with the program's
// metadata segments, header reads, decoding into a caller's rows and the quality
// estimate. Every entry catches every library failure itself and returns a status code;
// nothing is thrown and no library error unwinds through the caller. No state survives
// a call, so calls may run on several threads at once on separate buffers and files.
//
// 8-bit DCT streams go through libjpeg (transforms through libturbojpeg); lossless
// (Huffman SOF3) streams through the program's own codec; 12- and 16-bit DCT streams
// fail with a diagnostic line.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Backend/Utils/ProgressReporter.h"
#include "Platform/CarbonCore/MacTypes.h"

// libjpeg's decompressor, known here by name only.
struct jpeg_decompress_struct;

namespace od {

/// Result of decoding a lossless stream at a reduced size: the caller decodes again at
/// full size.
inline constexpr int kJPEGLosslessNotScalable = -2048;
/// Result of a decode that the library gave up on (a damaged table or header, a sample
/// precision it cannot decode): its message went to the error stream, and whatever the
/// destination holds is no picture of the stream.
inline constexpr int kJPEGDecodeFailed = -1;

/// Transforms a whole JPEG stream in memory. angle: 0 re-encode, 90/180/270 clockwise
/// rotation, -1 horizontal flip, -2 vertical flip, -3 transverse (the mirror across the
/// anti-diagonal), -4 transpose (the mirror across the diagonal). *length holds the output capacity on
/// entry and the length produced on success (unchanged on failure). Every APPn and COM
/// segment is kept; partial edge blocks are trimmed when a side is not a multiple of 8.
/// 0 or -1 (library failure, output larger than the capacity, unknown angle).
int transformJPEGStreamLossless(const UInt8* input, std::size_t inputLength, UInt8* output, std::size_t* length,
                                int angle);
/// The same into a vector sized to the turned stream (no buffer of a guessed capacity):
/// 0, or -1 with *output left as it was.
int transformJPEGStreamLossless(const UInt8* input, std::size_t inputLength, int angle, std::vector<UInt8>* output);
/// Whether the transform of the angle keeps every pixel of the stream (jpegtran's
/// -perfect rule): each side the transform carries onto the right or bottom edge is a
/// whole number of the frame's MCUs, so that no partial edge block is trimmed. False
/// for a stream whose frame cannot be read or an unknown angle.
bool jpegTransformIsPerfect(const UInt8* input, std::size_t inputLength, int angle);
/// The same from a file into a new file (angle 0 is not offered). 0, -43 when either file
/// cannot be opened, -1 on a library failure. The output replaces its target only whole.
int transformJPEGFileToFile(const char* inputPath, const char* outputPath, int angle);
/// Lossless crop of a file into a new file; the corner moves up and left onto the iMCU
/// grid and the size grows by the same amount. 0, -43, -1 as above.
int cropJPEGFileToFile(const char* inputPath, const char* outputPath, int width, int height, int x, int y);

/// The longest side a JPEG file may have (libjpeg's limit; the format's own 16-bit
/// fields would allow 65,535).
inline constexpr int kJPEGMaximumSide = 65500;
/// libjpeg's own words for a picture with a longer side: "Maximum supported image
/// dimension is 65500 pixels".
std::string jpegSideLimitMessage();

/// Writes a bitmap as a JPEG file with the metadata segments (EXIF, XMP, ICC chunks,
/// Photoshop resources, comment, in this order). colorModel 1 grey, 3 RGB, 4 CMYK;
/// coding 0 sequential, 1 progressive, 2 lossless; rowBuffer holds width x components
/// bytes. 0 when every row was written, the cancel flag when the reporter raised it on
/// the last row, 1 when the file cannot be created, -34 on a library failure (a cancel
/// before the last row included), -50 for an XMP packet too large to write at all. An
/// XMP packet too large for one segment is written as extended XMP (XMPSegments.h). The
/// file replaces its target only when complete.
int compressPixelsToJPEGFile(const char* path, const UInt8* pixels, int colorModel, int sourceBitsPerPixel,
                             std::size_t sourceBytesPerRow, int width, int height, int quality, int coding,
                             UInt8* rowBuffer, const RGBColor* palette, int horizontalDensity, int verticalDensity,
                             const UInt8* comment, std::size_t commentLength, const UInt8* photoshopResources,
                             std::size_t photoshopLength, const UInt8* exif, std::size_t exifLength, const UInt8* icc,
                             std::size_t iccLength, const char* xmp, std::size_t xmpLength, int progressOn,
                             ProgressReporter* reporter, int chromaSubsampling, int jfifSwitch,
                             int densityUnit = 1);
/// The JFIF density of the JPEG file at path when its unit is 0 (no unit, the numbers an
/// aspect ratio): true with the two numbers; false for another unit, no JFIF header or
/// no JPEG. A rewrite keeps such a density as it stood rather than make it dots per inch.
bool readJFIFAspectOfFile(const char* path, int* horizontal, int* vertical);

/// Header reads: every output 0 first; 1 with width, height and component count, else 0.
int readJPEGStreamHeader(const UInt8* bytes, std::size_t length, int* width, int* height, int* components,
                         int* reserved);
int readJPEGFileHeader(const char* path, int* width, int* height, int* components, int* reserved);
/// The MCU of the file's frame in pixels (8 x the largest sampling factor each way, 8 x 8
/// for grey): the grid a lossless turn keeps whole. False, both 0, when no frame is read.
bool readJPEGFileMCUSize(const char* path, int* mcuWidth, int* mcuHeight);

/// Decodes into the destination, whose size is destinationBytesPerRow x destinationRows:
/// neither is ever written past. scaleDenominator 1 (float DCT) or 2, 4, 8 (fast DCT, no
/// fancy upsampling or smoothing). wantedComponents 1 (grey bytes), 3 (0, R, G, B), 4
/// (C, M, Y, K), anything else the stream's own count. significantBits 11 or 12 sets the
/// shift of lossless samples; invert turns 4-component samples into 255 - v. Outputs the
/// largest sampling factors and, when quality is given, the estimated quality.
/// 1 success, 2 decoded with warnings (data that ends early included; decoded rows stay;
/// also when the destination holds fewer rows than the image), kJPEGDecodeFailed,
/// kJPEGLosslessNotScalable.
int decodeJPEGStreamToRows(const UInt8* bytes, std::size_t length, UInt8* destination,
                           std::size_t destinationBytesPerRow, std::size_t destinationRows, int scaleDenominator,
                           int wantedComponents, int* horizontalSampling, int* verticalSampling, int significantBits,
                           int invert, int* quality);
/// Rows that a decoder makes room for as it decodes them (C allocation: free data with
/// std::free), so that a stream whose scan ends early costs the rows it reached.
struct JPEGGrowingRows {
  UInt8* data = nullptr;
  std::size_t bytesPerRow = 0;  // set by the caller
  std::size_t limit = 0;        // the most rows the caller's budget holds
  std::size_t capacity = 0;     // rows allocated
  std::size_t rows = 0;         // rows decoded
  bool dataEnded = false;       // a scan ended before the picture did
  bool endMarkerMissing = false;  // the data ended after every scan whole, the end marker not there
  bool refused = false;         // the picture needs more rows than limit (or memory)
  // The library's first warning that the coded data is corrupt ("Corrupt JPEG data: …"),
  // empty when none came; the library does not print it itself for these rows.
  char corruptData[200] = {};
};
/// decodeJPEGStreamToRows into rows that grow as they are decoded. The rows of a single
/// scan that ends early (the data's end or a marker other than a restart, end marker or
/// not) stop a few rows after it, and dataEnded is set; a stream of several scans is
/// decoded whole and only marked. kJPEGDecodeFailed also when the rows would pass their
/// limit (refused).
int decodeJPEGStreamToGrowingRows(const UInt8* bytes, std::size_t length, JPEGGrowingRows* rows,
                                  int scaleDenominator, int wantedComponents, int* horizontalSampling,
                                  int* verticalSampling, int invert, int* quality);
/// Takes now the room decodeJPEGStreamToGrowingRows would take at its first row, for a
/// picture of pictureRows rows decoded from dataBytes of stream, so that a caller knows
/// the rows' address before the decode starts. True when it holds all pictureRows rows
/// (the decode then never moves them); false when it holds fewer or none (refused stays
/// unset: the decode decides).
bool reserveJPEGGrowingRows(JPEGGrowingRows* rows, std::size_t pictureRows, std::size_t dataBytes);

/// The entry of the JPEG reading path that the TIFF decoders use: forwards unchanged.
int decodeJPEGToRowBuffer(const UInt8* bytes, std::size_t length, UInt8* destination,
                          std::size_t destinationBytesPerRow, std::size_t destinationRows, int scaleDenominator,
                          int wantedComponents, int* horizontalSampling, int* verticalSampling, int significantBits,
                          int invert, int* quality);

/// The file form: 8-bit samples, the stream's own component count, no inversion.
/// 0 when the file cannot be opened, 1 success, 2 warnings, kJPEGDecodeFailed.
int decodeJPEGFileToRows(const char* path, UInt8* destination, std::size_t destinationBytesPerRow,
                         std::size_t destinationRows, int scaleDenominator, int* horizontalSampling,
                         int* verticalSampling);
int decodeJPEGFileIntoBuffer(const char* path, UInt8* destination, std::size_t destinationBytesPerRow,
                             std::size_t destinationRows, int scaleDenominator, int* horizontalSampling,
                             int* verticalSampling);

/// Quality 1 to 100 from the quantisation tables of a decompressor whose header was read,
/// -1 when they match no standard quality (or table 0 is missing).
void estimateJPEGQuality(jpeg_decompress_struct* decompressor, int* quality);

/// The linked library's version and notice texts as length-prefixed strings.
void getJPEGLibraryVersionTexts(Str255 version, Str255 notice);

}  // namespace od
