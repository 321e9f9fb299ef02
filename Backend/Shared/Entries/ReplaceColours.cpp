/*
 * Finds and replaces a colour in the pixels of a layer or selection, and repaints a layer with the
 * colours of a palette file. The row functions change one row in place for one pixel layout and
 * return the number of matches. Replacing borrows the image and alpha contexts, picks a row
 * function by bits per pixel, then hands the contexts back and marks the document changed.
 * Reducing works directly on the current image context: it parses the file, lets the quantizer
 * choose an index for each pixel, and writes the colours back. In both, an undo step has to be
 * recorded before the first pixel changes.
 */
#include "Backend/Shared/Entries/ReplaceColours.h"

#include <cstring>
#include <fstream>

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/ImageOps/TrimBounds.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Palette/ColorQuantizer.h"
#include "Backend/Shared/Undo/UndoStore.h"
#include "Backend/Utils/ODQContexts.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {

namespace {

// Assembles the word byte by byte, so the result doesn't depend on the host's byte order: 0x12,
// 0x34 gives 0x1234.
std::uint16_t loadBigEndian16(const std::uint8_t* p) { return std::uint16_t(p[0] << 8 | p[1]); }
void storeBigEndian16(std::uint8_t* p, std::uint16_t v) {
  p[0] = std::uint8_t(v >> 8);
  p[1] = std::uint8_t(v);
}

}  // namespace

std::size_t replaceColoursInRow32(std::uint8_t* row, std::uint8_t* alphaRow, std::size_t width, RGBColor search,
                                  int tolerance, const ColourReplacement& replacement) {
  // Colour components have 16 bits and the row has 8, so the high bytes are compared: 0xFFFF
  // becomes 255.
  const int r = search.red >> 8, g = search.green >> 8, b = search.blue >> 8;
  const std::uint8_t nr = std::uint8_t(replacement.colour.red >> 8), ng = std::uint8_t(replacement.colour.green >> 8),
                     nb = std::uint8_t(replacement.colour.blue >> 8);
  std::size_t matched = 0;
  for (std::size_t x = 0; x < width; ++x) {
    if (!isRGB8WithinTolerance(row, x * 4, r, g, b, tolerance)) continue;
    ++matched;
    if (replacement.makeTransparent && alphaRow) {
      // Alpha is inverted here: the maximum means fully transparent. The colour bytes keep their
      // old values.
      alphaRow[x] = 255;
    } else {
      // Byte 0 of the pixel is not a colour component and stays as it is. This branch also serves
      // a transparent request that comes without an alpha row.
      row[x * 4 + 1] = nr;
      row[x * 4 + 2] = ng;
      row[x * 4 + 3] = nb;
    }
  }
  return matched;
}

std::size_t replaceColoursInRow64(std::uint16_t* row, std::uint16_t* alphaRow, std::size_t width, RGBColor search,
                                  int tolerance, const ColourReplacement& replacement) {
  std::size_t matched = 0;
  for (std::size_t x = 0; x < width; ++x) {
    // Samples are compared at their full 16 bits, so the search colour is passed on unshifted.
    if (!isRGB16WithinTolerance(row, x * 4, search, tolerance)) continue;
    ++matched;
    if (replacement.makeTransparent && alphaRow) {
      alphaRow[x] = 65535;
    } else {
      row[x * 4] = replacement.colour.red;
      row[x * 4 + 1] = replacement.colour.green;
      row[x * 4 + 2] = replacement.colour.blue;
    }
  }
  return matched;
}

std::size_t replaceColoursInGrayRow16(std::uint16_t* row, std::size_t width, RGBColor search, int tolerance,
                                      const ColourReplacement& replacement) {
  std::size_t matched = 0;
  for (std::size_t x = 0; x < width; ++x) {
    if (!isGray16WithinTolerance(row, x, search.red, tolerance)) continue;
    ++matched;
    // A grey pixel has one sample, so red alone stands for both the search and the replace colour.
    row[x] = replacement.colour.red;
  }
  return matched;
}

