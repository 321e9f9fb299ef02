// ordalith-jxr: decodes a JPEG XR file through jxrlib in a process of its own. jxrlib
// trusts the coded data it reads, and a damaged file makes it write and read outside its
// buffers: here that ends this process only, and the reader that started it reports the
// file as damaged. The samples are answered as jxrlib decodes them: grey, RGB or CMYK,
// with their alpha, 8 bits where the file has 8 or fewer, else 16 (fixed-point, half and
// floating-point samples from 0 to 1 over the 16-bit range).
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Backend/Formats/Further/JXRDecoder/JXRDecoderProtocol.h"
#include "Backend/Utils/DecoderProcesses.h"

// Last: jxrlib's headers define names (__reserved, TRUE, ...) that the system headers use.
#include <JXRGlue.h>

namespace {

using od::decoderprocess::putLE;
using od::decoderprocess::writeAll;

namespace protocol = od::jxrdecoder;

[[noreturn]] void finish(int status) { _exit(status); }

float halfToFloat(std::uint16_t h) {
  const int exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FF;
  const float sign = h & 0x8000 ? -1.0f : 1.0f;
  if (exponent == 0) return sign * std::ldexp(float(mantissa), -24);
  if (exponent == 31) return mantissa ? 0.0f : sign * INFINITY;
  return sign * std::ldexp(float(mantissa | 0x400), exponent - 25);
}

std::uint16_t unitTo16(float v) {
  if (!(v > 0.0f)) return 0;  // NaN too
  if (v >= 1.0f) return 65535;
  return std::uint16_t(std::lround(v * 65535.0f));
}

std::uint16_t widen(unsigned v, int bits) {
  // Bit replication, as a wider sample of the same value.
  unsigned out = 0;
  for (int filled = 0; filled < 16; filled += bits) out = (out << bits) | v;
  return std::uint16_t(out >> (bits * ((16 + bits - 1) / bits) - 16));
}

// A resolution in hundredths, within what the header holds (jxrlib's headers define
// min and max as macros).
std::uint64_t hundredths(float resolution) {
  const double v = double(resolution) * 100.0;
  return v > 0 && v < 4e9 ? std::uint64_t(v) : 0;
}

struct Handles {
  PKFactory* factory = nullptr;
  PKCodecFactory* codecs = nullptr;
  PKImageDecode* decoder = nullptr;
  ~Handles() {
    if (decoder) decoder->Release(&decoder);
    if (codecs) codecs->Release(&codecs);
    if (factory) factory->Release(&factory);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) finish(1);
  char* end = nullptr;
  const unsigned long long limit = std::strtoull(argv[1], &end, 10);
  if (!end || *end != '\0' || limit == 0) finish(1);

  // No core file for a crash, and a decoder that spins is ended by the system.
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  const rlimit processor{protocol::kProcessorSeconds, protocol::kProcessorSeconds + 1};
  setrlimit(RLIMIT_CPU, &processor);

  Handles h;
  if (PKCreateFactory(&h.factory, PK_SDK_VERSION) < 0 || PKCreateCodecFactory(&h.codecs, WMP_SDK_VERSION) < 0 ||
      h.codecs->CreateDecoderFromFile(argv[2], &h.decoder) < 0 || !h.decoder)
    finish(1);
  PKPixelFormatGUID format{};
  I32 width = 0, height = 0;
  Float rx = 0, ry = 0;
  if (h.decoder->GetPixelFormat(h.decoder, &format) < 0 || h.decoder->GetSize(h.decoder, &width, &height) < 0 ||
      h.decoder->GetResolution(h.decoder, &rx, &ry) < 0 || width < 1 || height < 1)
    finish(1);
  PKPixelInfo info{};
  info.pGUIDPixFmt = &format;
  if (PixelFormatLookup(&info, LOOKUP_FORWARD) < 0) finish(1);

