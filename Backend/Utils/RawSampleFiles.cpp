/*
 * Decodes RSB bytes into a new 32-bit bitmap context that it hands to a callback, and encodes such
 * a context into an RSB file. Reading settles the byte order and the channel widths before it
 * makes the context, then converts row by row, touching only pixels that lie wholly inside the
 * input. Writing packs each row into one reused buffer and commits the file only after the
 * trailer. Nothing is kept between calls.
 */
#include "Backend/Utils/RawSampleFiles.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Backend/Utils/ByteReader.h"
#include "Platform/CarbonCore/ReplacingFile.h"

namespace od {

namespace {

// Both limits are inclusive and only the reader applies them. They hold a decoded picture to 4096
// × 4096 × 4 bytes, 64 MiB, before row padding.
constexpr std::uint32_t kMinSide = 100, kMaxSide = 4096;
constexpr std::size_t kRowBufferBytes = 102400;

// Bit widths, not colour values; each is 0 to 8 once the reader has checked them.
struct Channels {
  std::uint32_t red = 0, green = 0, blue = 0, alpha = 0;
};

/// Moves a field of `width` bits to the top of a byte.
inline std::uint8_t field(std::uint32_t value, unsigned shift, std::uint32_t width) {
  // The low bits stay 0 rather than repeating the high ones: a full 5-bit field, 31, becomes 248,
  // not 255. width must not exceed 8, since 8 - width is unsigned.
  if (width == 0) return 0;
  const std::uint32_t v = (value >> shift) & ((1u << width) - 1);
  return std::uint8_t(v << (8 - width));
}

}  // namespace

bool readRawSampleImage(const RawSampleImageSink& sink, const char* formatName, const std::uint8_t* bytes,
                        std::size_t length, SInt32* outWidth, SInt32* outHeight, SInt32* outBitsPerPixel) {
  if (!formatName || std::strcmp(formatName, "RSB") != 0 || !bytes) return false;
  ByteReader r(bytes, length);
  const std::uint32_t version = r.u32le() & 0xFFFF;
  const std::uint32_t width = r.u32le();
  const std::uint32_t height = r.u32le();
  if (!r.ok() || width < kMinSide || width > kMaxSide || height < kMinSide || height > kMaxSide) return false;
  if (version == 9) r.skip(7);
  // The byte order is known only after the block has been read once as little-endian, so the
  // big-endian case has to come back here.
  const std::size_t blockStart = r.position();
  Channels c;
  c.red = r.u32le(), c.green = r.u32le(), c.blue = r.u32le(), c.alpha = r.u32le();
  if (!r.ok()) return false;
  // A big-endian 8 read as little-endian is 0x08000000, far above 8, which gives the order away.
  // Alpha is left out of the test: 8, 8, 8, 200 counts as little-endian and is refused below, not
  // read again.
  const bool little = c.red <= 8 && c.green <= 8 && c.blue <= 8;
  if (!little) {
    r.seek(blockStart);
    c.alpha = r.u32be() & 0xFF, c.red = r.u32be() & 0xFF, c.green = r.u32be() & 0xFF, c.blue = r.u32be() & 0xFF;
  }
  // This also keeps the shifts in field valid and the four widths within the 32 bits of v.
  if (c.red > 8 || c.green > 8 || c.blue > 8 || c.alpha > 8) return false;
  // The 8 bytes after the block may lie past a short file's end: its pixels are then absent.
  const std::size_t dataStart = r.position() + (version == 9 ? 0 : 8);

  const bool hasAlpha = c.alpha > 0;
  CGPtr<CGColorSpace> space(CGColorSpaceCreateDeviceRGB());
  // Given no buffer and a row size of 0, Core Graphics allocates the pixels and chooses the row
  // length, which may include padding; so rows are stepped by the length it reports.
  CGPtr<CGContext> ctx(CGBitmapContextCreate(nullptr, width, height, 8, 0, space.get(),
                                             hasAlpha ? kCGImageAlphaPremultipliedFirst : kCGImageAlphaNoneSkipFirst));
  if (!ctx) return false;
  std::uint8_t* pixels = static_cast<std::uint8_t*>(CGBitmapContextGetData(ctx.get()));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(ctx.get());

  const std::uint32_t totalBits = c.red + c.green + c.blue + c.alpha;
  const std::size_t rowStride = std::size_t(width) * totalBits / 8;
  const bool all8 = c.red == 8 && c.green == 8 && c.blue == 8 && c.alpha == 8;
  const bool rgb8 = c.red == 8 && c.green == 8 && c.blue == 8 && c.alpha == 0;
  const std::size_t pixelBytes = all8 ? 4 : rgb8 ? 3 : totalBits == 24 ? 3 : totalBits == 16 ? 2 : 4;

  for (std::size_t y = 0; y < height; ++y) {
    std::uint8_t* d = pixels + y * rowBytes;
    const std::size_t rowStart = dataStart + y * rowStride;
    // Pixels wholly inside the file; the rest of the row is handled after the loop.
    std::size_t inside = 0;
    // The test comes first because the unsigned subtraction would wrap. With 10 bytes left and 3
    // per pixel, 3 pixels are read and the odd byte is ignored.
    if (rowStart < length) inside = std::min<std::size_t>(width, (length - rowStart) / pixelBytes);
    const std::uint8_t* s = bytes + std::min(rowStart, length);
    if (all8 && little) {
      for (std::size_t x = 0; x < inside; ++x, s += 4, d += 4) d[0] = s[0], d[1] = s[3], d[2] = s[2], d[3] = s[1];
    } else if (all8) {
      for (std::size_t x = 0; x < inside; ++x, s += 4, d += 4) d[0] = s[3], d[1] = s[0], d[2] = s[1], d[3] = s[2];
    } else if (rgb8) {
      for (std::size_t x = 0; x < inside; ++x, s += 3, d += 4) d[0] = 0, d[1] = s[0], d[2] = s[1], d[3] = s[2];
    } else {
      // Red takes the lowest bits, then green, blue and alpha. For a big-endian 5-6-5 pixel 07 E0,
      // v is 0x07E0: green is 63, stored as 252, and red and blue are 0.
      const unsigned gShift = c.red, bShift = c.red + c.green, aShift = c.red + c.green + c.blue;
      for (std::size_t x = 0; x < inside; ++x, s += pixelBytes, d += 4) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < pixelBytes; ++i)
          v |= little ? std::uint32_t(s[i]) << (8 * i) : std::uint32_t(s[i]) << (8 * (pixelBytes - 1 - i));
        d[0] = field(v, aShift, c.alpha);
        d[1] = field(v, 0, c.red);
        d[2] = field(v, gShift, c.green);
        d[3] = field(v, bShift, c.blue);
      }
      // Pixels past the file's end are 0 in all four channels (the new context already is).
    }
  }

  // Calling an empty std::function would throw, hence the test. The sink runs before the sizes are
  // stored, so it must not read them through the caller's variables.
  sink ? sink(ctx.get(), hasAlpha) : void();
  if (outWidth) *outWidth = SInt32(width);
  if (outHeight) *outHeight = SInt32(height);
  if (outBitsPerPixel) *outBitsPerPixel = 32;
  return true;
}

