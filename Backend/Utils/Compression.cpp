#include "Backend/Utils/Compression.h"

#include <algorithm>
#include <array>
#include <limits>
#include <mutex>
#include <new>

#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacErrors.h"
#include "Platform/CarbonCore/ReplacingFile.h"

namespace od {
namespace {

// The version text every initialisation hands zlib; any zlib of major version 1
// accepts it, together with the size of its stream record.
constexpr const char* kZlibVersionText = "1.1.3";

constexpr std::uint64_t kMaxZlibRun = std::numeric_limits<uInt>::max();

Bytef* mutableBytes(const void* p) { return static_cast<Bytef*>(const_cast<void*>(p)); }

// Hands zlib the next run of the input (at most what its 32-bit counters hold) once it
// has used up the last one; *consumed counts what was handed over.
void feedNextInput(z_stream* strm, std::span<const std::uint8_t> data, std::uint64_t* consumed) {
  if (strm->avail_in != 0 || *consumed >= data.size()) return;
  const std::uint64_t piece = std::min<std::uint64_t>(data.size() - *consumed, kMaxZlibRun);
  strm->next_in = mutableBytes(data.data() + *consumed);
  strm->avail_in = static_cast<uInt>(piece);
  *consumed += piece;
}

}  // namespace

// ---- Stream record ----------------------------------------------------------------

z_stream* createZStream() { return static_cast<z_stream*>(allocateSizedBlock(sizeof(z_stream))); }

void disposeZStream(z_stream** ref) {
  if (!ref) return;
  freeSizedBlock(ref);
}

void setZStreamInput(z_stream* strm, const void* input, std::uint32_t length) {
  if (!strm) return;
  strm->next_in = mutableBytes(input);
  strm->avail_in = length;
}

void setZStreamOutput(z_stream* strm, void* output, std::uint32_t length) {
  if (!strm) return;
  strm->next_out = static_cast<Bytef*>(output);
  strm->avail_out = length;
}

void setZStreamNextIn(z_stream* strm, const void* nextIn) {
  if (strm) strm->next_in = mutableBytes(nextIn);
}

const std::uint8_t* getZStreamNextIn(const z_stream* strm) { return strm ? strm->next_in : nullptr; }

void setZStreamAvailIn(z_stream* strm, std::uint32_t availIn) {
  if (strm) strm->avail_in = availIn;
}

std::uint32_t getZStreamAvailIn(const z_stream* strm) { return strm ? strm->avail_in : 0; }

std::uint32_t getZStreamAvailOut(const z_stream* strm) { return strm ? strm->avail_out : 0; }

std::uint32_t getZStreamTotalOut(const z_stream* strm) {
  return strm ? static_cast<std::uint32_t>(strm->total_out) : 0;
}

// ---- Deflate and inflate ------------------------------------------------------------

int beginDeflateZStream(z_stream* strm, int level) {
  return deflateInit_(strm, level, kZlibVersionText, static_cast<int>(sizeof(z_stream)));
}

int deflateZStream(z_stream* strm, int flush) { return deflate(strm, flush); }

int copyDeflateZStream(z_stream* destination, z_stream* source) {
  return deflateCopy(destination, source);
}

int endDeflateZStream(z_stream* strm) { return deflateEnd(strm); }

int beginInflateZStream(z_stream* strm) {
  return inflateInit_(strm, kZlibVersionText, static_cast<int>(sizeof(z_stream)));
}

int inflateZStream(z_stream* strm) { return inflate(strm, Z_NO_FLUSH); }

int endInflateZStream(z_stream* strm) { return inflateEnd(strm); }

OSErr inflateRawChunks(const std::uint8_t* base, std::uint64_t inputLength,
                       const RawDeflateChunk* chunks, std::uint32_t chunkCount, std::uint8_t* output,
                       std::uint64_t* total, std::uint64_t capacity) {
  if (!total) return paramErr;
  *total = 0;
  if (chunkCount == 0) return noErr;
  if (!chunks || !base) return paramErr;
  if (!output) capacity = 0;

  std::uint64_t produced = 0;
  for (std::uint32_t i = 0; i < chunkCount; ++i) {
    const RawDeflateChunk chunk = chunks[i];
    // Offsets and lengths come from the file: a chunk that does not lie wholly inside
    // the input would make zlib read outside it, so it is skipped like one that
    // cannot be started.
    if (chunk.offset < 0) continue;
    const auto offset = static_cast<std::uint64_t>(chunk.offset);
    if (offset > inputLength || chunk.length > inputLength - offset) continue;

    z_stream strm{};
    strm.next_in = mutableBytes(base + offset);
    strm.avail_in = chunk.length;
    strm.next_out = output ? output + produced : nullptr;
    strm.avail_out = static_cast<uInt>(std::min(capacity - produced, kMaxZlibRun));
    if (inflateInit2_(&strm, -8, kZlibVersionText, static_cast<int>(sizeof(z_stream))) != Z_OK)
      continue;
    // A damaged chunk adds what it made before the damage, as the table's users expect:
    // the total tells them how much arrived.
    inflate(&strm, Z_NO_FLUSH);
    produced += strm.total_out;
    inflateEnd(&strm);
  }
  *total = produced;
  return noErr;
}

// ---- CRC-32 -------------------------------------------------------------------------

namespace {

// crcTables[0] is the checksum's table; the other seven let the loop take eight bytes
// per step (entry k of table j is the register change of byte k followed by j zeros).
std::array<std::array<std::uint32_t, 256>, 8> crcTables;
std::once_flag crcTableOnce;

void fillCRC32Table() {
  auto& t = crcTables;
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][n] = c;
  }
  for (std::uint32_t n = 0; n < 256; ++n)
    for (int j = 1; j < 8; ++j) t[j][n] = t[0][t[j - 1][n] & 0xFF] ^ (t[j - 1][n] >> 8);
}

}  // namespace

