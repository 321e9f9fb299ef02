// Writing an image as a PNG file: colour type chosen from the bitmap and the image
// (bilevel, grey, grey + alpha, RGB, RGBA, 16-bit variants), metadata chunks from the
// image record, and the rows filtered and compressed with zlib into one IDAT chunk.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// The chunk data of the image's comment (keyword "Comment"), lines ended by LF: a tEXt
/// in Latin-1 when every character is one, else (byte 8 is 0) an iTXt holding UTF-8.
std::vector<UInt8> pngCommentChunk(std::string_view comment);

class ODBContextManager;
class ODDocumentData;
struct ProgressReporter;

/// Writes the image context (1 to 64 bits per pixel; 32-bit contexts hold A, R, G, B
/// bytes) as the PNG file `fileName` in the parent folder. mask (may be null) is an 8- or
/// 16-bit inverted-alpha context, the alpha of the written file; without one, a context
/// with an alpha channel of its own gives the alpha when the document has alpha. Grey
/// images with transparency keep it (grey + alpha, never the bilevel form). Options come from the context's user defaults "ODSavePNGFilter" (0 to 4 one
/// filter, 5 adaptive), "ODSavePNGInterlaced", "ODSavePNGICC", "ODSavePNGXMP". The
/// stereo flag adds an sTER chunk. With the lossy flag a 32-bit image is quantised to a
/// 256-colour palette (libimagequant; quality 0 to 100, 100 leaving its default range),
/// with the alpha in a tRNS chunk when the image has alpha. savedFile (may be null)
/// receives the written file; imageOptim hands it to runImageOptimOnFile once written.
/// True when the file was completed and the user did not cancel; an existing file of that name stays as it was
/// unless the new one was written in full.
bool writePNGImage(ODBContextManager* context, ODDocumentData* document, CGContextRef image, CGContextRef mask,
                   SInt64 width, SInt64 height, const FSRef* parent, const std::string& fileName, int alertMode,
                   ProgressReporter* progress, FSRef* savedFile, bool stereo, bool lossy, int lossyQuality,
                   bool imageOptim);

/// zlib deflate at the default level with the zlib wrapper, in one call. Stores the
/// compressed length (capacity minus the room left) and returns 1; 0 when the result
/// does not fit the capacity (then *outLength is 0).
int deflateBuffer(const void* source, void* destination, UInt32 sourceLength, UInt32* outLength, UInt32 capacity);

/// Largest data length of one chunk (the length field holds 31 bits).
inline constexpr UInt32 kPNGMaxChunkLength = 0x7FFFFFFF;

/// The image data of a PNG being written at the mark of an open fork: rows filtered
/// (filter type 0 to 4 for every row, 5 for the adaptive choice: the smallest sum of
/// the filtered bytes),
/// deflated in batches of about 60,000 bytes with a sync flush, and written in 64,000-byte
/// windows as IDAT chunks of at most maxChunkLength data bytes each, so one chunk unless
/// the data is longer. Any write failure ends the stream and is answered by every later
/// call.
class PNGImageDataWriter {
 public:
  PNGImageDataWriter(FSIORefNum fork, int filter, int bytesPerPixel, UInt32 maxChunkLength = kPNGMaxChunkLength);
  ~PNGImageDataWriter();
  PNGImageDataWriter(const PNGImageDataWriter&) = delete;
  PNGImageDataWriter& operator=(const PNGImageDataWriter&) = delete;

  /// Starts the stream and the first chunk for rows of up to rowLength bytes.
  bool begin(std::size_t rowLength);
  /// Filters the row against prev (the previous unfiltered row, zeros at the start of
  /// an image or pass) and queues it.
  bool addRow(const UInt8* row, const UInt8* prev, std::size_t length);
  /// Ends the stream: the last data with the finish flush, the last chunk's CRC and length.
  bool finish();
  /// Compressed bytes written and chunks begun.
  UInt64 length() const { return written_; }
  int chunks() const { return chunks_; }

 private:
  int chooseFilter(const UInt8* row, const UInt8* prev, std::size_t length);
  bool flushPending(int flush);
  bool emitWindow();
  bool openChunk();
  bool closeChunk();

  FSIORefNum fork_;
  int filter_;
  int bpp_;
  UInt32 maxChunk_;
  z_stream stream_{};
  bool started_ = false;
  bool ok_ = true;
  std::vector<UInt8> window_, pending_, filtered_, candidate_;
  SInt64 chunkStart_ = 0;
  UInt32 chunkLength_ = 0;
  UInt32 crc_ = 0;
  UInt64 written_ = 0;
  int chunks_ = 0;
};

}  // namespace od
