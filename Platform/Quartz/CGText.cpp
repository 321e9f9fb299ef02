// Text: lines laid out by pango (fonts through fontconfig) and drawn as glyph outlines
// by the path painter.

#include <algorithm>
#include <cmath>
#include <vector>

#include "Platform/Quartz/CGInternal.h"
#include "Platform/Quartz/CairoApi.h"
#include "Platform/Quartz/CoreText.h"

namespace od {

struct CTFont final : CGObject {
  std::string family;
  CGFloat size = 12;
  CTFontSymbolicTraits traits = 0;
};

struct CTLine final : CGObject {
  std::string text;
  CGPtr<CTFont> font;
  CTLineAttributes attributes;
};

struct CTFrame final : CGObject {
  AttributedString text;
  // The font of characters without one.
  ODFontDescription font;
  CGRect rect;
};

struct CTFramesetter final : CGObject {
  AttributedString text;
};

void cgRetainRef(CTFont* p) { p->retain(); }
void cgReleaseRef(CTFont* p) { p->release(); }
void cgRetainRef(CTLine* p) { p->retain(); }
void cgReleaseRef(CTLine* p) { p->release(); }
void cgRetainRef(CTFrame* p) { p->retain(); }
void cgReleaseRef(CTFrame* p) { p->release(); }
void cgRetainRef(CTFramesetter* p) { p->retain(); }
void cgReleaseRef(CTFramesetter* p) { p->release(); }

namespace {

// Sizes outside this range are held to it (pango and cairo work in fixed point).
constexpr double kMinSize = 0.01, kMaxSize = 10000;

// A layout on the cairo context with unhinted metrics, so that measures scale with the size.
PangoLayout* newLayout(cairo_t* cr) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  cairo_font_options_t* fo = cairo_font_options_create();
  cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(pango_layout_get_context(layout), fo);
  cairo_font_options_destroy(fo);
  pango_layout_context_changed(layout);
  return layout;
}

double clampedSize(double size) { return std::clamp(std::isfinite(size) ? size : 12.0, kMinSize, kMaxSize); }

void setLayoutFont(PangoLayout* layout, const std::string& family, double size, CTFontSymbolicTraits traits) {
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, family.empty() ? "Sans" : family.c_str());
  pango_font_description_set_absolute_size(d, clampedSize(size) * PANGO_SCALE);
  if (traits & kCTFontBoldTrait) pango_font_description_set_weight(d, PANGO_WEIGHT_BOLD);
  if (traits & kCTFontItalicTrait) pango_font_description_set_style(d, PANGO_STYLE_ITALIC);
  if (traits & kCTFontCondensedTrait) pango_font_description_set_stretch(d, PANGO_STRETCH_CONDENSED);
  pango_layout_set_font_description(layout, d);
  pango_font_description_free(d);
}

// The length of the text's valid UTF-8 prefix: pango refuses invalid bytes, which draw
// nothing.
int validPrefix(const std::string& utf8) {
  const char* end = nullptr;
  const char* text = utf8.c_str();
  return g_utf8_validate(text, gssize(utf8.size()), &end) ? int(utf8.size()) : int(end - text);
}

