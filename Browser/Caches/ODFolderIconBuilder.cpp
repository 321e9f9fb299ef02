/*
 * Composes a folder's icon from up to five pictures that are already cached.
 * newPreviewImageForFolder collects them, memory cache first and then the thumbnail database, and
 * newImageFromImages asks fitRectForImageAtIndex for each place and draws card, edge and picture
 * into one bitmap. The layout row follows the number of pictures found, and later pictures cover
 * earlier ones. Returned images are new references that the caller must release.
 */
#include "Browser/Caches/ODFolderIconBuilder.h"

#include <cmath>

#include "Backend/Utils/ODQContexts.h"
#include "Browser/Caches/ODSharedCache.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

// Rows for fewer than five pictures leave the remaining entries zero, so an index must be checked
// against the count before it is used.
struct FolderIconLayout {
  double scale;
  double border;
  struct {
    double x, y, angle;
  } pictures[5];
};

// By the number of pictures (1 to 5): card scale, border, and each picture's centre (as
// fractions of the icon, origin at the bottom left) and angle.
constexpr FolderIconLayout kFolderIconLayouts[5] = {
    {0.9, 0.022, {{0.5, 0.5, -15}}},
    {0.65, 0.018, {{0.35, 0.66, -4}, {0.62, 0.34, 6}}},
    {0.57, 0.016, {{0.58, 0.7, -4}, {0.32, 0.45, 2}, {0.7, 0.3, 6}}},
    {0.52, 0.015, {{0.28, 0.73, 2}, {0.68, 0.67, -4}, {0.38, 0.37, 2}, {0.65, 0.28, 6}}},
    {0.46, 0.013, {{0.25, 0.26, -2}, {0.52, 0.36, 4}, {0.75, 0.29, 6}, {0.62, 0.75, -2}, {0.35, 0.66, -6}}},
};

constexpr double kFolderIconPi = 3.14159265358979323846;

// An icon-sized context of whole pixels; null for an empty or absurd size.
CGContextRef newFolderIconContext(CGSize size) {
  // The negated test also turns away NaN, and the upper limit keeps the conversion to size_t in
  // range.
  const double w = std::floor(size.width), h = std::floor(size.height);
  if (!(w >= 1 && h >= 1 && w <= 16384 && h <= 16384)) return nullptr;
  return ODQCreateARGBBitmapContext(std::size_t(w), std::size_t(h));
}

}  // namespace

CGSize ODFolderIconBuilder::fitSizeForImageSize(CGSize imageSize, CGSize unitMaxSize, double angle, double* xPadding,
                                                double* yPadding) {
  const double a = imageSize.width, b = imageSize.height;
  if (!(a > 0) || !(b > 0)) return CGSize{0, 0};
  const double r = b / a, t = angle * kFolderIconPi / 180;
  const double s = std::fabs(std::sin(t)), c = std::fabs(std::cos(t));
  const double bw = unitMaxSize.width, bh = unitMaxSize.height;
  // A picture of w by r*w turned by t has a bounding box of w(c + r*s) by w(s + r*c), so the
  // tighter limit decides. For a 200x100 picture in a 100x100 unit at 45 degrees, w is 100 / 1.061
  // = 94.3 and h is 47.1.
  const double w = std::min(bw / (c + r * s), bh / (s + r * c));
  const double h = r * w;
  if (xPadding) *xPadding = r > 1 ? (bw / r - w) / 2 : (bw - w) / 2;
  if (yPadding) *yPadding = r > 1 ? (bh - h) / 2 : (r * bh - h) / 2;
  return CGSize{w, h};
}

CGRect ODFolderIconBuilder::fitRectForImageAtIndex(int index, CGSize imageSize,
                                                   ODFolderIconPictureProperties* properties, int unitsCount,
                                                   CGSize iconSize) {
  if (unitsCount < 1 || unitsCount > 5 || index < 0 || index >= unitsCount) return CGRect{};
  const FolderIconLayout& layout = kFolderIconLayouts[unitsCount - 1];
  const auto& place = layout.pictures[index];
  if (properties) properties->angle = place.angle;
  const double shrink = 1 - 2 * layout.border;
  // With one square picture and a 100x100 icon the box is 0.9 * 100 * 0.956 = 86.04; turned by 15
  // degrees the picture gets 86.04 / 1.225 = 70.25 a side, and its origin is 50 - 35.13 = 14.87.
  const CGSize box{layout.scale * iconSize.width * shrink, layout.scale * iconSize.height * shrink};
  const CGSize fitted = fitSizeForImageSize(imageSize, box, place.angle, nullptr, nullptr);
  return CGRectMake(place.x * iconSize.width - fitted.width / 2, place.y * iconSize.height - fitted.height / 2,
                    fitted.width, fitted.height);
}

