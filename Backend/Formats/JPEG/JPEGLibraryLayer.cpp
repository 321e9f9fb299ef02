#include "Backend/Formats/JPEG/JPEGLibraryLayer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
#include <turbojpeg.h>
// clang-format on

#include "Backend/Formats/JPEG/JPEGSegmentBounds.h"
#include "Backend/Formats/JPEG/LosslessJPEG.h"
#include "Backend/Formats/JPEG/XMPSegments.h"
#include "Backend/Utils/HostServices.h"
#include "Platform/CarbonCore/PathKinds.h"
#include "Platform/CarbonCore/HugePages.h"
#include "Platform/CarbonCore/OnDemandLibraries.h"
#include "Platform/CarbonCore/ReplacingFile.h"

namespace od {

namespace {

using jpegcodec::FrameInfo;
using jpegcodec::Segment;

// ---- error manager -----------------------------------------------------------------
//
// libjpeg reports a failure by calling error_exit, which must not return. Ours prints
// the library's message and jumps back into the entry that installed it. The functions
// that call setjmp hold nothing with a destructor, and every object they touch after
// the jump lives in a job record passed by pointer, so nothing is skipped or clobbered.

struct JPEGJumpErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  void (*standardEmit)(j_common_ptr, int);
  // The entropy decoder wanted bits where its scan had ended (the data's end or a marker
  // other than a restart): every row after that is made up. endedAtScanline is the
  // output row then being made.
  bool scanEnded;
  JDIMENSION endedAtScanline;
  // The first of the library's warnings that the entropy-coded data is corrupt, in its
  // words; empty when none came. With quietCorruptData the caller reports it itself,
  // and the library's own line is not printed.
  char corruptData[JMSG_LENGTH_MAX];
  bool quietCorruptData;
  // The data ended where the stream wanted more (the library warned JWRN_JPEG_EOF) and
  // no scan was found cut by it: at most the end marker is missing.
  bool endMarkerMissing;
};

/// The library's warnings that the coded data is damaged, not its metadata. A missing
/// end marker alone (JWRN_JPEG_EOF) leaves a whole picture; a scan it cuts short is
/// JWRN_HIT_MARKER as well.
bool isCorruptDataWarning(int code) {
  switch (code) {
    case JWRN_EXTRANEOUS_DATA: case JWRN_HIT_MARKER: case JWRN_HUFF_BAD_CODE: case JWRN_MUST_RESYNC:
    case JWRN_BOGUS_PROGRESSION: case JWRN_NOT_SEQUENTIAL: case JWRN_TOO_MUCH_DATA:
      return true;
    default: return false;
  }
}

extern "C" void jumpErrorExit(j_common_ptr common) {
  (*common->err->output_message)(common);
  std::longjmp(reinterpret_cast<JPEGJumpErrorManager*>(common->err)->jump, 1);
}

extern "C" void noteAndEmitMessage(j_common_ptr common, int level) {
  auto* err = reinterpret_cast<JPEGJumpErrorManager*>(common->err);
  if (level < 0 && err->pub.msg_code == JWRN_HIT_MARKER && common->is_decompressor && !err->scanEnded) {
    const auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
    // After a restart marker the next interval decodes again; after any other the scan is over.
    if (cinfo->unread_marker < 0xD0 || cinfo->unread_marker > 0xD7) {
      err->scanEnded = true;
      err->endedAtScanline = cinfo->output_scanline;
    }
  }
  // The arithmetic decoder says nothing when its scan's data ends (it decodes zeros on):
  // the source's warning that the data ran out, raised while the scan still had iMCU
  // rows to read, is the only word of it, and the scan ends there.
  if (level < 0 && err->pub.msg_code == JWRN_JPEG_EOF && common->is_decompressor && !err->scanEnded) {
    const auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
    if (cinfo->arith_code && cinfo->total_iMCU_rows > 0 && cinfo->input_iMCU_row < cinfo->total_iMCU_rows) {
      err->scanEnded = true;
      err->endedAtScanline = cinfo->output_scanline;
      if (err->corruptData[0] == 0) (*err->pub.format_message)(common, err->corruptData);
    }
  }
  if (level < 0 && err->pub.msg_code == JWRN_JPEG_EOF && common->is_decompressor && !err->scanEnded)
    err->endMarkerMissing = true;
  if (level < 0 && common->is_decompressor && isCorruptDataWarning(err->pub.msg_code)) {
    if (err->corruptData[0] == 0) (*err->pub.format_message)(common, err->corruptData);
    if (err->quietCorruptData) {
      ++err->pub.num_warnings;
      return;
    }
  }
  err->standardEmit(common, level);
}

void installErrorManager(JPEGJumpErrorManager* err) {
  jpeg_std_error(&err->pub);
  err->pub.error_exit = jumpErrorExit;
  err->standardEmit = err->pub.emit_message;
  err->pub.emit_message = noteAndEmitMessage;
  err->scanEnded = false;
  err->endedAtScanline = 0;
  err->corruptData[0] = 0;
  err->quietCorruptData = false;
  err->endMarkerMissing = false;
}

// A few bytes of header must not buy gigabytes: the library's working memory (the
// coefficient arrays of progressive streams above all) is bounded by what the data could
// plausibly need. Past the bound the library fails cleanly instead of allocating.
long decoderMemoryLimit(std::size_t dataLength) {
  const unsigned long long bound = std::max<unsigned long long>(512ull << 20, 64ull * dataLength);
  return long(std::min<unsigned long long>(bound, 4ull << 30));
}

// ---- decoding -----------------------------------------------------------------------

struct DecodeJob {
  const UInt8* bytes;
  std::size_t length;
  UInt8* destination;
  std::size_t bytesPerRow;
  std::size_t rows;
  int scale;
  int wanted;
  bool invert;
  bool fileForm;  // 8-bit rows copied as they are for grey
  int* horizontalSampling;
  int* verticalSampling;
  int* quality;
  jpeg_decompress_struct cinfo;
  JPEGJumpErrorManager err;
  bool stoppedEarly;
  // Rows that grow as they are decoded (destination unused), or null.
  JPEGGrowingRows* growing;
};

/// Room in the growing rows for row (0-based) of rows in all, decoded from dataBytes of
/// stream: false when the rows would pass their limit or the memory is short. C
/// allocation only: this runs between setjmp and the library's jumps.
bool holdGrowingRow(JPEGGrowingRows* g, std::size_t row, std::size_t rows, std::size_t dataBytes) {
  if (row < g->capacity) return true;
  if (g->bytesPerRow == 0 || std::min(rows, g->limit) > (std::size_t(1) << 62) / g->bytesPerRow) {
    g->refused = true;
    return false;
  }
  // Rows the data can plausibly fill (64 bytes of picture to one of data, the decoder's
  // own bound) are taken at once, up to every row the header names: growing by doubling
  // copied the decoded rows again into fresh pages at every step. Past that, and where
  // the first request cannot be had, the rows grow by doubling as the data arrives, so
  // that a header that claims more than its data holds buys no more. The first request is
  // 32 MiB at least (address space: the rows are not cleared, and untouched pages cost
  // nothing): the C library maps a block of that size by itself and grows it by moving
  // its pages, where a smaller one from its heap is copied whole at each growth (a smooth
  // picture compresses far beyond 64 to one).
  constexpr std::size_t kMappedBlock = std::size_t(32) << 20;
  const std::size_t plausible = std::min(dataBytes, std::size_t(1) << 40) * 64;
  const std::size_t first = std::max(kMappedBlock, plausible) / g->bytesPerRow;
  UInt8* data = nullptr;
  std::size_t capacity = std::min({rows, g->limit, std::max(row + 1, first)});
  if (g->capacity == 0 && capacity > row) data = static_cast<UInt8*>(std::malloc(capacity * g->bytesPerRow));
  if (!data) {
    capacity = std::min({rows, g->limit, std::max({row + 1, 2 * g->capacity, (std::size_t(8) << 20) / g->bytesPerRow})});
    if (capacity <= row) {
      g->refused = true;
      return false;
    }
    data = static_cast<UInt8*>(std::realloc(g->data, capacity * g->bytesPerRow));
  }
  if (!data) {
    g->refused = true;
    return false;
  }
  // Not cleared: every row the decoder counts it has written whole.
  adviseFreshPictureHugePages(data, capacity * g->bytesPerRow);
  g->data = data;
  g->capacity = capacity;
  return true;
}

// Ends a decode whose rows are stored: 1 for a whole clean picture, 2 for one with
// warnings or cut short, the failure when the growing rows were refused.
int endDecode(DecodeJob* job) {
  j_decompress_ptr cinfo = &job->cinfo;
  // A scan of several that ended early leaves the picture whole in size, its last detail missing.
  if (job->growing && job->err.scanEnded) job->growing->dataEnded = true;
  // The data ended with no scan cut: a single Huffman scan that is whole decodes without
  // the end marker. A progressive stream may have ended between two scans, its later
  // ones lost: whole only when every coefficient of every component was refined to its
  // last bit.
  if (job->growing && job->err.endMarkerMissing && !job->err.scanEnded) {
    bool refined = true;
    if (cinfo->progressive_mode && cinfo->coef_bits)
      for (int c = 0; c < cinfo->num_components && refined; ++c)
        for (int k = 0; k < DCTSIZE2 && refined; ++k) refined = cinfo->coef_bits[c][k] == 0;
    if (refined) job->growing->endMarkerMissing = true;
    else job->growing->dataEnded = true;
  }
  if (job->stoppedEarly)
    jpeg_abort_decompress(cinfo);
  else
    jpeg_finish_decompress(cinfo);
  const long warnings = job->err.pub.num_warnings;
  // Taken after the finish, which reads the data up to the end marker and warns of what
  // lies between.
  if (job->growing) std::snprintf(job->growing->corruptData, sizeof job->growing->corruptData, "%s", job->err.corruptData);
  jpeg_destroy_decompress(cinfo);
  if (job->growing && job->growing->refused) return kJPEGDecodeFailed;
  return (warnings == 0 && !job->stoppedEarly) ? 1 : 2;
}

// The rest of decodeWithLibjpeg once the library writes 0RGB words itself: batches of
// rows straight into the destination (held as it grows), the pad byte then cleared, as
// the copying road leaves it. Called inside the caller's error jump.
int decodeDirectXRGBRows(DecodeJob* job) {
  j_decompress_ptr cinfo = &job->cinfo;
  const bool oneScan = !jpeg_has_multiple_scans(cinfo);
  const JDIMENSION unitRows =
      2 * ((cinfo->output_height + cinfo->total_iMCU_rows - 1) / std::max<JDIMENSION>(cinfo->total_iMCU_rows, 1));
  JPEGGrowingRows* growing = job->growing;
  const JDIMENSION batch = JDIMENSION(std::clamp(cinfo->rec_outbuf_height, 1, 16));
  std::array<JSAMPROW, 16> rows{};
  while (cinfo->output_scanline < cinfo->output_height) {
    const JDIMENSION at = cinfo->output_scanline;
    if (growing && oneScan && job->err.scanEnded &&
        at >= std::min(cinfo->output_height, job->err.endedAtScanline + unitRows)) {
      growing->dataEnded = true;
      job->stoppedEarly = true;
      break;
    }
    JDIMENSION n = std::min(batch, cinfo->output_height - at);
    if (!growing) {
      if (at >= job->rows) {
        job->stoppedEarly = true;
        break;
      }
      n = std::min<JDIMENSION>(n, JDIMENSION(job->rows - at));
    } else if (!holdGrowingRow(growing, at + n - 1, cinfo->output_height, job->length)) {
      job->stoppedEarly = true;
      break;
    }
    UInt8* destination = growing ? growing->data : job->destination;
    const std::size_t bytesPerRow = growing ? growing->bytesPerRow : job->bytesPerRow;
    for (JDIMENSION i = 0; i < n; ++i) rows[i] = destination + std::size_t(at + i) * bytesPerRow;
    const JDIMENSION made = jpeg_read_scanlines(cinfo, rows.data(), n);
    // The pad byte (the first of each word) cleared a word at a time, which the compiler
    // turns into vector masks: a byte stored every fourth byte took four times as long.
    constexpr std::uint32_t kColourBytes = std::endian::native == std::endian::little ? 0xFFFFFF00u : 0x00FFFFFFu;
    for (JDIMENSION i = 0; i < made; ++i) {
      UInt8* pixel = rows[i];
      for (JDIMENSION x = 0; x < cinfo->output_width; ++x, pixel += 4) {
        std::uint32_t word;
        std::memcpy(&word, pixel, 4);
        word &= kColourBytes;
        std::memcpy(pixel, &word, 4);
      }
    }
    if (growing) growing->rows = cinfo->output_scanline;
  }
  return endDecode(job);
}

// The stream handed to the library in windows shorter than its Huffman decoder's fast
// path takes (512 bytes a block of the MCU): that path decodes a code no table holds as a
// zero and says nothing, where the careful one warns (JWRN_HUFF_BAD_CODE), so a smashed
// scan could pass for a sound one. The end of the data is the library's own: a warning
// (JWRN_JPEG_EOF) and an end marker made up, as its memory source does.
struct WindowedSource {
  jpeg_source_mgr pub;
  const UInt8* bytes;
  std::size_t length;
  std::size_t offset;
};
constexpr std::size_t kSourceWindow = 256;
constexpr JOCTET kFakeEnd[2] = {0xFF, JPEG_EOI};

extern "C" void windowedInit(j_decompress_ptr) {}
extern "C" void windowedTerm(j_decompress_ptr) {}
extern "C" boolean windowedFill(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<WindowedSource*>(cinfo->src);
  if (src->offset >= src->length) {
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->pub.next_input_byte = kFakeEnd;
    src->pub.bytes_in_buffer = 2;
    return TRUE;
  }
  const std::size_t n = std::min(kSourceWindow, src->length - src->offset);
  src->pub.next_input_byte = src->bytes + src->offset;
  src->pub.bytes_in_buffer = n;
  src->offset += n;
  return TRUE;
}
extern "C" void windowedSkip(j_decompress_ptr cinfo, long count) {
  auto* src = reinterpret_cast<WindowedSource*>(cinfo->src);
  if (count <= 0) return;
  std::size_t left = std::size_t(count);
  if (left <= src->pub.bytes_in_buffer) {
    src->pub.next_input_byte += left;
    src->pub.bytes_in_buffer -= left;
    return;
  }
  left -= src->pub.bytes_in_buffer;
  src->pub.bytes_in_buffer = 0;
  src->offset += std::min(left, src->length - src->offset);
}

void useWindowedSource(j_decompress_ptr cinfo, WindowedSource* src, const UInt8* bytes, std::size_t length) {
  src->pub.init_source = windowedInit;
  src->pub.fill_input_buffer = windowedFill;
  src->pub.skip_input_data = windowedSkip;
  src->pub.resync_to_restart = jpeg_resync_to_restart;
  src->pub.term_source = windowedTerm;
  src->pub.next_input_byte = nullptr;
  src->pub.bytes_in_buffer = 0;
  src->bytes = bytes;
  src->length = length;
  src->offset = 0;
  cinfo->src = &src->pub;
}

int decodeWithLibjpeg(DecodeJob* job) {
  installErrorManager(&job->err);
  // Rows that grow are the reader's, which says a corrupt stream itself.
  job->err.quietCorruptData = job->growing != nullptr;
  job->cinfo.err = &job->err.pub;
  if (setjmp(job->err.jump)) {
    // The library gave up (its message is on the error stream): whatever rows were
    // stored are no picture of the stream.
    jpeg_destroy_decompress(&job->cinfo);
    return kJPEGDecodeFailed;
  }
  jpeg_create_decompress(&job->cinfo);
  j_decompress_ptr cinfo = &job->cinfo;
  cinfo->mem->max_memory_to_use = decoderMemoryLimit(job->length);
  WindowedSource source{};
  useWindowedSource(cinfo, &source, job->bytes, job->length);
  jpeg_read_header(cinfo, TRUE);
  cinfo->dct_method = JDCT_FLOAT;
  if (job->scale != 1) {
    cinfo->scale_num = 1;
    cinfo->scale_denom = unsigned(job->scale);
    cinfo->do_fancy_upsampling = FALSE;
    cinfo->do_block_smoothing = FALSE;
    cinfo->dct_method = JDCT_IFAST;
  }
  if (job->horizontalSampling) *job->horizontalSampling = cinfo->max_h_samp_factor;
  if (job->verticalSampling) *job->verticalSampling = cinfo->max_v_samp_factor;
  if (job->quality) estimateJPEGQuality(cinfo, job->quality);
  // Colour pixels wanted as 0RGB words are decoded straight into the destination's rows:
  // the library's colour conversion writes them there, with no row of its own to copy.
  const int wanted = job->wanted == 1 || job->wanted == 3 || job->wanted == 4
                         ? job->wanted
                         : (cinfo->num_components == 3 || cinfo->num_components == 4 ? cinfo->num_components : 1);
  bool direct = false;
#ifdef JCS_EXTENSIONS
  if (wanted == 3 && cinfo->out_color_space == JCS_RGB && cinfo->num_components == 3) {
    jpeg_calc_output_dimensions(cinfo);
    // Only into rows that hold whole words (narrower ones take the copy, which cuts).
    const std::size_t rowBytes = job->growing ? job->growing->bytesPerRow : job->bytesPerRow;
    direct = rowBytes >= std::size_t(cinfo->output_width) * 4;
    if (direct) cinfo->out_color_space = JCS_EXT_XRGB;
  }
#endif
  jpeg_start_decompress(cinfo);
  if (direct && cinfo->output_components == 4) return decodeDirectXRGBRows(job);
  const int components = cinfo->output_components;
  JSAMPARRAY row = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                               cinfo->output_width * JDIMENSION(components), 1);
  // A single scan is decoded as its data arrives: once it has ended, the rows of the
  // iMCU rows then in the making are kept and the made-up rest is not decoded at all.
  const bool oneScan = !jpeg_has_multiple_scans(cinfo);
  const JDIMENSION unitRows =
      2 * ((cinfo->output_height + cinfo->total_iMCU_rows - 1) / std::max<JDIMENSION>(cinfo->total_iMCU_rows, 1));
  JPEGGrowingRows* growing = job->growing;
  while (cinfo->output_scanline < cinfo->output_height) {
    if (growing && oneScan && job->err.scanEnded &&
        cinfo->output_scanline >= std::min(cinfo->output_height, job->err.endedAtScanline + unitRows)) {
      growing->dataEnded = true;
      job->stoppedEarly = true;
      break;
    }
    // Never past the destination's last row: a stream taller than the buffer stops there.
    if (!growing && cinfo->output_scanline >= job->rows) {
      job->stoppedEarly = true;
      break;
    }
    if (growing && !holdGrowingRow(growing, cinfo->output_scanline, cinfo->output_height, job->length)) {
      job->stoppedEarly = true;
      break;
    }
    // From memory a row always comes: libjpeg answers damage by its error exit and by the
    // warnings endDecode counts.
    jpeg_read_scanlines(cinfo, row, 1);
    UInt8* destination = growing ? growing->data : job->destination;
    const std::size_t bytesPerRow = growing ? growing->bytesPerRow : job->bytesPerRow;
    jpegcodec::storeDecodedRow(row[0], cinfo->output_width, components, job->wanted, job->invert, job->fileForm,
                               destination + std::size_t(cinfo->output_scanline - 1) * bytesPerRow, bytesPerRow);
    if (growing) growing->rows = cinfo->output_scanline;
  }
  return endDecode(job);
}

