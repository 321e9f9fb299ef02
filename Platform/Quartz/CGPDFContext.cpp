// PDF contexts: a context without pixels whose drawing goes onto the pages of a cairo PDF
// surface. The path, text and image painters hand their shapes to the page here instead
// of rendering coverage, so one drawing pass serves bitmaps and PDF pages alike.

#include <jpeglib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "Platform/Quartz/CGInternal.h"
#include "Platform/Quartz/CairoApi.h"

namespace od {

struct PdfTarget {
  cairo_surface_t* surface = nullptr;
  cairo_t* page = nullptr;  // the open page, null between pages
  std::size_t pages = 0;
  bool failed = false;
  bool closed = false;
};

void PdfTargetDeleter::operator()(PdfTarget* t) const {
  if (!t) return;
  // A context released without being closed still ends its file: the caller that wants
  // only whole files checks CGPDFContextClose.
  if (t->page) cairo_destroy(t->page);
  if (t->surface) cairo_surface_destroy(t->surface);
  delete t;
}

cairo_t* pageCairo(const CGContext& c) { return c.pdf && !c.pdf->closed ? c.pdf->page : nullptr; }

namespace {

// Pages cairo writes: larger boxes are refused rather than handed to its fixed point.
constexpr double kMaxPageSide = 1.0e6;

void resetPageState(CGContext& c, CGRect box) {
  c.state = GState();
  c.saved.clear();
  c.path.clear();
  c.state.ctm = CGAffineTransformMakeTranslation(-box.origin.x, -box.origin.y);
  c.state.clip = fullRect(c);
  CGFloat black[4] = {0, 0, 0, 0};
  convertColor(kCGColorSpaceModelMonochrome, black, 1, c.layout.model, c.state.fill);
  convertColor(kCGColorSpaceModelMonochrome, black, 1, c.layout.model, c.state.stroke);
}

// The quality a page picture is stored at: close to the picture, a fraction of its
// deflated size, and far quicker to write.
constexpr int kPagePictureQuality = 95;

struct PageJpegError {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

void pageJpegFail(j_common_ptr c) { std::longjmp(reinterpret_cast<PageJpegError*>(c->err)->jump, 1); }
void pageJpegQuiet(j_common_ptr) {}

struct PageJpeg {
  unsigned char* data = nullptr;
  unsigned long size = 0;
};

// Encodes cairo's opaque words (0x??RRGGBB native) as a JPEG with full colour resolution,
// so that coloured edges stay sharp. Empty on any failure: the page then keeps the pixels.
// The libjpeg state lives outside the function that sets the jump, as longjmp needs.
bool encodePageJpeg(jpeg_compress_struct& cinfo, PageJpegError& err, const std::uint32_t* words, std::size_t W,
                    std::size_t H, std::size_t wordsPerRow, PageJpeg& out) {
  cinfo.err = jpeg_std_error(&err.base);
  err.base.error_exit = pageJpegFail;
  err.base.output_message = pageJpegQuiet;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &out.data, &out.size);
  cinfo.image_width = JDIMENSION(W);
  cinfo.image_height = JDIMENSION(H);
  cinfo.input_components = 4;
  cinfo.in_color_space = std::endian::native == std::endian::little ? JCS_EXT_BGRX : JCS_EXT_XRGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, kPagePictureQuality, TRUE);
  for (int i = 0; i < cinfo.num_components; ++i) cinfo.comp_info[i].h_samp_factor = cinfo.comp_info[i].v_samp_factor = 1;
  cinfo.dct_method = JDCT_ISLOW;
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<std::uint32_t*>(words + cinfo.next_scanline * wordsPerRow));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

// Hands cairo the picture's JPEG form, which the PDF embeds as a DCT stream in place of
// deflating the pixels. False leaves the picture as pixels.
bool attachPageJpeg(cairo_surface_t* picture, const std::uint32_t* words, std::size_t W, std::size_t H,
                    std::size_t wordsPerRow) {
  jpeg_compress_struct cinfo{};
  PageJpegError err{};
  PageJpeg jpeg;
  const bool encoded = encodePageJpeg(cinfo, err, words, W, H, wordsPerRow, jpeg);
  if (!encoded || !jpeg.data || jpeg.size == 0) {
    std::free(jpeg.data);
    return false;
  }
  if (cairo_surface_set_mime_data(picture, CAIRO_MIME_TYPE_JPEG, jpeg.data, jpeg.size, std::free, jpeg.data) !=
      CAIRO_STATUS_SUCCESS) {
    std::free(jpeg.data);
    return false;
  }
  return true;
}

}  // namespace

