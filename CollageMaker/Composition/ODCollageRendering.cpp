/*
 * Copies a collage into a self-contained job and draws that job into a new page image. The
 * snapshot is taken first; renderCollage then checks the page size, creates the page, draws the
 * background and goes through the elements in order, decoding one picture at a time. One recording
 * fetcher serves the background and the slides and collects the paths that gave no image, from
 * which collageRenderNotice builds its text. Cancelling leaves the loop by a break, so the drawing
 * context is still restored and released before the unfinished page is dropped.
 */
#include "CollageMaker/Composition/ODCollageRendering.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <utility>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "CollageMaker/Model/ODCollageImageFetcher.h"

namespace od {

namespace {

// A side beyond this many pixels is no page, whatever memory allows.
constexpr double kMaximumPageSide = 1 << 16;

// A path without a slash is returned whole; "a/b.png" gives "b.png".
std::string fileNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Replaces the first occurrence only. tooLargeText relies on this: its first call fills in the
// width and its second finds the remaining placeholder for the height.
std::string replacing(std::string text, const std::string& what, const std::string& with) {
  const std::size_t at = text.find(what);
  if (at != std::string::npos) text.replace(at, what.size(), with);
  return text;
}

std::string tooLargeText(CGSize pixels) {
  std::string text = getLocalizedString("The collage is too large to render (%ld × %ld pixels).");
  text = replacing(std::move(text), "%ld", std::to_string(std::int64_t(pixels.width)));
  return replacing(std::move(text), "%ld", std::to_string(std::int64_t(pixels.height)));
}

// The loader's fetcher, noting every picture that gave no image.
class RecordingFetcher : public ODCollageImageFetcher {
 public:
  explicit RecordingFetcher(std::shared_ptr<ODBContextManager> context)
      : loader_(ODCollageImageFetcherByODLoader::fetcherWithContext(std::move(context))) {}
  // The form known to the base interface asks for the whole picture, side 0, and passes through
  // the recording overload, so its failures are noted too.
  CGPtr<CGImage> createCGImageForSlideImageURL(const std::string& path, bool* imageIsFlipped) override {
    return createCGImageForSlideImageURL(path, imageIsFlipped, 0);
  }
  CGPtr<CGImage> createCGImageForSlideImageURL(const std::string& path, bool* imageIsFlipped,
                                               std::int32_t reducedSide) {
    CGPtr<CGImage> image = loader_->createCGImageForSlideImageURL(path, imageIsFlipped, reducedSide);
    // An empty path means that no picture was set, which is not a loading failure. A path that
    // fails on two slides is listed twice.
    if (!image && !path.empty()) unreadable.push_back(path);
    return image;
  }
  std::vector<std::string> unreadable;

