// Prints one open image: the whole image, its selection or the movie's current frame,
// placed in one of five size modes and nine positions, shrunk to the page or cut over
// several sheets with an overlap, every page of a multi-page document or frame of an
// animation on a sheet of its own, with the IPTC caption under the image when asked.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "PrintSupport/ODImagePrintBaseView.h"

namespace od {

class ODImagePrintView : public ODImagePrintBaseView {
 public:
  explicit ODImagePrintView(CGRect frame = CGRectMake(0, 0, 100, 100));

  const std::string& displayName() const { return displayName_; }
  void setDisplayName(const std::string& name) { displayName_ = name; }

  std::int64_t printImageSizeType() const;
  std::int64_t printImageFitToPageMode() const;
  std::int64_t printImagePosition() const;
  std::int64_t customScale() const;
  std::int64_t printArea() const;
  bool selectionAvailable();

  void invalidateCachedImage() { cachedImage_ = CGPtr<CGImage>(); }
  /// The source image, made on first use: the movie's frame, the selection (print area
  /// not 0 and a selection there) or the whole image matched to the display profile.
  CGImageRef cachedImage();
  /// The part of the source for the current page (the caller owns it).
  CGPtr<CGImage> newImageToDraw();
  void reloadImage() { invalidateCachedImage(); }

  /// The image's rectangle in the view for an image of the pixel size; the caption's
  /// box and text when one is printed.
  CGRect imageRectForImage(double pixelWidth, double pixelHeight, CGRect* textBox,
                           std::optional<AttributedString>* textContent);
  /// The caption to print, when the switch is on and the document has one.
  std::optional<std::string> captionText();

  void drawRect(CGContextRef context, CGRect rect) override;
  std::int64_t numberOfImagePiecesForDocumentData();
  std::int64_t numberOfPages();
  bool knowsPageRange(NSRange& range) override;
  CGRect rectForPage(std::int64_t page) override;
  std::int64_t currentPageNumber() override { return cachedCurrentPage_; }
  std::optional<std::string> displayFileName() override { return displayName_; }

  std::shared_ptr<ODImageDocumentDataBridge> imageData() const { return imageData_.lock(); }
  void setImageData(const std::shared_ptr<ODImageDocumentDataBridge>& data) { imageData_ = data; }

  const std::vector<std::optional<CGRect>>& cachedRectsForPages() const { return cachedRectsForPages_; }

 private:
  std::string displayName_;
  CGPtr<CGImage> cachedImage_;
  std::vector<std::optional<CGRect>> cachedRectsForPages_;
  std::int64_t cachedCurrentPage_ = 0;
  std::weak_ptr<ODImageDocumentDataBridge> imageData_;
};

/// The caption of an IPTC caption block: UTF-8 when it is, else the classic encoding.
std::string ODPrintDecodeCaption(const char* bytes, std::size_t length);
/// The movie's current frame as a picture of the frame's own size; none without a movie
/// or a current frame.
CGPtr<CGImage> ODPrintMovieFrame(ODImageDocumentDataBridge& document);
/// The IPTC caption (2:120) of the document when "ODPrintIPTCCaption" is on and it has one.
std::optional<std::string> ODPrintDocumentCaption(ODImageDocumentDataBridge* document);
/// The caption's text attributes: the header font (times scale), centred, wrapped at words.
AttributedString ODPrintCaptionText(const std::string& caption, double scale = 1.0);

}  // namespace od
