// vectorprint: an SVG drawing to a PDF file, run by the SVG reader (which then opens the
// PDF). The drawing is laid out by librsvg in a viewport of the size its root element
// gives, on a cairo PDF page of that size in points.
//   vectorprint [-maxw N] [-maxh N] [-time S] drawing.svg [drawing.pdf]
// Exit status: 0 written, 255 failed, 213 no SVG file, 208 the PDF file exists already,
// 206 a bad command line.
#include <cairo-pdf.h>
#include <librsvg/rsvg.h>
#include <pango/pangocairo.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "Backend/Utils/LeakCheckerSuppressions.h"
#include "Tools/Vectorprint/VectorprintRules.h"

using namespace od::vectorprint;

namespace {

/// The default font's size and x-height in points, as pango's default font has them.
FontLengths defaultFontLengths() {
  FontLengths font;
  PangoFontMap* map = pango_cairo_font_map_get_default();
  PangoContext* context = map ? pango_font_map_create_context(map) : nullptr;
  if (!context) return font;
  PangoFontDescription* description = pango_font_description_from_string("Sans 12");
  if (PangoFont* loaded = pango_font_map_load_font(map, context, description)) {
    // The x-height as the ink height of an "x" in that font.
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_font_description(layout, description);
    pango_layout_set_text(layout, "x", 1);
    PangoRectangle ink{}, logical{};
    pango_layout_get_extents(layout, &ink, &logical);
    if (ink.height > 0) font.ex = double(ink.height) / PANGO_SCALE;
    g_object_unref(layout);
    g_object_unref(loaded);
  }
  pango_font_description_free(description);
  g_object_unref(context);
  return font;
}

int convert(const Options& o) {
  const FontLengths font = defaultFontLengths();
  const std::optional<Size> size = drawingSize(o.svgPath, o.maxWidth, o.maxHeight, font);
  if (!size || !(size->width > 0) || !(size->height > 0) || size->width > 14400 || size->height > 14400) return kFailed;
  GError* error = nullptr;
  GFile* file = g_file_new_for_path(o.svgPath.c_str());
  RsvgHandle* handle = rsvg_handle_new_from_gfile_sync(file, RSVG_HANDLE_FLAGS_NONE, nullptr, &error);
  g_object_unref(file);
  if (!handle) {
    if (error) g_error_free(error);
    return kFailed;
  }
  if (o.time > 0) std::this_thread::sleep_for(std::chrono::duration<double>(std::min(o.time, 60.0)));
  // The page goes to a temporary beside the target, which it replaces once whole.
  const std::string part = o.pdfPath + ".part-" + std::to_string(getpid());
  cairo_surface_t* surface = cairo_pdf_surface_create(part.c_str(), size->width, size->height);
  cairo_t* cr = cairo_create(surface);
  const RsvgRectangle viewport{0, 0, size->width, size->height};
  const bool drawn = rsvg_handle_render_document(handle, cr, &viewport, &error) != 0;
  if (error) g_error_free(error);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const bool written = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  g_object_unref(handle);
  std::error_code ignored;
  if (!drawn || !written) {
    std::filesystem::remove(part, ignored);
    return kFailed;
  }
  std::filesystem::rename(part, o.pdfPath, ignored);
  if (ignored) {
    std::filesystem::remove(part, ignored);
    return kFailed;
  }
  return kWritten;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::error_code here;
  const std::string current = std::filesystem::current_path(here).string();
  const std::optional<Options> options = parseCommandLine(arguments, current);
  int status = kBadCommandLine;
  if (options) {
    std::error_code ignored;
    if (!std::filesystem::exists(options->svgPath, ignored))
      status = kNoSVG;
    else if (std::filesystem::exists(options->pdfPath, ignored))
      status = kPDFExists;
    else
      status = convert(*options);
  }
  return status & 0xFF;
}
