// Collage documents from outside: the bytes as a collage's archive ("collage.data", or a
// single-file collage). Every outcome is fine except a crash, a leak, a hang or a read
// outside the data; a collage that reads lays its stack out, archives again, and that
// archive reads back into a collage that archives to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "CollageMaker/Document/ODCollage.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  const std::vector<std::uint8_t> bytes(data, data + size);
  auto collage = od::ODCollage::makeEmptyCollage();
  if (!collage->readFromEncodedCollageData(bytes)) {
    collage->close();
    return 0;
  }
  collage->syncElementStackWithLayout();
  (void)collage->pageSizeString();
  (void)collage->shadow();
  (void)collage->activeBorder();
  const std::vector<std::uint8_t> again = collage->encodedCollageData();
  auto second = od::ODCollage::makeEmptyCollage();
  if (!second->readFromEncodedCollageData(again)) std::abort();
  if (second->encodedCollageData() != again) std::abort();
  collage->close();
  second->close();
  return 0;
}
