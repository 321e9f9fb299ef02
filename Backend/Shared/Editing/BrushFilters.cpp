/*
 * Runs an image through one of six named colour, blur or sharpening kernels and returns the result
 * as a new image. A filter is made by name with a fixed set of parameters, which the caller may
 * change before asking for output. The input is drawn into a bitmap of known layout, unpacked to
 * floats, changed by the kernel chosen by name, then clamped and packed back into the same bitmap.
 * Colour kernels see unpremultiplied values one pixel at a time, while the blur works on whole
 * rows and columns.
 */
#include "Backend/Shared/Editing/BrushFilters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Backend/Utils/ODQContexts.h"

namespace od {
namespace {

/// Premultiplied RGBA samples in 0..1, rows from the top, four floats a pixel.
struct FloatPixels {
  // px must be sized to width * height * 4 before row() is used; row() checks no bounds.
  std::size_t width = 0, height = 0;
  std::vector<float> px;
  float* row(std::size_t y) { return px.data() + y * width * 4; }
};

bool isSixteenBit(CGContextRef c) { return CGBitmapContextGetBitsPerComponent(c) == 16; }

// The caller sets the size of out and its storage beforehand. Both layouts end up as R, G, B, A,
// so the kernels need not know the depth.
void readPixels(CGContextRef c, FloatPixels& out) {
  const auto* base = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(c);
  for (std::size_t y = 0; y < out.height; ++y) {
    const std::uint8_t* p = base + y * rowBytes;
    float* q = out.row(y);
    if (isSixteenBit(c)) {
      for (std::size_t x = 0; x < out.width * 4; ++x) {
        std::uint16_t v;
        std::memcpy(&v, p + 2 * x, 2);
        q[x] = float(v) / 65535.0f;  // R, G, B, A already
      }
    } else {
      for (std::size_t x = 0; x < out.width; ++x, p += 4, q += 4) {
        // In 8-bit pixels alpha comes first in memory, so the bytes 255, 128, 0, 0 become about
        // 0.5, 0, 0, 1.
        q[0] = float(p[1]) / 255.0f, q[1] = float(p[2]) / 255.0f, q[2] = float(p[3]) / 255.0f;
        q[3] = float(p[0]) / 255.0f;
      }
    }
  }
}

// Kernels may leave values out of range; they are limited here, alpha first because it is the
// ceiling for the colours. With alpha 0.5 a colour of 0.7 is stored as 0.5, which is 128 in 8
// bits.
void writePixels(const FloatPixels& in, CGContextRef c) {
  auto* base = static_cast<std::uint8_t*>(CGBitmapContextGetData(c));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(c);
  for (std::size_t y = 0; y < in.height; ++y) {
    std::uint8_t* p = base + y * rowBytes;
    const float* q = in.px.data() + y * in.width * 4;
    if (isSixteenBit(c)) {
      for (std::size_t x = 0; x < in.width; ++x, q += 4, p += 8) {
        const float a = std::clamp(q[3], 0.0f, 1.0f);
        for (int k = 0; k < 4; ++k) {
          const float v = k == 3 ? a : std::clamp(q[k], 0.0f, a);  // premultiplied: colour within alpha
          const std::uint16_t s = std::uint16_t(std::lround(v * 65535.0f));
          std::memcpy(p + 2 * k, &s, 2);
        }
      }
    } else {
      for (std::size_t x = 0; x < in.width; ++x, q += 4, p += 4) {
        const float a = std::clamp(q[3], 0.0f, 1.0f);
        p[0] = std::uint8_t(std::lround(a * 255.0f));
        for (int k = 0; k < 3; ++k) p[1 + k] = std::uint8_t(std::lround(std::clamp(q[k], 0.0f, a) * 255.0f));
      }
    }
  }
}

/// Runs op(r, g, b, a) on the unpremultiplied colour of every pixel with alpha.
template <class Op>
void forEachColour(FloatPixels& img, Op&& op) {
  for (std::size_t y = 0; y < img.height; ++y) {
    float* q = img.row(y);
    for (std::size_t x = 0; x < img.width; ++x, q += 4) {
      float a = q[3];
      // Fully transparent pixels have no colour to recover and would divide by 0, so op never sees
      // them, even if it would have raised their alpha.
      if (a <= 0) continue;
      float c[4] = {q[0] / a, q[1] / a, q[2] / a, a};
      op(c);
      // op may change alpha as well, so the colour is multiplied by the new value. A stored 0.25
      // at alpha 0.5 reaches op as 0.5; squared to 0.25, it goes back as 0.125.
      a = std::clamp(c[3], 0.0f, 1.0f);
      for (int k = 0; k < 3; ++k) q[k] = std::clamp(c[k], 0.0f, 1.0f) * a;
      q[3] = a;
    }
  }
}

// The weights add up to 1, so a grey keeps its own value as luminance.
float filterLuminance(const float c[3]) { return 0.2125f * c[0] + 0.7154f * c[1] + 0.0721f * c[2]; }

/// Normalised Gaussian taps for a standard deviation, 3 sigma each side.
std::vector<float> gaussianTaps(double sigma) {
  // A sigma of 1.69 gives r = 6 and 13 taps. sigma must be above 0, which gaussianBlur makes sure
  // of.
  const int r = int(std::ceil(3 * sigma));
  std::vector<float> taps(std::size_t(2 * r + 1));
  double sum = 0;
  for (int i = -r; i <= r; ++i) sum += taps[std::size_t(i + r)] = float(std::exp(-double(i * i) / (2 * sigma * sigma)));
  // Dividing by the sum keeps flat areas at their level; otherwise the cut-off tails would darken
  // them.
  for (float& t : taps) t = float(t / sum);
  return taps;
}

/// Separable Gaussian blur of `channels` interleaved floats per pixel, edges repeated.
void gaussianBlur(std::vector<float>& data, std::size_t w, std::size_t h, int channels, double sigma) {
  // Written as a negation so that NaN is turned away too. Empty images also leave here, since the
  // clamp in blurLine needs at least one pixel.
  if (!(sigma > 0.01) || !w || !h) return;
  const std::vector<float> taps = gaussianTaps(std::min(sigma, 1000.0));
  const long r = long(taps.size() / 2);
  const std::size_t cn = std::size_t(channels);
  // Sized for the longer side because rows and columns share both buffers. Results go to out, as
  // writing into line would feed blurred samples into the next pixel's sum.
  std::vector<float> line(std::max(w, h) * cn), out(std::max(w, h) * cn);
  auto blurLine = [&](std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t k = 0; k < cn; ++k) {
        float s = 0;
        for (long t = -r; t <= r; ++t) {
          // Positions beyond either end take the nearest edge pixel.
          const long j = std::clamp<long>(long(i) + t, 0, long(n) - 1);
          s += taps[std::size_t(t + r)] * line[std::size_t(j) * cn + k];
        }
        out[i * cn + k] = s;
      }
  };
  for (std::size_t y = 0; y < h; ++y) {
    std::copy_n(data.data() + y * w * cn, w * cn, line.data());
    blurLine(w);
    std::copy_n(out.data(), w * cn, data.data() + y * w * cn);
  }
  // The second pass blurs the columns of the already blurred rows. Together they equal the
  // two-dimensional blur, at 2 * (2r + 1) taps per sample instead of the square of 2r + 1.
  for (std::size_t x = 0; x < w; ++x) {
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t k = 0; k < cn; ++k) line[y * cn + k] = data[(y * w + x) * cn + k];
    blurLine(h);
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t k = 0; k < cn; ++k) data[(y * w + x) * cn + k] = out[y * cn + k];
  }
}

}  // namespace