// Picks the decoder by the frame header: lossless streams go to the own codec, 12- and
// 16-bit DCT streams fail, everything else goes to libjpeg.
int decodeStream(DecodeJob* job, int significantBits) {
  FrameInfo frame;
  if (jpegcodec::scanFrame(job->bytes, job->length, &frame)) {
    if (job->horizontalSampling) *job->horizontalSampling = frame.maxHorizontal;
    if (job->verticalSampling) *job->verticalSampling = frame.maxVertical;
    if (jpegcodec::isLosslessFrame(frame.sofMarker)) {
      if (job->scale != 1) return kJPEGLosslessNotScalable;
      if (job->quality) *job->quality = 100;
      return jpegcodec::decodeLosslessToRows(job->bytes, job->length, job->destination, job->bytesPerRow, job->rows,
                                             job->wanted, job->invert, significantBits);
    }
    if (frame.precision != 8) {
      hostServices().log("JPEG data with " + std::to_string(frame.precision) +
                         "-bit samples in DCT coding cannot be decoded: only 8-bit and lossless JPEG are supported");
      return kJPEGDecodeFailed;
    }
  }
  return decodeWithLibjpeg(job);
}

DecodeJob makeDecodeJob(const UInt8* bytes, std::size_t length, UInt8* destination, std::size_t bytesPerRow,
                        std::size_t rows, int scale, int wanted, bool invert, bool fileForm, int* h, int* v,
                        int* quality) {
  DecodeJob job{};
  job.bytes = bytes;
  job.length = length;
  job.destination = destination;
  job.bytesPerRow = bytesPerRow;
  job.rows = destination ? rows : 0;
  job.scale = scale;
  job.wanted = wanted;
  job.invert = invert;
  job.fileForm = fileForm;
  job.horizontalSampling = h;
  job.verticalSampling = v;
  job.quality = quality;
  return job;
}

