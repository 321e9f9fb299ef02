/*
 * Writes small pictures through the CGImageDestination calls into a temporary folder, then decodes
 * the files directly with libpng, libtiff, libjpeg and giflib, so that a mistake in the writer
 * cannot be hidden by a matching one in its own reader. Each decoder fills a Decoded with packed
 * 8-bit RGB, which the tests compare with the formula that painted the source pixels. Other tests
 * cover a write that must fail without touching the file already there, and a named pipe that the
 * file reader must refuse without waiting.
 */
#include "Platform/ImageIO/ImageIO.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "Platform/ImageIO/CGImageSource.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

// The common form the decoders reduce a file to: sample k of pixel (x, y) is at (y * width + x) *
// channels + k. icc stays empty when the file has no profile.
struct Decoded {
  std::size_t width = 0, height = 0;
  int channels = 0;
  std::vector<std::uint8_t> pixels;  // 8-bit samples, rows packed
  std::vector<std::uint8_t> icc;
};

// Readers over the same libraries, as independent checks of what was written.
bool readPng(const std::string& path, Decoded& d) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
  img.format = PNG_FORMAT_RGB;
  d.width = img.width, d.height = img.height, d.channels = 3;
  d.pixels.resize(PNG_IMAGE_SIZE(img));
  // A row stride of 0 means rows packed without padding, which matches the size PNG_IMAGE_SIZE
  // gave. Finishing the read also releases what png_image holds, so the profile needs a second
  // pass over the file.
  if (!png_image_finish_read(&img, nullptr, d.pixels.data(), 0, nullptr)) return false;
  // The profile, through the low-level reader.
  FILE* f = std::fopen(path.c_str(), "rb");
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_read_info(png, info);
  png_charp name;
  int comp;
  png_bytep data;
  png_uint_32 len;
  // data points into memory owned by the info struct, so the bytes are copied before
  // png_destroy_read_struct frees them.
  if (png_get_iCCP(png, info, &name, &comp, &data, &len)) d.icc.assign(data, data + len);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return true;
}

// libtiff's RGBA interface converts whatever layout the file has to 8 bits per sample, so this
// check does not depend on how the writer arranged strips or samples.
bool readTiff(const std::string& path, Decoded& d) {
  TIFF* t = TIFFOpen(path.c_str(), "r");
  if (!t) return false;
  std::uint32_t w = 0, h = 0, iccLen = 0;
  void* icc = nullptr;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  // libtiff keeps ownership of the profile and frees it in TIFFClose, hence the copy here.
  if (TIFFGetField(t, TIFFTAG_ICCPROFILE, &iccLen, &icc)) d.icc.assign((std::uint8_t*)icc, (std::uint8_t*)icc + iccLen);
  std::vector<std::uint32_t> raster(std::size_t(w) * h);
  // Asks for the top row first; the plain TIFFReadRGBAImage puts the origin at the bottom left,
  // and the rows would then compare upside down.
  const bool ok = TIFFReadRGBAImageOriented(t, w, h, raster.data(), ORIENTATION_TOPLEFT, 0) == 1;
  TIFFClose(t);
  d.width = w, d.height = h, d.channels = 3;
  for (std::uint32_t p : raster) {
    // A raster entry packs four samples into one 32-bit integer; the macros extract them by value,
    // whatever the machine's byte order. Alpha is dropped.
    d.pixels.push_back(std::uint8_t(TIFFGetR(p)));
    d.pixels.push_back(std::uint8_t(TIFFGetG(p)));
    d.pixels.push_back(std::uint8_t(TIFFGetB(p)));
  }
  return ok;
}