// The keys and vector lengths set here stay fixed for the life of the filter. Not every starting
// value is without effect: a fresh CIGaussianBlur blurs with radius 10 and CISharpenLuminance
// sharpens by 0.4.
std::shared_ptr<ODBrushFilter> ODBrushFilter::filterWithName(const std::string& name) {
  using Values = std::map<std::string, std::vector<double>>;
  Values identity;
  if (name == "CIHighlightShadowAdjust") identity = {{"inputShadowAmount", {0}}, {"inputHighlightAmount", {1}}};
  else if (name == "CIGammaAdjust") identity = {{"inputPower", {1}}};
  else if (name == "CIColorMatrix")
    identity = {{"inputRVector", {1, 0, 0, 0}}, {"inputGVector", {0, 1, 0, 0}}, {"inputBVector", {0, 0, 1, 0}},
                {"inputAVector", {0, 0, 0, 1}}, {"inputBiasVector", {0, 0, 0, 0}}};
  else if (name == "CIGaussianBlur") identity = {{"inputRadius", {10}}};
  else if (name == "CISharpenLuminance") identity = {{"inputSharpness", {0.4}}, {"inputRadius", {1.69}}};
  else if (name == "CIColorControls")
    identity = {{"inputSaturation", {1}}, {"inputBrightness", {0}}, {"inputContrast", {1}}};
  else return nullptr;
  return std::shared_ptr<ODBrushFilter>(new ODBrushFilter(name, std::move(identity)));
}

