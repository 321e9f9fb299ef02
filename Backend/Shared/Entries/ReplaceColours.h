// Find and replace a colour within a tolerance (painting the matches with the replace
// colour, or making them transparent), and reducing a picture to the colours of a
// palette file in the layout of a GIMP palette.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Backend/Shared/Entries/PaletteFiles.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"

namespace od {

class ODBContextManager;

inline constexpr SInt16 kUndoActionFindAndReplace = 26;
inline constexpr SInt16 kUndoActionReduceToPalette = 135;

/// The replace colour and what to do with a match.
struct ColourReplacement {
  RGBColor colour{};
  SInt16 index = -1;
  bool makeTransparent = false;  // mask mode with an alpha context
};

// Row kernels: one row of width pixels; each answers how many pixels matched.
/// X, R, G, B bytes against the search colour's high bytes (sum of differences <= 3 t).
std::size_t replaceColoursInRow32(std::uint8_t* row, std::uint8_t* alphaRow, std::size_t width, RGBColor search,
                                  int tolerance, const ColourReplacement& replacement);
/// R, G, B, X 16-bit components (sum <= 3 x 257 t).
std::size_t replaceColoursInRow64(std::uint16_t* row, std::uint16_t* alphaRow, std::size_t width, RGBColor search,
                                  int tolerance, const ColourReplacement& replacement);
/// 16-bit grey against the search colour's red (difference <= 257 t).
std::size_t replaceColoursInGrayRow16(std::uint16_t* row, std::size_t width, RGBColor search, int tolerance,
                                      const ColourReplacement& replacement);
/// 5-5-5 colour words (big-endian, red highest) (sum <= 3 t / 8 on the 5-bit channels).
std::size_t replaceColoursInRow555(std::uint8_t* row, std::size_t width, RGBColor search, int tolerance,
                                   const ColourReplacement& replacement);
/// Palette indices of 8, 4 or 2 bits (high bits first) listed in the table.
std::size_t replaceIndicesInRow(std::uint8_t* row, std::size_t width, int bitsPerPixel, const std::uint8_t table[256],
                                std::uint8_t replaceIndex);

/// Replaces the matches in the selection or the current layer. Without a selection
/// undo step "Find and Replace" is recorded first.
void replaceDocColors(ODBContextManager* context, ODDocumentData* document, SInt16 searchIndex, RGBColor search,
                      SInt16 replaceIndex, RGBColor replace, int tolerance, bool maskMode);

/// Maps the current layer's 32-bit picture to the nearest colours of the palette file
/// (diffused when asked). False, changing nothing, when the file has no colours or the
/// picture is not of 32 bits per pixel.
bool reduceDocToPalette(ODBContextManager* context, ODDocumentData* document, const std::string& path, bool dither);

}  // namespace od
