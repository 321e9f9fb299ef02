/*
 * Encodes images as PNG, JPEG, TIFF or GIF, into a file or onto the end of a byte vector. A
 * destination is created for one format, collects images with their properties, and encodes
 * nothing until it is finalized; release comes last. Finalizing sends an image through rasterise,
 * which redraws it into samples laid out for the encoder, and then through the writer for its
 * format. The writers get an open descriptor that stays the finalizing code's own: they work on a
 * duplicate or leave it open.
 */
#include "Platform/ImageIO/ImageIO.h"

#include <fcntl.h>
#include <jpeglib.h>
#include <png.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Platform/CarbonCore/ReplacingFile.h"
#include "Platform/ImageIO/GifApi.h"

namespace od {

const char* const kUTTypePNG = "public.png";
const char* const kUTTypeJPEG = "public.jpeg";
const char* const kUTTypeTIFF = "public.tiff";
const char* const kUTTypeGIF = "com.compuserve.gif";

// The format a destination writes; a destination (declared in the header) holds it, so
// it is not file-local.
enum class ImageIOFormat { PNG, JPEG, TIFF, GIF };

namespace {

using Format = ImageIOFormat;

// Matches the whole string, case included. out is left unset on false, so callers test the result
// before reading it.
bool formatOf(const char* type, Format& out) {
  if (!type) return false;
  const std::string_view t(type);
  if (t == kUTTypePNG) out = Format::PNG;
  else if (t == kUTTypeJPEG) out = Format::JPEG;
  else if (t == kUTTypeTIFF) out = Format::TIFF;
  else if (t == kUTTypeGIF) out = Format::GIF;
  else return false;
  return true;
}

enum class Model { Grey, RGB, CMYK };

/// The image's pixels, converted to what the encoder writes: rows of `channels` samples
/// of 8 or 16 bits (16-bit in machine order), tightly packed, alpha last and straight
/// (PNG) or associated (TIFF); CMYK with 0 for no ink.
struct Raster {
  std::size_t width = 0, height = 0;
  Model model = Model::RGB;
  int channels = 0;  // colour components + alpha
  int bits = 8;
  bool alpha = false;
  std::vector<std::uint8_t> samples;
  // Empty unless the image's profile matches the model of the samples; the PNG, JPEG and TIFF
  // writers embed it only when it is not.
  std::vector<std::uint8_t> icc;
  // An RGBA row of 100 pixels at 16 bits takes 100 × 4 × 2 = 800 bytes.
  std::size_t rowBytes() const { return width * std::size_t(channels) * (bits / 8); }
};

// An indexed space counts as the space of its palette, because the raster holds drawn colours and
// not indices. A null space, and each model besides grey and CMYK, gives RGB.
Model modelOf(CGColorSpaceRef s) {
  if (s && CGColorSpaceGetModel(s) == kCGColorSpaceModelIndexed) s = CGColorSpaceGetBaseColorSpace(s);
  switch (s ? CGColorSpaceGetModel(s) : kCGColorSpaceModelRGB) {
    case kCGColorSpaceModelMonochrome: return Model::Grey;
    case kCGColorSpaceModelCMYK: return Model::CMYK;
    default: return Model::RGB;
  }
}

/// Draws the image one to one into a context of the kind the encoder needs and packs
/// its rows; false when the image cannot be drawn or memory is short.
bool rasterise(CGImageRef image, Format format, Raster& r) {
  if (!image || CGImageIsMask(image)) return false;
  r.width = CGImageGetWidth(image);
  r.height = CGImageGetHeight(image);
  // With sides below 2^24 and at most 4 channels of 2 bytes, a row stays under 2^27 bytes.
  if (r.width == 0 || r.height == 0 || r.width > 0xFFFFFF || r.height > 0xFFFFFF) return false;
  r.model = modelOf(CGImageGetColorSpace(image));
  // PNG has no CMYK colour type, and a GIF colour table holds RGB entries, so grey images become
  // RGB for GIF too.
  if ((r.model == Model::CMYK && format == Format::PNG) || format == Format::GIF) r.model = Model::RGB;
  const CGImageAlphaInfo ai = CGImageGetAlphaInfo(image);
  // Alpha survives only in RGB rasters: JPEG cannot hold it, and the grey and CMYK contexts below
  // are made without it. The Skip values mean a padding component, not alpha.
  r.alpha = r.model == Model::RGB && format != Format::JPEG && ai != kCGImageAlphaNone &&
            ai != kCGImageAlphaNoneSkipFirst && ai != kCGImageAlphaNoneSkipLast;
  // For PNG and TIFF a depth above 8, such as 10 or 12, is widened to 16.
  r.bits = (CGImageGetBitsPerComponent(image) > 8 && format != Format::JPEG && format != Format::GIF) ? 16 : 8;

  CGColorSpaceRef space = nullptr;
  CGBitmapInfo info = 0;
  switch (r.model) {
    case Model::Grey:
      space = CGColorSpaceCreateDeviceGray();
      info = kCGImageAlphaNone | (r.bits == 16 ? kCGBitmapByteOrder16Little : 0);
      r.channels = 1;
      break;
    case Model::CMYK:
      space = CGColorSpaceCreateDeviceCMYK();
      info = kCGImageAlphaNone | (r.bits == 16 ? kCGBitmapByteOrder16Little : 0);
      r.channels = 4;
      break;
    case Model::RGB:
      space = CGColorSpaceCreateDeviceRGB();
      // The component order depends on the depth: 8-bit pixels lie in memory as alpha, red, green,
      // blue, and 16-bit ones as red, green, blue, alpha. The packing loops below rely on this,
      // and on four components being there even without alpha.
      if (r.bits == 16)
        info = (r.alpha ? kCGImageAlphaPremultipliedLast : kCGImageAlphaNoneSkipLast) | kCGBitmapByteOrder16Little;
      else
        info = r.alpha ? kCGImageAlphaPremultipliedFirst : kCGImageAlphaNoneSkipFirst;
      r.channels = r.alpha ? 4 : 3;
      break;
  }
  CGPtr<CGColorSpace> spaceHolder(space);
  CGPtr<CGContext> ctx(CGBitmapContextCreate(nullptr, r.width, r.height, std::size_t(r.bits), 0, space, info));
  if (!ctx) return false;
  // Copy mode replaces the context's pixels, alpha included, instead of blending translucent
  // pixels with the empty background.
  CGContextSetBlendMode(ctx.get(), kCGBlendModeCopy);
  CGContextDrawImage(ctx.get(), CGRectMake(0, 0, CGFloat(r.width), CGFloat(r.height)), image);

  r.samples.resize(r.rowBytes() * r.height);
  const std::uint8_t* base = static_cast<const std::uint8_t*>(CGBitmapContextGetData(ctx.get()));
  // The context may pad its rows while the raster never does, so source and target advance by
  // different strides.
  const std::size_t ctxRow = CGBitmapContextGetBytesPerRow(ctx.get());
  // PNG stores straight alpha, and GIF needs the real colours for its table. TIFF keeps the
  // premultiplied samples, which writeTiffPage declares as such.
  const bool straight = format == Format::PNG || format == Format::GIF;
  for (std::size_t y = 0; y < r.height; ++y) {
    const std::uint8_t* s = base + y * ctxRow;
    std::uint8_t* d = r.samples.data() + y * r.rowBytes();
    if (r.model != Model::RGB) {
      std::memcpy(d, s, r.rowBytes());  // grey and CMYK rows are already packed
    } else if (r.bits == 8) {
      for (std::size_t x = 0; x < r.width; ++x, s += 4) {
        const unsigned a = s[0];
        if (!r.alpha) {
          d[0] = s[1], d[1] = s[2], d[2] = s[3];
          d += 3;
        } else if (straight && a != 255) {
          // Undoes the premultiplication with rounding: a stored 64 at alpha 128 gives (64 × 255 +
          // 64) / 128 = 128. Alpha 0 has no colour to recover and must not be divided by. The min
          // keeps a colour larger than its alpha from wrapping in the byte.
          for (int c = 0; c < 3; ++c) d[c] = a ? std::uint8_t(std::min(255u, (s[c + 1] * 255u + a / 2) / a)) : 0;
          d[3] = std::uint8_t(a);
          d += 4;
        } else {
          d[0] = s[1], d[1] = s[2], d[2] = s[3], d[3] = std::uint8_t(a);
          d += 4;
        }
      }
    } else {
      const std::uint16_t* s16 = reinterpret_cast<const std::uint16_t*>(s);
      std::uint16_t* d16 = reinterpret_cast<std::uint16_t*>(d);
      for (std::size_t x = 0; x < r.width; ++x, s16 += 4) {
        const std::uint32_t a = s16[3];
        if (!r.alpha) {
          d16[0] = s16[0], d16[1] = s16[1], d16[2] = s16[2];
          d16 += 3;
        } else {
          // The same steps as for 8 bits. The product still fits 32 bits: 65535 × 65535 + 32767 =
          // 4,294,868,992, just below 2^32.
          for (int c = 0; c < 3; ++c)
            d16[c] = (straight && a != 65535)
                         ? (a ? std::uint16_t(std::min<std::uint32_t>(65535u, (s16[c] * 65535u + a / 2) / a)) : 0)
                         : s16[c];
          d16[3] = std::uint16_t(a);
          d16 += 4;
        }
      }
    }
  }

  // The profile goes along only when it describes the samples written.
  CGColorSpaceRef is = CGImageGetColorSpace(image);
  if (is && CGColorSpaceGetModel(is) == kCGColorSpaceModelIndexed) is = CGColorSpaceGetBaseColorSpace(is);
  std::vector<std::uint8_t> icc = CGColorSpaceCopyICCData(is);
  const char* want = r.model == Model::Grey ? "GRAY" : r.model == Model::CMYK ? "CMYK" : "RGB ";
  // An ICC header is 128 bytes long and names its colour space in the four bytes at offset 16,
  // padded with a space for RGB. A CMYK image drawn as RGB for PNG thus loses its CMYK profile,
  // which would misdescribe the new samples. The upper bound lets the writers cast the size to 32
  // bits.
  if (icc.size() >= 128 && icc.size() < 0x7FFFFFFF && std::memcmp(icc.data() + 16, want, 4) == 0)
    r.icc = std::move(icc);
  return true;
}

// ---- PNG (libpng reports errors by longjmp: nothing with a destructor lives here) -----

struct PngJob {
  const Raster* r;
  // One pointer per row, owned by the caller, so that a longjmp out of libpng skips no destructor.
  png_bytep* rows;
};

// Takes the place of libpng's default handler, which prints warnings to standard error.
void pngQuietWarning(png_structp, png_const_charp) {}

int writePngC(FILE* f, const PngJob* job) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, pngQuietWarning);
  if (!png) return 0;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return 0;
  }
  // An error in one of the calls below comes back here with a nonzero value. png and info are set
  // before this point and not changed after it, so they can still be destroyed.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return 0;
  }
  const Raster* r = job->r;
  const int type = r->model == Model::Grey ? PNG_COLOR_TYPE_GRAY
                   : r->alpha               ? PNG_COLOR_TYPE_RGB_ALPHA
                                            : PNG_COLOR_TYPE_RGB;
  png_init_io(png, f);
  png_set_IHDR(png, info, png_uint_32(r->width), png_uint_32(r->height), r->bits, type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!r->icc.empty())
    png_set_iCCP(png, info, "ICC Profile", PNG_COMPRESSION_TYPE_BASE, r->icc.data(), png_uint_32(r->icc.size()));
  png_write_info(png, info);
  // Has to come after png_write_info and before the rows; PNG stores 16-bit samples high byte
  // first.
  if (r->bits == 16) png_set_swap(png);  // our 16-bit samples are in machine (little-endian) order
  png_write_image(png, job->rows);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return 1;
}