bool writeRawSampleTrailer(std::FILE* file) {
  // The fixed size makes an extra byte a compile error, but a missing one would be filled with a 0
  // after the four 255s.
  static const std::uint8_t trailer[kRawSampleTrailerBytes] = {
      0, 0, 0, 0,                                     // a zero word
      1,                                              //
      0, 0, 0, 0, 0, 0, 0, 0,                         // two zero words
      0, 0, 2, 0, 0, 0, 3,                            //
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // ten zero words
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
      0,                                              //
      255, 255, 255, 255};
  return file && std::fwrite(trailer, 1, sizeof trailer, file) == sizeof trailer;
}

// The context checks and the row buffer come before the file is opened, so a failure there does
// not touch the path.
int writeRawSampleFile(const std::string& posixPath, CGContextRef context, int kind) {
  if (!context || CGBitmapContextGetBitsPerPixel(context) != 32 || CGBitmapContextGetBitsPerComponent(context) != 8)
    return 0;
  const std::size_t width = CGBitmapContextGetWidth(context), height = CGBitmapContextGetHeight(context);
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(context);
  const std::uint8_t* pixels = static_cast<const std::uint8_t*>(CGBitmapContextGetData(context));
  if (!pixels || width > 0xFFFFFFFFu || height > 0xFFFFFFFFu) return 0;
  // The buffer is sized by the row: a fixed 102,400 bytes would be overrun by kind 1
  // rows of more than 25,600 pixels.
  std::vector<std::uint8_t> row;
  try {
    row.resize(std::max(kRowBufferBytes, width * 4));
  } catch (...) {
    return 0;
  }
  // Where the alpha byte lies in the context's pixels; the colour bytes follow or precede.
  const CGImageAlphaInfo ai = CGBitmapContextGetAlphaInfo(context);
  const bool alphaLast = ai == kCGImageAlphaPremultipliedLast || ai == kCGImageAlphaLast ||
                         ai == kCGImageAlphaNoneSkipLast;
  const int A = alphaLast ? 3 : 0, R = alphaLast ? 0 : 1, G = R + 1, B = R + 2;

  ReplacingFile f;
  if (!f.open(posixPath)) return 0;
  // The zero fill matters: bytes 12 to 18 are never set, and of each channel number only the last
  // byte is. Kind 2 sets bytes 22, 26, 30 and 34 to 0, 5, 6, 5.
  std::uint8_t header[kRawSampleHeaderBytes + 16] = {};
  auto le32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) header[at + i] = std::uint8_t(v >> (8 * i));
  };
  le32(0, 9), le32(4, std::uint32_t(width)), le32(8, std::uint32_t(height));
  static const std::uint8_t blocks[4][4] = {{0, 8, 8, 8}, {8, 8, 8, 8}, {0, 5, 6, 5}, {4, 4, 4, 4}};
  // Guards the index into blocks, and leaves kind 3 as the only one to reach the default branch
  // below.
  const bool known = kind >= 0 && kind <= 3;
  if (known)
    for (int i = 0; i < 4; ++i) header[kRawSampleHeaderBytes + 4 * i + 3] = blocks[kind][i];
  f.write(header, known ? sizeof header : kRawSampleHeaderBytes);

  for (std::size_t y = 0; known && y < height; ++y) {
    const std::uint8_t* s = pixels + y * rowBytes;
    std::uint8_t* d = row.data();
    switch (kind) {
      case 0:
        for (std::size_t x = 0; x < width; ++x, s += 4, d += 3) d[0] = s[R], d[1] = s[G], d[2] = s[B];
        break;
      case 1:
        for (std::size_t x = 0; x < width; ++x, s += 4, d += 4) d[0] = s[A], d[1] = s[R], d[2] = s[G], d[3] = s[B];
        break;
      case 2:
        for (std::size_t x = 0; x < width; ++x, s += 4, d += 2) {
          // Pure red gives 0x001F, stored as 00 1F.
          const unsigned w = unsigned(s[R] >> 3) | (unsigned(s[G] >> 2) << 5) | (unsigned(s[B] >> 3) << 11);
          d[0] = std::uint8_t(w >> 8), d[1] = std::uint8_t(w);
        }
        break;
      default:
        for (std::size_t x = 0; x < width; ++x, s += 4, d += 2) {
          // Alpha FF, red 80, green 40 and blue 20 give F8 24.
          d[0] = std::uint8_t((s[A] & 0xF0) | (s[R] >> 4));
          d[1] = std::uint8_t((s[B] & 0xF0) | (s[G] >> 4));
        }
        break;
    }
    // d has moved to the end of the packed row, so the difference is its exact length: 600 bytes
    // for 200 pixels of kind 0, without the context's padding.
    f.write(row.data(), std::size_t(d - row.data()));
  }
  if (!writeRawSampleTrailer(f.file())) return 0;
  return f.commit() ? 1 : 0;
}

}  // namespace od