bool readJpeg(const std::string& path, Decoded& d) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  jpeg_decompress_struct c;
  jpeg_error_mgr e;
  c.err = jpeg_std_error(&e);
  jpeg_create_decompress(&c);
  jpeg_stdio_src(&c, f);
  // ICC profiles travel in APP2 markers, which libjpeg discards unless told to keep them. This has
  // to come before jpeg_read_header, which is what reads them.
  jpeg_save_markers(&c, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&c, TRUE);
  JOCTET* icc = nullptr;
  unsigned iccLen = 0;
  // jpeg_read_icc_profile joins the markers into one malloc'd buffer that the caller must free.
  if (jpeg_read_icc_profile(&c, &icc, &iccLen)) d.icc.assign(icc, icc + iccLen), free(icc);
  c.out_color_space = JCS_RGB;
  jpeg_start_decompress(&c);
  d.width = c.output_width, d.height = c.output_height, d.channels = 3;
  d.pixels.resize(d.width * d.height * 3);
  // jpeg_read_scanlines advances output_scanline itself, so the row pointer is recomputed from it
  // on each pass.
  while (c.output_scanline < c.output_height) {
    JSAMPROW row = d.pixels.data() + std::size_t(c.output_scanline) * d.width * 3;
    jpeg_read_scanlines(&c, &row, 1);
  }
  jpeg_finish_decompress(&c);
  jpeg_destroy_decompress(&c);
  std::fclose(f);
  return true;
}

/// RGB samples of the first image; transparent pixels are reported as (1, 2, 3).
bool readGif(const std::string& path, Decoded& d, int* transparentIndex = nullptr) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return false;
  bool ok = DGifSlurp(gif) == GIF_OK && gif->ImageCount >= 1;
  if (ok) {
    const SavedImage& image = gif->SavedImages[0];
    // An image's own colour table takes precedence over the file's shared one.
    const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    GraphicsControlBlock gcb{};
    // Set beforehand because DGifSavedExtensionToGCB leaves the block alone when the image has no
    // graphics control extension. NO_TRANSPARENT_COLOR is -1, which no raster index equals.
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, 0, &gcb);
    if (transparentIndex) *transparentIndex = gcb.TransparentColor;
    d.width = std::size_t(image.ImageDesc.Width), d.height = std::size_t(image.ImageDesc.Height), d.channels = 3;
    for (std::size_t i = 0; i < d.width * d.height; ++i) {
      const int index = image.RasterBits[i];
      const GifColorType c = index == gcb.TransparentColor ? GifColorType{1, 2, 3} : map->Colors[index];
      d.pixels.insert(d.pixels.end(), {c.Red, c.Green, c.Blue});
    }
  }
  DGifCloseFile(gif, &error);
  return ok;
}

// A file that cannot be opened gives an empty vector rather than an error, so callers check the
// size or contents.
std::vector<std::uint8_t> fileBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class ImageIOTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the template must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/od_imageio_XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string dir_;
};

TEST_F(ImageIOTest, WrittenFilesReadBackWithTheirProfile) {
  const std::vector<std::uint8_t> icc = fileBytes(OD_SOURCE_DIR "/Resources/Profiles/adobeRGB.icc");
  // An ICC header alone takes 128 bytes, so a missing or cut-off profile stops the test here
  // instead of making the later comparisons meaningless.
  ASSERT_GT(icc.size(), 128u);
  CGPtr<CGColorSpace> space(CGColorSpaceCreateWithICCData(icc.data(), icc.size()));
  const std::size_t w = 37, h = 21;
  CGPtr<CGContext> ctx(CGBitmapContextCreate(nullptr, w, h, 8, 0, space.get(), kCGImageAlphaNoneSkipFirst));
  ASSERT_TRUE(ctx);
  auto* px = static_cast<std::uint8_t*>(CGBitmapContextGetData(ctx.get()));
  // The context was created with 0 bytes per row and chose its own stride, which may exceed w * 4;
  // rows must be stepped by this value.
  const std::size_t rb = CGBitmapContextGetBytesPerRow(ctx.get());
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      std::uint8_t* p = px + y * rb + x * 4;
      // Byte 0 is the skipped alpha. The factors keep samples within a byte: at most 36 * 6 = 216
      // for red and 20 * 12 = 240 for green.
      p[0] = 255, p[1] = std::uint8_t(x * 6), p[2] = std::uint8_t(y * 12), p[3] = std::uint8_t(128);
    }
  CGPtr<CGImage> image(CGBitmapContextCreateImage(ctx.get()));

  struct Case {
    const char* type;
    const char* name;
    bool (*read)(const std::string&, Decoded&);
    // PNG and TIFF must return the exact samples; JPEG is lossy and gets some room.
    int tolerance;  // per 8-bit sample
  } cases[] = {{kUTTypePNG, "a.png", readPng, 0}, {kUTTypeTIFF, "a.tif", readTiff, 0},
               {kUTTypeJPEG, "a.jpg", readJpeg, 12}};
  for (const Case& c : cases) {
    const std::string path = dir_ + "/" + c.name;
    CGImageDestinationRef d = CGImageDestinationCreateWithURL(path, c.type, 1);
    ASSERT_TRUE(d);
    CGImageDestinationAddImage(d, image.get(), nullptr);
    EXPECT_TRUE(CGImageDestinationFinalize(d));
    CGImageDestinationRelease(d);
    Decoded got;
    ASSERT_TRUE(c.read(path, got)) << c.name;
    EXPECT_EQ(got.width, w);
    EXPECT_EQ(got.height, h);
    EXPECT_EQ(got.icc, icc) << c.name;
    int worst = 0;
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t x = 0; x < w; ++x) {
        const std::uint8_t* g = got.pixels.data() + (y * w + x) * 3;
        worst = std::max({worst, std::abs(g[0] - int(x * 6)), std::abs(g[1] - int(y * 12)), std::abs(g[2] - 128)});
      }
    EXPECT_LE(worst, c.tolerance) << c.name;
  }
  // Only the finished file is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}), 3);
}

