// The palette choices of the colour dialogs (swap colours, transparency, find and
// replace) without a window: how many colour-table entries the grid shows and in how
// many rows for each depth, and the indexes the dialogs take. Every index (stored from
// an earlier use, clicked on the grid or typed) is held to the entries of the table, so
// none can point past the last colour.
#pragma once

#include <cstdint>
#include <string>

namespace od {

struct ODPaletteChoiceRules {
  /// Images of 1 to 8 bits per pixel choose from their colour table.
  static bool isPaletteDisplay(int bitsPerPixel) { return bitsPerPixel >= 1 && bitsPerPixel <= 8; }
  /// The grid: 2 entries in 1 row (1 bit), 4 in 1 (2 bits), 16 in 2 (4 bits), 256 in 8
  /// (8 bits); none for any other depth.
  static int numberOfElements(int bitsPerPixel);
  static int numberOfRows(int bitsPerPixel);
  /// The entries an index may name: 2 to the depth (at most 256) for palette images,
  /// else 0.
  static int tableSize(int bitsPerPixel);
  /// An index held to 0 … table size − 1 (0 when there is no table).
  static std::int64_t clampIndex(std::int64_t index, int bitsPerPixel);
  /// A tolerance held to 0 … 255.
  static std::int64_t clampTolerance(std::int64_t tolerance);
  /// "Index: n" for palette images, empty for deeper ones.
  static std::string indexText(std::int64_t index, int bitsPerPixel);
};

}  // namespace od
