// Shared by the GIF tests of this folder: GIF files assembled in memory, the frames of a
// read document as R, G, B, A bytes, and ImageMagick's coalesced frames as the oracle.
#pragma once

#include <iterator>
#include <string>
#include <vector>

#include "Backend/Formats/Raster/GIFLZW.h"
#include "Backend/Formats/Raster/PNGTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"

namespace od::test {

/// A GIF built block by block.
struct GIFBuilder {
  Bytes bytes;
  GIFBuilder(int width, int height, int globalBits = 0, const char* signature = "GIF89a") {
    bytes.assign(signature, signature + 6);
    le16(width);
    le16(height);
    bytes.push_back(globalBits ? UInt8(0xF0 | (globalBits - 1)) : 0);
    bytes.push_back(0);
    bytes.push_back(0);
    for (int i = 0; i < (globalBits ? 1 << globalBits : 0); ++i) colour(i);
  }
  void le16(int v) {
    bytes.push_back(UInt8(v & 0xFF));
    bytes.push_back(UInt8((v >> 8) & 0xFF));
  }
  /// Entry i of every table: (i × 40, 255 - i, i × 3) in 8 bits.
  void colour(int i) { bytes.insert(bytes.end(), {UInt8(i * 40), UInt8(255 - i), UInt8(i * 3)}); }
  GIFBuilder& control(int delay, int disposal = 0, int transparent = -1, int blockSize = 4) {
    bytes.insert(bytes.end(), {0x21, 0xF9, UInt8(blockSize), UInt8(disposal << 2 | (transparent >= 0 ? 1 : 0))});
    le16(delay);
    bytes.push_back(UInt8(transparent >= 0 ? transparent : 0));
    for (int i = 4; i < blockSize; ++i) bytes.push_back(0x55);
    bytes.push_back(0);
    return *this;
  }
  GIFBuilder& loop(int count) {
    const UInt8 ext[] = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 0x03, 0x01};
    bytes.insert(bytes.end(), std::begin(ext), std::end(ext));
    le16(count);
    bytes.push_back(0);
    return *this;
  }
  GIFBuilder& comment(const std::string& text) {
    bytes.insert(bytes.end(), {0x21, 0xFE, UInt8(text.size())});
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
    return *this;
  }
  /// An XMP application extension: the packet raw, then the trailer that leads a reader
  /// walking sub-blocks to the terminator.
  GIFBuilder& xmp(const std::string& packet) {
    const UInt8 head[] = {0x21, 0xFF, 0x0B, 'X', 'M', 'P', ' ', 'D', 'a', 't', 'a', 'X', 'M', 'P'};
    bytes.insert(bytes.end(), std::begin(head), std::end(head));
    bytes.insert(bytes.end(), packet.begin(), packet.end());
    bytes.push_back(0x01);
    for (int v = 0xFF; v >= 0; --v) bytes.push_back(UInt8(v));
    bytes.push_back(0);
    return *this;
  }
  /// An image of width × height pixels of 8-bit indices, coded with codeSize.
  GIFBuilder& image(int left, int top, int width, int height, const Bytes& indices, int codeSize = 8,
                    int localBits = 0, bool interlaced = false) {
    bytes.push_back(0x2C);
    le16(left);
    le16(top);
    le16(width);
    le16(height);
    bytes.push_back(UInt8((localBits ? 0x80 | (localBits - 1) : 0) | (interlaced ? 0x40 : 0)));
    for (int i = 0; i < (localBits ? 1 << localBits : 0); ++i) colour(i);
    bytes.push_back(UInt8(codeSize));
    Bytes rows = indices;
    if (interlaced) {
      rows.clear();
      static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
      for (int p = 0; p < 4; ++p)
        for (int y = start[p]; y < height; y += step[p])
          rows.insert(rows.end(), indices.begin() + y * width, indices.begin() + (y + 1) * width);
    }
    encodeGIFLZWBlocks(rows.data(), width, 8, width, height, codeSize, nullptr,
                       [&](const UInt8* b, std::size_t n) {
                         bytes.insert(bytes.end(), b, b + n);
                         return true;
                       });
    bytes.push_back(0);
    return *this;
  }
  /// An image descriptor with the given raw data after its code size (sub-blocks and
  /// terminator are the caller's).
  GIFBuilder& rawImage(int left, int top, int width, int height, int flags, int codeSize, const Bytes& data) {
    bytes.push_back(0x2C);
    le16(left);
    le16(top);
    le16(width);
    le16(height);
    bytes.push_back(UInt8(flags));
    bytes.push_back(UInt8(codeSize));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return *this;
  }
  Bytes end() {
    Bytes f = bytes;
    f.push_back(0x3B);
    return f;
  }
};

