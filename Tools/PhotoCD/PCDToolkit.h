// The Photo CD toolkit as discraster calls it, over our own decoder: a pack opened from
// its file, the resolutions it holds, one chosen, its size, the output layout (8-bit
// interleaved red, green and blue) and a block of its rows. Every call answers 0 or a Mac
// OS error code, so that the tool can say why it failed.
#pragma once

#include <cstdint>
#include <string>

namespace od::photocd {

/// The largest pack read: 16Base residuals of a full-frame scan stay far below this.
inline constexpr std::int64_t kLargestPackBytes = std::int64_t(64) << 20;

/// The output format of 8-bit red, green and blue samples.
inline constexpr int kPCDFormatRGB8 = 11;

struct PCDRect {
  int top = 0, left = 0, bottom = 0, right = 0;
};

struct PCDPack;
using PCDHandle = PCDPack*;

/// Reads the pack at the path: 0 and a handle; -43 for no such file, -54 without the
/// right to read it, -50 for a file beyond kLargestPackBytes, -36 for a read error.
int PCDopen(const char* path, PCDHandle* handle);
/// Bit n of *mask for each resolution n the pack holds, *count their number: 0; -39
/// for a pack that ends before its base image, -50 for bytes that are no pack.
int PCDgetCount(PCDHandle handle, std::uint32_t* mask, std::int16_t* count);
/// Chooses the resolution the next calls decode; -50 for one the pack does not hold.
int PCDsetResolution(PCDHandle handle, int resolution);
/// The whole picture at the chosen resolution.
int PCDgetSize(PCDHandle handle, PCDRect* rect);
/// Only kPCDFormatRGB8 is made (-50 for another).
int myPCDsetFormat(PCDHandle handle, int format);
/// Samples of a pixel planeStep bytes apart, pixels columnStep apart: only 1 and 3
/// (interleaved RGB) are made (-50 otherwise).
int PCDsetPlaneColumn(PCDHandle handle, int planeStep, int columnStep);
/// The rectangle's rows, top first, rowBytes apart (at least its width × 3): 0; -50 for
/// a rectangle outside the picture, -39 when the pack's data ends before the rows do
/// (*error then says where, when given), -108 when memory is short.
int PCDgetBlock(PCDHandle handle, const PCDRect* rect, std::uint8_t* buffer, long rowBytes,
                std::string* error = nullptr);
/// Releases the pack.
void PCDclose(PCDHandle handle);

}  // namespace od::photocd