 private:
  std::shared_ptr<ODCollageImageFetcherByODLoader> loader_;
};

// The copy is tied to the job's owner, not to the border's former one. A null border, or one of
// any other type, ends as the empty border, so the result is never null.
ODCollageSlideBorderPtr copyBorder(const ODCollageSlideBorderPtr& border,
                                   const std::shared_ptr<ODCollageBorderOwner>& owner) {
  if (auto solid = std::dynamic_pointer_cast<ODCollageSlideSolidColorBorder>(border)) {
    auto copy = std::make_shared<ODCollageSlideSolidColorBorder>();
    copy->setColor(solid->color());
    copy->setWidth(solid->width());
    copy->setCollage(owner);
    return copy;
  }
  if (auto frame = std::dynamic_pointer_cast<ODCollageSlideImageFrame>(border)) {
    // The mask as loaded now; the copy loads nothing of its own.
    auto copy = std::make_shared<ODCollageSlideImageFrame>();
    copy->setFrameMask(frame->frameMask());
    copy->setCollage(owner);
    return copy;
  }
  return std::make_shared<ODCollageSlideBorderEmpty>();
}

}  // namespace

ODCollageRenderJob ODCollageRenderJob::snapshot(std::string name, CGSize pageSize, double resolution,
                                                const ODCollageCanvasBackgroundPtr& background,
                                                const ODCollageElementStack& elements,
                                                const ODCollageSlideBorderPtr& border,
                                                std::shared_ptr<ODCollageBorderOwner> borderOwner,
                                                std::optional<ODCollageRenderShadow> shadow) {
  ODCollageRenderJob job;
  job.name = std::move(name);
  job.pageSize = pageSize;
  // The colour mode is not among the parameters, so the job keeps its default of 6 unless the
  // caller changes it.
  job.resolution = resolution;
  if (background) {
    job.background = background->copy();
    if (auto image = std::dynamic_pointer_cast<ODCollageCanvasBackgroundImage>(job.background); image && image->imageRL())
      image->setImageRL(image->imageRL()->copy());
  }
  job.elements.reserve(elements.size());
  for (const ODCollageElementPtr& element : elements) {
    // Null entries are dropped here, so the job may hold fewer elements than the stack.
    if (!element) continue;
    ODCollageElementPtr copy = element->copy();
    if (auto slide = std::dynamic_pointer_cast<ODCollageSlide>(copy); slide && slide->imageRL()) {
      // Locations are shared objects the window may point elsewhere: the job keeps its own.
      const ODElementLocation crop = slide->cropLocation();
      slide->setImageRL(slide->imageRL()->copy());
      // The crop was read before the new image object was set and is put back after it, so it
      // survives whatever setting the image does to it.
      slide->setCropLocation(crop);
    }
    job.elements.push_back(std::move(copy));
  }
  job.borderOwner = std::move(borderOwner);
  // The parameter has been moved from by now, so the border must take its owner from the job.
  job.border = copyBorder(border, job.borderOwner);
  job.shadow = std::move(shadow);
  return job;
}

CGSize collagePagePixels(CGSize pageSize) { return {std::ceil(pageSize.width), std::ceil(pageSize.height)}; }

std::int64_t collageBitsPerPixel(std::int64_t colorMode) {
  // Any mode outside 1 to 6 counts as 6, which keeps the shift between 0 and 5. Mode 1 gives 1
  // bit, mode 4 gives 8 and mode 5 gives 16.
  if (colorMode < 1 || colorMode > 6) colorMode = 6;
  return std::int64_t(1) << (colorMode - 1);
}

// Core Graphics does not apply the current transform to shadow offsets, so the offset has to be
// turned by hand. For a slide turned by 90 degrees the caller passes minus pi/2, and an offset of
// (0, -4) becomes (4, 0), apart from rounding.
CGSize correctedShadowOffsetForRotatedViewWithAngle(double angle, CGSize offset) {
  const float a = float(angle);
  const float s = std::sin(a), c = std::cos(a);
  const float w = float(offset.width), h = float(offset.height);
  return {double(c * w + s * h), double(c * h - s * w)};
}

std::int32_t collageSlideDecodeSide(CGSize drawnSize, CGRect crop) {
  const double w = crop.size.width, h = crop.size.height;
  // Written as a negated test so that NaN in any of the four values also ends here.
  if (!(w > 0 && h > 0 && drawnSize.width > 0 && drawnSize.height > 0)) return 0;
  // The crop's share of the picture is drawn at the slide's size, so the picture
  // itself must be that size over the share; whichever side asks more stands for both,
  // so that the picture turned upright on opening still holds it.
  const double side = std::ceil(std::max(drawnSize.width / std::min(w, 1.0), drawnSize.height / std::min(h, 1.0)));
  // A slide drawn at 300 x 200 with a crop of 0.5 x 0.25 needs 600 and 800, so the side is 800. A
  // crop share above 1 was counted as 1, which keeps the side from falling below the drawn size. A
  // tiny crop whose side does not fit the integer asks for the whole picture instead.
  return std::isfinite(side) && side <= double(INT32_MAX) ? std::int32_t(side) : 0;
}

// Runs synchronously and reports failure through the result, not by throwing on its own account.
// The page is handed over only at the very end, so a result with a failure or a stop has none.
ODCollageRenderResult renderCollage(const ODCollageRenderJob& job, ProgressCallback progress, void* progressContext) {
  ODCollageRenderResult result;
  const CGSize pixels = collagePagePixels(job.pageSize);
  const std::int64_t bits = collageBitsPerPixel(job.colorMode);
  // The page's size is checked before anything of that size is made.
  if (!(pixels.width >= 1 && pixels.height >= 1)) {
    result.failure = getLocalizedString("The collage has no page to render.");
    return result;
  }
  // The memory estimate counts at least 32 bits per pixel even for lower colour modes: 10000 x
  // 8000 comes to 320,000,000 bytes. It is computed in floating point, so large sides cannot
  // overflow an integer.
  if (pixels.width > kMaximumPageSide || pixels.height > kMaximumPageSide ||
      pixels.width * pixels.height * double(std::max<std::int64_t>(bits, 32)) / 8 > double(readerMemoryCeiling())) {
    result.failure = tooLargeText(pixels);
    return result;
  }
  const std::shared_ptr<ODBPrivateContextManager> context = ODBContextManager::privateInstance();
  // A resolution that is zero, negative or not finite falls back to 72.
  const double resolution = std::isfinite(job.resolution) && job.resolution > 0 ? job.resolution : 72;
  ODDataBridgePtr page = ODLoaderBridge::imageNewDocumentData(std::int64_t(pixels.width), std::int64_t(pixels.height),
                                                              bits, std::int64_t(std::lround(resolution)), false,
                                                              context.get());
  CGContextRef drawing = page ? page->newImageContext() : nullptr;
  // Covers both a page that could not be made and a page without a drawing context; either way
  // nothing has to be released yet.
  if (!drawing) {
    result.failure = tooLargeText(pixels);
    return result;
  }
  CGContextSaveGState(drawing);
  CGContextSetShouldAntialias(drawing, true);
  CGContextSetInterpolationQuality(drawing, kCGInterpolationHigh);

  RecordingFetcher fetcher(context);
  const CGRect pageRect{{0, 0}, job.pageSize};
  if (job.background) job.background->drawBackgroundInRect(drawing, pageRect, &fetcher);

  const std::size_t n = job.elements.size();
  // The share per element stays fractional and only the reported value is truncated: with 8
  // elements it is 12.5, and the reports run 12, 25, 37 and so on.
  const double step = n ? 100.0 / double(n) : 0;
  std::size_t handled = 0;
  UInt8 stop = 0;
  const auto report = [&] {
    // Without a callback nothing can set the stop byte, so the job runs to its end.
    if (progress) progress(SInt16(std::trunc(double(handled) * step)), progressContext, nullptr, &stop);
  };
  const ODCollageSlideBorderPtr border = job.border ? job.border : std::make_shared<ODCollageSlideBorderEmpty>();
  CGPtr<CGColor> clear(CGColorCreateGenericGray(0, 0));
  for (const ODCollageElementPtr& element : job.elements) {
    // Picks up a cancel made during the previous element's report, before another picture is
    // decoded.
    if (stop) break;
    // An element that is not a slide gives a null pointer here, then an empty path and no image.
    // It therefore leaves through the branch below, and the code after that may use the slide
    // without checking it.
    const auto slide = std::dynamic_pointer_cast<ODCollageSlide>(element);
    const std::string path = slide && slide->imageRL() ? slide->imageRL()->url() : std::string();
    // A picture much larger than its slide decodes reduced: the page and one picture
    // (with its image while it is made) are all the job holds at a time.
    const std::int32_t side = slide ? collageSlideDecodeSide(border->imageRectForSlideRect(slide->bounds()).size,
                                                              slide->cropLocation().bounds)
                                    : 0;
    CGPtr<CGImage> image = path.empty() ? CGPtr<CGImage>() : fetcher.createCGImageForSlideImageURL(path, nullptr, side);
    if (!image) {
      // Left out: the share so far is reported before the element counts as handled.
      report();
      ++handled;
      continue;
    }
    if (progress) {
      const std::string title = replacing(getLocalizedString("Processing file: %@"), "%@", fileNameOf(path));
      progress(-1, progressContext, &title, &stop);
      // No graphics state has been saved for this slide yet, so breaking here keeps saves and
      // restores balanced.
      if (stop) break;
    }
    const CGRect slideRect = slide->bounds();
    const CGRect imageRect = border->imageRectForSlideRect(slideRect);
    const double radians = slide->rotationAngle() * std::numbers::pi / 180;
    const CGPoint centre{slideRect.origin.x + slideRect.size.width / 2, slideRect.origin.y + slideRect.size.height / 2};
    CGContextSaveGState(drawing);
    // Core Graphics applies the last call to the points first: the centre moves to the origin, the
    // turn is made there, and the centre moves back. Everything below can then draw in the slide's
    // unturned coordinates.
    CGContextTranslateCTM(drawing, centre.x, centre.y);
    CGContextRotateCTM(drawing, radians);
    CGContextTranslateCTM(drawing, -centre.x, -centre.y);
    if (job.shadow && job.shadow->color) {
      // Picture and border cast one shadow: the slide's outline is filled with a clear
      // colour while the shadow is set, so only the shadow shows, under what follows.
      CGContextSaveGState(drawing);
      const CGSize offset = correctedShadowOffsetForRotatedViewWithAngle(-radians, job.shadow->offset);
      CGContextSetShadowWithColor(drawing, offset, job.shadow->blurRadius, job.shadow->color.get());
      CGContextSetFillColorWithColor(drawing, clear.get());
      // With an image frame the shadow is cast from the same prepared area as the picture; with
      // other borders it comes from the whole slide rectangle, border included.
      if (border->type() == kODCollageBorderImageFrame) {
        border->prepareForImageDrawingInRect(drawing, imageRect);
        CGContextFillRect(drawing, imageRect);
      } else {
        CGContextFillRect(drawing, slideRect);
      }
      // The shadow setting ends here, so the picture and the border drawn next do not cast shadows
      // of their own.
      CGContextRestoreGState(drawing);
    }
    // What the border prepares for the picture must not act on the border itself, so it is undone
    // before drawBorderInRect.
    CGContextSaveGState(drawing);
    border->prepareForImageDrawingInRect(drawing, imageRect);
    // A border can leave no room for the picture. The test also protects the division by the
    // height, and the border is drawn in either case.
    if (imageRect.size.width > 0 && imageRect.size.height > 0) {
      CGPtr<CGImage> slideImage =
          slide->createSlideImageFromImageCropped(image.get(), imageRect.size.width / imageRect.size.height, false);
      if (slideImage) CGContextDrawImage(drawing, imageRect, slideImage.get());
    }
    CGContextRestoreGState(drawing);
    border->drawBorderInRect(drawing, slideRect);
    CGContextRestoreGState(drawing);
    // Frees the decoded picture before the progress callback runs and before the next one is
    // loaded.
    image = CGPtr<CGImage>();
    ++handled;
    report();
  }
  CGContextRestoreGState(drawing);
  CGContextRelease(drawing);
  result.unreadable = std::move(fetcher.unreadable);
  // A cancel during the last element's report is seen only here, and it drops the page even though
  // every element was drawn. The list of unreadable pictures is kept.
  if (stop) {
    result.stopped = true;
    return result;
  }
  result.page = std::move(page);
  return result;
}

// Two failed paths give, for example, "2 pictures could not be loaded: a.jpg, b.png", with the
// folders left off.
std::string collageRenderNotice(const ODCollageRenderResult& result) {
  if (result.unreadable.empty()) return {};
  std::string text = replacing(getLocalizedString("%ld pictures could not be loaded"), "%ld",
                               std::to_string(result.unreadable.size()));
  text += ":";
  for (std::size_t i = 0; i < result.unreadable.size(); ++i) text += (i ? ", " : " ") + fileNameOf(result.unreadable[i]);
  return text;
}

}  // namespace od