CGImageRef ODFolderIconBuilder::newImageFromImages(const std::vector<CGImageRef>& images, CGSize size) {
  const int n = int(images.size());
  if (n < 1 || n > maxPreviewImagesCount()) return nullptr;
  CGPtr<CGContext> c(newFolderIconContext(size));
  if (!c) return nullptr;
  const double w = std::floor(size.width), h = std::floor(size.height);
  const double border = kFolderIconLayouts[n - 1].border;
  CGContextSetGrayStrokeColor(c.get(), 0.4, 1);
  CGContextSetRGBFillColor(c.get(), 1, 1, 1, 1);
  CGContextSetLineWidth(c.get(), 1);
  for (int i = 0; i < n; ++i) {
    CGImageRef image = images[std::size_t(i)];
    const CGSize pixels = image ? CGSize{double(CGImageGetWidth(image)), double(CGImageGetHeight(image))} : CGSize{};
    ODFolderIconPictureProperties properties;
    const CGRect rect = fitRectForImageAtIndex(i, pixels, &properties, n, CGSize{w, h});
    CGContextSaveGState(c.get());
    // Moving to the centre before rotating makes the picture turn about its own middle, and lets
    // own be centred on the origin.
    CGContextTranslateCTM(c.get(), rect.origin.x + rect.size.width / 2, rect.origin.y + rect.size.height / 2);
    CGContextRotateCTM(c.get(), properties.angle * kFolderIconPi / 180);
    const CGRect own = CGRectMake(-rect.size.width / 2, -rect.size.height / 2, rect.size.width, rect.size.height);
    // Negative insets grow the rectangle. A null picture has a zero size here, so it still gets a
    // small blank card.
    const CGRect card = CGRectInset(own, -border * w, -border * h);
    CGContextSetShadow(c.get(), CGSize{0, 5}, 2);
    CGContextFillRect(c.get(), card);
    // Ends the shadow after the card's fill, so that the edge and the picture cast none.
    CGContextSetShadowWithColor(c.get(), CGSize{0, 0}, 0, nullptr);
    CGContextStrokeRect(c.get(), card);
    if (image && rect.size.width > 0 && rect.size.height > 0) CGContextDrawImage(c.get(), own, image);
    CGContextRestoreGState(c.get());
  }
  return CGBitmapContextCreateImage(c.get());
}

CGImageRef ODFolderIconBuilder::newPreviewImageForFolder(ODFolderIconFolder& folder, CGSize size) {
  const std::vector<ODDatabaseItem> files = folder.previewFilesToBuildFrom();
  // This return leaves the folder's recorded files untouched, unlike the one below that clears
  // them.
  if (files.empty()) return nullptr;
  ODDatabaseManager* database = UserDefaults::standardUserDefaults().boolForKey("ODBrowserCacheOnDisk")
                                    ? ODDatabaseManager::sharedManager()
                                    : nullptr;
  std::vector<CGPtr<CGImage>> pictures;
  std::vector<std::string> paths;
  for (const ODDatabaseItem& file : files) {
    paths.push_back(file.path);
    if (auto preview = ODPreviewCache::cachedImageForKey(file.path); preview && preview->previewPicture()) {
      // Retained because pictures releases its entries; the database's image below is a copy whose
      // reference is taken over as it is.
      pictures.emplace_back(CGImageRetain(preview->previewPicture()));
      continue;
    }
    if (!database) continue;
    std::uint32_t type = 0xFFFF;
    if (CGImageRef stored = database->copyCachedImageForItem(file, size, &type, 0)) pictures.emplace_back(stored);
  }
  if (pictures.empty()) {
    folder.setBuiltPreviewFiles(std::nullopt);
    return nullptr;
  }
  std::vector<CGImageRef> images;
  for (const auto& p : pictures) images.push_back(p.get());
  // newImageFromImages refuses more than five, so the surplus is cut. pictures must stay alive
  // while images borrows its pointers.
  if (pictures.size() > std::size_t(maxPreviewImagesCount())) images.resize(std::size_t(maxPreviewImagesCount()));
  CGImageRef icon = newImageFromImages(images, size);
  // paths names every file offered, including those without a cached picture; a failed build keeps
  // the previous record.
  if (icon) folder.setBuiltPreviewFiles(paths);
  return icon;
}

CGImageRef ODFolderIconBuilder::newFlippedImageFromImage(CGImageRef image) {
  if (!image) return nullptr;
  const double w = double(CGImageGetWidth(image)), h = double(CGImageGetHeight(image));
  CGPtr<CGContext> c(newFolderIconContext(CGSize{w, h}));
  if (!c) return nullptr;
  // Together with the scale this maps y to h - y; without the shift the mirrored picture would
  // fall below the bitmap.
  CGContextTranslateCTM(c.get(), 0, h);
  CGContextScaleCTM(c.get(), 1, -1);
  CGContextDrawImage(c.get(), CGRectMake(0, 0, w, h), image);
  return CGBitmapContextCreateImage(c.get());
}

}  // namespace od