// ---- JPEG (libjpeg reports errors by longjmp: nothing with a destructor lives here) ---

struct JpegError {
  // Must stay the first member: libjpeg knows only this part, and jpegErrorExit casts its address
  // back to the whole JpegError.
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

// libjpeg's own error_exit ends the process. This one returns to the setjmp in writeJpegC, so it
// may run only while that function is active.
void jpegErrorExit(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); }
void jpegQuietMessage(j_common_ptr) {}

struct JpegJob {
  const Raster* r;
  const std::uint8_t* samples;  // CMYK already inverted
  // From 1 to 100; encode clamps it.
  int quality;
};

int writeJpegC(FILE* f, const JpegJob* job) {
  jpeg_compress_struct cinfo;
  JpegError err;
  // Fills in the whole manager, so the two replacements come after it. All of this precedes
  // jpeg_create_compress, which can already report an error.
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegErrorExit;
  err.mgr.output_message = jpegQuietMessage;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    return 0;
  }
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f);
  const Raster* r = job->r;
  cinfo.image_width = JDIMENSION(r->width);
  cinfo.image_height = JDIMENSION(r->height);
  cinfo.input_components = r->channels;
  cinfo.in_color_space = r->model == Model::Grey ? JCS_GRAYSCALE : r->model == Model::CMYK ? JCS_CMYK : JCS_RGB;
  // Chooses its defaults from in_color_space, so the colour space must be set before it and the
  // quality after it, or the defaults would overwrite the quality.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, job->quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // The profile goes into markers, which libjpeg accepts only between the start of compression and
  // the first row.
  if (!r->icc.empty()) jpeg_write_icc_profile(&cinfo, r->icc.data(), unsigned(r->icc.size()));
  const std::size_t rowBytes = r->rowBytes();
  // libjpeg advances next_scanline itself with each row it takes.
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(job->samples + std::size_t(cinfo.next_scanline) * rowBytes);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return 1;
}