void setWrapWidth(PangoLayout* layout, double wrapWidth) {
  if (wrapWidth > 0) {
    pango_layout_set_width(layout, int(std::min(wrapWidth, 1e6) * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  } else {
    pango_layout_set_single_paragraph_mode(layout, TRUE);
  }
}

// A layout of the text in the font: one line, or with a wrap width above 0 paragraphs
// whose lines break at words (within words where a word is longer than the width).
PangoLayout* makeLayout(cairo_t* cr, const std::string& utf8, const CTFont& font, bool underline,
                        double wrapWidth) {
  PangoLayout* layout = newLayout(cr);
  setLayoutFont(layout, font.family, font.size, font.traits);
  setWrapWidth(layout, wrapWidth);
  pango_layout_set_text(layout, utf8.c_str(), validPrefix(utf8));
  if (underline) {
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
  }
  return layout;
}

std::uint16_t colourComponent(double v) {
  return std::uint16_t(std::lround(std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 1.0) * 65535.0));
}

// The layout of an attributed string: each run in its font (the frame's font where it
// has none), with its underline and kerning; a run's colour splits the layout's runs
// there, so that each glyph run has one colour. Lines break at words to the width; the
// first paragraph style gives the alignment and the line height.
PangoLayout* makeAttributedLayout(cairo_t* cr, const CTFrame& frame) {
  PangoLayout* layout = newLayout(cr);
  const ODFontDescription& base = frame.font;
  setLayoutFont(layout, base.family, base.pointSize, base.traits);
  setWrapWidth(layout, frame.rect.size.width);
  const std::string& text = frame.text.string;
  const int valid = validPrefix(text);
  pango_layout_set_text(layout, text.c_str(), valid);
  PangoAttrList* attrs = pango_attr_list_new();
  const auto insert = [&](PangoAttribute* a, std::size_t start, std::size_t end) {
    a->start_index = guint(start);
    a->end_index = guint(end);
    pango_attr_list_insert(attrs, a);
  };
  std::size_t start = 0;
  bool aligned = false;
  for (const AttributedRun& run : frame.text.runs) {
    const std::size_t end = std::min(start + run.length, std::size_t(valid));
    if (start >= end) break;
    if (const ODTextAttributes* a = run.attributes.get()) {
      if (a->font) {
        const ODFontDescription& f = *a->font;
        if (!f.family.empty()) insert(pango_attr_family_new(f.family.c_str()), start, end);
        insert(pango_attr_size_new_absolute(int(clampedSize(f.pointSize) * PANGO_SCALE)), start, end);
        insert(pango_attr_weight_new(f.traits & kCTFontBoldTrait ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL), start,
               end);
        insert(pango_attr_style_new(f.traits & kCTFontItalicTrait ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL), start,
               end);
      }
      if (a->underlineStyle && *a->underlineStyle != 0)
        insert(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), start, end);
      if (a->kern && std::isfinite(*a->kern))
        insert(pango_attr_letter_spacing_new(int(std::clamp(*a->kern, -1e4, 1e4) * PANGO_SCALE)), start, end);
      if (a->foregroundColor) {
        const ODRGBAColor& c = *a->foregroundColor;
        insert(pango_attr_foreground_new(colourComponent(c.red), colourComponent(c.green), colourComponent(c.blue)),
               start, end);
      }
      if (a->paragraphStyle && !aligned) {
        aligned = true;
        // The distance between baselines as a multiple of the font's line height.
        const double multiple = a->paragraphStyle->lineHeightMultiple;
        if (std::isfinite(multiple) && multiple > 0 && multiple != 1)
          pango_layout_set_line_spacing(layout, float(std::min(multiple, 10.0)));
        switch (a->paragraphStyle->alignment) {
          case ODTextAlignment::right: pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT); break;
          case ODTextAlignment::center: pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER); break;
          case ODTextAlignment::justified: pango_layout_set_justify(layout, TRUE); break;
          default: break;
        }
      }
    }
    start = end;
  }
  pango_layout_set_attributes(layout, attrs);
  pango_attr_list_unref(attrs);
  return layout;
}

