/*
 * Opens a PDF on first use and gives its page count, page sizes and page pictures. Page count,
 * size and picture calls take lock_ and then ask document(), which tries the file once and keeps
 * the outcome. A picture comes from fitting the media box into the asked size, rendering into a
 * bitmap at that spot and laying the result on white.
 */
#include "Browser/FileSystemModel/BaseModel/ODMultiPageDocument.h"

#include <algorithm>
#include <cmath>

#include "Platform/PdfEngine/PdfEngine.h"

namespace od {

void ODMultiPageDocumentImpl::setCurrentPage(unsigned long page) {
  // For a PDF, numberOfPages() takes lock_, which is not recursive, so this must not be called
  // with lock_ held.
  if (page < numberOfPages()) currentPage_ = page;
}

CGImageRef ODMultiPageDocumentImpl::newPreviewImageForPage(unsigned long, CGSize) { return nullptr; }

std::unique_ptr<ODPDFDocumentImpl> ODPDFDocumentImpl::initWithURL(const std::string& path) {
  if (path.empty()) return nullptr;
  return std::make_unique<ODPDFDocumentImpl>(path);
}

ODPDFDocumentImpl::ODPDFDocumentImpl(std::string path) : path_(std::move(path)) {}

ODPDFDocumentImpl::~ODPDFDocumentImpl() = default;

PdfRenderDocument* ODPDFDocumentImpl::document() {
  if (!tried_) {
    // Set before the attempt, so a file that fails to open is not tried again by later calls.
    tried_ = true;
    PdfOpenResult result = PdfOpenResult::failed;
    document_ = PdfRenderDocument::open(path_, &result);
    if (result != PdfOpenResult::opened) document_.reset();
  }
  return document_.get();
}

unsigned long ODPDFDocumentImpl::numberOfPages() {
  std::lock_guard held(lock_);
  PdfRenderDocument* pdf = document();
  const int pages = pdf ? pdf->pageCount() : 0;
  return pages > 0 ? unsigned(pages) : 0;
}

CGSize ODPDFDocumentImpl::pageSize(unsigned long page) {
  std::lock_guard held(lock_);
  PdfRenderDocument* pdf = document();
  PdfPageGeometry geometry;
  // A negative page count is raised to 0 before the unsigned comparison; otherwise it would become
  // a huge count and let bad pages through.
  if (!pdf || page >= unsigned(std::max(pdf->pageCount(), 0)) || !pdf->pageGeometry(int(page), &geometry))
    return CGSizeMake(0, 0);
  return CGSizeMake(geometry.mediaBox.width, geometry.mediaBox.height);
}

CGRect pageRectFittedInSize(double pageWidth, double pageHeight, CGSize size) {
  const double w = std::floor(size.width), h = std::floor(size.height);
  // Written as a negation so that NaN sizes fail too.
  if (!(w >= 1 && h >= 1 && pageWidth > 0 && pageHeight > 0) || !std::isfinite(w) || !std::isfinite(h)) return CGRectZero;
  const double scale = std::min(w / pageWidth, h / pageHeight);
  // The clamp keeps a thin page visible: 1000 x 1 in 100 x 100 has scale 0.1, and its height
  // rounds to 0 but becomes 1.
  const double fw = std::clamp(std::round(pageWidth * scale), 1.0, w);
  const double fh = std::clamp(std::round(pageHeight * scale), 1.0, h);
  return CGRectMake(std::floor((w - fw) / 2), std::floor((h - fh) / 2), fw, fh);
}

CGImageRef ODPDFDocumentImpl::newPreviewImageForPage(unsigned long page, CGSize size) {
  const double w = std::floor(size.width), h = std::floor(size.height);
  // Checked in double, before the sizes are cast to integers for the bitmap.
  if (!(w >= 1 && h >= 1) || w > kPdfMaxRenderSide || h > kPdfMaxRenderSide || w * h * 4 > double(kPdfMaxRenderBytes))
    return nullptr;
  std::lock_guard held(lock_);
  PdfRenderDocument* pdf = document();
  PdfPageGeometry geometry;
  if (!pdf || page >= unsigned(std::max(pdf->pageCount(), 0)) || !pdf->pageGeometry(int(page), &geometry)) return nullptr;
  const CGRect fitted = pageRectFittedInSize(geometry.mediaBox.width, geometry.mediaBox.height, size);
  if (CGRectIsEmpty(fitted)) return nullptr;
  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB());
  // Premultiplied ARGB bytes, the layout the renderer writes; zero-filled, so transparent
  // around the page.
  CGPtr<CGContext> context(CGBitmapContextCreate(nullptr, std::size_t(w), std::size_t(h), 8, 0, rgb.get(),
                                                 CGBitmapInfo(kCGImageAlphaPremultipliedFirst)));
  if (!context) return nullptr;
  auto* pixels = static_cast<std::uint8_t*>(CGBitmapContextGetData(context.get()));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(context.get());
  const auto x0 = std::size_t(fitted.origin.x), y0 = std::size_t(fitted.origin.y);
  const auto fw = std::size_t(fitted.size.width), fh = std::size_t(fitted.size.height);
  std::uint8_t* page0 = pixels + y0 * rowBytes + x0 * 4;
  if (!pdf->render(int(page), false, int(fw), int(fh), PdfPixelFormat::argb32, true, page0, rowBytes)) return nullptr;
  // The page lies on opaque white paper: what it leaves transparent shows white.
  for (std::size_t y = 0; y < fh; ++y) {
    std::uint8_t* p = page0 + y * rowBytes;
    for (std::size_t x = 0; x < fw; ++x, p += 4) {
      // Colours are premultiplied, so white shows through by adding 255 minus alpha: alpha 128
      // with red 64 gives 64 + 127 = 191. The min stops a sum above 255 from wrapping.
      const unsigned paper = 255u - p[0];
      p[0] = 255;
      for (int c = 1; c < 4; ++c) p[c] = std::uint8_t(std::min(255u, unsigned(p[c]) + paper));
    }
  }
  return CGBitmapContextCreateImage(context.get());
}

}  // namespace od
