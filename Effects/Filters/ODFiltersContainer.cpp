/*
 * Builds the list of filters for each category by testing every registered filter of that category
 * for admission, and prepares filter instances for a picture. A preview runs the whole path:
 * create the filter by name, set it up, ask for its output. Set-up and rebinding share one step
 * for the image inputs, and set-up alone also rewrites times, colours, positions and rectangles.
 * The catalogue is a snapshot taken on first use, so filters must be registered before then to be
 * listed in it.
 */
#include "Effects/Filters/ODFiltersContainer.h"

#include <algorithm>
#include <mutex>

#include "Backend/Utils/Files/SupportFolders.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/ImageIO/CGImageSource.h"

namespace od {
namespace {

// Holds a function rather than an image, so the table can be constant data and a resource file is
// read only when a filter that needs it is bound.
struct DefaultImage {
  const char* filterName;
  const char* key;
  CIImageRef (*image)();
};

// A row applies only when both filter name and key match. The key alone would not do:
// "inputShadingImage" takes one image for CIShadedMaterial and another for the two transitions.
const DefaultImage kDefaultImages[] = {
    {"CIGlassDistortion", "inputTexture", &ODFiltersContainer::defaultTextureImage},
    {"CIShadedMaterial", "inputShadingImage", &ODFiltersContainer::defaultShadingEMapImage},
    {"CIRippleTransition", "inputShadingImage", &ODFiltersContainer::defaultAlphaEMapImage},
    {"CIPageCurlTransition", "inputShadingImage", &ODFiltersContainer::defaultAlphaEMapImage},
    {"CIColorMap", "inputGradientImage", &ODFiltersContainer::defaultRampImage},
    {"CIDisintegrateWithMaskTransition", "inputMaskImage", &ODFiltersContainer::defaultMaskImage},
};

// A TIFF of the Resources folder as an image, read once; null when it is missing.
CIImageRef resourceImage(const char* name) {
  FSRef folder{};
  if (getResourcesFolderFSRef(&folder) != noErr) return nullptr;
  CGPtr<CGImage> image(ODCreateImageFromFile(POSIXPathOfFSRef(&folder) + "/" + name + ".tiff"));
  return CIImage::imageWithCGImage(image.get());
}

// The free positions of the set-up, as fractions of the reference size.
constexpr double kPositionSequence[4][2] = {{0.2, 0.2}, {0.8, 0.8}, {0.2, 0.8}, {0.8, 0.2}};

struct NamedPosition {
  const char* key;
  double x, y;
};
// The corners form a skewed quadrilateral on purpose: a filter that maps corners shows
// its effect at once.
constexpr NamedPosition kNamedPositions[] = {{"inputCenter", 0.5, 0.5},
                                             {"inputTopLeft", 0.1, 0.9},
                                             {"inputTopRight", 0.9, 0.8},
                                             {"inputBottomRight", 0.8, 0.2},
                                             {"inputBottomLeft", 0.2, 0.1}};

// Asks whether the filter declares the key, not whether an image is bound to it.
bool hasInputImage(const CIFilter& f) {
  const auto keys = f.inputKeys();
  return std::find(keys.begin(), keys.end(), "inputImage") != keys.end();
}

// Steps shared by the set-up and the rebinding: "inputImage" and the background flag,
// then every other image input.
void bindImages(CIFilter& f, const CIImageRef& image, bool* useImageAsBackground) {
  // Depends on the filter alone, so a filter with "inputImage" reports false for the background
  // flag even when no picture is given.
  const bool main = hasInputImage(f);
  if (main && image) f.setValueForKey(image, "inputImage");
  if (useImageAsBackground) *useImageAsBackground = !main;
  for (const CIFilterInputAttributes& a : f.inputAttributes()) {
    if (a.className != "CIImage" || a.key == "inputImage") continue;
    // Set as soon as a table row fits, even if its default image is null. The input then keeps its
    // value instead of taking the picture, which would be wrong as a mask or colour ramp.
    bool matched = false;
    for (const DefaultImage& d : kDefaultImages)
      if (f.name() == d.filterName && a.key == d.key) {
        matched = true;
        if (CIImageRef i = d.image()) f.setValueForKey(i, a.key);
      }
    // Other image inputs, such as the target of a transition, take the picture itself. With a null
    // picture they keep whatever they hold.
    if (!matched && image) f.setValueForKey(image, a.key);
  }
}

}  // namespace

ODFiltersContainer::ODFiltersContainer() {
  for (const std::string& category : categoryNames()) container_[category] = filterNamesForCategoryName(category);
}

const ODFiltersContainer& ODFiltersContainer::sharedFiltersContainer() {
  // Allocated once and never deleted, so the reference stays valid even for code that runs during
  // static destruction.
  static const ODFiltersContainer* shared = new ODFiltersContainer();
  return *shared;
}

const std::vector<std::string>& ODFiltersContainer::categoryNames() {
  // The order is part of the interface: firstCategoryIndexForCategoryList returns positions in
  // this list.
  static const std::vector<std::string> names = {
      kCICategoryGeometryAdjustment, kCICategoryDistortionEffect, kCICategoryBlur,
      kCICategorySharpen,            kCICategoryColorAdjustment,  kCICategoryColorEffect,
      kCICategoryStylize,            kCICategoryHalftoneEffect,   kCICategoryTileEffect,
      kCICategoryGenerator,          kCICategoryGradient,         kCICategoryTransition,
      kCICategoryCompositeOperation};
  return names;
}

const std::vector<std::string>* ODFiltersContainer::filterClassNamesForCategoryName(
    const std::string& category) const {
  auto it = container_.find(category);
  return it == container_.end() ? nullptr : &it->second;
}

bool ODFiltersContainer::isFilterAdmitted(const CIFilter& filter) {
  // One unsuitable input rejects the whole filter, and a filter without inputs passes. Only
  // vectors are also judged by their attribute type; for the other four classes the class name is
  // enough.
  for (const CIFilterInputAttributes& a : filter.inputAttributes()) {
    const std::string& c = a.className;
    if (c == "CIImage" || c == "CIColor" || c == "NSAffineTransform" || c == "NSNumber") continue;
    if (c == "CIVector" && (a.type.empty() || a.type == kCIAttributeTypePosition ||
                            a.type == kCIAttributeTypeRectangle || a.type == kCIAttributeTypePosition3 ||
                            a.type == kCIAttributeTypeOffset))
      continue;
    return false;
  }
  return true;
}

std::vector<std::string> ODFiltersContainer::filterNamesForCategoryName(const std::string& category) {
  std::vector<std::string> out;
  // Admission reads the attributes of an instance, so each name is instantiated here. A name that
  // yields no filter is left out.
  for (const std::string& name : CIFilter::filterNamesInCategory(category))
    if (CIFilterRef f = CIFilter::filterWithName(name); f && isFilterAdmitted(*f)) out.push_back(name);
  return out;
}

std::size_t ODFiltersContainer::firstCategoryIndexForCategoryList(const std::vector<std::string>& categories) {
  const auto& names = categoryNames();
  // The outer loop runs over the caller's list, so its order decides, not the catalogue's: stylize
  // before blur gives 6, although blur stands at 2.
  for (const std::string& c : categories)
    if (auto it = std::find(names.begin(), names.end(), c); it != names.end()) return std::size_t(it - names.begin());
  return kFilterCategoryNotFound;
}

CIImageRef ODFiltersContainer::defaultTextureImage() {
  // The static also keeps a null result, so a missing resource is not looked for again. The same
  // holds for the four functions below.
  static const CIImageRef i = resourceImage("smoothtexture");
  return i;
}
CIImageRef ODFiltersContainer::defaultShadingEMapImage() {
  static const CIImageRef i = resourceImage("lightball");
  return i;
}
CIImageRef ODFiltersContainer::defaultAlphaEMapImage() {
  static const CIImageRef i = resourceImage("restrictedshine");
  return i;
}
CIImageRef ODFiltersContainer::defaultRampImage() {
  static const CIImageRef i = resourceImage("colormap");
  return i;
}
CIImageRef ODFiltersContainer::defaultMaskImage() {
  static const CIImageRef i = resourceImage("mask");
  return i;
}

void ODFiltersContainer::setupDefaultsForFilter(CIFilter& f, const CIImageRef& image, bool* useImageAsBackground,
                                                bool usePercentValues) {
  // The percent flag matters only without a picture: with one, the values are in its own units. A
  // centre thus becomes (50, 50) in percent, (0.5, 0.5) without, and (20, 15) for a 40 × 30
  // picture.
  double W = usePercentValues ? 100.0 : 1.0, H = W;
  if (image) {
    W = image->extent().size.width;
    H = image->extent().size.height;
  }
  // Must come first, since the steps below overwrite some of the defaults and leave the rest in
  // force.
  f.setDefaults();
  f.setOutputExtentHint(image ? image->extent() : CGRectMake(0, 0, W, H));
  bindImages(f, image, useImageAsBackground);
  // Counts the positions without a fixed place, 2-D and 3-D together, so that both kinds draw from
  // one sequence and do not land on the same point.
  std::size_t placed = 0;
  for (const CIFilterInputAttributes& a : f.inputAttributes()) {
    if (a.key == "inputTime" && a.className == "NSNumber") {
      f.setValueForKey(0.5, a.key);
    } else if (a.className == "CIColor") {
      // Keeps the default's red, green and blue and replaces only its alpha. An input without a
      // colour default starts from a value-initialised CIColor.
      const CIColor* d = std::get_if<CIColor>(&a.defaultValue);
      const CIColor c = d ? *d : CIColor{};
      f.setValueForKey(CIColor{c.red, c.green, c.blue, 0.5}, a.key);
    } else if (a.className == "CIVector" && a.type == kCIAttributeTypePosition) {
      const NamedPosition* named = nullptr;
      for (const NamedPosition& n : kNamedPositions)
        if (a.key == n.key) named = &n;
      if (named) {
        f.setValueForKey(CIVector{named->x * W, named->y * H}, a.key);
      } else {
        // From the fifth free position on, the sequence is used up and the input keeps its
        // default.
        if (placed < 4) f.setValueForKey(CIVector{kPositionSequence[placed][0] * W, kPositionSequence[placed][1] * H}, a.key);
        ++placed;
      }
    } else if (a.className == "CIVector" && a.type == kCIAttributeTypePosition3) {
      if (placed < 4) {
        // The sequence gives only x and y. The third coordinate is no fraction of the picture's
        // width or height, so it comes from the default, or is 0 without one.
        const CIVector* d = std::get_if<CIVector>(&a.defaultValue);
        f.setValueForKey(
            CIVector{kPositionSequence[placed][0] * W, kPositionSequence[placed][1] * H, d ? d->Z() : 0.0}, a.key);
      }
      ++placed;
    } else if (a.className == "CIVector" && a.type == kCIAttributeTypeRectangle) {
      // Origin, then size: a 64 × 48 picture gives (12.8, 9.6, 38.4, 28.8), a centred rectangle
      // with a margin of a fifth on each side.
      f.setValueForKey(CIVector{0.2 * W, 0.2 * H, 0.6 * W, 0.6 * H}, a.key);
    }
  }
}

void ODFiltersContainer::updateFilter(CIFilter& f, const CIImageRef& image, bool* useImageAsBackground) {
  bindImages(f, image, useImageAsBackground);
}

CIImageRef ODFiltersContainer::previewImageForFilterClassName(const std::string& name, const CIImageRef& image,
                                                              bool* useImageAsBackground) {
  CIFilterRef f = CIFilter::filterWithName(name);
  if (!f) return nullptr;
  setupDefaultsForFilter(*f, image, useImageAsBackground, false);
  return f->outputImage();
}

}  // namespace od
