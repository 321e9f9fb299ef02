// Palette files in the layout of a GIMP palette: a four-line header, then one colour a
// line with decimal red, green and blue in fixed columns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace od {

/// A palette file longer than this is not one.
inline constexpr std::size_t kMaxPaletteFileBytes = 1 << 20;
inline constexpr std::size_t kMaxPaletteFileColours = 256;

/// One colour of a palette file: 8-bit red, green, blue.
struct PaletteColour {
  std::uint8_t red, green, blue;
  friend bool operator==(const PaletteColour&, const PaletteColour&) = default;
};
/// The colours of a palette file's text: the first four lines a header, then one colour
/// a line (decimal red in characters 0-2, green 4-6, blue 8-10). Lines of 10 characters
/// or fewer, and lines whose values are not numbers from 0 to 255, are skipped; at most
/// 256 colours. Empty for fewer than 5 lines.
std::vector<PaletteColour> parsePaletteText(std::string_view text);

}  // namespace od
