/*
 * Decodes a texture file by a fixed tree of chunk handlers: B3DImageFilter passes the image chunk
 * to B3DTexture, which passes the layer container to B3DAlpha, which passes each layer to
 * B3DPaintLayer. Decoded rows flow the other way, through B3DAlpha or straight from B3DTexture,
 * into a B3DImage that writes the world. The texture header must come before pixels, because it
 * creates the world and leaves its size and format in the filter for the other handlers. Handlers
 * report failure by setting the file's error, not by their return value.
 */
#include "Backend/Formats/Further/B3D/B3DReader.h"

#include <algorithm>
#include <cstring>

#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"

namespace od {

namespace {

// Takes exactly four characters and the terminating zero, packed first character highest to match
// readBE32: "Body" gives 0x426F6479.
constexpr UInt32 b3dCode(const char (&c)[5]) {
  return UInt32(UInt8(c[0])) << 24 | UInt32(UInt8(c[1])) << 16 | UInt32(UInt8(c[2])) << 8 | UInt8(c[3]);
}
constexpr UInt32 kB3DBodyType = b3dCode("Body");
constexpr UInt32 kB3DImageChunk = 502;
constexpr UInt32 kB3DTextureHeader = b3dCode("BdTx");
constexpr UInt32 kB3DPixels = b3dCode("BdVx");
constexpr UInt32 kB3DLayerContainer = 599;
constexpr UInt32 kB3DLayerList = 110100;
constexpr UInt32 kB3DLayer = 501;
constexpr UInt32 kB3DLayerHeader = b3dCode("BdLy");
constexpr int kB3DMaxListDepth = 16;

/// PackBits into exactly width bytes; false unless the block ends as the row does.
bool unpackB3DPackBits(const std::vector<UInt8>& block, UInt8* row, SInt64 width) {
  SInt64 made = 0;
  std::size_t at = 0;
  // A header below 128 copies header + 1 bytes, one above 128 repeats the next byte 257 - header
  // times, and 128 does nothing. For width 6, the bytes 02 0A 0B 0C FE 07 give 0A 0B 0C and then
  // 07 three times. Both branches check the row and the block before they write.
  while (at < block.size()) {
    const UInt8 header = block[at++];
    if (header < 128) {
      const SInt64 n = SInt64(header) + 1;
      if (n > width - made || SInt64(at) + n > SInt64(block.size())) return false;
      std::memcpy(row + made, block.data() + at, std::size_t(n));
      made += n;
      at += std::size_t(n);
    } else if (header > 128) {
      const SInt64 n = 257 - SInt64(header);
      if (n > width - made || at >= block.size()) return false;
      std::memset(row + made, block[at++], std::size_t(n));
      made += n;
    }
  }
  return made == width;
}

}  // namespace

// On success the position is behind the last row read, still inside the chunk, so callers follow
// with skipChunk to reach its end.
bool readB3DPixelRows(B3DFile& file, SInt32 channels, SInt32 expectedWidth,
                      const std::function<void(SInt32, SInt32, SInt32, const UInt8*)>& put, SInt32* channelsOut) {
  SInt32 x = 0, y = 0, width = 0, height = 0, count = 0;
  if (!file.readInt32(&x) || !file.readInt32(&y) || !file.readInt32(&width) || !file.readInt32(&height) ||
      !file.readInt32(&count))
    return false;
  // Set before the first call of put, because the layer reader's callback looks at this count
  // while rows arrive.
  if (channelsOut) *channelsOut = count;
  (void)expectedWidth;
  // A channels argument of 0 accepts whatever count the file gives.
  if (channels > 0 && count != channels) {
    file.setError(kB3DNoMemory);
    return false;
  }
  // An empty rectangle is no error: no row is put, and the caller's skipChunk passes whatever
  // follows.
  if (width <= 0 || height <= 0 || count <= 0) return true;
  // Every row's blocks are in the file: a row of more bytes than the file holds cannot
  // come, so the row buffer is bounded by the data before it is made.
  if (SInt64(width) * count > file.fileLength()) {
    file.setError(kB3DNoMemory);
    return false;
  }
  std::vector<UInt8> row(static_cast<std::size_t>(width) * static_cast<std::size_t>(count));
  std::vector<UInt8> channel(static_cast<std::size_t>(width));
  std::vector<UInt8> block;
  // Counted in 64 bits so that y + height cannot overflow.
  for (SInt64 r = y; r < SInt64(y) + height; ++r) {
    std::fill(row.begin(), row.end(), 0);
    for (SInt32 c = 0; c < count; ++c) {
      UInt8 compression = 0;
      // A failure in the middle of a row drops that row; rows already put remain.
      if (!file.readByte(&compression) || !file.readMemory(&block)) return false;
      std::fill(channel.begin(), channel.end(), 0);
      if (compression == 1) {
        // A bad block blanks only its own channel. The block was consumed whole by readMemory, so
        // the next one is still read from the right place. A compression value other than 0 or 1
        // leaves the channel blank too.
        if (!unpackB3DPackBits(block, channel.data(), width)) std::fill(channel.begin(), channel.end(), 0);
      } else if (compression == 0 && !block.empty()) {
        // An empty block (no data behind it) leaves the channel blank.
        std::memcpy(channel.data(), block.data(), std::min(block.size(), channel.size()));
      }
      // Interleaves the planes: with 3 channels, channel 1 goes to bytes 1, 4, 7 and so on.
      for (SInt32 i = 0; i < width; ++i) row[std::size_t(i) * std::size_t(count) + std::size_t(c)] = channel[std::size_t(i)];
    }
    put(x, SInt32(r), width, row.data());
  }
  return true;
}

// ---- The texture's callbacks ---------------------------------------------------------------

ExampleB3DImage::ExampleB3DImage(ODGWorld** world, bool* hasAlpha, SInt64 fileLength)
    : world_(world), hasAlpha_(hasAlpha), fileLength_(fileLength) {
  if (hasAlpha_) *hasAlpha_ = false;
}

// Called for each texture header; a later one replaces the world of an earlier one. A size refused
// by the budget check leaves the existing world in place, since the check comes before the
// disposal.
bool ExampleB3DImage::beginTexture(SInt32 width, SInt32 height, SInt32 format) {
  format_ = format;
  if (!world_ || width <= 0 || height <= 0 || !layerFitsDataBudget(width, height, 32, fileLength_)) return false;
  disposeODGWorld(world_);
  if (createODGWorld(world_, width, height, 32) != 0) return false;
  // Pixels no layer row reaches are opaque.
  ODGWorld* w = *world_;
  for (SInt64 r = 0; r < w->height; ++r) {
    UInt8* p = w->pixels + r * w->rowBytes;
    for (SInt64 i = 0; i < w->width; ++i) p[4 * i] = 255;
  }
  return true;
}

bool ExampleB3DImage::beginLayer(SInt32, SInt32, SInt32) {
  if (hasAlpha_) *hasAlpha_ = true;
  return true;
}

bool ExampleB3DImage::putTextureRow(SInt32 x, SInt32 y, SInt32 width, const UInt8* bytes, SInt32 bytesPerPixel) {
  ODGWorld* w = world_ ? *world_ : nullptr;
  // Rows outside the world and unhandled formats are passed over with true, so they do not count
  // as failures.
  if (!w || y < 0 || y >= w->height || (format_ != 2 && format_ != 4)) return true;
  UInt8* rowStart = w->pixels + SInt64(y) * w->rowBytes;
  for (SInt64 i = 0; i < width; ++i) {
    // Clips column by column: a row starting at x = -2 loses its first two pixels and the third
    // lands in column 0.
    const SInt64 column = SInt64(x) + i;
    if (column < 0 || column >= w->width) continue;
    UInt8* p = rowStart + 4 * column;
    const UInt8* s = bytes + i * bytesPerPixel;
    // Format 2 has one byte, repeated into all three colour bytes; format 4 has three, copied in
    // order. Byte 0 is left alone, so texture and layer rows can arrive in either order.
    if (format_ == 2)
      p[1] = p[2] = p[3] = s[0];
    else
      p[1] = s[0], p[2] = s[1], p[3] = s[2];
  }
  return true;
}

bool ExampleB3DImage::putLayerRow(SInt32, SInt32 x, SInt32 y, SInt32 count, const UInt8* bytes) {
  ODGWorld* w = world_ ? *world_ : nullptr;
  if (!w || y < 0 || y >= w->height) return true;
  UInt8* rowStart = w->pixels + SInt64(y) * w->rowBytes;
  for (SInt64 i = 0; i < count; ++i) {
    const SInt64 column = SInt64(x) + i;
    // Writes byte 0 only. The layer index is ignored, so where layers overlap the row read last
    // wins.
    if (column >= 0 && column < w->width) rowStart[4 * column] = bytes[i];
  }
  return true;
}

// ---- The chunk handlers -----------------------------------------------------------------

bool B3DImageFilter::readChunk(B3DFile& f, UInt32 id, SInt32) {
  if (id != kB3DImageChunk) return false;
  // The result is not needed: an error stays in the file, where the calling walk checks it.
  f.readChunks(texture_);
  return true;
}

bool B3DTexture::readChunk(B3DFile& f, UInt32 id, SInt32 level) {
  B3DImageFilter& filter = *filter_;
  if (id == kB3DTextureHeader) {
    SInt32 width = 0, height = 0, format = 0;
    // The level decides which fields are read. At level 0 the format stays 0, and a pixel chunk
    // then fails on its channel count. Returning true after a failed read is enough, as the read
    // has set the error.
    if (level >= 0 && (!f.readInt32(&width) || !f.readInt32(&height))) return true;
    if (level >= 1 && !f.readInt32(&format)) return true;
    filter.textureWidth = width, filter.textureHeight = height, filter.textureFormat = format;
    if (!filter.image->beginTexture(width, height, format)) {
      f.setError(kB3DNoMemory);
      return true;
    }
    // Passes any further header fields and the chunk's end.
    f.skipChunk();
    return true;
  }
  if (id == kB3DPixels) {
    if (level <= 1) {
      f.setError(kB3DNoMemory);
      return true;
    }
    // Relies on the header having been read: without it the format is 0, which gives no channels
    // and an error.
    const SInt32 channels = filter.textureFormat == 2 ? 1 : filter.textureFormat == 4 ? 3 : 0;
    if (channels == 0) {
      f.setError(kB3DNoMemory);
      return true;
    }
    if (filter.textureWidth <= 0 || filter.textureHeight <= 0) return false;  // skipped
    if (readB3DPixelRows(f, channels, filter.textureWidth, [&](SInt32 x, SInt32 y, SInt32 width, const UInt8* row) {
          filter.image->putTextureRow(x, y, width, row, channels);
        }))
      f.skipChunk();
    return true;
  }
  if (id == kB3DLayerContainer) {
    f.readChunks(alpha_);
    return true;
  }
  return false;
}

bool B3DAlpha::readChunk(B3DFile& f, UInt32 id, SInt32) {
  if (id == kB3DLayerList) {
    // Layer lists inside layer lists: a few levels are read, deeper ones skipped (the
    // skip walks without recursion), so a hostile nesting cannot exhaust the stack.
    if (listDepth_ >= kB3DMaxListDepth) return false;
    ++listDepth_;
    f.readChunks(*this);
    --listDepth_;
    return true;
  }
  if (id == kB3DLayer) {
    // One layer_ object serves every layer chunk, so the pixel type it holds is that of the last
    // layer header read.
    f.readChunks(layer_);
    return true;
  }
  return false;
}

bool B3DAlpha::beginLayer(SInt32 pixelType, SInt32, SInt32) {
  pixelType_ = pixelType;
  // The size passed on is the texture's; the width and height given to this method are not used.
  return filter_->image->beginLayer(index_, filter_->textureWidth, filter_->textureHeight);
}

void B3DAlpha::putLayerRow(SInt32 x, SInt32 y, SInt32 count, const UInt8* bytes) {
  // Bytes a pixel of each pixel type, and which of them make the layer's byte.
  const SInt32 perPixel = pixelType_ == 2 ? 1 : pixelType_ == 3 ? 2 : pixelType_ == 4 ? 3 : pixelType_ == 5 ? 4 : 0;
  if (perPixel == 0 || count <= 0) return;
  std::vector<UInt8> out(static_cast<std::size_t>(count));
  for (SInt64 i = 0; i < count; ++i) {
    const UInt8* p = bytes + i * perPixel;
    // Type 2 takes its single byte, type 3 the second of two, type 4 the mean of three, and type 5
    // the mean of the last three of four: 9, 10, 20, 31 gives 61 / 3 = 20.
    switch (pixelType_) {
      case 2: out[std::size_t(i)] = p[0]; break;
      case 3: out[std::size_t(i)] = p[1]; break;
      case 4: out[std::size_t(i)] = UInt8((unsigned(p[0]) + p[1] + p[2]) / 3); break;
      default: out[std::size_t(i)] = UInt8((unsigned(p[1]) + p[2] + p[3]) / 3); break;
    }
  }
  filter_->image->putLayerRow(index_, x, y, count, out.data());
}

bool B3DPaintLayer::readChunk(B3DFile& f, UInt32 id, SInt32 level) {
  if (id == kB3DLayerHeader) {
    if (level < 0) {
      f.skipChunk();
      return true;
    }
    SInt32 pixelType = 0, a = 0, b = 0;
    std::vector<UInt8> block;
    float number = 0;
    bool flag = false;
    B3DString name;
    // The fields must be read in this order, as each read checks the type byte it meets. Only the
    // pixel type is kept; the others are read to move past them.
    if (!f.readInt32(&pixelType) || !f.readMemory(&block) || !f.readInt32(&a) || !f.readFloat(&number) ||
        !f.readBool(&flag) || !f.readInt32(&a) || !f.readInt32(&b) || !f.readString(&name) || !f.readInt32(&a) ||
        !f.readInt32(&b) || !f.readBool(&flag))
      return true;
    pixelType_ = pixelType;
    if (!beginLayer(pixelType, 0, 0)) {
      f.setError(kB3DNoMemory);
      return true;
    }
    f.skipChunk();
    return true;
  }
  if (id == kB3DPixels) {
    // Layer pixels of too low a level are skipped, whereas texture pixels of too low a level are
    // an error.
    if (level < 1) return false;
    SInt32 channels = 0;
    // The layer's rows carry as many bytes a pixel as its pixel type needs; a row of
    // fewer is dropped rather than read past.
    const SInt32 perPixel = pixelType_ == 2 ? 1 : pixelType_ == 3 ? 2 : pixelType_ == 4 ? 3 : pixelType_ == 5 ? 4 : 0;
    if (readB3DPixelRows(
            f, 0, 0,
            [&](SInt32 x, SInt32 y, SInt32 width, const UInt8* row) {
              // Before a layer header has been read the pixel type is 0, so rows are decoded but
              // dropped.
              if (perPixel > 0 && channels >= perPixel) putLayerRow(x, y, width, row);
            },
            &channels))
      f.skipChunk();
    return true;
  }
  return false;
}

bool B3DPaintLayer::beginLayer(SInt32 pixelType, SInt32 width, SInt32 height) {
  return alpha_ ? alpha_->beginLayer(pixelType, width, height) : false;
}

void B3DPaintLayer::putLayerRow(SInt32 x, SInt32 y, SInt32 count, const UInt8* bytes) {
  if (alpha_) alpha_->putLayerRow(x, y, count, bytes);
}

namespace {

bool readB3DOpened(B3DImageFilter& filter, ExampleB3DImage& image, bool* truncated) {
  // Must come before the walk: the image was built with length 0, and beginTexture weighs the
  // world's size against this length.
  image.setFileLength(filter.file.fileLength());
  readB3DChunks(filter, filter.file);
  if (truncated) *truncated = filter.file.truncated();
  // The walk's own result is ignored because it is false even when a complete file simply runs
  // out.
  return filter.file.error() == 0;
}

}  // namespace

bool readB3DFile(const std::string& path, ODGWorld** world, bool* hasAlpha, bool* truncated) {
  if (truncated) *truncated = false;
  // Receives the layer flag when the caller does not ask for it.
  bool layered = false;
  ExampleB3DImage image(world, hasAlpha ? hasAlpha : &layered, 0);
  B3DImageFilter filter(&image);
  return openB3DFile(filter.file, kB3DBodyType, path) && readB3DOpened(filter, image, truncated);
}

bool readB3DData(const UInt8* bytes, SInt64 length, ODGWorld** world, bool* hasAlpha, bool* truncated) {
  if (truncated) *truncated = false;
  bool layered = false;
  ExampleB3DImage image(world, hasAlpha ? hasAlpha : &layered, 0);
  B3DImageFilter filter(&image);
  // The bytes are borrowed and need to live only for this call, as the filter and its file end
  // with it.
  return filter.file.openBytes(bytes, length, kB3DBodyType) && readB3DOpened(filter, image, truncated);
}

}  // namespace od
