// vectorprint: an SVG drawing to a PDF file, run by the SVG reader (which then opens the
// PDF). The drawing is laid out by librsvg in a viewport of the size its root element
// gives, on a cairo PDF page of that size in points.
//   vectorprint [-maxw N] [-maxh N] [-time S] drawing.svg [drawing.pdf]
// Exit status: 0 written, 255 failed, 253 the drawing does not parse (the reason on
// standard error), 213 no SVG file, 208 the PDF file exists already, 206 a bad command line.
#include <cairo-pdf.h>
#include <librsvg/rsvg.h>
#include <pango/pangocairo.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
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

/// One conversion: the drawing's size from its root element, the drawing laid out by
/// librsvg (reading only what the drawing's own folder holds, nothing from the network),
/// and the PDF page written under a temporary name that replaces the target once whole.
class ODVectorprintCoverter {
 public:
  static std::unique_ptr<ODVectorprintCoverter> converter() { return std::make_unique<ODVectorprintCoverter>(); }
  ODVectorprintCoverter() = default;
  ~ODVectorprintCoverter() {
    if (_svgView) g_object_unref(_svgView);
  }
  ODVectorprintCoverter(const ODVectorprintCoverter&) = delete;
  ODVectorprintCoverter& operator=(const ODVectorprintCoverter&) = delete;

  void setMaxWidth(double maxWidth, double maxHeight) {
    _maxWidth = maxWidth;
    _maxHeight = maxHeight;
  }
  void setTime(double seconds) { _time = seconds; }

  /// Loads the drawing and writes the PDF; the result says how it went.
  void convertSVG(const std::string& svgPath, const std::string& pdfPath) {
    _result = -1;
    _pdfURL = pdfPath;
    const FontLengths font = defaultFontLengths();
    const std::optional<Size> size = drawingSize(svgPath, _maxWidth, _maxHeight, font);
    if (!size) {
      std::fputs("the document ends or breaks off before its svg element\n", stderr);
      _damaged = true;
      return;
    }
    if (!(size->width > 0) || !(size->height > 0) || size->width > 14400 || size->height > 14400) return;
    _width = size->width;
    _height = size->height;
    _result = 0;  // loading
    GError* error = nullptr;
    GFile* file = g_file_new_for_path(svgPath.c_str());
    _svgView = rsvg_handle_new_from_gfile_sync(file, RSVG_HANDLE_FLAGS_NONE, nullptr, &error);
    g_object_unref(file);
    if (!_svgView) {
      // librsvg refuses a drawing it cannot parse: the reason goes to the reader.
      if (error) {
        std::fprintf(stderr, "%s\n", error->message);
        g_error_free(error);
      }
      _damaged = true;
      _result = -1;
      return;
    }
    if (_time > 0) std::this_thread::sleep_for(std::chrono::duration<double>(std::min(_time, 60.0)));
    _result = writeToPdf(_pdfURL) ? 1 : -1;
  }
  bool convertFinished() const { return _result != 0; }
  bool convertSucceed() const { return _result > 0; }
  bool drawingDamaged() const { return _damaged; }

  /// The loaded drawing on one PDF page of the drawing's size.
  bool writeToPdf(const std::string& pdfPath) {
    if (!_svgView) return false;
    const std::string part = pdfPath + ".part-" + std::to_string(getpid());
    cairo_surface_t* surface = cairo_pdf_surface_create(part.c_str(), _width, _height);
    cairo_t* cr = cairo_create(surface);
    const RsvgRectangle viewport{0, 0, _width, _height};
    GError* error = nullptr;
    const bool drawn = rsvg_handle_render_document(_svgView, cr, &viewport, &error) != 0;
    if (error) g_error_free(error);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const bool written = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    std::error_code ignored;
    if (!drawn || !written) {
      std::filesystem::remove(part, ignored);
      return false;
    }
    std::filesystem::rename(part, pdfPath, ignored);
    if (ignored) {
      std::filesystem::remove(part, ignored);
      return false;
    }
    return true;
  }

 private:
  int _result = -1;  // -1 not started or failed, 0 loading, 1 written
  bool _damaged = false;
  double _width = 0, _height = 0;
  double _maxWidth = 1000, _maxHeight = 1000;
  double _time = 0;
  std::string _pdfURL;
  RsvgHandle* _svgView = nullptr;
};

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
    else {
      const auto converter = ODVectorprintCoverter::converter();
      converter->setMaxWidth(options->maxWidth, options->maxHeight);
      converter->setTime(options->time);
      converter->convertSVG(options->svgPath, options->pdfPath);
      status = converter->convertFinished() && converter->convertSucceed() ? kWritten
               : converter->drawingDamaged()                                ? kDamaged
                                                                            : kFailed;
    }
  }
  return status & 0xFF;
}
