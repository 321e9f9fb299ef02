#include "Browser/ImageVerifier/ODPictureIntegrity.h"
#include "Platform/CarbonCore/PathKinds.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on
#include <png.h>
#include <tiffio.h>

namespace od {

namespace {

enum class Signature { kOther, kJPEG, kPNG, kTIFF };

Signature signatureOf(const unsigned char* b, std::size_t n) {
  if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return Signature::kJPEG;
  if (n >= 8 && std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) == 0) return Signature::kPNG;
  if (n >= 4 && ((b[0] == 'I' && b[1] == 'I' && (b[2] == 42 || b[2] == 43) && b[3] == 0) ||
                 (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && (b[3] == 42 || b[3] == 43))))
    return Signature::kTIFF;
  return Signature::kOther;
}

/// The decoders' working memory: what the data could plausibly need (progressive JPEG
/// coefficients above all), so that a few bytes of header do not buy gigabytes.
std::size_t workingMemoryBound(std::uint64_t fileSize) {
  const std::uint64_t bound = std::max<std::uint64_t>(std::uint64_t(512) << 20, 64 * fileSize);
  return std::size_t(std::min<std::uint64_t>(bound, std::uint64_t(4) << 30));
}

// ---- JPEG ------------------------------------------------------------------------------------
//
// Every scan is entropy-decoded (at an eighth of the size: the Huffman data is read whole,
// only the inverse transform is cut short), then the stream is read on to its end marker.
// Any warning of the library (data that ends early, bytes where a marker belongs, a code
// that does not decode) is damage, as it is to djpeg. The decoding function holds nothing
// with a destructor: the library's errors jump back into it.

struct JPEGCheck {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char first[JMSG_LENGTH_MAX];
  bool complained;
  std::FILE* file;
  std::size_t memory;
};

extern "C" void integrityJPEGNote(j_common_ptr common, int level) {
  auto* check = reinterpret_cast<JPEGCheck*>(reinterpret_cast<char*>(common) - offsetof(JPEGCheck, cinfo));
  if (level >= 0) return;  // trace messages
  // The first warning is the verdict: the rest of a cut picture (made-up rows, however many
  // its header claims) is not decoded.
  ++common->err->num_warnings;
  (*common->err->format_message)(common, check->first);
  check->complained = true;
  std::longjmp(check->jump, 1);
}

extern "C" void integrityJPEGExit(j_common_ptr common) {
  auto* check = reinterpret_cast<JPEGCheck*>(reinterpret_cast<char*>(common) - offsetof(JPEGCheck, cinfo));
  if (!check->complained) {
    (*common->err->format_message)(common, check->first);
    check->complained = true;
  }
  std::longjmp(check->jump, 1);
}

/// 1 sound, 0 damaged (check->first says why).
int decodeJPEG(JPEGCheck* check) {
  j_decompress_ptr cinfo = &check->cinfo;
  cinfo->err = jpeg_std_error(&check->pub);
  check->pub.emit_message = integrityJPEGNote;
  check->pub.error_exit = integrityJPEGExit;
  if (setjmp(check->jump)) {
    jpeg_destroy_decompress(cinfo);
    return 0;
  }
  jpeg_create_decompress(cinfo);
  cinfo->mem->max_memory_to_use = long(check->memory);
  jpeg_stdio_src(cinfo, check->file);
  jpeg_read_header(cinfo, TRUE);
  cinfo->scale_num = 1;
  cinfo->scale_denom = 8;
  cinfo->dct_method = JDCT_IFAST;
  cinfo->do_fancy_upsampling = FALSE;
  cinfo->do_block_smoothing = FALSE;
  jpeg_start_decompress(cinfo);
  const JDIMENSION rowBytes = cinfo->output_width * JDIMENSION(cinfo->output_components);
  JSAMPARRAY row = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, rowBytes, 1);
  while (cinfo->output_scanline < cinfo->output_height)
    if (jpeg_read_scanlines(cinfo, row, 1) != 1) break;
  jpeg_finish_decompress(cinfo);
  const long warnings = check->pub.num_warnings;
  jpeg_destroy_decompress(cinfo);
  return warnings == 0 ? 1 : 0;
}