CGContextRef CGPDFContextCreateWithPath(const char* path) {
  if (!path || !*path || !cairoAvailable()) return nullptr;
  PixelLayout l;
  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB());
  if (!describeContextLayout(8, rgb.get(), kCGImageAlphaPremultipliedFirst, l)) return nullptr;
  std::unique_ptr<PdfTarget, PdfTargetDeleter> target(new PdfTarget);
  target->surface = cairo_pdf_surface_create(path, 72, 72);
  if (cairo_surface_status(target->surface) != CAIRO_STATUS_SUCCESS) return nullptr;
  auto* c = new CGContext;
  c->bpc = 8;
  c->info = kCGImageAlphaPremultipliedFirst;
  c->space = std::move(rgb);
  c->layout = l;
  c->pdf = std::move(target);
  c->state.clip = {0, 0, 0, 0};
  return c;
}

bool CGContextIsPDFContext(CGContextRef c) { return c && c->pdf; }

void CGPDFContextBeginPage(CGContextRef c, CGRect box) {
  if (!c || !c->pdf || c->pdf->closed) return;
  CGPDFContextEndPage(c);
  box = CGRectStandardize(box);
  const double w = box.size.width, h = box.size.height;
  if (!(w > 0 && h > 0 && w <= kMaxPageSide && h <= kMaxPageSide) || !std::isfinite(box.origin.x) ||
      !std::isfinite(box.origin.y))
    return;
  // The context counts whole points from the top of a box rounded up; the device offset
  // lifts that box so that its bottom is the page's bottom edge.
  c->width = std::size_t(std::ceil(w));
  c->height = std::size_t(std::ceil(h));
  PdfTarget& t = *c->pdf;
  cairo_pdf_surface_set_size(t.surface, w, h);
  cairo_surface_set_device_offset(t.surface, 0, h - double(c->height));
  t.page = cairo_create(t.surface);
  if (cairo_status(t.page) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(t.page);
    t.page = nullptr;
    t.failed = true;
    c->width = c->height = 0;
    return;
  }
  resetPageState(*c, box);
}

void CGPDFContextEndPage(CGContextRef c) {
  if (!c || !c->pdf || !c->pdf->page) return;
  PdfTarget& t = *c->pdf;
  cairo_show_page(t.page);
  if (cairo_status(t.page) == CAIRO_STATUS_SUCCESS)
    ++t.pages;
  else
    t.failed = true;
  cairo_destroy(t.page);
  t.page = nullptr;
  c->width = c->height = 0;
  c->state.clip = {0, 0, 0, 0};
}

std::size_t CGPDFContextGetPageCount(CGContextRef c) { return c && c->pdf ? c->pdf->pages : 0; }

bool CGPDFContextClose(CGContextRef c) {
  if (!c || !c->pdf) return false;
  PdfTarget& t = *c->pdf;
  if (t.closed) return !t.failed;
  CGPDFContextEndPage(c);
  cairo_surface_finish(t.surface);
  if (cairo_surface_status(t.surface) != CAIRO_STATUS_SUCCESS) t.failed = true;
  t.closed = true;
  return !t.failed;
}