TEST_F(ImageIOTest, FailedWriteLeavesTheExistingFile) {
  const std::string path = dir_ + "/keep.png";
  std::ofstream(path) << "old";
  // Two rows of 8 one-bit pixels, one byte each. The literal outlives the provider, so no release
  // callback is given.
  CGPtr<CGDataProvider> prov(CGDataProviderCreateWithData(nullptr, "\xFF\x00", 2, nullptr));
  CGPtr<CGImage> mask(CGImageMaskCreate(8, 2, 1, 1, 1, prov.get(), nullptr, false));
  ASSERT_TRUE(mask);
  CGImageDestinationRef d = CGImageDestinationCreateWithURL(path, kUTTypePNG, 1);
  // An image mask carries no colours of its own. The refusal is expected from Finalize, not from
  // creating the destination.
  CGImageDestinationAddImage(d, mask.get(), nullptr);
  EXPECT_FALSE(CGImageDestinationFinalize(d));
  CGImageDestinationRelease(d);
  EXPECT_EQ(fileBytes(path.c_str()), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}), 1);
  EXPECT_FALSE(CGImageDestinationCreateWithURL(dir_, kUTTypePNG, 1));
  // The same path was accepted above as PNG, so here it is the type that is refused.
  EXPECT_FALSE(CGImageDestinationCreateWithURL(path, "com.microsoft.bmp", 1));
}