// A first use from two threads at once must not write the table twice concurrently:
// the build runs exactly once and later callers see the finished table.
void buildCRC32Table() { std::call_once(crcTableOnce, fillCRC32Table); }

std::uint32_t computeCRC32(const void* buffer, std::uint64_t length) {
  buildCRC32Table();
  if (!buffer) return 0;
  const auto& t = crcTables;
  const auto* p = static_cast<const std::uint8_t*>(buffer);
  std::uint32_t c = 0xFFFFFFFFu;
  for (; length >= 8; length -= 8, p += 8) {
    const std::uint32_t lo = c ^ (p[0] | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                  std::uint32_t(p[3]) << 24);
    c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][p[4]] ^
        t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
  }
  for (; length > 0; --length, ++p) c = t[0][(c ^ *p) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// ---- Whole-block gzip ---------------------------------------------------------------

std::vector<std::uint8_t> gzipData(std::span<const std::uint8_t> data, int level) {
  std::vector<std::uint8_t> out;
  if (data.empty()) return out;
  z_stream strm{};
  // Window bits 15 + 16: gzip header and trailer.
  if (deflateInit2_(&strm, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY, kZlibVersionText,
                    static_cast<int>(sizeof(z_stream))) != Z_OK)
    return out;

  std::uint64_t consumed = 0;
  try {
    out.resize(std::max<std::uint64_t>(deflateBound(&strm, data.size()), 64));
    strm.next_out = out.data();
    strm.avail_out = static_cast<uInt>(std::min<std::uint64_t>(out.size(), kMaxZlibRun));
    for (;;) {
      feedNextInput(&strm, data, &consumed);
      if (strm.avail_out == 0) {
        const auto done = static_cast<std::uint64_t>(strm.next_out - out.data());
        if (done == out.size()) out.resize(out.size() * 2);
        strm.next_out = out.data() + done;
        strm.avail_out = static_cast<uInt>(std::min<std::uint64_t>(out.size() - done, kMaxZlibRun));
      }
      const int flush = (consumed == data.size() && strm.avail_in == 0) ? Z_FINISH : Z_NO_FLUSH;
      const int rc = deflate(&strm, flush);
      if (rc == Z_STREAM_END) break;
      if (rc != Z_OK && rc != Z_BUF_ERROR) {
        deflateEnd(&strm);
        return {};
      }
    }
  } catch (const std::bad_alloc&) {
    deflateEnd(&strm);
    return {};
  }
  out.resize(static_cast<std::size_t>(strm.next_out - out.data()));
  deflateEnd(&strm);
  return out;
}

GzipFileWriter::GzipFileWriter(int fd, int level) : fd_(fd) {
  // Window bits 15 + 16: gzip header and trailer.
  ok_ = fd >= 0 && deflateInit2_(&strm_, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY, kZlibVersionText,
                                 static_cast<int>(sizeof(z_stream))) == Z_OK;
  started_ = ok_;
  if (ok_) buffer_.resize(std::size_t(1) << 18);
}

GzipFileWriter::~GzipFileWriter() {
  if (started_) deflateEnd(&strm_);
}

bool GzipFileWriter::drain(int flush) {
  for (;;) {
    strm_.next_out = buffer_.data();
    strm_.avail_out = static_cast<uInt>(buffer_.size());
    const int rc = deflate(&strm_, flush);
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return ok_ = false;
    const std::size_t made = buffer_.size() - strm_.avail_out;
    if (made && writeAllBytes(fd_, buffer_.data(), made) != 0) return ok_ = false;
    if (flush == Z_FINISH ? rc == Z_STREAM_END : strm_.avail_in == 0 && strm_.avail_out != 0) return true;
  }
}

bool GzipFileWriter::write(std::span<const std::uint8_t> data) {
  if (!ok_ || finished_) return false;
  std::uint64_t consumed = 0;
  while (ok_ && consumed < data.size()) {
    feedNextInput(&strm_, data, &consumed);
    drain(Z_NO_FLUSH);
  }
  return ok_;
}

bool GzipFileWriter::finish() {
  if (!ok_ || finished_) return false;
  const bool done = drain(Z_FINISH);
  finished_ = true;
  deflateEnd(&strm_);
  started_ = ok_ = false;
  return done;
}

namespace {

/// One whole stream inflated with the window bits given (15 + 32: a gzip or zlib
/// wrapper, -15: none); empty when it does not inflate whole within outputLimit bytes.
/// streamLength, when given, receives how many input bytes the stream took up to its end.
std::vector<std::uint8_t> inflateWholeStream(std::span<const std::uint8_t> data, std::uint64_t outputLimit,
                                             int windowBits, std::size_t* streamLength = nullptr) {
  std::vector<std::uint8_t> out;
  if (data.empty()) return out;
  z_stream strm{};
  if (inflateInit2_(&strm, windowBits, kZlibVersionText, static_cast<int>(sizeof(z_stream))) != Z_OK)
    return out;

  // The output is sized from a hint and grows only when inflate asks for room, never
  // past the limit, so a small input that claims or expands to a huge result costs at
  // most the limit. The hint is gzip's stored size (modulo 2^32, and only a claim), held
  // below what deflate's best ratio (about 1032:1) can produce from this input.
  std::uint64_t hint = data.size() * 4;
  if (windowBits > 0 && data.size() >= 18 && data[0] == 0x1F && data[1] == 0x8B) {
    const std::uint8_t* t = data.data() + data.size() - 4;
    hint = t[0] | std::uint32_t(t[1]) << 8 | std::uint32_t(t[2]) << 16 | std::uint32_t(t[3]) << 24;
  }
  const std::uint64_t start = std::min({outputLimit, std::max<std::uint64_t>(hint, 1 << 16),
                                        data.size() * 1032 + (1 << 16)});
  std::uint64_t consumed = 0;
  std::uint64_t done = 0;
  bool ok = false;
  try {
    out.resize(start);
    for (;;) {
      feedNextInput(&strm, data, &consumed);
      strm.next_out = out.data() + done;
      strm.avail_out = static_cast<uInt>(std::min<std::uint64_t>(out.size() - done, kMaxZlibRun));

      const int rc = inflate(&strm, Z_NO_FLUSH);
      done = static_cast<std::uint64_t>(strm.next_out - out.data());
      if (rc == Z_STREAM_END) {
        ok = true;
        if (streamLength) *streamLength = static_cast<std::size_t>(consumed - strm.avail_in);
        break;
      }
      if (rc == Z_OK) continue;
      if (rc == Z_BUF_ERROR) {
        if (strm.avail_in == 0 && consumed < data.size()) continue;  // more input to feed
        if (done == out.size() && out.size() < outputLimit) {        // room can still grow
          out.resize(std::min<std::uint64_t>(outputLimit, std::max<std::uint64_t>(out.size() * 2, 1 << 16)));
          continue;
        }
      }
      break;  // damaged, truncated, needs a dictionary, or over the limit
    }
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  inflateEnd(&strm);
  if (!ok) return {};
  out.resize(done);
  if (out.capacity() - done > (std::uint64_t(1) << 20) && out.capacity() - done > done / 8) out.shrink_to_fit();
  return out;
}

}  // namespace

std::vector<std::uint8_t> gunzipData(std::span<const std::uint8_t> data, std::uint64_t outputLimit) {
  return inflateWholeStream(data, outputLimit, 15 + 32);
}

std::vector<std::uint8_t> inflateRawData(std::span<const std::uint8_t> data, std::uint64_t outputLimit,
                                         std::size_t* streamLength) {
  return inflateWholeStream(data, outputLimit, -15, streamLength);
}

}  // namespace od
