// Collage model objects from outside: a keyed archive of any collage class (slides,
// layouts and their data, mosaic trees, backgrounds, borders). Every outcome is fine
// except a crash, a leak, a hang or a read outside the data; a layout that reads places
// exactly one cell per counted cell and archives again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "CollageMaker/Model/ODCollageArchive.h"
#include "CollageMaker/Model/ODCollageLayoutFreestyle.h"
#include "CollageMaker/Model/ODCollageLayoutGrid.h"
#include "CollageMaker/Model/ODCollageLayoutMosaic.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  const std::vector<std::uint8_t> bytes(data, data + size);
  std::shared_ptr<od::ArchivableObject> object = od::unarchiveCollageModelObject(bytes);
  if (!object) return 0;
  if (auto layout = std::dynamic_pointer_cast<od::ODCollageLayout>(object)) {
    std::size_t cells = 0;
    layout->enumerateSlideCellsForPageSize({1000, 800}, [&](od::CGSize, od::CGPoint, double, std::size_t, bool&) {
      ++cells;
    });
    if (cells != layout->count()) std::abort();
    od::ODCollageElementStack stack;
    layout->updateElementStackToLayoutSlideCount(stack, {1000, 800});
    if (stack.size() != layout->count()) std::abort();
    layout->setCount(layout->count() + 2);
    (void)od::KeyedArchiver::archivedDataWithRootObject(*layout);
  } else if (auto mosaic = std::dynamic_pointer_cast<od::ODCollageLayoutMosaicData>(object)) {
    if (mosaic->rootZone() && mosaic->cellCount() != mosaic->rootZone()->nodeCount() + 1) std::abort();
    if (mosaic->cellCount() > 1) (void)mosaic->layoutDataByRemovingZoneAtIndex(0);
    (void)mosaic->layoutDataForPageAspectRatio(1.5, 3);
  } else {
    (void)od::KeyedArchiver::archivedDataWithRootObject(*object);
  }
  return 0;
}