std::size_t replaceColoursInRow555(std::uint8_t* row, std::size_t width, RGBColor search, int tolerance,
                                   const ColourReplacement& replacement) {
  // Both colours are converted once, so the comparison and the stored word use the same 5-bit
  // channels.
  const std::uint16_t wanted = rgbColorToRGB555(search), replaced = rgbColorToRGB555(replacement.colour);
  std::size_t matched = 0;
  for (std::size_t x = 0; x < width; ++x) {
    // The top bit belongs to no channel and is masked off, so a pixel that has it set can still
    // match.
    const std::uint16_t v = loadBigEndian16(row + x * 2) & 0x7FFF;
    if (!isRGB555WithinTolerance(v, wanted, tolerance)) continue;
    ++matched;
    storeBigEndian16(row + x * 2, replaced);
  }
  return matched;
}

// Rewrites packed indices in place, leaving the other pixels of the same byte intact. Depths other
// than 8, 4 and 2 return 0 with the row untouched. An index matches when its table entry is
// non-zero; at 4 bits only the first 16 entries can be reached.
std::size_t replaceIndicesInRow(std::uint8_t* row, std::size_t width, int bitsPerPixel, const std::uint8_t table[256],
                                std::uint8_t replaceIndex) {
  if (bitsPerPixel != 8 && bitsPerPixel != 4 && bitsPerPixel != 2) return 0;
  const int perByte = 8 / bitsPerPixel;
  const std::uint8_t mask = std::uint8_t((1u << bitsPerPixel) - 1);
  // Cut to the pixel's width so that it can't spill into a neighbour: 18 at 4 bits becomes 2.
  const std::uint8_t value = std::uint8_t(replaceIndex & mask);
  std::size_t matched = 0;
  for (std::size_t x = 0; x < width; ++x) {
    std::uint8_t& byte = row[x / std::size_t(perByte)];
    // The leftmost pixel of a byte sits in its highest bits.
    const int shift = 8 - bitsPerPixel * (int(x % std::size_t(perByte)) + 1);
    // At 2 bits, pixel 5 is in byte 1 with shift 8 - 2 * 2 = 4, so its index is bits 5 and 4.
    const std::uint8_t index = std::uint8_t((byte >> shift) & mask);
    if (!table[index]) continue;
    ++matched;
    // Clears the pixel's bits, then sets the new ones: writing 3 to the left pixel of 0xA7 at 4
    // bits gives 0x37.
    byte = std::uint8_t((byte & ~(mask << shift)) | (value << shift));
  }
  return matched;
}

void replaceDocColors(ODBContextManager* context, ODDocumentData* document, SInt16 searchIndex, RGBColor search,
                      SInt16 replaceIndex, RGBColor replace, int tolerance, bool maskMode) {
  if (!document) return;
  std::uint8_t table[256] = {};
  // A negative search index means there is none: the table stays zero and indexed rows are skipped
  // below.
  if (searchIndex >= 0) fillIndexToleranceTable(tolerance, table, searchIndex & 0xFF);
  // This must come before the contexts are acquired and painted, so that the step holds the old
  // pixels.
  if (!hasSelectionRegion(document))
    registerUndoStep(context, document, kUndoActionFindAndReplace, kUndoPixels, false);
  CGContextRef image = nullptr, alpha = nullptr;
  SInt64 width = 0, height = 0;
  bool usedSelection = false, extracted = false;
  acquireEditContexts(context, document, &image, &alpha, &width, &height, true, &usedSelection, &extracted);
  if (!image) {
    // The release also runs when no image was obtained, since an alpha context may have been; its
    // last argument is false because nothing was painted.
    releaseEditContexts(document, &image, &alpha, usedSelection, extracted, false);
    return;
  }
  const std::size_t w = CGBitmapContextGetWidth(image), h = CGBitmapContextGetHeight(image);
  const std::size_t bpp = CGBitmapContextGetBitsPerPixel(image), rowBytes = CGBitmapContextGetBytesPerRow(image);
  auto* base = static_cast<std::uint8_t*>(CGBitmapContextGetData(image));
  // The alpha rows only when they line up with the picture's rows.
  std::uint8_t* alphaBase = nullptr;
  std::size_t alphaRowBytes = 0;
  // Alpha samples must be as wide as the colour samples, because the row functions index both rows
  // by the same x.
  const std::size_t wantedAlphaBits = bpp == 64 ? 16 : 8;
  if (alpha && CGBitmapContextGetWidth(alpha) == w && CGBitmapContextGetHeight(alpha) == h &&
      CGBitmapContextGetBitsPerPixel(alpha) == wantedAlphaBits) {
    alphaBase = static_cast<std::uint8_t*>(CGBitmapContextGetData(alpha));
    alphaRowBytes = CGBitmapContextGetBytesPerRow(alpha);
  }
  // Without usable alpha rows, mask mode falls back to painting the replace colour.
  const ColourReplacement replacement{replace, replaceIndex, maskMode && alphaBase != nullptr};
  const bool gray = ODQIsBitmapContextGray(image);
  // Without pixel data no row is visited, but the release below still runs.
  for (std::size_t y = 0; base && y < h; ++y) {
    std::uint8_t* row = base + y * rowBytes;
    std::uint8_t* alphaRow = alphaBase ? alphaBase + y * alphaRowBytes : nullptr;
    switch (bpp) {
      case 32:
        replaceColoursInRow32(row, alphaRow, w, search, tolerance, replacement);
        break;
      case 64:
        replaceColoursInRow64(reinterpret_cast<std::uint16_t*>(row), reinterpret_cast<std::uint16_t*>(alphaRow), w,
                              search, tolerance, replacement);
        break;
      case 16:
        // 16 bits per pixel can be one grey sample or a 5-5-5 colour word; only the colour model
        // tells them apart.
        if (gray)
          replaceColoursInGrayRow16(reinterpret_cast<std::uint16_t*>(row), w, search, tolerance, replacement);
        else
          replaceColoursInRow555(row, w, search, tolerance, replacement);
        break;
      case 8:
      case 4:
      case 2:
        if (searchIndex >= 0) replaceIndicesInRow(row, w, int(bpp), table, std::uint8_t(replaceIndex));
        break;
      default:
        break;
    }
  }
  releaseEditContexts(document, &image, &alpha, usedSelection, extracted, true);
  markDocumentChanged(document);
}

