// The tests' CMYK JPEG XR files, written by jxrlib's own encoder. Debian's JxrEncApp
// cannot make them: its TIFF reader takes every four-sample TIFF for one with alpha, and
// the CMYK with alpha it takes it codes in a YUV chroma format (its -d option), which
// jxrlib's decoder (JxrDecApp too) refuses to give back as CMYK. Here the picture is
// coded with CMYK as its own colour format, lossless.
// Usage: JXRFixtureWriter OUT.jxr BITS(8|16) ALPHA(0|1) WIDTH HEIGHT < samples
// The samples are interleaved (C, M, Y, K, then the alpha), 16-bit ones least
// significant byte first.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Last: jxrlib's headers define names (__reserved, TRUE, ...) that the system headers use.
#include <JXRGlue.h>

int main(int argc, char** argv) {
  if (argc != 6) return 1;
  const int bits = std::atoi(argv[2]), alpha = std::atoi(argv[3]);
  const int width = std::atoi(argv[4]), height = std::atoi(argv[5]);
  if ((bits != 8 && bits != 16) || (alpha != 0 && alpha != 1) || width < 1 || height < 1 || width > 4096 ||
      height > 4096)
    return 1;
  const std::size_t stride = std::size_t(width) * std::size_t(4 + alpha) * std::size_t(bits / 8);
  std::vector<U8> samples(stride * std::size_t(height));
  if (std::fread(samples.data(), 1, samples.size(), stdin) != samples.size()) return 1;

  PKFactory* factory = nullptr;
  PKCodecFactory* codecs = nullptr;
  PKImageEncode* encoder = nullptr;
  WMPStream* stream = nullptr;
  if (PKCreateFactory(&factory, PK_SDK_VERSION) < 0 || PKCreateCodecFactory(&codecs, WMP_SDK_VERSION) < 0 ||
      codecs->CreateCodec(&IID_PKImageWmpEncode, reinterpret_cast<void**>(&encoder)) < 0 ||
      factory->CreateStreamFromFilename(&stream, argv[1], "wb") < 0)
    return 1;
  CWMIStrCodecParam parameters;
  std::memset(&parameters, 0, sizeof parameters);
  parameters.cfColorFormat = CMYK;
  parameters.bdBitDepth = BD_LONG;
  parameters.bfBitstreamFormat = FREQUENCY;
  parameters.bProgressiveMode = TRUE;
  parameters.olOverlap = OL_ONE;
  parameters.sbSubband = SB_ALL;
  parameters.uAlphaMode = alpha ? 2 : 0;  // planar alpha
  parameters.uiDefaultQPIndex = 1;        // lossless
  parameters.uiDefaultQPIndexAlpha = 1;
  const PKPixelFormatGUID format = bits == 8 ? (alpha ? GUID_PKPixelFormat40bppCMYKAlpha : GUID_PKPixelFormat32bppCMYK)
                                             : (alpha ? GUID_PKPixelFormat80bppCMYKAlpha : GUID_PKPixelFormat64bppCMYK);
  if (encoder->Initialize(encoder, stream, &parameters, sizeof parameters) < 0 ||
      encoder->SetPixelFormat(encoder, format) < 0 || encoder->SetSize(encoder, width, height) < 0 ||
      encoder->SetResolution(encoder, 96, 96) < 0 ||
      encoder->WritePixels(encoder, U32(height), samples.data(), U32(stride)) < 0)
    return 1;
  encoder->Release(&encoder);
  codecs->Release(&codecs);
  factory->Release(&factory);
  return 0;
}