void measure(const CTLine& line, double& width, double& ascent, double& descent) {
  width = ascent = descent = 0;
  if (!cairoAvailable()) return;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(s);
  PangoLayout* layout = makeLayout(cr, line.text, *line.font.get(), line.attributes.underline, 0);
  PangoRectangle logical;
  pango_layout_line_get_extents(pango_layout_get_line_readonly(layout, 0), nullptr, &logical);
  width = double(logical.width) / PANGO_SCALE;
  ascent = double(-logical.y) / PANGO_SCALE;
  descent = double(logical.height + logical.y) / PANGO_SCALE;
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

// Draws the line at the text position in the mode; the stroke width, when given, is
// the pen for stroking in user units.
void drawLine(CGContext& c, const CTLine& line, CGTextDrawingMode mode, double strokeWidth) {
  if (mode == kCGTextInvisible || line.text.empty()) return;
  const GState& s = c.state;
  // Glyph space (y down) -> text space -> user space -> device -> memory rows.
  CGAffineTransform t = CGAffineTransformConcat(CGAffineTransformMakeScale(1, -1), s.textMatrix);
  t = CGAffineTransformConcat(t, CGAffineTransformMakeTranslation(s.textPosition.x, s.textPosition.y));
  t = CGAffineTransformConcat(t, s.ctm);
  const double det = t.a * t.d - t.b * t.c;
  if (det == 0 || !std::isfinite(det)) return;
  cairo_matrix_t m;
  cairo_matrix_init(&m, t.a, -t.b, t.c, -t.d, t.tx, double(c.height) - t.ty);
  auto build = [&](cairo_t* cr) {
    cairo_set_matrix(cr, &m);
    PangoLayout* layout = makeLayout(cr, line.text, *line.font.get(), line.attributes.underline, 0);
    cairo_move_to(cr, 0, 0);
    pango_cairo_layout_line_path(cr, pango_layout_get_line_readonly(layout, 0));
    g_object_unref(layout);
    cairo_identity_matrix(cr);
  };
  if (c.pdf) {
    // Pages keep filled text as text; stroked text is drawn as the glyphs' outlines.
    if (mode == kCGTextFill || mode == kCGTextFillStroke)
      paintOnPage(c, c.state.fill, [&](cairo_t* cr) {
        cairo_set_matrix(cr, &m);
        PangoLayout* layout = makeLayout(cr, line.text, *line.font.get(), line.attributes.underline, 0);
        cairo_move_to(cr, 0, 0);
        pango_cairo_show_layout_line(cr, pango_layout_get_line_readonly(layout, 0));
        g_object_unref(layout);
      });
    if (mode == kCGTextStroke || mode == kCGTextFillStroke) {
      const CGFloat saved = c.state.lineWidth;
      if (strokeWidth > 0) c.state.lineWidth = strokeWidth;
      paintOnPage(c, c.state.stroke, [&](cairo_t* cr) {
        build(cr);
        if (setUpPainting(cr, c, PaintKind::Stroke)) cairo_stroke(cr);
      });
      c.state.lineWidth = saved;
    }
    return;
  }
  Coverage cov;
  if ((mode == kCGTextFill || mode == kCGTextFillStroke) && renderBuiltCoverage(c, build, PaintKind::Fill, cov))
    paintCoverageWithFill(c, cov);
  if (mode == kCGTextStroke || mode == kCGTextFillStroke) {
    const CGFloat saved = c.state.lineWidth;
    if (strokeWidth > 0) c.state.lineWidth = strokeWidth;
    if (renderBuiltCoverage(c, build, PaintKind::Stroke, cov)) paintCoverage(c, cov, c.state.stroke);
    c.state.lineWidth = saved;
  }
}

// How the glyphs of a run are drawn: the fill colour (none: the context's fill), the
// draw method as the stroke width's sign (0 fill, above 0 outline only, below 0 fill and
// outline) with the pen in layout units, the outline's colour (none: the fill colour)
// and the shadow.
struct RunStyle {
  const ODRGBAColor* colour = nullptr;
  double stroke = 0, pen = 0;
  const ODRGBAColor* strokeColour = nullptr;
  const ODTextShadow* shadow = nullptr;
};

bool sameColourOrNone(const ODRGBAColor* a, const ODRGBAColor* b) { return a == b || (a && b && *a == *b); }

bool sameStyle(const RunStyle& a, const RunStyle& b) {
  return sameColourOrNone(a.colour, b.colour) && a.stroke == b.stroke && a.pen == b.pen &&
         sameColourOrNone(a.strokeColour, b.strokeColour) &&
         (a.shadow == b.shadow || (a.shadow && b.shadow && *a.shadow == *b.shadow));
}

RunStyle styleOf(const ODTextAttributes* a, const ODFontDescription& base) {
  RunStyle s;
  if (!a) return s;
  if (a->foregroundColor) s.colour = &*a->foregroundColor;
  if (a->strokeWidth && std::isfinite(*a->strokeWidth) && *a->strokeWidth != 0) {
    s.stroke = std::clamp(*a->strokeWidth, -100.0, 100.0);
    // The pen is a share of the run's font size.
    s.pen = std::abs(s.stroke) / 100.0 * clampedSize(a->font ? a->font->pointSize : base.pointSize);
    if (a->strokeColor) s.strokeColour = &*a->strokeColor;
  }
  if (a->shadow) s.shadow = &*a->shadow;
  return s;
}

// The larger coverage of two at each pixel, over the union of their boxes.
Coverage unionOf(const Coverage& a, const Coverage& b) {
  Coverage u;
  u.box = {std::min(a.box.x0, b.box.x0), std::min(a.box.y0, b.box.y0), std::max(a.box.x1, b.box.x1),
           std::max(a.box.y1, b.box.y1)};
  u.stride = std::size_t(u.box.x1 - u.box.x0);
  u.bytes.assign(u.stride * std::size_t(u.box.y1 - u.box.y0), 0);
  for (const Coverage* k : {&a, &b}) {
    const std::size_t w = std::size_t(k->box.x1 - k->box.x0);
    for (long y = k->box.y0; y < k->box.y1; ++y) {
      const std::uint8_t* from = k->bytes.data() + std::size_t(y - k->box.y0) * k->stride;
      std::uint8_t* to = u.bytes.data() + std::size_t(y - u.box.y0) * u.stride + std::size_t(k->box.x0 - u.box.x0);
      for (std::size_t x = 0; x < w; ++x) to[x] = std::max(to[x], from[x]);
    }
  }
  return u;
}

// The coverage of a colour in the context's model.
void stateColourOf(const CGContext& c, const ODRGBAColor& colour, CGFloat out[5]) {
  const CGFloat straight[3] = {colour.red, colour.green, colour.blue};
  setStateColour(c, kCGColorSpaceModelRGB, straight, std::clamp(colour.alpha, 0.0, 1.0), out);
}

// Paints the coverage in the colour, or in the context's fill without one.
void paintIn(CGContext& c, const Coverage& cov, const ODRGBAColor* colour) {
  if (!colour) return paintCoverageWithFill(c, cov);
  CGFloat paint[5];
  stateColourOf(c, *colour, paint);
  paintCoverage(c, cov, paint);
}

// Paints the text shadow of a coverage: the offset (y up, in layout units) and the blur
// radius scale and turn with the text, the layout-to-device matrix m.
void paintTextShadow(CGContext& c, const Coverage& cov, const ODTextShadow& shadow, const cairo_matrix_t& m) {
  if (!(shadow.color.alpha > 0)) return;
  const auto finite = [](double v) { return std::isfinite(v) ? std::clamp(v, -1e4, 1e4) : 0.0; };
  const double sx = finite(shadow.offsetX), sy = -finite(shadow.offsetY);  // layout space is y down
  const double dx = m.xx * sx + m.xy * sy, dy = m.yx * sx + m.yy * sy;     // device memory rows
  const double scale = std::sqrt(std::abs(m.xx * m.yy - m.xy * m.yx));
  const GState saved = c.state;
  c.state.shadowOffset = {finite(dx), -finite(dy)};
  c.state.shadowBlur = std::clamp(finite(shadow.blurRadius) * scale, 0.0, 100.0);
  stateColourOf(c, shadow.color, c.state.shadowColour);
  paintCoverageShadow(c, cov);
  c.state = saved;
}

// A shadow's shape blurred on a page: the path (added by path in layout units, m the
// layout-to-device matrix) drawn into 8-bit samples, four to a device unit, blurred by
// the radius (device units) as a bitmap's shadow is, and painted in cr's source through
// them as a soft mask. False when the shape is empty or its samples would be too many.
bool maskBlurred(cairo_t* cr, const cairo_matrix_t& m, double blur, const std::function<void(cairo_t*)>& path) {
  constexpr double kMostSamples = 16.0 * 1024 * 1024;
  cairo_save(cr);
  cairo_set_matrix(cr, &m);
  path(cr);
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  cairo_path_extents(cr, &x0, &y0, &x1, &y1);
  cairo_new_path(cr);
  cairo_restore(cr);
  if (!(x1 > x0 && y1 > y0)) return false;
  double left = HUGE_VAL, top = HUGE_VAL, right = -HUGE_VAL, bottom = -HUGE_VAL;
  for (const auto& [x, y] : {std::pair{x0, y0}, std::pair{x1, y0}, std::pair{x0, y1}, std::pair{x1, y1}}) {
    const double dx = m.xx * x + m.xy * y + m.x0, dy = m.yx * x + m.yy * y + m.y0;
    left = std::min(left, dx), right = std::max(right, dx), top = std::min(top, dy), bottom = std::max(bottom, dy);
  }
  const double pad = 1.5 * blur + 2;
  left -= pad, top -= pad, right += pad, bottom += pad;
  if (!std::isfinite(left + top + right + bottom)) return false;
  const double area = (right - left) * (bottom - top);
  const double f = std::min(4.0, std::sqrt(kMostSamples / std::max(area, 1.0)));
  if (f < 1) return false;
  const int width = int(std::ceil((right - left) * f)), height = int(std::ceil((bottom - top) * f));
  cairo_surface_t* samples = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
  if (cairo_surface_status(samples) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(samples);
    return false;
  }
  cairo_t* d = cairo_create(samples);
  cairo_matrix_t into;
  cairo_matrix_init(&into, f * m.xx, f * m.yx, f * m.xy, f * m.yy, f * (m.x0 - left), f * (m.y0 - top));
  cairo_set_matrix(d, &into);
  path(d);
  cairo_set_source_rgba(d, 0, 0, 0, 1);
  cairo_fill(d);
  cairo_destroy(d);
  cairo_surface_flush(samples);
  blurShadowSamples(cairo_image_surface_get_data(samples), std::size_t(width), std::size_t(height),
                    std::size_t(cairo_image_surface_get_stride(samples)), int(std::ceil(blur * f / 2)));
  cairo_surface_mark_dirty(samples);
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_translate(cr, left, top);
  cairo_scale(cr, 1 / f, 1 / f);
  cairo_mask_surface(cr, samples, 0, 0);
  cairo_restore(cr);
  cairo_surface_destroy(samples);
  return true;
}

// Draws the frame's glyphs, the layout's top left at the rectangle's top left corner:
// one coverage per run style, so that overlapping glyphs of one colour do not add up;
// the shadows of all runs first, beneath every glyph, then each style's fill and its
// outline over it.
void drawFrame(CGContext& c, const CTFrame& frame) {
  if (frame.text.string.empty() || !cairoAvailable()) return;
  // Layout space (y down) -> user space -> device -> memory rows.
  CGAffineTransform t = CGAffineTransformMakeScale(1, -1);
  t = CGAffineTransformConcat(
      t, CGAffineTransformMakeTranslation(frame.rect.origin.x, frame.rect.origin.y + frame.rect.size.height));
  t = CGAffineTransformConcat(t, c.state.ctm);
  const double det = t.a * t.d - t.b * t.c;
  if (det == 0 || !std::isfinite(det)) return;
  cairo_matrix_t m;
  cairo_matrix_init(&m, t.a, -t.b, t.c, -t.d, t.tx, double(c.height) - t.ty);
  // A PDF page keeps the text as text: pango shows the runs in their own colours, the
  // context's fill for runs without one. Runs with a shadow get it beneath every glyph
  // (the glyphs' outlines moved by the offset and filled; a blurred one as its colour
  // through a soft mask, the outlines drawn into samples and blurred as in a bitmap),
  // and outlined runs their stroked outlines over the text; an outline-only run shows
  // no fill.
  if (c.pdf) {
    const ODFontDescription& base = frame.font;
    const bool decorated = std::any_of(frame.text.runs.begin(), frame.text.runs.end(), [&](const AttributedRun& run) {
      const RunStyle style = styleOf(run.attributes.get(), base);
      return style.stroke != 0 || style.shadow;
    });
    paintOnPage(c, c.state.fill, [&](cairo_t* cr) {
      cairo_set_matrix(cr, &m);
      PangoLayout* layout = makeAttributedLayout(cr, frame);
      cairo_pattern_t* contextFill = cairo_pattern_reference(cairo_get_source(cr));
      // Each laid-out run with its style and its pen position (layout units).
      const auto eachRun = [&](const std::function<void(PangoLayoutRun*, const RunStyle&, double, double)>& use) {
        PangoLayoutIter* iter = pango_layout_get_iter(layout);
        do {
          PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter);
          if (!run) continue;
          const auto attributes = frame.text.attributesAtIndex(std::size_t(run->item->offset));
          PangoRectangle logical;
          pango_layout_iter_get_run_extents(iter, nullptr, &logical);
          use(run, styleOf(attributes.get(), base), double(logical.x) / PANGO_SCALE,
              double(pango_layout_iter_get_baseline(iter)) / PANGO_SCALE);
        } while (pango_layout_iter_next_run(iter));
        pango_layout_iter_free(iter);
      };
      const auto sourceOf = [&](const ODRGBAColor* colour) {
        if (!colour) return cairo_set_source(cr, contextFill);
        cairo_set_source_rgba(cr, std::clamp(colour->red, 0.0, 1.0), std::clamp(colour->green, 0.0, 1.0),
                              std::clamp(colour->blue, 0.0, 1.0),
                              std::clamp(colour->alpha, 0.0, 1.0) * std::clamp(double(c.state.alpha), 0.0, 1.0));
      };
      if (decorated) {
        const double scale = std::sqrt(std::abs(m.xx * m.yy - m.xy * m.yx));
        eachRun([&](PangoLayoutRun* run, const RunStyle& style, double x, double baseline) {
          if (!style.shadow || !(style.shadow->color.alpha > 0)) return;
          const auto finite = [](double v) { return std::isfinite(v) ? std::clamp(v, -1e4, 1e4) : 0.0; };
          const auto shadowPath = [&](cairo_t* on) {
            cairo_new_path(on);
            cairo_move_to(on, x + finite(style.shadow->offsetX), baseline - finite(style.shadow->offsetY));
            pango_cairo_glyph_string_path(on, run->item->analysis.font, run->glyphs);
          };
          const double blur = std::clamp(finite(style.shadow->blurRadius) * scale, 0.0, 100.0);
          sourceOf(&style.shadow->color);
          if (blur > 0 && maskBlurred(cr, m, blur, shadowPath)) return;
          shadowPath(cr);
          cairo_fill(cr);
        });
        // The outline-only runs' fill is left out of the shown text.
        PangoAttrList* hidden = pango_attr_list_copy(pango_layout_get_attributes(layout));
        if (!hidden) hidden = pango_attr_list_new();
        std::size_t start = 0;
        for (const AttributedRun& run : frame.text.runs) {
          if (styleOf(run.attributes.get(), base).stroke > 0) {
            PangoAttribute* a = pango_attr_foreground_alpha_new(1);  // 0 would mean "unset"
            a->start_index = guint(start);
            a->end_index = guint(start + run.length);
            pango_attr_list_insert(hidden, a);
          }
          start += run.length;
        }
        pango_layout_set_attributes(layout, hidden);
        pango_attr_list_unref(hidden);
        cairo_set_source(cr, contextFill);
      }
      cairo_new_path(cr);
      cairo_move_to(cr, 0, 0);
      pango_cairo_show_layout(cr, layout);
      if (decorated) {
        eachRun([&](PangoLayoutRun* run, const RunStyle& style, double x, double baseline) {
          if (style.stroke == 0) return;
          cairo_new_path(cr);
          cairo_move_to(cr, x, baseline);
          pango_cairo_glyph_string_path(cr, run->item->analysis.font, run->glyphs);
          sourceOf(style.strokeColour ? style.strokeColour : style.colour);
          cairo_set_line_width(cr, style.pen);
          cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
          cairo_stroke(cr);
        });
      }
      cairo_pattern_destroy(contextFill);
      g_object_unref(layout);
    });
    return;
  }
  // The styles of the runs, the plain one (the context's fill) first.
  const ODFontDescription& base = frame.font;
  std::vector<RunStyle> styles{RunStyle{}};
  for (const AttributedRun& run : frame.text.runs) {
    const RunStyle style = styleOf(run.attributes.get(), base);
    if (std::none_of(styles.begin(), styles.end(), [&](const RunStyle& k) { return sameStyle(k, style); }))
      styles.push_back(style);
  }
  struct Painted {
    RunStyle style;
    Coverage fill, outline;
    bool filled = false, outlined = false;
  };
  std::vector<Painted> painted;
  for (const RunStyle& style : styles) {
    // Glyph outlines far from the device origin come out incomplete (only the first
    // glyphs of a line): the layout is built without the translation (below).
    auto build = [&](cairo_t* cr) {
      cairo_matrix_t linear = m;
      linear.x0 = linear.y0 = 0;
      cairo_set_matrix(cr, &linear);
      PangoLayout* layout = makeAttributedLayout(cr, frame);
      PangoLayoutIter* iter = pango_layout_get_iter(layout);
      do {
        PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter);
        if (!run) continue;
        const auto attributes = frame.text.attributesAtIndex(std::size_t(run->item->offset));
        if (!sameStyle(styleOf(attributes.get(), base), style)) continue;
        PangoRectangle logical;
        pango_layout_iter_get_run_extents(iter, nullptr, &logical);
        const double x = double(logical.x) / PANGO_SCALE;
        const double baseline = double(pango_layout_iter_get_baseline(iter)) / PANGO_SCALE;
        cairo_move_to(cr, x, baseline);
        pango_cairo_glyph_string_path(cr, run->item->analysis.font, run->glyphs);
        if (attributes && attributes->underlineStyle && *attributes->underlineStyle != 0) {
          PangoFontMetrics* metrics = pango_font_get_metrics(run->item->analysis.font, nullptr);
          const double position = double(pango_font_metrics_get_underline_position(metrics)) / PANGO_SCALE;
          const double thickness = double(pango_font_metrics_get_underline_thickness(metrics)) / PANGO_SCALE;
          pango_font_metrics_unref(metrics);
          const double w = double(logical.width) / PANGO_SCALE;
          const double y = baseline - position;
          cairo_move_to(cr, x, y);
          cairo_line_to(cr, x + w, y);
          cairo_line_to(cr, x + w, y + thickness);
          cairo_line_to(cr, x, y + thickness);
          cairo_close_path(cr);
        }
      } while (pango_layout_iter_next_run(iter));
      pango_layout_iter_free(iter);
      g_object_unref(layout);
      // The glyphs were laid out without the translation and move there now.
      cairo_identity_matrix(cr);
      cairo_path_t* glyphs = cairo_copy_path(cr);
      cairo_new_path(cr);
      cairo_identity_matrix(cr);
      cairo_translate(cr, m.x0, m.y0);
      cairo_append_path(cr, glyphs);
      cairo_path_destroy(glyphs);
      cairo_identity_matrix(cr);
    };
    Painted p;
    p.style = style;
    if (style.stroke <= 0) p.filled = renderBuiltCoverage(c, build, PaintKind::Fill, p.fill);
    if (style.stroke != 0) {
      // The pen is in layout units, which are user units: the CTM scales it as the glyphs.
      const CGFloat savedWidth = c.state.lineWidth;
      c.state.lineWidth = style.pen;
      p.outlined = renderBuiltCoverage(c, build, PaintKind::Stroke, p.outline);
      c.state.lineWidth = savedWidth;
    }
    if (p.filled || p.outlined) painted.push_back(std::move(p));
  }
  // The context's own shadow (when one is set) stays with each painting below; the
  // text's shadow is of what each style draws, fill and outline together.
  for (const Painted& p : painted) {
    if (!p.style.shadow) continue;
    if (p.filled && p.outlined)
      paintTextShadow(c, unionOf(p.fill, p.outline), *p.style.shadow, m);
    else
      paintTextShadow(c, p.filled ? p.fill : p.outline, *p.style.shadow, m);
  }
  for (const Painted& p : painted) {
    if (p.filled) paintIn(c, p.fill, p.style.colour);
    if (p.outlined) paintIn(c, p.outline, p.style.strokeColour ? p.style.strokeColour : p.style.colour);
  }
}

