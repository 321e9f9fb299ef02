// The DDS reader over arbitrary bytes: layouts, masks, cube faces and block data. Every
// outcome is fine except a crash, a leak or a read outside the data or the world.
#include <cstddef>
#include <cstdint>

#include "Backend/Formats/Intake/IntakeTestSupport.h"
#include "Backend/Formats/Minor/DDSACE.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "fuzz/FuzzReadArgs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto context = od::test::makeQuietContext();
  auto document = od::ODDocumentData::create(context.get());
  od::readDDSImage(od::fuzz::readArgsOver(context.get(), document.get(), data, size, "fuzz.dds"));
  context->messageStr.clear();
  return 0;
}