void drawImageOnPage(CGContext& c, CGRect rect, const CGImage& img) {
  rect = CGRectStandardize(rect);
  if (!pageCairo(c) || CGRectIsEmpty(rect) || img.width == 0 || img.height == 0) return;
  const std::size_t W = img.width, H = img.height;
  if (W > 32767 || H > 32767) return;  // cairo's picture limit
  const PixelLayout& l = img.layout;
  bool opaque = l.alphaIndex < 0 && !l.mask && !img.hasMaskingColors;
  cairo_format_t format = opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
  const int stride = cairo_format_stride_for_width(format, int(W));
  if (stride <= 0) return;
  // Cairo's pixels are native 32-bit words 0xAARRGGBB, premultiplied like the working pixels.
  std::vector<std::uint32_t> words;
  try {
    words.resize(std::size_t(stride) / 4 * H);
  } catch (const std::bad_alloc&) {
    return;
  }
  float maskColour[kWork];
  for (int k = 0; k < kWork; ++k) maskColour[k] = float(c.state.fill[k]);
  std::vector<float> px(W * kWork);
  auto to8 = [](float v) { return std::uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
  // A picture with an alpha channel whose every pixel is opaque (a scaled copy, say) counts
  // as opaque: its page picture needs no soft mask and may be stored as JPEG.
  std::uint32_t allAlpha = 0xFFu;
  for (std::size_t y = 0; y < H; ++y) {
    const std::uint8_t* row = img.bytes() + y * img.rowBytes;
    unpackRow(l, row, 0, W, px.data());
    if (img.hasMaskingColors) applyMaskingColors(l, row, 0, W, img.maskingColors, px.data());
    if (l.mask) {
      for (std::size_t i = 0; i < W; ++i)
        for (int k = 0; k < kWork; ++k) px[i * kWork + k] = maskColour[k] * px[i * kWork + 4];
      convertModelRow(c.layout.model, kCGColorSpaceModelRGB, px.data(), W);
    } else {
      convertModelRow(l.model, kCGColorSpaceModelRGB, px.data(), W);
    }
    std::uint32_t* out = words.data() + y * (std::size_t(stride) / 4);
    for (std::size_t i = 0; i < W; ++i) {
      const float* p = px.data() + i * kWork;
      const std::uint32_t a = opaque ? 0xFFu : to8(p[4]);
      allAlpha &= a;
      out[i] = a << 24 | to8(p[0]) << 16 | to8(p[1]) << 8 | to8(p[2]);
    }
  }
  if (!opaque && allAlpha == 0xFFu) {
    opaque = true;
    format = CAIRO_FORMAT_RGB24;  // the same words; cairo reads no alpha from them
  }
  cairo_surface_t* picture = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(words.data()),
                                                                 format, int(W), int(H), stride);
  const CGAffineTransform& t = c.state.ctm;
  const double det = t.a * t.d - t.b * t.c;
  if (det != 0 && std::isfinite(det)) {
    const bool nearest = !img.interpolate || c.state.quality == kCGInterpolationNone;
    // Smoothed opaque pictures (photographs) go in as JPEG; pictures with transparency, and
    // those shown as hard pixels, keep their exact pixels.
    // A grey picture (a scanned page) keeps its pixels too: the PDF stores them as grey,
    // or one bit a pixel when only black and white occur, where a JPEG would be colour.
    const bool grey = l.model == kCGColorSpaceModelMonochrome && !l.mask;
    const bool jpeg =
        opaque && !nearest && !grey && attachPageJpeg(picture, words.data(), W, H, std::size_t(stride) / 4);
    paintOnPage(c, c.state.fill, [&](cairo_t* cr) {
      // Picture space (rows down) -> the rectangle in user space -> device -> memory rows.
      cairo_matrix_t m;
      cairo_matrix_init(&m, t.a, -t.b, t.c, -t.d, t.tx, double(c.height) - t.ty);
      cairo_set_matrix(cr, &m);
      cairo_translate(cr, rect.origin.x, rect.origin.y + rect.size.height);
      cairo_scale(cr, rect.size.width / double(W), -rect.size.height / double(H));
      cairo_set_source_surface(cr, picture, 0, 0);
      cairo_pattern_set_filter(cairo_get_source(cr), nearest ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
      // The edge pixels continue outward, so smoothing never fades the picture's border. A
      // padded picture is one cairo rebuilds from its pixels, dropping the JPEG form; the
      // JPEG is painted as the page's own image, whose border the reader keeps whole.
      cairo_pattern_set_extend(cairo_get_source(cr), jpeg ? CAIRO_EXTEND_NONE : CAIRO_EXTEND_PAD);
      cairo_rectangle(cr, 0, 0, double(W), double(H));
      cairo_clip(cr);
      const double alpha = std::clamp(double(c.state.alpha), 0.0, 1.0);
      if (alpha < 1)
        cairo_paint_with_alpha(cr, alpha);
      else
        cairo_paint(cr);
    });
  }
  cairo_surface_destroy(picture);
}

}  // namespace od
