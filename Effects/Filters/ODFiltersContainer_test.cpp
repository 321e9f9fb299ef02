/*
 * Checks the filter catalogue, the set-up of filters and the stored filter records against the
 * real image filters and a few probe filters. The tests call registerFilters first, because the
 * shared catalogue is fixed on first use and filters are looked up by name. The container tests
 * read back input values and output extents. The record tests run filters through
 * applyImageFilterProperties on a bitmap context and compare its raw bytes, either with a picture
 * drawn directly or with the bytes from before a refused call.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Effects/CoreImageFilters/ImageFilters.h"
#include "Effects/Filters/ODFilterApplication.h"
#include "Effects/Filters/ODFilterRecords.h"
#include "Effects/Filters/ODFiltersContainer.h"

namespace od {
namespace {

// Fills the attribute structure by position, so the order of the initialisers must follow its
// fields. An empty type gives the untyped case that admission accepts for vectors.
CIFilterInputAttributes input(const char* key, const char* cls, const char* type = "", CIValue value = {}) {
  return {key, cls, type, std::move(value), {}, {}, {}, {}, key, ""};
}

// The image filters, and probe filters of the input kinds the set-up and admission tell apart.
void registerFilters() {
  // The static's initialiser runs once per process, so each test can call this function, alone or
  // in any order, without registering a filter twice.
  static const bool done = [] {
    installImageFilters();
    const auto add = [](const char* name, std::vector<CIFilterInputAttributes> inputs) {
      CIFilterDefinition d;
      d.name = name;
      // This category is not one of the thirteen, so the probes stay out of the shared catalogue
      // and cannot disturb the tests that walk through it.
      d.categories = {"ODProbeCategory"};
      d.inputs = std::move(inputs);
      CIFilter::registerFilter(std::move(d));
    };
    // Five free positions, one more than the set-up's sequence holds. The defaults all differ, so
    // a value that was left alone can be told from one that was placed.
    add("ODFivePositions", {input("inputImage", "CIImage"), input("inputA", "CIVector", kCIAttributeTypePosition, CIVector{1, 1}),
                            input("inputB", "CIVector", kCIAttributeTypePosition, CIVector{2, 2}),
                            input("inputC", "CIVector", kCIAttributeTypePosition, CIVector{3, 3}),
                            input("inputD", "CIVector", kCIAttributeTypePosition, CIVector{4, 4}),
                            input("inputE", "CIVector", kCIAttributeTypePosition, CIVector{5, 5})});
    // Has no "inputImage", so it must report the background flag. A 2-D and a 3-D position follow
    // each other to show that they share one sequence, and the 7 shows that the third coordinate
    // survives.
    add("ODMixedPositions", {input("inputA", "CIVector", kCIAttributeTypePosition, CIVector{1, 1}),
                             input("inputB", "CIVector", kCIAttributeTypePosition3, CIVector{2, 2, 7}),
                             input("inputOffset", "CIVector", kCIAttributeTypeOffset, CIVector{3, 4}),
                             input("inputTime", "NSNumber", "", 0.0),
                             input("inputColor", "CIColor", "", CIColor{0.2, 0.4, 0.6, 1}),
                             input("inputTopLeft", "CIVector", kCIAttributeTypePosition, CIVector{0, 0}),
                             input("inputRectangle", "CIVector", kCIAttributeTypeRectangle, CIVector{0, 0, 1, 1})});
    // The key the set-up looks for, but with a text class: it must neither be given 0.5 nor let
    // the filter be admitted.
    add("ODTextTime", {input("inputTime", "NSString", "", std::string("noon"))});
    // The class is admissible for a vector but the attribute type is not, so this probe tests the
    // type check alone.
    add("ODOddVector", {input("inputV", "CIVector", "CIAttributeTypeOpaqueColor", CIVector{1})});
    add("ODPlainVector", {input("inputV", "CIVector", "", CIVector{1, 2, 3, 4})});
    return true;
  }();
  (void)done;
}

// The wide variant has 16 bits per component, for checking that filters keep the depth of their
// input.
CIImageRef picture(std::size_t w, std::size_t h, bool wide = false) {
  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB());
  const CGBitmapInfo info = wide ? CGBitmapInfo(kCGImageAlphaPremultipliedLast) | kCGBitmapByteOrder16Little
                                 : CGBitmapInfo(kCGImageAlphaPremultipliedLast);
  CGPtr<CGContext> c(CGBitmapContextCreate(nullptr, w, h, wide ? 16 : 8, 0, rgb.get(), info));
  CGContextSetRGBFillColor(c.get(), 0.3, 0.6, 0.9, 1);
  CGContextFillRect(c.get(), CGRectMake(0, 0, double(w), double(h)));
  // A second colour over part of the area gives the picture edges. On a plain surface a pixellated
  // result would look the same wherever its centre lay, and the byte comparison would prove
  // little.
  CGContextSetRGBFillColor(c.get(), 0.9, 0.1, 0.2, 1);
  CGContextFillRect(c.get(), CGRectMake(2, 2, double(w) / 2, double(h) / 3));
  CGPtr<CGImage> image(CGBitmapContextCreateImage(c.get()));
  return CIImage::imageWithCGImage(image.get());
}

// A value of another kind makes std::get throw, which fails the test instead of comparing
// something meaningless.
CIVector vectorOf(const CIFilter& f, const char* key) { return std::get<CIVector>(f.valueForKey(key)); }

TEST(FiltersContainer, CategoriesAndAdmission) {
  registerFilters();
  const ODFiltersContainer& c = ODFiltersContainer::sharedFiltersContainer();
  const auto& names = ODFiltersContainer::categoryNames();
  // An assertion rather than an expectation, because the next lines index into the list.
  ASSERT_EQ(names.size(), 13u);
  EXPECT_EQ(names.front(), kCICategoryGeometryAdjustment);
  EXPECT_EQ(names[2], kCICategoryBlur);
  EXPECT_EQ(names.back(), kCICategoryCompositeOperation);
  // Every category lists at least one filter, in registration order.
  for (const auto& n : names) {
    const auto* list = c.filterClassNamesForCategoryName(n);
    ASSERT_TRUE(list) << n;
    EXPECT_FALSE(list->empty()) << n;
  }
  // Compares the whole list, so a filter that is added, dropped or moved shows up here.
  EXPECT_EQ(*c.filterClassNamesForCategoryName(kCICategoryBlur), (std::vector<std::string>{"CIGaussianBlur", "CIBoxBlur"}));
  // Null, not an empty list, marks a category outside the thirteen, even one that has registered
  // filters.
  EXPECT_EQ(c.filterClassNamesForCategoryName("ODProbeCategory"), nullptr);
  EXPECT_EQ(c.filterClassNamesForCategoryName("CICategoryStillImage"), nullptr);

  // Admission: an offset, a vector without type and a 3-D position pass; a text input or a
  // vector of another type keeps the filter out.
  const auto probe = ODFiltersContainer::filterNamesForCategoryName("ODProbeCategory");
  // Computed afresh, this works for a category outside the catalogue too. ODTextTime and
  // ODOddVector must be absent.
  EXPECT_EQ(probe, (std::vector<std::string>{"ODFivePositions", "ODMixedPositions", "ODPlainVector"}));

  // The unknown name is skipped, and blur is at index 2 after geometry adjustment and distortion.
  // In the next line stylize wins with 6 because it comes first in the argument.
  EXPECT_EQ(ODFiltersContainer::firstCategoryIndexForCategoryList({"ODOutside", kCICategoryBlur, kCICategoryStylize}), 2u);
  EXPECT_EQ(ODFiltersContainer::firstCategoryIndexForCategoryList({kCICategoryStylize, kCICategoryBlur}), 6u);
  EXPECT_EQ(ODFiltersContainer::firstCategoryIndexForCategoryList({"ODOutside"}), kFilterCategoryNotFound);
  EXPECT_EQ(ODFiltersContainer::firstCategoryIndexForCategoryList({}), kFilterCategoryNotFound);
}

TEST(FiltersContainer, SetUpPlacesPositionsByTheReferenceSize) {
  registerFilters();
  // The width and height here are the reference size the set-up should choose, from which the
  // expected values below are worked out.
  struct Case {
    CIImageRef image;
    bool percent;
    double w, h;
  };
  // The last two cases differ only in the percent flag and expect the same size, since a picture
  // overrides it.
  const Case cases[] = {{nullptr, true, 100, 100}, {nullptr, false, 1, 1}, {picture(40, 30), false, 40, 30},
                        {picture(40, 30), true, 40, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    CIFilterRef f = CIFilter::filterWithName("ODMixedPositions");
    ASSERT_TRUE(f);
    bool background = false;
    ODFiltersContainer::setupDefaultsForFilter(*f, c.image, &background, c.percent);
    EXPECT_TRUE(background);  // no "inputImage"
    // The expected values are written as the same products the set-up computes, so exact
    // comparison of doubles holds for each size.
    EXPECT_EQ(vectorOf(*f, "inputA"), (CIVector{0.2 * c.w, 0.2 * c.h}));
    // The second place of the sequence, (0.8, 0.8), because inputA took the first; the 7 comes
    // from the default.
    EXPECT_EQ(vectorOf(*f, "inputB"), (CIVector{0.8 * c.w, 0.8 * c.h, 7}));
    // Offsets are admitted but not placed, so the default stays whatever the reference size.
    EXPECT_EQ(vectorOf(*f, "inputOffset"), (CIVector{3, 4}));
    // A corner with a fixed place, which does not use up one of the sequence's four.
    EXPECT_EQ(vectorOf(*f, "inputTopLeft"), (CIVector{0.1 * c.w, 0.9 * c.h}));
    EXPECT_EQ(vectorOf(*f, "inputRectangle"), (CIVector{0.2 * c.w, 0.2 * c.h, 0.6 * c.w, 0.6 * c.h}));
    EXPECT_EQ(f->number("inputTime"), 0.5);
    EXPECT_EQ(f->color("inputColor"), (CIColor{0.2, 0.4, 0.6, 0.5}));
  }

  CIFilterRef five = CIFilter::filterWithName("ODFivePositions");
  // Starts as the opposite of the expected result, so the test fails if the call does not write
  // the flag.
  bool background = true;
  ODFiltersContainer::setupDefaultsForFilter(*five, nullptr, &background, true);
  EXPECT_FALSE(background);  // it has "inputImage", even without a picture
  EXPECT_EQ(vectorOf(*five, "inputA"), (CIVector{20, 20}));
  EXPECT_EQ(vectorOf(*five, "inputB"), (CIVector{80, 80}));
  EXPECT_EQ(vectorOf(*five, "inputC"), (CIVector{20, 80}));
  EXPECT_EQ(vectorOf(*five, "inputD"), (CIVector{80, 20}));
  EXPECT_EQ(vectorOf(*five, "inputE"), (CIVector{5, 5}));  // the fifth keeps its default

  // A text "inputTime" is no number: it keeps its value (and the filter is not listed).
  CIFilterRef text = CIFilter::filterWithName("ODTextTime");
  // Also covers a null flag pointer, which the set-up must accept.
  ODFiltersContainer::setupDefaultsForFilter(*text, nullptr, nullptr, false);
  EXPECT_EQ(std::get<std::string>(text->valueForKey("inputTime")), "noon");

  CIFilterRef blur = CIFilter::filterWithName("CIPixellate");
  ODFiltersContainer::setupDefaultsForFilter(*blur, picture(40, 30), nullptr, false);
  // Half of 40 and half of 30: the centre has its own place and does not take the first of the
  // sequence, which would be (8, 6).
  EXPECT_EQ(vectorOf(*blur, "inputCenter"), (CIVector{20, 15}));
}

TEST(FiltersContainer, ImagesAreBoundAndRebound) {
  registerFilters();
  // Two pictures, so that a rebinding that did nothing would be noticed.
  const CIImageRef first = picture(20, 10), second = picture(30, 12);
  CIFilterRef map = CIFilter::filterWithName("CIColorMap");
  ODFiltersContainer::setupDefaultsForFilter(*map, first, nullptr, false);
  EXPECT_EQ(map->image("inputImage"), first);
  ASSERT_TRUE(map->image("inputGradientImage"));
  // Default images are cached, so the one bound to the filter and the one returned here are the
  // same.
  EXPECT_EQ(map->image("inputGradientImage"), ODFiltersContainer::defaultRampImage());
  EXPECT_EQ(ODFiltersContainer::defaultRampImage()->extent().size.width, 256);
  for (auto image : {ODFiltersContainer::defaultTextureImage(), ODFiltersContainer::defaultShadingEMapImage(),
                     ODFiltersContainer::defaultAlphaEMapImage(), ODFiltersContainer::defaultMaskImage()})
    EXPECT_TRUE(image);

  CIFilterRef dissolve = CIFilter::filterWithName("CIDissolveTransition");
  ODFiltersContainer::setupDefaultsForFilter(*dissolve, first, nullptr, false);
  // This key has no row in the table of default images, so the picture itself serves as the
  // target.
  EXPECT_EQ(dissolve->image("inputTargetImage"), first);
  // Differs from the 0.5 of the set-up, so updateFilter would be caught if it ran the full set-up
  // again.
  dissolve->setValueForKey(0.8, "inputTime");
  ODFiltersContainer::updateFilter(*dissolve, second, nullptr);
  EXPECT_EQ(dissolve->image("inputImage"), second);
  EXPECT_EQ(dissolve->image("inputTargetImage"), second);
  EXPECT_EQ(dissolve->number("inputTime"), 0.8);  // values other than images stay

  CIFilterRef mask = CIFilter::filterWithName("CIDisintegrateWithMaskTransition");
  ODFiltersContainer::setupDefaultsForFilter(*mask, first, nullptr, false);
  EXPECT_EQ(mask->image("inputMaskImage"), ODFiltersContainer::defaultMaskImage());

  // An unknown name must give null before anything is set up.
  EXPECT_FALSE(ODFiltersContainer::previewImageForFilterClassName("CINoSuchFilter", first, nullptr));
}

TEST(FiltersContainer, EveryListedFilterRunsWithItsDefaults) {
  registerFilters();
  const ODFiltersContainer& c = ODFiltersContainer::sharedFiltersContainer();
  // Every filter runs on both depths, since a filter may handle 8-bit and 16-bit pixels by
  // separate paths.
  for (bool wide : {false, true}) {
    const CIImageRef image = picture(64, 48, wide);
    for (const auto& category : ODFiltersContainer::categoryNames())
      for (const auto& name : *c.filterClassNamesForCategoryName(category)) {
        SCOPED_TRACE(name + (wide ? " 16-bit" : " 8-bit"));
        bool background = false;
        const CIImageRef out = ODFiltersContainer::previewImageForFilterClassName(name, image, &background);
        // Stops the test at a null output, because the lines below dereference it.
        ASSERT_TRUE(out);
        // The crop keeps its rectangle; every other filter covers the picture.
        const CGRect expected = name == "CICrop" ? CGRectMake(12.8, 9.6, 38.4, 28.8) : image->extent();
        // The crop's rectangle is 0.2 and 0.6 of 64 × 48. Products such as 0.6 × 64 may differ
        // from the written decimals in the last bits, hence the comparison with a small tolerance.
        EXPECT_DOUBLE_EQ(out->extent().origin.x, expected.origin.x);
        EXPECT_DOUBLE_EQ(out->extent().origin.y, expected.origin.y);
        EXPECT_DOUBLE_EQ(out->extent().size.width, expected.size.width);
        EXPECT_DOUBLE_EQ(out->extent().size.height, expected.size.height);
        // Filters without "inputImage" have no main picture whose depth they could keep, so they
        // are left out, as is the crop.
        if (!background && name != "CICrop") {
          EXPECT_EQ(CGImageGetBitsPerComponent(out->cgImage()), wide ? 16u : 8u);
        }
      }
  }
}

// A bitmap context of the picture, as the batch engine hands over a document's pixels.
CGPtr<CGContext> contextOf(const CIImageRef& image) {
  // Always 8 bits per component with alpha first, whatever the depth of the picture, so contexts
  // made from the same picture have the same layout and can be compared byte by byte.
  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB());
  const CGRect e = image->extent();
  CGPtr<CGContext> c(CGBitmapContextCreate(nullptr, std::size_t(e.size.width), std::size_t(e.size.height), 8, 0,
                                           rgb.get(), kCGImageAlphaPremultipliedFirst));
  CIContext::contextWithCGContext(c.get())->drawImage(image.get(), e, e);
  return c;
}

std::vector<std::uint8_t> bytesOf(CGContextRef c) {
  const auto* p = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c));
  // Copies the bytes, so a snapshot stays as it was when the context is drawn on later. Whole rows
  // are taken, including any padding at their ends.
  return {p, p + CGBitmapContextGetBytesPerRow(c) * CGBitmapContextGetHeight(c)};
}

TEST(FilterRecords, StoredFilterRunsScaledToEachPicture) {
  registerFilters();
  CIFilterRef f = CIFilter::filterWithName("CIPixellate");
  // Without a picture and in percent, the reference size is 100 × 100, so the centre becomes (50,
  // 50). Applied to 40 × 30 it must be scaled by 0.4 and 0.3.
  ODFiltersContainer::setupDefaultsForFilter(*f, nullptr, nullptr, true);  // as the batch editor does
  // A plain number is not relative to the picture, so 6 must come through unscaled.
  f->setValueForKey(6.0, "inputScale");
  ODOrderedDictionary props;
  props.setObject(filterRecordValue(*f, true), "filter");

  // The centre is stored as 50 %: on a 40 × 30 picture it is (20, 15).
  const CIImageRef image = picture(40, 30);
  // Set directly in pixels, without the container or the record, so that the expected picture does
  // not depend on the code under test.
  CIFilterRef expected = CIFilter::filterWithName("CIPixellate");
  expected->setValueForKey(image, "inputImage");
  expected->setValueForKey(CIVector{20, 15}, "inputCenter");
  expected->setValueForKey(6.0, "inputScale");
  auto ours = contextOf(image), theirs = contextOf(image);
  std::string error;
  ASSERT_TRUE(applyImageFilterProperties(ours.get(), props, &error)) << error;
  // Removes the original pixels first, so that they cannot show through where the filter's output
  // is transparent.
  CGContextClearRect(theirs.get(), image->extent());
  CIContext::contextWithCGContext(theirs.get())->drawImage(expected->outputImage().get(), image->extent(), image->extent());
  EXPECT_EQ(bytesOf(ours.get()), bytesOf(theirs.get()));
}

TEST(FilterRecords, HostileRecordsAreRefusedAndLeaveThePicture) {
  registerFilters();
  CIFilterRef blur = CIFilter::filterWithName("CIGaussianBlur");
  // Taken from a real filter, as the counterpart to the refused records: it shows at the end that
  // refusals do not come from the record format as such.
  const PropertyValue good = filterRecordValue(*blur, true);
  // Builds a record with a single input by hand, because filterRecordValue describes a real filter
  // and could not produce these mismatches.
  const auto withInput = [&](const char* key, const char* type, PropertyValue::Array numbers) {
    auto d = ODOrderedDictionary::dictionary();
    d->setObject(std::string("CIGaussianBlur"), "filterName");
    auto e = ODOrderedDictionary::dictionary();
    e->setObject(std::string(key), "key");
    e->setObject(std::string(type), "type");
    e->setObject(std::move(numbers), "numbers");
    d->setObject(PropertyValue::Array{PropertyValue(e)}, "inputs");
    return PropertyValue(d);
  };
  auto bigTransform = ODOrderedDictionary::dictionary();
  {
    // This record is well formed, with the right kind and finite numbers, so it can be refused
    // only when the filter runs: 40 × 30 would grow to 4,000,000 × 3,000,000.
    CIFilterRef t = CIFilter::filterWithName("CIAffineTransform");
    t->setValueForKey(CGAffineTransformMake(1e5, 0, 0, 1e5, 0, 0), "inputTransform");  // 10^9 pixels and more
    bigTransform->setObject(filterRecordValue(*t, false), "filter");
  }
  // Has only a name and no inputs, so the unknown filter is the reason for the refusal.
  auto unknown = ODOrderedDictionary::dictionary();
  unknown->setObject(std::string("CINoSuchFilter"), "filterName");
  struct Case {
    PropertyValue record;
    // A part of the expected reason, searched for in the error text, so each case must fail for
    // its own cause and not just fail.
    const char* message;
  };
  // Each record breaks one rule: a kind the input does not have, a kind that does not exist, a
  // NaN, two numbers where one belongs, a key the filter lacks, and an unknown filter.
  const Case cases[] = {
      {withInput("inputRadius", "color", {1.0, 0.0, 0.0}), "wrong kind"},
      {withInput("inputRadius", "text", {}), "wrong kind"},
      {withInput("inputRadius", "number", {std::nan("")}), "not finite"},
      {withInput("inputRadius", "number", {1.0, 2.0}), "damaged"},
      {withInput("inputNoSuchKey", "number", {1.0}), "has no input"},
      {PropertyValue(unknown), "not available"},
  };
  const CIImageRef image = picture(40, 30);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ODOrderedDictionary props;
    props.setObject(c.record, "filter");
    // A new context for each case, so that pixels changed by one case could not hide or cause a
    // failure in the next.
    auto ctx = contextOf(image);
    const auto before = bytesOf(ctx.get());
    std::string error;
    EXPECT_FALSE(applyImageFilterProperties(ctx.get(), props, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    // Returning false is not enough: a refused record must leave every byte of the picture as it
    // was.
    EXPECT_EQ(bytesOf(ctx.get()), before);
  }
  auto ctx = contextOf(image);
  const auto before = bytesOf(ctx.get());
  std::string error;
  // Passed without wrapping, because bigTransform already is the property dictionary with its
  // "filter" entry.
  EXPECT_FALSE(applyImageFilterProperties(ctx.get(), *bigTransform, &error));
  EXPECT_NE(error.find("gave no picture"), std::string::npos) << error;
  EXPECT_EQ(bytesOf(ctx.get()), before);
  // The good record still runs.
  ODOrderedDictionary props;
  // Runs on the context that has just seen a refusal, which shows that it is still usable.
  props.setObject(good, "filter");
  EXPECT_TRUE(applyImageFilterProperties(ctx.get(), props, &error)) << error;
}

}  // namespace
}  // namespace od
