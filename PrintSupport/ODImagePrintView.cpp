/*
 * Answers the print system for one document: how many pages there are, which one is current and
 * what goes on it. Counting fills cachedRectsForPages_ with a crop rectangle per sheet,
 * rectForPage stores the zero-based index and switches the document's page or frame, and drawRect
 * cuts the source image by that index and places it with its caption. So the count has to come
 * before drawing, or a poster is drawn uncut. The document is held weakly and locked anew by each
 * method that needs it.
 */
#include "PrintSupport/ODImagePrintView.h"

#include <cmath>

#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/SizedBlock.h"
#include "Bridge/LoadSave/ODLoaderBridge.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Quartz/CoreText.h"
#include "PrintSupport/ODPrintGeometry.h"

namespace od {

namespace {

UserDefaults& printPrefs() { return UserDefaults::standardUserDefaults(); }

}  // namespace

// A null pointer counts as an empty caption whatever the length. Validity decides for the whole
// caption: "Caf" followed by the single byte 0x8E is not UTF-8, so it is read as Mac Roman and
// gives "Café".
std::string ODPrintDecodeCaption(const char* bytes, std::size_t length) {
  const std::string_view raw(bytes ? bytes : "", bytes ? length : 0);
  return isValidUTF8(raw) ? std::string(raw) : macRomanToUTF8(raw);
}

AttributedString ODPrintCaptionText(const std::string& caption, double scale) {
  auto attributes = std::make_shared<ODTextAttributes>();
  attributes->font = ODPrintHeaderFont(scale);
  // At scale 1 a missing header font stays unset and the text engine uses its default; another
  // scale needs an explicit font, or the size would not follow it.
  if (!attributes->font && scale != 1.0) attributes->font = ODFontDescription::systemFont(kCTFramesetterDefaultFontSize * scale);
  attributes->paragraphStyle = ODParagraphStyle{ODTextAlignment::center, ODLineBreakMode::wordWrapping};
  return AttributedString(caption, attributes);
}

std::optional<std::string> ODPrintDocumentCaption(ODImageDocumentDataBridge* document) {
  if (!document || !printPrefs().boolForKey("ODPrintIPTCCaption")) return std::nullopt;
  T_IPTCRecS* iptc = document->iptcPtr();
  if (!iptc || !iptc->caption) return std::nullopt;
  // The length comes from the block itself, so the text needs no closing zero byte.
  const std::uint64_t size = getSizedBlockSize(iptc->caption);
  if (size == 0) return std::nullopt;
  return ODPrintDecodeCaption(iptc->caption, std::size_t(size));
}

ODImagePrintView::ODImagePrintView(CGRect frame) : ODImagePrintBaseView(frame) {}

// These settings are read from the user defaults at each call. The cached image and crop
// rectangles do not follow a change: count the pages again and drop the image after one.
std::int64_t ODImagePrintView::printImageSizeType() const { return printPrefs().integerForKey("ODPrintImageSize"); }
std::int64_t ODImagePrintView::printImageFitToPageMode() const {
  return printPrefs().integerForKey("ODPrintImageFitToPageMode");
}
std::int64_t ODImagePrintView::printImagePosition() const { return printPrefs().integerForKey("ODPrintImagePosition"); }
std::int64_t ODImagePrintView::customScale() const { return printPrefs().integerForKey("ODPrintImageCustomScale"); }
std::int64_t ODImagePrintView::printArea() const { return printPrefs().integerForKey("ODPrintImageArea"); }

bool ODImagePrintView::selectionAvailable() {
  auto data = imageData();
  return data && data->selectedRegion();
}

CGPtr<CGImage> ODPrintMovieFrame(ODImageDocumentDataBridge& document) {
  ODImageDocumentDataBridge::PasteboardData frame;
  // The frame travels as TIFF data and is loaded like an ordinary picture; a failure at either
  // step gives an empty pointer.
  if (!document.getTIFFDataFromMovie(&frame) || !frame) return {};
  auto picture = ODLoaderBridge::documentDataFromData(*frame);
  return picture ? CGPtr<CGImage>(picture->newReadyToDrawImage()) : CGPtr<CGImage>();
}

CGImageRef ODImagePrintView::cachedImage() {
  // The pointer is borrowed and lasts until the cache is dropped. A failed attempt is not
  // remembered, so the next call tries again.
  if (cachedImage_) return cachedImage_.get();
  auto data = imageData();
  if (!data) return nullptr;
  // The movie is asked about first, so a selection has no effect on it.
  if (data->movie())
    cachedImage_ = ODPrintMovieFrame(*data);
  else if (printArea() != 0 && selectionAvailable())
    cachedImage_ = CGPtr<CGImage>(data->copySelectionAsImage());
  else
    cachedImage_ = CGPtr<CGImage>(data->newReadyToDrawImageMatchedWithProfile());
  return cachedImage_.get();
}

CGPtr<CGImage> ODImagePrintView::newImageToDraw() {
  CGImageRef source = cachedImage();
  if (!source) return {};
  if (cachedCurrentPage_ >= 0 && std::size_t(cachedCurrentPage_) < cachedRectsForPages_.size()) {
    const std::optional<CGRect>& piece = cachedRectsForPages_[std::size_t(cachedCurrentPage_)];
    // An empty entry, or no entry at all as with multi-page files, means the whole image.
    if (piece) return CGPtr<CGImage>(CGImageCreateWithImageInRect(source, *piece));
  }
  return CGPtr<CGImage>::retained(source);
}

std::optional<std::string> ODImagePrintView::captionText() { return ODPrintDocumentCaption(imageData().get()); }

CGRect ODImagePrintView::imageRectForImage(double px, double py, CGRect* textBox,
                                           std::optional<AttributedString>* textContent) {
  auto data = imageData();
  ODPrintPlacementInput in;
  in.pixelWidth = px;
  in.pixelHeight = py;
  // Without a document, 72 dpi makes one pixel one point.
  in.xDpi = data ? data->imageXDpi() : 72;
  in.yDpi = data ? data->imageYDpi() : 72;
  in.sizeMode = printImageSizeType();
  in.fitMode = printImageFitToPageMode();
  in.position = printImagePosition();
  in.customScale = customScale();
  in.customPoints = ODPrintDisplayUnitToPoints(printPrefs().doubleForKey("ODPrintImageCustomWidthHeight"));
  if (const auto caption = captionText()) in.caption = ODPrintCaptionText(*caption);
  ODPrintPlacement placed = ODPrintPlaceImage(in, frame().size);
  if (textBox) *textBox = placed.textBox;
  if (textContent) *textContent = std::move(placed.text);
  return placed.image;
}

void ODImagePrintView::drawRect(CGContextRef context, CGRect) {
  CGPtr<CGImage> image = newImageToDraw();
  if (!image) return;
  CGRect textBox;
  std::optional<AttributedString> text;
  // The size is that of the cut piece, not of the whole image, so a tile is placed as an image of
  // its own.
  const CGRect at = imageRectForImage(double(CGImageGetWidth(image.get())), double(CGImageGetHeight(image.get())),
                                      &textBox, &text);
  ODPrintDrawImage(context, image.get(), at);
  if (text && !CGRectIsEmpty(textBox)) {
    CGContextSetRGBFillColor(context, 0, 0, 0, 1);
    CGPtr<CTFramesetter> setter(CTFramesetterCreateWithAttributedString(*text));
    if (setter)
      if (CGPtr<CTFrame> frame(CTFramesetterCreateFrame(setter.get(), textBox)); frame) CTFrameDraw(frame.get(), context);
  }
}

std::int64_t ODImagePrintView::numberOfImagePiecesForDocumentData() {
  auto data = imageData();
  // Only fit mode 2 cuts an image into sheets, and size type 1 never does. The entry is appended,
  // so the caller must have cleared the list.
  if (!data || printImageSizeType() == 1 || printImageFitToPageMode() != 2) {
    cachedRectsForPages_.push_back(std::nullopt);
    return 1;
  }
  // The custom scale is a percentage: 150 gives 1.5.
  const double s = printImageSizeType() == 2 ? double(customScale()) / 100 : 1;
  const double overlap = ODPrintDisplayUnitToPoints(printPrefs().doubleForKey("ODPrintOverlapWidth"));
  CGImageRef source = cachedImage();
  const ODPrintPieces pieces = ODPrintPosterPieces(
      double(data->imageWidth()), double(data->imageHeight()), data->imageXDpi(), data->imageYDpi(), s, frame().size,
      overlap, source ? double(CGImageGetWidth(source)) : 0, source ? double(CGImageGetHeight(source)) : 0);
  cachedRectsForPages_.insert(cachedRectsForPages_.end(), pieces.rects.begin(), pieces.rects.end());
  return std::int64_t(pieces.rects.size());
}

std::int64_t ODImagePrintView::numberOfPages() {
  cachedRectsForPages_.clear();
  auto data = imageData();
  const bool noSelection = !data || !data->selectedRegion();
  // These pages leave the rectangle list empty, which makes newImageToDraw take the whole page.
  // With a selection the document counts as a single image instead.
  if (data && noSelection && data->isMultipageFile()) return std::max<std::int64_t>(0, data->pageCount());
  if (data && noSelection && data->isFilmWorksLikeGIF()) return std::max<std::int64_t>(0, data->filmFrameCount());
  return numberOfImagePiecesForDocumentData();
}

bool ODImagePrintView::knowsPageRange(NSRange& range) {
  ODImagePrintBaseView::knowsPageRange(range);
  // Replaces whatever range the base class set; pages count from 1, and true tells the print
  // system that the view does its own paging.
  range = {1, numberOfPages()};
  return true;
}

CGRect ODImagePrintView::rectForPage(std::int64_t page) {
  cachedCurrentPage_ = page - 1;
  auto data = imageData();
  const bool noSelection = data && !data->selectedRegion();
  if (noSelection && data->isMultipageFile()) {
    // The document counts pages from 0. The cached image still shows the page before, so it must
    // be dropped after the switch.
    data->silentSelectPage(page - 1);
    reloadImage();
  } else if (noSelection && data->isFilmWorksLikeGIF()) {
    data->silentDoFilmSelectFrame(page - 1);
    reloadImage();
  }
  return frame();
}

}  // namespace od