bool readWholeFile(const char* path, std::vector<UInt8>* out) {
  if (!path) return false;
  const int fd = openUserFile(path, O_RDONLY);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  out->assign(ok && st.st_size > 0 ? std::size_t(st.st_size) : 0, 0);
  std::size_t got = 0;
  while (ok && got < out->size()) {
    const ssize_t n = ::pread(fd, out->data() + got, out->size() - got, off_t(got));
    if (n < 0) ok = false;
    if (n <= 0) break;
    got += std::size_t(n);
  }
  ::close(fd);
  out->resize(got);
  return ok;
}

// ---- header reading -----------------------------------------------------------------

struct HeaderJob {
  const UInt8* bytes;
  std::size_t length;
  jpeg_decompress_struct cinfo;
  JPEGJumpErrorManager err;
};

int readHeaderWithLibjpeg(HeaderJob* job, int* width, int* height, int* components) {
  installErrorManager(&job->err);
  job->cinfo.err = &job->err.pub;
  if (setjmp(job->err.jump)) {
    jpeg_destroy_decompress(&job->cinfo);
    return 0;
  }
  jpeg_create_decompress(&job->cinfo);
  jpeg_mem_src(&job->cinfo, job->bytes, static_cast<unsigned long>(job->length));
  jpeg_read_header(&job->cinfo, TRUE);
  *width = int(job->cinfo.image_width);
  *height = int(job->cinfo.image_height);
  *components = job->cinfo.num_components;
  jpeg_destroy_decompress(&job->cinfo);
  return 1;
}

