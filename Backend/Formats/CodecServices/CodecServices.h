// Small codec services that readers and writers of other formats share: the CRC-32
// update of PNG chunks, the undoing of horizontal differencing for 16- and 32-bit
// samples, and the locator of the preview block of ArtRage and Paintbox project files.
// None of them allocates memory or reports errors.
#pragma once

#include <cstddef>
#include <cstdint>

namespace od {

/// The CRC-32 register (reflected polynomial 0xEDB88320) after the buffer, with no
/// inversion before or after. A null buffer or a length of 0 leaves the register.
std::uint32_t updateCRC32Raw(std::uint32_t reg, const void* buffer, std::uint64_t length);
/// Continues a standard CRC-32 (PNG, zlib, ISO 3309): 0 starts it; feeding a result
/// back in continues the checksum over further data.
std::uint32_t updateCRC32(std::uint32_t crc, const void* buffer, std::uint64_t length);

/// Undoes horizontal differencing in place: per channel, each sample from the second
/// pixel on becomes itself plus the (new) value of the same channel one pixel before,
/// wrapping in the sample width. A count below 2 or no samples per pixel change nothing.
void accumulateHorizontalDifferences16(std::uint16_t* row, std::int64_t count, std::int32_t samplesPerPixel);
void accumulateHorizontalDifferences32(std::uint32_t* row, std::int64_t count, std::int32_t samplesPerPixel);

/// The offset of the preview block's data in an ArtRage or Paintbox project file, or 0
/// (also for a damaged block chain, whatever was found before the damage).
void findArtRagePreview(const std::uint8_t* bytes, std::uint64_t length, std::uint64_t* previewOffset);

}  // namespace od
