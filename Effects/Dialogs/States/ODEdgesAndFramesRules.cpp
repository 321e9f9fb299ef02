/*
 * Lists the mask pictures below a folder and keeps the placement of a mask over a preview picture.
 * The listing resolves the folder to its canonical path, then walks it recursively with one visit
 * counter and one output list shared by all levels. The geometry fits the picture into the bounds
 * and places the mask lazily: a zero rectangle means not yet placed, and the first request for it
 * computes one. Mouse-down chooses between moving and resizing and records the anchor that the
 * following drags work from, and mouse-up ends the drag.
 */
#include "Effects/Dialogs/States/ODEdgesAndFramesRules.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "Backend/Utils/Files/SupportFolders.h"

namespace od {
namespace fs = std::filesystem;

namespace {

// The picture types a mask may have: the formats the open road reads as plain pictures.
constexpr const char* kImageExtensions[] = {"png", "jpg", "jpeg", "jpe", "tif", "tiff", "gif", "bmp", "pgm",
                                            "pbm", "ppm", "pnm", "tga", "webp", "psd", "pcx", "jp2", "exr"};

// Entries visited in one walk at most, listed or not: a huge folder cannot hold the
// dialog up.
constexpr std::size_t kMaxVisited = 100000;

// Compares whole path components, so "/a/Edges2" is not inside "/a/Edges" as a plain text prefix
// would suggest. Both paths must be canonical, or ".." and links would mislead it.
bool isInside(const fs::path& root, const fs::path& target) {
  auto r = root.begin(), t = target.begin();
  for (; r != root.end(); ++r, ++t)
    if (t == target.end() || *r != *t) return false;
  return true;
}

void walk(const fs::path& root, const fs::path& folder, std::size_t limit, std::size_t* visited,
          std::vector<ODEdgeMaskFile>* out) {
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  // An error ends the reading of this folder without throwing; the entries gathered so far are
  // still used.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (++*visited > kMaxVisited) break;
    entries.push_back(*it);
  }
  // Directory iteration has no defined order, so sorting makes the list, and what the limit cuts
  // off, repeatable.
  std::sort(entries.begin(), entries.end(),
            [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path().filename() < b.path().filename(); });
  for (const fs::directory_entry& e : entries) {
    if (out->size() >= limit || *visited > kMaxVisited) return;
    std::error_code kindError;
    // Links are told apart first because is_directory follows them; a link to a parent folder
    // would otherwise send the walk in circles.
    const bool link = e.is_symlink(kindError);
    if (!link && e.is_directory(kindError)) {
      walk(root, e.path(), limit, visited, out);
      continue;
    }
    if (link) {
      // A link is taken only as a file that lies inside the folder.
      const fs::path target = fs::canonical(e.path(), kindError);
      if (kindError || !isInside(root, target) || !fs::is_regular_file(target, kindError)) continue;
    } else if (!e.is_regular_file(kindError)) {
      continue;
    }
    std::string extension = e.path().extension().string();
    // Leaves out names without an extension and those ending in a bare dot.
    if (extension.size() < 2) continue;
    extension.erase(0, 1);
    if (!ODEdgesAndFramesRules::isImageFileExtension(extension)) continue;
    // The title comes from the entry's own place, even for a link. Just the last extension goes:
    // "sub/a.b.png" becomes "sub/a.b".
    fs::path relative = e.path().lexically_relative(root);
    relative.replace_extension();
    out->push_back({relative.generic_string(), e.path().string()});
  }
}

}  // namespace

bool ODEdgesAndFramesRules::isImageFileExtension(const std::string& extension) {
  for (const char* known : kImageExtensions) {
    if (extension == known) return true;
    // All-lower and all-upper spellings match, mixed ones do not: "png" and "PNG" pass, "Png"
    // fails.
    std::string upper = known;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    if (extension == upper) return true;
  }
  return false;
}

std::vector<ODEdgeMaskFile> ODEdgesAndFramesRules::maskFilesInFolder(const std::string& folder, std::size_t limit) {
  std::vector<ODEdgeMaskFile> out;
  std::error_code ec;
  if (folder.empty() || !fs::is_directory(folder, ec)) return out;
  // The walk needs the resolved root, since link targets are compared with it in canonical form.
  const fs::path root = fs::canonical(folder, ec);
  if (ec) return out;
  std::size_t visited = 0;
  walk(root, root, limit, &visited, &out);
  return out;
}

std::vector<std::string> ODEdgesAndFramesRules::maskFolders() {
  std::vector<std::string> folders;
  FSRef resources{};
  if (getResourcesFolderFSRef(&resources) == noErr) folders.push_back(POSIXPathOfFSRef(&resources) + "/Edges");
  const std::string support = getSupportFolderURL(1);
  if (!support.empty()) {
    folders.push_back(support + "/Edges");
    folders.push_back(support + "/Edges and Frames");
  }
  return folders;
}

CGRect ODEdgesAndFramesRules::fitAspect(CGRect r, double a) {
  // Written as a negation so that NaN is caught along with zero and negative values; r then comes
  // back unchanged.
  if (!(a > 0) || !std::isfinite(a)) return r;
  // Too tall for the aspect: the width stays and the height shrinks. A 200 by 200 rectangle with
  // aspect 2 becomes 200 by 100, raised by 50.
  if (r.size.height > r.size.width / a) {
    const double h = r.size.width / a;
    return CGRectMake(r.origin.x, r.origin.y + (r.size.height - h) / 2, r.size.width, h);
  }
  const double w = a * r.size.height;
  return CGRectMake(r.origin.x + (r.size.width - w) / 2, r.origin.y, w, r.size.height);
}

