// Enhanced metafiles as PDF pages: libemf2svg turns the records into SVG, librsvg draws
// the SVG onto a cairo PDF page, so paths, text and pictures stay vectors.
#include <cairo-pdf.h>
#include <cairo.h>
#include <emf2svg.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Platform/PdfEngine/PdfEngine.h"

namespace od {
namespace {

/// The largest picture side in points a page takes (the PDF page limit, 200 inches).
constexpr double kLargestSide = 14400;

std::uint32_t le32(const std::uint8_t* b) {
  return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

/// The header record the library starts from: type 1, a size inside the data, the
/// signature " EMF".
bool looksLikeEnhancedMetafile(const std::uint8_t* bytes, std::size_t length) {
  if (!bytes || length < 88) return false;
  const std::uint32_t size = le32(bytes + 4);
  return le32(bytes) == 1 && size >= 88 && size <= length && le32(bytes + 40) == 0x464D4520;
}

/// The picture's size in points from the header's frame (rclFrame, in 0.01 mm): the
/// size its maker gave it, whatever reference device its records count in. False when
/// the frame is empty or beyond a page.
bool frameSizeInPoints(const std::uint8_t* header, double* width, double* height) {
  const auto at = [&](int offset) { return double(std::int32_t(le32(header + offset))); };
  *width = std::abs(at(32) - at(24)) * 72 / 2540;
  *height = std::abs(at(36) - at(28)) * 72 / 2540;
  return *width >= 1 && *height >= 1 && *width <= kLargestSide && *height <= kLargestSide;
}

}  // namespace

bool convertMetafileToPDFPage(const std::uint8_t* bytes, std::size_t length, const std::string& path,
                              const PdfMetafilePlacement& placement, PdfBox* bounds) {
  if (!looksLikeEnhancedMetafile(bytes, length)) return false;
  // The library reads from a buffer of its own it may not change back.
  std::vector<char> records(bytes, bytes + length);
  generatorOptions options{};
  options.nameSpace = nullptr;
  options.verbose = false;
  options.emfplus = true;
  options.svgDelimiter = true;
  char* svg = nullptr;
  std::size_t svgLength = 0;
  const int converted = emf2svg(records.data(), records.size(), &svg, &svgLength, &options);
  std::unique_ptr<char, decltype(&std::free)> svgHeld(svg, &std::free);
  if (!converted || !svg || svgLength == 0) return false;

  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg), svgLength, &error);
  if (!handle) {
    if (error) g_error_free(error);
    return false;
  }
  std::unique_ptr<RsvgHandle, decltype(&g_object_unref)> handleHeld(handle, &g_object_unref);
  gdouble svgWidth = 0, svgHeight = 0;
  // The SVG the library writes carries its size, in the units of the metafile's reference
  // device (often 1,200 or more to the inch); one without cannot be placed.
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &svgWidth, &svgHeight)) return false;
  svgWidth = std::abs(svgWidth), svgHeight = std::abs(svgHeight);
  if (!(svgWidth >= 1 && svgHeight >= 1)) return false;
  // The page is the frame's size; only a file without a usable frame is placed at the
  // SVG's size, taken as points.
  double width = 0, height = 0;
  if (!frameSizeInPoints(bytes, &width, &height)) width = svgWidth, height = svgHeight;
  if (!(width >= 1 && height >= 1 && width <= kLargestSide && height <= kLargestSide)) return false;
  if (bounds) *bounds = {0, 0, width, height};

  cairo_surface_t* surface =
      cairo_pdf_surface_create(path.c_str(), width + placement.margin, height + placement.margin);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    std::remove(path.c_str());
    return false;
  }
  cairo_t* cr = cairo_create(surface);
  cairo_translate(cr, placement.offset, placement.offset);
  cairo_scale(cr, width / svgWidth, height / svgHeight);
  const RsvgRectangle viewport{0, 0, svgWidth, svgHeight};
  const bool drawn = rsvg_handle_render_document(handle, cr, &viewport, &error) != 0;
  if (error) g_error_free(error);
  cairo_show_page(cr);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const bool written = drawn && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  if (!written) std::remove(path.c_str());
  return written;
}

}  // namespace od
