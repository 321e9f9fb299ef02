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

/// Where the page and the picture come from in the header: the frame (rclFrame, in
/// 0.01 mm) is the page, the size its maker gave it; the records count in units of the
/// reference device (szlDevice pixels over szlMillimeters), and the SVG the library makes
/// covers the bounds (rclBounds) in those units.
struct MetafileGeometry {
  double pageWidth = 0, pageHeight = 0;  // points
  double pointsPerUnitX = 0, pointsPerUnitY = 0;
  double pictureX = 0, pictureY = 0;  // the bounds' corner on the page, points
};

/// False when the frame is empty or beyond a page, or the device has no size.
bool metafileGeometry(const std::uint8_t* header, MetafileGeometry* g) {
  const auto at = [&](int offset) { return double(std::int32_t(le32(header + offset))); };
  constexpr double kPointsPerHundredthMM = 72 / 2540.0;
  g->pageWidth = std::abs(at(32) - at(24)) * kPointsPerHundredthMM;
  g->pageHeight = std::abs(at(36) - at(28)) * kPointsPerHundredthMM;
  if (!(g->pageWidth >= 1 && g->pageHeight >= 1 && g->pageWidth <= kLargestSide && g->pageHeight <= kLargestSide))
    return false;
  const double deviceX = at(72), deviceY = at(76), millimetresX = at(80), millimetresY = at(84);
  if (!(deviceX > 0 && deviceY > 0 && millimetresX > 0 && millimetresY > 0)) return false;
  g->pointsPerUnitX = millimetresX / deviceX * 100 * kPointsPerHundredthMM;
  g->pointsPerUnitY = millimetresY / deviceY * 100 * kPointsPerHundredthMM;
  g->pictureX = std::min(at(8), at(16)) * g->pointsPerUnitX - std::min(at(24), at(32)) * kPointsPerHundredthMM;
  g->pictureY = std::min(at(12), at(20)) * g->pointsPerUnitY - std::min(at(28), at(36)) * kPointsPerHundredthMM;
  return std::isfinite(g->pictureX) && std::isfinite(g->pictureY) && std::abs(g->pictureX) <= kLargestSide &&
         std::abs(g->pictureY) <= kLargestSide;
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
  // The page is the frame's size, the picture placed and scaled on it by the reference
  // device; only a file without a usable frame is placed at the SVG's size, taken as points.
  MetafileGeometry g;
  if (!metafileGeometry(bytes, &g)) g = MetafileGeometry{svgWidth, svgHeight, 1, 1, 0, 0};
  const double width = g.pageWidth, height = g.pageHeight;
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
  cairo_translate(cr, placement.offset + g.pictureX, placement.offset + g.pictureY);
  cairo_scale(cr, g.pointsPerUnitX, g.pointsPerUnitY);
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