int readHeader(const UInt8* bytes, std::size_t length, int* width, int* height, int* components) {
  FrameInfo frame;
  // Frames libjpeg does not take (lossless, more than 8 bits) still have a header to tell.
  if (jpegcodec::scanFrame(bytes, length, &frame) &&
      (jpegcodec::isLosslessFrame(frame.sofMarker) || frame.precision != 8)) {
    if (frame.width < 1 || frame.height < 1) return 0;
    *width = frame.width;
    *height = frame.height;
    *components = frame.components;
    return 1;
  }
  HeaderJob job{};
  job.bytes = bytes;
  job.length = length;
  return readHeaderWithLibjpeg(&job, width, height, components);
}

// ---- compression --------------------------------------------------------------------

struct CompressJob {
  std::FILE* file;
  const UInt8* pixels;
  int colorModel;
  int bits;
  std::size_t sourceBytesPerRow;
  int width;
  int height;
  int quality;
  int coding;
  UInt8* rowBuffer;
  const RGBColor* palette;
  int horizontalDensity;
  int verticalDensity;
  int densityUnit;
  const Segment* segments;
  std::size_t segmentCount;
  bool progressOn;
  ProgressReporter* reporter;
  int chromaSubsampling;
  bool jfif;
  jpeg_compress_struct cinfo;
  JPEGJumpErrorManager err;
  UInt8 cancel;
};

bool conversionSupported(int model, int bits) {
  switch (bits) {
    case 1: case 2: case 4: case 8: return model == 1 || model == 3;
    case 16: return model == 1 || model == 3;
    case 32: case 64: return model == 3 || model == 4;
    default: return false;
  }
}

/// One source row into the compressor's layout (grey, RGB or CMYK bytes).
void convertSourceRow(const CompressJob& job, const UInt8* src, UInt8* dst) {
  const int w = job.width;
  switch (job.bits) {
    case 1: case 2: case 4: case 8: {
      const int bits = job.bits;
      const int perByte = 8 / bits;
      const unsigned mask = (1u << bits) - 1;
      for (int i = 0; i < w; ++i) {
        const unsigned shift = unsigned(8 - bits * (i % perByte + 1));
        const unsigned index = (unsigned(src[i / perByte]) >> shift) & mask;
        const RGBColor c = job.palette ? job.palette[index] : RGBColor{};
        if (job.colorModel == 1) {
          dst[i] = UInt8(c.red >> 8);
        } else {
          dst[3 * i] = UInt8(c.red >> 8);
          dst[3 * i + 1] = UInt8(c.green >> 8);
          dst[3 * i + 2] = UInt8(c.blue >> 8);
        }
      }
      return;
    }
    case 16:
      if (job.colorModel == 1) {
        for (int i = 0; i < w; ++i) dst[i] = src[2 * i + 1];
      } else {
        for (int i = 0; i < w; ++i) {
          const unsigned v = (unsigned(src[2 * i]) << 8) | src[2 * i + 1];
          const unsigned ch[3] = {(v >> 10) & 31, (v >> 5) & 31, v & 31};
          for (int k = 0; k < 3; ++k) dst[3 * i + k] = UInt8((ch[k] << 3) | (ch[k] >> 2));
        }
      }
      return;
    case 32:
      if (job.colorModel == 3) {
        for (int i = 0; i < w; ++i) std::memcpy(dst + 3 * i, src + 4 * i + 1, 3);
      } else {
        for (int i = 0; i < 4 * w; ++i) dst[i] = UInt8(255 - src[i]);
      }
      return;
    default:  // 64: the high byte of each little-endian 16-bit component
      if (job.colorModel == 3) {
        for (int i = 0; i < w; ++i)
          for (int k = 0; k < 3; ++k) dst[3 * i + k] = src[8 * i + 2 * k + 1];
      } else {
        for (int i = 0; i < 4 * w; ++i) dst[i] = UInt8(255 - src[2 * i + 1]);
      }
      return;
  }
}