// ---- PNG -------------------------------------------------------------------------------------
//
// Every row of every pass is inflated and unfiltered, then the chunks after the image
// data are read to IEND; a checksum that does not match, in any chunk, is damage. The
// library's warnings (a known sRGB profile, a text chunk it skips) are not.

struct PNGCheck {
  std::jmp_buf jump;
  char first[256];
  std::FILE* file;
  png_bytep row;
};

extern "C" void integrityPNGError(png_structp png, png_const_charp message) {
  auto* check = static_cast<PNGCheck*>(png_get_error_ptr(png));
  std::snprintf(check->first, sizeof check->first, "%s", message ? message : "the data does not decode");
  std::longjmp(check->jump, 1);
}

extern "C" void integrityPNGWarning(png_structp, png_const_charp) {}

int decodePNG(PNGCheck* check) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, check, integrityPNGError, integrityPNGWarning);
  if (!png) return -1;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return -1;
  }
  if (setjmp(check->jump)) {
    if (check->row) png_free(png, check->row);
    check->row = nullptr;
    png_destroy_read_struct(&png, &info, nullptr);
    return 0;
  }
  png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
  png_init_io(png, check->file);
  png_read_info(png, info);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  // One row at a time: its size follows from the width the library has already bounded.
  check->row = static_cast<png_bytep>(png_malloc(png, png_get_rowbytes(png, info)));
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, check->row, nullptr);
  png_read_end(png, nullptr);
  png_free(png, check->row);
  check->row = nullptr;
  png_destroy_read_struct(&png, &info, nullptr);
  return 1;
}

// ---- TIFF ------------------------------------------------------------------------------------
//
// Every directory is read, and in each every strip or tile lies within the file and, for
// the compressions a picture file of this kind is written with, decodes. Camera raw files
// are TIFF files too, with compressions of their makers: their strips are only checked to
// lie within the file, and so are strips too large to decode in one piece.

struct TIFFCheck {
  std::string first;
  bool failed = false;
};

extern "C" int integrityTIFFError(TIFF*, void* user, const char* module, const char* format, va_list args) {
  auto* check = static_cast<TIFFCheck*>(user);
  if (!check->failed) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    check->first = (module && *module ? std::string(module) + ": " : std::string()) + text;
    check->failed = true;
  }
  return 1;
}

extern "C" int integrityTIFFWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

bool decodableCompression(TIFF* tiff) {
  std::uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
  if (!TIFFIsCODECConfigured(compression)) return false;
  switch (compression) {
    case COMPRESSION_NONE:
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_PACKBITS:
      return true;
    case COMPRESSION_JPEG: {
      // Eight-bit JPEG in TIFF; a DNG's lossless JPEG is not baseline JPEG.
      std::uint16_t bits = 8;
      TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
      void* dngVersion = nullptr;
      return bits == 8 && !TIFFGetField(tiff, 50706, &dngVersion);
    }
    default:
      return false;
  }
}