// ---- TIFF ----------------------------------------------------------------------------

/// One page (directory) of the TIFF; its resolution when the properties give one, LZW
/// strips when they ask for them.
bool writeTiffPage(TIFF* t, const Raster& r, const CGImageDestinationProperties& props) {
  // The property uses TIFF's own numbers, 5 for LZW and 4 for Group 4. Group 4 holds one bit a
  // pixel, so a page that is not plain 8-bit grey ignores a 4 and is written uncompressed.
  const bool lzw = props.tiffCompression == 5;
  bool ok = true;
  if (props.tiffCompression == 4 && r.model == Model::Grey && r.bits == 8 && r.channels == 1 && !r.alpha) {
    // Line art: one bit a pixel (black below half), CCITT Group 4 in one strip.
    ok &= TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(r.width)) == 1;
    ok &= TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(r.height)) == 1;
    ok &= TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, std::uint16_t(1)) == 1;
    ok &= TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(1)) == 1;
    ok &= TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4) == 1;
    // Here a 0 bit is white, so the bits set below for dark samples show as black.
    ok &= TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE) == 1;
    ok &= TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB) == 1;
    ok &= TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) == 1;
    ok &= TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, std::uint32_t(r.height)) == 1;
    // A missing, zero, negative, NaN or very large value becomes 0, and then no resolution is
    // written.
    const auto dpi = [](const std::optional<double>& v) { return v && *v > 0 && *v < 1e6 ? float(*v) : 0.0f; };
    // A missing height takes the width's value. A height without a width leaves xDpi at 0, so
    // neither is written.
    const float xDpi = dpi(props.dpiWidth), yDpi = dpi(props.dpiHeight ? props.dpiHeight : props.dpiWidth);
    if (xDpi > 0 && yDpi > 0) {
      ok &= TIFFSetField(t, TIFFTAG_XRESOLUTION, xDpi) == 1;
      ok &= TIFFSetField(t, TIFFTAG_YRESOLUTION, yDpi) == 1;
      ok &= TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) == 1;
    }
    const std::size_t rowBytes = r.rowBytes();
    std::vector<std::uint8_t> bits((r.width + 7) / 8);
    for (std::size_t y = 0; ok && y < r.height; ++y) {
      const std::uint8_t* row = r.samples.data() + y * rowBytes;
      // The loop below only sets bits, so the last row's must go first; spare bits at the end stay
      // white. A dark pixel at x = 10 sets 0x80 >> 2 = 0x20 in byte 10 >> 3 = 1.
      std::fill(bits.begin(), bits.end(), std::uint8_t(0));
      for (std::size_t x = 0; x < r.width; ++x)
        if (row[x] < 128) bits[x >> 3] |= std::uint8_t(0x80u >> (x & 7));
      ok = TIFFWriteScanline(t, bits.data(), std::uint32_t(y), 0) == 1;
    }
    // Ends this page; the next one starts with fresh fields.
    return ok && TIFFWriteDirectory(t) == 1;
  }
  ok &= TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(r.width)) == 1;
  ok &= TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(r.height)) == 1;
  ok &= TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, std::uint16_t(r.bits)) == 1;
  ok &= TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(r.channels)) == 1;
  ok &= TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1;
  ok &= TIFFSetField(t, TIFFTAG_COMPRESSION, lzw ? COMPRESSION_LZW : COMPRESSION_NONE) == 1;
  ok &= TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) == 1;
  const std::uint16_t photometric = r.model == Model::Grey   ? PHOTOMETRIC_MINISBLACK
                                    : r.model == Model::CMYK ? PHOTOMETRIC_SEPARATED
                                                             : PHOTOMETRIC_RGB;
  ok &= TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric) == 1;
  if (r.model == Model::CMYK) ok &= TIFFSetField(t, TIFFTAG_INKSET, INKSET_CMYK) == 1;
  if (r.alpha) {
    // An RGB page has three colours by definition, so the fourth channel must be declared, and as
    // premultiplied, the way rasterise left it.
    const std::uint16_t extra = EXTRASAMPLE_ASSOCALPHA;
    ok &= TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra) == 1;
  }
  if (!r.icc.empty()) ok &= TIFFSetField(t, TIFFTAG_ICCPROFILE, std::uint32_t(r.icc.size()), r.icc.data()) == 1;
  const auto dpi = [](const std::optional<double>& v) { return v && *v > 0 && *v < 1e6 ? float(*v) : 0.0f; };
  const float xDpi = dpi(props.dpiWidth), yDpi = dpi(props.dpiHeight ? props.dpiHeight : props.dpiWidth);
  if (xDpi > 0 && yDpi > 0) {
    ok &= TIFFSetField(t, TIFFTAG_XRESOLUTION, xDpi) == 1;
    ok &= TIFFSetField(t, TIFFTAG_YRESOLUTION, yDpi) == 1;
    ok &= TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) == 1;
  }
  const std::size_t rowBytes = r.rowBytes();
  // libtiff works out the default strip from the size of a row, so width, depth and channel count
  // must be set by now.
  ok &= TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0)) == 1;
  for (std::size_t y = 0; ok && y < r.height; ++y)
    ok = TIFFWriteScanline(t, const_cast<std::uint8_t*>(r.samples.data() + y * rowBytes), std::uint32_t(y), 0) == 1;
  return ok && TIFFWriteDirectory(t) == 1;
}

