// Text: lines laid out by pango (fonts through fontconfig) and drawn as glyph outlines
// by the path painter.

#include <algorithm>
#include <cmath>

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
  std::string text;
  CGPtr<CTFont> font;
  CGRect rect;
};

void cgRetainRef(CTFont* p) { p->retain(); }
void cgReleaseRef(CTFont* p) { p->release(); }
void cgRetainRef(CTLine* p) { p->retain(); }
void cgReleaseRef(CTLine* p) { p->release(); }
void cgRetainRef(CTFrame* p) { p->retain(); }
void cgReleaseRef(CTFrame* p) { p->release(); }

namespace {

// Sizes outside this range are held to it (pango and cairo work in fixed point).
constexpr double kMinSize = 0.01, kMaxSize = 10000;

// A layout of the text in the font on the cairo context, with unhinted metrics so that
// measures scale with the size: one line, or with a wrap width above 0 paragraphs whose
// lines break at words (within words where a word is longer than the width).
PangoLayout* makeLayout(cairo_t* cr, const std::string& utf8, const CTFont& font, bool underline,
                        double wrapWidth) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  cairo_font_options_t* fo = cairo_font_options_create();
  cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(pango_layout_get_context(layout), fo);
  cairo_font_options_destroy(fo);
  pango_layout_context_changed(layout);

  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, font.family.empty() ? "Sans" : font.family.c_str());
  const double size = std::clamp(double(font.size), kMinSize, kMaxSize);
  pango_font_description_set_absolute_size(d, size * PANGO_SCALE);
  if (font.traits & kCTFontBoldTrait) pango_font_description_set_weight(d, PANGO_WEIGHT_BOLD);
  if (font.traits & kCTFontItalicTrait) pango_font_description_set_style(d, PANGO_STYLE_ITALIC);
  if (font.traits & kCTFontCondensedTrait) pango_font_description_set_stretch(d, PANGO_STRETCH_CONDENSED);
  pango_layout_set_font_description(layout, d);
  pango_font_description_free(d);
  if (wrapWidth > 0) {
    pango_layout_set_width(layout, int(std::min(wrapWidth, 1e6) * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  } else {
    pango_layout_set_single_paragraph_mode(layout, TRUE);
  }
  // Invalid UTF-8 would be refused by pango: such bytes draw nothing.
  const char* end = nullptr;
  const char* text = utf8.c_str();
  const int valid = g_utf8_validate(text, gssize(utf8.size()), &end) ? int(utf8.size()) : int(end - text);
  pango_layout_set_text(layout, text, valid);
  if (underline) {
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
  }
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

// Fills the frame's glyphs, the layout's top left at the rectangle's top left corner.
void drawFrame(CGContext& c, const CTFrame& frame) {
  if (frame.text.empty()) return;
  // Layout space (y down) -> user space -> device -> memory rows.
  CGAffineTransform t = CGAffineTransformMakeScale(1, -1);
  t = CGAffineTransformConcat(
      t, CGAffineTransformMakeTranslation(frame.rect.origin.x, frame.rect.origin.y + frame.rect.size.height));
  t = CGAffineTransformConcat(t, c.state.ctm);
  const double det = t.a * t.d - t.b * t.c;
  if (det == 0 || !std::isfinite(det)) return;
  cairo_matrix_t m;
  cairo_matrix_init(&m, t.a, -t.b, t.c, -t.d, t.tx, double(c.height) - t.ty);
  auto build = [&](cairo_t* cr) {
    cairo_set_matrix(cr, &m);
    PangoLayout* layout = makeLayout(cr, frame.text, *frame.font.get(), false, frame.rect.size.width);
    cairo_move_to(cr, 0, 0);
    pango_cairo_layout_path(cr, layout);
    g_object_unref(layout);
    cairo_identity_matrix(cr);
  };
  if (c.pdf) {
    paintOnPage(c, c.state.fill, [&](cairo_t* cr) {
      cairo_set_matrix(cr, &m);
      PangoLayout* layout = makeLayout(cr, frame.text, *frame.font.get(), false, frame.rect.size.width);
      cairo_move_to(cr, 0, 0);
      pango_cairo_show_layout(cr, layout);
      g_object_unref(layout);
    });
    return;
  }
  Coverage cov;
  if (renderBuiltCoverage(c, build, PaintKind::Fill, cov)) paintCoverageWithFill(c, cov);
}

}  // namespace

CTFrameRef CTFrameCreateWithText(const std::string& utf8, CTFontRef font, CGRect rect) {
  rect = CGRectStandardize(rect);
  if (!font || !(rect.size.width > 0) || !(rect.size.height > 0)) return nullptr;
  auto* f = new CTFrame;
  f->text = utf8;
  f->font = CGPtr<CTFont>::retained(font);
  f->rect = rect;
  return f;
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