// Every check that can fail comes before the undo step, so a false result leaves both the picture
// and the undo history as they were.
bool reduceDocToPalette(ODBContextManager* context, ODDocumentData* document, const std::string& path, bool dither) {
  if (!document) return false;
  UserFileInput in(path, std::ios::binary);
  if (!in) return false;
  // One byte more than the limit is requested, so a file that is too long shows itself without
  // being read whole.
  std::string text(kMaxPaletteFileBytes + 1, '\0');
  in.read(text.data(), std::streamsize(text.size()));
  // A shorter file ends the read early; the count trims the unused zeros.
  text.resize(std::size_t(in.gcount()));
  if (text.size() > kMaxPaletteFileBytes) return false;
  const std::vector<PaletteColour> colours = parsePaletteText(text);
  if (colours.empty()) return false;
  CGContextRef image = getCurrentImageContext(document);
  // The mapping reads four bytes a pixel: any other layout would be read as garbage.
  if (!image || CGBitmapContextGetBitsPerPixel(image) != 32) return false;
  const std::size_t w = CGBitmapContextGetWidth(image), h = CGBitmapContextGetHeight(image);
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(image);
  auto* pixels = static_cast<std::uint8_t*>(CGBitmapContextGetData(image));
  std::vector<std::uint8_t> triples;
  for (const PaletteColour& c : colours) triples.insert(triples.end(), {c.red, c.green, c.blue});
  // One byte per pixel is enough, as a palette has at most 256 colours. Rows are packed at w
  // bytes, without the padding that rowBytes may include.
  std::vector<std::uint8_t> indices(w * h, 0);
  registerUndoStep(context, document, kUndoActionReduceToPalette, kUndoPixels, true);
  mapARGBToPalette(SInt64(w), SInt64(h), pixels, SInt64(rowBytes), triples.data(), SInt32(colours.size()),
                   indices.data(), dither);
  for (std::size_t y = 0; y < h; ++y) {
    std::uint8_t* row = pixels + y * rowBytes;
    const std::uint8_t* index = indices.data() + y * w;
    for (std::size_t x = 0; x < w; ++x) {
      // An index beyond the palette falls back to the first colour, which exists because an empty
      // palette was rejected above.
      const PaletteColour& c = colours[index[x] < colours.size() ? index[x] : 0];
      row[x * 4 + 1] = c.red;
      row[x * 4 + 2] = c.green;
      row[x * 4 + 3] = c.blue;
    }
  }
  markDocumentChanged(document);
  return true;
}

}  // namespace od
