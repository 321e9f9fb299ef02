/*
 * Renders a slide in layers: background, metadata text along the bottom, picture clipped to the
 * area above that text, and the caption last. The placement of the picture is worked out in one
 * method, which both the renderer and the percentage in the caption use, so the two agree. Text is
 * laid out in points and pictures in pixels, so the context's scaling is saved and restored around
 * each text step. Bitmap sizes are held against a memory budget before anything is allocated.
 */
#include "SlideShow/ODSlideInfo.h"

#include <cmath>
#include <cstdio>

#include "Backend/BrowserCommands/IPTCFileReaders.h"
#include "Backend/Shared/ImageOps/Resampling.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODQContexts.h"
#include "Browser/FileSystemModel/FileOperationTexts.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Quartz/CoreText.h"

namespace od {
namespace {

/// The B-spline filter of the resampler.
constexpr SInt32 kSlideSplineFilter = 6;

void fillSlideColor(CGContextRef c, const ODRGBAColor& colour) {
  CGContextSetRGBFillColor(c, colour.red, colour.green, colour.blue, colour.alpha);
}

/// The text's size when laid out in a box of the slide's size.
CGSize measureSlideText(CTFramesetterRef setter, double width, double height) {
  return CTFramesetterSuggestFrameSizeWithConstraints(setter, CGSizeMake(width, height));
}

// The rectangle is a copy, so the widening stays in here: a measured width of 100.2 is set in 102.
void drawSlideText(CGContextRef c, CTFramesetterRef setter, CGRect rect) {
  // A hair of extra width, so that the measured lines do not break again when set.
  rect.size.width = std::ceil(rect.size.width) + 1;
  CGPtr<CTFrame> frame(CTFramesetterCreateFrame(setter, rect));
  if (frame) CTFrameDraw(frame.get(), c);
}

/// The image of a context's pixels, or none.
CGPtr<CGImage> imageOfSlideContext(CGContextRef context) {
  // The create call hands over a reference, which CGPtr takes and later releases.
  return CGPtr<CGImage>(context ? CGBitmapContextCreateImage(context) : nullptr);
}

/// An enlargement above 2× in both directions resampled with the B-spline filter. Only
/// the part of the drawn rectangle inside the area is made (a large custom scale would
/// otherwise ask for gigabytes), and only within the readers' memory budget; *rect
/// becomes where that part goes. None when any of it cannot be had: the caller then
/// draws the picture itself with high interpolation.
CGPtr<CGImage> splineEnlargement(CGImageRef image, CGRect* rect, CGRect area) {
  const double iw = double(CGImageGetWidth(image)), ih = double(CGImageGetHeight(image));
  // Drawn pixels for each source pixel; dividing by them leads from the slide back into the
  // picture.
  const double fx = rect->size.width / iw, fy = rect->size.height / ih;
  const CGRect visible = CGRectIntersection(*rect, area);
  if (visible.size.width <= 0 || visible.size.height <= 0) return {};
  // The source columns and rows behind the visible part, with two of margin for the
  // filter's reach, in image coordinates (rows from the top).
  const double left = std::max(0.0, std::floor((visible.origin.x - rect->origin.x) / fx) - 2);
  const double right = std::min(iw, std::ceil((visible.origin.x + visible.size.width - rect->origin.x) / fx) + 2);
  // Rows are counted from the picture's top while the slide's y axis points up, so the distance is
  // taken from the rectangle's upper edge.
  const double topFromTop = std::max(
      0.0, std::floor((rect->origin.y + rect->size.height - visible.origin.y - visible.size.height) / fy) - 2);
  const double bottomFromTop =
      std::min(ih, std::ceil((rect->origin.y + rect->size.height - visible.origin.y) / fy) + 2);
  // A picture 400 wide drawn 4000 wide and centred on 1920 starts at -1040 with fx 10. Its columns
  // 102 to 298 are kept, so cw is 196 and the result 1960 wide instead of 4000, starting at -20.
  const double cw = right - left, ch = bottomFromTop - topFromTop;
  if (cw < 1 || ch < 1) return {};
  const auto outW = std::int64_t(cw * fx), outH = std::int64_t(ch * fy);
  // Both bitmaps are held against the budget, the enlarged part and the cut it is made from,
  // before either is created.
  if (outW < 1 || outH < 1 || pictureBytesWithinBudget(outW, outH, 32, readerMemoryCeiling()) < 0 ||
      pictureBytesWithinBudget(std::int64_t(cw), std::int64_t(ch), 32, readerMemoryCeiling()) < 0)
    return {};
  CGPtr<CGContext> source(ODQCreateARGBBitmapContext(std::size_t(cw), std::size_t(ch)));
  if (!source) return {};
  // The cut's top-left corner at the context's top left (the y axis points up).
  CGContextDrawImage(source.get(), CGRectMake(-left, ch + topFromTop - ih, iw, ih), image);
  CGPtr<CGContext> resampled(createResampledContext(nullptr, source.get(), outW, outH, kSlideSplineFilter, true, 0));
  if (!resampled) return {};
  *rect = CGRectMake(rect->origin.x + left * fx, rect->origin.y + rect->size.height - (topFromTop + ch) * fy,
                     double(outW), double(outH));
  return imageOfSlideContext(resampled.get());
}

/// The label names of the Finder labels 1 to 7.
const char* slideLabelName(SInt64 label) {
  // Position in the table is the label number less one, so the order matters. The leading space is
  // part of the text to be localized and also parts it from the caption before it.
  static const char* const names[] = {" (Gray)", " (Green)", " (Purple)", " (Blue)",
                                      " (Yellow)", " (Red)", " (Orange)"};
  return label >= 1 && label <= 7 ? names[label - 1] : nullptr;
}

}  // namespace

CGSize ODSlideInfo::imageSize() const {
  if (!image_) return CGSizeMake(0, 0);
  return CGSizeMake(double(CGImageGetWidth(image_.get())), double(CGImageGetHeight(image_.get())));
}

double ODSlideInfo::metadataBandHeight(const ODSlideGenerationInfo& info) const {
  if (!info.showsMetadataOnSlide || metaData.string.empty()) return 0;
  // Measured with the same text and box as when the text is drawn; if the two differed, the
  // picture would overlap the text or leave a gap.
  CGPtr<CTFramesetter> setter(CTFramesetterCreateWithAttributedString(metaData));
  return setter ? measureSlideText(setter.get(), slideWidth, slideHeight).height : 0;
}

ODSlidePlacement ODSlideInfo::placement(const ODSlideGenerationInfo& info) const {
  ODSlidePlacement p;
  const double scale = backingScaleFactor;
  const double band = metadataBandHeight(info);
  // Cut to whole pixels as the bitmap's height is, so that the area ends exactly at the bitmap's
  // top edge. A slide 540 points high at scale 2 with a band of 40 has an area 1000 high starting
  // at y 80.
  const double pixelHeight = std::trunc(slideHeight * scale);
  const double areaWidth = slideWidth * scale, areaHeight = (slideHeight - band) * scale;
  p.area = CGRectMake(0, pixelHeight - areaHeight, areaWidth, areaHeight);
  // Without a picture the area is still filled in, while the drawn rectangle stays empty and the
  // scale 1.
  if (!image_) return p;
  const CGSize size = imageSize();
  p.scale = info.imageScaleWithSize(size.width, size.height, areaWidth, areaHeight);
  const double w = size.width * p.scale.x, h = size.height * p.scale.y;
  // Centred in the area above the band: for 540 points, a band of 40 and scale 2 the middle is at
  // y 580, which is 80 + 500. CGRectIntegral rounds outwards, so the rectangle can be slightly
  // larger than the scaled picture.
  CGRect r = CGRectIntegral(CGRectMake(scale * slideWidth * 0.5 - w * 0.5, scale * (slideHeight + band) * 0.5 - h * 0.5,
                                       w, h));
  // A missing key would read as 0, which is the top left, so absence is tested first and means 4,
  // the centre.
  const std::int64_t justify = UserDefaults::standardUserDefaults().objectForKey("ODSlideshowJustify").isNull()
                                   ? 4
                                   : UserDefaults::standardUserDefaults().integerForKey("ODSlideshowJustify");
  if (justify >= 0 && justify <= 8) {
    // The numbers 0 to 8 run row by row from the top left: 5 is column 2 and row 1, at the right
    // edge and centred vertically. Column 1, row 1 and numbers outside the range keep the centred
    // position.
    const std::int64_t column = justify % 3, row = justify / 3;
    if (column == 0) r.origin.x = p.area.origin.x;
    if (column == 2) r.origin.x = p.area.origin.x + p.area.size.width - r.size.width;
    if (row == 0) r.origin.y = p.area.origin.y + p.area.size.height - r.size.height;
    if (row == 2) r.origin.y = p.area.origin.y;
  }
  p.drawn = r;
  return p;
}

ODSlidePicture ODSlideInfo::slideImageWithGenerationInfo(const ODSlideGenerationInfo& info) const {
  // Written as negated comparisons so that NaN is turned away along with zero and negative sizes.
  if (!(slideWidth > 0) || !(slideHeight > 0) || !(backingScaleFactor > 0)) return {};
  const double scale = backingScaleFactor;
  const double pw = std::trunc(slideWidth * scale), ph = std::trunc(slideHeight * scale);
  if (pw < 1 || ph < 1 || pictureBytesWithinBudget(std::int64_t(pw), std::int64_t(ph), 32, readerMemoryCeiling()) < 0)
    return {};
  CGPtr<CGContext> c(ODQCreateRGBBitmapContext(std::size_t(pw), std::size_t(ph), 8, kCGImageAlphaPremultipliedLast));
  if (!c) return {};
  CGContextRef ctx = c.get();

  // In points from here, but for the picture, which is placed in pixels.
  CGContextSaveGState(ctx);
  // Uses the cut pixel size and not the scale itself, so that the slide in points covers the
  // bitmap exactly: 100.5 points at 1.5 make 150 pixels, not 150.75.
  CGContextScaleCTM(ctx, pw / slideWidth, ph / slideHeight);
  fillSlideColor(ctx, ODSlideGenerationInfo::backgroundColor());
  CGContextFillRect(ctx, CGRectMake(0, 0, slideWidth, slideHeight));

  if (info.showsMetadataOnSlide && !metaData.string.empty()) {
    CGPtr<CTFramesetter> setter(CTFramesetterCreateWithAttributedString(metaData));
    if (setter) {
      const CGSize size = measureSlideText(setter.get(), slideWidth, slideHeight);
      drawSlideText(ctx, setter.get(), CGRectMake((slideWidth - size.width) * 0.5, 0, size.width, size.height));
    }
  }
  // Back to pixels, the unit in which placement gives its rectangles.
  CGContextRestoreGState(ctx);

  if (image_) {
    const ODSlidePlacement p = placement(info);
    // A copy, because splineEnlargement may change it to the visible part, while the tiles below
    // still need the full rectangle.
    CGRect drawn = p.drawn;
    CGContextSaveGState(ctx);
    CGPtr<CGImage> enlarged;
    const CGSize size = imageSize();
    // Both sizes are in pixels. Exactly 2× is not enough, and smaller enlargements are left to the
    // context's own interpolation.
    if (info.splineInterpolation && drawn.size.width > 2.0 * size.width && drawn.size.height > 2.0 * size.height)
      enlarged = splineEnlargement(image_.get(), &drawn, p.area);
    CGImageRef picture = enlarged ? enlarged.get() : image_.get();
    // Keeps the picture and its tiled copies out of the metadata band, which is already drawn.
    CGContextClipToRect(ctx, p.area);
    CGContextSetInterpolationQuality(ctx, kCGInterpolationHigh);
    ODQDrawImageInBands(ctx, picture, drawn);
    if (info.displayTiled) {
      // The copies repeat the placed picture at its full drawn size.
      const CGRect placed = p.drawn;
      // The original and not the enlargement, which may hold just the visible part of the picture.
      CGImageRef tile = image_.get();
      // Three copies to each side make a 7 × 7 grid, 48 copies around the placed picture; farther
      // out the background stays.
      for (int row = -3; row <= 3; ++row)
        for (int column = -3; column <= 3; ++column) {
          // The middle one is already drawn, possibly from the finer enlargement.
          if (row == 0 && column == 0) continue;
          ODQDrawImageInBands(ctx, tile,
                              CGRectMake(placed.origin.x + column * placed.size.width,
                                         placed.origin.y + row * placed.size.height, placed.size.width,
                                         placed.size.height));
        }
    }
    CGContextRestoreGState(ctx);
  }

  if (info.showsFileName && !path.empty()) {
    CGContextSaveGState(ctx);
    CGContextScaleCTM(ctx, pw / slideWidth, ph / slideHeight);
    // The caption's colour is subtracted from what lies beneath, so white text turns out white on
    // black and black on white.
    CGContextSetBlendMode(ctx, kCGBlendModeDifference);
    drawFileNameString(ctx, fileNameWithGenerationInfo(info), info);
    CGContextRestoreGState(ctx);
  }
  ODSlidePicture out;
  out.image = imageOfSlideContext(ctx);
  out.width = slideWidth;
  out.height = slideHeight;
  out.backingScaleFactor = scale;
  return out.image ? out : ODSlidePicture{};
}

std::string ODSlideInfo::fileNameWithGenerationInfo(const ODSlideGenerationInfo& info) const {
  std::string caption = info.showsPath ? path : paths::lastPathComponent(path);
  // Done before anything is added, so that the file's own extension is what goes and not a part of
  // the additions.
  if (!info.showsExtension) caption = paths::deletingPathExtension(caption);

  FSRef ref;
  // Stars and label need a file that can be found by its path; without one they are left out and
  // the rest of the caption is still made.
  if (!path.empty() && path.size() <= 2048 &&
      FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr) == noErr) {
    SInt32 rating = 0;
    getRatingOfFile(ODBContextManager::sharedInstance(), path.c_str(), &rating);
    // The number of stars is capped at 100, so an odd stored rating cannot swell the caption. A
    // rating of 3 adds three stars with a space on either side.
    if (rating > 0) caption += " " + std::string(std::size_t(std::min<SInt32>(rating, 100)), '*') + " ";
    SInt64 label = 0;
    getFinderLabelOfFile(&label, ref);
    if (const char* name = slideLabelName(label)) caption += localized(name);
  }

