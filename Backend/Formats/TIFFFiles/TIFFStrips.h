// The strips and tiles of one TIFF directory, decompressed by the directory's compression
// and put into the document's ODGWorld through the TIFF sample converters.
//
// Every offset and byte count comes from the file: each strip or tile is cut at the end
// of the data, every scratch buffer is sized by the image (never by what a count claims),
// and what lies outside is taken as empty. The decoders that keep partial images (none,
// PackBits, CCITT, LZW) report their own decoding errors and still answer true.
#pragma once

#include <string>

#include "Backend/Formats/TIFF/TIFFDirectory.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
struct ODGWorld;
struct ProgressReporter;

/// What every decoder works on. The world exists and has the size and depth the reader
/// chose; fifthChannel (or null) is an 8-bit world of the image size that receives a
/// CMYK image's fifth sample, inverted.
struct TIFFDecodeJob {
  ODBContextManager* context = nullptr;
  T_TIFFDirRecS* dir = nullptr;
  UInt8* data = nullptr;
  SInt64 length = 0;
  bool littleEndian = true;
  ODDocumentData* document = nullptr;
  ODGWorld* world = nullptr;
  ODGWorld* fifthChannel = nullptr;
  std::string fileName;
  SInt16 reportMode = 0;
  ProgressReporter* progress = nullptr;
  UInt8 cancel = 0;
  /// For the JBIG strips: the file, and the byte set once a message was shown.
  const FSRef* file = nullptr;
  UInt8* messageShown = nullptr;
};

/// Messages of the decoders.
inline constexpr SInt32 kTIFFLZWErrorMessage = 14;
inline constexpr SInt32 kTIFFPredictorMessage = 17;
inline constexpr SInt32 kTIFFJPEGErrorMessage = 20;
inline constexpr SInt32 kTIFFCCITTErrorMessage = 45;

/// One strip as it lies in the data: its start and the bytes that may be read (cut at
/// the data's end; 0 for a strip outside the data).
struct TIFFStripSpan {
  SInt64 offset = 0;
  SInt64 bytes = 0;
};
/// Strip index (from 0) of the directory; with one strip the tag values themselves.
TIFFStripSpan tiffStripSpan(const TIFFDecodeJob& job, SInt64 index);
/// Rows of every strip but the last: rowsPerStrip, or the image length when absent,
/// negative or larger.
SInt64 tiffRowsPerStrip(const T_TIFFDirRecS& dir);
/// Bytes of one decoded chunky row for the world's depth.
SInt64 tiffDecodedRowBytes(const T_TIFFDirRecS& dir, SInt64 worldBits);

// ---- Decoders, one per compression ----------------------------------------------------

bool decodeTIFFUncompressed(TIFFDecodeJob& job);
bool decodeTIFFModifiedHuffman(TIFFDecodeJob& job);
bool decodeTIFFGroup3OneDimensional(TIFFDecodeJob& job);
bool decodeTIFFGroup3TwoDimensional(TIFFDecodeJob& job);
bool decodeTIFFGroup4(TIFFDecodeJob& job);
bool decodeTIFFLZWStrips(TIFFDecodeJob& job);
bool decodeTIFFJPEG(TIFFDecodeJob& job);
bool decodeTIFFDeflate(TIFFDecodeJob& job);
bool decodeTIFFPackBits(TIFFDecodeJob& job);
bool decodeTIFFTiles(TIFFDecodeJob& job);
/// For uncompressed chunky 8-bit RGB strips or tiles that lie whole in the file at path
/// (the job's data): a row fill (CGBitmapContextSetRowFill) that reads them from the
/// file's pages as its rows are asked for, into xRGB rows with the unused byte 255, as
/// the decoders and the layer's hand-over give them. False when the directory's strips
/// or tiles do not allow it.
bool deferTIFFRGBRows(const TIFFDecodeJob& job, const char* path, CGBitmapContextRowFill* fill,
                      void (**release)(void*), void** info);
/// JBIG strips: the first strip through the outside decoder (JBIGReader.h).
bool decodeTIFFJBIG(TIFFDecodeJob& job);

// ---- Shared pieces ------------------------------------------------------------------

/// The LZW bit decoder of TIFF (new style, most significant bit first, and the old style
/// whose codes run least significant bit first, told apart by the first two bytes).
/// Decodes into destination until it is full, the end code comes or the source ends;
/// *produced (may be null) gets the bytes written. False for a code the table does not
/// hold yet (the bytes before it stay).
bool decodeTIFFLZW(const UInt8* source, SInt64 sourceLength, UInt8* destination, SInt64 destinationLength,
                   SInt32 fillOrder, SInt64* produced);
/// Whether two bytes can start TIFF LZW data (old style, or a clear code in 9 bits).
bool looksLikeTIFFLZW(UInt8 first, UInt8 second, SInt32 fillOrder);

/// Undoes horizontal differencing of 8-bit samples in the world (32-bit worlds pixel by
/// pixel, alpha too with two or more than three samples), reverses the bits of every byte
/// with FillOrder 2, and accumulates the inverted fifth channel the same way.
void undoTIFFPredictorInWorld(const T_TIFFDirRecS& dir, ODGWorld* world, ODGWorld* fifthChannel);
/// Undoes horizontal differencing in rows of raw samples in the file's byte order:
/// samples of bitsPerSample (8, 16 or 32) bits, samplesPerPixel of them per pixel.
void undoTIFFPredictorInTile(UInt8* rows, SInt64 rowBytes, SInt64 rowCount, SInt32 bitsPerSample,
                             SInt32 samplesPerPixel, bool littleEndian);
/// Every byte of the first rowCount rows bit-reversed; progress per row when asked.
void reverseBitsInWorldRows(ODGWorld* world, SInt64 rowCount, bool reportProgress, UInt8* cancel,
                            ProgressReporter* progress);

/// JPEG bytes into rows of a buffer (scale 1 none; components 1 grey bytes, 3 pixels
/// 0, R, G, B, 4 C, M, Y, K): 1 success, 2 decoder error or warning.
int decodeJPEGBytesIntoBuffer(const UInt8* bytes, SInt64 length, UInt8* destination, SInt64 destinationRowBytes,
                              SInt64 destinationRows, SInt32 scale, SInt32 components);

}  // namespace od