void checkTIFF(const std::string& path, std::uint64_t fileSize, TIFFCheck* check) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return;
  const std::size_t memory = workingMemoryBound(fileSize);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(memory));
  TIFFOpenOptionsSetErrorHandlerExtR(options, integrityTIFFError, check);
  TIFFOpenOptionsSetWarningHandlerExtR(options, integrityTIFFWarning, check);
  // Read, never mapped: a file that shrinks while it is read is an error, not a crash.
  // TIFFClose closes the descriptor; a failed open leaves it to us.
  const int fd = openUserFile(path, O_RDONLY);
  TIFF* tiff = fd >= 0 ? TIFFFdOpenExt(fd, path.c_str(), "rm", options) : nullptr;
  TIFFOpenOptionsFree(options);
  if (!tiff && fd >= 0) ::close(fd);
  if (!tiff) {
    if (!check->failed) {
      check->failed = true;
      check->first = "the file does not open as a TIFF file";
    }
    return;
  }
  void* buffer = nullptr;
  tmsize_t capacity = 0;
  do {
    const bool tiled = TIFFIsTiled(tiff);
    const std::uint32_t count = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    const tmsize_t pieceSize = tiled ? TIFFTileSize(tiff) : TIFFStripSize(tiff);
    const bool decode = decodableCompression(tiff) && pieceSize > 0 && std::size_t(pieceSize) <= memory;
    for (std::uint32_t i = 0; i < count && !check->failed; ++i) {
      int error = 0;
      const std::uint64_t offset = TIFFGetStrileOffsetWithErr(tiff, i, &error);
      const std::uint64_t bytes = error ? 0 : TIFFGetStrileByteCountWithErr(tiff, i, &error);
      if (error || offset > fileSize || bytes > fileSize - offset) {
        check->failed = true;
        check->first = std::string(tiled ? "tile " : "strip ") + std::to_string(i) + " lies beyond the end of the file";
        break;
      }
      if (!decode) continue;
      if (capacity < pieceSize) {
        std::free(buffer);
        buffer = std::malloc(std::size_t(pieceSize));
        capacity = buffer ? pieceSize : 0;
        if (!buffer) break;
      }
      const tmsize_t got = tiled ? TIFFReadEncodedTile(tiff, i, buffer, pieceSize)
                                 : TIFFReadEncodedStrip(tiff, i, buffer, pieceSize);
      if (got < 0 && !check->failed) {
        check->failed = true;
        check->first = std::string(tiled ? "tile " : "strip ") + std::to_string(i) + " does not decode";
      }
    }
  } while (!check->failed && TIFFReadDirectory(tiff));
  std::free(buffer);
  TIFFClose(tiff);
}

std::string sentence(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '.' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

ODPictureIntegrity checkPictureIntegrity(const std::string& path) {
  ODPictureIntegrity result;
  std::FILE* file = openUserFileStream(path.c_str(), "rb");
  if (!file) return result;
  unsigned char head[8] = {};
  const std::size_t n = std::fread(head, 1, sizeof head, file);
  struct stat st;
  const std::uint64_t size = ::fstat(::fileno(file), &st) == 0 && st.st_size > 0 ? std::uint64_t(st.st_size) : 0;
  const Signature signature = signatureOf(head, n);
  if (signature == Signature::kOther || std::fseek(file, 0, SEEK_SET) != 0) {
    std::fclose(file);
    return result;
  }
  switch (signature) {
    case Signature::kJPEG: {
      auto* check = static_cast<JPEGCheck*>(std::calloc(1, sizeof(JPEGCheck)));
      if (!check) break;
      check->file = file;
      check->memory = workingMemoryBound(size);
      const int sound = decodeJPEG(check);
      result.kind = sound ? ODPictureIntegrity::Kind::kSound : ODPictureIntegrity::Kind::kDamaged;
      if (!sound) result.reason = sentence(check->first);
      std::free(check);
      break;
    }
    case Signature::kPNG: {
      PNGCheck check{};
      check.file = file;
      const int sound = decodePNG(&check);
      if (sound >= 0) result.kind = sound ? ODPictureIntegrity::Kind::kSound : ODPictureIntegrity::Kind::kDamaged;
      if (sound == 0) result.reason = sentence(check.first);
      break;
    }
    case Signature::kTIFF: {
      std::fclose(file);
      file = nullptr;
      TIFFCheck check;
      checkTIFF(path, size, &check);
      result.kind = check.failed ? ODPictureIntegrity::Kind::kDamaged : ODPictureIntegrity::Kind::kSound;
      if (check.failed) result.reason = sentence(check.first);
      break;
    }
    case Signature::kOther:
      break;
  }
  if (file) std::fclose(file);
  return result;
}

}  // namespace od
