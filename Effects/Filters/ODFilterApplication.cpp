/*
 * Filters the pixels of a bitmap context in place. The filter is built from a record or by name,
 * its relative keys are collected, a snapshot of the picture is bound to it, and the keys are
 * scaled before the output is asked for. The context is written to only after the last check.
 */
#include "Effects/Filters/ODFilterApplication.h"

#include "Effects/CoreImageFilters/FilterPixels.h"

#include "Effects/Filters/ODFilterRecords.h"
#include "Effects/Filters/ODFiltersContainer.h"

namespace od {

bool applyImageFilterProperties(CGContextRef image, const ODOrderedDictionary& properties, std::string* error) {
  std::string ignored;
  std::string& why = error ? *error : ignored;
  if (!image) {
    why = "There is no picture to filter.";
    return false;
  }
  CIFilterRef filter;
  RelativeFilterKeys relative;
  if (const PropertyValue* record = properties.objectForKey("filter")) {
    filter = filterFromRecordValue(*record, &why);
    if (!filter) return false;
    relative = relativeKeysOfRecord(*filter, *record);
  } else {
    const PropertyValue* name = properties.objectForKey("filterName");
    const std::string* text = name ? name->asString() : nullptr;
    filter = text ? CIFilter::filterWithName(*text) : nullptr;
    if (!filter) {
      why = "The image filter " + (text ? *text : std::string("(none)")) + " is not available.";
      return false;
    }
    ODFiltersContainer::setupDefaultsForFilter(*filter, nullptr, nullptr, true);
    // The record is made only to be read back: writing it with percent values marks the position
    // inputs, and the reader turns those marks into key paths.
    relative = relativeKeysOfRecord(*filter, filterRecordValue(*filter, true));
  }
  bool percent = true;
  if (const PropertyValue* p = properties.objectForKey("keysUsePercentValues")) {
    if (const bool* b = p->asBool()) percent = *b;
    if (const std::int64_t* i = p->asInteger()) percent = *i != 0;
  }

  // The snapshot keeps its pixels while the context is drawn over below.
  CGPtr<CGImage> pixels(CGBitmapContextCreateImage(image));
  const CIImageRef source = CIImage::imageWithCGImage(pixels.get());
  if (!source) {
    why = "The picture cannot be read for the filter.";
    return false;
  }
  const CGRect frame = source->extent();
  bool overPicture = false;
  ODFiltersContainer::updateFilter(*filter, source, &overPicture);
  filter->setOutputExtentHint(frame);
  // In a picture 400 wide, 50 percent is 50 x 4 = 200; as a fraction, 0.5 x 400 gives the same.
  const double unit = percent ? 100.0 : 1.0;
  scaleRelativeFilterKeys(*filter, relative, frame.size.width / unit, frame.size.height / unit);

  const CIImageRef output = filter->outputImage();
  if (!output || CGRectIsEmpty(output->extent())) {
    why = "The image filter " + filter->name() + " gave no picture.";
    return false;
  }
  // A filter without an input picture (a generator) is laid over the picture; any other
  // output replaces it.
  if (!overPicture && replaceContextPixels(image, output.get())) return true;
  // Reached when the pixels could not be replaced directly. Clearing first keeps the old picture
  // from showing through transparent output.
  if (!overPicture) CGContextClearRect(image, frame);
  CIContext::contextWithCGContext(image)->drawImage(output.get(), frame, frame);
  return true;
}

}  // namespace od
