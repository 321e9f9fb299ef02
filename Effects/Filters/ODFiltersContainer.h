// The one shared catalogue of the image filters the application offers: the thirteen
// categories in their order, the filters listed in each (only those whose every input the
// application can edit), five default images from the Resources folder that some filters
// take as secondary inputs, and the set-up of a filter for the picture it is applied to.
// It is built once, on first use, and never changes afterwards.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "Platform/CoreImage/CIFilter.h"

namespace od {

inline constexpr std::size_t kFilterCategoryNotFound = static_cast<std::size_t>(-1);

class ODFiltersContainer {
 public:
  /// The shared catalogue, built on the first call.
  static const ODFiltersContainer& sharedFiltersContainer();
  ODFiltersContainer(const ODFiltersContainer&) = delete;
  ODFiltersContainer& operator=(const ODFiltersContainer&) = delete;

  /// The thirteen category names in their order.
  static const std::vector<std::string>& categoryNames();
  /// The listed filters of a category in catalogue order; null for a name that is none of
  /// the thirteen.
  const std::vector<std::string>* filterClassNamesForCategoryName(const std::string& category) const;
  /// The listed filters of a category, computed afresh from the filter interface.
  static std::vector<std::string> filterNamesForCategoryName(const std::string& category);
  /// The position in categoryNames of the list's first entry (in the list's own order)
  /// that is one of the thirteen; kFilterCategoryNotFound when none is.
  static std::size_t firstCategoryIndexForCategoryList(const std::vector<std::string>& categories);
  /// Whether the filter's every input is one the application can edit.
  static bool isFilterAdmitted(const CIFilter& filter);

  // The default images (null when their resource is missing).
  static CIImageRef defaultTextureImage();
  static CIImageRef defaultShadingEMapImage();
  static CIImageRef defaultAlphaEMapImage();
  static CIImageRef defaultRampImage();
  static CIImageRef defaultMaskImage();

  /// Sets the filter up for the image (may be null): its defaults, then the image inputs,
  /// "inputTime" 0.5, colours at half alpha, positions and rectangles at fixed fractions
  /// of the image's size (100 × 100 without an image in percent, 1 × 1 otherwise).
  /// *useImageAsBackground (may be null) becomes true when the filter has no "inputImage".
  static void setupDefaultsForFilter(CIFilter& filter, const CIImageRef& image, bool* useImageAsBackground,
                                     bool usePercentValues);
  /// Binds only the image inputs of a set-up filter to a (new) image.
  static void updateFilter(CIFilter& filter, const CIImageRef& image, bool* useImageAsBackground);
  /// A new filter of the name set up for the image without percent values, and its output;
  /// null for a name the filter interface lacks.
  static CIImageRef previewImageForFilterClassName(const std::string& name, const CIImageRef& image,
                                                   bool* useImageAsBackground);

 private:
  ODFiltersContainer();  // the only initialiser: builds the catalogue
  std::map<std::string, std::vector<std::string>> container_;
};

}  // namespace od