// ---- GIF ----------------------------------------------------------------------------

/// A GIF of 8-bit RGB(A) samples: the image's own colours when it has at most 256
/// (255 beside a transparent entry), else 256 colours chosen by giflib's median-cut
/// quantiser. Samples with alpha below 128 become the transparent entry.
bool writeGif(int fd, const Raster& r) {
  const std::size_t pixels = r.width * r.height;
  // GIF stores its width and height in 16 bits.
  if (r.width > 0xFFFF || r.height > 0xFFFF) return false;
  const int stride = r.channels;
  bool transparent = false;
  if (r.alpha)
    for (std::size_t i = 0; i < pixels && !transparent; ++i) transparent = r.samples[i * 4 + 3] < 128;
  const int limit = transparent ? 255 : 256;

  std::vector<GifByteType> indices(pixels);
  std::vector<GifColorType> colours;
  std::unordered_map<std::uint32_t, int> exact;
  bool fits = true;
  for (std::size_t i = 0; i < pixels && fits; ++i) {
    const std::uint8_t* s = &r.samples[i * std::size_t(stride)];
    // These pixels keep index 0 until the transparent entry has a number.
    if (transparent && s[3] < 128) continue;
    const std::uint32_t key = (std::uint32_t(s[0]) << 16) | (std::uint32_t(s[1]) << 8) | s[2];
    // A colour seen before keeps its first index; a new one gets the table's present size, which
    // is where it is pushed.
    auto [it, added] = exact.emplace(key, int(colours.size()));
    if (added) {
      // One colour too many ends the exact pass. The index stored for it means nothing, since the
      // quantiser rewrites all of them.
      if (int(colours.size()) == limit) fits = false;
      else colours.push_back(GifColorType{s[0], s[1], s[2]});
    }
    indices[i] = GifByteType(it->second);
  }
  if (!fits) {
    // The quantiser wants each component in its own plane and covers every pixel, including those
    // that turn transparent further down.
    std::vector<GifByteType> red(pixels), green(pixels), blue(pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
      const std::uint8_t* s = &r.samples[i * std::size_t(stride)];
      red[i] = s[0], green[i] = s[1], blue[i] = s[2];
    }
    // Goes in as the most colours allowed and comes back as the number chosen.
    int size = limit;
    colours.assign(std::size_t(size), GifColorType{0, 0, 0});
    if (GifQuantizeBuffer(unsigned(r.width), unsigned(r.height), &size, red.data(), green.data(), blue.data(),
                          indices.data(), colours.data()) == GIF_ERROR)
      return false;
    colours.resize(std::size_t(size));
  }
  int transparentIndex = -1;
  if (transparent) {
    // The limit of 255 colours beside transparency keeps this index within a byte.
    transparentIndex = int(colours.size());
    colours.push_back(GifColorType{0, 0, 0});
    for (std::size_t i = 0; i < pixels; ++i)
      if (r.samples[i * 4 + 3] < 128) indices[i] = GifByteType(transparentIndex);
  }
  // A GIF colour table has a power of two entries, at least 2. Five colours raise bits to 3, and
  // the table is filled up with black to 8.
  int bits = 1;
  while ((1 << bits) < int(colours.size())) ++bits;
  colours.resize(std::size_t(1) << bits, GifColorType{0, 0, 0});

  const int dupFd = dup(fd);
  if (dupFd < 0) return false;
  int error = 0;
  GifFileType* gif = EGifOpenFileHandle(dupFd, &error);  // closes dupFd when closed
  if (!gif) {
    close(dupFd);
    return false;
  }
  ColorMapObject* map = GifMakeMapObject(1 << bits, colours.data());
  bool ok = map != nullptr;
  if (ok) {
    // Graphic control extensions came with GIF89a, so transparency selects that version. It must
    // be chosen before the screen descriptor, which writes the file's signature.
    EGifSetGifVersion(gif, transparent);
    ok = EGifPutScreenDesc(gif, int(r.width), int(r.height), bits, 0, map) == GIF_OK;
  }
  if (ok && transparent) {
    // Applies to the image that follows it, so it is written before the image descriptor. The
    // zeroed block means no delay.
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
    gcb.TransparentColor = transparentIndex;
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&gcb, extension);
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) == GIF_OK;
  }
  // No table of its own: the image uses the one in the screen descriptor.
  ok = ok && EGifPutImageDesc(gif, 0, 0, int(r.width), int(r.height), false, nullptr) == GIF_OK;
  for (std::size_t y = 0; ok && y < r.height; ++y)
    ok = EGifPutLine(gif, indices.data() + y * r.width, int(r.width)) == GIF_OK;
  // Runs after a failure too, to free gif and its descriptor. Its result counts because closing
  // writes the trailer.
  if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
  GifFreeMapObject(map);
  return ok;
}