int componentsOf(int model) { return model == 1 ? 1 : model == 4 ? 4 : 3; }

/// Converts the rows one at a time, reporting progress, until the last row or a cancel.
template <typename WriteRow>
void feedRows(CompressJob* job, WriteRow&& writeRow) {
  for (int row = 0; row < job->height && job->cancel == 0; ++row) {
    if (job->progressOn) reportProgressStoreCancelByte(job->reporter, row * 100 / job->height, &job->cancel);
    convertSourceRow(*job, job->pixels + std::size_t(row) * job->sourceBytesPerRow, job->rowBuffer);
    writeRow(job->rowBuffer);
  }
}

int compressWithLibjpeg(CompressJob* job) {
  installErrorManager(&job->err);
  job->cinfo.err = &job->err.pub;
  if (setjmp(job->err.jump)) {
    jpeg_destroy_compress(&job->cinfo);
    return -34;
  }
  jpeg_create_compress(&job->cinfo);
  j_compress_ptr cinfo = &job->cinfo;
  jpeg_stdio_dest(cinfo, job->file);
  cinfo->image_width = JDIMENSION(job->width);
  cinfo->image_height = JDIMENSION(job->height);
  cinfo->input_components = componentsOf(job->colorModel);
  cinfo->in_color_space = job->colorModel == 1 ? JCS_GRAYSCALE : job->colorModel == 4 ? JCS_CMYK : JCS_RGB;
  // 32-bit RGB rows (the skipped byte first) go to the compressor as they are: it reads
  // that layout itself, so no row is copied into packed RGB first.
  const bool directRows = job->bits == 32 && job->colorModel == 3;
  if (directRows) {
    cinfo->input_components = 4;
    cinfo->in_color_space = JCS_EXT_XRGB;
  }
  jpeg_set_defaults(cinfo);
  if (job->colorModel == 3 && job->chromaSubsampling >= 0 && job->chromaSubsampling <= 3) {
    static constexpr int kSampling[4][2] = {{2, 1}, {1, 1}, {2, 2}, {4, 1}};
    cinfo->comp_info[0].h_samp_factor = kSampling[job->chromaSubsampling][0];
    cinfo->comp_info[0].v_samp_factor = kSampling[job->chromaSubsampling][1];
  }
  jpeg_set_quality(cinfo, job->quality, TRUE);
  cinfo->density_unit = UINT8(job->densityUnit == 0 ? 0 : 1);
  cinfo->X_density = UINT16(job->horizontalDensity);
  cinfo->Y_density = UINT16(job->verticalDensity);
  if (job->coding == 1) jpeg_simple_progression(cinfo);
  if (job->colorModel == 4)
    cinfo->write_JFIF_header = TRUE;
  else if (!job->jfif)
    cinfo->write_JFIF_header = FALSE;
  jpeg_start_compress(cinfo, TRUE);
  for (std::size_t s = 0; s < job->segmentCount; ++s) {
    const Segment& seg = job->segments[s];
    jpeg_write_m_header(cinfo, seg.marker, unsigned(std::min<std::size_t>(seg.prefixLength + seg.dataLength, ~0u)));
    for (std::size_t i = 0; i < seg.prefixLength; ++i) jpeg_write_m_byte(cinfo, seg.prefix[i]);
    for (std::size_t i = 0; i < seg.dataLength; ++i) jpeg_write_m_byte(cinfo, seg.data[i]);
  }
  if (directRows) {
    for (int row = 0; row < job->height && job->cancel == 0; ++row) {
      if (job->progressOn) reportProgressStoreCancelByte(job->reporter, row * 100 / job->height, &job->cancel);
      JSAMPROW source = const_cast<UInt8*>(job->pixels + std::size_t(row) * job->sourceBytesPerRow);
      jpeg_write_scanlines(cinfo, &source, 1);
    }
  } else {
    feedRows(job, [cinfo](UInt8* row) { jpeg_write_scanlines(cinfo, &row, 1); });
  }
  jpeg_finish_compress(cinfo);  // fails when a cancel left rows out
  jpeg_destroy_compress(cinfo);
  return job->cancel;
}

int compressLossless(CompressJob* job) {
  jpegcodec::LosslessEncoder encoder(job->file, job->width, job->height, componentsOf(job->colorModel));
  const bool jfif = job->colorModel == 4 || (job->colorModel == 1 && job->jfif);
  if (!encoder.writeHeaders(jfif, job->horizontalDensity, job->verticalDensity,
                            std::vector<Segment>(job->segments, job->segments + job->segmentCount)))
    return -34;
  feedRows(job, [&encoder](UInt8* row) { encoder.encodeRow(row); });
  return encoder.finish() ? job->cancel : -34;
}

// ---- lossless transforms ------------------------------------------------------------

bool transformCode(int angle, int* op) {
  switch (angle) {
    case 0: *op = TJXOP_NONE; return true;
    case 90: *op = TJXOP_ROT90; return true;
    case 180: *op = TJXOP_ROT180; return true;
    case 270: *op = TJXOP_ROT270; return true;
    case -1: *op = TJXOP_HFLIP; return true;
    case -2: *op = TJXOP_VFLIP; return true;
    case -3: *op = TJXOP_TRANSVERSE; return true;
    case -4: *op = TJXOP_TRANSPOSE; return true;
    default: return false;
  }
}

// libturbojpeg serves the lossless transforms alone: it is mapped at the first one, so
// that a conversion without a lossless turn never pays for loading it. When it is
// missing every transform fails, and standard error hears why once.
#define OD_TURBOJPEG_FUNCTIONS(X) \
  X(tjInitTransform) X(tjTransform) X(tjGetErrorCode) X(tjGetErrorStr2) X(tjDestroy) X(tjFree)

struct TurboJPEGLibrary {
  bool loaded = false;
  OD_TURBOJPEG_FUNCTIONS(OD_ON_DEMAND_ENTRY)
};

const TurboJPEGLibrary& turboJPEG() {
  static const auto* once = new OnDemandTable<TurboJPEGLibrary>(
      {"libturbojpeg.so.0"},
      [](OnDemandLibraries& libraries, TurboJPEGLibrary& table) { OD_TURBOJPEG_FUNCTIONS(OD_ON_DEMAND_RESOLVE) },
      "JPEG files cannot be turned losslessly: libturbojpeg could not be loaded");
  return once->table;
}

/// The output of one libturbojpeg transform, freed with tjFree.
struct TransformedStream {
  unsigned char* bytes = nullptr;
  unsigned long length = 0;
  TransformedStream() = default;
  TransformedStream(const TransformedStream&) = delete;
  TransformedStream& operator=(const TransformedStream&) = delete;
  ~TransformedStream() {
    if (bytes) turboJPEG().tjFree(bytes);
  }
};

