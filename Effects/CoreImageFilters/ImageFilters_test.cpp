/*
 * Checks the image filters' output against outside oracles and against values worked out here. A
 * test builds a synthetic byte picture, wraps it as an image, sets it on a filter obtained by name
 * and turns the output back into 8-bit RGBA rows for comparison. The oracle tests pass the same
 * bytes to ImageMagick or numpy through raw files in a scratch folder. The remaining tests cover
 * 16-bit depth, direct writes into bitmap contexts, and inputs that must give no image. Filters
 * are fetched through one helper, because the registration hook has to be in place before the
 * first lookup.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Effects/CoreImageFilters/FilterPixels.h"
#include "Effects/CoreImageFilters/ImageFilters.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

// Both sides are multiples of 8: the pixellate case shrinks the picture to 12.5%, exactly 6 x 5
// cells, and a size that does not divide evenly would leave the two programs with different cells
// at the edges.
constexpr std::size_t kW = 48, kH = 40;

// The static's initialiser runs once per process, so each test can call this and work alone or in
// any order.
void registerOnce() {
  static const bool done = [] {
    installImageFilters();
    return true;
  }();
  (void)done;
}

// An opaque picture with smooth parts and hard edges, as RGBA bytes, rows top first.
std::vector<std::uint8_t> fixtureBytes(std::size_t w = kW, std::size_t h = kH, int seed = 0) {
  // Red is a ramp that wraps at 256, which gives it hard edges; green is a checkerboard of 6 x 5
  // pixel cells; blue is a sine between 28 and 228. The seed changes red and blue only. For
  // example, red at x 10, y 20 is 50 + 60 = 110 with seed 0 and 230 with seed 3.
  std::vector<std::uint8_t> b(w * h * 4);
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      std::uint8_t* p = &b[(y * w + x) * 4];
      p[0] = std::uint8_t((x * 5 + y * 3 + std::size_t(seed) * 40) % 256);
      p[1] = std::uint8_t(((x / 6 + y / 5) % 2) ? 220 : 30);
      p[2] = std::uint8_t(128 + 100 * std::sin(double(x + std::size_t(seed)) / 5.0 + double(y) / 7.0));
      // Full alpha makes premultiplied and plain colours equal, so the oracles can work on these
      // bytes without dividing by alpha.
      p[3] = 255;
    }
  return b;
}

// The rows are copied one by one because the context picks its own stride, which may be longer
// than the pixels. The bytes must already be premultiplied, as the context is declared so.
CIImageRef imageOfBytes(const std::vector<std::uint8_t>& rgba, std::size_t w, std::size_t h, bool wide = false) {
  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB());
  const CGBitmapInfo info = wide ? CGBitmapInfo(kCGImageAlphaPremultipliedLast) | kCGBitmapByteOrder16Little
                                 : CGBitmapInfo(kCGImageAlphaPremultipliedLast);
  CGPtr<CGContext> c(CGBitmapContextCreate(nullptr, w, h, wide ? 16 : 8, 0, rgb.get(), info));
  auto* base = static_cast<std::uint8_t*>(CGBitmapContextGetData(c.get()));
  const std::size_t stride = CGBitmapContextGetBytesPerRow(c.get());
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t i = 0; i < w * 4; ++i) {
      // Multiplying by 257 spreads a byte over the whole 16-bit range without rounding: 0 stays 0,
      // 128 becomes 32896 and 255 becomes 65535.
      const std::uint8_t v = rgba[y * w * 4 + i];
      if (wide)
        reinterpret_cast<std::uint16_t*>(base + y * stride)[i] = std::uint16_t(v * 257);
      else
        base[y * stride + i] = v;
    }
  CGPtr<CGImage> image(CGBitmapContextCreateImage(c.get()));
  return CIImage::imageWithCGImage(image.get());
}

// The image's extent as 8-bit RGBA bytes, rows top first.
std::vector<std::uint8_t> bytesOfImage(const CIImageRef& image) {
  // A missing image gives an empty vector, which maxDifference scores as a failure instead of a
  // match.
  if (!image) return {};
  const CGRect e = image->extent();
  const auto w = std::size_t(e.size.width), h = std::size_t(e.size.height);
  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB());
  CGPtr<CGContext> c(CGBitmapContextCreate(nullptr, w, h, 8, 0, rgb.get(), kCGImageAlphaPremultipliedLast));
  // The extent is mapped onto a rectangle at the origin, so an output lying elsewhere in image
  // space still lands wholly in the buffer.
  CIContext::contextWithCGContext(c.get())->drawImage(image.get(), CGRectMake(0, 0, double(w), double(h)), e);
  const auto* base = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c.get()));
  const std::size_t stride = CGBitmapContextGetBytesPerRow(c.get());
  std::vector<std::uint8_t> out;
  // Only the w * 4 pixel bytes of a row are taken; any padding up to the stride is left out, so
  // results compare directly with raw files.
  for (std::size_t y = 0; y < h; ++y) out.insert(out.end(), base + y * stride, base + y * stride + w * 4);
  return out;
}

// The largest difference of two bytes is 255, so the 1000 returned for empty or unequally long
// data exceeds every tolerance used here. A filter that gives no image, or an oracle file that is
// empty, therefore fails the test.
int maxDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 1000;
  int m = 0;
  for (std::size_t i = 0; i < a.size(); ++i) m = std::max(m, std::abs(int(a[i]) - int(b[i])));
  return m;
}

// The expectation records the missing name but does not stop the test, so callers assert the
// returned filter before using it.
CIFilterRef filterNamed(const char* name) {
  registerOnce();
  CIFilterRef f = CIFilter::filterWithName(name);
  EXPECT_TRUE(f) << name;
  return f;
}

// Raw RGBA files have no header, so the size and depth must come before the file name for
// ImageMagick to interpret the bytes.
std::string rawArgs(const std::string& path) {
  return "-size " + std::to_string(kW) + "x" + std::to_string(kH) + " -depth 8 rgba:" + test::shellQuoted(path);
}

TEST(ImageFilterOracles, AgainstImageMagick) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  test::ScratchFolder dir;
  const auto fg = fixtureBytes(), bg = fixtureBytes(kW, kH, 3);
  ASSERT_TRUE(test::writeFileBytes(dir.file("fg.rgba"), fg));
  ASSERT_TRUE(test::writeFileBytes(dir.file("bg.rgba"), bg));
  // A case passes only if both the average and the worst byte difference stay within bounds: the
  // average catches a slight shift over the whole picture that the worst value alone would allow.
  struct Case {
    const char* filter;
    std::string imagemagick;  // operators between the input(s) and the output
    bool composite;
    double meanTolerance;
    int maxTolerance;
    std::vector<std::pair<const char*, double>> numbers;
  };
  const Case cases[] = {
      {"CIColorInvert", "-channel RGB -negate +channel", false, 0, 0, {}},
      {"CIGaussianBlur", "-virtual-pixel edge -gaussian-blur 0x2", false, 0.5, 2, {{"inputRadius", 2}}},
      {"CIUnsharpMask", "-virtual-pixel edge -unsharp 0x1.5+0.8+0", false, 0.6, 3,
       {{"inputRadius", 1.5}, {"inputIntensity", 0.8}}},
      {"CIPixellate", "-scale 12.5% -scale 800%", false, 0.5, 1, {{"inputScale", 8}}},
      {"CIMultiplyBlendMode", "-compose Multiply -composite", true, 0.6, 1, {}},
      {"CIScreenBlendMode", "-compose Screen -composite", true, 0.6, 1, {}},
      {"CIDarkenBlendMode", "-compose Darken -composite", true, 0, 1, {}},
      {"CILightenBlendMode", "-compose Lighten -composite", true, 0, 1, {}},
      {"CISourceOverCompositing", "-compose Over -composite", true, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    const std::string out = dir.file(std::string(c.filter) + ".rgba");
    // ImageMagick's composite takes the destination first and the source second, so the background
    // precedes the foreground. Swapping them would go unnoticed in symmetric modes such as
    // Multiply, but not in Over.
    const std::string inputs =
        c.composite ? rawArgs(dir.file("bg.rgba")) + " " + rawArgs(dir.file("fg.rgba")) : rawArgs(dir.file("fg.rgba"));
    ASSERT_TRUE(test::runCommand("convert " + inputs + " " + c.imagemagick + " -depth 8 rgba:" + test::shellQuoted(out)));
    CIFilterRef f = filterNamed(c.filter);
    ASSERT_TRUE(f);
    f->setValueForKey(imageOfBytes(fg, kW, kH), "inputImage");
    if (c.composite) f->setValueForKey(imageOfBytes(bg, kW, kH), "inputBackgroundImage");
    // ImageMagick's cells start at the picture's corner, so a filter with a centre gets it at the
    // origin. The attribute lookup keeps the key from being set on filters that do not have it.
    if (f->attributesForKey("inputCenter")) f->setValueForKey(CIVector{0, 0}, "inputCenter");
    for (const auto& [key, value] : c.numbers) f->setValueForKey(value, key);
    const auto ours = bytesOfImage(f->outputImage());
    const auto theirs = test::readFileBytes(out);
    EXPECT_LE(test::meanDifference(ours, theirs), c.meanTolerance);
    EXPECT_LE(maxDifference(ours, theirs), c.maxTolerance);
  }
}

TEST(ImageFilterOracles, LinearGradientIsImageMagicksGradient) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  test::ScratchFolder dir;
  ASSERT_TRUE(test::runCommand("convert -size " + std::to_string(kW) + "x" + std::to_string(kH) +
                               " 'gradient:rgb(255,0,0)-rgb(0,0,255)' -alpha on -depth 8 rgba:" +
                               test::shellQuoted(dir.file("g.rgba"))));
  CIFilterRef f = filterNamed("CILinearGradient");
  ASSERT_TRUE(f);
  // From the top row's centres to the bottom row's, as ImageMagick runs its gradient.
  f->setValueForKey(CIVector{0, double(kH) - 0.5}, "inputPoint0");
  // Image space has y up: the first point, at 40 - 0.5 = 39.5, is the centre of the top row, and
  // this one, at 0.5, the centre of the bottom row.
  f->setValueForKey(CIVector{0, 0.5}, "inputPoint1");
  f->setValueForKey(CIColor{1, 0, 0, 1}, "inputColor0");
  f->setValueForKey(CIColor{0, 0, 1, 1}, "inputColor1");
  // A gradient has no input picture to take its size from; the hint supplies the 48 x 40 extent
  // that bytesOfImage needs for its buffer.
  f->setOutputExtentHint(CGRectMake(0, 0, kW, kH));
  const auto ours = bytesOfImage(f->outputImage());
  EXPECT_LE(maxDifference(ours, test::readFileBytes(dir.file("g.rgba"))), 1);
}

TEST(ImageFilterOracles, ColourMatricesAgainstNumpy) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("numpy"), "Debian's python3-numpy");
  test::ScratchFolder dir;
  const auto fg = fixtureBytes();
  ASSERT_TRUE(test::writeFileBytes(dir.file("in.rgba"), fg));
  // The oracle: sepia and the colour controls as matrices over unpremultiplied colours.
  const std::string script = R"(
import sys, numpy as np
w, h = int(sys.argv[2]), int(sys.argv[3])
a = np.fromfile(sys.argv[1] + '/in.rgba', dtype=np.uint8).reshape(h, w, 4).astype(np.float64) / 255
rgb = a[..., :3]
def save(name, c):
    out = a.copy(); out[..., :3] = np.clip(c, 0, 1)
    np.round(out * 255).astype(np.uint8).tofile(sys.argv[1] + '/' + name)
sepia = np.array([[0.393, 0.769, 0.189], [0.349, 0.686, 0.168], [0.272, 0.534, 0.131]])
save('sepia.rgba', rgb @ sepia.T)
save('halfsepia.rgba', rgb + 0.5 * (np.clip(rgb @ sepia.T, 0, 1e9) - rgb))
l = np.array([0.2125, 0.7154, 0.0721])
s, b, k = 0.4, 0.1, 1.3
sat = (1 - s) * np.outer(np.ones(3), l) + s * np.eye(3)
save('controls.rgba', ((rgb @ sat.T) - 0.5) * k + 0.5 + b)
)";
  ASSERT_TRUE(test::runPython(dir.path(), script,
                              test::shellQuoted(dir.path()) + " " + std::to_string(kW) + " " + std::to_string(kH)));
  struct Case {
    const char* filter;
    const char* oracle;
    std::vector<std::pair<const char*, double>> numbers;
  };
  // The half-strength sepia oracle clamps at 1 only after mixing. For a grey of 0.8 the sepia red
  // is 0.8 x 1.351 = 1.081, and the mix is 0.940; clamping before the mix would give 0.900, some
  // ten byte levels lower.
  const Case cases[] = {
      {"CISepiaTone", "sepia.rgba", {{"inputIntensity", 1}}},
      {"CISepiaTone", "halfsepia.rgba", {{"inputIntensity", 0.5}}},
      {"CIColorControls", "controls.rgba", {{"inputSaturation", 0.4}, {"inputBrightness", 0.1}, {"inputContrast", 1.3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.oracle);
    CIFilterRef f = filterNamed(c.filter);
    ASSERT_TRUE(f);
    f->setValueForKey(imageOfBytes(fg, kW, kH), "inputImage");
    for (const auto& [key, value] : c.numbers) f->setValueForKey(value, key);
    // One level of difference is allowed for rounding, since the oracle computes in doubles and
    // the filters' working pixels are floats.
    EXPECT_LE(maxDifference(bytesOfImage(f->outputImage()), test::readFileBytes(dir.file(c.oracle))), 1);
  }
}

TEST(ImageFilters, SixteenBitPicturesKeepTheirDepthAndLevels) {
  const auto fg = fixtureBytes();
  CIFilterRef f = filterNamed("CIColorInvert");
  ASSERT_TRUE(f);
  f->setValueForKey(imageOfBytes(fg, kW, kH, true), "inputImage");
  const CIImageRef out = f->outputImage();
  ASSERT_TRUE(out);
  EXPECT_EQ(CGImageGetBitsPerComponent(out->cgImage()), 16u);
  auto inverted = fg;
  // Every fourth byte is alpha and must come through unchanged. Inversion is exact in 16 bits:
  // level 40 is stored as 10280, and 65535 - 10280 = 55255 is 215 x 257, which returns to 215.
  // That is why no difference is tolerated.
  for (std::size_t i = 0; i < inverted.size(); ++i)
    if (i % 4 != 3) inverted[i] = std::uint8_t(255 - inverted[i]);
  EXPECT_EQ(maxDifference(bytesOfImage(out), inverted), 0);
}

// Writing an output straight into a context gives the bytes drawing it gives, for every
// layout read directly; other layouts are left to drawing.
TEST(ImageFilters, DirectWritesMatchDrawing) {
  struct Case {
    const char* what;
    std::size_t bpc;
    CGBitmapInfo info;
    bool direct;
  };
  const Case cases[] = {
      {"RGBA 8", 8, CGBitmapInfo(kCGImageAlphaPremultipliedLast), true},
      {"ARGB 8", 8, CGBitmapInfo(kCGImageAlphaPremultipliedFirst), true},
      {"xRGB 8", 8, CGBitmapInfo(kCGImageAlphaNoneSkipFirst), true},
      {"RGBA 16", 16, CGBitmapInfo(kCGImageAlphaPremultipliedLast) | kCGBitmapByteOrder16Little, true},
      {"RGBA 16 big-endian", 16, CGBitmapInfo(kCGImageAlphaPremultipliedLast) | kCGBitmapByteOrder16Big, false},
  };
  CIFilterRef f = filterNamed("CIColorInvert");
  ASSERT_TRUE(f);
  f->setValueForKey(imageOfBytes(fixtureBytes(), kW, kH), "inputImage");
  const CIImageRef out = f->outputImage();
  ASSERT_TRUE(out);
  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CGPtr<CGContext> direct(CGBitmapContextCreate(nullptr, kW, kH, c.bpc, 0, rgb.get(), c.info));
    // Both contexts are made with the same arguments, so their layouts match and the buffers can
    // be compared byte for byte.
    CGPtr<CGContext> drawn(CGBitmapContextCreate(nullptr, kW, kH, c.bpc, 0, rgb.get(), c.info));
    ASSERT_TRUE(direct && drawn);
    // The output has the context's exact size, which a direct write requires, so here the layout
    // alone decides between true and false.
    EXPECT_EQ(replaceContextPixels(direct.get(), out.get()), c.direct);
    if (!c.direct) continue;
    CIContext::contextWithCGContext(drawn.get())->drawImage(out.get(), out->extent(), out->extent());
    const auto* a = static_cast<const std::uint8_t*>(CGBitmapContextGetData(direct.get()));
    const auto* b = static_cast<const std::uint8_t*>(CGBitmapContextGetData(drawn.get()));
    // Whole strides are compared, so a direct write that strayed into row padding or left a
    // different value in the unused byte of xRGB would show up.
    const std::size_t n = CGBitmapContextGetBytesPerRow(direct.get()) * kH;
    EXPECT_EQ(std::vector<std::uint8_t>(a, a + n), std::vector<std::uint8_t>(b, b + n));
  }
}

TEST(ImageFilters, WithoutItsInputPictureAFilterGivesNothing) {
  CIFilterRef f = filterNamed("CIGaussianBlur");
  ASSERT_TRUE(f);
  EXPECT_FALSE(f->outputImage());
  // An output beyond the pixel budget is refused, not made.
  CIFilterRef g = filterNamed("CIConstantColorGenerator");
  ASSERT_TRUE(g);
  // This asks for 1,000,000,000 pixels, which at four floats each would need 16 GB of working
  // memory.
  g->setOutputExtentHint(CGRectMake(0, 0, 100000, 10000));
  EXPECT_FALSE(g->outputImage());
  CIFilterRef t = filterNamed("CIAffineTransform");
  ASSERT_TRUE(t);
  t->setValueForKey(imageOfBytes(fixtureBytes(), kW, kH), "inputImage");
  // Comparisons with NaN are false, so a plain upper limit on the extent would not stop such a
  // transform; the filter has to give no image for it.
  t->setValueForKey(CGAffineTransformMake(NAN, 0, 0, 1, 0, 0), "inputTransform");
  EXPECT_FALSE(t->outputImage());
}

}  // namespace
}  // namespace od
