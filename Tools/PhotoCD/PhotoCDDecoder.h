// A decoder of Kodak Photo CD image packs: the three base images (Base/16, Base/4 and
// Base) stored as interleaved luma and half-size chroma, and the Huffman-coded luma and
// chroma residuals that refine Base to 4Base and 4Base to 16Base. The pack is a byte
// block the caller read whole; every offset, count and code in it is checked against its
// size, and the result is at most 3072 x 2048 pixels, so no input buys a larger buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace od::photocd {

/// Resolution numbers: bit n of availableResolutions is resolution n.
enum Resolution : int { kBase16 = 0, kBase4 = 1, kBase = 2, k4Base = 3, k16Base = 4 };
constexpr int kHighestResolution = k16Base;

struct ImageSize {
  int width = 0;
  int height = 0;
};

/// The size of a resolution (Base/16 is 192 x 128, each next one doubles); a number
/// beyond 16Base is taken as 16Base, one below 0 as Base/16.
ImageSize resolutionSize(int resolution);

/// The resolutions the pack holds as a bit mask (bit n: resolution n), 0 when the bytes
/// are not a Photo CD image pack. The base images are always there in a pack; 4Base and
/// 16Base when the pack's attributes name them and their coding tables are present.
std::uint32_t availableResolutions(const std::uint8_t* data, std::size_t size);

/// Decodes the pack at a resolution into interleaved 8-bit red, green and blue, rows top
/// to bottom. A resolution the pack does not hold, or residual data that ends before its
/// last row, fails with a message in error (the pixels are then cleared).
bool decodePhotoCD(const std::uint8_t* data, std::size_t size, int resolution, std::vector<std::uint8_t>& rgb,
                   ImageSize* outSize, std::string* error);

}  // namespace od::photocd