// ---- Encoding into an open descriptor ---------------------------------------------------

/// Every image a page of one TIFF, each converted only when its turn comes.
bool encodeTiff(int fd, const std::vector<std::pair<CGPtr<CGImage>, CGImageDestinationProperties>>& images) {
  // The name only labels libtiff's messages.
  TIFF* t = TIFFFdOpen(fd, "image.tif", "w");
  if (!t) return false;
  bool ok = !images.empty();
  for (std::size_t i = 0; ok && i < images.size(); ++i) {
    // Lives for one turn of the loop, so the samples of one page are gone before the next is
    // drawn.
    Raster r;
    ok = rasterise(images[i].first.get(), Format::TIFF, r) && writeTiffPage(t, r, images[i].second);
  }
  ok = ok && TIFFFlush(t) == 1;
  TIFFCleanup(t);  // closes nothing: the descriptor stays with the caller
  return ok;
}

// Writes one PNG, JPEG or GIF. TIFF is sent elsewhere by encodeAll, so what is not GIF or PNG here
// is JPEG. The stream gets a duplicate descriptor because fclose closes it while the caller still
// needs fd.
bool encode(int fd, Format format, CGImageRef image, const CGImageDestinationProperties& props) {
  Raster r;
  if (!rasterise(image, format, r)) return false;
  if (format == Format::GIF) return writeGif(fd, r);

  const int dupFd = dup(fd);
  if (dupFd < 0) return false;
  FILE* f = fdopen(dupFd, "wb");
  if (!f) {
    close(dupFd);
    return false;
  }
  int ok = 0;
  if (format == Format::PNG) {
    std::vector<png_bytep> rows(r.height);
    for (std::size_t y = 0; y < r.height; ++y) rows[y] = r.samples.data() + y * r.rowBytes();
    const PngJob job{&r, rows.data()};
    ok = writePngC(f, &job);
  } else {
    // CMYK JPEGs by custom store ink inverted, 255 for none, where the raster has 0 for none.
    if (r.model == Model::CMYK)
      for (std::uint8_t& v : r.samples) v = std::uint8_t(255 - v);
    double q = props.lossyCompressionQuality.value_or(0.75);
    if (!(q >= 0)) q = 0;  // NaN too
    // A quality of 0.75 gives 75; 0 is raised to 1 and values above 1 count as 1.
    const JpegJob job{&r, r.samples.data(), std::clamp(int(std::lround(std::min(q, 1.0) * 100)), 1, 100)};
    ok = writeJpegC(f, &job);
  }
  // Buffered bytes may reach the disk only now, so a full disk can show up here first.
  if (std::fclose(f) != 0) ok = 0;
  return ok != 0;
}

