// BodyPaint 3D textures into a 32-bit world: the texture's colour in bytes 1 to 3 of
// each pixel, the file's layer (alpha) in byte 0.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Backend/Formats/Further/B3D/B3DFile.h"

namespace od {

struct ODGWorld;

/// The callbacks the reader hands the decoded picture to.
class B3DImage {
 public:
  virtual ~B3DImage() = default;
  virtual bool beginTexture(SInt32 width, SInt32 height, SInt32 format) = 0;
  virtual bool beginLayer(SInt32, SInt32, SInt32) { return true; }
  virtual bool putTextureRow(SInt32, SInt32, SInt32, const UInt8*, SInt32) { return true; }
  virtual bool putLayerRow(SInt32, SInt32, SInt32, SInt32, const UInt8*) { return true; }
};

/// Fills a world: texture rows into bytes 1 to 3, layer rows into byte 0.
class ExampleB3DImage : public B3DImage {
 public:
  /// fileLength bounds the world the texture header may ask for.
  ExampleB3DImage(ODGWorld** world, bool* hasAlpha, SInt64 fileLength);
  bool beginTexture(SInt32 width, SInt32 height, SInt32 format) override;
  bool beginLayer(SInt32 index, SInt32 width, SInt32 height) override;
  bool putTextureRow(SInt32 x, SInt32 y, SInt32 width, const UInt8* bytes, SInt32 bytesPerPixel) override;
  bool putLayerRow(SInt32 index, SInt32 x, SInt32 y, SInt32 count, const UInt8* bytes) override;
  void setFileLength(SInt64 length) { fileLength_ = length; }

 private:
  ODGWorld** world_;
  bool* hasAlpha_;
  SInt64 fileLength_;
  SInt32 format_ = 0;
};

class B3DAlpha;

class B3DPaintLayer : public Chunk {
 public:
  explicit B3DPaintLayer(B3DAlpha* alpha) : alpha_(alpha) {}
  bool readChunk(B3DFile& file, UInt32 id, SInt32 level) override;
  bool beginLayer(SInt32 pixelType, SInt32 width, SInt32 height);
  void putLayerRow(SInt32 x, SInt32 y, SInt32 count, const UInt8* bytes);

 private:
  B3DAlpha* alpha_;
  SInt32 pixelType_ = 0;
};

class B3DAlpha : public Chunk {
 public:
  explicit B3DAlpha(B3DImageFilter* filter) : filter_(filter), layer_(this) {}
  bool readChunk(B3DFile& file, UInt32 id, SInt32 level) override;
  bool beginLayer(SInt32 pixelType, SInt32 width, SInt32 height);
  /// One row of the layer's pixels (of its pixel type) as one byte a pixel.
  void putLayerRow(SInt32 x, SInt32 y, SInt32 count, const UInt8* bytes);

 private:
  B3DImageFilter* filter_;
  B3DPaintLayer layer_;
  SInt32 pixelType_ = 0;
  SInt32 index_ = 0;
  int listDepth_ = 0;
};

class B3DTexture : public Chunk {
 public:
  explicit B3DTexture(B3DImageFilter* filter) : filter_(filter), alpha_(filter) {}
  bool readChunk(B3DFile& file, UInt32 id, SInt32 level) override;

 private:
  B3DImageFilter* filter_;
  B3DAlpha alpha_;
};

class B3DImageFilter : public Chunk {
 public:
  explicit B3DImageFilter(B3DImage* image) : image(image), texture_(this) { file.owner = this; }
  bool readChunk(B3DFile& file, UInt32 id, SInt32 level) override;

  B3DFile file;
  B3DImage* image;
  SInt32 textureWidth = 0, textureHeight = 0, textureFormat = 0;

 private:
  B3DTexture texture_;
};

/// Reads the rows of a pixel chunk ('BdVx'): x, y, width, height and channel count, then
/// per row and channel a compression byte (1 PackBits, 0 none) and a block. Each row,
/// its channels interleaved, goes to put. False when an error was set.
bool readB3DPixelRows(B3DFile& file, SInt32 channels, SInt32 expectedWidth,
                      const std::function<void(SInt32 x, SInt32 y, SInt32 width, const UInt8* row)>& put,
                      SInt32* channelsOut = nullptr);

/// Reads the texture file at path into a new 32-bit world (*world; only when a texture
/// header was read) and says whether a layer was read (*hasAlpha). True when the file is
/// a texture file read without an error; *truncated, when given, says the file ended
/// early (the rows read stay).
bool readB3DFile(const std::string& path, ODGWorld** world, bool* hasAlpha, bool* truncated = nullptr);
/// The same over the file's bytes already in memory.
bool readB3DData(const UInt8* bytes, SInt64 length, ODGWorld** world, bool* hasAlpha, bool* truncated = nullptr);

}  // namespace od