  if (info.showsDetails) {
    // The place counts from zero, so 0 in a list of 12 reads 1/12.
    if (filesLocation != kODSlideInfoNotFound)
      caption += " " + std::to_string(filesLocation + 1) + "/" + std::to_string(filesCount);
    // The horizontal factor, cut to a whole number: 0.366 reads 36%. Where the mode stretches the
    // sides differently, the vertical factor is not shown.
    if (image_) caption += " " + std::to_string(static_cast<long long>(placement(info).scale.x * 100)) + "%";
  }
  if (info.showsElapsedTime) {
    char elapsed[64];
    // The absolute value keeps a minus sign away when the start time lies ahead of the clock; 12.4
    // seconds read (12s).
    std::snprintf(elapsed, sizeof elapsed, " (%.0lfs)", std::fabs(info.startTime - ODSlideGenerationInfo::absoluteTimeNow()));
    caption += elapsed;
  }
  return caption;
}

void ODSlideInfo::drawFileNameString(CGContextRef context, const std::string& caption,
                                     const ODSlideGenerationInfo& info) const {
  if (!context || caption.empty()) return;
  auto attributes = std::make_shared<ODTextAttributes>();
  // Without a stored family the name is passed on empty.
  attributes->font = ODFontDescription{info.fileNameFontFamily.value_or(std::string()),
                                       static_cast<float>(info.fileNameFontSize), 0};
  attributes->foregroundColor = info.fileNameColor;
  CGPtr<CTFramesetter> setter(CTFramesetterCreateWithAttributedString(AttributedString(caption, attributes)));
  if (!setter) return;
  const CGSize size = measureSlideText(setter.get(), slideWidth, slideHeight);
  // The y axis points up, so the top margin is taken off the slide's height: a caption 17 high on
  // a 540 point slide starts at y 503.
  drawSlideText(context, setter.get(), CGRectMake(20, slideHeight - size.height - 20, size.width, size.height));
}

}  // namespace od