  const bool alpha = (info.grBit & PK_pixfmtHasAlpha) != 0;
  const std::uint32_t components = info.cfColorFormat == Y_ONLY ? 1 : info.cfColorFormat == CF_RGB ? 3
                                   : info.cfColorFormat == CMYK ? 4 : 0;
  const BITDEPTH_BITS depth = info.bdBitDepth;
  const bool packed = depth == BD_5 || depth == BD_565 || depth == BD_10;
  std::uint32_t sampleBytes = 0;  // of a coded sample
  switch (depth) {
    case BD_8: sampleBytes = 1; break;
    case BD_16: case BD_16S: case BD_16F: sampleBytes = 2; break;
    case BD_32S: case BD_32F: sampleBytes = 4; break;
    default: break;
  }
  const bool bilevel = depth == BD_1 && components == 1 && !alpha;
  const std::uint32_t channels = std::uint32_t(info.cChannel);
  const bool known = components != 0 && channels == components + (alpha ? 1 : 0) &&
                     (bilevel || (packed && components == 3 && !alpha) || sampleBytes != 0) &&
                     (!packed || depth != BD_10 || info.cbitUnit == 32) &&
                     (bilevel || packed || info.cbitUnit >= channels * sampleBytes * 8);
  if (!known) {
    std::fprintf(stderr, "a JPEG XR pixel format of %u channels at %d bits a sample that is not read\n",
                 unsigned(info.cChannel), int(depth));
    finish(protocol::kUnreadFormat);
  }
  const std::uint32_t outBytes = bilevel || depth == BD_8 || depth == BD_5 || depth == BD_565 ? 1 : 2;
  const std::uint32_t outChannels = components + (alpha ? 1 : 0);
  const std::uint64_t w = std::uint64_t(width), hgt = std::uint64_t(height);
  const std::uint64_t stride = bilevel ? (w + 7) / 8 : w * ((info.cbitUnit + 7) / 8);
  const std::uint64_t sampleTotal = w * hgt * outChannels * outBytes;
  // Neither the coded rows nor the answer may pass the reader's budget.
  if (sampleTotal > limit || stride * hgt > 2 * limit || stride > 0x7FFFFFFF) finish(1);

  // The alpha plane is decoded with the picture only when asked (as jxrlib's own
  // decoder asks it for formats with alpha); the whole picture at full size.
  h.decoder->WMP.wmiSCP.uAlphaMode = alpha ? 2 : 0;
  h.decoder->WMP.wmiI.cThumbnailWidth = h.decoder->WMP.wmiI.cWidth;
  h.decoder->WMP.wmiI.cThumbnailHeight = h.decoder->WMP.wmiI.cHeight;
  h.decoder->WMP.wmiI.bSkipFlexbits = FALSE;
  h.decoder->WMP.wmiI.cROILeftX = 0;
  h.decoder->WMP.wmiI.cROITopY = 0;
  h.decoder->WMP.wmiI.cROIWidth = h.decoder->WMP.wmiI.cWidth;
  h.decoder->WMP.wmiI.cROIHeight = h.decoder->WMP.wmiI.cHeight;

  U8* coded = nullptr;
  if (PKAllocAligned(reinterpret_cast<void**>(&coded), std::size_t(stride * hgt), 128) < 0 || !coded) finish(1);
  PKRect rect = {0, 0, width, height};
  if (h.decoder->Copy(h.decoder, &rect, coded, U32(stride)) < 0) finish(1);

  std::vector<std::uint8_t> header(protocol::kMagic, protocol::kMagic + 4);
  putLE(header, w, 4);
  putLE(header, hgt, 4);
  putLE(header, components, 4);
  putLE(header, alpha ? 1 : 0, 4);
  putLE(header, outBytes, 4);
  putLE(header, hundredths(rx), 4);
  putLE(header, hundredths(ry), 4);
  putLE(header, sampleTotal, 8);
  if (!writeAll(header.data(), header.size())) finish(1);