// The size of the string's layout at a width (0: unbounded), in points.
CGSize layoutSize(const CTFrame& frame) {
  if (frame.text.string.empty() || !cairoAvailable()) return {};
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(s);
  PangoLayout* layout = makeAttributedLayout(cr, frame);
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return {double(logical.width) / PANGO_SCALE, double(logical.height) / PANGO_SCALE};
}

}  // namespace

CTFrameRef CTFrameCreateWithText(const std::string& utf8, CTFontRef font, CGRect rect) {
  rect = CGRectStandardize(rect);
  if (!font || !(rect.size.width > 0) || !(rect.size.height > 0)) return nullptr;
  auto* f = new CTFrame;
  f->text = AttributedString(utf8);
  f->font = ODFontDescription{font->family, font->size, font->traits};
  f->rect = rect;
  return f;
}

CTFramesetterRef CTFramesetterCreateWithAttributedString(const AttributedString& string) {
  auto* f = new CTFramesetter;
  f->text = string;
  return f;
}
void CTFramesetterRelease(CTFramesetterRef framesetter) {
  if (framesetter) framesetter->release();
}

CTFrameRef CTFramesetterCreateFrame(CTFramesetterRef framesetter, CGRect rect) {
  rect = CGRectStandardize(rect);
  if (!framesetter || !(rect.size.width > 0) || !(rect.size.height > 0)) return nullptr;
  auto* f = new CTFrame;
  f->text = framesetter->text;
  f->font = ODFontDescription{std::string(), kCTFramesetterDefaultFontSize, 0};
  f->rect = rect;
  return f;
}