TEST_F(ImageIOTest, GifKeepsFewColoursExactlyAndQuantisesMany) {
  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB());
  // Few colours and a transparent corner: written exactly.
  const std::size_t w = 5, h = 3;
  CGPtr<CGContext> few(CGBitmapContextCreate(nullptr, w, h, 8, 0, rgb.get(), kCGImageAlphaPremultipliedFirst));
  ASSERT_TRUE(few);
  auto* px = static_cast<std::uint8_t*>(CGBitmapContextGetData(few.get()));
  const std::size_t rb = CGBitmapContextGetBytesPerRow(few.get());
  const std::uint8_t colours[3][3] = {{200, 10, 10}, {10, 200, 10}, {20, 30, 250}};
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      std::uint8_t* p = px + y * rb + x * 4;
      const std::uint8_t* c = colours[(x + y) % 3];
      p[0] = 255, p[1] = c[0], p[2] = c[1], p[3] = c[2];
    }
  // Alpha is premultiplied, so a fully transparent pixel has zero colour as well.
  std::memset(px, 0, 4);  // the first pixel in memory: fully transparent
  CGPtr<CGImage> image(CGBitmapContextCreateImage(few.get()));
  const std::string path = dir_ + "/few.gif";
  CGImageDestinationRef d = CGImageDestinationCreateWithURL(path, kUTTypeGIF, 1);
  ASSERT_TRUE(d);
  CGImageDestinationAddImage(d, image.get(), nullptr);
  ASSERT_TRUE(CGImageDestinationFinalize(d));
  CGImageDestinationRelease(d);
  Decoded got;
  int transparent = NO_TRANSPARENT_COLOR;
  ASSERT_TRUE(readGif(path, got, &transparent));
  ASSERT_EQ(got.width, w);
  ASSERT_EQ(got.height, h);
  EXPECT_NE(transparent, NO_TRANSPARENT_COLOR);
  // Rows come top first in both, so the first pixel in memory is the first read.
  for (std::size_t i = 0; i < w * h; ++i) {
    // Recovers x as i % w and y as i / w, then repeats the painting formula: i = 7 is x = 2, y =
    // 1, so colour (2 + 1) % 3 = 0. Pixel 0 is the transparent one, for which readGif reports (1,
    // 2, 3), a value no painted colour has.
    const std::uint8_t* c = i == 0 ? nullptr : colours[(i % w + i / w) % 3];
    const std::uint8_t expected[3] = {std::uint8_t(c ? c[0] : 1), std::uint8_t(c ? c[1] : 2), std::uint8_t(c ? c[2] : 3)};
    EXPECT_EQ(0, std::memcmp(&got.pixels[i * 3], expected, 3)) << i;
  }

  // 4,096 colours: 256 chosen by quantising, every pixel near its colour.
  const std::size_t n = 64;
  CGPtr<CGContext> many(CGBitmapContextCreate(nullptr, n, n, 8, 0, rgb.get(), kCGImageAlphaNoneSkipFirst));
  px = static_cast<std::uint8_t*>(CGBitmapContextGetData(many.get()));
  const std::size_t mrb = CGBitmapContextGetBytesPerRow(many.get());
  for (std::size_t y = 0; y < n; ++y)
    for (std::size_t x = 0; x < n; ++x) {
      std::uint8_t* p = px + y * mrb + x * 4;
      // Red and green alone identify the pixel, so all 64 * 64 colours differ. The largest sample
      // is 63 * 4 = 252, and blue reaches 126 * 2 = 252 too.
      p[0] = 255, p[1] = std::uint8_t(x * 4), p[2] = std::uint8_t(y * 4), p[3] = std::uint8_t((x + y) * 2);
    }
  CGPtr<CGImage> gradient(CGBitmapContextCreateImage(many.get()));
  const std::string gpath = dir_ + "/many.gif";
  d = CGImageDestinationCreateWithURL(gpath, kUTTypeGIF, 1);
  CGImageDestinationAddImage(d, gradient.get(), nullptr);
  ASSERT_TRUE(CGImageDestinationFinalize(d));
  CGImageDestinationRelease(d);
  Decoded q;
  ASSERT_TRUE(readGif(gpath, q, &transparent));
  // An opaque picture must not give up a palette entry to transparency.
  EXPECT_EQ(transparent, NO_TRANSPARENT_COLOR);
  ASSERT_EQ(q.width, n);
  int worst = 0;
  double sum = 0;
  for (std::size_t y = 0; y < n; ++y)
    for (std::size_t x = 0; x < n; ++x) {
      const std::uint8_t* g = q.pixels.data() + (y * n + x) * 3;
      const int e[3] = {std::abs(g[0] - int(x * 4)), std::abs(g[1] - int(y * 4)), std::abs(g[2] - int((x + y) * 2))};
      worst = std::max({worst, e[0], e[1], e[2]});
      sum += e[0] + e[1] + e[2];
    }
  // Median cut of 4,096 colours into 256 boxes: about a sixth of the range per axis.
  EXPECT_LE(worst, 64);
  // The mean error per sample, over 3 * 64 * 64 = 12,288 samples; it catches a generally poor
  // palette that the looser limit on the worst pixel would let through.
  EXPECT_LE(sum / (3.0 * n * n), 12.0);
}

// A picture dropped on a well may be a named pipe: the TIFF reader refuses it at once.
TEST(CGImageSource, ANamedPipeIsRefusedAtOnce) {
  test::ScratchFolder folder;
  const std::string fifo = folder.file("well.tiff");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a pipe for reading blocks until a writer appears, so the call runs on its own thread
  // and the test can time it out.
  auto answer = std::async(std::launch::async, [&] { return ODCreateImageFromFile(fifo); });
  if (answer.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    // A writer that comes and goes lets the waiting open return, and its reads end.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
    // get can be called only once on a future; FAIL returns from the test, so the call at the end
    // is not reached after this one.
    if (CGImageRef image = answer.get()) CGImageRelease(image);
    FAIL() << "the reader waited on the pipe";
  }
  EXPECT_EQ(answer.get(), nullptr);
}

}  // namespace
}  // namespace od