/// The frames of a read document, each as R, G, B, A bytes of the image size.
inline std::vector<Bytes> documentFrames(ODDocumentData* document) {
  std::vector<Bytes> frames;
  const T_BildRecS* r = document->bildPtr();
  if (!r->FilmPtr) return {documentRGBA(document)};
  for (SInt32 i = 0; i < r->FilmBilderAnz; ++i) frames.push_back(contextRGBA(getFilmFrameContext(document, i)));
  return frames;
}

/// The raw frames of one file cut into frames of width × height pixels of R, G, B, A.
inline std::vector<Bytes> splitFrames(const Bytes& all, std::size_t width, std::size_t height) {
  std::vector<Bytes> frames;
  const std::size_t size = width * height * 4;
  for (std::size_t at = 0; size && at + size <= all.size(); at += size)
    frames.emplace_back(all.begin() + std::ptrdiff_t(at), all.begin() + std::ptrdiff_t(at + size));
  return frames;
}

/// ImageMagick's frames of each file after -coalesce, as R, G, B, A bytes of the size given
/// with it. One run of ImageMagick decodes them all: each file is composed on its own
/// (inside its own parentheses) and written to its own raw file beside it.
struct FramesOf {
  std::string path;
  std::size_t width, height;
};
inline std::vector<std::vector<Bytes>> coalescedFramesOfFiles(const std::vector<FramesOf>& files) {
  std::string command = "convert";
  for (const FramesOf& f : files)
    command += " \\( '" + f.path + "' -coalesce -depth 8 -write 'rgba:" + f.path + ".rgba' \\)";
  std::vector<std::vector<Bytes>> out(files.size());
  if (files.empty() || !runCommand(command + " null:")) return out;
  for (std::size_t i = 0; i < files.size(); ++i)
    out[i] = splitFrames(readFileBytes(files[i].path + ".rgba"), files[i].width, files[i].height);
  return out;
}

/// ImageMagick's frames of the file after -coalesce, as R, G, B, A bytes.
inline std::vector<Bytes> coalescedFrames(const std::string& path, std::size_t width, std::size_t height) {
  return coalescedFramesOfFiles({{path, width, height}})[0];
}

/// Where the oracle is opaque our colour must be the same and opaque; where it is
/// transparent ours must be too when we have alpha at all. The first difference, or "".
inline std::string compareFrame(const Bytes& ours, const Bytes& oracle, std::size_t width, bool oursHasAlpha) {
  if (ours.size() != oracle.size()) return "sizes differ";
  for (std::size_t i = 0; i < ours.size(); i += 4) {
    const bool opaque = oracle[i + 3] == 255;
    const bool same = opaque ? (ours[i] == oracle[i] && ours[i + 1] == oracle[i + 1] && ours[i + 2] == oracle[i + 2] &&
                                ours[i + 3] == 255)
                             : (!oursHasAlpha || ours[i + 3] == 0);
    if (!same) {
      const std::size_t p = i / 4;
      return "pixel " + std::to_string(p % width) + "," + std::to_string(p / width) + ": ours " +
             std::to_string(ours[i]) + "," + std::to_string(ours[i + 1]) + "," + std::to_string(ours[i + 2]) + "," +
             std::to_string(ours[i + 3]) + " oracle " + std::to_string(oracle[i]) + "," +
             std::to_string(oracle[i + 1]) + "," + std::to_string(oracle[i + 2]) + "," + std::to_string(oracle[i + 3]);
    }
  }
  return "";
}

}  // namespace od::test