CGSize CTFramesetterSuggestFrameSizeWithConstraints(CTFramesetterRef framesetter, CGSize constraints) {
  if (!framesetter) return {};
  CTFrame f;
  f.text = framesetter->text;
  f.font = ODFontDescription{std::string(), kCTFramesetterDefaultFontSize, 0};
  f.rect = CGRectMake(0, 0, constraints.width > 0 && std::isfinite(constraints.width) ? constraints.width : 0, 0);
  return layoutSize(f);
}
void CTFrameRelease(CTFrameRef frame) {
  if (frame) frame->release();
}
void CTFrameDraw(CTFrameRef frame, CGContextRef c) {
  if (frame && c) drawFrame(*c, *frame);
}

CTFontRef CTFontCreateWithFamily(const std::string& family, CGFloat size, CTFontSymbolicTraits traits) {
  auto* f = new CTFont;
  f->family = family;
  f->size = std::isfinite(size) ? size : 12;
  f->traits = traits;
  return f;
}
CGFloat CTFontGetSize(CTFontRef font) { return font ? font->size : 0; }
void CTFontRelease(CTFontRef font) {
  if (font) font->release();
}

CTLineRef CTLineCreateWithText(const std::string& utf8, CTFontRef font, const CTLineAttributes& attributes) {
  if (!font) return nullptr;
  auto* l = new CTLine;
  l->text = utf8;
  l->font = CGPtr<CTFont>::retained(font);
  l->attributes = attributes;
  return l;
}
void CTLineRelease(CTLineRef line) {
  if (line) line->release();
}

