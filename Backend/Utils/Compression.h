// Compression and checksums: the thin layer over zlib that the PNG family and other
// codecs use (a stream record with accessors, deflate and inflate runs, raw-deflate
// chunk lists), the CRC-32 of PNG and zlib, and whole-block gzip/zlib compression.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <span>
#include <vector>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

// ---- Stream record ----------------------------------------------------------------

/// New zero-filled stream record (zlib's default allocators); null when memory is short.
z_stream* createZStream();
/// Frees *ref (when not null) and sets it to null. Ends nothing: end the run first.
void disposeZStream(z_stream** ref);

void setZStreamInput(z_stream* strm, const void* input, std::uint32_t length);
void setZStreamOutput(z_stream* strm, void* output, std::uint32_t length);
void setZStreamNextIn(z_stream* strm, const void* nextIn);
const std::uint8_t* getZStreamNextIn(const z_stream* strm);
void setZStreamAvailIn(z_stream* strm, std::uint32_t availIn);
std::uint32_t getZStreamAvailIn(const z_stream* strm);
std::uint32_t getZStreamAvailOut(const z_stream* strm);
/// The low 32 bits of total_out.
std::uint32_t getZStreamTotalOut(const z_stream* strm);

// ---- Deflate and inflate (zlib status codes returned unchanged) ---------------------

/// zlib-wrapped deflate at level 0-9 (-1: zlib's default), default window and memory.
int beginDeflateZStream(z_stream* strm, int level);
int deflateZStream(z_stream* strm, int flush);
/// The destination gets an independent copy of the source's deflate state.
int copyDeflateZStream(z_stream* destination, z_stream* source);
int endDeflateZStream(z_stream* strm);
/// zlib-wrapped inflate, 15-bit window.
int beginInflateZStream(z_stream* strm);
/// One inflate call with Z_NO_FLUSH; it writes at most avail_out bytes.
int inflateZStream(z_stream* strm);
int endInflateZStream(z_stream* strm);

/// One entry of a raw-deflate chunk table: compressed length, then the offset of the
/// chunk's data from the input base.
struct RawDeflateChunk {
  std::uint32_t length;
  std::int32_t offset;
};
static_assert(sizeof(RawDeflateChunk) == 8);

/// Inflates each chunk (raw deflate, no header) in table order, one after another into
/// output, and stores the total produced in *total. A chunk that cannot be started,
/// or whose bytes do not lie wholly inside the inputLength bytes at base, is skipped; a
/// damaged chunk adds what it produced before the damage. Never writes beyond capacity.
/// Returns noErr, or paramErr for a null total, or a null table or base with chunks.
OSErr inflateRawChunks(const std::uint8_t* base, std::uint64_t inputLength,
                       const RawDeflateChunk* chunks, std::uint32_t chunkCount, std::uint8_t* output,
                       std::uint64_t* total, std::uint64_t capacity);

// ---- CRC-32 -------------------------------------------------------------------------

/// Builds the process-wide table (reflected polynomial 0xEDB88320) once.
void buildCRC32Table();
/// CRC-32 of ISO 3309 / ITU-T V.42 as PNG and zlib use it; 0 for no bytes.
std::uint32_t computeCRC32(const void* buffer, std::uint64_t length);

// ---- Whole-block gzip ---------------------------------------------------------------

/// Decompressed results larger than this are refused unless the caller allows more.
inline constexpr std::uint64_t kGzipDefaultOutputLimit = std::uint64_t(1) << 30;

/// gzip-wrapped deflate of the whole block at level 0-9 (-1: zlib's default). Empty
/// when the input is empty or compression fails.
std::vector<std::uint8_t> gzipData(std::span<const std::uint8_t> data, int level = -1);

/// A gzip stream written to an open file as its bytes arrive: what is handed over is
/// compressed through a buffer of 256 KB that goes to the file whenever it fills, so
/// neither the input nor the compressed whole is ever held. The same bytes as gzipData
/// of the concatenated input at the same level.
class GzipFileWriter {
 public:
  explicit GzipFileWriter(int fd, int level = -1);
  ~GzipFileWriter();
  GzipFileWriter(const GzipFileWriter&) = delete;
  GzipFileWriter& operator=(const GzipFileWriter&) = delete;
  /// False (and every later call false) once compressing or writing failed.
  bool write(std::span<const std::uint8_t> data);
  /// Ends the stream (its trailer written); false when anything failed.
  bool finish();

 private:
  bool drain(int flush);
  z_stream strm_{};
  std::vector<std::uint8_t> buffer_;
  int fd_ = -1;
  bool ok_ = false, started_ = false, finished_ = false;
};

/// Decompresses one gzip or zlib stream (the wrapper is detected). Empty when the input
/// is empty, damaged or truncated, or when the result would exceed outputLimit bytes;
/// sizes the data claims are not trusted, the output grows only as bytes arrive.
std::vector<std::uint8_t> gunzipData(std::span<const std::uint8_t> data,
                                     std::uint64_t outputLimit = kGzipDefaultOutputLimit);

/// Decompresses one raw deflate stream (no wrapper), as gunzipData does a wrapped one:
/// empty when it is damaged or truncated or would exceed outputLimit bytes. The stream
/// may end before the data does; streamLength, when given, receives the bytes it took.
std::vector<std::uint8_t> inflateRawData(std::span<const std::uint8_t> data, std::uint64_t outputLimit,
                                         std::size_t* streamLength = nullptr);

}  // namespace od
