/*
 * Connects the collage model's archived class names to their decoders and reads archives against a
 * fixed list of permitted names. unarchiveCollageModelObject is the way in: it makes sure the
 * decoders are registered, then passes the bytes and the name list to the general unarchiver. The
 * registrations and the name list are separate and kept in step by hand, so a new archivable class
 * needs an entry in both.
 */
#include "CollageMaker/Model/ODCollageArchive.h"

#include <mutex>

#include "CollageMaker/Model/ODCollageBackgrounds.h"
#include "CollageMaker/Model/ODCollageBorders.h"
#include "CollageMaker/Model/ODCollageElement.h"
#include "CollageMaker/Model/ODCollageLayoutFreestyle.h"
#include "CollageMaker/Model/ODCollageLayoutGrid.h"
#include "CollageMaker/Model/ODCollageLayoutMosaic.h"
#include "Platform/Foundation/KeyedArchiveFiltering.h"

namespace od {

// std::call_once holds concurrent callers until the first has finished, so whoever returns from
// here finds the whole set registered. Should a registration throw, the next call runs the block
// again.
void registerCollageModelArchiveClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    KeyedUnarchiver::registerClass("ODCollageResourceLocation", &ODCollageResourceLocation::decode);
    KeyedUnarchiver::registerClass("ODCollageElement", &ODCollageElement::decode);
    KeyedUnarchiver::registerClass("ODCollageSlide", &ODCollageSlide::decode);
    KeyedUnarchiver::registerClass("ODCollageText", &ODCollageText::decode);
    KeyedUnarchiver::registerClass("ODCollageLayoutPersistentData", &ODCollageLayoutPersistentData::decode);
    // This kind and the mosaic one share a single decoder, so each lambda supplies the layout kind
    // and the class name that the unarchiver alone does not pass.
    KeyedUnarchiver::registerClass("ODCollageLayoutFreestylePersistentData", [](KeyedUnarchiver& c) {
      return ODCollageLayoutKindPersistentData::decodeKind(c, kODCollageLayoutFreestyle,
                                                           "ODCollageLayoutFreestylePersistentData");
    });
    KeyedUnarchiver::registerClass("ODCollageLayoutMosaicPersistentData", [](KeyedUnarchiver& c) {
      return ODCollageLayoutKindPersistentData::decodeKind(c, kODCollageLayoutMosaic,
                                                           "ODCollageLayoutMosaicPersistentData");
    });
    KeyedUnarchiver::registerClass("ODCollageLayoutGridData", &ODCollageLayoutGridData::decode);
    KeyedUnarchiver::registerClass("ODCollageLayoutGrid", &ODCollageLayoutGrid::decode);
    KeyedUnarchiver::registerClass("ODCollageSlideLocationObject", &ODCollageSlideLocationObject::decode);
    KeyedUnarchiver::registerClass("ODCollageLayoutFreestyleData", &ODCollageLayoutFreestyleData::decode);
    KeyedUnarchiver::registerClass("ODCollageLayoutFreestyle", &ODCollageLayoutFreestyle::decode);
    KeyedUnarchiver::registerClass("ODMosaicSplitZone", &ODMosaicSplitZone::decode);
    KeyedUnarchiver::registerClass("ODCollageLayoutMosaicData", &ODCollageLayoutMosaicData::decode);
    KeyedUnarchiver::registerClass("ODCollageLayoutMosaic", &ODCollageLayoutMosaic::decode);
    // These two add their classes without a guard of their own; running inside the call_once block
    // is what keeps them to one run here.
    registerCollageBackgroundArchiveClasses();
    registerCollageBorderArchiveClasses();
  });
}

// Built on the first call and returned by reference, so it stays valid for the rest of the
// program. The platform names at the end are needed because archived objects name them too: a
// pattern colour, for example, lists NSColor and NSObject after its own class.
const std::vector<std::string>& collageModelArchiveClasses() {
  static const std::vector<std::string> names = {
      "ODCollageResourceLocation", "ODCollageElement", "ODCollageSlide", "ODCollageText",
      "ODCollageLayoutPersistentData", "ODCollageLayoutFreestylePersistentData",
      "ODCollageLayoutMosaicPersistentData", "ODCollageLayoutGridData", "ODCollageLayoutGrid",
      "ODCollageSlideLocationObject", "ODCollageLayoutFreestyleData", "ODCollageLayoutFreestyle",
      "ODMosaicSplitZone", "ODCollageLayoutMosaicData", "ODCollageLayoutMosaic",
      "ODCollagePatternColor", "ODCollageCanvasBackgroundTransparent", "ODCollageCanvasBackgroundImage",
      "ODCollageCanvasBackgroundPattern", "ODCollageCanvasBackgroundColor", "ODCollageCanvasBackgroundGradient",
      "ODCollageSlideBorderEmpty", "ODCollageSlideSolidColorBorder", "ODCollageSlideImageFrame",
      "NSColor", "NSURL", "NSValue", "NSArray", "NSMutableArray", "NSString", "NSMutableString", "NSData",
      "NSMutableData", "NSObject"};
  return names;
}

std::shared_ptr<ArchivableObject> unarchiveCollageModelObject(const std::vector<std::uint8_t>& bytes) {
  registerCollageModelArchiveClasses();
  return unarchiveObjectOfClasses(bytes, collageModelArchiveClasses());
}

}  // namespace od