// With HOME set to /home/u, ~/a.png becomes /home/u/a.png. A path such as ~name/a.png stays as it
// is, and so does every path when HOME is unset or empty.
std::string expandTilde(const std::string& path) {
  if (!path.empty() && path[0] == '~' && (path.size() == 1 || path[1] == '/')) {
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + path.substr(1);
  }
  return path;
}

}  // namespace

// A null data marks a file destination. The vector is borrowed: it must live until finalizing is
// done, and releasing the destination does not free it.
struct CGImageDestination {
  Format format = Format::PNG;
  std::string path;                           // file destination
  std::vector<std::uint8_t>* data = nullptr;  // data destination
  // The most images that can be added, not the number present.
  std::size_t count = 1;
  std::vector<std::pair<CGPtr<CGImage>, CGImageDestinationProperties>> images;
};

namespace {

// Needs at least one image, since front() is undefined on an empty vector;
// CGImageDestinationFinalize checks this.
bool encodeAll(int fd, const CGImageDestination& d) {
  if (d.format == Format::TIFF) return encodeTiff(fd, d.images);
  return encode(fd, d.format, d.images.front().first.get(), d.images.front().second);
}

}  // namespace

CGImageDestinationRef CGImageDestinationCreateWithURL(const std::string& path, const char* type,
                                                      std::size_t count) {
  Format f;
  // Several images are possible only in a TIFF, as its pages; the other formats need a count of
  // exactly 1.
  if (!formatOf(type, f) || path.empty() || (count != 1 && (f != Format::TIFF || count == 0))) return nullptr;
  const std::string full = expandTilde(path);
  struct stat st;
  // Refuses a folder now instead of when finalizing. A path that does not exist yet passes,
  // because stat fails on it.
  if (full.back() == '/' || (::stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) return nullptr;
  auto* d = new CGImageDestination;
  d->format = f;
  d->path = full;
  d->count = count;
  return d;
}

CGImageDestinationRef CGImageDestinationCreateWithData(std::vector<std::uint8_t>* data, const char* type,
                                                       std::size_t count) {
  Format f;
  if (!data || !formatOf(type, f) || (count != 1 && (f != Format::TIFF || count == 0))) return nullptr;
  auto* d = new CGImageDestination;
  d->format = f;
  d->data = data;
  d->count = count;
  return d;
}

void CGImageDestinationAddImage(CGImageDestinationRef d, CGImageRef image,
                                const CGImageDestinationProperties* properties) {
  // Images beyond the count are dropped without a sign to the caller.
  if (!d || !image || d->images.size() >= d->count) return;
  d->images.emplace_back(CGPtr<CGImage>::retained(image), properties ? *properties : CGImageDestinationProperties{});
}

bool CGImageDestinationFinalize(CGImageDestinationRef d) {
  // Fewer images than the count are accepted, none is not.
  if (!d || d->images.empty()) return false;
  if (d->data) {
    // The encoders write to a descriptor, so a memory destination goes through a temporary file,
    // which disappears when closed.
    FILE* tmp = std::tmpfile();
    if (!tmp) return false;
    bool ok = encodeAll(fileno(tmp), *d);
    if (ok) {
      const long size = (std::fflush(tmp) == 0 && std::fseek(tmp, 0, SEEK_END) == 0) ? std::ftell(tmp) : -1;
      ok = size >= 0 && std::fseek(tmp, 0, SEEK_SET) == 0;
      if (ok) {
        // The result goes behind what the vector already holds; a short read cuts it back to its
        // old length.
        const std::size_t old = d->data->size();
        d->data->resize(old + std::size_t(size));
        ok = std::fread(d->data->data() + old, 1, std::size_t(size), tmp) == std::size_t(size);
        if (!ok) d->data->resize(old);
      }
    }
    std::fclose(tmp);
    return ok;
  }

  // Written beside the target and renamed over it only when complete. A failure leaves
  // its reason in errno (the folder's refusal, a full disk).
  ReplacementFile file;
  if (const int refused = openReplacement(d->path, &file); refused != 0) {
    errno = refused;
    return false;
  }
  // Cleared so that an error left from earlier is not taken for the encoder's.
  errno = 0;
  const bool ok = encodeAll(file.fd, *d);
  // Saved before commitReplacement, whose own calls may change errno. When encoding fails without
  // a system error this is 0, and the code from the commit is reported instead.
  const int writeError = ok ? 0 : errno;
  const int err = commitReplacement(&file, !ok);
  if (err != 0) errno = writeError != 0 ? writeError : err;
  return err == 0;
}

void CGImageDestinationRelease(CGImageDestinationRef d) { delete d; }

}  // namespace od