double CTLineGetTypographicBounds(CTLineRef line, CGFloat* ascent, CGFloat* descent, CGFloat* leading) {
  double w = 0, a = 0, d = 0;
  if (line) measure(*line, w, a, d);
  if (ascent) *ascent = a;
  if (descent) *descent = d;
  if (leading) *leading = 0;
  return w;
}

void CTLineDraw(CTLineRef line, CGContextRef c) {
  if (!line || !c) return;
  const double stroke = line->attributes.strokeWidth;
  if (stroke > 0)
    drawLine(*c, *line, kCGTextStroke, stroke / 100.0 * line->font->size);
  else
    drawLine(*c, *line, c->state.textMode, 0);
}

void CGContextSetTextDrawingMode(CGContextRef c, CGTextDrawingMode mode) {
  if (c) c->state.textMode = mode;
}
void CGContextSetTextMatrix(CGContextRef c, CGAffineTransform t) {
  if (c) c->state.textMatrix = t;
}
CGAffineTransform CGContextGetTextMatrix(CGContextRef c) { return c ? c->state.textMatrix : CGAffineTransformIdentity; }
void CGContextSetTextPosition(CGContextRef c, CGFloat x, CGFloat y) {
  if (c) c->state.textPosition = {x, y};
}
CGPoint CGContextGetTextPosition(CGContextRef c) { return c ? c->state.textPosition : CGPoint{}; }
void CGContextSelectFont(CGContextRef c, const char* name, CGFloat size, CGTextEncoding) {
  if (!c) return;
  c->state.fontName = name ? name : "";
  c->state.fontSize = size;
}

void CGContextShowTextAtPoint(CGContextRef c, CGFloat x, CGFloat y, const char* utf8, std::size_t length) {
  if (!c || !utf8 || length == 0 || c->state.fontSize <= 0) return;
  CGPtr<CTFont> font(CTFontCreateWithFamily(c->state.fontName, c->state.fontSize, 0));
  CGPtr<CTLine> line(CTLineCreateWithText(std::string(utf8, length), font.get(), {}));
  c->state.textPosition = {x, y};
  drawLine(*c, *line.get(), c->state.textMode, 0);
  double w, a, d;
  measure(*line.get(), w, a, d);
  const CGAffineTransform& t = c->state.textMatrix;
  c->state.textPosition = {x + t.a * w, y + t.b * w};
}

}  // namespace od