/// One transform on the coefficients; every APPn and COM segment is copied. 0 or -1.
int runTransform(const UInt8* input, std::size_t length, int op, int options, tjregion region,
                 TransformedStream* out) {
  if (!input || length == 0) return -1;
  const TurboJPEGLibrary& tj = turboJPEG();
  if (!tj.loaded) return -1;
  tjhandle handle = tj.tjInitTransform();
  if (!handle) return -1;
  tjtransform transform{};
  transform.op = op;
  transform.options = options;
  transform.r = region;
  int rc =
      tj.tjTransform(handle, input, static_cast<unsigned long>(length), 1, &out->bytes, &out->length, &transform, 0);
  // A warning (a damaged but readable stream) still gives a whole output, as libjpeg's
  // own transform would; only an error fails the call.
  if (rc != 0 && !(tj.tjGetErrorCode(handle) == TJERR_WARNING && out->bytes && out->length > 0)) {
    std::fprintf(stderr, "%s\n", tj.tjGetErrorStr2(handle));
    rc = -1;
  } else {
    rc = 0;
  }
  tj.tjDestroy(handle);
  return rc;
}

/// The frame's MCU in pixels: one block for a grey frame, else 8 times the largest
/// sampling factor in each direction (16 x 16 for 4:2:0, 16 x 8 for 4:2:2).
void mcuSizeOfFrame(const FrameInfo& frame, int* width, int* height) {
  *width = frame.components == 1 ? 8 : 8 * std::max(1, frame.maxHorizontal);
  *height = frame.components == 1 ? 8 : 8 * std::max(1, frame.maxVertical);
}

int transformWhole(const UInt8* input, std::size_t length, int angle, TransformedStream* out) {
  int op = 0;
  FrameInfo frame;
  if (!transformCode(angle, &op) || !jpegcodec::scanFrame(input, length, &frame)) return -1;
  // A partial edge MCU cannot be moved to the other side: it is trimmed, never shifted.
  int mcuWidth = 8, mcuHeight = 8;
  mcuSizeOfFrame(frame, &mcuWidth, &mcuHeight);
  const bool trim = frame.width % mcuWidth != 0 || frame.height % mcuHeight != 0;
  return runTransform(input, length, op, trim ? TJXOPT_TRIM : 0, tjregion{}, out);
}

/// Puts a transformed stream in place of the output file: 0, or -1 when a write fails.
int writeTransformedFile(const TransformedStream& stream, ReplacingFile* file) {
  return (file->write(stream.bytes, stream.length) && file->commit()) ? 0 : -1;
}

}  // namespace

// ---- entry points -------------------------------------------------------------------

bool jpegTransformIsPerfect(const UInt8* input, std::size_t inputLength, int angle) {
  int op = 0;
  FrameInfo frame;
  if (!input || !transformCode(angle, &op) || !jpegcodec::scanFrame(input, inputLength, &frame) || frame.width < 1 ||
      frame.height < 1)
    return false;
  int mcuWidth = 8, mcuHeight = 8;
  mcuSizeOfFrame(frame, &mcuWidth, &mcuHeight);
  const bool wholeAcross = frame.width % mcuWidth == 0, wholeDown = frame.height % mcuHeight == 0;
  switch (op) {
    case TJXOP_HFLIP:
    case TJXOP_ROT270: return wholeAcross;
    case TJXOP_VFLIP:
    case TJXOP_ROT90: return wholeDown;
    case TJXOP_ROT180:
    case TJXOP_TRANSVERSE: return wholeAcross && wholeDown;
    default: return true;  // none, transpose
  }
}

int transformJPEGStreamLossless(const UInt8* input, std::size_t inputLength, UInt8* output, std::size_t* length,
                                int angle) {
  if (!length || !output) return -1;
  TransformedStream stream;
  if (transformWhole(input, inputLength, angle, &stream) != 0) return -1;
  if (stream.length > *length) {
    std::fprintf(stderr, "Ordalith: the transformed JPEG stream (%lu bytes) does not fit its buffer (%zu bytes)\n",
                 stream.length, *length);
    return -1;
  }
  std::memcpy(output, stream.bytes, stream.length);
  *length = stream.length;
  return 0;
}