void ODMaskedImageGeometry::setMaskSize(CGSize size) {
  mask_ = size;
  // Zero marks the mask as unplaced, so the next maskRect call fits it anew.
  maskRect_ = CGRectZero;
}

CGRect ODMaskedImageGeometry::imageRect() const {
  const CGRect inset = CGRectMake(bounds_.origin.x + 1.5, bounds_.origin.y + 1.5, bounds_.size.width - 3,
                                  bounds_.size.height - 3);
  if (!(image_.width > 0) || !(image_.height > 0)) return inset;
  // Bounds of 303 by 203 at the origin leave 300 by 200; a square picture then takes 200 by 200 at
  // (51.5, 1.5).
  return ODEdgesAndFramesRules::fitAspect(inset, image_.width / image_.height);
}

CGRect ODMaskedImageGeometry::maskRect() {
  if (maskRect_.origin.x == 0 && maskRect_.origin.y == 0 && maskRect_.size.width == 0 && maskRect_.size.height == 0) {
    maskRect_ = imageRect();
    // Without a mask the placement is the whole picture rectangle; the check also prevents a
    // division by zero.
    if (hasMask()) maskRect_ = ODEdgesAndFramesRules::fitAspect(maskRect_, mask_.width / mask_.height);
  }
  return maskRect_;
}

// originPoint_ has two meanings: when resizing, the corner opposite the grabbed one, which stays
// fixed; when moving, the mask's lower left corner at the click. A corner is grabbed within 10
// units of both its edges, and a click on or outside the border starts nothing.
void ODMaskedImageGeometry::mouseDown(CGPoint p) {
  clickPoint_ = p;
  const CGRect r = maskRect();
  const double left = r.origin.x, right = r.origin.x + r.size.width;
  const double bottom = r.origin.y, top = r.origin.y + r.size.height;
  if (!(p.x > left && p.x < right && p.y > bottom && p.y < top)) {
    mode_ = none;
    return;
  }
  mode_ = resizing;
  if (p.x < left + 10 && p.y < bottom + 10)
    originPoint_ = CGPointMake(right, top);
  else if (p.x < left + 10 && p.y > top - 10)
    originPoint_ = CGPointMake(right, bottom);
  else if (p.x > right - 10 && p.y > top - 10)
    originPoint_ = CGPointMake(left, bottom);
  else if (p.x > right - 10 && p.y < bottom + 10)
    originPoint_ = CGPointMake(left, top);
  else {
    mode_ = moving;
    originPoint_ = CGPointMake(left, bottom);
  }
}

bool ODMaskedImageGeometry::mouseDragged(CGPoint p) {
  if (!hasMask() || !(maskRect().size.height > 0)) return false;
  const CGRect image = imageRect();
  // Holding the pointer inside the picture also keeps a resized mask inside, as it spans from the
  // fixed corner to the pointer.
  p.x = std::clamp(p.x, image.origin.x, image.origin.x + image.size.width);
  p.y = std::clamp(p.y, image.origin.y, image.origin.y + image.size.height);
  if (mode_ == resizing) {
    const CGPoint f = originPoint_;
    CGRect r = CGRectMake(std::min(f.x, p.x), std::min(f.y, p.y), std::fabs(f.x - p.x), std::fabs(f.y - p.y));
    const double m = mask_.width / mask_.height;
    if (r.size.height > r.size.width / m) {
      const double h = r.size.width / m;
      // With the fixed corner above the pointer, the cut comes off the bottom so the top stays
      // put. For aspect 2, fixed corner (200, 200) and pointer (100, 50), the height drops from
      // 150 to 50 and y rises from 50 to 150.
      if (f.y > p.y) r.origin.y += r.size.height - h;
      r.size.height = h;
    } else {
      const double w = m * r.size.height;
      if (f.x > p.x) r.origin.x += r.size.width - w;
      r.size.width = w;
    }
    maskRect_ = r;
  } else if (mode_ == moving) {
    CGRect r = maskRect_;
    // The grab offset is kept: clicked at x 120 on a mask starting at 100, a drag to 150 puts it
    // at 130.
    r.origin.x = p.x - (clickPoint_.x - originPoint_.x);
    r.origin.y = p.y - (clickPoint_.y - originPoint_.y);
    r.origin.x = std::max(r.origin.x, image.origin.x);
    r.origin.y = std::max(r.origin.y, image.origin.y);
    if (r.origin.x + r.size.width > image.origin.x + image.size.width)
      r.origin.x = image.origin.x + image.size.width - r.size.width;
    if (r.origin.y + r.size.height > image.origin.y + image.size.height)
      r.origin.y = image.origin.y + image.size.height - r.size.height;
    maskRect_ = r;
  }
  return true;
}

void ODMaskedImageGeometry::mouseUp() {
  // Later drag events leave the placement alone until the next mouseDown sets a mode.
  mode_ = none;
  maskRect_ = CGRectStandardize(maskRect_);
}

}  // namespace od