  const bool bgr = (info.grBit & PK_pixfmtBGR) != 0 && components == 3;
  const bool premultiplied = (info.grBit & PK_pixfmtPreMul) != 0 && alpha;
  const std::uint32_t unitBytes = (info.cbitUnit + 7) / 8;
  std::vector<std::uint8_t> row(std::size_t(w * outChannels * outBytes));
  std::vector<float> values(outChannels);
  for (std::uint64_t y = 0; y < hgt; ++y) {
    const U8* in = coded + y * stride;
    std::uint8_t* out = row.data();
    for (std::uint64_t x = 0; x < w; ++x) {
      if (bilevel) {
        *out++ = (in[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
        continue;
      }
      const U8* p = in + x * unitBytes;
      if (packed) {
        std::uint32_t r, g, b;
        if (depth == BD_10) {
          const std::uint32_t v = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                  std::uint32_t(p[3]) << 24;
          r = widen((v >> 20) & 0x3FF, 10), g = widen((v >> 10) & 0x3FF, 10), b = widen(v & 0x3FF, 10);
          for (std::uint32_t s : {r, g, b}) *out++ = std::uint8_t(s), *out++ = std::uint8_t(s >> 8);
        } else {
          const unsigned v = unsigned(p[0]) | unsigned(p[1]) << 8;
          const bool six = depth == BD_565;
          r = widen((v >> (six ? 11 : 10)) & 0x1F, 5) >> 8;
          g = (six ? widen((v >> 5) & 0x3F, 6) : widen((v >> 5) & 0x1F, 5)) >> 8;
          b = widen(v & 0x1F, 5) >> 8;
          *out++ = std::uint8_t(r), *out++ = std::uint8_t(g), *out++ = std::uint8_t(b);
        }
        continue;
      }
      for (std::uint32_t c = 0; c < outChannels; ++c) {
        // The colour components in their order (red first), the alpha last.
        const std::uint32_t at = bgr && c < 3 ? 2 - c : c;
        const U8* s = p + at * sampleBytes;
        float v = 0;
        switch (depth) {
          case BD_8: v = float(s[0]) / 255.0f; break;
          case BD_16: v = float(unsigned(s[0]) | unsigned(s[1]) << 8) / 65535.0f; break;
          case BD_16S: v = float(std::int16_t(std::uint16_t(s[0] | s[1] << 8))) / 8192.0f; break;
          case BD_16F: v = halfToFloat(std::uint16_t(s[0] | s[1] << 8)); break;
          case BD_32S: {
            std::int32_t i;
            std::memcpy(&i, s, 4);
            v = float(double(i) / 16777216.0);
            break;
          }
          case BD_32F: std::memcpy(&v, s, 4); break;
          default: break;
        }
        if (depth == BD_8 && !premultiplied) {
          *out++ = s[0];
        } else if (depth == BD_16 && !premultiplied) {
          *out++ = s[0], *out++ = s[1];
        } else {
          values[c] = v;
          if (c + 1 == outChannels) {
            // Premultiplied colours are made straight, as the layer keeps them.
            const float a = alpha ? (std::clamp)(values[outChannels - 1], 0.0f, 1.0f) : 1.0f;
            for (std::uint32_t k = 0; k < outChannels; ++k) {
              float value = values[k];
              if (premultiplied && k + 1 < outChannels) value = a > 0 ? value / a : 0.0f;
              if (outBytes == 1) {
                *out++ = std::uint8_t(std::lround((std::clamp)(value, 0.0f, 1.0f) * 255.0f));
              } else {
                const std::uint16_t wide = unitTo16(value);
                *out++ = std::uint8_t(wide), *out++ = std::uint8_t(wide >> 8);
              }
            }
          }
        }
      }
    }
    if (!writeAll(row.data(), row.size())) finish(1);
  }
  finish(0);
}