int transformJPEGStreamLossless(const UInt8* input, std::size_t inputLength, int angle, std::vector<UInt8>* output) {
  if (!output) return -1;
  TransformedStream stream;
  if (transformWhole(input, inputLength, angle, &stream) != 0) return -1;
  try {
    output->assign(stream.bytes, stream.bytes + stream.length);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return 0;
}

int transformJPEGFileToFile(const char* inputPath, const char* outputPath, int angle) {
  std::vector<UInt8> input;
  ReplacingFile file;
  if (!readWholeFile(inputPath, &input) || !outputPath || !file.open(outputPath)) return -43;
  TransformedStream stream;
  if (angle == 0 || transformWhole(input.data(), input.size(), angle, &stream) != 0) return -1;
  return writeTransformedFile(stream, &file);
}

int cropJPEGFileToFile(const char* inputPath, const char* outputPath, int width, int height, int x, int y) {
  std::vector<UInt8> input;
  ReplacingFile file;
  if (!readWholeFile(inputPath, &input) || !outputPath || !file.open(outputPath)) return -43;
  FrameInfo frame;
  if (!jpegcodec::scanFrame(input.data(), input.size(), &frame)) return -1;
  // A region reaching past the picture is refused, as jpegtran refuses it.
  if (width < 1 || height < 1 || x < 0 || y < 0 || long(x) + width > frame.width || long(y) + height > frame.height)
    return -1;
  // The corner moves up and left onto the iMCU grid; the size grows by as much.
  const int unitWidth = frame.components == 1 ? 8 : 8 * frame.maxHorizontal;
  const int unitHeight = frame.components == 1 ? 8 : 8 * frame.maxVertical;
  tjregion region{};
  region.x = x - x % unitWidth;
  region.y = y - y % unitHeight;
  region.w = width + x % unitWidth;
  region.h = height + y % unitHeight;
  TransformedStream stream;
  if (runTransform(input.data(), input.size(), TJXOP_NONE, TJXOPT_CROP, region, &stream) != 0) return -1;
  return writeTransformedFile(stream, &file);
}

static_assert(kJPEGMaximumSide == JPEG_MAX_DIMENSION);

std::string jpegSideLimitMessage() {
  jpeg_error_mgr err;
  jpeg_std_error(&err);
  err.msg_code = JERR_IMAGE_TOO_BIG;
  err.msg_parm.i[0] = JPEG_MAX_DIMENSION;
  jpeg_compress_struct cinfo{};
  cinfo.err = &err;
  char text[JMSG_LENGTH_MAX] = {};
  (*err.format_message)(reinterpret_cast<j_common_ptr>(&cinfo), text);
  return text;
}

bool readJFIFAspectOfFile(const char* path, int* horizontal, int* vertical) {
  if (!path) return false;
  // SOI, then APP0: its length, "JFIF\0", the version, the unit and the two numbers.
  UInt8 head[18] = {};
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st{};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const ssize_t got = regular ? ::read(fd, head, sizeof head) : -1;
  ::close(fd);
  if (got != ssize_t(sizeof head) || head[0] != 0xFF || head[1] != 0xD8 || head[2] != 0xFF || head[3] != 0xE0 ||
      std::memcmp(head + 6, "JFIF\0", 5) != 0 || head[13] != 0)
    return false;
  const int x = head[14] << 8 | head[15], y = head[16] << 8 | head[17];
  if (x < 1 || y < 1) return false;
  if (horizontal) *horizontal = x;
  if (vertical) *vertical = y;
  return true;
}

int compressPixelsToJPEGFile(const char* path, const UInt8* pixels, int colorModel, int sourceBitsPerPixel,
                             std::size_t sourceBytesPerRow, int width, int height, int quality, int coding,
                             UInt8* rowBuffer, const RGBColor* palette, int horizontalDensity, int verticalDensity,
                             const UInt8* comment, std::size_t commentLength, const UInt8* photoshopResources,
                             std::size_t photoshopLength, const UInt8* exif, std::size_t exifLength, const UInt8* icc,
                             std::size_t iccLength, const char* xmp, std::size_t xmpLength, int progressOn,
                             ProgressReporter* reporter, int chromaSubsampling, int jfifSwitch, int densityUnit) {
  if (!path || !pixels || !rowBuffer || width < 1 || height < 1 || width > kJPEGMaximumSide || height > kJPEGMaximumSide ||
      (colorModel != 1 && colorModel != 3 && colorModel != 4) || !conversionSupported(colorModel, sourceBitsPerPixel))
    return -50;
  ReplacingFile file;
  if (!file.open(path)) {
    std::fprintf(stderr, "Ordalith: Opening <%s> for writing a jpeg failed. Please check permissions.\n", path);
    return 1;
  }

  // The metadata segments in their fixed order: EXIF, XMP, ICC chunks, Photoshop, comment.
  // A packet too large for one segment goes as extended XMP.
  static constexpr std::size_t kICCChunk = 32000;
  std::vector<Segment> segments;
  if (exif && exifLength > 0) segments.push_back({0xE1, nullptr, 0, exif, exifLength});
  std::vector<std::vector<UInt8>> xmpPayloads;
  if (xmp && xmpLength > 0) {
    std::vector<UInt8> xmpText(xmp, xmp + xmpLength);
    std::replace(xmpText.begin(), xmpText.end(), UInt8(13), UInt8(10));
    if (!buildXMPSegmentPayloads(xmpText.data(), xmpText.size(), &xmpPayloads)) return -50;
    for (const std::vector<UInt8>& payload : xmpPayloads)
      segments.push_back({0xE1, nullptr, 0, payload.data(), payload.size()});
  }
  const std::size_t chunks = (icc && iccLength > 0) ? (iccLength + kICCChunk - 1) / kICCChunk : 0;
  if (chunks > 255) return -34;  // the chunk count must fit its byte
  std::vector<std::array<UInt8, 14>> chunkHeaders(chunks);
  for (std::size_t i = 0; i < chunks; ++i) {
    std::memcpy(chunkHeaders[i].data(), "ICC_PROFILE", 12);
    chunkHeaders[i][12] = UInt8(i + 1);
    chunkHeaders[i][13] = UInt8(chunks);
    const std::size_t offset = i * kICCChunk;
    segments.push_back({0xE2, chunkHeaders[i].data(), 14, icc + offset, std::min(kICCChunk, iccLength - offset)});
  }
  // A resource block longer than one segment holds goes on in the next APP13 segments,
  // each starting with the signature again; the reader joins them.
  const auto* photoshopSignature = reinterpret_cast<const UInt8*>(kPhotoshopSegmentSignature);
  if (photoshopResources && photoshopLength > kJPEGCommentSegmentBytes &&
      std::memcmp(photoshopResources, photoshopSignature, kPhotoshopSegmentSignatureBytes) == 0) {
    for (std::size_t at = kPhotoshopSegmentSignatureBytes; at < photoshopLength; at += kPhotoshopSegmentResourceBytes)
      segments.push_back({0xED, photoshopSignature, kPhotoshopSegmentSignatureBytes, photoshopResources + at,
                          std::min(kPhotoshopSegmentResourceBytes, photoshopLength - at)});
  } else if (photoshopResources && photoshopLength > 0) {
    segments.push_back({0xED, nullptr, 0, photoshopResources, photoshopLength});
  }
  // A comment longer than one segment holds goes on in the next ones, each full (or
  // ended where a character ends) but the last: the reader joins such a segment to the
  // one after it.
  for (std::size_t at = 0, size = 0; comment && at < commentLength; at += size) {
    size = jpegCommentSegmentLength(comment + at, commentLength - at);
    segments.push_back({0xFE, nullptr, 0, comment + at, size});
  }

  CompressJob job{};
  job.file = file.file();
  job.pixels = pixels;
  job.colorModel = colorModel;
  job.bits = sourceBitsPerPixel;
  job.sourceBytesPerRow = sourceBytesPerRow;
  job.width = width;
  job.height = height;
  job.quality = quality;
  job.coding = coding;
  job.rowBuffer = rowBuffer;
  job.palette = palette;
  job.horizontalDensity = horizontalDensity;
  job.verticalDensity = verticalDensity;
  job.densityUnit = densityUnit;
  job.segments = segments.data();
  job.segmentCount = segments.size();
  job.progressOn = progressOn != 0;
  job.reporter = reporter;
  job.chromaSubsampling = chromaSubsampling;
  job.jfif = jfifSwitch != 0;
  const int result = coding == 2 ? compressLossless(&job) : compressWithLibjpeg(&job);
  // A failed or cancelled save leaves whatever was at the path untouched.
  if (result < 0) return result;
  return file.commit() ? result : -34;
}

int readJPEGStreamHeader(const UInt8* bytes, std::size_t length, int* width, int* height, int* components,
                         int* reserved) {
  int w = 0, h = 0, c = 0;
  if (reserved) *reserved = 0;
  const int ok = bytes ? readHeader(bytes, length, &w, &h, &c) : 0;
  if (width) *width = ok ? w : 0;
  if (height) *height = ok ? h : 0;
  if (components) *components = ok ? c : 0;
  return ok;
}

bool readJPEGFileMCUSize(const char* path, int* mcuWidth, int* mcuHeight) {
  *mcuWidth = *mcuHeight = 0;
  std::vector<UInt8> bytes;
  FrameInfo frame;
  if (!path || !readWholeFile(path, &bytes) || !jpegcodec::scanFrame(bytes.data(), bytes.size(), &frame)) return false;
  mcuSizeOfFrame(frame, mcuWidth, mcuHeight);
  return true;
}

int readJPEGFileHeader(const char* path, int* width, int* height, int* components, int* reserved) {
  std::vector<UInt8> bytes;
  if (!readWholeFile(path, &bytes)) {
    if (width) *width = 0;
    if (height) *height = 0;
    if (components) *components = 0;
    if (reserved) *reserved = 0;
    return 0;
  }
  return readJPEGStreamHeader(bytes.data(), bytes.size(), width, height, components, reserved);
}

int decodeJPEGStreamToRows(const UInt8* bytes, std::size_t length, UInt8* destination,
                           std::size_t destinationBytesPerRow, std::size_t destinationRows, int scaleDenominator,
                           int wantedComponents, int* horizontalSampling, int* verticalSampling, int significantBits,
                           int invert, int* quality) {
  if (!bytes) return kJPEGDecodeFailed;
  DecodeJob job = makeDecodeJob(bytes, length, destination, destinationBytesPerRow, destinationRows, scaleDenominator,
                                wantedComponents, invert != 0, false, horizontalSampling, verticalSampling, quality);
  return decodeStream(&job, significantBits);
}

int decodeJPEGStreamToGrowingRows(const UInt8* bytes, std::size_t length, JPEGGrowingRows* rows,
                                  int scaleDenominator, int wantedComponents, int* horizontalSampling,
                                  int* verticalSampling, int invert, int* quality) {
  if (!bytes || !rows || rows->bytesPerRow == 0) return kJPEGDecodeFailed;
  FrameInfo frame;
  if (jpegcodec::scanFrame(bytes, length, &frame) && jpegcodec::isLosslessFrame(frame.sofMarker)) {
    // The own lossless codec writes into rows it is given: the whole picture, if the limit holds it.
    if (scaleDenominator != 1) return kJPEGLosslessNotScalable;
    const std::size_t height = std::size_t(std::max(frame.height, 0));
    if (height == 0 || !holdGrowingRow(rows, height - 1, height, length)) return kJPEGDecodeFailed;
    std::memset(rows->data, 0, rows->capacity * rows->bytesPerRow);
    rows->rows = height;
    if (horizontalSampling) *horizontalSampling = frame.maxHorizontal;
    if (verticalSampling) *verticalSampling = frame.maxVertical;
    if (quality) *quality = 100;
    // Its damage is said as libjpeg's is: a scan whose data ended, or data it calls corrupt.
    jpegcodec::LosslessDamage damage;
    const int result = jpegcodec::decodeLosslessToRows(bytes, length, rows->data, rows->bytesPerRow, rows->capacity,
                                                       wantedComponents, invert != 0, 0, &damage);
    rows->dataEnded = damage.ended;
    if (damage.corrupt)
      std::snprintf(rows->corruptData, sizeof rows->corruptData, "%s",
                    "Corrupt JPEG data: the lossless scan holds a code its tables do not, or a restart out of turn");
    return result;
  }
  DecodeJob job = makeDecodeJob(bytes, length, rows->data, rows->bytesPerRow, rows->capacity, scaleDenominator,
                                wantedComponents, invert != 0, false, horizontalSampling, verticalSampling, quality);
  if (rows->rows == 0) job.growing = rows;
  return decodeStream(&job, 0);
}

bool reserveJPEGGrowingRows(JPEGGrowingRows* rows, std::size_t pictureRows, std::size_t dataBytes) {
  if (!rows || rows->data || rows->rows != 0 || pictureRows == 0) return false;
  if (!holdGrowingRow(rows, 0, pictureRows, dataBytes)) {
    rows->refused = false;
    return false;
  }
  return rows->capacity >= pictureRows;
}

int decodeJPEGToRowBuffer(const UInt8* bytes, std::size_t length, UInt8* destination,
                          std::size_t destinationBytesPerRow, std::size_t destinationRows, int scaleDenominator,
                          int wantedComponents, int* horizontalSampling, int* verticalSampling, int significantBits,
                          int invert, int* quality) {
  return decodeJPEGStreamToRows(bytes, length, destination, destinationBytesPerRow, destinationRows, scaleDenominator,
                                wantedComponents, horizontalSampling, verticalSampling, significantBits, invert,
                                quality);
}

int decodeJPEGFileToRows(const char* path, UInt8* destination, std::size_t destinationBytesPerRow,
                         std::size_t destinationRows, int scaleDenominator, int* horizontalSampling,
                         int* verticalSampling) {
  std::vector<UInt8> bytes;
  if (!readWholeFile(path, &bytes)) return 0;
  DecodeJob job = makeDecodeJob(bytes.data(), bytes.size(), destination, destinationBytesPerRow, destinationRows,
                                scaleDenominator, 0, false, true, horizontalSampling, verticalSampling, nullptr);
  const int result = decodeStream(&job, 0);
  return result == 1 || result == kJPEGDecodeFailed ? result : 2;
}

int decodeJPEGFileIntoBuffer(const char* path, UInt8* destination, std::size_t destinationBytesPerRow,
                             std::size_t destinationRows, int scaleDenominator, int* horizontalSampling,
                             int* verticalSampling) {
  return decodeJPEGFileToRows(path, destination, destinationBytesPerRow, destinationRows, scaleDenominator,
                              horizontalSampling, verticalSampling);
}

void estimateJPEGQuality(jpeg_decompress_struct* decompressor, int* quality) {
  if (!quality) return;
  *quality = -1;
  if (!decompressor) return;
  const UInt16* tables[4] = {};
  for (int t = 0; t < 4; ++t)
    if (decompressor->quant_tbl_ptrs[t]) tables[t] = decompressor->quant_tbl_ptrs[t]->quantval;
  *quality = jpegcodec::estimateQualityFromTables(tables);
}

void getJPEGLibraryVersionTexts(Str255 version, Str255 notice) {
  jpeg_error_mgr err;
  jpeg_std_error(&err);
  const auto copy = [](const char* text, Str255 out) {
    const std::size_t n = std::min<std::size_t>(text ? std::strlen(text) : 0, 255);
    out[0] = UInt8(n);
    if (n) std::memcpy(out + 1, text, n);
  };
  if (version) copy(err.jpeg_message_table[JMSG_VERSION], version);
  if (notice) copy(err.jpeg_message_table[JMSG_COPYRIGHT], notice);
}

}  // namespace od