void ODBrushFilter::setValue(const std::string& key, std::vector<double> value) {
  auto it = values_.find(key);
  // A vector of another length is dropped and the old value stays. createOutputImage relies on
  // this when it reads four matrix elements without checking.
  if (it != values_.end() && value.size() == it->second.size()) it->second = std::move(value);
}

std::vector<double> ODBrushFilter::value(const std::string& key) const {
  auto it = values_.find(key);
  return it == values_.end() ? std::vector<double>{} : it->second;
}

std::vector<double> ODBrushFilter::identityValue(const std::string& key) const {
  auto it = identity_.find(key);
  return it == identity_.end() ? std::vector<double>{} : it->second;
}

// Reads the first element, or 0 for a key this filter does not have.
double ODBrushFilter::scalar(const char* key) const {
  auto it = values_.find(key);
  return it == values_.end() || it->second.empty() ? 0 : it->second.front();
}

CGImageRef ODBrushFilter::createOutputImage(CGImageRef input) {
  if (!input) return nullptr;
  const std::size_t w = CGImageGetWidth(input), h = CGImageGetHeight(input);
  // Both tests must hold: 16-bit images without four channels, such as grey ones, take the 8-bit
  // path.
  const bool sixteen = CGImageGetBitsPerComponent(input) == 16 && CGImageGetBitsPerPixel(input) == 64;
  CGPtr<CGContext> work(sixteen ? ODQCreateRGB16BitmapContext(w, h, true) : ODQCreateARGBBitmapContext(w, h));
  if (!work) return nullptr;
  // Copy mode stores the input's pixels and alpha as they are instead of blending them over the
  // new context's content.
  CGContextSetBlendMode(work.get(), kCGBlendModeCopy);
  CGContextDrawImage(work.get(), CGRectMake(0, 0, double(w), double(h)), input);
  FloatPixels img;
  img.width = w, img.height = h;
  img.px.resize(w * h * 4);
  readPixels(work.get(), img);

  if (name_ == "CIGammaAdjust") {
    const float power = float(scalar("inputPower"));
    forEachColour(img, [&](float* c) {
      // A negative base with a fractional power would give NaN, hence the floor at 0. A power of
      // 0.5 turns 0.25 into 0.5.
      for (int k = 0; k < 3; ++k) c[k] = std::pow(std::max(c[k], 0.0f), power);
    });
  } else if (name_ == "CIColorMatrix") {
    const char* rows[4] = {"inputRVector", "inputGVector", "inputBVector", "inputAVector"};
    float m[4][4], bias[4];
    for (int i = 0; i < 4; ++i) {
      const auto v = value(rows[i]);
      for (int j = 0; j < 4; ++j) m[i][j] = float(v[std::size_t(j)]);
    }
    const auto b = value("inputBiasVector");
    for (int i = 0; i < 4; ++i) bias[i] = float(b[std::size_t(i)]);
    forEachColour(img, [&](float* c) {
      // All four rows need the old colour, so the results are collected before c is overwritten. A
      // red row of 0.5, 0, 0, 0 with bias 0.1 takes red from 0.8 to 0.5.
      float o[4];
      for (int i = 0; i < 4; ++i) o[i] = m[i][0] * c[0] + m[i][1] * c[1] + m[i][2] * c[2] + m[i][3] * c[3] + bias[i];
      std::copy_n(o, 4, c);
    });
  } else if (name_ == "CIColorControls") {
    const float s = float(scalar("inputSaturation")), b = float(scalar("inputBrightness"));
    const float k = float(scalar("inputContrast"));
    forEachColour(img, [&](float* c) {
      const float l = filterLuminance(c);
      // Saturation, brightness, then contrast around 0.5: contrast therefore scales the brightness
      // too. Grey 0.6 with brightness 0.1 and contrast 2 gives 0.9.
      for (int i = 0; i < 3; ++i) c[i] = ((l + s * (c[i] - l) + b) - 0.5f) * k + 0.5f;
    });
  } else if (name_ == "CIHighlightShadowAdjust") {
    // Shadows: the luminance is lifted (or lowered) by a gamma curve weighted towards
    // the dark end, so black and white stay where they are. Highlights below 1 pull the
    // bright end down by (1 - amount) L² / 2.
    const double shadow = std::clamp(scalar("inputShadowAmount"), -0.95, 1.0);
    // The lower limit of -0.95 keeps the divisor above 0; exponents run from 20 down to 0.5.
    const float exponent = float(1 / (1 + shadow));
    const float highlight = float(scalar("inputHighlightAmount"));
    forEachColour(img, [&](float* c) {
      const float l = filterLuminance(c);
      if (l <= 0) return;
      // With a shadow amount of 1, l = 0.25 has the root 0.5 and t becomes 0.25 + 0.25 * 0.75 =
      // 0.4375.
      float t = l + (std::pow(l, exponent) - l) * (1 - l);
      // Uses the luminance already lifted by the shadow step: with a highlight amount of 0, white
      // drops from 1 to 0.5.
      t -= (1 - highlight) * t * t / 2;
      // One gain for all three channels keeps their ratios until clamping; black returned earlier,
      // so l is not 0 here.
      const float gain = t / l;
      for (int i = 0; i < 3; ++i) c[i] *= gain;
    });
  } else if (name_ == "CIGaussianBlur") {
    gaussianBlur(img.px, w, h, 4, scalar("inputRadius"));
  } else if (name_ == "CISharpenLuminance") {
    // Unsharp masking of the luminance only: every colour channel moves by the
    // luminance's difference from its blurred self, times the sharpness.
    const float sharpness = float(scalar("inputSharpness"));
    std::vector<float> lum(w * h);
    for (std::size_t i = 0; i < w * h; ++i) {
      const float* q = img.px.data() + 4 * i;
      const float a = q[3];
      // The weighted sum is linear, so dividing it by alpha gives the luminance of the
      // unpremultiplied colour.
      lum[i] = a > 0 ? filterLuminance(q) / a : 0;
    }
    std::vector<float> blurred = lum;
    gaussianBlur(blurred, w, h, 1, scalar("inputRadius"));
    std::size_t i = 0;
    for (std::size_t y = 0; y < h; ++y) {
      float* q = img.row(y);
      for (std::size_t x = 0; x < w; ++x, q += 4, ++i) {
        // Multiplied by alpha because q is premultiplied: sharpness 0.4, luminance 0.6 against 0.5
        // blurred and alpha 0.5 add 0.02. Overshoot is left for writePixels to clamp.
        const float delta = sharpness * (lum[i] - blurred[i]) * q[3];
        for (int k = 0; k < 3; ++k) q[k] += delta;
      }
    }
  }
  writePixels(img, work.get());
  return CGBitmapContextCreateImage(work.get());
}

}  // namespace od
